// The number boxes of the panels as a user types into them: clicked once or three times (as one selects
// a field's text), Ctrl+A, the digits or a sign, Return. The box shows what was typed, and no key typed
// there reaches the canvas's shortcuts ("0" zooms to 100 %, "-" zooms out).
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "qt/widgets/spinbox.h"
#include "support/file_dialog_answer.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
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
        const char* tool;            // the Tools panel's button pressed first; nullptr: none
        const char* box;             // the box's object name
        int clicks;                  // 1, or 3 as one selects a field's text
        const char* typed;           // after Ctrl+A
        const char* shownWhileTyped; // nullptr: the value shown before (the box took none of it)
        const char* shownAfter;      // nullptr: the value shown before (what was typed is no value)
    };
    const Case cases[] = {
        // Loading is at least 1: the typed 0 is taken as the least it can be.
        {"Acrylic's Loading, three clicks", "buttonPaintAcrylic", "spinboxLoading", 3, "0", "0", "1"},
        {"Acrylic's Loading, one click", "buttonPaintAcrylic", "spinboxLoading", 1, "42", "42", "42"},
        // The minus sign (also the zoom-out key) is no part of a size: the box does not take it.
        {"Watercolour's Size, a sign", "buttonPaintWatercolor", "spinboxSize", 1, "-", nullptr, nullptr},
        {"Watercolour's Size, three clicks", "buttonPaintWatercolor", "spinboxSize", 3, "12", "12", "12"},
        {"the Layers panel's opacity, three clicks", nullptr, "spinboxOpacity", 3, "55", "55", "55"},
        // A fraction in a whole-number box is rounded (refused, its point let "55.5" run on into 555, the
        // top). The opacity follows the typing: the box shows the value it took.
        {"the Layers panel's opacity, a fraction", nullptr, "spinboxOpacity", 3, "55.5", "56", "56"},
        // A decimal comma as well ("5,5" made 55).
        {"the Layers panel's opacity, a decimal comma", nullptr, "spinboxOpacity", 3, "5,5", "6", "6"},
        {"Watercolour's Size, a fraction", "buttonPaintWatercolor", "spinboxSize", 3, "20.25", "20.25", "20"},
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
        EXPECT_EQ(whileTyped.toStdString(),
                  (c.shownWhileTyped ? QString(c.shownWhileTyped) : before).toStdString());
        EXPECT_EQ(number_in(box).toStdString(),
                  (c.shownAfter ? QString(c.shownAfter) : before).toStdString());
        EXPECT_FLOAT_EQ(w.painter->GetViewport()->GetScale(), zoom) << "a key typed into the box zoomed";
        // Back to the canvas for the next box.
        w.window.FocusCanvas();
    }
    w.Shot("value_box_keys");
}

namespace {

// A triple click into the box, as one selects a field's text, and the number typed over it; the keys go
// through the window, as the keyboard sends them.
void type_into(CanvasWindow& w, QAbstractSpinBox* box, const char* typed)
{
    const QPoint at = box->mapTo(&w.window, box->rect().center());
    QTest::mouseDClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, at);
    for (const char* k = typed; *k; ++k)
        QTest::keyClick(w.Handle(), *k);
}

// The pointer over the canvas, as the user moves there after typing.
void pointer_to_canvas(CanvasWindow& w)
{
    QTest::mouseMove(w.Handle(), w.canvas->mapTo(&w.window, w.canvas->rect().center()));
}

// The tool options' Size box of the watercolour brush, chosen on the Tools panel.
QAbstractSpinBox* watercolour_size(CanvasWindow& w)
{
    if (auto* button = w.window.findChild<QAbstractButton*>(QStringLiteral("buttonPaintWatercolor")))
        if (!button->isChecked())
            QTest::mouseClick(button, Qt::LeftButton);
    QAbstractSpinBox* box = nullptr;
    wait_until("the watercolour's Size box shown",
               [&] { return (box = shown_box(w.window, "spinboxSize")); });
    return box;
}

} // namespace

