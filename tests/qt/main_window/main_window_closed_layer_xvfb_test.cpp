// Every command that changes a layer's content, tried on a locked and on a hidden layer as a user meets
// them: the layer made with the Layers panel, locked and hidden with its row's icons, each command by its
// menu entry, its key or its button. A row says whether the layer's picture, strokes, fields or keys
// changed, whether an undo step was added and what the status line said. Steps recorded before the lock
// still undo and redo. One window per layer kind.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_look_support.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/animation/animation_manager.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/corona_field.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using main_window_test::text_contrast;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

enum class Kind { BITMAP, FLUID, VECTOR, CORONA };
enum class State { LOCKED, HIDDEN };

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
    return s == State::LOCKED ? "locked" : "hidden";
}

// The status line's words on the closed layer: they name its lock or its eye.
QString refused(State s)
{
    return main_window_test::closed_layer_words(s == State::LOCKED, s == State::HIDDEN);
}

QString not_transformed(State s)
{
    return main_window_test::closed_layer_words(s == State::LOCKED, s == State::HIDDEN, true);
}

// What a user sees of the layer: its picture, its strokes, its fields and their keys.
struct Look {
    QByteArray picture;
    int strokes = 0;
    int type = -1;
    QByteArray fields;
    bool operator==(const Look& o) const
    {
        return picture == o.picture && strokes == o.strokes && type == o.type && fields == o.fields;
    }
    bool operator!=(const Look& o) const { return !(*this == o); }
};

// The pixels of an entry's text measured for its contrast: as many as the strokes of the shortest entry
// ("Cut") hold whole.
constexpr std::size_t kEntryInk = 16;

// An entry of a menu as it was shown.
struct ShownEntry {
    std::string text;
    bool enabled = false;
    int contrast = -1;
};

class ClosedLayerWindow : public ::testing::Test {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    ClosedLayerWindow() : router(window) {}

    // On an artwork of kWidth x kHeight; or on the artwork the program starts with (2000 x 1500), as a user
    // meets it.
    void Open(bool firstArtwork = false)
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.resize(1200, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        if (firstArtwork) {
            ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
        } else {
            window.SetupNewArtwork(kWidth, kHeight, 72, 0, 0);
            ASSERT_TRUE(main_window_test::ready_to_paint(window, kWidth, kHeight));
        }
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
        ASSERT_TRUE(painter_caught_up(painter));
    }
    void ClickButton(const char* name)
    {
        // The Layers panel's own first: another panel may use the same name.
        auto* b = panel->findChild<QAbstractButton*>(name);
        if (!b)
            b = window.findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(painter_caught_up(painter));
    }
    void ClickToolButton(ToolId::Enum id)
    {
        QPushButton* b = window.GetBrushesPanel() ? window.GetBrushesPanel()->GetButton(id) : nullptr;
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(painter_caught_up(painter));
    }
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
    // Locked or hidden by the row's lock or eye icon; again to open it.
    void Toggle(State state) { ClickCell(RowOf(layerId), state == State::LOCKED ? 3 : 0); }
    bool IsInState(bool closed, State state)
    {
        bool locked = false, visible = true;
        in_painter(window, [&](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetLayerById(layerId)) {
                locked = l->IsLocked();
                visible = l->IsVisible();
            }
        });
        if (!closed)
            return !locked && visible;
        return state == State::LOCKED ? locked && visible : visible == false && !locked;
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
            if (!layer)
                return;
            look.type = int(layer->GetType());
            if (auto* bitmap = dynamic_cast<LayerBitmap*>(layer)) {
                const Image* image = bitmap->GetImage();
                look.picture = QCryptographicHash::hash(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(image->GetPixels()),
                                            int(image->GetByteCount())),
                    QCryptographicHash::Sha1);
            }
            if (auto* vector = dynamic_cast<LayerEditable*>(layer))
                look.strokes = vector->GetStrokeCount();
            if (auto* corona = dynamic_cast<LayerCorona*>(layer)) {
                // Each field's place, mass and keys: what the field commands and the timeline change.
                const CoronaFields* fields = corona->GetCoronaFields();
                QString text = QString::number(fields->ActiveCount());
                for (int i = 0; i < CoronaFields::kFieldCount; ++i) {
                    const CoronaField* f = fields->FieldAt(i);
                    const Coord2d<float> at = f->Pos()->GetValue();
                    text += QString(" %1,%2,%3,%4")
                                .arg(double(at.x))
                                .arg(double(at.y))
                                .arg(double(f->Mass()->GetValue()))
                                .arg(AnimationManager::Instance().GetKeys(f->Pos()).size());
                    const AnimationManager::Keys keys = AnimationManager::Instance().GetKeys(f->Pos());
                    for (auto key = keys.begin(); key != keys.end(); ++key) {
                        text += QString(" @%1").arg(key.key());
                        for (float v : key.value()->values)
                            text += QString(":%1").arg(double(v));
                    }
                }
                look.fields = text.toUtf8();
            }
        });
        // Crop mode waits to change the fields with the next drag.
        if (look.type == int(LayerType::CORONA))
            if (CoronaFieldEditor* editor = window.GetCoronaFieldEditor())
                look.fields += editor->IsCropMode() ? " crop" : "";
        return look;
    }
    // Where the layer's paint lies: the centre of its pixels of some cover (alpha over 8) and their count.
    // Wet paint still flows and the simulation renders it anew, so its bytes are no measure of a move.
    struct Paint {
        double x = 0.0, y = 0.0;
        long count = 0;
    };
    Paint PaintOf(int id)
    {
        Paint paint;
        in_painter(window, [&](Painter* p) {
            auto* bitmap = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(id));
            if (!bitmap)
                return;
            const Image* image = bitmap->GetImage();
            const unsigned char* px = image->GetPixels();
            const int w = image->GetWidth(), h = image->GetHeight();
            double sx = 0.0, sy = 0.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 3] > 8) {
                        sx += x;
                        sy += y;
                        ++paint.count;
                    }
            if (paint.count > 0) {
                paint.x = sx / double(paint.count);
                paint.y = sy / double(paint.count);
            }
        });
        return paint;
    }
    // The look once the painter has run past the input and the layer stays the same over a few passes.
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
        const Look now = LookOf(id);
        ADD_FAILURE() << "the layer did not settle: " << (now.picture != last.picture ? "picture " : "")
                      << (now.fields != last.fields
                              ? now.fields.toStdString() + " / " + last.fields.toStdString()
                              : std::string())
                      << (painter->IsBusy() ? " busy" : "");
        return last;
    }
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
    // The Corona Fields menu shown from the Layer menu: whether each entry can be chosen there.
    std::vector<bool> CoronaMenuEnabled(const std::vector<const char*>& ids)
    {
        std::vector<bool> enabled;
        QMenu* fields = window.findChild<QMenu*>("menuLayers_corona_fields");
        EXPECT_NE(fields, nullptr);
        if (!fields)
            return enabled;
        fields->popup(window.mapToGlobal(QPoint(100, 100)));
        EXPECT_TRUE(wait_until([&] { return fields->isVisible(); }, 60000)) << "the menu did not show";
        for (const char* id : ids) {
            QAction* a = main_window_test::menu_action(window, id);
            if (!a)
                for (QAction* entry : fields->actions())
                    if (entry->menu() && entry->menu()->objectName() == id)
                        a = entry;
            EXPECT_NE(a, nullptr) << id;
            enabled.push_back(a && a->isEnabled());
        }
        fields->hide();
        EXPECT_TRUE(wait_until([&] { return !fields->isVisible(); }, 60000));
        return enabled;
    }
    TimelineWidget* Timeline() { return window.GetTimelineDock()->GetTimelineWidget(); }
    // The point of the timeline's ruler over a frame, in its upper (time) or lower (keys) half.
    QPoint RulerAt(int frame, bool lower)
    {
        const AnimationManager& store = AnimationManager::Instance();
        const QWidget* ruler = Timeline()->GetRuler();
        const double p = double(ruler->width()) / double(store.max - store.min + 1);
        return QPoint(int((frame - store.min + 0.5) * p),
                      lower ? ruler->height() * 3 / 4 : ruler->height() / 4);
    }
    void ClickRuler(int frame, bool lower)
    {
        ASSERT_TRUE(Activate());
        QTest::mouseClick(Timeline()->GetRuler(), Qt::LeftButton, Qt::NoModifier, RulerAt(frame, lower));
        ASSERT_TRUE(painter_caught_up(painter));
    }
    // A key dragged along the ruler with the left button held, as the window system delivers it.
    void DragOnRuler(int from, int to)
    {
        ASSERT_TRUE(Activate());
        QWidget* ruler = Timeline()->GetRuler();
        QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, RulerAt(from, true));
        for (int f = from; f != to; f += to > from ? 1 : -1) {
            const QPoint at = RulerAt(f + (to > from ? 1 : -1), true);
            QMouseEvent move(QEvent::MouseMove, at, ruler->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(ruler, &move);
        }
        QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, RulerAt(to, true));
        ASSERT_TRUE(painter_caught_up(painter));
    }
    // The frame the layer was left on: a right click on a key, or a refused drag scrubbing on, moves it.
    void BackToKeyB() { ClickRuler(AnimationManager::Instance().min + kKeyB, false); }
    // The key menu of the chosen keys (a right click on them) and one of its entries, with the mouse. An
    // entry the menu shows disabled on a closed layer takes no click: its own action is triggered as the
    // menu would, and the menu closed, so that the gate behind the entry is tried as well.
    void ChooseKeyMenu(int frame, const char* entry)
    {
        ASSERT_TRUE(Activate());
        QMenu* menu = Timeline()->GetKeyframeMenu();
        bool chosen = false;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&]() {
            if (!menu->isVisible())
                return;
            for (QAction* a : menu->actions())
                if (a->text() == entry) {
                    chosen = true;
                    timer.stop();
                    if (!a->isEnabled()) {
                        menu->close();
                        a->trigger();
                        return;
                    }
                    const QPoint at = menu->actionGeometry(a).center();
                    QTest::mouseMove(menu, at);
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                }
        });
        timer.start();
        QTest::mouseClick(Timeline()->GetRuler(), Qt::RightButton, Qt::NoModifier, RulerAt(frame, true));
        ASSERT_TRUE(wait_until([&] { return chosen && !menu->isVisible(); }, 60000))
            << "the key menu did not offer " << entry;
        ASSERT_TRUE(painter_caught_up(painter));
    }
    // The first active field's place in canvas pixels (its handle there).
    QPointF FirstFieldOnTheCanvas()
    {
        QPointF at;
        in_painter(window, [&](Painter* p) {
            auto* corona = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetLayerById(layerId));
            if (!corona)
                return;
            const Coord2d<float> pos = corona->GetCoronaFields()->FieldAt(0)->Pos()->GetValue();
            const float factor = p->GetCanvas()->GetSampleFactor();
            at = QPointF(double(pos.x * factor), double(pos.y * factor));
        });
        return at;
    }
    // The layer of the kind, current, with something on it.
    void MakeLayer(Kind kind)
    {
        const int before = LayerCount();
        switch (kind) {
        case Kind::BITMAP:
            // A plain bitmap layer comes from a vector layer: a stroke on it, then Layer > Convert to
            // Bitmap.
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNewEditable"));
            ASSERT_TRUE(wait_until([&]() { return LayerCount() == before + 1; }, 60000));
            ASSERT_TRUE(painter_caught_up(painter));
            Drag(QPointF(120, 170), QPointF(480, 230));
            Settled(CurrentId());
            ASSERT_NO_FATAL_FAILURE(ChooseMenu("&Layer", "menuLayers_convert_to_bitmap"));
            break;
        case Kind::FLUID:
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNew"));
            break;
        case Kind::VECTOR:
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNewEditable"));
            break;
        case Kind::CORONA:
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNewCorona"));
            break;
        }
        ASSERT_TRUE(wait_until([&]() { return LayerCount() == before + 1; }, 60000));
        ASSERT_TRUE(painter_caught_up(painter));
        layerId = CurrentId();
        if (kind == Kind::BITMAP) {
            ASSERT_TRUE(wait_until([&] { return LayerTypeOf(layerId) == int(LayerType::BITMAP); }, 60000));
        }
        if (kind == Kind::FLUID) {
            ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
            Drag(QPointF(120, 200), QPointF(480, 200));
            Settled(layerId);
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonDryAll"));
        } else if (kind != Kind::BITMAP) {
            Drag(QPointF(120, 170), QPointF(480, 230));
        }
        ASSERT_NE(Settled(layerId), Look()) << "nothing painted";
        // A rectangle over the middle of the paint, for Del and Cut to act inside.
        if (kind == Kind::FLUID || kind == Kind::BITMAP) {
            ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::SELECTION));
            ASSERT_TRUE(wait_until([&] { return canvas->GetSelectionOverlay()->IsInputEnabled(); }));
            Drag(QPointF(200, 120), QPointF(420, 300), 8);
            ASSERT_TRUE(wait_until(
                [&] { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); }));
            ASSERT_TRUE(Activate());
            canvas->setFocus();
            QTest::keyClick(canvas, Qt::Key_Return);
            ASSERT_TRUE(wait_until([&] { return canvas->GetSelectionOverlay()->HasSelection(); }));
        }
        if (kind == Kind::CORONA) {
            TimelineDock* dock = window.GetTimelineDock();
            ASSERT_NE(dock, nullptr);
            if (!dock->isVisible())
                dock->toggleViewAction()->trigger();
            ASSERT_TRUE(wait_until([&]() { return dock->isVisible(); }));
            // Keys at two frames, the fields shrunk between them: a paste of one over the other shows.
            ASSERT_TRUE(wait_until([&] { return Timeline()->GetRuler()->width() > 200; }));
            const int first = AnimationManager::Instance().min;
            ASSERT_NO_FATAL_FAILURE(ClickRuler(first + kKeyA, false));
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonAddKeyframe"));
            ASSERT_NO_FATAL_FAILURE(ClickRuler(first + kKeyB, false));
            Key(Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier);
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonAddKeyframe"));
            ASSERT_TRUE(wait_until([&] { return LookOf(layerId).fields.count("@") >= 2; }))
                << "no keys set: " << LookOf(layerId).fields.toStdString();
            Settled(layerId);
        }
    }
    // A press held still on the ruler until the menu opens in its own loop; its entries are read as shown,
    // then the entry named `click` is clicked, or the menu closed.
    std::vector<ShownEntry> LongPress(int frame, bool lower, QMenu* menu, const std::string& file,
                                      const char* click = nullptr)
    {
        QWidget* ruler = Timeline()->GetRuler();
        std::vector<ShownEntry> shown;
        int ticks = 0;
        bool done = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            if (done || !menu->isVisible() || ++ticks < 3)
                return;
            done = true;
            const QImage picture = menu->grab().toImage();
            picture.save(test_support::output_dir() + "/" + QString::fromStdString(file) + ".png");
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    shown.push_back({a->text().toStdString(), a->isEnabled(),
                                     text_contrast(picture, menu->actionGeometry(a), kEntryInk)});
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions())
                if (click && a->text() == click)
                    chosen = a;
            if (chosen && chosen->isEnabled()) {
                const QPoint at = menu->actionGeometry(chosen).center();
                QTest::mouseMove(menu, at);
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            } else {
                menu->close();
            }
        });
        EXPECT_TRUE(Activate());
        poll.start();
        const QPoint at = RulerAt(frame, lower);
        QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(
            wait_until("the long press's menu read and closed", [&] { return done && !menu->isVisible(); }));
        QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(painter_caught_up(painter));
        return shown;
    }
    static void ExpectShown(const std::vector<ShownEntry>& shown,
                            const std::vector<std::pair<const char*, bool>>& expected)
    {
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i].text);
            EXPECT_EQ(shown[i].text, expected[i].first);
            EXPECT_EQ(shown[i].enabled, expected[i].second);
            // The enabled entries' light text on the menu's ground, the disabled ones' dimmed grey.
            if (expected[i].second) {
                EXPECT_GT(shown[i].contrast, 140) << "an enabled entry reads dim";
            } else {
                EXPECT_LT(shown[i].contrast, 100) << "a disabled entry reads as bright as an enabled one";
            }
        }
    }
    static constexpr int kKeyA = 10;
    static constexpr int kKeyB = 30;
    static constexpr int kEmpty = 50;

    MainWindow window;
    KeyRouter router;
    Painter* painter = nullptr;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    GLWidget* canvas = nullptr;
    int layerId = -1;
};

