#include "qt/colors/color_selector.h"

#include "painter/image/image_qt_conversions.h"
#include "qt/widgets/dpi_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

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
    activeComponent = nullptr;
    colorComponent.reset();
    sliderComponent.reset();
    fieldComponent.reset();
}

void ColorSelectorInterface::Initialize(const QColor& c, int dpi_, bool withColorComponent)
{
    fieldComponent = CreateFieldComponent();
    sliderComponent = CreateSliderComponent();
    if (withColorComponent)
        colorComponent = CreateColorComponent();
    color = NormalizeColor(c);
    dpi = dpi_;
}

QColor ColorSelectorInterface::NormalizeColor(const QColor& c) const
{
    if (IsRgb()) {
        int r = 0, g = 0, b = 0;
        c.getRgb(&r, &g, &b);
        return QColor::fromRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), 255);
    }
    int h = 0, s = 0, v = 0;
    c.getHsv(&h, &s, &v);
    return QColor::fromHsv(std::clamp(h, 0, 359), std::clamp(s, 0, 255), std::clamp(v, 0, 255), 255);
}

void ColorSelectorInterface::SetColor(const QColor& c, bool updateComponents)
{
    if (!c.isValid())
        return;
    const QColor previous = color;
    color = NormalizeColor(c);
    if (!updateComponents || colors_equal(previous, color) || !fieldComponent || !sliderComponent)
        return;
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
    return std::max(m.left(), m.top());
}

ColorSelectorValueComponent* ColorSelectorInterface::GetSlider() const
{
    return dynamic_cast<ColorSelectorValueComponent*>(sliderComponent.get());
}

ColorSelectorPointComponent* ColorSelectorInterface::GetField() const
{
    return dynamic_cast<ColorSelectorPointComponent*>(fieldComponent.get());
}

int ColorSelectorInterface::XToChannel(float x, int maximum) const
{
    const int span = fieldComponent ? fieldComponent->width - 1 : 0;
    return span < 1 ? 0 : selector_round_half_away(float(maximum) * x / float(span));
}

int ColorSelectorInterface::YToChannel(float y, int maximum) const
{
    const int span = fieldComponent ? fieldComponent->height - 1 : 0;
    return span < 1 ? 0 : selector_round_half_away(float(maximum) - y * float(maximum) / float(span));
}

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

void ColorSelectorInterface::MarkAfterPick()
{
    if (fieldComponent)
        fieldComponent->dirty = true;
    if (auto* slider = GetSlider(); slider && !slider->fieldIndependent)
        slider->dirty = true;
    if (colorComponent)
        colorComponent->dirty = true;
    update();
}

void ColorSelectorInterface::ProcessPick(const QPoint& p, QEvent::Type type)
{
    lastColor = color;
    ColorSelectorComponentInterface* picked = activeComponent;
    // The swatch opens a modal dialog: its release never arrives, and the selector may even go away.
    QPointer<ColorSelectorInterface> alive(this);
    const bool changed = picked->PickAt(p.x(), p.y(), type);
    if (!alive)
        return;
    if (picked == colorComponent.get())
        activeComponent = nullptr;
    if (!changed)
        return;
    if (mixMode)
        emit ColorClicked(color);
    else if (updating == 0)
        EmitColorSignals();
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
    for (ColorSelectorComponentInterface* c : {fieldComponent.get(), sliderComponent.get(), colorComponent.get()}) {
        if (c && c->IsUnder(p.x(), p.y())) {
            activeComponent = c;
            break;
        }
    }
    if (mixMode) {
        lastPickX = p.x();
        lastPickY = p.y();
    }
    event->accept();
    if (!activeComponent)
        return;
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
        if (!(std::sqrt(float(dx * dx + dy * dy)) > float(DpiManager::Scale(3)))) {
            event->accept();
            return;
        }
        lastPickX = p.x();
        lastPickY = p.y();
    }
    if (activeComponent)
        ProcessPick(p, event->type());
    event->accept();
}

void ColorSelectorInterface::mouseReleaseEvent(QMouseEvent* event)
{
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
    for (ColorSelectorComponentInterface* c : {colorComponent.get(), sliderComponent.get(), fieldComponent.get()})
        if (c)
            c->Paint(&painter);
}

void ColorSelectorInterface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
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
    if (!fieldComponent || !sliderComponent)
        return;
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
    fieldComponent->UpdateFromColor(color);
    sliderComponent->UpdateFromColor(color);
}

namespace {

// The field point of the field component, in single precision.
QPointF selector_field_point(const ColorSelectorInterface* s)
{
    const ColorSelectorPointComponent* f = s->GetField();
    return f ? f->point : QPointF();
}

int selector_slider_value(const ColorSelectorInterface* s)
{
    const ColorSelectorValueComponent* v = s->GetSlider();
    return v ? v->value : 0;
}

} // namespace

