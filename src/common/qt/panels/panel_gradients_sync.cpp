// How the basic colour travels: every change is a SetColor of the button `color` in the GUI thread; its
// change signals reach the selector, the rows, the palette and the colours panel. Programmatic writes
// into the rows are marked as echoes for the duration of the write, so that they only move the slider and
// never come back as a colour; a user's edit finds no mark and becomes the new colour.
#include "qt/panels/panel_gradients.h"

#include "core/exec_in_thread.h"
#include "model/image/to_qcolor.h"
#include "painter/painter.h"
#include "qt/colors/color_selector.h"
#include "qt/panels/panel_gradients_ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>

namespace {

// Sets a flag for the duration of a scope.
class GradientsEchoScope {
public:
    // Keeps the former value and puts it back at the end, so a nested scope on the same flag does
    // not clear the outer mark.
    explicit GradientsEchoScope(bool& flag) : mFlag(flag), mOld(flag) { mFlag = true; }
    ~GradientsEchoScope() { mFlag = mOld; }
    // A copy would restore the flag a second time, possibly after the scope had ended.
    GradientsEchoScope(const GradientsEchoScope&) = delete;
    GradientsEchoScope& operator=(const GradientsEchoScope&) = delete;

private:
    // A reference, so the flag has to outlive the scope.
    bool& mFlag;
    bool mOld;
};

} // namespace

// ------------------------------------------------------------------------------------ entry points

void PanelGradients::SetBasicColor(const QColor& color)
{
    // The work may run in another thread's turn, when the caller's colour or the panel no longer
    // exists; hence the copy and the guarded pointer.
    QPointer<PanelGradients> self(this);
    const QColor copy = color;
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [self, copy]() {
            // Both tests are needed: the guarded pointer is still set while the panel's destructor
            // body runs, but mUi may already have been reset there.
            if (self && self->mUi)
                self->mUi->color->SetColor(copy);
        },
        true, "");
}

void PanelGradients::SetBasicColor(ColorA<unsigned char> color)
{
    SetBasicColor(to_qcolor(color));
}

void PanelGradients::SetColor(const QColor& color)
{
    SetBasicColor(color);
}

void PanelGradients::OnColorSelectorColorChanged(QColor color)
{
    SetBasicColor(color);
}

// The panel records no undo step of its own for a colour, so the change needs no block of the history;
// a block here would also drop the painter thread's strokes meanwhile.
void PanelGradients::SetBasicColorWithoutUndo(const QColor& color)
{
    SetBasicColor(color);
}

void PanelGradients::SetBgColor(const QColor& color)
{
    // Written directly, without the hand-over SetBasicColor makes, so this belongs in the GUI
    // thread.
    mUi->colorBg->SetColor(color);
}

// This panel shows no gradient.
void PanelGradients::SetGradient(const Gradient&) {}
void PanelGradients::SwitchOnGradient() {}

void PanelGradients::SetGradientWithoutUndo(const Gradient& gradient)
{
    QPointer<PanelGradients> self(this);
    // The caller's reference need not last until the call runs, so the lambda owns a copy.
    auto copy = std::make_shared<Gradient>(gradient);
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [self, copy]() {
            if (self)
                self->SetGradient(*copy);
        },
        true, "");
}

void PanelGradients::on_color_clicked()
{
    emit ColorClicked();
    // The dialog runs its own event loop, in which the panel can be destroyed. A cancelled dialog
    // returns an invalid colour and changes nothing.
    QPointer<PanelGradients> self(this);
    const QColor chosen = QColorDialog::getColor(mUi->color->GetColor(), this, QString());
    if (self && chosen.isValid())
        mUi->color->SetColor(chosen);
}

void PanelGradients::on_colorBg_clicked()
{
    // Kept before the exchange, because the next line overwrites the button's colour.
    const QColor former = mUi->color->GetColor();
    mUi->color->SetColor(mUi->colorBg->GetColor());
    mUi->colorBg->SetColor(former);
    emit ColorClicked();
}

void PanelGradients::OnMousePressed()
{
    emit ColorClicked();
}

void PanelGradients::SetPainter(Painter* painter)
{
    // Only stores the pointer. To have the painter's signals connected, this must come before
    // PainterInitializationFinished.
    mPainter = painter;
}

// ------------------------------------------------------------------------------------ the button's echo

void PanelGradients::OnCColorChanged(QColor c)
{
    if (mSelector)
        mSelector->SetColor(c, true);
    // A change that is not a mix step becomes the start of the next walk, so mixing goes on from
    // the colour now in use.
    if (!mMixingFlag) {
        mMixStep = 0;
        mMixStartColor = c;
    }
    if (mPainterReady && mPainter) {
        // One word: the painter never reads some channels of the new colour with others of the old.
        Palette& palette = mPainter->GetColors();
        // The palette's alpha is read back and kept, since the panel chooses only the three colour
        // channels. The constructor takes blue first.
        const ColorA<unsigned char> old = palette.GetBasicColor();
        palette.SetBasicColor(ColorA<unsigned char>((unsigned char)c.blue(), (unsigned char)c.green(),
                                                    (unsigned char)c.red(), old.a));
        emit ParametersChanged();
    }
    emit CColorChanged(c);
}

