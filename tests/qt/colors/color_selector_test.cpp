/*
 * Checks the classic and the square colour selectors as real widgets, from their layout and colour
 * arithmetic to the signals of a mouse press. A factory creates a selector for a type number, and
 * the selector combines a slider, a two-dimensional field and an optional swatch. A colour comes
 * from the slider's value for one channel and the field's point for the other two, and most tests
 * follow that path forwards and back. The pixel values expected here need a fixed DPI, which is
 * set before a selector is created. The swatch tests replace the shared colour dialog function and
 * put it back at the end.
 */
#include "qt/colors/color_selector.h"

#include "qt/widgets/dpi_manager.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets the DPI manager to 96 and a multiplier of 1, under which the fixed sizes below hold, such
// as the 40-pixel swatch or the 13-pixel slider. It has to come before the selector in a test. The
// manager is one shared instance, so the values stay set after this object is gone.
struct SelectorDpi {
    SelectorDpi()
    {
        DpiManager::Instance().SetDpi(96.0f);
        DpiManager::Instance().SetMultiplier(1.0f);
    }
};

// Creates a shown selector of an exact size with no margins. The type has to be one the factory
// knows, since an unknown one yields a null pointer that would be used here.
std::shared_ptr<ColorSelectorInterface> make_selector(ColorSelectorFactoryInterface& factory, int type,
                                                      const QColor& color, QSize size, bool swatch)
{
    // The switch belongs to the factory and not to the call, so it also holds for selectors
    // created directly from the same factory afterwards.
    factory.withColorComponent = swatch;
    auto s = factory.CreateSelector(color, type, 96, nullptr);
    s->setContentsMargins(0, 0, 0, 0);
    s->resize(size);
    s->show();
    // Lays the components out at once, so their positions can be read without waiting for events.
    // A test that changes the margins later has to call it again.
    s->UpdateLayout();
    return s;
}

// A move with the left button held, delivered straight to the widget.
void selector_drag_to(QWidget* w, QPoint pos)
{
    // For a move, the event's own button is none, and the held left button is given in the set of
    // buttons. sendEvent returns only after the widget has handled it.
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// The order of the selector's signals, by name.
struct SignalLog {
    QStringList names;
    // Connections end with the log.
    QObject context;
    explicit SignalLog(ColorSelectorInterface* s)
    {
        // Makes a slot that takes no arguments, which Qt accepts for signals with any arguments.
        // That lets one helper serve signals carrying a colour, a number or nothing.
        auto add = [this](const char* n) { return [this, n] { names << n; }; };
        QObject::connect(s, &ColorSelectorInterface::MovingStarted, &context, add("MovingStarted"));
        QObject::connect(s, &ColorSelectorInterface::MousePressed, &context, add("MousePressed"));
        QObject::connect(s, &ColorSelectorInterface::ColorHueChanged, &context, add("Hue"));
        QObject::connect(s, &ColorSelectorInterface::ColorSatChanged, &context, add("Sat"));
        QObject::connect(s, &ColorSelectorInterface::ColorValChanged, &context, add("Val"));
        QObject::connect(s, &ColorSelectorInterface::ColorRedChanged, &context, add("Red"));
        QObject::connect(s, &ColorSelectorInterface::ColorGreenChanged, &context, add("Green"));
        QObject::connect(s, &ColorSelectorInterface::ColorBlueChanged, &context, add("Blue"));
        QObject::connect(s, &ColorSelectorInterface::ColorChanged, &context, add("ColorChanged"));
        QObject::connect(s, &ColorSelectorInterface::ColorClicked, &context, add("ColorClicked"));
        QObject::connect(s, &ColorSelectorInterface::MouseReleased, &context, add("MouseReleased"));
        QObject::connect(s, &ColorSelectorInterface::MovingFinished, &context, add("MovingFinished"));
    }
};

} // namespace