// H: slider hue, x saturation, y value.
bool ColorSelectorClassicH::IsRgb() const { return false; }
int ColorSelectorClassicH::GetMaxValue() const { return 359; }
QColor ColorSelectorClassicH::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromHsv(v, XToChannel(float(p.x()), 255), YToChannel(float(p.y()), 255), 255);
}
QColor ColorSelectorClassicH::GetColorAt(int x, int y) const
{
    return QColor::fromHsv(selector_slider_value(this), XToChannel(float(x), 255), YToChannel(float(y), 255), 255);
}
QColor ColorSelectorClassicH::GetRingColor(int v) const { return QColor::fromHsv(v, 255, 255, 255); }
int ColorSelectorClassicH::GetChannelValue(const QColor& c) const { return c.hsvHue(); }
QPointF ColorSelectorClassicH::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(c.hsvSaturation(), 255), ChannelToY(c.value(), 255));
}

// S: slider saturation, x hue, y value.
bool ColorSelectorClassicS::IsRgb() const { return false; }
int ColorSelectorClassicS::GetMaxValue() const { return 255; }
QColor ColorSelectorClassicS::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromHsv(XToChannel(float(p.x()), 359), v, YToChannel(float(p.y()), 255), 255);
}
QColor ColorSelectorClassicS::GetColorAt(int x, int y) const
{
    return QColor::fromHsv(XToChannel(float(x), 359), selector_slider_value(this), YToChannel(float(y), 255), 255);
}
QColor ColorSelectorClassicS::GetRingColor(int v) const { return QColor::fromHsv(359, v, 255, 255); }
int ColorSelectorClassicS::GetChannelValue(const QColor& c) const { return c.hsvSaturation(); }
QPointF ColorSelectorClassicS::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(std::max(c.hsvHue(), 0), 359), ChannelToY(c.value(), 255));
}

// V: slider value, x hue, y saturation.
bool ColorSelectorClassicV::IsRgb() const { return false; }
int ColorSelectorClassicV::GetMaxValue() const { return 255; }
QColor ColorSelectorClassicV::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromHsv(XToChannel(float(p.x()), 359), YToChannel(float(p.y()), 255), v, 255);
}
QColor ColorSelectorClassicV::GetColorAt(int x, int y) const
{
    return QColor::fromHsv(XToChannel(float(x), 359), YToChannel(float(y), 255), selector_slider_value(this), 255);
}
QColor ColorSelectorClassicV::GetRingColor(int v) const { return QColor::fromHsv(359, 255, v, 255); }
int ColorSelectorClassicV::GetChannelValue(const QColor& c) const { return c.value(); }
QPointF ColorSelectorClassicV::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(std::max(c.hsvHue(), 0), 359), ChannelToY(c.hsvSaturation(), 255));
}

// R: slider red, x green, y blue.
bool ColorSelectorClassicR::IsRgb() const { return true; }
int ColorSelectorClassicR::GetMaxValue() const { return 255; }
QColor ColorSelectorClassicR::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromRgb(v, XToChannel(float(p.x()), 255), YToChannel(float(p.y()), 255), 255);
}
QColor ColorSelectorClassicR::GetColorAt(int x, int y) const
{
    return QColor::fromRgb(selector_slider_value(this), XToChannel(float(x), 255), YToChannel(float(y), 255), 255);
}
QColor ColorSelectorClassicR::GetRingColor(int v) const { return QColor::fromRgb(v, 255, 255, 255); }
int ColorSelectorClassicR::GetChannelValue(const QColor& c) const { return c.red(); }
QPointF ColorSelectorClassicR::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(c.green(), 255), ChannelToY(c.blue(), 255));
}

// G: slider green, x red, y blue.
bool ColorSelectorClassicG::IsRgb() const { return true; }
int ColorSelectorClassicG::GetMaxValue() const { return 255; }
QColor ColorSelectorClassicG::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromRgb(XToChannel(float(p.x()), 255), v, YToChannel(float(p.y()), 255), 255);
}
QColor ColorSelectorClassicG::GetColorAt(int x, int y) const
{
    return QColor::fromRgb(XToChannel(float(x), 255), selector_slider_value(this), YToChannel(float(y), 255), 255);
}
QColor ColorSelectorClassicG::GetRingColor(int v) const { return QColor::fromRgb(255, v, 255, 255); }
int ColorSelectorClassicG::GetChannelValue(const QColor& c) const { return c.green(); }
QPointF ColorSelectorClassicG::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(c.red(), 255), ChannelToY(c.blue(), 255));
}