// One road into the layer's content: how the user takes it and what the status line says on a closed
// layer (empty for the common text of the gate).
struct Road {
    const char* name;
    std::vector<Kind> kinds;
    std::function<void(ClosedLayerWindow&)> take;
    const char* said;
    // The road adds a layer of its own (a paste): one undo step, and the new layer is shown and open.
    bool adds = false;
    // What it says on a hidden layer, when that differs.
    const char* saidHidden = nullptr;
    // Tried on a locked layer only: a hidden layer may be removed.
    bool lockedOnly = false;
    // The road changes nothing on any layer, and says nothing.
    bool silent = false;
};

// Accepts every dialog that opens while it lives: a dialog on a closed layer is itself the fault, and
// its OK shows what it would have done.
struct DialogWatch {
    explicit DialogWatch(std::vector<QString>* seen)
    {
        timer.setInterval(200);
        QObject::connect(&timer, &QTimer::timeout, [seen]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (dialog && dialog->isVisible()) {
                    seen->push_back(dialog->objectName());
                    dialog->accept();
                }
            }
        });
        timer.start();
    }
    QTimer timer;
};

} // namespace

class ClosedLayerTable : public ClosedLayerWindow, public ::testing::WithParamInterface<Kind> {};

TEST_P(ClosedLayerTable, NoCommandChangesALockedOrHiddenLayerAndEachSaysWhy)
{
    const Kind kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(kind));
    const std::vector<Road> roads = {
        // Dimmed in the open menu on a closed layer (MainWindowLayerMenu); the action still refuses.
        {"Layer > Blur by its action",
         {Kind::BITMAP},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_effect_blur")->trigger();
         },
         ""},
        // Dimmed in the open menu on a closed layer (MainWindowLayerMenu); the action still refuses.
        {"Layer > Glow by its action",
         {Kind::BITMAP},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_effect_glow")->trigger();
         },
         ""},
        {"Del",
         {Kind::BITMAP, Kind::FLUID, Kind::VECTOR, Kind::CORONA},
         [](ClosedLayerWindow& w) { w.Key(Qt::Key_Delete); },
         ""},
        {"the Layers panel's Clear button",
         {Kind::FLUID, Kind::VECTOR},
         [](ClosedLayerWindow& w) { w.ClickButton("buttonClean"); },
         ""},
        {"Ctrl+X",
         {Kind::BITMAP, Kind::FLUID},
         [](ClosedLayerWindow& w) { w.Key(Qt::Key_X, Qt::ControlModifier); },
         ""},
        {"Ctrl+C, Ctrl+V",
         {Kind::FLUID},
         [](ClosedLayerWindow& w) {
             w.Key(Qt::Key_C, Qt::ControlModifier);
             w.Key(Qt::Key_V, Qt::ControlModifier);
         },
         nullptr,
         true},
        // Dimmed in the open menu on a closed layer (below); its key still reaches the command.
        {"Convert to Bitmap by its key",
         {Kind::VECTOR},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap")->trigger();
         },
         ""},
        // Dimmed in the open menu on a closed layer (MainWindowLayerMenu); the action still refuses.
        {"Layer > HiRes Render by its action",
         {Kind::VECTOR},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_hires_render")->trigger();
         },
         ""},
        {"the Layers panel's Merge button",
         {Kind::VECTOR},
         [](ClosedLayerWindow& w) { w.ClickButton("buttonCollapse"); },
         "A locked layer cannot be merged.",
         false,
         "A hidden layer cannot be merged."},
        {"the Layers panel's Wet All button",
         {Kind::FLUID},
         [](ClosedLayerWindow& w) { w.ClickButton("buttonWetAll"); },
         "The layer is locked.",
         false,
         "The layer is hidden."},
        {"the Layers panel's Delete button",
         {Kind::VECTOR},
         [](ClosedLayerWindow& w) { w.ClickButton("buttonDelete"); },
         "A locked layer cannot be removed.",
         false,
         nullptr,
         true},
        {"Layer > Corona Fields > Randomize Fields",
         {Kind::CORONA},
         // The entry's own action, as the menu triggers it (the menu shows it disabled: see above).
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_randomize_fields")->trigger();
         },
         ""},
        {"Ctrl+Alt+- (Shrink Fields)",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) { w.Key(Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier); },
         ""},
        {"a drag from a field's centre on the canvas",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             const QPointF at = w.FirstFieldOnTheCanvas();
             w.Drag(at, at + QPointF(40, 30), 8);
         },
         nullptr},
        {"the timeline's Set Key",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) { w.ClickButton("buttonAddKeyframe"); },
         ""},
        {"a click on a key of the timeline (it only chooses it)",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) { w.ClickRuler(AnimationManager::Instance().min + kKeyA, true); },
         nullptr,
         false,
         nullptr,
         false,
         true},
        {"the timeline's Remove Keys on a chosen key",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             w.ClickRuler(AnimationManager::Instance().min + kKeyA, true);
             w.ClickButton("buttonRemoveKeyframe");
         },
         ""},
        {"the timeline's key menu, Cut",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             const int at = AnimationManager::Instance().min + kKeyA;
             w.ClickRuler(at, true);
             w.ChooseKeyMenu(at, "Cut");
             w.BackToKeyB();
         },
         ""},
        {"the timeline's key menu, Delete",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             const int at = AnimationManager::Instance().min + kKeyA;
             w.ClickRuler(at, true);
             w.ChooseKeyMenu(at, "Delete");
             w.BackToKeyB();
         },
         ""},
        {"the timeline's key menu, Copy, then Paste over another key",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             const int a = AnimationManager::Instance().min + kKeyA;
             const int b = AnimationManager::Instance().min + kKeyB;
             w.ClickRuler(a, true);
             w.ChooseKeyMenu(a, "Copy");
             w.ClickRuler(b, true);
             w.ChooseKeyMenu(b, "Paste");
             w.BackToKeyB();
         },
         ""},
        {"a drag of a key along the timeline",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             const int a = AnimationManager::Instance().min + kKeyA;
             w.ClickRuler(a, true);
             w.DragOnRuler(a, AnimationManager::Instance().min + kEmpty);
             w.BackToKeyB();
         },
         ""},
        {"Ctrl+Alt+= (Enlarge Fields)",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) { w.Key(Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier); },
         ""},
        {"Ctrl+Alt+C (Crop Fields)",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) { w.Key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier); },
         ""},
        {"Layer > Corona Fields > Paste Field Settings",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_copy_field_settings")->trigger();
             main_window_test::menu_action(w.window, "menuLayers_paste_field_settings")->trigger();
         },
         ""},
        {"Layer > Corona Fields > Field Count > 3",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_field_count_3")->trigger();
         },
         ""},
        {"Layer > Corona Fields > Reset Tangents",
         {Kind::CORONA},
         [](ClosedLayerWindow& w) {
             main_window_test::menu_action(w.window, "menuLayers_reset_tangents")->trigger();
         },
         ""},
    };
    std::string table;
    for (State state : {State::LOCKED, State::HIDDEN}) {
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(true, state); })) << state_name(state);
        if (kind == Kind::CORONA) {
            // The field commands show disabled on the closed layer; copying a field's settings reads only.
            const std::vector<bool> enabled = CoronaMenuEnabled(
                {"menuLayers_randomize_fields", "menuLayers_shrink_fields", "menuLayers_enlarge_fields",
                 "menuLayers_paste_field_settings", "menuLayers_field_count", "menuLayers_reset_tangents",
                 "menuLayers_crop_fields", "menuLayers_copy_field_settings"});
            EXPECT_EQ(enabled, std::vector<bool>({false, false, false, false, false, false, false, true}))
                << state_name(state);
        }
        if (kind == Kind::VECTOR) {
            // Layer > Convert to Bitmap shows dimmed in the open menu on the closed layer.
            QMenu* menu = nullptr;
            for (QAction* top : window.menuBar()->actions())
                if (top->text() == "&Layer")
                    menu = top->menu();
            ASSERT_NE(menu, nullptr);
            QAction* convert = main_window_test::menu_action(window, "menuLayers_convert_to_bitmap");
            ASSERT_NE(convert, nullptr);
            menu->popup(window.mapToGlobal(QPoint(100, 100)));
            EXPECT_TRUE(wait_until([&] { return menu->isVisible(); }, 60000)) << "the menu did not show";
            EXPECT_FALSE(convert->isEnabled()) << state_name(state);
            menu->hide();
            EXPECT_TRUE(wait_until([&] { return !menu->isVisible(); }, 60000));
            EXPECT_TRUE(convert->isEnabled()) << "still dimmed with the menu closed";
        }
        for (const Road& road : roads) {
            if (std::find(road.kinds.begin(), road.kinds.end(), kind) == road.kinds.end() ||
                (road.lockedOnly && state != State::LOCKED))
                continue;
            const std::string row = std::string(kind_name(kind)) + " " + state_name(state) + " " + road.name;
            SCOPED_TRACE(row);
            const Look before = Settled(layerId);
            const int steps = Steps();
            const int layers = LayerCount();
            test_support::MessageRecorder messages;
            // The same words again change no message: the row before's go first.
            window.statusBar()->clearMessage();
            QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
            std::vector<QString> dialogs;
            {
                DialogWatch watch(&dialogs);
                ASSERT_NO_FATAL_FAILURE(road.take(*this));
                ASSERT_TRUE(painter_caught_up(painter));
                QCoreApplication::processEvents();
            }
            const Look after = Settled(layerId);
            const bool changed = after != before;
            const char* text = state == State::HIDDEN && road.saidHidden ? road.saidHidden : road.said;
            const QString why = text && *text ? QString(text) : refused(state);
            const auto said = [&] {
                for (const QList<QVariant>& m : shown)
                    if (m.value(0).toString() == why)
                        return true;
                return false;
            };
            const bool told = road.said ? wait_until(said, 60000) : true;
            if (road.silent) {
                // Any word would have come with the painter's answer, which is in.
                QCoreApplication::processEvents();
                for (const QList<QVariant>& m : shown)
                    EXPECT_TRUE(m.value(0).toString().isEmpty())
                        << "it said: " << m.value(0).toString().toStdString();
            }
            char line[320];
            std::snprintf(line, sizeof line, "%-52s %-9s steps %+d%s%s%s\n", row.c_str(),
                          changed ? "CHANGED" : "kept", Steps() - steps, told ? "" : "  (no word)",
                          dialogs.empty() ? "" : "  dialog opened: ",
                          dialogs.empty() ? "" : dialogs.front().toStdString().c_str());
            table += line;
            EXPECT_FALSE(changed) << "the closed layer changed";
            EXPECT_TRUE(dialogs.empty()) << "a dialog opened: " << dialogs.front().toStdString();
            EXPECT_TRUE(told) << "the status line did not say: " << why.toStdString();
            if (road.adds) {
                // The paste is a layer of its own, shown and open whatever the source was.
                EXPECT_EQ(Steps(), steps + 1);
                ASSERT_EQ(LayerCount(), layers + 1);
                const int pasted = CurrentId();
                EXPECT_NE(pasted, layerId);
                bool visible = false, locked = true;
                in_painter(window, [&](Painter* p) {
                    if (Layer* l = p->GetLayerManager()->GetLayerById(pasted)) {
                        visible = l->IsVisible();
                        locked = l->IsLocked();
                    }
                });
                EXPECT_TRUE(visible) << "the pasted layer is hidden";
                EXPECT_FALSE(locked) << "the pasted layer is locked";
                Key(Qt::Key_Z, Qt::ControlModifier);
                ASSERT_TRUE(wait_until([&] { return LayerCount() == layers; }, 60000)) << "the undo kept it";
                ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(layerId), 2));
                ASSERT_TRUE(wait_until([&] { return CurrentId() == layerId; }));
            } else {
                EXPECT_EQ(Steps(), steps) << "an undo step was added";
                EXPECT_EQ(LayerCount(), layers);
            }
            // Whatever went through is taken back, so that the next row starts from the same layer.
            for (int left = Steps() - steps - (road.adds ? 1 : 0); left > 0; --left) {
                const int now = Steps();
                Key(Qt::Key_Z, Qt::ControlModifier);
                ASSERT_TRUE(wait_until([&]() { return Steps() < now; }, 60000)) << "undo did nothing";
            }
        }
        // The steps made before the lock still undo and redo on the closed layer.
        if (kind == Kind::VECTOR || kind == Kind::CORONA) {
            const Look made = Settled(layerId);
            const int steps = Steps();
            Key(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(wait_until([&]() { return Steps() == steps - 1; }, 60000)) << "undo did nothing";
            EXPECT_NE(Settled(layerId), made) << "the undo left the stroke";
            Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(wait_until([&]() { return Steps() == steps; }, 60000)) << "redo did nothing";
            if (kind == Kind::VECTOR)
                EXPECT_EQ(Settled(layerId), made) << "the redo did not give the stroke back";
            else
                EXPECT_NE(Settled(layerId).fields, QByteArray());
        }
        window.grab().save(test_support::output_dir() + "/closed_layer_" + kind_name(kind) + "_" +
                           state_name(state) + ".png");
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(false, state); })) << state_name(state);
    }
    // Open again, the same commands act: the gate holds the closed layer only.
    if (kind == Kind::CORONA) {
        const std::vector<bool> enabled = CoronaMenuEnabled({"menuLayers_randomize_fields"});
        EXPECT_EQ(enabled, std::vector<bool>({true}));
        const Look before = Settled(layerId);
        const int steps = Steps();
        Key(Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(wait_until([&] { return Steps() == steps + 1; }, 60000)) << "Shrink Fields did nothing";
        EXPECT_NE(Settled(layerId), before);
        const Look shrunk = Settled(layerId);
        const QPointF at = FirstFieldOnTheCanvas();
        Drag(at, at + QPointF(40, 30), 8);
        EXPECT_TRUE(wait_until([&] { return Steps() == steps + 2; }, 60000)) << "the field drag did nothing";
        EXPECT_NE(Settled(layerId).fields, shrunk.fields) << "the drag on the open layer moved no field";
        // Remove Keys with the current frame on a key that was not chosen: the keys stay, and the program
        // asks for a choice (its information box).
        ASSERT_NO_FATAL_FAILURE(ClickRuler(AnimationManager::Instance().min + kKeyB, false));
        const Look unchosen = Settled(layerId);
        const int keySteps = Steps();
        {
            test_support::MessageRecorder told;
            ASSERT_NO_FATAL_FAILURE(ClickButton("buttonRemoveKeyframe"));
            EXPECT_TRUE(wait_until([&] { return !told.messages.isEmpty(); }, 60000))
                << "Remove Keys said nothing";
            EXPECT_EQ(told.messages, QStringList{"Please select keyframes to remove."});
        }
        EXPECT_EQ(Settled(layerId), unchosen);
        EXPECT_EQ(Steps(), keySteps);
    }
    if (kind == Kind::FLUID) {
        const Look before = Settled(layerId);
        Key(Qt::Key_Delete);
        EXPECT_NE(Settled(layerId), before) << "Del on the open layer cleared nothing";
    }
    std::printf("%s", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryLayerKind, ClosedLayerTable,
                         ::testing::Values(Kind::BITMAP, Kind::FLUID, Kind::VECTOR, Kind::CORONA),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = kind_name(info.param);
                             name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });

// The timeline's key menus opened with a long press, as a user opens them, on a corona layer open, locked
// and hidden: the entries that would be refused (Cut, Paste and Delete on the closed layer, Paste with
// nothing copied) show disabled and read dimmed; Copy, which only reads, and Cancel stay enabled and bright.
TEST_F(ClosedLayerWindow, TheKeyMenusOfALongPressShowWhatWouldBeRefusedDimmed)
{
    struct StyleSheet {
        StyleSheet() { StylesheetManager::Instance().Init(); }
        ~StyleSheet() { qApp->setStyleSheet(QString()); }
    } look;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::CORONA));
    const int keyA = AnimationManager::Instance().min + kKeyA;
    const int empty = AnimationManager::Instance().min + kEmpty;

    struct Case {
        const char* name;
        bool closed;
        State state;
    };
    for (const Case& c : {Case{"open", false, State::LOCKED}, Case{"locked", true, State::LOCKED},
                          Case{"hidden", true, State::HIDDEN}}) {
        SCOPED_TRACE(c.name);
        if (c.closed) {
            ASSERT_NO_FATAL_FAILURE(Toggle(c.state));
            ASSERT_TRUE(wait_until([&] { return IsInState(true, c.state); })) << c.name;
        }
        const Look before = Settled(layerId);
        const int steps = Steps();
        // Held on a key with nothing copied: the key menu.
        const std::vector<ShownEntry> keyMenu =
            LongPress(keyA, true, Timeline()->GetKeyframeMenu(), std::string("key_menu_") + c.name);
        ExpectShown(keyMenu, {{"Copy", true}, {"Cut", !c.closed}, {"Paste", false}, {"Delete", !c.closed}});
        // Copy reads the keys on every layer; held then on an empty frame: the paste menu.
        ASSERT_NO_FATAL_FAILURE(ClickRuler(keyA, true));
        ASSERT_NO_FATAL_FAILURE(ChooseKeyMenu(keyA, "Copy"));
        ASSERT_FALSE(Timeline()->GetClipboard().empty()) << "Copy took no keys";
        const std::vector<ShownEntry> pasteMenu = LongPress(
            empty, false, Timeline()->GetPasteMenu(), std::string("key_paste_menu_") + c.name, "Cancel");
        ExpectShown(pasteMenu, {{"Paste", !c.closed}, {"Cancel", true}});
        EXPECT_TRUE(Timeline()->GetClipboard().empty()) << "Cancel kept the copied keys";
        EXPECT_EQ(Settled(layerId), before) << "reading the menus changed the keys";
        EXPECT_EQ(Steps(), steps);
        if (c.closed) {
            ASSERT_NO_FATAL_FAILURE(Toggle(c.state));
            ASSERT_TRUE(wait_until([&] { return IsInState(false, c.state); })) << c.name;
        }
    }
}

// A new user's road with keys: a long press on a key and its menu's Copy, then a long press on an empty
// frame in the keys' half. On the open layer the paste menu's Paste is enabled and puts the key there; a
// paste uses the copy up, so the pasted key's own long press then shows the key menu with Paste dimmed. On
// a locked and on a hidden layer the same press opens the same paste menu, Paste dimmed, and the copy is
// kept; with the copy cancelled, the press opens no menu on either.
TEST_F(ClosedLayerWindow, ALongPressOnAnEmptyFrameOffersTheCopiedKeyAlikeOnEveryLayer)
{
    struct StyleSheet {
        StyleSheet() { StylesheetManager::Instance().Init(); }
        ~StyleSheet() { qApp->setStyleSheet(QString()); }
    } look;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::CORONA));
    const int keyA = AnimationManager::Instance().min + kKeyA;
    const int empty = AnimationManager::Instance().min + kEmpty;
    const QByteArray keyAtEmpty = QByteArray(" @") + QByteArray::number(empty) + ":";
    QMenu* keyMenu = Timeline()->GetKeyframeMenu();
    QMenu* pasteMenu = Timeline()->GetPasteMenu();
    struct Case {
        const char* name;
        bool closed;
        State state;
    };
    for (const Case& c : {Case{"open", false, State::LOCKED}, Case{"locked", true, State::LOCKED},
                          Case{"hidden", true, State::HIDDEN}}) {
        SCOPED_TRACE(c.name);
        if (c.closed) {
            ASSERT_NO_FATAL_FAILURE(Toggle(c.state));
            ASSERT_TRUE(wait_until([&] { return IsInState(true, c.state); })) << c.name;
        }
        const Look before = Settled(layerId);
        ASSERT_FALSE(before.fields.contains(keyAtEmpty)) << before.fields.toStdString();
        const int steps = Steps();
        const std::string tag = std::string("_") + c.name;
        ExpectShown(LongPress(keyA, true, keyMenu, "road_key_menu" + tag, "Copy"),
                    {{"Copy", true}, {"Cut", !c.closed}, {"Paste", false}, {"Delete", !c.closed}});
        ASSERT_FALSE(Timeline()->GetClipboard().empty()) << "Copy took no keys";
        ExpectShown(LongPress(empty, true, pasteMenu, "road_paste_menu" + tag, "Paste"),
                    {{"Paste", !c.closed}, {"Cancel", true}});
        if (!c.closed) {
            ASSERT_TRUE(wait_until("the pasted key", [&] {
                return Settled(layerId).fields.contains(keyAtEmpty);
            })) << Settled(layerId).fields.toStdString();
            EXPECT_EQ(Steps(), steps + 1);
            EXPECT_TRUE(Timeline()->GetClipboard().empty()) << "the paste kept its copy";
            // Held on the pasted key, with the copy used up: the key menu, Paste dimmed.
            ExpectShown(LongPress(empty, true, keyMenu, "road_pasted_key_menu" + tag),
                        {{"Copy", true}, {"Cut", true}, {"Paste", false}, {"Delete", true}});
            Key(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(wait_until("the paste undone", [&] { return Steps() == steps; }));
            EXPECT_EQ(Settled(layerId), before) << "the undo left the pasted key";
        } else {
            EXPECT_EQ(Settled(layerId), before) << "the closed layer took the paste";
            EXPECT_EQ(Steps(), steps);
            EXPECT_FALSE(Timeline()->GetClipboard().empty()) << "the refused paste used the copy up";
            // The copy is still offered, and its Cancel drops it.
            ExpectShown(LongPress(empty, true, pasteMenu, "road_paste_menu_again" + tag, "Cancel"),
                        {{"Paste", false}, {"Cancel", true}});
            EXPECT_TRUE(Timeline()->GetClipboard().empty());
        }
        // Nothing copied: a long press on an empty frame opens no menu, and selects nothing.
        {
            bool opened = false;
            QTimer watch;
            watch.setInterval(20);
            QObject::connect(&watch, &QTimer::timeout, [&]() {
                if (keyMenu->isVisible() || pasteMenu->isVisible()) {
                    opened = true;
                    keyMenu->close();
                    pasteMenu->close();
                }
            });
            ASSERT_TRUE(Activate());
            watch.start();
            QWidget* ruler = Timeline()->GetRuler();
            QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, RulerAt(empty, true));
            // Held well past the long press's half second.
            QTest::qWait(1500);
            QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, RulerAt(empty, true));
            EXPECT_FALSE(opened) << "a menu opened with nothing copied";
        }
        if (c.closed) {
            ASSERT_NO_FATAL_FAILURE(Toggle(c.state));
            ASSERT_TRUE(wait_until([&] { return IsInState(false, c.state); })) << c.name;
        }
    }
}