TEST(ColorSelectorRing, ValuesAndHitTest)
{
    SelectorDpi dpi;
    SquareColorSelectorFactory factory;
    auto s = make_selector(factory, 0, Qt::red, QSize(200, 200), false);
    auto* ring = dynamic_cast<ColorSelectorComponentRing*>(s->GetSliderComponent());
    ASSERT_NE(ring, nullptr);
    QImage sink(200, 200, QImage::Format_ARGB32);
    QPainter painter(&sink);
    // The ring is painted once into a throwaway image before its radii and its own image are read.
    ring->Paint(&painter);
    painter.end();
    EXPECT_EQ(ring->GetOuterRadius(), 100);
    EXPECT_EQ(ring->GetInnerRadius(), 80);
    struct Case {
        int x, y, value;
    };
    // A quarter turn clockwise adds about 90 to the hue: 60 at the top, 150 on the right, then 239
    // and 329, each one short of the full 240 and 330.
    for (const Case& c : {Case{100, 10, 60}, Case{190, 100, 150}, Case{100, 190, 239}, Case{10, 100, 329}})
        EXPECT_EQ(ring->PositionToValue(c.x, c.y), c.value) << c.x << "," << c.y;
    // (100, 10) is 90 from the centre and lies between the radii 80 and 100. Both edges are
    // excluded: (100, 0) is at exactly 100 and (100, 20) at exactly 80.
    EXPECT_TRUE(ring->Contains(100, 10));
    EXPECT_FALSE(ring->Contains(100, 100));
    EXPECT_FALSE(ring->Contains(100, 0));
    EXPECT_FALSE(ring->Contains(100, 20));
    // The centre and the corners of the ring's image stay transparent, so what lies beneath them
    // remains visible.
    EXPECT_EQ(qAlpha(ring->image.pixel(100, 100)), 0);
    EXPECT_EQ(qAlpha(ring->image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(ring->image.pixel(100, 10)), 255);
}

TEST(ColorSelectorLayout, SquareAndClassicPlacement)
{
    SelectorDpi dpi;
    SquareColorSelectorFactory square;
    auto s = make_selector(square, 0, Qt::red, QSize(200, 200), true);
    const auto* field = s->GetFieldComponent();
    // The field is centred, 47 + 106 + 47 = 200, and fits within the ring: half its diagonal is
    // about 75, below the inner radius of 80.
    EXPECT_EQ(QRect(field->x, field->y, field->width, field->height), QRect(47, 47, 106, 106));
    EXPECT_EQ(s->GetColorComponent()->width, 40);
    s->setContentsMargins(4, 4, 4, 4);
    s->resize(300, 200);
    s->UpdateLayout();
    // The pointer from before is still used, so a new layout must move the existing components and
    // not replace them. The field stays centred in the wider widget, with 99 pixels to its left
    // and 100 to its right.
    EXPECT_EQ(QRect(field->x, field->y, field->width, field->height), QRect(99, 49, 101, 101));

    ClassicColorSelectorFactory classic;
    auto c = make_selector(classic, 0, Qt::red, QSize(200, 40), true);
    const auto* view = c->GetColorComponent();
    EXPECT_EQ(QSize(view->width, view->height), QSize(25, 40));
    EXPECT_EQ(c->GetFieldComponent()->x, 25);
    // The slider takes the last 13 pixels of the width, from 187 to 200.
    EXPECT_EQ(c->GetSliderComponent()->x, 200 - 13);
    auto bare = make_selector(classic, 0, Qt::red, QSize(200, 40), false);
    EXPECT_EQ(bare->GetColorComponent(), nullptr);
    EXPECT_EQ(bare->GetFieldComponent()->x, 0);
    // Without the swatch the field starts at 0 and gains exactly its 25 pixels, since the slider
    // stays where it was.
    EXPECT_EQ(bare->GetFieldComponent()->width, c->GetFieldComponent()->width + 25);
}

TEST(ColorSelectorClassic, ChannelMappingsAndNormalising)
{
    SelectorDpi dpi;
    ClassicColorSelectorFactory classic;
    // The slider needs 13 pixels, so this width leaves a field of 256 columns, one for each
    // saturation from 0 to 255. The value falls from 255 in the top row to 0 in the bottom one.
    auto h = make_selector(classic, 0, Qt::red, QSize(256 + 13, 100), false);
    ASSERT_EQ(h->GetFieldComponent()->width, 256);
    EXPECT_EQ(h->GetColorAt(0, 0).hsvSaturation(), 0);
    EXPECT_EQ(h->GetColorAt(255, 0).hsvSaturation(), 255);
    EXPECT_EQ(h->GetColorAt(0, 0).value(), 255);
    EXPECT_EQ(h->GetColorAt(0, 99).value(), 0);
    // The selector works with opaque colours: the alpha of 128 is replaced by 255.
    h->SetColor(QColor(10, 20, 30, 128));
    EXPECT_EQ(h->GetColor().alpha(), 255);
    // Qt reports a hue of -1 for a grey. The selector has to turn it into 0, as both its colour
    // and its slider need a hue within range.
    h->SetColor(QColor(128, 128, 128));
    EXPECT_EQ(h->GetColor().hsvHue(), 0);
    EXPECT_EQ(dynamic_cast<ColorSelectorValueComponent*>(h->GetSliderComponent())->value, 0);

    // Here the slider sets the saturation and the hue runs across 360 columns, so the column
    // number is the hue itself.
    auto sSel = make_selector(classic, 1, Qt::red, QSize(360 + 13, 100), false);
    EXPECT_EQ(sSel->GetColorAt(359, 50).hsvHue(), 359);
    EXPECT_NEAR(sSel->GetPositionOf(QColor::fromHsv(359, 200, 200)).x(), 359.0, 1e-3);
    // The slider's colours show its own channel with the others at their maximum: saturation 0
    // with hue 359 and value 255.
    EXPECT_EQ(sSel->GetRingColor(0), QColor::fromHsv(359, 0, 255));

    // Types 0 to 2 put hue, saturation and value on the slider, 3 to 5 red, green and blue. Only
    // the hue, type 0, ends at 359 and not at 255.
    for (int type = 0; type < 6; ++type) {
        auto sel = classic.CreateSelector(Qt::red, type, 96, nullptr);
        EXPECT_EQ(sel->IsRgb(), type >= 3) << type;
        EXPECT_EQ(sel->GetMaxValue(), type == 0 ? 359 : 255) << type;
        EXPECT_EQ(sel->minimumSize(), QSize(56, 56));
    }
    // A type that a factory does not offer gives a null pointer and no fallback selector, so
    // callers have to check for it.
    EXPECT_EQ(classic.CreateSelector(Qt::red, 6, 96, nullptr), nullptr);
    SquareColorSelectorFactory square;
    EXPECT_EQ(square.CreateSelector(Qt::red, 1, 96, nullptr), nullptr);
    auto named =
        square.CreateSelectorNamed(0, Qt::red, 96, true, "colorSelector",
                                   QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding), nullptr);
    EXPECT_TRUE(named->mixMode);
    EXPECT_EQ(named->objectName(), "colorSelector");
}

