/*
 * Builds colour pickers from a two-channel field, a slider for the third channel and an optional
 * swatch. A left press makes the component under the pointer active until release, and ProcessPick
 * hands it the press and the moves that follow, sends the signals and marks what must be redrawn.
 * ColorSelectorChannels converts between field pixels, slider values and colours, using the
 * conversions of the selector it is given. The counter updating holds back the channel signals
 * while the components are being set from a colour. A selector works only after Initialize has
 * created its components, which the factories see to through Own.
 */
#include "qt/colors/color_selector.h"

#include "model/image/image_qt_conversions.h"
#include "qt/widgets/dpi_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int selector_round_half_away(float v)
{
    return int(std::lround(double(v)));
}

} // namespace

ColorSelectorInterface::ColorSelectorInterface(QWidget* parent) : QFrame(parent)
{
    if (minimumWidth() == 0)
        setMinimumWidth(1);
    if (minimumHeight() == 0)
        setMinimumHeight(1);
}

ColorSelectorInterface::~ColorSelectorInterface()
{
    // The pointer refers to one of the three components without owning it, so it is cleared before
    // they are let go.
    activeComponent = nullptr;
    colorComponent.reset();
    sliderComponent.reset();
    fieldComponent.reset();
}

// Kept apart from the constructor because the Create calls are answered by the derived class,
// which does not exist yet while the base is being constructed. Nothing is placed here: geometry
// and markers come from UpdateLayout.
void ColorSelectorInterface::Initialize(const QColor& c, int dpi_, bool withColorComponent)
{
    fieldComponent = CreateFieldComponent();
    sliderComponent = CreateSliderComponent();
    if (withColorComponent)
        colorComponent = CreateColorComponent();
    color = NormalizeColor(c);
    dpi = dpi_;
}

// Rebuilds the colour in the selector's own model and makes it opaque. In HSV a grey loses its
// undefined hue: RGB 128,128,128 reads as hue -1 and is stored as 0,0,128.
QColor ColorSelectorInterface::NormalizeColor(const QColor& c) const
{
    if (IsRgb()) {
        int r = 0, g = 0, b = 0;
        GetClampedRgb(c, &r, &g, &b);
        return QColor::fromRgb(r, g, b, 255);
    }
    int h = 0, s = 0, v = 0;
    GetClampedHsv(c, &h, &s, &v);
    return QColor::fromHsv(h, s, v, 255);
}

void ColorSelectorInterface::GetClampedHsv(const QColor& c, int* h, int* s, int* v)
{
    c.getHsv(h, s, v);
    *h = std::clamp(*h, 0, 359);
    *s = std::clamp(*s, 0, 255);
    *v = std::clamp(*v, 0, 255);
}

void ColorSelectorInterface::GetClampedRgb(const QColor& c, int* r, int* g, int* b)
{
    c.getRgb(r, g, b);
    *r = std::clamp(*r, 0, 255);
    *g = std::clamp(*g, 0, 255);
    *b = std::clamp(*b, 0, 255);
}

// Returns a reference, so the fallback is a static that outlives the call. Otherwise the reference
// points into the field component and is good only as long as that component lives.
const QPointF& ColorSelectorInterface::GetCurrentFieldPoint() const
{
    static const QPointF none;
    const ColorSelectorPointComponent* field = GetField();
    return field ? field->point : none;
}

void ColorSelectorInterface::SetCurrentFieldPoint(const QPointF& point)
{
    if (ColorSelectorPointComponent* field = GetField())
        field->point = point;
}

int ColorSelectorInterface::GetCurrentSliderValue() const
{
    const ColorSelectorValueComponent* slider = GetSlider();
    return slider ? slider->value : 0;
}

void ColorSelectorInterface::SetCurrentSliderValue(int value)
{
    if (ColorSelectorValueComponent* slider = GetSlider())
        slider->value = value;
}