// A layer transform opened on an open layer, then the layer locked or hidden with its row's icon before
// Return: the move is given back and the layer keeps its pixels, with no undo step.
TEST_F(ClosedLayerWindow, ALayerTransformOpenBeforeTheLockOrTheEyeMovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::VECTOR));
    // A plain picture layer of its own, without a selection: the whole layer is moved.
    ASSERT_NO_FATAL_FAILURE(ChooseMenu("&Layer", "menuLayers_convert_to_bitmap"));
    ASSERT_TRUE(wait_until([&] { return LayerTypeOf(CurrentId()) == int(LayerType::BITMAP); }, 60000));
    layerId = CurrentId();
    std::string table;
    for (State state : {State::LOCKED, State::HIDDEN}) {
        SCOPED_TRACE(state_name(state));
        const Look before = Settled(layerId);
        const int steps = Steps();
        Key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(wait_until(
            [&] { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); },
            60000))
            << "Ctrl+T opened no frame";
        Drag(QPointF(300, 200), QPointF(360, 240));
        ASSERT_TRUE(painter_caught_up(painter));
        window.statusBar()->clearMessage();
        QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(true, state); }));
        // The drag is dropped with the frame: the status line says so, and why.
        const QString why =
            state == State::LOCKED
                ? "The layer was locked: its transform frame was closed and the move dropped."
                : "The layer was hidden: its transform frame was closed and the move dropped.";
        EXPECT_TRUE(wait_until("the status line's word",
                               [&] {
                                   for (const QList<QVariant>& m : shown)
                                       if (m.value(0).toString() == why)
                                           return true;
                                   return false;
                               }))
            << "the status line did not say: " << why.toStdString();
        Key(Qt::Key_Return);
        const bool open = canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
        if (open)
            Key(Qt::Key_Escape);
        const Look after = Settled(layerId);
        table += std::string(state_name(state)) + (after == before ? " kept" : " MOVED") + " steps " +
                 std::to_string(Steps() - steps) + (open ? " (the frame stayed open)" : "") + "\n";
        EXPECT_EQ(after, before) << "the closed layer moved";
        EXPECT_EQ(Steps(), steps) << "an undo step was added";
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(false, state); }));
        for (int left = Steps() - steps; left > 0; --left) {
            const int now = Steps();
            Key(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(wait_until([&]() { return Steps() < now; }, 60000)) << "undo did nothing";
        }
    }
    std::printf("%s", table.c_str());
}

// What a painter did last before a layer transform: its watercolour stroke, Fast Dry after it, a switch to
// another layer and back, an undo of a stroke.
enum class Before { STROKE, FAST_DRY, SWITCH, UNDO };

struct LockCase {
    Before before = Before::STROKE;
    bool row = true; // the row's padlock; else the panel's Lock button
};

void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << int(c.before) << (c.row ? " the padlock" : " Lock");
}

class LockDuringLayerTransform : public ClosedLayerWindow, public ::testing::WithParamInterface<LockCase> {};

// The first layer's watercolour paint, a layer transform's frame up (Ctrl+T) and dragged by (100, 150),
// then the padlock clicked and Return: the frame ends at the lock and the locked layer's paint stays
// where it was, whatever the painter did before. A window of its own per case, on the artwork the program
// starts with: the first lock after the start is the one that counts.
TEST_P(LockDuringLayerTransform, TheLockEndsTheFrameAndReturnMovesNothing)
{
    const LockCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(true));
    layerId = CurrentId();
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    Drag(QPointF(500, 600), QPointF(1100, 600));
    switch (c.before) {
    case Before::STROKE:
        break;
    case Before::FAST_DRY:
        Settled(layerId);
        ASSERT_NO_FATAL_FAILURE(ClickButton("buttonFastDry"));
        break;
    case Before::SWITCH: {
        Settled(layerId);
        // New Layer makes the new one current; its row's click and the first one's switch there and back.
        const int layers = LayerCount();
        ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNew"));
        ASSERT_TRUE(wait_until("the new layer", [&] { return LayerCount() == layers + 1; }));
        const int other = CurrentId();
        ASSERT_NE(other, layerId);
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(layerId), 2));
        ASSERT_TRUE(wait_until("the first layer to be current", [&] { return CurrentId() == layerId; }));
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(other), 2));
        ASSERT_TRUE(wait_until("the new layer to be current", [&] { return CurrentId() == other; }));
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(layerId), 2));
        ASSERT_TRUE(
            wait_until("the first layer to be current again", [&] { return CurrentId() == layerId; }));
        break;
    }
    case Before::UNDO: {
        Settled(layerId);
        Drag(QPointF(500, 900), QPointF(1100, 900));
        Settled(layerId);
        const int now = Steps();
        Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(wait_until("the undo of the second stroke", [&] { return Steps() < now; }));
        break;
    }
    }
    Settled(layerId);
    const Paint unmoved = PaintOf(layerId);
    ASSERT_GT(unmoved.count, 1000) << "nothing painted";
    const int steps = Steps();
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Ctrl+T's frame", [&] {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }));
    Drag(QPointF(800, 600), QPointF(900, 750));
    ASSERT_TRUE(painter_caught_up(painter));
    window.statusBar()->clearMessage();
    QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
    if (c.row)
        ASSERT_NO_FATAL_FAILURE(Toggle(State::LOCKED));
    else
        ASSERT_NO_FATAL_FAILURE(ClickButton("buttonLock"));
    ASSERT_TRUE(wait_until("the layer to be locked", [&] { return IsInState(true, State::LOCKED); }));
    const QString why = "The layer was locked: its transform frame was closed and the move dropped.";
    EXPECT_TRUE(wait_until("the status line's word", [&] {
        for (const QList<QVariant>& m : shown)
            if (m.value(0).toString() == why)
                return true;
        return false;
    })) << "the status line did not say why the frame closed";
    const bool open = canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    Key(Qt::Key_Return);
    Settled(layerId);
    const Paint after = PaintOf(layerId);
    window.grab().save(test_support::output_dir() + "/lock_during_layer_transform_" +
                       QString::number(int(c.before)) + (c.row ? "_row" : "_button") + ".png");
    EXPECT_FALSE(open) << "the lock left the frame up";
    // The drag was by (100, 150): a move shows as a shift of the paint's centre of that size.
    EXPECT_LT(std::hypot(after.x - unmoved.x, after.y - unmoved.y), 10.0)
        << "Return moved the locked layer's paint from (" << unmoved.x << ", " << unmoved.y << ") to ("
        << after.x << ", " << after.y << ")";
    EXPECT_GT(after.count, unmoved.count / 2) << "the paint went";
    EXPECT_EQ(Steps(), steps) << "an undo step was added";
}

std::string lock_case_name(const ::testing::TestParamInfo<LockCase>& info)
{
    static const char* const names[] = {"Stroke", "FastDry", "LayerSwitch", "Undo"};
    return std::string(names[int(info.param.before)]) + (info.param.row ? "ThenThePadlock" : "ThenLock");
}

INSTANTIATE_TEST_SUITE_P(AfterEachLastAction, LockDuringLayerTransform,
                         ::testing::Values(LockCase{Before::STROKE, true}, LockCase{Before::STROKE, false},
                                           LockCase{Before::FAST_DRY, true},
                                           LockCase{Before::FAST_DRY, false}, LockCase{Before::SWITCH, true},
                                           LockCase{Before::SWITCH, false}, LockCase{Before::UNDO, true},
                                           LockCase{Before::UNDO, false}),
                         lock_case_name);

class ClosedLayerStrokes : public ClosedLayerWindow, public ::testing::WithParamInterface<Kind> {};

// A stroke of every brush and tool of the Tools panel (and the layer's own brush: Vorle, Norvalux) on a
// locked and on a hidden layer of each kind: nothing changes, the status line says why in the words Del,
// Cut and Clear use, and the cursor over the canvas keeps its padlock or its closed eye.
TEST_P(ClosedLayerStrokes, AStrokeOnALockedOrHiddenLayerSaysWhy)
{
    const Kind kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(kind));
    const std::vector<ToolId::Enum> tools = {
        ToolId::AQUARELLE_PAINT_WATERCOLOR,
        ToolId::AQUARELLE_PAINT_ACRYLIC,
        ToolId::AQUARELLE_PAINT_INK,
        ToolId::AQUARELLE_PAINT_MARKER,
        ToolId::AQUARELLE_PAINT_PASTEL,
        ToolId::AQUARELLE_PAINT_PENCIL,
        ToolId::AQUARELLE_PAINT_AIRBRUSH,
        ToolId::AQUARELLE_SMUDGE,
        ToolId::AQUARELLE_BLEND,
        ToolId::AQUARELLE_WET,
        ToolId::AQUARELLE_DRY,
        ToolId::AQUARELLE_ERASER,
        ToolId::AQUARELLE_BLOW,
    };
    // The layer's own brush first (NONE: the one the layer kind chose), while no tool was clicked.
    std::vector<std::pair<State, ToolId::Enum>> rows;
    if (kind == Kind::VECTOR || kind == Kind::CORONA)
        for (State state : {State::LOCKED, State::HIDDEN})
            rows.push_back({state, ToolId::NONE});
    for (State state : {State::LOCKED, State::HIDDEN})
        for (ToolId::Enum tool : tools)
            rows.push_back({state, tool});
    std::string table;
    for (const auto& entry : rows) {
        const State state = entry.first;
        const ToolId::Enum tool = entry.second;
        const std::string row = std::string(kind_name(kind)) + " " + state_name(state) + " " +
                                (tool == ToolId::NONE ? std::string("the layer's own brush")
                                                      : Tool::GetToolName(tool).toStdString());
        SCOPED_TRACE(row);
        if (tool != ToolId::NONE) {
            ASSERT_NO_FATAL_FAILURE(ClickToolButton(tool));
        }
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until("the layer to close", [&] { return IsInState(true, state); }));
        const Look before = Settled(layerId);
        const int steps = Steps();
        window.statusBar()->clearMessage();
        QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
        // Away from the corona layer's field handles, which answer a press of their own.
        Drag(QPointF(60, 340), QPointF(540, 360), 8);
        ASSERT_TRUE(painter_caught_up(painter));
        const auto said = [&] {
            for (const QList<QVariant>& m : shown)
                if (m.value(0).toString() == refused(state))
                    return true;
            return false;
        };
        const bool told = wait_until("the status line's word", said, 60000);
        const Look after = Settled(layerId);
        canvas->UpdateCursor();
        const int cursor = canvas->GetCursorId();
        const bool sign = state == State::LOCKED
                              ? cursor == CursorId::LAYER_LOCKED || cursor == CursorId::LAYER_LOCKED_ALT
                              : cursor == CursorId::EYE_INVISIBLE || cursor == CursorId::EYE_INVISIBLE_ALT;
        QStringList words;
        for (const QList<QVariant>& m : shown)
            if (!m.value(0).toString().isEmpty())
                words << m.value(0).toString();
        char line[400];
        std::snprintf(line, sizeof line, "%-44s %-8s steps %+d  cursor %2d  said: %s\n", row.c_str(),
                      after != before ? "CHANGED" : "kept", Steps() - steps, cursor,
                      words.join(" | ").toStdString().c_str());
        table += line;
        EXPECT_TRUE(told) << "the status line did not say: " << refused(state).toStdString()
                          << "; it said: " << words.join(" | ").toStdString();
        EXPECT_EQ(after, before) << "the closed layer changed";
        EXPECT_EQ(Steps(), steps) << "an undo step was added";
        EXPECT_TRUE(sign) << "the cursor lost its sign: " << cursor;
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until("the layer to open again", [&] { return IsInState(false, state); }));
    }
    std::printf("%s", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryLayerKind, ClosedLayerStrokes,
                         ::testing::Values(Kind::BITMAP, Kind::FLUID, Kind::VECTOR, Kind::CORONA),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = kind_name(info.param);
                             name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });

// Wet the Layer, Dry the Layer and Fast Dry, by the Layers panel's buttons and by the keys (the wet and dry
// keys given keys as the Keyboard page gives them), with each layer kind current, open, locked and hidden.
// On the open fluid layer each acts and is one undo step; elsewhere the status line says why and the
// watercolour layer the simulation still follows keeps its paint. F (Fast Dry) asks no layer. One window
// per kind: a watercolour layer first, then the kind's own layer current.
class ClosedLayerWater : public ClosedLayerWindow, public ::testing::WithParamInterface<Kind> {};

TEST_P(ClosedLayerWater, TheWaterCommandsActOnTheChosenFluidLayerOnlyAndUndo)
{
    const Kind chosen = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    KeyboardActionManager& keys = KeyboardActionManager::Instance();
    const KeyboardActionManager::ActionPtr wet = keys.GetAction("wet_layer");
    const KeyboardActionManager::ActionPtr dry = keys.GetAction("dry_layer");
    ASSERT_TRUE(wet && dry);
    wet->SetShortcut("Ctrl+Alt+Shift+F9", false);
    dry->SetShortcut("Ctrl+Alt+Shift+F10", false);
    struct Unbind {
        KeyboardActionManager::ActionPtr a, b;
        ~Unbind()
        {
            a->SetShortcut("", false);
            b->SetShortcut("", false);
        }
    } unbind{wet, dry};
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::FLUID));
    const int fluid = layerId;
    std::vector<std::pair<Kind, int>> layers = {{Kind::FLUID, fluid}};
    if (chosen != Kind::FLUID) {
        ASSERT_NO_FATAL_FAILURE(MakeLayer(chosen));
        layers = {{chosen, layerId}};
    }
    const Qt::KeyboardModifiers three = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    struct WaterRoad {
        const char* name;
        std::function<void(ClosedLayerWindow&)> take;
        bool gated;
    };
    const std::vector<WaterRoad> roads = {
        {"the Wet the Layer button", [](ClosedLayerWindow& w) { w.ClickButton("buttonWetAll"); }, true},
        {"the Dry the Layer button", [](ClosedLayerWindow& w) { w.ClickButton("buttonDryAll"); }, true},
        {"the Fast Dry button", [](ClosedLayerWindow& w) { w.ClickButton("buttonFastDry"); }, true},
        {"the Wet the Layer key", [three](ClosedLayerWindow& w) { w.Key(Qt::Key_F9, three); }, true},
        {"the Dry the Layer key", [three](ClosedLayerWindow& w) { w.Key(Qt::Key_F10, three); }, true},
        {"F (Fast Dry)", [](ClosedLayerWindow& w) { w.Key(Qt::Key_F); }, false},
    };
    const QString notFluid = "Wetting and drying work on fluid layers only.";
    const QStringList refusals = {notFluid, "The layer is locked.", "The layer is hidden."};
    std::string table;
    for (const auto& layer : layers) {
        for (int closed = 0; closed < 3; ++closed) {
            const Kind kind = layer.first;
            layerId = layer.second;
            ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(layerId), 2));
            ASSERT_TRUE(wait_until("the layer to be current", [&] { return CurrentId() == layerId; }));
            const State state = closed == 2 ? State::HIDDEN : State::LOCKED;
            const std::string kindText =
                std::string(kind_name(kind)) + " " + (closed == 0 ? "open" : state_name(state));
            const bool acts = kind == Kind::FLUID && closed == 0;
            if (closed > 0) {
                ASSERT_NO_FATAL_FAILURE(Toggle(state));
                ASSERT_TRUE(wait_until("the layer to close", [&] { return IsInState(true, state); }));
            }
            for (const WaterRoad& road : roads) {
                const std::string row = kindText + ", " + road.name;
                SCOPED_TRACE(row);
                if (acts) {
                    // Fresh wet paint, for the command to have water to change; its own step first.
                    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
                    const int before = Steps();
                    Drag(QPointF(220, 200), QPointF(400, 210));
                    ASSERT_TRUE(painter_caught_up(painter));
                    ASSERT_TRUE(wait_until("the stroke's step", [&] { return Steps() == before + 1; }));
                }
                const Look followed = acts ? Look() : Settled(fluid);
                const int steps = Steps();
                window.statusBar()->clearMessage();
                QSignalSpy shown(window.statusBar(), &QStatusBar::messageChanged);
                ASSERT_NO_FATAL_FAILURE(road.take(*this));
                ASSERT_TRUE(painter_caught_up(painter));
                QString why;
                if (road.gated && !acts)
                    why = kind != Kind::FLUID ? notFluid : refusals[closed];
                const auto words = [&] {
                    QStringList said;
                    for (const QList<QVariant>& m : shown)
                        if (!m.value(0).toString().isEmpty())
                            said << m.value(0).toString();
                    return said;
                };
                bool ok = true;
                if (!why.isEmpty())
                    ok = wait_until("the status line's word", [&] { return words().contains(why); });
                else if (acts)
                    ok = wait_until("the command's undo step", [&] { return Steps() == steps + 1; });
                const int added = Steps() - steps;
                bool kept = true;
                if (!acts) {
                    kept = Settled(fluid) == followed;
                } else {
                    Settled(fluid);
                }
                QStringList said = words();
                for (const QString& r : refusals)
                    if (why.isEmpty() && said.contains(r))
                        ok = false;
                char line[400];
                std::snprintf(line, sizeof line, "%-52s steps %+d  %-22s said: %s%s\n", row.c_str(), added,
                              acts   ? ""
                              : kept ? "the fluid kept"
                                     : "the fluid CHANGED",
                              said.join(" | ").toStdString().c_str(), ok ? "" : "  <-- wrong");
                table += line;
                EXPECT_TRUE(ok) << "said: " << said.join(" | ").toStdString();
                if (acts) {
                    EXPECT_EQ(added, 1) << "no undo step";
                    const int now = Steps();
                    Key(Qt::Key_Z, Qt::ControlModifier);
                    EXPECT_TRUE(wait_until("the undo of the command", [&] { return Steps() == now - 1; }));
                } else if (road.gated) {
                    EXPECT_EQ(added, 0) << "a refused command added an undo step";
                    EXPECT_TRUE(kept) << "the watercolour layer changed though another layer was chosen";
                }
            }
            if (acts) {
                // Dry, so that the rows after it find the watercolour layer at rest: the drying goes on
                // over passes, and a picture that reads the same for a few passes may still be drying.
                ASSERT_NO_FATAL_FAILURE(ClickButton("buttonDryAll"));
                ASSERT_TRUE(wait_until("the watercolour to dry", [&] {
                    bool dry = false;
                    in_painter(window, [&dry](Painter* p) {
                        FluidEngine* engine = p->GetFluid() ? p->GetFluid()->GetEngine() : nullptr;
                        dry = engine && engine->IsDry();
                    });
                    return dry;
                }));
                Settled(fluid);
            }
            if (closed > 0) {
                ASSERT_NO_FATAL_FAILURE(Toggle(state));
                ASSERT_TRUE(wait_until("the layer to open again", [&] { return IsInState(false, state); }));
            }
        }
    }
    std::printf("%s", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryLayerKind, ClosedLayerWater,
                         ::testing::Values(Kind::FLUID, Kind::BITMAP, Kind::VECTOR, Kind::CORONA),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = kind_name(info.param);
                             name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });
// The preview's frames are pictures of the layers as they were composed: hiding the corona layer with its
// row's eye drops them, so a step to a keyed frame shows the layer hidden, not the picture the preview took
// of it (it played on over the hidden layer). Judged on the screen's pixels over the canvas.
TEST_F(ClosedLayerWindow, HidingACoronaLayerDropsThePreviewFramesThatShowIt)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::CORONA));
    in_painter(window, [&](Painter* p) {
        if (auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetLayerById(layerId)))
            layer->GetCoronaFields()
                ->GetParameters()
                .GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)
                ->SetValueOutClamped(40);
    });
    AnimationManager& store = AnimationManager::Instance();
    const int a = store.min + kKeyA;
    const int b = store.min + kKeyB;
    const auto shot = [&] {
        const QRect view(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, view.x(), view.y(), view.width(), view.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto differing = [](const QImage& x, const QImage& y) {
        int n = 0;
        for (int row = 0; row < std::min(x.height(), y.height()); ++row)
            for (int col = 0; col < std::min(x.width(), y.width()); ++col) {
                const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
                n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                                 std::abs(qBlue(p) - qBlue(q)) >
                             24
                         ? 1
                         : 0;
            }
        return n;
    };
    // What the canvas shows with the layer hidden: the layers below it.
    ASSERT_NO_FATAL_FAILURE(ClickRuler(a, false));
    ASSERT_NO_FATAL_FAILURE(Toggle(State::HIDDEN));
    ASSERT_TRUE(wait_until([&] { return IsInState(true, State::HIDDEN); }));
    ASSERT_TRUE(wait_passes(painter, 5));
    const QImage hidden = shot();
    ASSERT_NO_FATAL_FAILURE(Toggle(State::HIDDEN));
    ASSERT_TRUE(wait_until([&] { return IsInState(false, State::HIDDEN); }));
    QSignalSpy modes(window.GetTimelineDock(), &TimelineDock::RenderModeChanged);
    Key(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(wait_until(
        "the preview's end", [&] { return modes.count() >= 2 && !store.renderMode; }, 300000));
    ASSERT_TRUE(store.IsFrameCached(a));
    ASSERT_NO_FATAL_FAILURE(ClickRuler(b, false));
    ASSERT_NO_FATAL_FAILURE(ClickRuler(a, false));
    ASSERT_TRUE(wait_until("the preview's frame shown", [&] { return store.showCachedFrame.load(); }));
    ASSERT_TRUE(wait_until("the corona layer in the frame", [&] { return differing(shot(), hidden) > 2000; }))
        << differing(shot(), hidden) << " pixels differ from the hidden layer's look";
    ASSERT_NO_FATAL_FAILURE(Toggle(State::HIDDEN));
    ASSERT_TRUE(wait_until([&] { return IsInState(true, State::HIDDEN); }));
    ASSERT_NO_FATAL_FAILURE(ClickRuler(b, false));
    ASSERT_NO_FATAL_FAILURE(ClickRuler(a, false));
    EXPECT_TRUE(wait_until("the hidden layer's look", [&] { return differing(shot(), hidden) < 100; }))
        << differing(shot(), hidden) << " pixels still show the hidden layer";
    EXPECT_FALSE(store.IsFrameCached(a)) << "the preview's frame of the shown layer is kept";
    shot().save(test_support::output_dir() + "/closed_corona_preview_dropped.png");
}

// Showing the keys only reads them: with the corona layer locked or hidden, a move to another keyed frame
// renders that frame on the layer, and Render Animation Preview (Ctrl+Alt+R) renders every frame into the
// preview, whose frames show the animation.
TEST_F(ClosedLayerWindow, ALockedOrHiddenCoronaLayerStillShowsItsAnimation)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::CORONA));
    // Frames of a few iterations, as a file could hold, keep the preview short.
    in_painter(window, [&](Painter* p) {
        if (auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetLayerById(layerId))) {
            int n = 40;
            layer->GetCoronaFields()
                ->GetParameters()
                .GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)
                ->SetValueOutClamped(n);
        }
    });
    AnimationManager& store = AnimationManager::Instance();
    const int a = store.min + kKeyA;
    const int b = store.min + kKeyB;
    QSignalSpy modes(window.GetTimelineDock(), &TimelineDock::RenderModeChanged);
    std::string table;
    for (State state : {State::LOCKED, State::HIDDEN}) {
        SCOPED_TRACE(state_name(state));
        ASSERT_NO_FATAL_FAILURE(ClickRuler(a, false));
        const QByteArray atA = Settled(layerId).picture;
        ASSERT_NO_FATAL_FAILURE(ClickRuler(b, false));
        const QByteArray atB = Settled(layerId).picture;
        ASSERT_NE(atA, atB) << "the two keyed frames look alike";
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(true, state); }));
        // A move to the other keyed frame shows it.
        ASSERT_NO_FATAL_FAILURE(ClickRuler(a, false));
        const QByteArray shown = Settled(layerId).picture;
        EXPECT_NE(shown, atB) << "the frame change showed the frame before";
        // The preview renders every frame of the keys' span.
        modes.clear();
        Key(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        const bool ended = wait_until([&] { return modes.count() >= 2 && !store.renderMode; }, 300000);
        EXPECT_TRUE(ended) << "the preview did not end";
        int cached = 0;
        for (int f = a; f <= b; ++f)
            cached += store.IsFrameCached(f) ? 1 : 0;
        EXPECT_EQ(cached, b - a + 1) << "frames left unrendered";
        // The preview's frames, as the canvas shows them: the locked layer moves between the keys.
        std::vector<QImage> frames;
        for (int f : {a, b}) {
            ASSERT_NO_FATAL_FAILURE(ClickRuler(f, false));
            ASSERT_TRUE(wait_until([&] { return store.showCachedFrame.load(); }));
            frames.push_back(store.GetCachedCurrentFrame().toImage());
        }
        ASSERT_FALSE(frames[0].isNull());
        frames[0].save(test_support::output_dir() + "/closed_corona_preview_" + state_name(state) + "_a.png");
        frames[1].save(test_support::output_dir() + "/closed_corona_preview_" + state_name(state) + "_b.png");
        if (state == State::LOCKED) {
            EXPECT_NE(frames[0], frames[1]) << "the preview shows no animation";
        }
        table += std::string(state_name(state)) + (shown != atB ? " frame shown" : " FRAME NOT SHOWN") +
                 " cached " + std::to_string(cached) + "/" + std::to_string(b - a + 1) +
                 (frames[0] != frames[1] ? " moving" : " still") + "\n";
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until([&] { return IsInState(false, state); }));
        // The open layer's key at b changed: the frames it reaches render again in the next preview.
        ASSERT_NO_FATAL_FAILURE(ClickRuler(b, false));
        Settled(layerId);
        Key(Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_NO_FATAL_FAILURE(ClickButton("buttonAddKeyframe"));
        Settled(layerId);
    }
    std::printf("%s", table.c_str());
}

