/*
 * Turns the state of the SVG export controls into the numbers an export reads, and keeps those
 * controls enabled to match the brush's fill flag. The constructor builds the form, then sets the
 * hint texts and the stroke width ratio. Each show runs UpdateUi, while the getters read the
 * widgets and the mSource callbacks afresh at each call, so nothing is cached between them. The
 * callbacks may be empty, and each is tested before it is called.
 */
#include "qt/dialogs/dialog_export_svg.h"

#include "qt/dialogs/dialog_export_svg_ui.h"

#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by slider position less one. The mesh counts raise a negative level to 0, so positions 1
// and 2 give the same row count.
const int kDetailLevels[5] = {-1, 0, 1, 2, 3};
const int kColumnsDetailLevels[5] = {-1, -1, 0, 0, 1};

// Clamps instead of failing: position 0 reads the first entry and position 9 the last.
int level_at(const int (&table)[5], int position)
{
    return table[std::min(4, std::max(0, position - 1))];
}

} // namespace

DialogExportSvg::DialogExportSvg(QWidget* parent)
    : QDialog(parent), mUi(std::make_unique<Ui_DialogExportSvg>())
{
    mShapeEnabled = true;
    mStrokeWidthRatio = 0.0;
    mUi->setupUi(this);
    mUi->hintDetail->setHint(
        tr("Determines the amount of detail in exported svg.<br>Higher detail preserves more of the original "
           "shape "
           "of the painting,<br>however smaller detail is much simpler for subsequent<br>editing in a vector "
           "editing program like Inkscape or Adobe Illustrator"));
    mUi->hintSurfaceShape->setHint(tr(
        "This option affects the shape of surface elements that<br>make up the entire painting in svg "
        "format.<br>The default <tt>Square</tt> option approximates the shape of elements to squares<br>and "
        "preserves the most detail.<br>The other two options can be simpler for subsequent editing, but may "
        "produce<br>significantly different results that the original painting."));
    mUi->hintOpacity->setHint(
        tr("This setting determines the way opacity of the entire artwork is handled.<br>When <tt>Vorle</tt> "
           "option is checked, then <tt>Tavrine</tt> will automatically<br>try to adjust the opacity of each "
           "surface element to match the original vorle drawing<br>as precisely as possible.<br>The "
           "<tt>Constant</tt> option sets each surface element's opacity to constant value."));
    mUi->hintStroke->setHint(tr("When enabled this setting will cause a stroke of given width and "
                                "opacity<br>to appear around each tiny "
                                "surface element that makes up the entire exported artwork."));
    // Slider steps per unit of width: 1000 / 5.0 gives 200. It needs the maxima that setupUi sets,
    // and the width slots divide and multiply by it.
    mStrokeWidthRatio = double(float(mUi->sliderStrokeWidth->maximum())) / mUi->sbStrokeWidth->maximum();
}

// Defined here because the header only forward-declares the form, and unique_ptr needs the whole
// type to delete it.
DialogExportSvg::~DialogExportSvg() = default;

bool DialogExportSvg::IsFillOn() const
{
    return mSource.fillEnabled ? mSource.fillEnabled() : false;
}

void DialogExportSvg::OnStrokeEnabledToggled(bool on)
{
    mUi->labelStrokeWidth->setEnabled(on);
    mUi->labelStrokeOpacity->setEnabled(on);
    mUi->sliderStrokeWidth->setEnabled(on);
    mUi->sliderStrokeOpacity->setEnabled(on);
    mUi->sbStrokeWidth->setEnabled(on);
    mUi->sbStrokeOpacity->setEnabled(on);
}

// Slider step 100 becomes width 0.5. The spin box then calls the double overload, which sets the
// slider to 100 again; an unchanged value emits no signal, so the exchange ends.
void DialogExportSvg::OnStrokeWidthChanged(int value)
{
    mUi->sbStrokeWidth->setValue(double(value) / mStrokeWidthRatio);
}

