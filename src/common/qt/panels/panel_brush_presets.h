#pragma once

#include "core/color_a.h"
#include "model/brushes/brush_vorle_parameter_ids.h"
#include "model/colors/gradient.h"

#include <QWidget>

#include <functional>
#include <memory>

class BrushPreset;
class BrushPresetsModel;
class GuiNewBrushIcon;
class PainterQtInterface;
class QKeyEvent;
class Ui_PanelBrushPresets;

// The older presets of the Vorle brush: a click applies a preset's settings and, with "Use Palette", its
// colour or gradient; "Add Brush" starts drawing a new preset's icon on the canvas's capture, whose
// name arrives in SaveNewBrush; "Remove Brush" deletes a preset after a question. The main window does
// not show this panel; it is kept whole for the presets it reads.
class PanelBrushPresets : public QWidget {
    Q_OBJECT
public:
    using VorleProvider = std::function<BrushVorleParameterSets()>;
    // Asks the delete question; true for Yes.
    using QuestionProvider =
        std::function<bool(QWidget* parent, const QString& title, const QString& question)>;

    explicit PanelBrushPresets(QWidget* parent = nullptr);
    ~PanelBrushPresets() override;
    QSize sizeHint() const override { return QSize(200, 200); }

    void SetPainter(PainterQtInterface* painter);
    void PainterInitializationFinished();
    // The Vorle brush's parameters; without them nothing can be applied or drawn.
    void SetVorleProvider(VorleProvider provider);
    void SetNewBrushCapture(GuiNewBrushIcon* capture) { mCapture = capture; }
    void SetQuestionProvider(QuestionProvider provider) { mAskQuestion = std::move(provider); }

    Ui_PanelBrushPresets* GetForm() const { return ui; }
    BrushPresetsModel* GetModel() const { return mModel; }
    const BrushPreset& GetCurrentPreset() const { return *mCurrentPreset; }

    const Gradient* mGradient = nullptr;
    std::function<bool()> mIsBasicColorUsed = [] { return true; };
    // The basic colour a new preset stores.
    std::function<ColorA<unsigned char>()> mBasicColor = [] { return ColorA<unsigned char>(0, 0, 0, 255); };

signals:
    void BrushParametersChanged();
    void ChangeBasicColor(ColorA<unsigned char> color);
    void ChangeGradient(Gradient gradient);

public slots:
    bool OnKeyPress(QKeyEvent*) { return false; }
    bool OnKeyRelease(QKeyEvent*) { return false; }
    void SaveNewBrush(QString name);
    void ViewSelectionChanged(int row);
    void OnPublishBegin();
    void OnPublishEnd();
    void on_buttonNew_clicked();
    void on_buttonDelete_clicked();
    void on_buttonShare_clicked() {}

private:
    void FinishNewBrush(const QString& name, const QImage& picture);
    int GetSelectedRow() const;
    void UpdateNewButton();

    Ui_PanelBrushPresets* ui = nullptr;
    BrushPresetsModel* mModel = nullptr;
    std::unique_ptr<BrushPreset> mCurrentPreset;
    PainterQtInterface* mPainter = nullptr;
    GuiNewBrushIcon* mCapture = nullptr;
    VorleProvider mVorle;
    QuestionProvider mAskQuestion;
};