// An invalid colour is ignored. With updateComponents false the colour is stored, but the markers
// stay where they are and no repaint is asked for. The comparison uses normalised colours, so a
// change in alpha alone moves nothing.
void ColorSelectorInterface::SetColor(const QColor& c, bool updateComponents)
{
    if (!c.isValid())
        return;
    const QColor previous = color;
    color = NormalizeColor(c);
    if (!updateComponents || colors_equal(previous, color) || !fieldComponent || !sliderComponent)
        return;
    // A component that reports back while it is being set must not look like a user's pick:
    // EmitColorSignalsIfIdle stays silent until the count is back at 0.
    ++updating;
    fieldComponent->UpdateFromColor(color);
    sliderComponent->UpdateFromColor(color);
    --updating;
    update();
}

void ColorSelectorInterface::SetDpi(int value)
{
    dpi = value;
    UpdateLayout();
}

double ColorSelectorInterface::GetMarkerSize() const
{
    return double(DpiManager::Scale(11));
}

int ColorSelectorInterface::GetMargin() const
{
    const QMargins m = contentsMargins();
    // One margin serves all four sides: the larger of left and top. Margins of 4 left and 6 top
    // give 6.
    return std::max(m.left(), m.top());
}

ColorSelectorValueComponent* ColorSelectorInterface::GetSlider() const
{
    // Null when there is no slider or it is of another kind, so callers test the result.
    return dynamic_cast<ColorSelectorValueComponent*>(sliderComponent.get());
}

ColorSelectorPointComponent* ColorSelectorInterface::GetField() const
{
    return dynamic_cast<ColorSelectorPointComponent*>(fieldComponent.get());
}

// The last pixel, width - 1, stands for the maximum. With width 256 and maximum 359, x = 100 gives
// 140.78, rounded to 141. The result is not clamped: an x outside the field gives a value outside
// the range. A field under 2 pixels wide gives 0, which avoids dividing by zero.
int ColorSelectorInterface::XToChannel(float x, int maximum) const
{
    const int span = fieldComponent ? fieldComponent->width - 1 : 0;
    return span < 1 ? 0 : selector_round_half_away(float(maximum) * x / float(span));
}

// The axis runs upwards: the top row is the maximum and the bottom row 0. With height 101 and
// maximum 255, y = 50 gives 127.5, rounded to 128.
int ColorSelectorInterface::YToChannel(float y, int maximum) const
{
    const int span = fieldComponent ? fieldComponent->height - 1 : 0;
    return span < 1 ? 0 : selector_round_half_away(float(maximum) - y * float(maximum) / float(span));
}

// The inverse of XToChannel, left unrounded so that the value survives the way back: with width
// 256 and maximum 359, 141 stands at about 100.15, which converts to 141 again.
float ColorSelectorInterface::ChannelToX(int value, int maximum) const
{
    const int span = fieldComponent ? fieldComponent->width - 1 : 0;
    return float(span) * (float(value) * (1.0f / float(maximum)));
}

float ColorSelectorInterface::ChannelToY(int value, int maximum) const
{
    const int span = fieldComponent ? fieldComponent->height - 1 : 0;
    return float(span) * (float(maximum - value) * (1.0f / float(maximum)));
}

// Compares with lastColor, which ProcessPick sets before the pick. One pick can change channels of
// both models, so each is tested on its own; ColorChanged follows last, whatever differed. A grey
// held as RGB has hue -1, and ColorHueChanged passes that on.
void ColorSelectorInterface::EmitColorSignals()
{
    if (lastColor.hsvHue() != color.hsvHue())
        emit ColorHueChanged(color.hsvHue());
    if (lastColor.hsvSaturation() != color.hsvSaturation())
        emit ColorSatChanged(color.hsvSaturation());
    if (lastColor.value() != color.value())
        emit ColorValChanged(color.value());
    if (lastColor.red() != color.red())
        emit ColorRedChanged(color.red());
    if (lastColor.green() != color.green())
        emit ColorGreenChanged(color.green());
    if (lastColor.blue() != color.blue())
        emit ColorBlueChanged(color.blue());
    emit ColorChanged(color);
}

void ColorSelectorInterface::EmitColorSignalsIfIdle()
{
    if (updating == 0)
        EmitColorSignals();
}

void ColorSelectorInterface::MarkAfterPick()
{
    if (fieldComponent)
        fieldComponent->dirty = true;
    // SliderColor depends on the field's point, so a slider drawn from it goes stale when the
    // point moves. One marked fieldIndependent keeps its picture.
    if (auto* slider = GetSlider(); slider && !slider->fieldIndependent)
        slider->dirty = true;
    if (colorComponent)
        colorComponent->dirty = true;
    update();
}

