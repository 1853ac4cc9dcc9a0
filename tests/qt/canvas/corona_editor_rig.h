#pragma once

#include "actions/actions.h"
#include "model/animation/animation_keyframe_store.h"
#include "model/animation/animation_manager.h"
#include "model/animation/keyframe_store.h"
#include "model/corona/corona_fields.h"
#include "model/layers/canvas.h"
#include "model/mouse.h"
#include "model/painter_interface.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/curve_editor.h"
#include "view/viewport.h"

#include <memory>

namespace corona_test {

// A painter of a canvas, a view whose mapping is the identity (view pixel = canvas pixel), a real undo
// history and the one corona field editor, over a field set whose fields sit where a test puts them.
// Its curves are keys of a store of its own, or with inAnimation those of the program's animation.
class Rig : public PainterQtInterface {
public:
    explicit Rig(float sampleFactor = 1.0f, bool inAnimation = false) : canvas(400.0f, 300.0f, QString())
    {
        canvas.SetSampleFactor(sampleFactor);
        viewport = std::make_unique<Viewport>(&canvas, nullptr);
        editor = std::make_unique<CoronaFieldEditor>(this, inAnimation ? nullptr : &store);
        int count = 3;
        fields.CountParameter()->SetValueOutClamped(count);
        for (int i = 0; i < 12; ++i)
            fields.FieldAt(i)->Pos()->SetValue(Coord2d<float>(300.0f + 10.0f * i, 250.0f));
        editor->SetCoronaFields(&fields);
        // The handles show, as after the first click on the canvas.
        editor->SetDragging(true);
    }
    ~Rig() override { editor.reset(); }

    Canvas* GetCanvas() override { return &canvas; }
    Viewport* GetViewport() override { return viewport.get(); }
    Actions* GetActions() override { return &actions; }
    CoronaFieldEditorInterface* GetCoronaFieldEditor() override { return editor.get(); }

    CurveEditor& curve() { return *editor->GetCurveEditor(); }
    ParameterCoord2f* pos(int field) { return fields.FieldAt(field)->Pos(); }
    // Keys at the frames with the given points (field units), handles automatic.
    void Animate(int field, const std::vector<std::pair<int, Coord2d<float>>>& keys)
    {
        for (const auto& k : keys)
            store.SetKeyframe(pos(field), CurveKeyframe(k.first, {k.second.x, k.second.y}), true, false);
    }
    CurveKeyframe Key(int field, int frame) { return *store.GetKeyframe(pos(field), frame); }

    Canvas canvas;
    std::unique_ptr<Viewport> viewport;
    Actions actions;
    // An animation store of the rig's own, so that no test sees the program's timeline.
    AnimationManager animation;
    AnimationKeyframeStore store{animation};
    CoronaFields fields;
    std::unique_ptr<CoronaFieldEditor> editor;
};

inline Mouse mouse_at(float x, float y, bool held)
{
    Mouse m;
    m.pos = Coord2d<float>(x, y);
    m.pos_prev = m.pos;
    m.button_pressed = held ? Mouse::BUTTON_LEFT : Mouse::BUTTON_NONE;
    m.moved = true;
    return m;
}

} // namespace corona_test
