// The timeline's fields: the current corona layer's, through the canvas's corona field editor.
#include "qt/main_window/main_window.h"

#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/corona_field_source.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"

#include <memory>

void MainWindow::ConnectTimelineFields()
{
    if (!mpTimelineDock || !mpPainter || mpKeyframeFieldEditor)
        return;
    // The canvas's editor follows the current layer and each new artwork; asked at every use, the
    // source never holds a field set of a layer that has gone.
    QPointer<QWidget> canvas(mpCanvasWidget);
    mpCoronaFieldSource = new CoronaFieldSource(
        mpPainter,
        [canvas]() -> CoronaFieldEditor* {
            auto* gl = qobject_cast<GLWidget*>(canvas.data());
            return gl ? gl->GetCoronaFieldEditor() : nullptr;
        },
        mpTimelineDock);
    QPointer<TimelineDock> dock(mpTimelineDock);
    mpCoronaFieldSource->finished = [dock]() {
        if (dock)
            dock->OnCoronaRepaintFinished(true, false, false);
    };
    // Another kind of layer chosen while the frames render: the render ends there, or the timeline would
    // wait for them with its controls off.
    mpCoronaFieldSource->abandoned = [dock]() {
        if (dock)
            dock->StartRender(false);
    };
    mpKeyframeFieldEditor = std::make_unique<KeyframeFieldEditor>();
    mpKeyframeFieldEditor->SetSource(mpCoronaFieldSource);
    mpKeyframeFieldEditor->SetActions(mpPainter->GetActions());
    mpTimelineDock->SetFieldEditor(mpKeyframeFieldEditor.get());
    // With All Fields off the timeline keys the fields selected on the canvas.
    auto* gl = qobject_cast<GLWidget*>(mpCanvasWidget);
    CoronaFieldEditor* fields = gl ? gl->GetCoronaFieldEditor() : nullptr;
    if (!fields)
        return;
    // The ruler paints the keys of the editor's set: another layer chosen in the list hands the editor
    // another set (or none), and the ruler shows it at once, not at its next press.
    auto shown = std::make_shared<CoronaFields*>(fields->GetCoronaFields());
    fields->AddUpdateCallback(
        thread(),
        [dock, fields, shown]() {
            if (!dock || fields->GetCoronaFields() == *shown)
                return;
            *shown = fields->GetCoronaFields();
            dock->GetTimelineWidget()->FieldsReplaced();
        },
        false);
    KeyframeFieldEditor* keys = mpKeyframeFieldEditor.get();
    auto link = fields->GetSelectionCallbacks().AddAndExecute(
        "", thread(),
        [keys](const std::unordered_set<int>& selection) { keys->SetSelectedFields(selection); }, true,
        fields->GetSelectedFields());
    mUnlinkTimelineFields = [fields, link]() { fields->GetSelectionCallbacks().Remove(link.lock()); };
}