// The button reports hue, saturation and value as well as red, green and blue. The test on the
// model lets one set through; otherwise hue and red would both be written into row 0.
void PanelGradients::OnColorHueChanged(int value)
{
    if (mColorModel != MODEL_RGB)
        WriteRowFromColour(0, value);
}

void PanelGradients::OnColorSatChanged(int value)
{
    if (mColorModel != MODEL_RGB)
        WriteRowFromColour(1, value);
}

void PanelGradients::OnColorLumChanged(int value)
{
    if (mColorModel != MODEL_RGB)
        WriteRowFromColour(2, value);
}

// The counterpart for the RGB model: while the rows show HSL, this report is dropped.
void PanelGradients::OnColorRedChanged(int value)
{
    if (mColorModel != MODEL_HSL)
        WriteRowFromColour(0, value);
}

void PanelGradients::OnColorGreenChanged(int value)
{
    if (mColorModel != MODEL_HSL)
        WriteRowFromColour(1, value);
}

void PanelGradients::OnColorBlueChanged(int value)
{
    if (mColorModel != MODEL_HSL)
        WriteRowFromColour(2, value);
}

void PanelGradients::WriteRowFromColour(int row, int value)
{
    // setValue reports at once, while the mark is set. Unmarked, the first row written would build
    // a colour from its new value and the other two rows' old ones, and that would replace the
    // colour being shown.
    GradientsEchoScope echo(mRowEcho[std::size_t(row)]);
    RowSpinbox(row)->setValue(value);
}

// ------------------------------------------------------------------------------------ the rows

Spinbox* PanelGradients::RowSpinbox(int row) const
{
    Spinbox* boxes[] = {mUi->spinboxHueRed, mUi->spinboxSatGreen, mUi->spinboxLumBlue};
    return boxes[row];
}

QSlider* PanelGradients::RowSlider(int row) const
{
    QSlider* sliders[] = {mUi->sliderHueRed, mUi->sliderSatGreen, mUi->sliderLumBlue};
    return sliders[row];
}

void PanelGradients::on_sliderHueRed_valueChanged(int value)
{
    // A drag enters here: the spin box takes the value and SpinboxChanged turns it into a colour.
    mUi->spinboxHueRed->setValue(value);
}
void PanelGradients::on_sliderSatGreen_valueChanged(int value)
{
    mUi->spinboxSatGreen->setValue(value);
}
void PanelGradients::on_sliderLumBlue_valueChanged(int value)
{
    mUi->spinboxLumBlue->setValue(value);
}

void PanelGradients::on_spinboxHueRed_valueChanged(int value)
{
    SpinboxChanged(0, value);
}
void PanelGradients::on_spinboxSatGreen_valueChanged(int value)
{
    SpinboxChanged(1, value);
}
void PanelGradients::on_spinboxLumBlue_valueChanged(int value)
{
    SpinboxChanged(2, value);
}

void PanelGradients::SpinboxChanged(int row, int value)
{
    if (!mUi)
        return;
    // The slider's own slot writes the same value back, which the spin box does not report again.
    RowSlider(row)->setValue(value);
    // Tested after the slider has moved, since an echo has to move it too; only the step back to a
    // colour is left out.
    if (mRowEcho[std::size_t(row)] || mModelSwitchFlag)
        return;
    ApplySpinboxColor();
}

void PanelGradients::ApplySpinboxColor()
{
    const int a = mUi->spinboxHueRed->value();
    const int b = mUi->spinboxSatGreen->value();
    const int c = mUi->spinboxLumBlue->value();
    // In the HSL model the rows hold HSV components: the third row, labelled L, is the HSV value.
    // ComponentOf reads the same three, so the two must be changed together.
    SetBasicColor(mColorModel == MODEL_RGB ? QColor(a, b, c, 255) : QColor::fromHsv(a, b, c, 255));
}

int PanelGradients::ComponentOf(const QColor& color, int row) const
{
    if (mColorModel == MODEL_RGB)
        return row == 0 ? color.red() : row == 1 ? color.green() : color.blue();
    // A grey has no hue and gives -1 here, below the row's minimum of 0.
    return row == 0 ? color.hsvHue() : row == 1 ? color.hsvSaturation() : color.value();
}

