// The corona fields commands of the main window: crop mode, snapping, the layout commands and the
// field path editor, all on the canvas's one corona field editor.
#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "core/lambda_connector.h"
#include "files/file_format_corona.h"
#include "model/animation/animation_manager.h"
#include "model/corona/corona_fields.h"
#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/curve_editor.h"
#include "qt/canvas/glwidget.h"
#include "qt/online/dialog_publish.h"
#include "qt/panels/timeline_dock.h"
#include "view/viewport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <vector>

CoronaFieldEditor* MainWindow::GetCoronaFieldEditor() const
{
    auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    return canvas ? canvas->GetCoronaFieldEditor() : nullptr;
}

void MainWindow::CropPicture()
{
    CoronaFieldEditor* editor = GetCoronaFieldEditor();
    if (editor)
        editor->SetCropMode(!editor->IsCropMode());
    QPointer<MainWindow> self(this);
    exec_in_thread(
        qApp->thread(),
        [self]() {
            if (!self || !self->mpActionCrop)
                return;
            CoronaFieldEditor* e = self->GetCoronaFieldEditor();
            self->mpActionCrop->setChecked(e && e->IsCropMode());
        },
        true, "");
}

void MainWindow::LockOnGuides(bool on)
{
    if (Viewport* viewport = mpPainter ? mpPainter->GetViewport() : nullptr)
        viewport->SetLockOnGuides(on);
    if (CoronaFieldEditor* editor = GetCoronaFieldEditor())
        editor->SetLockOnGuides(on);
    QPointer<MainWindow> self(this);
    exec_in_thread(
        qApp->thread(),
        [self, on]() {
            // setChecked emits no triggered(): storing the setting is the caller's (a corona file does).
            if (self && self->mpActionSnapToCanvas)
                self->mpActionSnapToCanvas->setChecked(on);
        },
        true, "");
}

void MainWindow::LinkSnapToCanvas()
{
    if (!mpActionSnapToCanvas)
        return;
    mSnapToCanvasChecked.store(mpActionSnapToCanvas->isChecked());
    connect(mpActionSnapToCanvas, &QAction::toggled, this,
            [this](bool on) { mSnapToCanvasChecked.store(on); });
    QPointer<MainWindow> self(this);
    FileFormatCorona::SnapToCanvasLink link;
    link.owner = this;
    link.state = [this]() { return mSnapToCanvasChecked.load(); };
    link.apply = [self](bool on) {
        if (self)
            self->LockOnGuides(on);
    };
    FileFormatCorona::SetSnapToCanvasLink(std::move(link));
}

