// The Timeline in the real window, opened from the Window menu: a change of the bounds or the play range
// (saved with the artwork) marks the artwork changed and makes Quit ask, whichever way the box took it;
// the key menu and the key buttons on layers of each kind say what they can do there.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"
#include "question_test_support.h"

#include "model/animation/animation_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/glwidget.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/recent_files.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "qt/widgets/spinbox.h"
#include "support/animation_store_reset.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "support/wheel_notch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using test_support::user_wheel_notch;
using test_support::wait_until;

namespace {

// The point of the ruler over a frame, in its upper (time) or lower (keys) half.
QPoint at_frame(const TimelineWidget* widget, int frame, bool lower)
{
    const AnimationManager& store = AnimationManager::Instance();
    const QWidget* ruler = widget->GetRuler();
    const double p = double(ruler->width()) / double(store.max - store.min + 1);
    return QPoint(int((frame - store.min + 0.5) * p), lower ? ruler->height() * 3 / 4 : ruler->height() / 4);
}

class MainWindowTimelineValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        RecentFiles::Clear();
        test_support::reset_animation_store();
    }
    void TearDown() override
    {
        AutoSaver::Instance().RemoveFiles();
        test_support::reset_animation_store();
    }

    // A small artwork, so that a save ends before its progress dialog would take the focus; then Window >
    // Timeline.
    void Start()
    {
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        painter = painter_of(window);
        window.SetupNewArtwork(320, 240, 72, 0, 0);
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000))
            << window.windowTitle().toStdString();
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
        dock = window.GetTimelineDock();
        ASSERT_NE(dock, nullptr);
        ASSERT_FALSE(dock->isVisible());
        dock->toggleViewAction()->trigger();
        ASSERT_TRUE(wait_until("the Timeline shown", [&]() { return dock->isVisible(); }));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
        timeline = dock->GetTimelineWidget();
        ruler = timeline->GetRuler();
        ASSERT_TRUE(wait_until("the ruler laid out", [&]() { return ruler->width() > 100; }));
    }

    // A window shortcut fires only in the active window with no modal dialog over it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        QTest::keyClick(&window, key, modifiers);
    }

    bool Changed() { return window.windowTitle().contains('*'); }
    bool TitleSaysChanged(bool changed)
    {
        const bool reached = wait_until([&]() { return Changed() == changed; }, 60000);
        return reached && painter_caught_up(painter) && Changed() == changed;
    }

    void SaveEnded()
    {
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_TRUE(wait_until([&]() { return !window.IsProcessing(); }, 60000));
        ASSERT_TRUE(painter_caught_up(painter));
    }

    void SaveAs(const QString& path)
    {
        std::unique_ptr<QTimer> answer(main_window_test::answer_file_dialog("FileDialogSaveAs", path));
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        ASSERT_NO_FATAL_FAILURE(SaveEnded());
    }

    // Ctrl+Q: true when the save question showed (answered Cancel), false when the window closed.
    bool QuitAsks()
    {
        bool asked = false;
        std::unique_ptr<QTimer> watch(new QTimer());
        QObject::connect(watch.get(), &QTimer::timeout, [&] {
            if (auto* q =
                    qobject_cast<DialogQuestion*>(question_test::visible_dialog_named("SaveQuestion"))) {
                asked = true;
                q->GetButton(QuestionButton::CANCEL)->click();
            }
        });
        watch->start(30);
        Press(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(wait_until([&]() { return asked || !window.isVisible(); }, 60000));
        return asked;
    }

    Spinbox* Box(const char* name) { return timeline->findChild<Spinbox*>(name); }

    LayerType::Enum CurrentKind()
    {
        LayerType::Enum kind = LayerType::BITMAP;
        in_painter(window,
                   [&kind](Painter* p) { kind = p->GetLayerManager()->GetCurrentLayer()->GetType(); });
        return kind;
    }

    // A button of the Layers dock that adds a layer of that kind, clicked; the new layer is the current one.
    void AddLayer(const char* button, LayerType::Enum kind)
    {
        auto* add = window.findChild<QAbstractButton*>(button);
        ASSERT_NE(add, nullptr) << button;
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(wait_until(
            "the new layer current", [&]() { return CurrentKind() == kind; }, 60000));
        ASSERT_TRUE(painter_caught_up(painter));
        if (kind == LayerType::CORONA) {
            auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
            ASSERT_NE(canvas, nullptr);
            ASSERT_TRUE(wait_until("the corona fields in the editor",
                                   [&]() { return canvas->GetCoronaFieldEditor()->GetCoronaFields(); }));
        }
    }

    // The frames that hold a key of some field, as the ruler marks them.
    static std::set<int> KeyedFrames()
    {
        AnimationManager& store = AnimationManager::Instance();
        std::set<int> frames;
        for (Parameter* p : store.AnimatedParameters())
            for (int f : store.GetKeys(p).keys())
                frames.insert(f);
        return frames;
    }
    // A corona layer added with its button, and a key set at frame 5 with Set Key; the window active.
    void CoronaLayerWithAKeyAt5()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(AddLayer("buttonNewCorona", LayerType::CORONA));
        auto* setKey = dock->findChild<QPushButton*>("buttonAddKeyframe");
        ASSERT_NE(setKey, nullptr);
        QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 5, false));
        ASSERT_TRUE(
            wait_until("frame 5 current", [&] { return AnimationManager::Instance().currentFrame == 5; }));
        QTest::mouseClick(setKey, Qt::LeftButton);
        ASSERT_TRUE(wait_until("the key at frame 5", [&] { return KeyedFrames() == std::set<int>{5}; }));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }

    // The menu a right click on the ruler opens, as the user sees it: its entries' enabled looks, read
    // while it is open, and a screenshot; Escape closes it. Empty when no menu opened.
    std::vector<std::pair<QString, bool>> RightClickMenu(QPoint at, const std::string& shot)
    {
        std::vector<std::pair<QString, bool>> entries;
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || seen)
                return;
            seen = true;
            for (QAction* a : menu->actions())
                entries.emplace_back(a->text(), a->isEnabled());
            menu->grab().save(test_support::output_dir() + "/" + QString::fromStdString(shot) + ".png");
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        watch.start(30);
        // The menu's own loop runs inside the click; with no menu the click returns at once.
        QTest::mouseClick(ruler, Qt::RightButton, Qt::NoModifier, at);
        EXPECT_TRUE(wait_until("no menu left open", [&] { return !QApplication::activePopupWidget(); }));
        return entries;
    }

    MainWindow window;
    Painter* painter = nullptr;
    TimelineDock* dock = nullptr;
    TimelineWidget* timeline = nullptr;
    QWidget* ruler = nullptr;
};

} // namespace