void DialogExportSvg::OnStrokeWidthChanged(double value)
{
    mUi->sliderStrokeWidth->setValue(int(value * mStrokeWidthRatio));
}

void DialogExportSvg::SetShapeEnabled(bool on)
{
    mUi->label_Bezier_Surfaces->setEnabled(on);
    mUi->rbShapeSquare->setEnabled(on);
    mUi->rbShapeLength->setEnabled(on);
    mUi->rbShapeWidth->setEnabled(on);
    mShapeEnabled = on;
}

void DialogExportSvg::UpdateUi()
{
    const bool fill = IsFillOn();
    SetShapeEnabled(fill);
    mUi->label_Stroke->setEnabled(fill);
    mUi->cbStrokeEnabled->setEnabled(fill);
    // The stroke fields need both the fill flag and the check mark; the check mark itself is kept
    // while the fill is off.
    OnStrokeEnabledToggled(fill && mUi->cbStrokeEnabled->isChecked());
}

void DialogExportSvg::showEvent(QShowEvent* event)
{
    UpdateUi();
    QDialog::showEvent(event);
}

int DialogExportSvg::GetDetailLevel() const
{
    return level_at(kDetailLevels, mUi->sliderDetail->value());
}

int DialogExportSvg::GetColumnsDetailLevel() const
{
    return IsFillOn() ? level_at(kColumnsDetailLevels, mUi->sliderDetail->value()) : 0;
}

// Only horizontal slices with the fill on get more than 2 rows. With 10 points and the slider at
// 3, the level is 1 and the factor 2, so (10 + 999) * 2 + 3 gives 2021.
int DialogExportSvg::GetMeshRows() const
{
    if (!IsFillOn() || !mUi->rbShapeLength->isChecked() || !mSource.editablePathPoints)
        return 2;
    const int points = mSource.editablePathPoints();
    if (points < 0)
        return 2;
    const float m = float(std::pow(2.0, std::max(GetDetailLevel(), 0)));
    return int((float(points) + 999.0f) * m + 3.0f);
}

// Only vertical slices with an editable path get more than 2 columns; the point count serves just
// as that test.
int DialogExportSvg::GetMeshColumns() const
{
    if (!IsFillOn() || !mUi->rbShapeWidth->isChecked() || !mSource.editablePathPoints ||
        mSource.editablePathPoints() < 0 || !mSource.stringCount)
        return 2;
    const int k = mSource.stringCount();
    const int c = mSource.mouseFollowMode && mSource.mouseFollowMode() == 2 ? 1 : 0;
    // Caps the strings at 301, or at 300 in follow mode 2: 400 strings there give min(401, 301) -
    // 1 = 300.
    const int n = std::min(k + c, 301) - c;
    const int m = int(float(std::pow(2.0, std::max(GetColumnsDetailLevel(), 0))));
    // Splits the gaps between strings, not the strings: 300 strings at factor 2 give 299 * 2 + 1 =
    // 599.
    return (n - 1) * m + 1;
}

int DialogExportSvg::GetShape() const
{
    if (mUi->rbShapeLength->isChecked())
        return 1;
    return mUi->rbShapeWidth->isChecked() ? 2 : 0;
}

bool DialogExportSvg::IsConstantOpacity() const
{
    return mUi->rbConstantOpacity->isChecked();
}

float DialogExportSvg::GetConstantOpacity() const
{
    // On the spin box's scale of 0 to 100, not a fraction; GetStrokeOpacity uses the same scale.
    return float(mUi->sbOpacityConstant->value());
}

bool DialogExportSvg::IsStrokeEnabled() const
{
    return mUi->cbStrokeEnabled->isChecked();
}

float DialogExportSvg::GetStrokeWidth() const
{
    return float(mUi->sbStrokeWidth->value());
}

float DialogExportSvg::GetStrokeOpacity() const
{
    return float(mUi->sbStrokeOpacity->value());
}