// Needs a non-null activeComponent; both mouse handlers check that first. Callers must not touch
// the selector afterwards, since the pick may have ended its life.
void ColorSelectorInterface::ProcessPick(const QPoint& p, QEvent::Type type)
{
    // Taken before PickAt, which may change the colour; EmitColorSignals needs the old one to find
    // the channels that differ.
    lastColor = color;
    ColorSelectorComponentInterface* picked = activeComponent;
    // The swatch opens a modal dialog: its release never arrives, and the selector may even go away.
    QPointer<ColorSelectorInterface> alive(this);
    const bool changed = picked->PickAt(p.x(), p.y(), type);
    if (!alive)
        return;
    // Without this the swatch would still count as pressed after its dialog closed, and a later
    // drag event could pick on it again.
    if (picked == colorComponent.get())
        activeComponent = nullptr;
    if (!changed)
        return;
    if (mixMode)
        EmitColorClicked();
    else
        EmitColorSignalsIfIdle();
    MarkAfterPick();
}

void ColorSelectorInterface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->pos();
    // The hit of this press, null when it hits nothing, so that a press on the margin never reaches a
    // component an earlier press left active.
    activeComponent = nullptr;
    // The order is the reverse of paintEvent's, so where components overlap the one drawn on top
    // gets the press. In the square selector the field lies inside the ring's rectangle and has to
    // be asked first.
    for (ColorSelectorComponentInterface* c :
         {fieldComponent.get(), sliderComponent.get(), colorComponent.get()}) {
        if (c && c->IsUnder(p.x(), p.y())) {
            activeComponent = c;
            break;
        }
    }
    // The starting point for the distance test in mouseMoveEvent.
    if (mixMode) {
        lastPickX = p.x();
        lastPickY = p.y();
    }
    event->accept();
    if (!activeComponent)
        return;
    // Sent before the pick, so that listeners know a drag has begun when the first colour signal
    // arrives.
    emit MovingStarted();
    emit MousePressed();
    ProcessPick(p, event->type());
}

void ColorSelectorInterface::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->pos();
    if (mixMode) {
        const int dx = p.x() - lastPickX, dy = p.y() - lastPickY;
        // In mix mode a drag picks again only after moving more than 3 scaled pixels from the last
        // point let through. At scale 1 a step of (2,2), 2.83 pixels, is swallowed, and (3,1),
        // 3.16 pixels, picks. The stored point stays put for swallowed moves, so a slow drag adds
        // up.
        if (!(std::sqrt(float(dx * dx + dy * dy)) > float(DpiManager::Scale(3)))) {
            event->accept();
            return;
        }
        lastPickX = p.x();
        lastPickY = p.y();
    }
    // The hit test is not repeated: a drag that leaves the component still goes to it.
    if (activeComponent)
        ProcessPick(p, event->type());
    event->accept();
}

void ColorSelectorInterface::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that hit nothing sent no start signals, so its release sends no end signals either.
    if (event->button() == Qt::LeftButton && activeComponent) {
        emit MouseReleased();
        emit MovingFinished();
    }
    activeComponent = nullptr;
    QWidget::mouseReleaseEvent(event);
}

void ColorSelectorInterface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (ColorSelectorComponentInterface* c :
         {colorComponent.get(), sliderComponent.get(), fieldComponent.get()})
        if (c)
            c->Paint(&painter);
}

void ColorSelectorInterface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The markers are stored as pixel positions, so a new size calls for placing them again from
    // the colour.
    UpdateLayout();
}

// ------------------------------------------------------------------------------------------------ classic

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorClassic::CreateFieldComponent()
{
    return std::make_shared<ColorSelectorComponentRectangle>(this);
}

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorClassic::CreateSliderComponent()
{
    return std::make_shared<ColorSelectorComponentVSlider>(this);
}

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorClassic::CreateColorComponent()
{
    return std::make_shared<ColorSelectorColorViewComponent>(this);
}