// Each way the user changes a stored value of the Timeline (the wheel over a box not clicked, a number
// typed, a box's Up key) marks the saved artwork changed; Ctrl+S saves it and takes the mark away, and a
// change left unsaved makes Quit ask.
TEST_F(MainWindowTimelineValues, ARangeChangedInItsBoxesMarksTheArtworkChangedAndQuitAsks)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(SaveAs(folder.filePath("a.tav")));
    ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    struct Road {
        const char* what;
        const char* box;
        std::function<void(Spinbox*)> take;
        int shows;
    };
    const Road roads[] = {
        {"one wheel notch over the Playback Range End box, not clicked", "spinboxMaxFrames",
         [](Spinbox* box) { user_wheel_notch(box->mapToGlobal(box->rect().center()), 120); }, 101},
        {"150 typed into the Animation End box and Return", "spinboxMaxTotal",
         [](Spinbox* box) {
             QLineEdit* edit = box->findChild<QLineEdit*>();
             QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
             QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(edit, "150");
             QTest::keyClick(edit, Qt::Key_Return);
         },
         150},
        {"the Up key in the Playback Range Start box", "spinboxMinFrames",
         [](Spinbox* box) {
             QLineEdit* edit = box->findChild<QLineEdit*>();
             QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
             QTest::keyClick(edit, Qt::Key_Up);
         },
         2},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        Spinbox* box = Box(road.box);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        road.take(box);
        ASSERT_TRUE(wait_until("the box showing the new value", [&] { return box->value() == road.shows; }))
            << "it shows " << box->text().toStdString();
        window.grab().save(test_support::output_dir() + "/timeline_values_" + road.box + ".png");
        EXPECT_TRUE(TitleSaysChanged(true)) << window.windowTitle().toStdString();
        if (&road == &roads[std::size(roads) - 1])
            break;
        window.FocusCanvas();
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
        ASSERT_NO_FATAL_FAILURE(SaveEnded());
        ASSERT_TRUE(TitleSaysChanged(false)) << window.windowTitle().toStdString();
    }
    EXPECT_TRUE(QuitAsks()) << "Ctrl+Q closed the window over a changed range without asking";
    ASSERT_TRUE(window.isVisible());
}