namespace {

// The tool a user sees chosen (the Tools panel's checked button, none for a brush it has no button for;
// the Properties dock's title) beside the one acting on the canvas (the painter's).
struct ToolSeen {
    ToolId::Enum button = ToolId::NONE;
    QString title;
    ToolId::Enum acting = ToolId::NONE;
};

std::ostream& operator<<(std::ostream& out, const ToolSeen& s)
{
    return out << "button " << Tool::GetToolName(s.button).toStdString() << ", dock \""
               << s.title.toStdString() << "\", acting " << Tool::GetToolName(s.acting).toStdString();
}

class ToolShownWindow : public ClosedLayerWindow {
public:
    ToolSeen Seen()
    {
        ToolSeen seen;
        PanelBrushes* brushes = window.GetBrushesPanel();
        for (int i = 0; i < ToolId::kCount && brushes; ++i)
            if (QPushButton* b = brushes->GetButton(ToolId::Enum(i)))
                if (b->isChecked())
                    seen.button = ToolId::Enum(i);
        if (TitlebarWidget* bar = TitlebarWidget::OfDockAround(window.GetControlsPanel()))
            seen.title = bar->GetTitle();
        in_painter(window, [&](Painter* p) { seen.acting = p->GetToolManager()->GetCurrentToolId(); });
        return seen;
    }
    // Waits until the acting tool is the one wanted and both panels show it.
    ::testing::AssertionResult Shows(ToolId::Enum wanted)
    {
        PanelBrushes* brushes = window.GetBrushesPanel();
        const ToolId::Enum button = brushes && brushes->GetButton(wanted) ? wanted : ToolId::NONE;
        ToolSeen seen;
        const bool agree = wait_until("the tool to show and act", [&] {
            EXPECT_TRUE(painter_caught_up(painter));
            QCoreApplication::processEvents();
            seen = Seen();
            return seen.acting == wanted && seen.button == button && seen.title == Tool::GetToolName(wanted);
        });
        if (agree)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "wanted " << Tool::GetToolName(wanted).toStdString() << ": " << seen;
    }
    // The status line's texts from now until `Told` finds the one wanted.
    void WatchStatus()
    {
        window.statusBar()->clearMessage();
        status = std::make_unique<QSignalSpy>(window.statusBar(), &QStatusBar::messageChanged);
    }
    // Waits until the status line says the text; else names what it said.
    ::testing::AssertionResult Told(const QString& text)
    {
        const bool said = wait_until("the status line's word", [&] {
            for (const QList<QVariant>& m : *status)
                if (m.value(0).toString() == text)
                    return true;
            return false;
        });
        if (said)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status line said: " << Words().toStdString();
    }
    // A tap of Shift, which lends the Blow tool while it is held: then `Shows`, and no box came up.
    ::testing::AssertionResult ShowsAfterAShiftTap(ToolId::Enum wanted)
    {
        test_support::MessageRecorder messages;
        Key(Qt::Key_Shift);
        ::testing::AssertionResult shown = Shows(wanted);
        if (messages.messages.isEmpty())
            return shown;
        return ::testing::AssertionFailure() << (shown ? "" : std::string(shown.message()) + ", ")
                                             << "a box: " << messages.messages.join(" | ").toStdString();
    }
    QString Words() const
    {
        QStringList words;
        for (const QList<QVariant>& m : *status)
            if (!m.value(0).toString().isEmpty())
                words << m.value(0).toString();
        return words.join(" | ");
    }
    bool LayerFrameOpen() const
    {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }
    int PathMode() const { return canvas->GetPathEditor() ? canvas->GetPathEditor()->GetMode() : -1; }
    void Shoot(const std::string& name)
    {
        window.grab().save(test_support::output_dir() + "/" + QString::fromStdString(name) + ".png");
    }

    std::unique_ptr<QSignalSpy> status;
};

} // namespace

// The transform tool chosen on a corona layer, by each of its roads: the status line says why nothing is
// framed, and the corona brush, which acts on the layer again, is what both panels show (the Tools panel
// has no button for it: none shows checked).
TEST_F(ToolShownWindow, TheTransformToolOnACoronaLayerSaysWhyAndShowsTheBrushThatActs)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::CORONA));
    ASSERT_TRUE(Shows(ToolId::CORONA));
    const char* const why = "A corona layer is drawn from its fields and cannot be transformed.";
    struct Road {
        const char* name;
        const char* shot;
        std::function<void()> take;
    };
    const Road roads[] = {
        {"the T key", "t", [&] { Key(Qt::Key_T); }},
        {"Ctrl+T", "ctrl_t", [&] { Key(Qt::Key_T, Qt::ControlModifier); }},
        {"the Tools panel's Transform button", "button", [&] { ClickToolButton(ToolId::TRANSFORM); }},
    };
    std::string table;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const Look before = Settled(layerId);
        WatchStatus();
        ASSERT_NO_FATAL_FAILURE(road.take());
        const ::testing::AssertionResult told = Told(why);
        const ::testing::AssertionResult shown = Shows(ToolId::CORONA);
        table += std::string(road.name) + ": " + (told ? "told" : "SILENT") + ", " +
                 (shown ? std::string("corona brush shown") : std::string(shown.message())) + "\n";
        EXPECT_TRUE(told);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(LayerFrameOpen()) << "a frame opened";
        EXPECT_EQ(Settled(layerId), before) << "the fields changed";
        Shoot(std::string("tool_shown_corona_") + road.shot);
    }
    std::printf("%s", table.c_str());
}

// A vector stroke framed by T, then Layer > Convert to Bitmap: the transform goes on with the bitmap layer
// (its frame opens), and its Cancel gives back the tool chosen before the vector layer, as a switch to a
// bitmap layer would: both panels show it and a drag is that tool's (the status line names it).
TEST_F(ToolShownWindow, ConvertToBitmapUnderTheTransformToolThenCancelGivesBackAToolTheLayerTakes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_ACRYLIC));
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::VECTOR));
    ASSERT_TRUE(Shows(ToolId::VORLE));
    Key(Qt::Key_T);
    ASSERT_TRUE(wait_until("the stroke's frame", [&] { return PathMode() == VectorPathEditor::TRANSFORM; }));
    ASSERT_TRUE(Shows(ToolId::TRANSFORM));
    ASSERT_NO_FATAL_FAILURE(ChooseMenu("&Layer", "menuLayers_convert_to_bitmap"));
    ASSERT_TRUE(wait_until([&] { return LayerTypeOf(CurrentId()) == int(LayerType::BITMAP); }, 60000));
    layerId = CurrentId();
    ASSERT_TRUE(wait_until("the bitmap layer's frame", [&] { return LayerFrameOpen(); }));
    ASSERT_TRUE(Shows(ToolId::TRANSFORM));
    const Look before = Settled(layerId);
    // The frame's own Cancel, under the canvas.
    QPushButton* cancel = nullptr;
    for (QPushButton* b : canvas->findChildren<QPushButton*>())
        if (b->text() == "Cancel" && b->isVisible())
            cancel = b;
    ASSERT_NE(cancel, nullptr) << "no Cancel shows";
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the frame to close", [&] { return !LayerFrameOpen(); }));
    EXPECT_TRUE(Shows(ToolId::AQUARELLE_PAINT_ACRYLIC));
    Shoot("tool_shown_converted_cancelled");
    WatchStatus();
    Drag(QPointF(100, 300), QPointF(500, 320));
    const QString acts =
        "Acrylic does nothing on a bitmap layer: the watercolour tools work on fluid layers only.";
    EXPECT_TRUE(Told(acts));
    EXPECT_EQ(Settled(layerId), before);
}

// A vector stroke framed by T, then its row's padlock or eye: the frame ends, as a layer transform's does,
// and the Vorle brush is back in both panels; a drag says why nothing is drawn, an arrow key moves nothing,
// and a tap of Shift (which lends the Blow tool while held) gives the Vorle brush back without a box.
TEST_F(ToolShownWindow, AStrokeFrameEndsAtTheLockOrTheEyeAndAShiftTapLeavesTheVorleBrush)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::VECTOR));
    std::string table;
    for (State state : {State::LOCKED, State::HIDDEN}) {
        SCOPED_TRACE(state_name(state));
        ASSERT_TRUE(Shows(ToolId::VORLE));
        Key(Qt::Key_T);
        ASSERT_TRUE(
            wait_until("the stroke's frame", [&] { return PathMode() == VectorPathEditor::TRANSFORM; }));
        ASSERT_TRUE(Shows(ToolId::TRANSFORM));
        const Look before = Settled(layerId);
        const int steps = Steps();
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until("the layer to close", [&] { return IsInState(true, state); }));
        const ::testing::AssertionResult back = Shows(ToolId::VORLE);
        EXPECT_TRUE(back);
        EXPECT_NE(PathMode(), VectorPathEditor::TRANSFORM) << "the stroke's frame stayed";
        Shoot(std::string("tool_shown_stroke_frame_") + state_name(state));
        WatchStatus();
        Drag(QPointF(200, 190), QPointF(260, 260));
        const ::testing::AssertionResult told = Told(refused(state));
        EXPECT_TRUE(told);
        Key(Qt::Key_Up);
        EXPECT_EQ(Settled(layerId), before) << "the closed layer changed";
        EXPECT_EQ(Steps(), steps) << "an undo step was added";
        const ::testing::AssertionResult afterShift = ShowsAfterAShiftTap(ToolId::VORLE);
        EXPECT_TRUE(afterShift) << "after a Shift tap";
        table += std::string(state_name(state)) + ": " + (back ? "Vorle back" : back.message()) + ", " +
                 (told ? "told" : "SILENT") + ", after Shift " +
                 (afterShift ? std::string("Vorle") : std::string(afterShift.message())) + "\n";
        ASSERT_NO_FATAL_FAILURE(Toggle(state));
        ASSERT_TRUE(wait_until("the layer to open again", [&] { return IsInState(false, state); }));
    }
    std::printf("%s", table.c_str());
}