void ColorSelectorClassic::UpdateLayout()
{
    // A resize may arrive before Initialize has made the components.
    if (!fieldComponent || !sliderComponent)
        return;
    // From left to right: swatch, field, slider, with a margin around each. At scale 1 with W =
    // 200 and m = 4 the swatch covers 4 to 29, the field 33 to 179 and the slider 183 to 196.
    // Without the swatch the field starts at 4 and still ends at 179.
    const int m = GetMargin(), W = width(), H = height();
    const int s13 = DpiManager::Scale(13), s25 = DpiManager::Scale(25), s40 = DpiManager::Scale(40);
    const int s40c = std::min(s40, H - 2 * m);
    if (colorComponent) {
        fieldComponent->SetGeometry(2 * m + s25, m, W - 4 * m - s25 - s13, H - 2 * m);
        colorComponent->SetGeometry(m, m, s25, s40c);
        colorComponent->UpdateFromColor(color);
    } else {
        fieldComponent->SetGeometry(m, m, W - 3 * m - s13, H - 2 * m);
    }
    sliderComponent->SetGeometry(W - s13 - m, m, s13, H - 2 * m);
    // Must follow SetGeometry, because ChannelToX and ChannelToY measure the field's current width
    // and height.
    fieldComponent->UpdateFromColor(color);
    sliderComponent->UpdateFromColor(color);
}

// Channels 0, 1 and 2 are red, green and blue, or hue, saturation and value.
int ColorSelectorChannels::Value(const QColor& c, int channel) const
{
    if (rgb)
        return channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue();
    return channel == 0 ? c.hsvHue() : channel == 1 ? c.hsvSaturation() : c.value();
}

// The members slider, x and y must be three different channels, or one slot is overwritten and
// another stays 0. With slider 0, x 1 and y 2 in HSV, Compose(120, 255, 200) is hue 120,
// saturation 255, value 200. Values must be in range: QColor gives an invalid colour otherwise.
QColor ColorSelectorChannels::Compose(int sliderValue, int xValue, int yValue) const
{
    int v[3] = {0, 0, 0};
    v[slider] = sliderValue;
    v[x] = xValue;
    v[y] = yValue;
    return rgb ? QColor::fromRgb(v[0], v[1], v[2], 255) : QColor::fromHsv(v[0], v[1], v[2], 255);
}

// Holds the field's point fixed and varies the slider's channel; ColorAt does the opposite.
QColor ColorSelectorChannels::SliderColor(const ColorSelectorInterface& s, int value) const
{
    const QPointF p = s.GetCurrentFieldPoint();
    return Compose(value, s.XToChannel(float(p.x()), Maximum(x)), s.YToChannel(float(p.y()), Maximum(y)));
}

QColor ColorSelectorChannels::ColorAt(const ColorSelectorInterface& s, int px, int py) const
{
    return Compose(s.GetCurrentSliderValue(), s.XToChannel(float(px), Maximum(x)),
                   s.YToChannel(float(py), Maximum(y)));
}

// The slider's channel at value, the others at their maximum.
QColor ColorSelectorChannels::RingColor(int value) const
{
    return Compose(value, Maximum(x), Maximum(y));
}

QPointF ColorSelectorChannels::PositionOf(const ColorSelectorInterface& s, const QColor& c) const
{
    // A grey's hue is -1: its marker stands at hue 0.
    const auto axis = [&](int channel) {
        // Left at -1, the hue would put the marker slightly outside the field, at a negative x or
        // below the bottom edge.
        const int v = Value(c, channel);
        return !rgb && channel == 0 ? std::max(v, 0) : v;
    };
    return QPointF(s.ChannelToX(axis(x), Maximum(x)), s.ChannelToY(axis(y), Maximum(y)));
}

// ------------------------------------------------------------------------------------------------ square

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorSquare::CreateFieldComponent()
{
    return std::make_shared<ColorSelectorComponentRectangle>(this);
}

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorSquare::CreateSliderComponent()
{
    auto ring = std::make_shared<ColorSelectorComponentRing>(this);
    // RingColor takes the field's channels at their maximum, so moving the field's point does not
    // change the ring, and MarkAfterPick may leave it alone.
    ring->fieldIndependent = true;
    return ring;
}

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorSquare::CreateColorComponent()
{
    return std::make_shared<ColorSelectorColorCutComponent>(this);
}

