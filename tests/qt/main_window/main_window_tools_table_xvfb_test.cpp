// Every tool of the Tools panel on every layer kind, normal, locked and hidden, as a user meets them: the
// layer made with the Layers panel (a bitmap layer by File > Import), locked and hidden with its row's
// icons, the tool chosen with its button, a real drag on the canvas. Each row says whether the layer's
// picture or strokes changed; a locked or hidden layer refuses every tool, and a tool that cannot act on
// the kind changes nothing. One window per layer kind; each row's change is undone before the next.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/layer.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

enum class Kind { BITMAP, FLUID, VECTOR, CORONA };
enum class State { NORMAL, LOCKED, HIDDEN };

const char* kind_name(Kind k)
{
    switch (k) {
    case Kind::BITMAP:
        return "bitmap";
    case Kind::FLUID:
        return "fluid";
    case Kind::VECTOR:
        return "vector";
    case Kind::CORONA:
        return "corona";
    }
    return "?";
}

const char* state_name(State s)
{
    return s == State::NORMAL ? "normal" : s == State::LOCKED ? "locked" : "hidden";
}

// NONE stands for the layer's own brush, which the layer chooses when it becomes current (the Vorle brush
// on a vector layer, the corona brush on a corona layer): it has no button.
struct ToolRow {
    const char* name;
    ToolId::Enum id;
    // The name the status line gives the tool when it refuses a layer kind.
    const char* said;
};

const ToolRow kTools[] = {
    {"own brush", ToolId::NONE, ""},
    {"Watercolor", ToolId::AQUARELLE_PAINT_WATERCOLOR, "Watercolor"},
    {"Pencil", ToolId::AQUARELLE_PAINT_PENCIL, "Pencil"},
    {"Eraser", ToolId::AQUARELLE_ERASER, "Eraser"},
    {"Smudge", ToolId::AQUARELLE_SMUDGE, "Smudge"},
    {"Blend", ToolId::AQUARELLE_BLEND, "Blend"},
    {"Wet", ToolId::AQUARELLE_WET, "Water"},
    {"Dry", ToolId::AQUARELLE_DRY, "Dry"},
    {"Picker", ToolId::PICK_COLOR, "Pick Color"},
    {"Transform", ToolId::TRANSFORM, ""},
    {"Selection", ToolId::SELECTION, ""},
};

// Whether the tool changes a normal layer of the kind it is used on. The picker and the selection tool
// change no layer: they take a colour and make a selection.
bool acts_on(Kind kind, ToolId::Enum tool)
{
    if (tool == ToolId::PICK_COLOR || tool == ToolId::SELECTION)
        return false;
    switch (kind) {
    case Kind::BITMAP:
        // The watercolour tools work the fluid of a fluid layer: a plain bitmap layer is only moved.
        return tool == ToolId::TRANSFORM;
    case Kind::FLUID:
        // The dry tool takes water away: the layers' paint here is dry already, so it has nothing to do.
        return tool != ToolId::NONE && tool != ToolId::AQUARELLE_DRY;
    case Kind::VECTOR:
        // The Vorle brush adds a stroke and the transform tool moves them; nothing else draws here.
        return tool == ToolId::NONE || tool == ToolId::TRANSFORM;
    case Kind::CORONA:
        // A corona layer takes its own brush only, and is not moved: the transform tool is refused with its
        // word and gives the corona brush back, changing nothing.
        return tool == ToolId::NONE;
    }
    return false;
}

// Rows that fail today by a fault being mended elsewhere: the reason is printed, the assertion waits.
// None today: a row goes here, with its reason, only while its mend is on its way.
const char* known_fault(Kind, State, ToolId::Enum)
{
    return nullptr;
}

// What a user sees of the layer: its picture and its strokes.
struct Look {
    QByteArray picture;
    int strokes = 0;
    bool operator==(const Look& o) const { return picture == o.picture && strokes == o.strokes; }
    bool operator!=(const Look& o) const { return !(*this == o); }
};

class ToolsTableWindow : public ::testing::TestWithParam<Kind> {
protected:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    ToolsTableWindow() : router(window) {}

