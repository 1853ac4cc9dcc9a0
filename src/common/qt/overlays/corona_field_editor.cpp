#include "qt/overlays/corona_field_editor.h"

#include "actions/action_modify_curve.h"
#include "actions/actions.h"
#include "actions/multi_action.h"
#include "input/mouse.h"
#include "painter/corona/corona_fields.h"
#include "painter/layers/canvas.h"
#include "painter/painter_interface.h"
#include "qt/overlays/curve_editor.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

CoronaFieldEditor::CoronaFieldEditor(PainterInterface* painter, KeyframeStoreInterface* store)
    : mPainter(painter), mViewport(painter ? painter->GetViewport() : nullptr)
{
    mCurveEditor = std::make_unique<CurveEditor>(painter, this, store);
    mCurveEditor->AddCallback(
        kAnyThread, [this] { mUpdateCallbacks.Process(""); }, false);
}

CoronaFieldEditor::~CoronaFieldEditor() = default;

void CoronaFieldEditor::SetDragging(bool on)
{
    mDragging = on;
    mDraggingCallbacks.Process("", on);
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::SetCoronaFields(CoronaFields* fields)
{
    if (fields == mFields)
        return;
    // A gesture on the old set ends here: its pending record is dropped with the set.
    mCurveEditor->MouseRelease(Mouse());
    mCurveEditor->TakeAction();
    mState = 0;
    mActionOpen = false;
    mFields = fields;
    ClearSelection();
    mUpdateCallbacks.Process("");
}

int CoronaFieldEditor::GetFirstSelectedField() const
{
    return mSelection.empty() ? -1 : *std::min_element(mSelection.begin(), mSelection.end());
}

bool CoronaFieldEditor::HasEditableSelection() const
{
    return mFields && !mSelection.empty() && mSnapType != CoronaFieldEditor_SnapType::NONE;
}

void CoronaFieldEditor::UpdateSnapType()
{
    mSnapType = mSelection.empty()       ? CoronaFieldEditor_SnapType::NONE
                : mSelection.size() == 1 ? CoronaFieldEditor_SnapType::POSITION
                                         : CoronaFieldEditor_SnapType::BOX;
}

void CoronaFieldEditor::SetSelection(const std::unordered_set<int>& selection)
{
    const int count = mFields ? mFields->ActiveCount() : 0;
    std::unordered_set<int> kept;
    for (int i : selection)
        if (i >= 0 && i < count)
            kept.insert(i);
    mSelection = kept;
    UpdateSnapType();
    mSelectionCallbacks.Process("", mSelection);
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::ClearSelection()
{
    const bool had = !mSelection.empty();
    mSelection.clear();
    mSnapType = CoronaFieldEditor_SnapType::NONE;
    mState = 0;
    if (had)
        mSelectionCallbacks.Process("", mSelection);
}

void CoronaFieldEditor::BeginFieldsAction()
{
    if (mFields)
        mActionOpen = true;
}

void CoronaFieldEditor::EndFieldsAction()
{
    mActionOpen = false;
    std::unique_ptr<ActionModifyCurve> curve = mCurveEditor->TakeAction();
    Actions* actions = mPainter ? mPainter->GetActions() : nullptr;
    if (!curve || !actions || !curve->HasChanges())
        return;
    auto group = std::make_unique<MultiAction>();
    group->AddAction(std::move(curve));
    actions->Add(std::move(group));
}

void CoronaFieldEditor::SetLockOnGuides(bool on)
{
    mLockOnGuides = on;
    mCurveEditor->GetSnapHandler()->mEnabled = on;
}

void CoronaFieldEditor::AddUpdateCallback(QThread* thread, const std::function<void()>& fn, bool callNow)
{
    mUpdateCallbacks.AddAndExecute("", thread, fn, callNow);
}

int CoronaFieldEditor::FieldAt(float viewX, float viewY) const
{
    if (!mFields)
        return -1;
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    float s = canvas ? canvas->GetSampleFactor() : 1.0f;
    if (!(std::isfinite(s) && s > 0.0f))
        s = 1.0f;
    const float r = float(DpiManager::Scale(12));
    const int count = mFields->ActiveCount();
    for (int i = 0; i < count; ++i) {
        const Coord2d<float> p = mFields->FieldAt(i)->Pos()->GetValue();
        double vx = double(p.x * s), vy = double(p.y * s);
        if (mViewport)
            mViewport->GetMapper().forward.Map(double(p.x * s), double(p.y * s), &vx, &vy);
        if (std::hypot(vx - viewX, vy - viewY) < r)
            return i;
    }
    return -1;
}

void CoronaFieldEditor::MousePress(const Mouse& mouse)
{
    if (!mFields)
        return;
    if (!mEnabled) {
        SetDragging(!mDragging);
        return;
    }
    const int field = FieldAt(mouse.pos.x, mouse.pos.y);
    // The curve comes first in edit mode, and whenever no field lies under the pointer.
    if (mCurveEditor->IsEditMode() || field < 0) {
        if (mCurveEditor->MousePress(mouse)) {
            BeginFieldsAction();
            mState = 2;
            return;
        }
    }
    mState = 0;
    if (field >= 0)
        SetSelection({field});
    else if (!mSelection.empty())
        SetSelection({});
}

void CoronaFieldEditor::MouseMove(const Mouse& mouse)
{
    if (mState == 2 && mouse.button_pressed != 0)
        mCurveEditor->MouseMove(mouse);
}

void CoronaFieldEditor::MouseRelease(const Mouse& mouse)
{
    if (!mFields || !mEnabled)
        return;
    if (mState == 2) {
        mCurveEditor->MouseRelease(mouse);
        EndFieldsAction();
    }
    mState = 0;
    if (!mDragging)
        SetDragging(true);
    mUpdateCallbacks.Process("");
}

int CoronaFieldEditor::GetCursorShape(const Mouse& mouse)
{
    if (!mFields || !mEnabled)
        return 3;
    if (mState == 2 || mCurveEditor->IsEditMode())
        return mCurveEditor->GetCursorShape(mouse);
    return FieldAt(mouse.pos.x, mouse.pos.y) >= 0 ? 11 : mCurveEditor->GetCursorShape(mouse);
}

void CoronaFieldEditor::Draw(QPainter* painter)
{
    if (!mFields || !painter)
        return;
    if (!mCurveEditor->IsEditMode())
        mCurveEditor->Draw(painter);
    if (mDragging) {
        Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
        float s = canvas ? canvas->GetSampleFactor() : 1.0f;
        if (!(std::isfinite(s) && s > 0.0f))
            s = 1.0f;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double r = DpiManager::Scale(5);
        const int count = mFields->ActiveCount();
        for (int i = 0; i < count; ++i) {
            const Coord2d<float> p = mFields->FieldAt(i)->Pos()->GetValue();
            double vx = double(p.x * s), vy = double(p.y * s);
            if (mViewport)
                mViewport->GetMapper().forward.Map(double(p.x * s), double(p.y * s), &vx, &vy);
            painter->setPen(QPen(QColor("#c8c8c8"), DpiManager::Scale(1)));
            painter->setBrush(IsFieldSelected(i) ? QColor(100, 160, 240) : QColor(60, 60, 60));
            painter->drawEllipse(QPointF(vx, vy), r, r);
        }
        painter->restore();
    }
    if (mCurveEditor->IsEditMode())
        mCurveEditor->Draw(painter);
}