void ColorSelectorSquare::UpdateLayout()
{
    if (!fieldComponent || !sliderComponent)
        return;
    const int m = GetMargin(), W = width(), H = height();
    // The square's diagonal comes to about 0.75 of inner, which leaves a band around it for the
    // ring. With W = H = 200 and m = 4, inner is 192 and side 101, placed at 49.
    const int inner = std::min(W - 2 * m, H - 2 * m);
    const int side = int(inner * 0.53);
    fieldComponent->SetGeometry(int((W - side) * 0.5), int((H - side) * 0.5), side, side);
    sliderComponent->SetGeometry(m, m, W - 2 * m, H - 2 * m);
    if (colorComponent) {
        const int s40 = DpiManager::Scale(40);
        // The swatch sits in a corner of the ring's rectangle, and a press asks the ring first, so
        // the ring's hit test has to refuse that corner for the swatch to be reached.
        colorComponent->SetGeometry(m, m, s40, std::min(s40, H - 2 * m));
    }
    fieldComponent->UpdateFromColor(color);
    sliderComponent->UpdateFromColor(color);
    if (colorComponent)
        colorComponent->UpdateFromColor(color);
}

// ------------------------------------------------------------------------------------------------ factories

std::shared_ptr<ColorSelectorInterface> ColorSelectorFactoryInterface::Own(ColorSelectorInterface* selector,
                                                                           const QColor& color, int dpi,
                                                                           bool withColorComponent)
{
    // A Qt parent may delete the selector before the last holder lets go: the holder then finds it gone
    // instead of deleting it twice.
    QPointer<ColorSelectorInterface> guard(selector);
    // The deleter goes by the guard and not by the pointer it is passed, which may already dangle.
    // Ownership is taken before Initialize, so an exception there does not leak the selector.
    std::shared_ptr<ColorSelectorInterface> owned(selector, [guard](ColorSelectorInterface*) {
        if (guard)
            delete guard.data();
    });
    selector->setMinimumSize(56, 56);
    selector->Initialize(color, dpi, withColorComponent);
    return owned;
}

std::shared_ptr<ColorSelectorInterface>
ColorSelectorFactoryInterface::CreateSelectorNamed(int type, const QColor& color, int dpi, bool mixMode,
                                                   const QString& objectName, const QSizePolicy& sizePolicy,
                                                   QWidget* parent)
{
    std::shared_ptr<ColorSelectorInterface> selector = CreateSelector(color, type, dpi, parent);
    // CreateSelector returns null for a type its factory does not know, and callers here get that
    // null too.
    if (!selector)
        return selector;
    // Set only after CreateSelector has run Initialize, so code that creates the components cannot
    // rely on mixMode.
    selector->mixMode = mixMode;
    selector->setObjectName(objectName);
    selector->setSizePolicy(sizePolicy);
    return selector;
}

std::shared_ptr<ColorSelectorInterface>
ClassicColorSelectorFactory::CreateSelector(const QColor& color, int type, int dpi, QWidget* parent)
{
    ColorSelectorInterface* selector = nullptr;
    switch (type) {
    case 0:
        selector = new ColorSelectorClassicH(parent);
        break;
    case 1:
        selector = new ColorSelectorClassicS(parent);
        break;
    case 2:
        selector = new ColorSelectorClassicV(parent);
        break;
    case 3:
        selector = new ColorSelectorClassicR(parent);
        break;
    case 4:
        selector = new ColorSelectorClassicG(parent);
        break;
    case 5:
        selector = new ColorSelectorClassicB(parent);
        break;
    default:
        // Leaves before Own, which would dereference the null selector.
        return nullptr;
    }
    return Own(selector, color, dpi, withColorComponent);
}

std::shared_ptr<ColorSelectorInterface>
SquareColorSelectorFactory::CreateSelector(const QColor& color, int type, int dpi, QWidget* parent)
{
    // This factory knows the single type 0.
    if (type != 0)
        return nullptr;
    return Own(new ColorSelectorSquareH(parent), color, dpi, withColorComponent);
}