// B: slider blue, x red, y green.
bool ColorSelectorClassicB::IsRgb() const { return true; }
int ColorSelectorClassicB::GetMaxValue() const { return 255; }
QColor ColorSelectorClassicB::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromRgb(XToChannel(float(p.x()), 255), YToChannel(float(p.y()), 255), v, 255);
}
QColor ColorSelectorClassicB::GetColorAt(int x, int y) const
{
    return QColor::fromRgb(XToChannel(float(x), 255), YToChannel(float(y), 255), selector_slider_value(this), 255);
}
QColor ColorSelectorClassicB::GetRingColor(int v) const { return QColor::fromRgb(255, 255, v, 255); }
int ColorSelectorClassicB::GetChannelValue(const QColor& c) const { return c.blue(); }
QPointF ColorSelectorClassicB::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(c.red(), 255), ChannelToY(c.green(), 255));
}

// ------------------------------------------------------------------------------------------------ square

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorSquare::CreateFieldComponent()
{
    return std::make_shared<ColorSelectorComponentRectangle>(this);
}

std::shared_ptr<ColorSelectorComponentInterface> ColorSelectorSquare::CreateSliderComponent()
{
    auto ring = std::make_shared<ColorSelectorComponentRing>(this);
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
    const int inner = std::min(W - 2 * m, H - 2 * m);
    const int side = int(inner * 0.53);
    fieldComponent->SetGeometry(int((W - side) * 0.5), int((H - side) * 0.5), side, side);
    sliderComponent->SetGeometry(m, m, W - 2 * m, H - 2 * m);
    if (colorComponent) {
        const int s40 = DpiManager::Scale(40);
        colorComponent->SetGeometry(m, m, s40, std::min(s40, H - 2 * m));
    }
    fieldComponent->UpdateFromColor(color);
    sliderComponent->UpdateFromColor(color);
    if (colorComponent)
        colorComponent->UpdateFromColor(color);
}

QColor ColorSelectorSquareH::GetSliderColor(int v) const
{
    const QPointF p = selector_field_point(this);
    return QColor::fromHsv(v, XToChannel(float(p.x()), 255), YToChannel(float(p.y()), 255), 255);
}

QColor ColorSelectorSquareH::GetColorAt(int x, int y) const
{
    return QColor::fromHsv(selector_slider_value(this), XToChannel(float(x), 255), YToChannel(float(y), 255), 255);
}

QColor ColorSelectorSquareH::GetRingColor(int v) const
{
    return QColor::fromHsv(v, 255, 255, 255);
}

QPointF ColorSelectorSquareH::GetPositionOf(const QColor& c) const
{
    return QPointF(ChannelToX(c.hsvSaturation(), 255), ChannelToY(c.value(), 255));
}

// ------------------------------------------------------------------------------------------------ factories

std::shared_ptr<ColorSelectorInterface> ColorSelectorFactoryInterface::Own(ColorSelectorInterface* selector,
                                                                           const QColor& color, int dpi,
                                                                           bool withColorComponent)
{
    // A Qt parent may delete the selector before the last holder lets go: the holder then finds it gone
    // instead of deleting it twice.
    QPointer<ColorSelectorInterface> guard(selector);
    std::shared_ptr<ColorSelectorInterface> owned(selector, [guard](ColorSelectorInterface*) {
        if (guard)
            delete guard.data();
    });
    selector->setMinimumSize(56, 56);
    selector->Initialize(color, dpi, withColorComponent);
    return owned;
}

std::shared_ptr<ColorSelectorInterface> ColorSelectorFactoryInterface::CreateSelectorNamed(
    int type, const QColor& color, int dpi, bool mixMode, const QString& objectName, const QSizePolicy& sizePolicy,
    QWidget* parent)
{
    std::shared_ptr<ColorSelectorInterface> selector = CreateSelector(color, type, dpi, parent);
    if (!selector)
        return selector;
    selector->mixMode = mixMode;
    selector->setObjectName(objectName);
    selector->setSizePolicy(sizePolicy);
    return selector;
}

std::shared_ptr<ColorSelectorInterface> ClassicColorSelectorFactory::CreateSelector(const QColor& color, int type,
                                                                                   int dpi, QWidget* parent)
{
    ColorSelectorInterface* selector = nullptr;
    switch (type) {
    case 0: selector = new ColorSelectorClassicH(parent); break;
    case 1: selector = new ColorSelectorClassicS(parent); break;
    case 2: selector = new ColorSelectorClassicV(parent); break;
    case 3: selector = new ColorSelectorClassicR(parent); break;
    case 4: selector = new ColorSelectorClassicG(parent); break;
    case 5: selector = new ColorSelectorClassicB(parent); break;
    default: return nullptr;
    }
    return Own(selector, color, dpi, withColorComponent);
}

std::shared_ptr<ColorSelectorInterface> SquareColorSelectorFactory::CreateSelector(const QColor& color, int type,
                                                                                  int dpi, QWidget* parent)
{
    if (type != 0)
        return nullptr;
    return Own(new ColorSelectorSquareH(parent), color, dpi, withColorComponent);
}