// Which channel each selector's slider and field axes set: 0, 1, 2 of hue, saturation, value or of red,
// green, blue. Every selector is checked at the field's corners, on its ring or slider, through its slider
// colour and back from a colour to a field position, so a selector that drove a wrong channel, used a
// wrong channel's range or let a grey's undefined hue put the marker off the field would show here.
TEST(ColorSelectorClassic, EverySelectorDrivesItsOwnChannels)
{
    SelectorDpi dpi;
    ClassicColorSelectorFactory classic;
    SquareColorSelectorFactory square;
    // The last three numbers are channel indexes. Classic type 1, for example, has saturation (1)
    // on the slider, hue (0) across and value (2) upwards.
    const struct {
        ColorSelectorFactoryInterface* factory;
        int type;
        QSize size;
        bool rgb;
        int slider, x, y;
    } cases[] = {
        {&classic, 0, {360 + 13, 256}, false, 0, 1, 2}, {&classic, 1, {360 + 13, 256}, false, 1, 0, 2},
        {&classic, 2, {360 + 13, 256}, false, 2, 0, 1}, {&classic, 3, {360 + 13, 256}, true, 0, 1, 2},
        {&classic, 4, {360 + 13, 256}, true, 1, 0, 2},  {&classic, 5, {360 + 13, 256}, true, 2, 0, 1},
        {&square, 0, {300, 300}, false, 0, 1, 2},
    };
    for (const auto& c : cases) {
        const auto maximum = [&](int channel) { return !c.rgb && channel == 0 ? 359 : 255; };
        // Builds the expected colour independently of the selector, by putting the three values at
        // the indexes named in the table row. For type 4, compose(77, 255, 255) gives red 255,
        // green 77 and blue 255.
        const auto compose = [&](int sliderValue, int xValue, int yValue) {
            int v[3] = {0, 0, 0};
            v[c.slider] = sliderValue;
            v[c.x] = xValue;
            v[c.y] = yValue;
            return c.rgb ? QColor::fromRgb(v[0], v[1], v[2], 255) : QColor::fromHsv(v[0], v[1], v[2], 255);
        };
        // The reverse of compose: reads one channel of a colour in the model that the row uses.
        const auto channel = [&](const QColor& color, int i) {
            const int rgb[3] = {color.red(), color.green(), color.blue()};
            const int hsv[3] = {color.hsvHue(), color.hsvSaturation(), color.value()};
            return c.rgb ? rgb[i] : hsv[i];
        };
        // The three channels have clearly different values, so a selector that mixed up two of
        // them could not pass by chance.
        const QColor start = c.rgb ? QColor::fromRgb(40, 90, 170) : QColor::fromHsv(200, 100, 150);
        auto s = make_selector(*c.factory, c.type, start, c.size, false);
        const std::string at =
            "type " + std::to_string(c.type) + (c.factory == &square ? " of the square" : "");
        const auto* field = s->GetFieldComponent();
        ASSERT_GT(field->width, 50) << at;
        const int right = field->width - 1, bottom = field->height - 1;
        const int sliderValue = channel(start, c.slider);

        EXPECT_EQ(s->GetMaxValue(), maximum(c.slider)) << at;
        EXPECT_EQ(s->GetChannelValue(start), sliderValue) << at;
        // The top right corner has both field channels at their maximum and the bottom left both
        // at 0. The upward channel is never the hue in this table, so its maximum is always 255.
        EXPECT_EQ(s->GetColorAt(right, 0), compose(sliderValue, maximum(c.x), 255)) << at;
        EXPECT_EQ(s->GetColorAt(0, bottom), compose(sliderValue, 0, 0)) << at;
        // Starts from the maximum of each channel; the slider's own entry is then replaced by the
        // value asked for.
        int ring[3] = {maximum(0), maximum(1), maximum(2)};
        ring[c.slider] = 77;
        EXPECT_EQ(s->GetRingColor(77), compose(77, ring[c.x], ring[c.y])) << at;
        // The field point stays where the start colour put it; the slider changes only its own channel.
        EXPECT_EQ(s->GetSliderColor(33), compose(33, channel(start, c.x), channel(start, c.y))) << at;

        // From the start colour to its place in the field and back. The place is rounded to a
        // whole pixel, which can cost one step of a channel.
        const QPointF marker = s->GetPositionOf(start);
        const QColor back = s->GetColorAt(int(std::lround(marker.x())), int(std::lround(marker.y())));
        EXPECT_NEAR(channel(back, c.x), channel(start, c.x), 1) << at;
        EXPECT_NEAR(channel(back, c.y), channel(start, c.y), 1) << at;
        // The integer division picks a whole pixel, a third of the way in. This round trip starts
        // from a position and so complements the one above, which starts from a colour.
        const QPointF mid(right / 3, bottom / 3);
        const QPointF there = s->GetPositionOf(s->GetColorAt(int(mid.x()), int(mid.y())));
        // Within half a channel step, which is up to 1.41 pixels on a 360-pixel field of 255 steps.
        EXPECT_NEAR(there.x(), mid.x(), 0.75) << at;
        EXPECT_NEAR(there.y(), mid.y(), 0.75) << at;
        // In types 1 and 2 the hue runs across the field, where an undefined hue of -1 would put
        // the marker left of the edge.
        const QPointF grey = s->GetPositionOf(QColor(128, 128, 128));
        EXPECT_GE(grey.x(), 0.0) << at << ": a grey's hue is undefined";
        EXPECT_GE(grey.y(), 0.0) << at;
    }
}

