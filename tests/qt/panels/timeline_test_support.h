#pragma once
// A timeline dock over a plain field set, the process-wide animation store reset around each test, and a
// painter with a real canvas and undo history.

#include "actions/actions.h"
#include "core/parameter_types.h"
#include "model/animation/animated_field_set.h"
#include "model/animation/animation_manager.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "support/animation_store_reset.h"
#include "support/test_settings.h"

#include <memory>

namespace timeline_test {

// A painter without a thread of its own: a canvas to copy frames from and the undo history.
class CanvasPainter : public PainterQtInterface {
public:
    Canvas* GetCanvas() override { return &canvas; }
    Actions* GetActions() override { return &actions; }
    Canvas canvas{8, 6, "timeline test canvas"};
    Actions actions;
};

struct Rig {
    Rig()
    {
        test_support::clear_settings();
        DpiManager::Instance().SetDpi(96);
        test_support::reset_animation_store();
        fields.AddField({10, 10}, 1);
        fields.AddField({50, 20}, 2);
        editor.SetSource(&fields);
        editor.SetActions(&painter.actions);
        dock = std::make_unique<TimelineDock>();
        dock->SetFieldEditor(&editor);
        dock->SetPainter(&painter);
        dock->PainterInitializationFinished();
        widget()->SetMenuOpener([this](QMenu* menu, const QPoint&) { opened.push_back(menu); });
    }
    ~Rig()
    {
        dock.reset();
        test_support::reset_animation_store();
    }
    TimelineWidget* widget() const { return dock->GetTimelineWidget(); }
    AnimationManager& store() const { return AnimationManager::Instance(); }
    Parameter* pos(int field) const
    {
        return fields.GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
    }
    // Keys for both fields at the frame, as the Set Key button adds them.
    void AddKeysAt(int frame)
    {
        store().SetCurrentFrame(frame);
        dock->AddKeyframe();
    }

    CanvasPainter painter;
    AnimatedFieldSet fields;
    KeyframeFieldEditor editor;
    std::unique_ptr<TimelineDock> dock;
    std::vector<QMenu*> opened;
};

} // namespace timeline_test