// A layer transform open on one layer and a locked layer picked in the Layers list: the frame cannot go on
// there, so the status line says so and the tool chosen before the transform is back in both panels; a
// Shift tap then lends the Blow tool and gives that tool back.
TEST_F(ToolShownWindow, PickingALockedLayerUnderTheTransformToolSaysWhyAndGivesTheToolBack)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const int locked = CurrentId();
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_ACRYLIC));
    Drag(QPointF(100, 100), QPointF(500, 120));
    Settled(locked);
    layerId = locked;
    ASSERT_NO_FATAL_FAILURE(Toggle(State::LOCKED));
    ASSERT_TRUE(wait_until("the first layer to lock", [&] { return IsInState(true, State::LOCKED); }));
    const int layers = LayerCount();
    ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNew"));
    ASSERT_TRUE(wait_until("the new layer", [&] { return LayerCount() == layers + 1; }));
    const int open = CurrentId();
    ASSERT_NE(open, locked);
    Drag(QPointF(100, 300), QPointF(500, 320));
    Settled(open);
    ASSERT_TRUE(Shows(ToolId::AQUARELLE_PAINT_ACRYLIC));
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Ctrl+T's frame", [&] { return LayerFrameOpen(); }));
    ASSERT_TRUE(Shows(ToolId::TRANSFORM));
    const Look before = Settled(locked);
    WatchStatus();
    ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(locked), 2));
    ASSERT_TRUE(wait_until("the locked layer to be current", [&] { return CurrentId() == locked; }));
    EXPECT_TRUE(Told(not_transformed(State::LOCKED)));
    EXPECT_TRUE(Shows(ToolId::AQUARELLE_PAINT_ACRYLIC));
    EXPECT_FALSE(LayerFrameOpen());
    Shoot("tool_shown_locked_layer_picked");
    EXPECT_TRUE(ShowsAfterAShiftTap(ToolId::AQUARELLE_PAINT_ACRYLIC)) << "after a Shift tap";
    EXPECT_EQ(Settled(locked), before) << "the locked layer changed";
}

namespace {

// Layer > Path Editor's entries as the menu holds them.
struct PathMenuEntry {
    const char* name;
    const char* id;
    int mode;
};

const PathMenuEntry kFrameModes[] = {
    {"Transform Stroke", "menuLayers_path_transform", VectorPathEditor::TRANSFORM},
    {"Transform Stroke Strings", "menuLayers_path_transform_strings", VectorPathEditor::TRANSFORM_STRINGS},
};

class PathMenuWindow : public ToolShownWindow {
public:
    // A vector layer with two strokes of the Vorle brush, the second one picked.
    void TwoStrokes()
    {
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::VECTOR));
        Drag(QPointF(140, 280), QPointF(460, 330));
        ASSERT_TRUE(wait_until("the second stroke", [&] { return Settled(layerId).strokes == 2; }));
        ASSERT_TRUE(Shows(ToolId::VORLE));
    }
    void Choose(const char* id)
    {
        ASSERT_TRUE(Activate());
        QAction* entry = main_window_test::menu_action(window, id);
        ASSERT_NE(entry, nullptr) << id;
        ASSERT_TRUE(entry->isEnabled()) << id;
        entry->trigger();
        ASSERT_TRUE(painter_caught_up(painter));
        QCoreApplication::processEvents();
    }
    // The strokes' control points, as text.
    QString Points()
    {
        QString text;
        in_painter(window, [&](Painter* p) {
            if (auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetLayerById(layerId)))
                for (const EditorPath& stroke : layer->GetStrokes()) {
                    for (const PathPoint& point : stroke.GetPoints())
                        text += QString("%1,%2 ").arg(double(point.x)).arg(double(point.y));
                    text += "| ";
                }
        });
        return text;
    }
    // The handles of a stroke's frame drawn on the canvas: the editor paints the bound frame of its mode.
    bool FrameDrawn() const
    {
        QCoreApplication::processEvents();
        return canvas->GetPathEditor() && canvas->GetPathEditor()->GetModeFrame() != nullptr;
    }
    // The frame and the mode settled after the painter ran past the input.
    bool NoFrame()
    {
        EXPECT_TRUE(painter_caught_up(painter));
        EXPECT_TRUE(wait_passes(painter, 3));
        return !FrameDrawn();
    }
};

} // namespace

// Layer > Path Editor > Transform Stroke (Strings) on a locked or hidden vector layer: as on the T key's
// road, no frame shows, the status line says why and the Vorle brush stays in its mode; a drag there moves
// nothing; Esc leaves nothing behind, and opening the layer again shows no frame either.
TEST_F(PathMenuWindow, ATransformModeChosenOnALockedOrHiddenVectorLayerShowsNoFrameAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(TwoStrokes());
    std::string table;
    for (const PathMenuEntry& entry : kFrameModes)
        for (State state : {State::LOCKED, State::HIDDEN}) {
            SCOPED_TRACE(std::string(entry.name) + ", " + state_name(state));
            const QString points = Points();
            ASSERT_NO_FATAL_FAILURE(Toggle(state));
            ASSERT_TRUE(wait_until("the layer to close", [&] { return IsInState(true, state); }));
            WatchStatus();
            ASSERT_NO_FATAL_FAILURE(Choose(entry.id));
            const ::testing::AssertionResult told = Told(not_transformed(state));
            EXPECT_TRUE(told);
            const bool framed = !NoFrame();
            EXPECT_FALSE(framed) << "a frame shows on the closed layer";
            EXPECT_EQ(PathMode(), VectorPathEditor::INITIAL) << "the editor left its mode";
            EXPECT_TRUE(Shows(ToolId::VORLE));
            Shoot(std::string("path_menu_refused_") + entry.id + "_" + state_name(state));
            WatchStatus();
            Drag(QPointF(220, 293), QPointF(280, 340));
            EXPECT_TRUE(Told(refused(state)));
            Key(Qt::Key_Escape);
            EXPECT_TRUE(NoFrame()) << "a frame shows after Esc";
            ASSERT_NO_FATAL_FAILURE(Toggle(state));
            ASSERT_TRUE(wait_until("the layer to open again", [&] { return IsInState(false, state); }));
            const bool framedOpen = !NoFrame();
            EXPECT_FALSE(framedOpen) << "a frame shows once the layer is open again";
            EXPECT_EQ(Points(), points) << "the strokes moved";
            table += std::string(entry.name) + ", " + state_name(state) + ": " + (told ? "told" : "SILENT") +
                     (framed ? ", FRAME" : ", no frame") + (framedOpen ? ", FRAME when open\n" : "\n");
            // Back to drawing for the next row, whatever the row left.
            ASSERT_NO_FATAL_FAILURE(Choose("menuLayers_path_draw"));
            ASSERT_TRUE(Shows(ToolId::VORLE));
        }
    std::printf("%s", table.c_str());
}

// Layer > Path Editor > Transform Stroke (Strings) on an open vector layer frames the picked stroke under
// the transform tool, which both panels show as for the T key; Esc, the lock or the eye ends the frame and
// gives back the Vorle brush in the mode it drew in, and a layer opened again shows no frame. Esc ends the
// T key's frame too.
TEST_F(PathMenuWindow, AFrameChosenFromTheMenuEndsAtEscTheLockOrTheEye)
{
    ASSERT_NO_FATAL_FAILURE(TwoStrokes());
    enum class End { ESC, LOCK, EYE };
    const struct {
        const char* name;
        End end;
    } ends[] = {{"Esc", End::ESC}, {"the lock", End::LOCK}, {"the eye", End::EYE}};
    std::string table;
    for (const PathMenuEntry& entry : kFrameModes)
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(entry.name) + ", " + end.name);
            const QString points = Points();
            ASSERT_NO_FATAL_FAILURE(Choose(entry.id));
            ASSERT_TRUE(wait_until("the stroke's frame", [&] { return FrameDrawn(); }));
            EXPECT_EQ(PathMode(), entry.mode);
            const ::testing::AssertionResult asTool = Shows(ToolId::TRANSFORM);
            EXPECT_TRUE(asTool) << "the panels do not show the transform tool";
            Shoot(std::string("path_menu_framed_") + entry.id);
            const State state = end.end == End::EYE ? State::HIDDEN : State::LOCKED;
            if (end.end == End::ESC) {
                Key(Qt::Key_Escape);
            } else {
                ASSERT_NO_FATAL_FAILURE(Toggle(state));
                ASSERT_TRUE(wait_until("the layer to close", [&] { return IsInState(true, state); }));
            }
            const ::testing::AssertionResult back = Shows(ToolId::VORLE);
            EXPECT_TRUE(back);
            const bool framed = !NoFrame();
            EXPECT_FALSE(framed) << "the frame stayed";
            EXPECT_EQ(PathMode(), VectorPathEditor::INITIAL) << "the mode before is not back";
            Shoot(std::string("path_menu_ended_") + entry.id + "_" +
                  (end.end == End::ESC ? "esc" : state_name(state)));
            bool framedOpen = false;
            if (end.end != End::ESC) {
                ASSERT_NO_FATAL_FAILURE(Toggle(state));
                ASSERT_TRUE(wait_until("the layer to open again", [&] { return IsInState(false, state); }));
                framedOpen = !NoFrame();
                EXPECT_FALSE(framedOpen) << "a frame shows once the layer is open again";
            }
            EXPECT_EQ(Points(), points) << "the strokes moved";
            table += std::string(entry.name) + ", " + end.name + ": " +
                     (asTool ? "transform tool shown" : "TRANSFORM TOOL NOT SHOWN") +
                     (back ? ", Vorle back" : ", VORLE NOT BACK") +
                     (framed ? ", FRAME STAYED" : ", frame ended") +
                     (framedOpen ? ", FRAME when open\n" : "\n");
            ASSERT_NO_FATAL_FAILURE(Choose("menuLayers_path_draw"));
            ASSERT_TRUE(Shows(ToolId::VORLE));
        }
    // The T key's frame ends at Esc the same way.
    {
        SCOPED_TRACE("the T key, Esc");
        const QString points = Points();
        Key(Qt::Key_T);
        ASSERT_TRUE(wait_until("the T key's frame", [&] { return FrameDrawn(); }));
        ASSERT_TRUE(Shows(ToolId::TRANSFORM));
        Key(Qt::Key_Escape);
        const ::testing::AssertionResult back = Shows(ToolId::VORLE);
        EXPECT_TRUE(back);
        const bool framed = !NoFrame();
        EXPECT_FALSE(framed) << "the frame stayed";
        EXPECT_EQ(PathMode(), VectorPathEditor::INITIAL) << "the mode before is not back";
        EXPECT_EQ(Points(), points) << "the strokes moved";
        table += std::string("the T key, Esc: ") + (back ? "Vorle back" : "VORLE NOT BACK") +
                 (framed ? ", FRAME STAYED\n" : ", frame ended\n");
    }
    std::printf("%s", table.c_str());
}

// The eye hides a vector layer's picked stroke whole: the path editor draws no line or control points of
// it while the layer is hidden, in the drawing and the point modes, and draws them again once it shows.
TEST_F(PathMenuWindow, AHiddenVectorLayerShowsNoPathOfItsPickedStroke)
{
    ASSERT_NO_FATAL_FAILURE(TwoStrokes());
    // The darkest grey near the picked (second) stroke's line on the canvas as shown.
    const auto darkest = [&] {
        QCoreApplication::processEvents();
        const QImage shown = canvas->grab().toImage();
        int least = 255;
        for (int i = 1; i < 8; ++i) {
            const QPoint at = canvas->mapFrom(&window, At(140 + 320.0 * i / 8, 280 + 50.0 * i / 8));
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    if (shown.valid(at + QPoint(dx, dy)))
                        least = std::min(least, qGray(shown.pixel(at + QPoint(dx, dy))));
        }
        return least;
    };
    const int paper = 200;
    for (const PathMenuEntry& entry : {PathMenuEntry{"Draw Strokes", "menuLayers_path_draw", 0},
                                       PathMenuEntry{"Edit Points", "menuLayers_path_edit", 0}}) {
        SCOPED_TRACE(entry.name);
        ASSERT_NO_FATAL_FAILURE(Choose(entry.id));
        ASSERT_TRUE(wait_passes(painter, 3));
        EXPECT_LT(darkest(), paper) << "neither the stroke nor its path shows";
        ASSERT_NO_FATAL_FAILURE(Toggle(State::HIDDEN));
        ASSERT_TRUE(wait_until("the layer to hide", [&] { return IsInState(true, State::HIDDEN); }));
        ASSERT_TRUE(wait_passes(painter, 3));
        int hidden = 0;
        EXPECT_TRUE(wait_until("the path gone with its layer", [&] { return (hidden = darkest()) >= paper; }))
            << "darkest grey " << hidden;
        Shoot(std::string("path_hidden_") + entry.id);
        ASSERT_NO_FATAL_FAILURE(Toggle(State::HIDDEN));
        ASSERT_TRUE(wait_until("the layer to show", [&] { return IsInState(false, State::HIDDEN); }));
        EXPECT_TRUE(wait_until("the path back", [&] { return darkest() < paper; }));
    }
}