TEST(ColorSelectorPointer, SignalsOfAPickAndOfMixMode)
{
    SelectorDpi dpi;
    ClassicColorSelectorFactory classic;
    auto s = make_selector(classic, 0, QColor::fromHsv(0, 255, 255), QSize(200, 100), false);
    {
        SignalLog log(s.get());
        // Slider press: the hue changes, saturation and value stay.
        const auto* slider = s->GetSliderComponent();
        // The middle of the slider stands for a hue far from the 0 the selector starts with, so
        // the press is sure to change it.
        const QPoint onSlider(slider->x + slider->width / 2, slider->y + slider->height / 2);
        QTest::mousePress(s.get(), Qt::LeftButton, {}, onSlider);
        QTest::mouseRelease(s.get(), Qt::LeftButton, {}, onSlider);
        ASSERT_GE(log.names.size(), 5);
        // Only the start and the end of the sequence are fixed. Between them other channels may
        // report too, since a new hue also changes red, green or blue.
        EXPECT_EQ(log.names.mid(0, 3), (QStringList{"MovingStarted", "MousePressed", "Hue"}));
        EXPECT_FALSE(log.names.contains("Sat"));
        EXPECT_EQ(log.names.mid(log.names.size() - 3),
                  (QStringList{"ColorChanged", "MouseReleased", "MovingFinished"}));
    }
    {
        // The first log has gone out of scope and taken its connections with it, so this one
        // starts empty.
        SignalLog log(s.get());
        s->mixMode = true;
        const QPoint onField(20, 20);
        QTest::mousePress(s.get(), Qt::LeftButton, {}, onField);
        // In the mix mode a press on the field reports a clicked colour and none of the channel or
        // colour changes.
        EXPECT_EQ(log.names, (QStringList{"MovingStarted", "MousePressed", "ColorClicked"}));
        selector_drag_to(s.get(), onField + QPoint(2, 0));
        EXPECT_EQ(log.names.count("ColorClicked"), 1) << "moves of 3 pixels or less are thinned out";
        // 8 pixels from the press and 6 from the previous move, beyond the limit by either
        // measure.
        selector_drag_to(s.get(), onField + QPoint(8, 0));
        EXPECT_EQ(log.names.count("ColorClicked"), 2);
        QTest::mouseRelease(s.get(), Qt::LeftButton, {}, onField + QPoint(8, 0));
    }
}