// A number typed and Return: the box keeps it and the window's keys work again at once ("]" makes the
// brush larger, Ctrl+S asks where to save), without a click elsewhere.
TEST(MainWindowValueBoxKeys, ReturnKeepsTheNumberAndGivesTheKeysBack)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    QTemporaryDir folder;
    struct Case {
        const char* name;
        const char* box; // nullptr: the watercolour's Size box
        const char* typed;
    };
    const Case cases[] = {
        {"the tool options' Size", nullptr, "60"},
        {"the Layers panel's Opacity", "spinboxOpacity", "60"},
        {"the Navigator's rotation", "spinboxRotationAngle", "30"},
    };
    int saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        QAbstractSpinBox* size = watercolour_size(w);
        ASSERT_NE(size, nullptr);
        QAbstractSpinBox* box = c.box ? shown_box(w.window, c.box) : size;
        ASSERT_NE(box, nullptr);
        type_into(w, box, c.typed);
        QTest::keyClick(w.Handle(), Qt::Key_Return);
        EXPECT_EQ(number_in(box).toStdString(), c.typed);
        EXPECT_NE(QApplication::focusWidget(), box) << "the box kept the keys after Return";
        pointer_to_canvas(w);

        // "]": the brush one step larger, as the Size box shows.
        const int before = number_in(size).toInt();
        QTest::keyClick(w.Handle(), ']');
        EXPECT_TRUE(wait_until(
            "the Size box to grow after ']'", [&] { return number_in(size).toInt() > before; }, 30000,
            [&] { return "Size " + number_in(size).toStdString(); }));

        // Ctrl+S: the artwork has no file yet, so the save dialog comes and takes the name; once it has
        // one, Ctrl+Shift+S asks for another.
        const bool first = saves == 0;
        const QString path = folder.filePath(QStringLiteral("saved%1.tav").arg(++saves));
        {
            const std::unique_ptr<QTimer> answer(
                main_window_test::answer_file_dialog("FileDialogSaveAs", path));
            type_into(w, box, c.typed);
            QTest::keyClick(w.Handle(), Qt::Key_Return);
            QTest::keyClick(w.Handle(), Qt::Key_S,
                            first ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_TRUE(wait_until("the save key to save the file",
                                   [&] { return QFileInfo::exists(path) && !w.window.IsProcessing(); }));
            ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        }
    }
    w.Shot("value_box_return");
}

// While the box is typed into it keeps the keys of a number field only: Ctrl+S saves from there too.
TEST(MainWindowValueBoxKeys, ABoxBeingTypedIntoLetsTheWindowsOtherKeysThrough)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    QTemporaryDir folder;
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QAbstractSpinBox* size = watercolour_size(w);
    ASSERT_NE(size, nullptr);
    const QString path = folder.filePath(QStringLiteral("typing.tav"));
    const std::unique_ptr<QTimer> answer(main_window_test::answer_file_dialog("FileDialogSaveAs", path));
    type_into(w, size, "4");
    // Ctrl+A, Backspace and digits are the field's: the box shows what they make.
    QTest::keyClick(w.Handle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.Handle(), Qt::Key_Backspace);
    QTest::keyClick(w.Handle(), '4');
    QTest::keyClick(w.Handle(), '5');
    EXPECT_EQ(number_in(size).toStdString(), "45");
    QTest::keyClick(w.Handle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(wait_until("Ctrl+S in the box to save the file",
                           [&] { return QFileInfo::exists(path) && !w.window.IsProcessing(); }));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
}

// Esc after typing drops what was typed: the box and what it sets keep the old value, also after the next
// click, and the window's keys work again.
TEST(MainWindowValueBoxKeys, EscDropsWhatWasTyped)
{
    CanvasWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ASSERT_TRUE(w.ready);
    KeyRouter router{w.window};
    struct Case {
        const char* name;
        const char* box;    // nullptr: the watercolour's Size box
        const char* slider; // the slider beside it that shows the same value; nullptr: none found by name
    };
    const Case cases[] = {
        {"the tool options' Size (taken at Return)", nullptr, nullptr},
        {"the Layers panel's Opacity (taken at each digit)", "spinboxOpacity", "sliderOpacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        QAbstractSpinBox* size = watercolour_size(w);
        ASSERT_NE(size, nullptr);
        QAbstractSpinBox* box = c.box ? shown_box(w.window, c.box) : size;
        ASSERT_NE(box, nullptr);
        const QString before = number_in(box);
        auto* slider = c.slider ? w.window.findChild<QSlider*>(QString::fromLatin1(c.slider)) : nullptr;
        const int sliderBefore = slider ? slider->value() : 0;
        type_into(w, box, "99");
        ASSERT_EQ(number_in(box).toStdString(), "99");
        QTest::keyClick(w.Handle(), Qt::Key_Escape);
        EXPECT_EQ(number_in(box).toStdString(), before.toStdString()) << "Esc kept what was typed";
        EXPECT_NE(QApplication::focusWidget(), box) << "the box kept the keys after Esc";
        // The next click, on another panel's label, takes nothing typed.
        auto* label = w.window.findChild<QWidget*>(QStringLiteral("labelLock"));
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier,
                          label->mapTo(&w.window, label->rect().center()));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        EXPECT_EQ(number_in(box).toStdString(), before.toStdString()) << "the click applied what was typed";
        if (slider) {
            EXPECT_EQ(slider->value(), sliderBefore);
        }
        pointer_to_canvas(w);
        const int sizeBefore = number_in(size).toInt();
        QTest::keyClick(w.Handle(), ']');
        EXPECT_TRUE(wait_until(
            "the Size box to grow after ']'", [&] { return number_in(size).toInt() > sizeBefore; }, 30000,
            [&] { return "Size " + number_in(size).toStdString(); }));
    }
}
