#pragma once

#include "actions/action.h"

#include <QColor>
#include <QString>

class PainterInterface;

// The paper of the watercolour canvas (texture file, canvas colour, texture visibility, scale, paint
// structure, paper shown) before and after a change; undo and redo write a snapshot back into the
// fluid's parameters and render the whole canvas again.
class ActionChangePaper : public Action {
public:
    explicit ActionChangePaper(PainterInterface* painter);

    void StoreBefore();
    void StoreAfter();
    // The before snapshot (true) or the after one into the parameters, then a full render.
    void ApplyParameters(bool before);

    void Undo() override { ApplyParameters(true); }
    void Redo() override { ApplyParameters(false); }
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_CHANGE_PAPER)
    bool HasChanges() const override;
    bool CanMerge(const Action* other) const override;
    void Merge(Action* other) override;

    struct Snapshot {
        QString textureFile;
        QColor color;
        float textureVisibility = 0.0f;
        float textureScale = 0.0f;
        float paintStructure = 0.0f;
        bool paperVisible = false;
        bool operator==(const Snapshot& o) const;
    };
    const Snapshot& GetBefore() const { return mBefore; }
    const Snapshot& GetAfter() const { return mAfter; }

private:
    Snapshot Read() const;

    PainterInterface* mpPainter;
    Snapshot mBefore;
    Snapshot mAfter;
};