TEST(ColorSelectorSwatch, DialogAndALaterMarginPress)
{
    SelectorDpi dpi;
    ClassicColorSelectorFactory classic;
    auto s = make_selector(classic, 3, QColor(10, 20, 30), QSize(200, 100), true);
    // The margin leaves a strip of 5 pixels that belongs to no component; the press at (1, 98)
    // below needs it.
    s->setContentsMargins(5, 5, 5, 5);
    s->UpdateLayout();
    int asked = 0;
    QColor answer(200, 100, 50);
    // The function that opens the dialog is shared by all the swatches. The replacement refers to
    // locals of this test, so the previous one has to be restored before they go out of scope.
    auto previous = ColorSelectorColorViewComponent::ColorDialog();
    ColorSelectorColorViewComponent::ColorDialog() = [&](const QColor&) {
        ++asked;
        return answer;
    };
    auto* swatch = s->GetColorComponent();
    // A release on the swatch does not open the dialog; only a press does.
    EXPECT_FALSE(swatch->UpdateFromPosition(0, 0, QEvent::MouseButtonRelease));
    EXPECT_EQ(asked, 0);
    const QPoint onSwatch(swatch->x + 3, swatch->y + 3);
    // The dialog's own release never reaches the selector.
    QTest::mousePress(s.get(), Qt::LeftButton, {}, onSwatch);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s->GetColor(), QColor(200, 100, 50));
    // A later press on the margin, outside every component, opens nothing.
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(1, 98));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(1, 98));
    EXPECT_EQ(asked, 1);
    // An invalid colour is the dialog's answer when it is cancelled. The lambda holds the variable
    // by reference and so returns the new value.
    answer = QColor();
    QTest::mousePress(s.get(), Qt::LeftButton, {}, onSwatch);
    EXPECT_EQ(s->GetColor(), QColor(200, 100, 50)) << "cancelled: unchanged";
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, onSwatch);
    ColorSelectorColorViewComponent::ColorDialog() = previous;
}