    void Open()
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.resize(1200, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        window.SetupNewArtwork(kWidth, kHeight, 72, 0, 0);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, kWidth, kHeight));
        painter = painter_of(window);
        panel = window.GetLayersPanel();
        ASSERT_NE(panel, nullptr);
        view = panel->findChild<LayersView*>();
        ASSERT_NE(view, nullptr);
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(Activate());
    }
    bool Activate()
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return false;
        return wait_until([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(Activate());
        canvas->setFocus();
        QTest::keyClick(canvas, key, modifiers);
    }
    void ClickPanelButton(const char* name)
    {
        auto* b = panel->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void ClickToolButton(ToolId::Enum id)
    {
        QPushButton* b = window.GetBrushesPanel() ? window.GetBrushesPanel()->GetButton(id) : nullptr;
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(painter_caught_up(painter));
    }
    // The row of the layer of that id, found by its name.
    int RowOf(int id)
    {
        QString name;
        in_painter(window, [&](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetLayerById(id))
                name = QString::fromStdString(l->GetName());
        });
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, 2).data(Qt::DisplayRole).toString() == name)
                return row;
        return -1;
    }
    void ClickCell(int row, int column)
    {
        ASSERT_GE(row, 0);
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " column " << column << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_TRUE(painter_caught_up(painter));
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    int LayerTypeOf(int id)
    {
        int type = -1;
        in_painter(window, [&](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetLayerById(id))
                type = int(l->GetType());
        });
        return type;
    }
    int CurrentId()
    {
        int id = -1;
        in_painter(window, [&id](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetCurrentLayer())
                id = l->GetId();
        });
        return id;
    }
    // The Water and Dry tools show the water in the layer's picture: a view, which the next tool takes
    // away again.
    bool WaterShown()
    {
        bool shown = false;
        in_painter(window, [&shown](Painter* p) { shown = p->IsWaterShown(); });
        return shown;
    }
    int Steps()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetActions()->GetCurrentIndex(); });
        return n;
    }
    Look LookOf(int id)
    {
        Look look;
        in_painter(window, [&](Painter* p) {
            Layer* layer = p->GetLayerManager()->GetLayerById(id);
            if (auto* bitmap = dynamic_cast<LayerBitmap*>(layer)) {
                const Image* image = bitmap->GetImage();
                look.picture = QCryptographicHash::hash(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(image->GetPixels()),
                                            int(image->GetByteCount())),
                    QCryptographicHash::Sha1);
            }
            if (auto* vector = dynamic_cast<LayerEditable*>(layer))
                look.strokes = vector->GetStrokeCount();
        });
        return look;
    }
    // The look once the painter has run past the input and the layer stays the same over a few passes
    // (a wet stroke goes on flowing for a while).
    Look Settled(int id)
    {
        EXPECT_TRUE(painter_caught_up(painter));
        Look last = LookOf(id);
        int same = 0;
        for (int round = 0; round < 300; ++round) {
            EXPECT_TRUE(wait_passes(painter, 4));
            const Look now = LookOf(id);
            same = now == last && !painter->IsBusy() ? same + 1 : 0;
            if (same == 3)
                return now;
            last = now;
        }
        ADD_FAILURE() << "the layer did not settle";
        return last;
    }
    // Canvas pixel to a point of the top-level window, where the platform delivers pointer events.
    QPoint At(double x, double y) const
    {
        double vx = 0.0, vy = 0.0;
        painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
        return canvas->mapTo(&window, QPoint(int(std::lround(vx)), int(std::lround(vy))));
    }
    void Drag(QPointF from, QPointF to, int steps = 12)
    {
        QWindow* handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, At(from.x(), from.y()));
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(handle, At(from.x() + (to.x() - from.x()) * i / steps,
                                        from.y() + (to.y() - from.y()) * i / steps));
            QTest::qWait(5);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, At(to.x(), to.y()));
    }
    // A menu of the menu bar and one of its entries, with the mouse.
    void ChooseMenu(const char* title, const char* id)
    {
        ASSERT_TRUE(Activate());
        QMenu* menu = nullptr;
        for (QAction* top : window.menuBar()->actions())
            if (top->text() == title)
                menu = top->menu();
        ASSERT_NE(menu, nullptr) << title;
        QAction* entry = main_window_test::menu_action(window, id);
        ASSERT_NE(entry, nullptr) << id;
        QMenuBar* bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(wait_until([&] { return menu->isVisible(); }, 60000));
        const QPoint at = menu->actionGeometry(entry).center();
        ASSERT_FALSE(at.isNull()) << id << " is not in " << title;
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(wait_until([&] { return !menu->isVisible(); }, 60000));
        ASSERT_TRUE(painter_caught_up(painter));
    }
    bool OverlayOpen() const
    {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }
    // The layer of the kind, current, with something on it for the tools to act on.
    void MakeLayer(Kind kind)
    {
        const int before = LayerCount();
        switch (kind) {
        case Kind::BITMAP:
            // A plain bitmap layer comes from a vector layer: a stroke on it, then Layer > Convert to
            // Bitmap.
            ASSERT_NO_FATAL_FAILURE(ClickPanelButton("buttonNewEditable"));
            ASSERT_TRUE(wait_until([&]() { return LayerCount() == before + 1; }, 60000));
            ASSERT_TRUE(painter_caught_up(painter));
            Drag(QPointF(120, 170), QPointF(480, 230));
            Drag(QPointF(120, 230), QPointF(480, 170));
            Settled(CurrentId());
            ASSERT_NO_FATAL_FAILURE(ChooseMenu("&Layer", "menuLayers_convert_to_bitmap"));
            break;
        case Kind::FLUID:
            ASSERT_NO_FATAL_FAILURE(ClickPanelButton("buttonNew"));
            break;
        case Kind::VECTOR:
            ASSERT_NO_FATAL_FAILURE(ClickPanelButton("buttonNewEditable"));
            break;
        case Kind::CORONA:
            ASSERT_NO_FATAL_FAILURE(ClickPanelButton("buttonNewCorona"));
            break;
        }
        ASSERT_TRUE(wait_until([&]() { return LayerCount() == before + 1; }, 60000));
        ASSERT_TRUE(painter_caught_up(painter));
        layerId = CurrentId();
        if (kind == Kind::BITMAP) {
            ASSERT_TRUE(wait_until([&] { return LayerTypeOf(layerId) == int(LayerType::BITMAP); }, 60000));
        }
        in_painter(window, [&](Painter* p) {
            Layer* l = p->GetLayerManager()->GetLayerById(layerId);
            ASSERT_NE(l, nullptr);
            ASSERT_EQ(int(l->GetType()), kind == Kind::BITMAP   ? int(LayerType::BITMAP)
                                         : kind == Kind::FLUID  ? int(LayerType::FLUID)
                                         : kind == Kind::VECTOR ? int(LayerType::EDITABLE)
                                                                : int(LayerType::CORONA));
        });
        // Paint for the tools to act on: a wet stroke, dried; a Vorle stroke; a corona stroke.
        if (kind == Kind::FLUID) {
            ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
            Drag(QPointF(120, 170), QPointF(480, 230));
            Settled(layerId);
            ASSERT_NO_FATAL_FAILURE(ClickPanelButton("buttonDryAll"));
        } else if (kind != Kind::BITMAP) {
            Drag(QPointF(120, 170), QPointF(480, 230));
        }
        const Look made = Settled(layerId);
        ASSERT_NE(made, Look()) << "nothing to act on";
    }
    // The layer's own brush back: the tool the layer chooses when it becomes current again.
    void ChooseLayerAgain()
    {
        const int other = RowOf(layerId) == 0 ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(ClickCell(other, 2));
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(layerId), 2));
        ASSERT_TRUE(wait_until([&]() { return CurrentId() == layerId; }));
    }
    // Locked or hidden by the row's lock or eye icon; again to undo it.
    void Toggle(State state)
    {
        if (state == State::NORMAL)
            return;
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(layerId), state == State::LOCKED ? 3 : 0));
    }
    bool IsInState(State state)
    {
        bool locked = false, visible = true;
        in_painter(window, [&](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetLayerById(layerId)) {
                locked = l->IsLocked();
                visible = l->IsVisible();
            }
        });
        return locked == (state == State::LOCKED) && visible == (state != State::HIDDEN);
    }
    // One row: the tool used on the layer as a user would; true when the layer changed.
    bool Use(ToolId::Enum tool)
    {
        if (tool == ToolId::TRANSFORM) {
            // On a vector layer a press on a stroke that has no frame frames it (the undo of the row
            // before left none picked); a drag inside the frame, or inside a picture layer, moves it and
            // Return keeps the move.
            if (GetParam() == Kind::VECTOR) {
                QWindow* handle = window.windowHandle();
                QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, At(300, 200));
                EXPECT_TRUE(painter_caught_up(painter));
            }
            Drag(QPointF(300, 200), QPointF(360, 240));
            EXPECT_TRUE(painter_caught_up(painter));
            if (OverlayOpen())
                Key(Qt::Key_Return);
            EXPECT_TRUE(wait_until([&]() { return !OverlayOpen(); }, 60000));
        } else if (tool == ToolId::SELECTION) {
            Drag(QPointF(200, 120), QPointF(420, 300));
        } else if (tool == ToolId::NONE && GetParam() == Kind::CORONA) {
            return HeldCoronaDragChanges();
        } else {
            Drag(QPointF(130, 200), QPointF(470, 200));
        }
        return Settled(layerId) != baseline;
    }
    // The corona brush renders the fields from the same cloud at every press (the pointer plays no part):
    // a hold of as many passes as the layer's first one ends on the same picture again, as the runs
    // where the two holds met showed. The drag is held until the layer shows another picture, or over a
    // bound of painter passes where the layer takes nothing.
    bool HeldCoronaDragChanges()
    {
        QWindow* handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, At(130, 200));
        for (int i = 1; i <= 12; ++i) {
            QTest::mouseMove(handle, At(130 + 340.0 * i / 12, 200));
            QTest::qWait(5);
        }
        bool seen = false;
        for (int round = 0; round < 60 && !seen; ++round) {
            EXPECT_TRUE(wait_passes(painter, 2)) << "the painter stopped while the corona drag was held";
            seen = LookOf(layerId) != baseline;
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, At(470, 200));
        return Settled(layerId) != baseline || seen;
    }
    // Back to the layer as it was before the row: each undo step the row added is undone by its key.
    void Reset(int steps)
    {
        if (OverlayOpen())
            Key(Qt::Key_Escape);
        for (int left = Steps() - steps; left > 0; --left) {
            const int now = Steps();
            Key(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(wait_until([&]() { return Steps() < now; }, 60000)) << "undo did nothing";
        }
    }

    MainWindow window;
    KeyRouter router;
    Painter* painter = nullptr;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    GLWidget* canvas = nullptr;
    int layerId = -1;
    Look baseline;
};

