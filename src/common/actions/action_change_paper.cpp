/*
 * Reads six paper settings from the fluid's parameters into a snapshot on each side of an edit,
 * and writes either snapshot back on request. StoreBefore and StoreAfter must bracket the edit,
 * since each takes the values live at that moment. Writing back also invalidates the fluid engine
 * when there is one.
 */
#include "actions/action_change_paper.h"

#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_params.h"
#include "model/image/to_qcolor.h"
#include "model/painter_interface.h"

namespace {

FluidParams::Set* fluid_parameters(PainterInterface* painter)
{
    Fluid* fluid = painter ? painter->GetFluid() : nullptr;
    return fluid ? &fluid->GetParams().GetParameters() : nullptr;
}

} // namespace

bool ActionChangePaper::Snapshot::operator==(const Snapshot& o) const
{
    // The numbers are compared without tolerance, so the smallest difference counts as a change.
    return textureFile == o.textureFile && color == o.color && textureVisibility == o.textureVisibility &&
           textureScale == o.textureScale && paintStructure == o.paintStructure &&
           paperVisible == o.paperVisible;
}

ActionChangePaper::ActionChangePaper(PainterInterface* painter)
    : Action(ActionType::ACTION_CHANGE_PAPER), mpPainter(painter)
{
}

ActionChangePaper::Snapshot ActionChangePaper::Read() const
{
    Snapshot s;
    FluidParams::Set* set = fluid_parameters(mpPainter);
    if (!set)
        return s;
    using Id = FluidParameterIds;
    s.textureFile = QString::fromStdString(set->GetString(Id::mPaperFilename)->GetValue());
    s.color = to_qcolor(set->GetColor(Id::mPaperColor)->GetValue());
    s.textureVisibility = set->GetFloat(Id::renderPaperMultiplier)->GetValue();
    s.textureScale = set->GetFloat(Id::mPaperScale)->GetValue();
    s.paintStructure = set->GetFloat(Id::plasterShiness)->GetValue();
    s.paperVisible = set->GetBool(Id::mPaperVisible)->GetValue();
    return s;
}

void ActionChangePaper::StoreBefore()
{
    mBefore = Read();
}

void ActionChangePaper::StoreAfter()
{
    mAfter = Read();
}

void ActionChangePaper::ApplyParameters(bool before)
{
    FluidParams::Set* set = fluid_parameters(mpPainter);
    if (!set)
        return;
    const Snapshot& s = before ? mBefore : mAfter;
    using Id = FluidParameterIds;
    set->GetString(Id::mPaperFilename)->SetValue(s.textureFile.toStdString());
    const QColor c = s.color;
    // The channels go in blue first: an opaque QColor(200, 100, 50) is passed as 50, 100, 200,
    // 255. This has to match how to_qcolor takes them in Read, or red and blue would change places
    // on undo.
    set->GetColor(Id::mPaperColor)
        ->SetValue(ColorA<unsigned char>(
            static_cast<unsigned char>(c.blue()), static_cast<unsigned char>(c.green()),
            static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.alpha())));
    set->GetFloat(Id::renderPaperMultiplier)->SetValueOutClamped(s.textureVisibility);
    set->GetFloat(Id::mPaperScale)->SetValueOutClamped(s.textureScale);
    set->GetFloat(Id::plasterShiness)->SetValueOutClamped(s.paintStructure);
    set->GetBool(Id::mPaperVisible)->SetValue(s.paperVisible);
    // The painter and its fluid are known to exist here, since set came from them; the engine may
    // still be null. It is invalidated only after all the values are written.
    if (FluidEngine* engine = mpPainter->GetFluid()->GetEngine())
        engine->InvalidateAll();
}

bool ActionChangePaper::HasChanges() const
{
    return !(mBefore == mAfter);
}

bool ActionChangePaper::CanMerge(const Action* other) const
{
    const auto* o = dynamic_cast<const ActionChangePaper*>(other);
    return o && o->HasChanges();
}

void ActionChangePaper::Merge(Action* other)
{
    // The cast relies on CanMerge having accepted other. mBefore stays: a scale going 1 to 2, then
    // 2 to 3, becomes 1 to 3, while 2 back to 1 leaves equal sides and HasChanges turns false.
    mAfter = static_cast<ActionChangePaper*>(other)->mAfter;
}