void MainWindow::AddCoronaFieldsMenu(QMenu* layer)
{
    // What the canvas shows is published: a cached animation frame while one stands for the layers.
    DialogPublish::SetFrameSource([]() {
        AnimationManager& store = AnimationManager::Instance();
        const QPixmap frame = store.showCachedFrame.load() ? store.GetCachedCurrentFrame() : QPixmap();
        return frame.isNull() ? QImage() : frame.toImage();
    });
    QMenu* menu = layer->addMenu(tr("Corona &Fields"));
    menu->setObjectName(QStringLiteral("menuLayers_corona_fields"));
    const QList<QKeySequence> none;
    auto on = [](QAction* action, std::function<void()> f) {
        new LambdaConnectorHelper(action, SIGNAL(triggered()), f);
    };
    // The commands that only read the fields or choose a mode, and those that change them: a locked or
    // hidden layer refuses the latter (the key of one says why), and the menu shows them disabled.
    auto looked = [this](const std::function<void(CoronaFieldEditor*)>& f) {
        return [this, f]() {
            CoronaFieldEditor* editor = GetCoronaFieldEditor();
            if (editor && editor->GetCoronaFields() && editor->IsEnabled())
                f(editor);
        };
    };
    auto edited = [this](const std::function<void(CoronaFieldEditor*)>& f) {
        return [this, f]() {
            CoronaFieldEditor* editor = GetCoronaFieldEditor();
            if (editor && editor->GetCoronaFields() && editor->IsEnabled() && editor->FieldsTakeEdits(true))
                f(editor);
        };
    };
    std::vector<QAction*> edits;
    auto edit = [&edits](QAction* action) {
        edits.push_back(action);
        return action;
    };

    mpActionCrop = AddMenuAction(menu, QT_TR_NOOP("&Crop Fields"), "menuLayers_crop_fields",
                                 {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_C)}, true);
    mpActionCrop->setCheckable(true);
    edit(mpActionCrop);
    // Crop mode changes the fields with its next drag: it comes on through the gate of the commands that
    // change them, and goes off whatever the layer (leaving it changes nothing).
    const auto cropOn = edited([this](CoronaFieldEditor*) { CropPicture(); });
    on(mpActionCrop, [this, cropOn]() {
        CoronaFieldEditor* editor = GetCoronaFieldEditor();
        if (editor && editor->IsCropMode()) {
            CropPicture();
            return;
        }
        cropOn();
        // Refused, the entry shows the mode as it stays.
        mpActionCrop->setChecked(editor && editor->IsCropMode());
    });
    menu->addSeparator();
    on(edit(AddMenuAction(menu, QT_TR_NOOP("&Randomize Fields"), "menuLayers_randomize_fields", none, true)),
       edited([](CoronaFieldEditor* e) { e->RandomizeFields(); }));
    // One step is one undo step: the release of the command ends it.
    on(edit(AddMenuAction(menu, QT_TR_NOOP("&Shrink Fields"), "menuLayers_shrink_fields",
                          {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_Minus)}, true)),
       edited([](CoronaFieldEditor* e) {
           e->BeginFieldsAction();
           e->StepScaleFields(1);
           e->EndFieldsAction();
           e->RequestFinalRender();
       }));
    on(edit(AddMenuAction(menu, QT_TR_NOOP("&Enlarge Fields"), "menuLayers_enlarge_fields",
                          {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_Plus),
                           QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_Equal)},
                          true)),
       edited([](CoronaFieldEditor* e) {
           e->BeginFieldsAction();
           e->StepScaleFields(-1);
           e->EndFieldsAction();
           e->RequestFinalRender();
       }));
    // The mass and distances of the one selected field, for Paste Field Settings on another.
    on(AddMenuAction(menu, QT_TR_NOOP("C&opy Field Settings"), "menuLayers_copy_field_settings", none, true),
       looked([](CoronaFieldEditor* e) { e->CopySingleField(); }));
    on(edit(AddMenuAction(menu, QT_TR_NOOP("&Paste Field Settings"), "menuLayers_paste_field_settings", none,
                          true)),
       edited([](CoronaFieldEditor* e) {
           if (e->PasteFieldSettings())
               e->RequestFinalRender();
       }));
    // How many of the twelve fields are active, as one undo step.
    QMenu* count = menu->addMenu(tr("Field &Count"));
    count->setObjectName(QStringLiteral("menuLayers_field_count"));
    edit(count->menuAction());
    static const char* const kCounts[] = {QT_TR_NOOP("1"),  QT_TR_NOOP("2"),  QT_TR_NOOP("3"),
                                          QT_TR_NOOP("4"),  QT_TR_NOOP("5"),  QT_TR_NOOP("6"),
                                          QT_TR_NOOP("7"),  QT_TR_NOOP("8"),  QT_TR_NOOP("9"),
                                          QT_TR_NOOP("10"), QT_TR_NOOP("11"), QT_TR_NOOP("12")};
    std::vector<QAction*> counts;
    for (int n = 1; n <= 12; ++n) {
        const QByteArray id = "menuLayers_field_count_" + QByteArray::number(n);
        QAction* action = AddMenuAction(count, kCounts[n - 1], id.constData(), none, false);
        action->setCheckable(true);
        counts.push_back(action);
        on(action, edited([n](CoronaFieldEditor* e) {
               e->SetFieldCount(n);
               e->RequestFinalRender();
           }));
    }
    connect(count, &QMenu::aboutToShow, this, [this, counts]() {
        CoronaFieldEditor* editor = GetCoronaFieldEditor();
        const int active = editor && editor->GetCoronaFields() ? editor->GetCoronaFields()->ActiveCount() : 0;
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i]->setChecked(int(i) + 1 == active);
    });
    menu->addSeparator();
    // The animation's frames into the frame cache (again to stop); the frames cached already are kept.
    on(AddMenuAction(menu, QT_TR_NOOP("Render Animation Pre&view"), "menuLayers_render_preview",
                     {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_R)}, true),
       [this]() {
           AnimationManager& store = AnimationManager::Instance();
           if (!mpTimelineDock || store.finalRender)
               return;
           if (store.renderMode) {
               mpTimelineDock->StartRender(false);
               return;
           }
           // A preview runs over the whole play range, wherever playback left the current frame; the
           // user's frame comes back at its end.
           mpTimelineDock->StopPlayback();
           mpTimelineDock->KeepUserFrame();
           store.SetCurrentFrame(store.min);
           // The layers still hold the frame rendered last: the first uncached frame renders anew.
           if (KeyframeFieldEditor* keys = mpTimelineDock->GetFieldEditor())
               keys->fieldsChanged = true;
           mpTimelineDock->StartRender(true);
           if (!store.renderMode)
               mpTimelineDock->ReturnToUserFrame(); // it did not start, and said why
       });
    menu->addSeparator();
    // The keyframe path of the first selected field: its points are moved on the canvas.
    QAction* path = AddMenuAction(menu, QT_TR_NOOP("Edit Field &Path"), "menuLayers_edit_field_path",
                                  {QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_P)}, true);
    path->setCheckable(true);
    connect(menu, &QMenu::aboutToShow, this, [this, path]() {
        CoronaFieldEditor* editor = GetCoronaFieldEditor();
        path->setChecked(editor && editor->GetCurveEditor()->IsEditMode());
        if (mpActionCrop)
            mpActionCrop->setChecked(editor && editor->IsCropMode());
    });
    on(path, looked([path](CoronaFieldEditor* e) {
           e->GetCurveEditor()->SetEditMode(!e->GetCurveEditor()->IsEditMode());
           path->setChecked(e->GetCurveEditor()->IsEditMode());
       }));
    on(edit(AddMenuAction(menu, QT_TR_NOOP("Reset &Tangents"), "menuLayers_reset_tangents", none, true)),
       edited([](CoronaFieldEditor* e) { e->GetCurveEditor()->ResetTangents(); }));
    menu->addSeparator();
    AddShowFieldHandlesAction(menu);
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateCoronaFieldActions);
    // Shown disabled where they cannot act (no corona layer, or a locked or hidden one); enabled again
    // once the menu closes, so that their keys reach the command, which says why it refuses.
    connect(menu, &QMenu::aboutToShow, this, [this, edits]() {
        CoronaFieldEditor* editor = GetCoronaFieldEditor();
        const bool open =
            editor && editor->GetCoronaFields() && editor->IsEnabled() && editor->FieldsTakeEdits(false);
        for (QAction* action : edits)
            action->setEnabled(open);
    });
    connect(menu, &QMenu::aboutToHide, this, [edits]() {
        for (QAction* action : edits)
            action->setEnabled(true);
    });
}
