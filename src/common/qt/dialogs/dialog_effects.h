#pragma once

#include <QDialog>
#include <QPoint>

#include <functional>
#include <memory>

class Image;
class LayerBitmap;
class PainterQtInterface;
class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class QSliderClickNGo;
class QVBoxLayout;
class Spinbox;
struct EffectJobState;

// The blur and glow filters: modal dialogs that preview their effect on the current bitmap layer
// while they are open, keep it as one undo step on OK and put the layer's pixels back on Cancel. Every
// touch of pixels runs as a job in the painter thread; the jobs share a state object with the dialog
// (copies of the values, a request counter, the copy of the source pixels), never the dialog itself.
class DialogEffect : public QDialog {
    Q_OBJECT
public:
    ~DialogEffect() override;

    PainterQtInterface* mpPainter = nullptr;

    QSliderClickNGo* sliderRadius = nullptr;
    Spinbox* spinboxRadius = nullptr;
    QCheckBox* checkboxPreview = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // The number of effect runs computed in the painter thread since the dialog was built.
    int GetComputedRuns() const;
    // Called in the painter thread before each allocation of a job: "copy" (the source's copy) or
    // "effect" (the effect's planes); a test's hook throws std::bad_alloc there. Empty: nothing.
    static void SetAllocationHookForTest(std::function<void(const char* what)> hook);

public slots:
    void on_spinboxRadius_valueChanged(int value);
    void on_checkboxPreview_toggled(bool on);
    // Asks for a preview with the current values; a run still queued serves every later request.
    void Apply();
    void OnFinished(int result);

protected:
    // glow: whether the dialog has a strength row.
    DialogEffect(const char* name, bool glow, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    void RequestPreview();

    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    std::shared_ptr<EffectJobState> mState;
    QPoint mLastPosition{-1, -1};
};

class DialogEffectBlur : public DialogEffect {
    Q_OBJECT
public:
    explicit DialogEffectBlur(QWidget* parent);
    ~DialogEffectBlur() override;
};

class DialogEffectGlow : public DialogEffect {
    Q_OBJECT
public:
    explicit DialogEffectGlow(QWidget* parent);
    ~DialogEffectGlow() override;

    QSliderClickNGo* sliderStrength = nullptr;
    Spinbox* spinboxStrength = nullptr;

public slots:
    void on_spinboxStrength_valueChanged(int value);
};