TEST(ColorSelectorSwatch, CutEdgeAlpha)
{
    const ColorSelectorColorCutComponent::Circle circle{60, 50, 43};
    const QColor c(10, 20, 30);
    // A pixel at exactly the radius still belongs to the hole and is fully transparent.
    EXPECT_EQ(ColorSelectorColorCutComponent::CutPixel(60 + 43, 50, circle, c), 0u); // d^2 = 1849
    // The offset (43, 7) gives a squared distance of 1849 + 49 = 1898. The edge is softened over
    // one pixel, so at the whole distance of 44 the colour is opaque.
    EXPECT_EQ(qAlpha(ColorSelectorColorCutComponent::CutPixel(60 + 43, 50 + 7, circle, c)),
              144); // d = 43.566: 0.566 of 256
    EXPECT_EQ(qAlpha(ColorSelectorColorCutComponent::CutPixel(60 + 44, 50, circle, c)), 255);
    EXPECT_EQ(qRed(ColorSelectorColorCutComponent::CutPixel(0, 0, circle, c)), 10);
}

// The square selector's swatch is the colour with a round hole around the hue ring: the circle is the
// ring's, widened by the frame's margin; inside it the selector shows and takes presses as without the
// swatch, outside it the swatch shows the colour and a press opens the colour dialog.
TEST(ColorSelectorSwatch, TheCutsHoleShowsTheRingAndLetsItsPressesThrough)
{
    SelectorDpi dpi;
    SquareColorSelectorFactory square;
    const QColor base(10, 120, 200);
    auto s = make_selector(square, 0, base, QSize(200, 200), true);
    auto bare = make_selector(square, 0, base, QSize(200, 200), false);
    // The margins leave 196 x 194, so the ring takes the smaller side, 194, and is centred across:
    // 2 + (196 - 194) / 2 = 3. Its middle is then at 3 + 97 = 100.
    for (ColorSelectorInterface* selector : {s.get(), bare.get()}) {
        selector->setContentsMargins(2, 3, 2, 3);
        selector->UpdateLayout();
    }
    auto* cut = dynamic_cast<ColorSelectorColorCutComponent*>(s->GetColorComponent());
    ASSERT_NE(cut, nullptr);
    auto* ring = dynamic_cast<ColorSelectorComponentRing*>(s->GetSliderComponent());
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(QRect(ring->x, ring->y, ring->width, ring->height), QRect(3, 3, 194, 194));
    ASSERT_EQ(QRect(cut->x, cut->y, cut->width, cut->height), QRect(3, 3, 40, 40));
    // The ring's middle; half its side and the larger of the left and top margins.
    const ColorSelectorColorCutComponent::Circle circle = cut->GetCircle();
    EXPECT_EQ(circle.cx, 100);
    EXPECT_EQ(circle.cy, 100);
    EXPECT_EQ(circle.radius, 3 + 97);

    // What the swatch's corner shows: the colour outside the circle, the selector as without the
    // swatch inside it.
    const QImage shown = s->grab().toImage();
    const QImage without = bare->grab().toImage();
    EXPECT_EQ(shown.pixel(4, 4), s->GetColor().rgb());
    // Makes sure that the corner does not have the selector's colour anyway, which would make the
    // check before it pass without a swatch.
    EXPECT_NE(without.pixel(4, 4), s->GetColor().rgb());
    // These points are 99.0, 84.9 and 82.0 from the middle, all within the circle of 100. (42, 42)
    // is the last pixel of the swatch's rectangle, which covers 3 to 42.
    for (const QPoint inside : {QPoint(30, 30), QPoint(40, 40), QPoint(42, 42)})
        EXPECT_EQ(shown.pixel(inside), without.pixel(inside)) << inside.x() << "," << inside.y();
    // The ring as painted: the circle reaches past its edge by the margin.
    EXPECT_EQ(ring->GetOuterRadius(), 97);

    int asked = 0;
    const QColor answer(200, 100, 50);
    auto previous = ColorSelectorColorViewComponent::ColorDialog();
    ColorSelectorColorViewComponent::ColorDialog() = [&](const QColor&) {
        ++asked;
        return answer;
    };
    struct Press {
        const char* where;
        QPoint at; // distance from the middle
        bool dialog, changes;
    };
    const Press presses[] = {
        {"the swatch's corner, outside the circle", QPoint(4, 4), true, true}, // 135.8
        {"the hole beyond the ring's edge", QPoint(30, 30), false, false},     // 99.0
        {"the ring through the hole", QPoint(40, 40), false, true},            // 84.9
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.where);
        // Each press starts from the same colour again, since the dialog or the ring may have
        // changed it in the previous round.
        s->SetColor(base, true);
        const QRgb start = s->GetColor().rgb();
        asked = 0;
        // The swatch takes coordinates relative to its own corner: the widget's (4, 4) becomes (1,
        // 1).
        EXPECT_EQ(cut->Contains(p.at.x() - cut->x, p.at.y() - cut->y), p.dialog);
        QTest::mousePress(s.get(), Qt::LeftButton, {}, p.at);
        QTest::mouseRelease(s.get(), Qt::LeftButton, {}, p.at);
        EXPECT_EQ(asked, p.dialog ? 1 : 0);
        EXPECT_EQ(s->GetColor().rgb() != start, p.changes) << s->GetColor().name().toStdString();
        if (p.dialog) {
            EXPECT_EQ(s->GetColor().rgb(), answer.rgb());
        }
    }
    // Outside its rectangle the swatch holds no point, whatever the circle.
    EXPECT_FALSE(cut->Contains(-1, 0));
    EXPECT_FALSE(cut->Contains(40, 0));
    ColorSelectorColorViewComponent::ColorDialog() = previous;
}