// A long press on a frame without a key marks that frame chosen; the key menu a right click then opens
// there has nothing to copy, cut or delete, and shows those entries dimmed, on a watercolour layer and on
// a corona layer that holds a key elsewhere. On the key itself Copy is offered.
TEST_F(MainWindowTimelineValues, TheKeyMenuOnAFrameWithoutAKeyDimsCopy)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* setKey = dock->findChild<QPushButton*>("buttonAddKeyframe");
    ASSERT_NE(setKey, nullptr);
    struct Layer {
        const char* what;
        const char* button; // of the Layers dock; null: the artwork's first layer
        LayerType::Enum kind;
    };
    for (const Layer& layer : {Layer{"watercolour", nullptr, LayerType::FLUID},
                               Layer{"corona", "buttonNewCorona", LayerType::CORONA}}) {
        SCOPED_TRACE(layer.what);
        if (layer.button) {
            ASSERT_NO_FATAL_FAILURE(AddLayer(layer.button, layer.kind));
        }
        ASSERT_EQ(CurrentKind(), layer.kind);
        const bool keys = layer.kind == LayerType::CORONA;
        if (keys) {
            // A key at frame 5, set by the button on that frame.
            QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 5, false));
            ASSERT_TRUE(wait_until([&] { return AnimationManager::Instance().currentFrame == 5; }));
            QTest::mouseClick(setKey, Qt::LeftButton);
            ASSERT_TRUE(wait_until("the key at frame 5", [&] {
                return AnimationManager::Instance().GetFirstKeyframeFrame(-1) == 5;
            }));
        }
        const QPoint empty = at_frame(timeline, 30, true);
        QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, empty);
        QTest::qWait(800); // past the long press
        QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, empty);
        ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{30}) << "the long press chose no frame";
        const auto menu = RightClickMenu(empty, std::string("timeline_key_menu_empty_") + layer.what);
        ASSERT_EQ(menu.size(), 4u) << "no key menu opened";
        for (const auto& [text, enabled] : menu) {
            SCOPED_TRACE(text.toStdString());
            if (text == "Copy" || text == "Cut" || text == "Delete") {
                EXPECT_FALSE(enabled) << "offered on a frame without a key";
            }
        }
        if (!keys)
            continue;
        // The key chosen by a click: Copy is offered.
        const QPoint key = at_frame(timeline, 5, true);
        QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, key);
        ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{5});
        const auto onKey = RightClickMenu(key, "timeline_key_menu_on_key");
        ASSERT_FALSE(onKey.empty()) << "no key menu opened on the key";
        EXPECT_EQ(onKey.front(), std::make_pair(QString("Copy"), true));
    }
}

