#pragma once

#include "model/animation/animated_field_source.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class CoronaFieldEditor;
class PainterQtInterface;

// The timeline's fields: those of the current corona layer, reached through the canvas's corona field
// editor, which follows the current layer and every new artwork (no field set is kept here, so a
// deleted layer leaves nothing behind). A render request renders the current corona layer again in the
// painter thread; its progress is polled there and reported here, and `finished` is called once the
// layer has reached the target iterations: the fields' own TARGET_ITERATIONS, or the count a final render
// asks for while it runs. GUI thread.
class CoronaFieldSource : public QObject, public AnimatedFieldSource {
public:
    CoronaFieldSource(PainterQtInterface* painter, std::function<CoronaFieldEditor*()> editor,
                      QObject* parent = nullptr);
    ~CoronaFieldSource() override;

    int FieldCount() const override;
    Parameter* GetFieldParameter(int field, AnimatedFieldParameterIds::Enum id) const override;

    int GetTargetIterations() const override;
    void SetTargetIterations(int iterations) override;
    int GetRenderedIterations() const override { return mRendered; }
    void SetRenderRequest(bool request) override;
    void WithdrawRenderRequest() override;
    void ContinueRender() override;
    void SetEditEnabled(bool on) override;
    bool TakesEdits(bool say) override;
    bool HoldsKeys(bool say) override;
    void SetPreviewRendering(bool preview) override;

    // Called in the GUI thread when a requested render has reached the target.
    std::function<void()> finished;
    // Called in the GUI thread when a requested render cannot go on: the current layer is no longer a
    // corona layer, so no frame will reach the target.
    std::function<void()> abandoned;

private:
    // One look at the layer's progress in the painter thread, answered here.
    void Poll();

    PainterQtInterface* mPainter;
    std::function<CoronaFieldEditor*()> mEditor;
    // The final render's count while it runs; 0 otherwise.
    std::atomic<int> mAsked{0};
    std::atomic<bool> mPreviewRendering{false};
    int mRendered = 0;
    bool mRendering = false;
    bool mPollPending = false;
    QTimer mPoll;
    // Expires with the source; answers posted back from the painter test it.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