TEST(ColorSelectorFactory, ParentDeletingFirstLeavesNoDanglingOwner)
{
    ClassicColorSelectorFactory classic;
    auto parent = std::make_unique<QWidget>();
    // The selector now has two owners, its Qt parent and the shared pointer. The parent is deleted
    // first and takes its child with it; a second deletion would crash or be reported by a memory
    // checker, so reaching the end is the test.
    std::shared_ptr<ColorSelectorInterface> s = classic.CreateSelector(Qt::red, 0, 96, parent.get());
    parent.reset();
    s.reset(); // must not delete the selector a second time
    SUCCEED();
}

namespace {

// A selector that can push a colour into its components by hand, as SetColor does.
struct BusySelector : ColorSelectorClassicH {
    using ColorSelectorClassicH::ColorSelectorClassicH;
    void EmitWhileUpdating()
    {
        ++updating;
        EmitColorSignalsIfIdle();
        --updating;
    }
};

} // namespace

// The field point and the slider value the accessors give and take are the ones the selector composes its
// colours from; setting them repaints nothing and tells nobody, and without components they answer 0.
TEST(ColorSelectorAccessors, TheFieldPointAndSliderValueAreWhatTheColoursComeFrom)
{
    SelectorDpi dpi;
    ClassicColorSelectorFactory classic;
    // Hue on the slider, saturation across, value up; a field of 256 x 100.
    auto s = make_selector(classic, 0, QColor::fromHsv(200, 100, 150), QSize(256 + 13, 100), false);
    ASSERT_EQ(s->GetFieldComponent()->width, 256);
    EXPECT_EQ(s->GetCurrentSliderValue(), 200);
    EXPECT_EQ(s->GetCurrentFieldPoint(), s->GetField()->point);
    // The marker is drawn at the field's current point, so both have to agree for a colour given
    // at creation.
    EXPECT_NEAR(s->GetCurrentFieldPoint().x(), s->GetMarkerPoint().x(), 1e-3);
    EXPECT_NEAR(s->GetCurrentFieldPoint().y(), s->GetMarkerPoint().y(), 1e-3);

    SignalLog log(s.get());
    // Both flags are cleared first, so a repaint requested by one of the setters would be noticed.
    s->GetFieldComponent()->dirty = false;
    s->GetSliderComponent()->dirty = false;
    // The top right corner of the field: saturation 255 and value 255. The slider's colour for 33
    // must use them at once.
    s->SetCurrentFieldPoint(QPointF(255, 0));
    EXPECT_EQ(s->GetCurrentFieldPoint(), QPointF(255, 0));
    EXPECT_EQ(s->GetSliderColor(33), QColor::fromHsv(33, 255, 255)) << "the slider reads the field's point";
    s->SetCurrentSliderValue(77);
    EXPECT_EQ(s->GetCurrentSliderValue(), 77);
    EXPECT_EQ(s->GetColorAt(255, 0), QColor::fromHsv(77, 255, 255)) << "the field reads the slider's value";
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(' ').toStdString();
    EXPECT_FALSE(s->GetFieldComponent()->dirty);
    EXPECT_FALSE(s->GetSliderComponent()->dirty);
    // The setters change what the next colours are composed from, but not the colour the selector
    // holds.
    EXPECT_EQ(s->GetColor(), QColor::fromHsv(200, 100, 150));

    // Built without Initialize, so it has no field or slider. The getters return defaults and the
    // setters drop their values, hence the 0 after setting 5.
    BusySelector bare;
    EXPECT_EQ(bare.GetCurrentFieldPoint(), QPointF());
    EXPECT_EQ(bare.GetCurrentSliderValue(), 0);
    bare.SetCurrentFieldPoint(QPointF(3, 4));
    bare.SetCurrentSliderValue(5);
    EXPECT_EQ(bare.GetCurrentSliderValue(), 0);
}