// On a watercolour, a vector and a bitmap layer, which hold no keys, Set Key and Remove Keys each say in
// the status line that keys belong to corona layers, and no box asks to choose keys; the key menu offers
// no Paste there.
TEST_F(MainWindowTimelineValues, SetKeyAndRemoveKeysOnALayerWithoutKeysSaySo)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString said = "Keys are set and removed on corona layers only.";
    struct Layer {
        const char* what;
        const char* button; // of the Layers dock
        const char* menu;   // of the Layer menu, on the layer made before
        LayerType::Enum kind;
    };
    const Layer layers[] = {Layer{"watercolour", nullptr, nullptr, LayerType::FLUID},
                            Layer{"vector", "buttonNewEditable", nullptr, LayerType::EDITABLE},
                            Layer{"bitmap", nullptr, "menuLayers_convert_to_bitmap", LayerType::BITMAP}};
    for (const Layer& layer : layers) {
        if (layer.button) {
            ASSERT_NO_FATAL_FAILURE(AddLayer(layer.button, layer.kind));
        }
        if (layer.menu) {
            QAction* convert = main_window_test::menu_action(window, layer.menu);
            ASSERT_NE(convert, nullptr);
            ASSERT_TRUE(convert->isEnabled()) << layer.menu;
            convert->trigger();
            ASSERT_TRUE(wait_until(
                "the layer converted", [&]() { return CurrentKind() == layer.kind; }, 60000));
            ASSERT_TRUE(painter_caught_up(painter));
        }
        ASSERT_EQ(CurrentKind(), layer.kind);
        for (const char* button : {"buttonAddKeyframe", "buttonRemoveKeyframe"}) {
            SCOPED_TRACE(std::string(layer.what) + ", " + button);
            auto* b = dock->findChild<QPushButton*>(button);
            ASSERT_NE(b, nullptr);
            test_support::MessageRecorder messages;
            window.statusBar()->clearMessage();
            QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
            QTest::mouseClick(b, Qt::LeftButton);
            const bool told = wait_until("the status line's word", [&] {
                for (const QList<QVariant>& m : shown)
                    if (m.value(0).toString() == said)
                        return true;
                return false;
            });
            EXPECT_TRUE(told) << "the status line said: "
                              << window.statusBar()->currentMessage().toStdString();
            window.grab().save(test_support::output_dir() + "/timeline_keys_" + layer.what + "_" + button +
                               ".png");
            QCoreApplication::processEvents();
            EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
        }
        SCOPED_TRACE(std::string(layer.what) + ", the key menu");
        // A frame chosen by a long press, and the key menu a right click opens on it.
        // A frame not chosen before, for a long press on a chosen one opens the menu itself.
        const int number = 12 + 2 * int(&layer - layers);
        const QPoint frame = at_frame(timeline, number, true);
        QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, frame);
        QTest::qWait(800); // past the long press
        QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, frame);
        ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{number}) << "the long press chose no frame";
        const auto menu = RightClickMenu(frame, std::string("timeline_key_menu_no_keys_") + layer.what);
        ASSERT_FALSE(menu.empty()) << "no key menu opened";
        for (const auto& [text, enabled] : menu)
            if (text == "Paste") {
                EXPECT_FALSE(enabled) << "Paste offered on a layer without keys";
            }
    }
}

// Ctrl+C on a key the ruler was clicked on, a click on another frame and Ctrl+V there: the key is copied
// to that frame, as the key menu's Copy and Paste do, although Edit > Copy and Edit > Paste hold the same
// keys; Ctrl+X on the copy cuts it. With the canvas given the focus, Ctrl+V is Edit > Paste again and pastes
// no key.
TEST_F(MainWindowTimelineValues, CtrlCAndCtrlVOnTheRulerCopyAKey)
{
    ASSERT_NO_FATAL_FAILURE(CoronaLayerWithAKeyAt5());
    AnimationManager& store = AnimationManager::Instance();
    auto keyed = &KeyedFrames;

    // The keys go where the keyboard sends them: to the widget with the focus, through the window's
    // shortcuts.
    auto type = [&](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the focus";
        QTest::keyClick(focus, key, Qt::ControlModifier);
    };
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 5, true));
    ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{5});
    ASSERT_EQ(QApplication::focusWidget(), ruler) << "the click gave the ruler no focus";
    {
        // Before any key was copied, Ctrl+V there says it has nothing to paste.
        test_support::MessageRecorder nothing;
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_V));
        EXPECT_TRUE(wait_until("the ruler's word on nothing to paste", [&] {
            return !nothing.messages.isEmpty() && nothing.messages.last().startsWith("No keyframes");
        })) << nothing.messages.join(" | ").toStdString();
        EXPECT_EQ(keyed(), std::set<int>{5});
        ASSERT_EQ(QApplication::focusWidget(), ruler);
        ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{5});
    }
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_C));
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 12, false));
    ASSERT_TRUE(wait_until("frame 12 current", [&] { return store.currentFrame == 12; }));
    ASSERT_EQ(QApplication::focusWidget(), ruler);
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_V));
    EXPECT_TRUE(wait_until("the key pasted at frame 12",
                           [&] {
                               return keyed() == std::set<int>{5, 12};
                           }))
        << "keys at " << ::testing::PrintToString(keyed());
    window.grab().save(test_support::output_dir() + "/timeline_ruler_ctrl_v.png");
    // Ctrl+X on the pasted key, chosen by a click, takes it away again.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 12, true));
    ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{12});
    ASSERT_EQ(QApplication::focusWidget(), ruler);
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_X));
    EXPECT_TRUE(wait_until("the key at frame 12 cut", [&] { return keyed() == std::set<int>{5}; }))
        << "keys at " << ::testing::PrintToString(keyed());

    // The canvas with the focus: Ctrl+V is Edit > Paste again, and no key comes at the current frame.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 20, false));
    ASSERT_TRUE(wait_until("frame 20 current", [&] { return store.currentFrame == 20; }));
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NE(canvas, nullptr);
    window.FocusCanvas();
    ASSERT_TRUE(wait_until("the canvas with the focus", [&] { return canvas->hasFocus(); }));
    test_support::MessageRecorder messages;
    // The clipboard as an earlier test in this process may have left it: emptied.
    QApplication::clipboard()->clear();
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_V));
    // Edit > Paste answers with nothing of this program's on the clipboard.
    EXPECT_TRUE(wait_until("Edit > Paste's word", [&] {
        return !messages.messages.isEmpty() &&
               messages.messages.last().startsWith("The clipboard holds no layer content");
    })) << messages.messages.join(" | ").toStdString();
    ASSERT_TRUE(painter_caught_up(painter));
    EXPECT_EQ(keyed(), std::set<int>{5}) << "the canvas's Ctrl+V pasted a key";
}

