#pragma once

#include "core/color_a.h"
#include "model/colors/gradient.h"

#include <QColor>
#include <QSize>
#include <QWidget>

#include <array>
#include <memory>

class ClassicColorSelectorFactory;
class ColorSelectorInterface;
class Painter;
class QAction;
class QActionGroup;
class QSlider;
class QResizeEvent;
class Spinbox;
class SquareColorSelectorFactory;
class Ui_PanelGradients;

// The colour panel of the "Color" dock: the basic colour (the colour the paint tools paint with) shown
// by a colour selector ("Circle": hue ring around a square, "Square": a classic field of one channel, or
// none) and three rows of slider and spin box in HSL or RGB. The button `color` is the store of the
// current colour: every change passes through its SetColor, whose change signals reach the selector,
// the rows, the painter's palette and the colours panel. The dock's title-bar menu chooses what is shown.
// GUI thread only, except the colour setters, which hand their work to the GUI thread.
class PanelGradients : public QWidget {
    Q_OBJECT
public:
    explicit PanelGradients(QWidget* parent = nullptr);
    ~PanelGradients() override;

    QSize sizeHint() const override;

    // Builds the title-bar menu when the parent is a dock with the program's title bar; once only.
    // The constructor calls it; a dock that gets its title bar later may call it again.
    bool SetupTitlebarMenu(QWidget* parent);

    // The painter (not owned) and the step after it: connections, start colour, palette writes on.
    void SetPainter(Painter* painter);
    void PainterInitializationFinished();
    bool IsPainterReady() const { return mPainterReady; }

    void UpdateTooltips() {}
    void UpdateLayout(bool force);
    void UpdateMinimumHeight();
    void LoadAdjustColorSensitivity();

    QColor GetBasicColor() const;
    // "Circle" or "Square" chosen (without a menu: a selector kind other than none).
    bool IsGraphicSelectorChosen() const;

    // The view state, read by the main window and by tests.
    ColorSelectorInterface* GetColorSelector() const { return mSelector.get(); }
    Ui_PanelGradients* GetUi() const { return mUi.get(); }
    int GetSelectorKind() const { return mSelectorKind; }
    int GetColorModel() const { return mColorModel; }
    int GetComponentMode() const { return mComponentMode; }
    int GetLayoutMode() const { return mLayoutMode; }
    bool GetMixMode() const { return mMixMode; }
    float GetAdjustStepFraction() const { return mAdjustStepFraction; }
    int GetMixStep() const { return mMixStep; }
    int GetMixStepCount() const { return mMixStepCount; }
    QAction* GetCircleAction() const { return mCircleAction; }
    QAction* GetSquareAction() const { return mSquareAction; }
    QAction* GetSlidersAction() const { return mSlidersAction; }
    QAction* GetHslAction() const { return mHslAction; }
    QAction* GetRgbAction() const { return mRgbAction; }
    QAction* GetComponentAction(int i) const { return mComponentActions[std::size_t(i)]; }

    // Gradient buttons of an older form; this form has none, and as slots they would only earn a
    // warning from the connection by name.
    void on_buttonUseGradient_toggled(bool) {}
    void on_buttonUseColor_toggled(bool) {}

    // The colour arithmetic of mix mode (single precision, truncating); the result replaces target.
    static void MixColorsRgb(QColor& target, const QColor& start, float t);
    static void MixColorsHsv(QColor& target, const QColor& start, float t);

signals:
    void ParametersChanged();
    void ColorClicked();
    void CColorChanged(QColor color);

public slots:
    void SetGradient(const Gradient& gradient);
    void SetGradientWithoutUndo(const Gradient& gradient);
    void SetBasicColor(const QColor& color);
    void SetBasicColor(ColorA<unsigned char> color);
    void SetBasicColorWithoutUndo(const QColor& color);
    void SetBgColor(const QColor& color);
    void SwitchOnGradient();
    void OnColorClicked(QColor color, bool forceRgb = true);
    void SetMixMode(bool on);
    void SetColor(const QColor& color);
    void OnDpiChanged(int dpi);
    void on_color_clicked();
    void on_colorBg_clicked();
    void OnCColorChanged(QColor color);
    void OnBgColorChanged(QColor) {}
    void on_spinboxHueRed_valueChanged(int value);
    void on_spinboxSatGreen_valueChanged(int value);
    void on_spinboxLumBlue_valueChanged(int value);
    void on_sliderHueRed_valueChanged(int value);
    void on_sliderSatGreen_valueChanged(int value);
    void on_sliderLumBlue_valueChanged(int value);
    void OnColorHueChanged(int value);
    void OnColorSatChanged(int value);
    void OnColorLumChanged(int value);
    void OnColorRedChanged(int value);
    void OnColorGreenChanged(int value);
    void OnColorBlueChanged(int value);
    void OnColorSelectorColorChanged(QColor color);
    void OnColorSelectorColorClicked(QColor color);
    void OnMousePressed();
    void OnPainterColorValueChange(int d1, int d2, int d3);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Model { MODEL_RGB = 0, MODEL_HSL = 1 };

    void CreateSelectorFactories();
    void RegisterWidgetSettings();
    void ApplyMinimumWidth();

    // Synchronisation (panel_gradients_sync.cpp).
    Spinbox* RowSpinbox(int row) const;
    QSlider* RowSlider(int row) const;
    void SpinboxChanged(int row, int value);
    // Writes a component of the colour into a row's spin box, marked as an echo for that write only.
    void WriteRowFromColour(int row, int value);
    void ApplySpinboxColor();
    void SwitchColorModel(bool rgb);
    void UpdateSliderLabels();
    void UpdateSliderRanges();
    int ComponentOf(const QColor& color, int row) const;

    // Menu and selector (panel_gradients_menu.cpp).
    bool AreSlidersShown() const;
    void ApplyColorButtonsRule();
    void ApplyComponentActionsRule();
    void ApplyColorModelRule();
    void ApplySelectorAreaRule();
    void ApplyAllRules();
    void UpdateComponentActionTexts();
    void RecreateColorSelector();
    void CreateClassicSelector(int type);
    void AttachColorSelector();
    void OnSlidersTriggered(bool checked);
    void OnSelectorKindTriggered(int kind);
    void OnColorModelTriggered(int model);
    void OnComponentTriggered(int index);
    int CheckedComponentAction() const;

    std::unique_ptr<Ui_PanelGradients> mUi;
    std::shared_ptr<ClassicColorSelectorFactory> mClassicFactory;
    std::shared_ptr<SquareColorSelectorFactory> mSquareFactory;
    std::shared_ptr<ColorSelectorInterface> mSelector;
    Painter* mPainter = nullptr;
    bool mPainterReady = false;
    bool mMenuBuilt = false;

    QAction* mSquareAction = nullptr;
    QAction* mCircleAction = nullptr;
    QAction* mSlidersAction = nullptr;
    QAction* mHslAction = nullptr;
    QAction* mRgbAction = nullptr;
    std::array<QAction*, 3> mComponentActions{{nullptr, nullptr, nullptr}};

    int mComponentMode = 0;
    int mLayoutMode = 2;
    // Set only for the duration of one programmatic write into that row's spin box.
    std::array<bool, 3> mRowEcho{{false, false, false}};
    bool mModelSwitchFlag = false;
    bool mMixingFlag = false;
    QColor mMixStartColor;
    QColor mLastClickedColor;
    int mMixStep = 0;
    int mMixStepCount = 2;
    int mColorModel = MODEL_RGB;
    int mSelectorKind = 2;
    bool mMixMode = false;
    float mAdjustStepFraction = 0.06f;
};