TEST(ColorSelectorAccessors, ClampedChannelsAndTheSignalsOfAPick)
{
    const struct {
        QColor colour;
        // The third row works out as value 30, the largest channel, saturation (30 - 10) / 30 *
        // 255 = 170 and hue 210; its alpha of 7 plays no part. Black has no hue either and gives
        // 0.
        int hsv[3], rgb[3];
    } cases[] = {
        {QColor(128, 128, 128), {0, 0, 128}, {128, 128, 128}}, // a grey has no hue: -1 becomes 0
        {QColor::fromHsv(359, 255, 255), {359, 255, 255}, {255, 0, 4}},
        {QColor(10, 20, 30, 7), {210, 170, 30}, {10, 20, 30}},
        {QColor(Qt::black), {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // -5 is no possible result, so an output that was left unwritten would show.
        int h = -5, sat = -5, v = -5, r = -5, g = -5, b = -5;
        ColorSelectorInterface::GetClampedHsv(c.colour, &h, &sat, &v);
        ColorSelectorInterface::GetClampedRgb(c.colour, &r, &g, &b);
        const std::string at = c.colour.name().toStdString();
        EXPECT_EQ(h, c.hsv[0]) << at;
        EXPECT_EQ(sat, c.hsv[1]) << at;
        EXPECT_EQ(v, c.hsv[2]) << at;
        EXPECT_EQ(r, c.rgb[0]) << at;
        EXPECT_EQ(g, c.rgb[1]) << at;
        EXPECT_EQ(b, c.rgb[2]) << at;
    }

    SelectorDpi dpi;
    BusySelector s;
    // Made without a factory, so the test has to initialize it before the colour can be reported.
    s.Initialize(QColor::fromHsv(120, 200, 100), 96, false);
    QSignalSpy clicked(&s, &ColorSelectorInterface::ColorClicked);
    QSignalSpy changed(&s, &ColorSelectorInterface::ColorChanged);
    s.EmitWhileUpdating();
    EXPECT_EQ(changed.count(), 0) << "no pick signals while a colour is pushed into the components";
    // The same call, now outside an update, sends the signal once with the colour set at
    // initialization. ColorClicked has its own call below.
    s.EmitColorSignalsIfIdle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor::fromHsv(120, 200, 100));
    s.EmitColorClicked();
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QColor>(), QColor::fromHsv(120, 200, 100));
}
