#pragma once

#include "actions/action.h"

#include <QColor>

#include <memory>
#include <optional>

class Gradient;

// What the gradient undo record hands its states back to: the colour and gradient panel's setters that do
// not record history entries themselves.
class GradientUndoTarget {
public:
    virtual ~GradientUndoTarget() = default;
    virtual void SetGradientWithoutUndo(const Gradient& gradient) = 0;
    virtual void SetBasicColorWithoutUndo(const QColor& color) = 0;
};

// The undo record of a change in the colour and gradient panel: the state before and after, each a
// gradient or a basic colour. A run of changes of the same kind merges into one record.
class ActionChangeGradient : public Action {
public:
    ActionChangeGradient(GradientUndoTarget* panel, bool isGradient);
    ~ActionChangeGradient() override;

    void StoreGradientBefore(const Gradient& gradient);
    void StoreGradientAfter(const Gradient& gradient);
    void StoreColorBefore(const QColor& color) { mColorBefore = color; }
    void StoreColorAfter(const QColor& color) { mColorAfter = color; }
    // Records a change between a basic colour and a gradient (before of the other kind).
    void SetKindChanged(bool changed) { mKindChanged = changed; }

    void Undo() override;
    void Redo() override;
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_CHANGE_GRADIENT)
    void Merge(Action* other) override;
    bool CanMerge(const Action* other) const override;
    bool HasChanges() const override;

    bool IsGradient() const { return mIsGradient; }
    bool IsKindChanged() const { return mKindChanged; }
    const Gradient* GetGradientBefore() const { return mGradientBefore.get(); }
    const Gradient* GetGradientAfter() const { return mGradientAfter.get(); }
    const std::optional<QColor>& GetColorBefore() const { return mColorBefore; }
    const std::optional<QColor>& GetColorAfter() const { return mColorAfter; }

private:
    void Apply(const Gradient* gradient, const std::optional<QColor>& color) const;
    static std::unique_ptr<Gradient> CopyOf(const Gradient& gradient);

    GradientUndoTarget* mPanel;
    bool mIsGradient;
    bool mKindChanged = false;
    std::unique_ptr<Gradient> mGradientBefore;
    std::unique_ptr<Gradient> mGradientAfter;
    std::optional<QColor> mColorBefore;
    std::optional<QColor> mColorAfter;
};