// The Edit menu's Copy, Cut and Paste show Ctrl+C, Ctrl+X and Ctrl+V: chosen from the menu while the ruler
// has the focus, they do what those keys do there, on the keys; with the canvas focused, Copy is the canvas's
// again.
TEST_F(MainWindowTimelineValues, TheEditMenusCopyCutAndPasteActOnTheRulersKeysWhileItHasTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(CoronaLayerWithAKeyAt5());
    AnimationManager& store = AnimationManager::Instance();
    auto keyed = &KeyedFrames;

    QMenuBar* bar = window.menuBar();
    QMenu* edit = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == "&Edit")
            edit = top->menu();
    ASSERT_NE(edit, nullptr);
    // Edit, then the entry, clicked as a user does.
    auto choose = [&](const char* id) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->actionGeometry(edit->menuAction()).center());
        ASSERT_TRUE(wait_until("the Edit menu open", [&] { return edit->isVisible(); }));
        QAction* entry = nullptr;
        for (QAction* a : edit->actions())
            if (a->property("id").toString() == QLatin1String(id))
                entry = a;
        ASSERT_NE(entry, nullptr) << id;
        const QPoint at = edit->actionGeometry(entry).center();
        QTest::mouseMove(edit, at);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(wait_until("the Edit menu closed", [&] { return !edit->isVisible(); }));
    };
    test_support::MessageRecorder messages;
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 5, true));
    ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{5});
    ASSERT_EQ(QApplication::focusWidget(), ruler) << "the click gave the ruler no focus";
    ASSERT_NO_FATAL_FAILURE(choose("menuEdit_copy"));
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 12, false));
    ASSERT_TRUE(wait_until("frame 12 current", [&] { return store.currentFrame == 12; }));
    ASSERT_NO_FATAL_FAILURE(choose("menuEdit_paste"));
    EXPECT_TRUE(wait_until("the key pasted at frame 12",
                           [&] {
                               return keyed() == std::set<int>{5, 12};
                           }))
        << "keys at " << ::testing::PrintToString(keyed())
        << "; said: " << messages.messages.join(" | ").toStdString();
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at_frame(timeline, 12, true));
    ASSERT_EQ(timeline->GetSelectedFrames(), std::set<int>{12});
    ASSERT_NO_FATAL_FAILURE(choose("menuEdit_cut"));
    EXPECT_TRUE(wait_until("the key at frame 12 cut", [&] { return keyed() == std::set<int>{5}; }))
        << "keys at " << ::testing::PrintToString(keyed());
    window.grab().save(test_support::output_dir() + "/timeline_edit_menu_keys.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();

    // The canvas with the focus: Edit > Copy is the canvas's, which a corona layer refuses with its word.
    QWidget* canvas = window.GetCanvasWidget();
    ASSERT_NE(canvas, nullptr);
    window.FocusCanvas();
    ASSERT_TRUE(wait_until("the canvas with the focus", [&] { return canvas->hasFocus(); }));
    ASSERT_NO_FATAL_FAILURE(choose("menuEdit_copy"));
    EXPECT_TRUE(wait_until("Edit > Copy's word on a corona layer", [&] {
        return !messages.messages.isEmpty() && messages.messages.last().startsWith("Only a part of");
    })) << messages.messages.join(" | ").toStdString();
    EXPECT_EQ(keyed(), std::set<int>{5});
}
