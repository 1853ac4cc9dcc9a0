// The number boxes of the panels as a user types into them: clicked once or three times (as one selects
// a field's text), Ctrl+A, the digits or a sign, Return. The box shows what was typed, and no key typed
// there reaches the canvas's shortcuts ("0" zooms to 100 %, "-" zooms out).
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "qt/widgets/spinbox.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using main_window_test::CanvasWindow;
using main_window_test::KeyRouter;
using test_support::wait_until;

namespace {

// The shown box of that name (each tool's frame has boxes of the same names).
QAbstractSpinBox* shown_box(MainWindow& window, const char* name)
{
    for (auto* box : window.findChildren<QAbstractSpinBox*>(QString::fromLatin1(name)))
        if (box->isVisible())
            return box;
    return nullptr;
}

// The number a box shows, without its unit.
QString number_in(const QAbstractSpinBox* box)
{
    if (auto* whole = qobject_cast<const QSpinBox*>(box))
        return whole->cleanText();
    if (auto* decimal = qobject_cast<const QDoubleSpinBox*>(box))
        return decimal->cleanText();
    return box->text();
}

} // namespace

TEST(MainWindowValueBoxKeys, ABoxTakesWhatIsTypedAndTheCanvasKeepsItsZoom)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    struct Case {
        const char* name;
        const char* tool;  // the Tools panel's button pressed first; nullptr: none
        const char* box;   // the box's object name
        int clicks;        // 1, or 3 as one selects a field's text
        const char* typed; // after Ctrl+A
        const char* shownWhileTyped;
        const char* shownAfter; // nullptr: the value shown before (what was typed is no value)
    };
    const Case cases[] = {
        // Loading is at least 1: the typed 0 is taken as the least it can be.
        {"Acrylic's Loading, three clicks", "buttonPaintAcrylic", "spinboxLoading", 3, "0", "0", "1"},
        {"Acrylic's Loading, one click", "buttonPaintAcrylic", "spinboxLoading", 1, "42", "42", "42"},
        {"Watercolour's Size, a sign", "buttonPaintWatercolor", "spinboxSize", 1, "-", "-", nullptr},
        {"Watercolour's Size, three clicks", "buttonPaintWatercolor", "spinboxSize", 3, "12", "12", "12"},
        {"the Layers panel's opacity, three clicks", nullptr, "spinboxOpacity", 3, "55", "55", "55"},
        {"the Navigator's rotation, three clicks", nullptr, "spinboxRotationAngle", 3, "30", "30", "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        if (c.tool) {
            auto* button = w.window.findChild<QAbstractButton*>(QString::fromLatin1(c.tool));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QAbstractSpinBox* box = nullptr;
        ASSERT_TRUE(wait_until([&] { return (box = shown_box(w.window, c.box)) != nullptr; }, 60000))
            << "no shown box " << c.box;
        const QString before = number_in(box);
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        const float zoom = w.painter->GetViewport()->GetScale();
        // The clicks as the pointer gives them: the second of a quick pair is a double click.
        const QPoint at = box->mapTo(&w.window, box->rect().center());
        if (c.clicks == 3) {
            QTest::mouseDClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, at);
        }
        // The keys go where the keyboard sends them: to the widget with the focus.
        const auto type = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        type(Qt::Key_A, Qt::ControlModifier);
        for (const char* k = c.typed; *k; ++k)
            QTest::keyClick(QApplication::focusWidget(), *k);
        const QString whileTyped = number_in(box);
        type(Qt::Key_Return);
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        EXPECT_EQ(whileTyped.toStdString(), c.shownWhileTyped);
        EXPECT_EQ(number_in(box).toStdString(),
                  (c.shownAfter ? QString(c.shownAfter) : before).toStdString());
        EXPECT_FLOAT_EQ(w.painter->GetViewport()->GetScale(), zoom) << "a key typed into the box zoomed";
        // Back to the canvas for the next box.
        w.window.FocusCanvas();
    }
    w.Shot("value_box_keys");
}