TEST_P(ToolsTableWindow, EachToolChangesWhatItMayAndARefusedLayerNothing)
{
    const Kind kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(kind));
    const bool ownBrush = kind == Kind::VECTOR || kind == Kind::CORONA;
    std::string table;
    // The layer as it looks without the water view: what a tool's choosing must leave as it is.
    Look plain;
    for (State state : {State::NORMAL, State::LOCKED, State::HIDDEN}) {
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(state); })) << state_name(state);
        for (const ToolRow& tool : kTools) {
            if (tool.id == ToolId::NONE && !ownBrush)
                continue;
            const std::string row = std::string(kind_name(kind)) + " " + state_name(state) + " " + tool.name;
            SCOPED_TRACE(row);
            const Look before = Settled(layerId);
            if (!WaterShown())
                plain = before;
            const int steps = Steps();
            test_support::MessageRecorder messages;
            QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
            // The status line has shown the text since the row began.
            auto said = [&](const QString& why) {
                return wait_until(
                    [&] {
                        for (const QList<QVariant>& m : shown)
                            if (m.value(0).toString() == why)
                                return true;
                        return false;
                    },
                    60000);
            };
            if (tool.id == ToolId::NONE)
                ASSERT_NO_FATAL_FAILURE(ChooseLayerAgain());
            else
                ASSERT_NO_FATAL_FAILURE(ClickToolButton(tool.id));
            ASSERT_TRUE(IsInState(state));
            // A refused transform gives a tool back once the refusal has reached the window: the drag is
            // made with the tool the user then sees, not while the refusal is on its way (a press landing
            // between the transform tool's start and its refusal once changed a corona layer on a busy
            // machine).
            const bool refused =
                tool.id == ToolId::TRANSFORM && (kind == Kind::CORONA || state != State::NORMAL);
            if (refused) {
                auto selected = [&] {
                    ToolId::Enum id = ToolId::NONE;
                    in_painter(window, [&](Painter* p) { id = p->GetToolManager()->mSelectedToolId; });
                    return id;
                };
                ASSERT_TRUE(wait_until([&] { return selected() != ToolId::TRANSFORM; }, 60000))
                    << "the refused transform tool stayed chosen";
                ASSERT_TRUE(painter_caught_up(painter));
            }
            // Choosing a tool changes no layer and adds no undo step; the water view changes the picture
            // only while it is shown. What the drag does is the row's question.
            baseline = Settled(layerId);
            const bool waterShown = WaterShown();
            const bool chosenChanged = baseline != before;
            EXPECT_EQ(Steps(), steps) << "choosing the tool left an undo step";
            if (!waterShown) {
                EXPECT_TRUE(baseline == plain) << "choosing the tool changed the layer";
            }
            // A transform refused on an open corona layer gives the corona brush back, whose drag renders
            // the fields again (the own brush row), by as many passes as the drag lasts: the row asks only
            // whether the refusal changed the layer.
            const bool givenBackBrush = refused && kind == Kind::CORONA && state == State::NORMAL;
            const bool changed = givenBackBrush ? Settled(layerId) != baseline : Use(tool.id);
            const bool expected = state == State::NORMAL && acts_on(kind, tool.id);
            const char* fault = known_fault(kind, state, tool.id);
            char line[256];
            std::snprintf(line, sizeof line, "%-30s expected %-9s seen %-9s%s%s\n", row.c_str(),
                          expected ? "changes" : "nothing", changed ? "changes" : "nothing",
                          messages.messages.isEmpty() ? "" : "  said: ",
                          messages.messages.join(" | ").toStdString().c_str());
            table += line;
            if (chosenChanged)
                table += waterShown ? "    (choosing the tool showed the water)\n"
                                    : "    (choosing the tool took the water view away)\n";
            if (fault && changed != expected)
                std::printf("%s: awaiting mend (%s)\n", row.c_str(), fault);
            else
                EXPECT_EQ(changed, expected)
                    << (changed ? "the layer changed" : "the layer stayed as it was");
            // A watercolour tool on a plain bitmap layer tells why it leaves no mark, and leaves no undo
            // step.
            if (kind == Kind::BITMAP && state == State::NORMAL &&
                tool.id >= ToolId::AQUARELLE_PAINT_WATERCOLOR && tool.id <= ToolId::AQUARELLE_DRY) {
                const QString why =
                    QString("%1 does nothing on a bitmap layer: the watercolour tools work on "
                            "fluid layers only.")
                        .arg(tool.said);
                EXPECT_TRUE(said(why)) << "the status line did not say: " << why.toStdString();
                EXPECT_EQ(Steps(), steps) << "the refused stroke left an undo step";
            }
            if (tool.id == ToolId::TRANSFORM && state == State::NORMAL && kind == Kind::CORONA) {
                const QString why = "A corona layer is drawn from its fields and cannot be transformed.";
                EXPECT_TRUE(said(why)) << "the status line did not say: " << why.toStdString();
            }
            // The transform tool tells why it refuses a locked or hidden layer; a corona layer it never
            // moves.
            if (tool.id == ToolId::TRANSFORM && state != State::NORMAL && kind != Kind::CORONA) {
                EXPECT_EQ(messages.messages, QStringList({main_window_test::closed_layer_words(
                                                 state == State::LOCKED, state == State::HIDDEN, true)}));
            }
            ASSERT_NO_FATAL_FAILURE(Reset(steps));
        }
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(State::NORMAL); }));
    }
    std::printf("%s", table.c_str());
    window.grab().save(test_support::output_dir() + "/tools_table_" + kind_name(kind) + ".png");
}

INSTANTIATE_TEST_SUITE_P(EveryLayerKind, ToolsTableWindow,
                         ::testing::Values(Kind::BITMAP, Kind::FLUID, Kind::VECTOR, Kind::CORONA),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = kind_name(info.param);
                             name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });

} // namespace