void PanelGradients::SwitchColorModel(bool)
{
    const QColor c = mUi->color->GetColor();
    // Changing the ranges can itself alter a row. A hue of 300 is cut to 255 when the maximum
    // drops for RGB, and without this flag the report of it would become a new colour.
    GradientsEchoScope modelSwitch(mModelSwitchFlag);
    UpdateSliderLabels();
    UpdateSliderRanges();
    for (int row = 0; row < 3; ++row) {
        const int value = ComponentOf(c, row);
        // The new components come from the button's colour, which does not change with the model.
        if (RowSpinbox(row)->value() != value)
            WriteRowFromColour(row, value);
    }
}

void PanelGradients::UpdateSliderLabels()
{
    const bool rgb = mColorModel == MODEL_RGB;
    mUi->labelHueRed->setText(rgb ? "R" : "H");
    mUi->labelSatGreen->setText(rgb ? "G" : "S");
    mUi->labelLumBlue->setText(rgb ? "B" : "L");
}

void PanelGradients::UpdateSliderRanges()
{
    // Used as an index below: 0 picks the HSL entries, 1 the RGB ones. Only hue ends at 359; the
    // other channels end at 255.
    const bool rgb = mColorModel == MODEL_RGB;
    const char* tips[2][3] = {{"Hue", "Saturation", "Lightness"}, {"Red", "Green", "Blue"}};
    const int maxima[2][3] = {{359, 255, 255}, {255, 255, 255}};
    for (int row = 0; row < 3; ++row) {
        Spinbox* box = RowSpinbox(row);
        box->setToolTip(QString::fromLatin1(tips[rgb][row]));
        box->setMinimum(0);
        box->setMaximum(maxima[rgb][row]);
        RowSlider(row)->setMinimum(0);
        // Taken from the spin box, so that both controls of a row share one range and can pass
        // values to each other unchanged.
        RowSlider(row)->setMaximum(box->maximum());
    }
}

// ------------------------------------------------------------------------------------ set-up

void PanelGradients::PainterInitializationFinished()
{
    // Until these connections exist, a change of the button reaches neither the selector nor the
    // rows nor the palette.
    ColorButton* button = mUi->color;
    connect(button, &ColorButton::ColorChanged, this, &PanelGradients::OnCColorChanged, Qt::UniqueConnection);
    connect(button, &ColorButton::ColorHueChanged, this, &PanelGradients::OnColorHueChanged,
            Qt::UniqueConnection);
    connect(button, &ColorButton::ColorSatChanged, this, &PanelGradients::OnColorSatChanged,
            Qt::UniqueConnection);
    connect(button, &ColorButton::ColorValChanged, this, &PanelGradients::OnColorLumChanged,
            Qt::UniqueConnection);
    connect(button, &ColorButton::ColorRedChanged, this, &PanelGradients::OnColorRedChanged,
            Qt::UniqueConnection);
    connect(button, &ColorButton::ColorGreenChanged, this, &PanelGradients::OnColorGreenChanged,
            Qt::UniqueConnection);
    connect(button, &ColorButton::ColorBlueChanged, this, &PanelGradients::OnColorBlueChanged,
            Qt::UniqueConnection);
    // Without a painter the button and the rows still work; OnCColorChanged then skips the
    // palette.
    if (mPainter) {
        // The painter emits in its own thread; the context makes the calls queued and ends them with the
        // panel.
        connect(mPainter, &PainterQtInterface::ColorClicked, this,
                [this](QColor c) { OnColorClicked(c, true); });
        connect(mPainter, &PainterQtInterface::ColorValueChanged, this,
                &PanelGradients::OnPainterColorValueChange);
        const ColorA<unsigned char> basic = mPainter->GetColors().GetBasicColor();
        const QColor start(basic.r, basic.g, basic.b, 255);
        // These writes carry no echo mark, so each one sets a colour, the first ones with rows not
        // yet filled. mPainterReady is still false, which keeps those intermediate colours out of
        // the painter's palette.
        for (int row = 0; row < 3; ++row)
            RowSpinbox(row)->setValue(ComponentOf(start, row));
    }
    // The cast is unchecked: the form must create all three sliders as QSliderClickNGo.
    for (QObject* sender :
         {static_cast<QObject*>(mUi->sliderHueRed), static_cast<QObject*>(mUi->sliderSatGreen),
          static_cast<QObject*>(mUi->sliderLumBlue)})
        connect(static_cast<QSliderClickNGo*>(sender), &QSliderClickNGo::MousePressed, this,
                &PanelGradients::OnMousePressed, Qt::UniqueConnection);
    for (Spinbox* box : {mUi->spinboxHueRed, mUi->spinboxSatGreen, mUi->spinboxLumBlue})
        connect(box, &Spinbox::MousePressed, this, &PanelGradients::OnMousePressed, Qt::UniqueConnection);
    // Set before the start colour, so that the change it causes is passed on to the palette.
    mPainterReady = true;
    button->SetColor(QColor("#1765B3"));
}