// The point modes of Layer > Path Editor on a locked or hidden vector layer: a drag on the picked stroke
// changes nothing and the status line says why.
TEST_F(PathMenuWindow, APointModeOnALockedOrHiddenVectorLayerChangesNothingAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(TwoStrokes());
    const PathMenuEntry modes[] = {
        {"Edit Points", "menuLayers_path_edit", VectorPathEditor::EDIT},
        {"Soft Edit Points", "menuLayers_path_soft_edit", VectorPathEditor::SOFT_EDIT},
        {"Add or Remove Points", "menuLayers_path_add_remove", VectorPathEditor::ADD_REMOVE},
    };
    for (const PathMenuEntry& entry : modes)
        for (State state : {State::LOCKED, State::HIDDEN}) {
            SCOPED_TRACE(std::string(entry.name) + ", " + state_name(state));
            const QString points = Points();
            const int steps = Steps();
            ASSERT_NO_FATAL_FAILURE(Toggle(state));
            ASSERT_TRUE(wait_until("the layer to close", [&] { return IsInState(true, state); }));
            ASSERT_NO_FATAL_FAILURE(Choose(entry.id));
            WatchStatus();
            // On the picked (second) stroke, then beside it.
            Drag(QPointF(300, 305), QPointF(330, 360));
            EXPECT_TRUE(Told(refused(state)));
            Drag(QPointF(300, 250), QPointF(320, 270));
            ASSERT_TRUE(painter_caught_up(painter));
            EXPECT_EQ(Settled(layerId).strokes, 2);
            EXPECT_EQ(Points(), points) << "the strokes changed";
            EXPECT_EQ(Steps(), steps) << "an undo step was added";
            ASSERT_NO_FATAL_FAILURE(Choose("menuLayers_path_draw"));
            ASSERT_NO_FATAL_FAILURE(Toggle(state));
            ASSERT_TRUE(wait_until("the layer to open again", [&] { return IsInState(false, state); }));
        }
}

namespace {

// Where Lock Transparency is set on the road to a layer transform: before Ctrl+T, or with the frame up.
enum class AlphaLock { BEFORE_THE_FRAME, WITH_THE_FRAME_UP };

struct TransparencyCase {
    Kind kind = Kind::FLUID;
    AlphaLock when = AlphaLock::BEFORE_THE_FRAME;
};

void PrintTo(const TransparencyCase& c, std::ostream* out)
{
    *out << kind_name(c.kind) << (c.when == AlphaLock::BEFORE_THE_FRAME ? ", locked first" : ", frame up");
}

class TransparencyLockWindow : public ToolShownWindow,
                               public ::testing::WithParamInterface<TransparencyCase> {
public:
    // The alpha of every pixel of the layer.
    QByteArray AlphaOf(int id)
    {
        QByteArray alpha;
        in_painter(window, [&](Painter* p) {
            auto* bitmap = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetLayerById(id));
            if (!bitmap)
                return;
            const Image* image = bitmap->GetImage();
            const std::size_t n = std::size_t(image->GetWidth()) * std::size_t(image->GetHeight());
            alpha.resize(int(n));
            for (std::size_t i = 0; i < n; ++i)
                alpha[int(i)] = char(image->GetPixels()[i * 4 + 3]);
        });
        return alpha;
    }
    // The pixels that were transparent and have paint now.
    static long NewlyPainted(const QByteArray& before, const QByteArray& after)
    {
        long n = 0;
        for (int i = 0; i < before.size() && i < after.size(); ++i)
            if (static_cast<unsigned char>(before[i]) <= 8 && static_cast<unsigned char>(after[i]) > 8)
                ++n;
        return n;
    }
    bool AlphaLocked()
    {
        bool locked = false;
        in_painter(window, [&](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetLayerById(layerId))
                locked = l->IsLockedAlpha();
        });
        return locked;
    }
    void LockTransparency()
    {
        ASSERT_NO_FATAL_FAILURE(ClickButton("buttonLockAlpha"));
        ASSERT_TRUE(wait_until("Lock Transparency", [&] { return AlphaLocked(); }));
    }
};

} // namespace

// A watercolour layer's stroke dried with Fast Dry (or a picture layer's, with a selection over it), Lock
// Transparency set with the Layers panel's button, and Ctrl+T, a drag inside the frame and Return, the lock
// set before Ctrl+T or with the frame up: the paint stays where it was, no transparent pixel takes paint,
// no undo step comes, and the user is told why.
TEST_P(TransparencyLockWindow, TheTransformFrameKeepsTheTransparentPartsTransparent)
{
    const TransparencyCase c = GetParam();
    // The drag inside the frame, over the middle of the paint.
    QPointF grab, drop;
    if (c.kind == Kind::FLUID) {
        ASSERT_NO_FATAL_FAILURE(Open(true));
        layerId = CurrentId();
        ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
        Drag(QPointF(500, 600), QPointF(1100, 600));
        Settled(layerId);
        ASSERT_NO_FATAL_FAILURE(ClickButton("buttonFastDry"));
        grab = QPointF(800, 600);
        drop = QPointF(900, 750);
    } else {
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(MakeLayer(c.kind));
        grab = QPointF(300, 200);
        drop = QPointF(360, 260);
    }
    Settled(layerId);
    const Paint unmoved = PaintOf(layerId);
    ASSERT_GT(unmoved.count, 300) << "nothing painted";
    const QByteArray alpha = AlphaOf(layerId);
    const int steps = Steps();
    test_support::MessageRecorder boxes;
    WatchStatus();
    if (c.when == AlphaLock::BEFORE_THE_FRAME) {
        ASSERT_NO_FATAL_FAILURE(LockTransparency());
    }
    Key(Qt::Key_T, Qt::ControlModifier);
    if (c.when == AlphaLock::WITH_THE_FRAME_UP) {
        ASSERT_TRUE(wait_until("Ctrl+T's frame", [&] { return LayerFrameOpen(); }));
        Drag(grab, drop);
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_NO_FATAL_FAILURE(LockTransparency());
        EXPECT_TRUE(Told("The layer's transparency was locked: its transform frame was closed and the move "
                         "dropped."));
        EXPECT_FALSE(LayerFrameOpen()) << "the frame stayed up";
    } else {
        ASSERT_TRUE(wait_passes(painter, 5));
        const QString why = "The current layer's transparency is locked and it cannot be transformed.";
        EXPECT_TRUE(wait_until("the refusal's word", [&] { return boxes.messages.contains(why); }))
            << "told: " << boxes.messages.join(" | ").toStdString() << " / " << Words().toStdString();
        EXPECT_FALSE(LayerFrameOpen()) << "a frame opened";
        Drag(grab, drop);
    }
    Key(Qt::Key_Return);
    Settled(layerId);
    Shoot(std::string("transparency_lock_transform_") + kind_name(c.kind) +
          (c.when == AlphaLock::BEFORE_THE_FRAME ? "_first" : "_frame_up"));
    const Paint after = PaintOf(layerId);
    EXPECT_LT(std::hypot(after.x - unmoved.x, after.y - unmoved.y), 10.0)
        << "the paint moved from (" << unmoved.x << ", " << unmoved.y << ") to (" << after.x << ", "
        << after.y << ")";
    EXPECT_EQ(NewlyPainted(alpha, AlphaOf(layerId)), 0) << "paint went into the transparent parts";
    EXPECT_TRUE(AlphaLocked());
    // Locked first, the drag is the brush's stroke (the tool chosen before comes back), kept off the
    // transparent parts; with the frame up, the drag was the frame's and went with it.
    if (c.when == AlphaLock::WITH_THE_FRAME_UP) {
        EXPECT_EQ(Steps(), steps) << "an undo step was added";
    }
}

std::string transparency_case_name(const ::testing::TestParamInfo<TransparencyCase>& info)
{
    return std::string(info.param.kind == Kind::FLUID ? "Watercolour" : "Picture") +
           (info.param.when == AlphaLock::BEFORE_THE_FRAME ? "LockedFirst" : "LockedWithTheFrameUp");
}

INSTANTIATE_TEST_SUITE_P(EachLayerKind, TransparencyLockWindow,
                         ::testing::Values(TransparencyCase{Kind::FLUID, AlphaLock::BEFORE_THE_FRAME},
                                           TransparencyCase{Kind::FLUID, AlphaLock::WITH_THE_FRAME_UP},
                                           TransparencyCase{Kind::BITMAP, AlphaLock::BEFORE_THE_FRAME},
                                           TransparencyCase{Kind::BITMAP, AlphaLock::WITH_THE_FRAME_UP}),
                         transparency_case_name);

// Layer > Blur and Layer > Glow on a picture layer whose transparency is locked: the status line says why,
// no dialog opens and the picture stays as it was.
TEST_F(TransparencyLockWindow, AFilterOnALayerWithItsTransparencyLockedSaysWhyAndChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(MakeLayer(Kind::BITMAP));
    ASSERT_NO_FATAL_FAILURE(LockTransparency());
    for (const char* entry : {"menuLayers_effect_blur", "menuLayers_effect_glow"}) {
        SCOPED_TRACE(entry);
        const Look before = Settled(layerId);
        const int steps = Steps();
        WatchStatus();
        // A dialog that came up would take the keyboard: Esc closes it, and the test fails below.
        QTimer::singleShot(3000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
        });
        bool dialog = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { dialog = dialog || QApplication::activeModalWidget(); });
        watch.start(20);
        // Dimmed in the open menu (MainWindowLayerMenu): the action itself still refuses with its reason.
        main_window_test::menu_action(window, entry)->trigger();
        ASSERT_TRUE(painter_caught_up(painter));
        EXPECT_TRUE(
            Told("The current layer's transparency is locked, and a filter would paint its transparent "
                 "parts."));
        QTest::qWait(100);
        watch.stop();
        EXPECT_FALSE(dialog) << "the filter's dialog opened";
        EXPECT_EQ(Settled(layerId), before) << "the picture changed";
        EXPECT_EQ(Steps(), steps);
    }
}

// Under the transform tool, a click on the row of a layer whose transparency is locked: as on a locked
// layer, the status line says why no frame opens there, the tool chosen before comes back and the layer's
// picture stays as it was.
TEST_F(TransparencyLockWindow, PickingALayerWithItsTransparencyLockedUnderTheTransformToolSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const int held = CurrentId();
    layerId = held;
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_ACRYLIC));
    Drag(QPointF(100, 100), QPointF(500, 120));
    Settled(held);
    ASSERT_NO_FATAL_FAILURE(LockTransparency());
    const int layers = LayerCount();
    ASSERT_NO_FATAL_FAILURE(ClickButton("buttonNew"));
    ASSERT_TRUE(wait_until("the new layer", [&] { return LayerCount() == layers + 1; }));
    const int open = CurrentId();
    ASSERT_NE(open, held);
    Drag(QPointF(100, 300), QPointF(500, 320));
    Settled(open);
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("Ctrl+T's frame", [&] { return LayerFrameOpen(); }));
    ASSERT_TRUE(Shows(ToolId::TRANSFORM));
    const Look before = Settled(held);
    WatchStatus();
    ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(held), 2));
    ASSERT_TRUE(wait_until("the first layer to be current", [&] { return CurrentId() == held; }));
    EXPECT_TRUE(Told("The current layer's transparency is locked and it cannot be transformed."));
    EXPECT_TRUE(Shows(ToolId::AQUARELLE_PAINT_ACRYLIC));
    EXPECT_FALSE(LayerFrameOpen());
    Shoot("transparency_lock_layer_picked");
    EXPECT_EQ(Settled(held), before) << "the layer changed";
}
