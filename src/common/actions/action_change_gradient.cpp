/*
 * Keeps a before and an after state, each a gradient copy or a colour, and hands one of them to
 * the panel on undo or redo. The two flags on the record tell HasChanges which pair of states to
 * look at. Merge replaces only the after side, so a merged run still undoes to its first before
 * state.
 */
#include "actions/action_change_gradient.h"

#include "model/colors/gradient.h"

ActionChangeGradient::ActionChangeGradient(GradientUndoTarget* panel, bool isGradient)
    : Action(ActionType::ACTION_CHANGE_GRADIENT), mPanel(panel), mIsGradient(isGradient)
{
    SetMergeable(true);
}

ActionChangeGradient::~ActionChangeGradient()
{
    mGradientAfter.reset();
    mGradientBefore.reset();
}

std::unique_ptr<Gradient> ActionChangeGradient::CopyOf(const Gradient& gradient)
{
    // Assign copies the values only: the record's copy has no subscribers of its own.
    auto copy = std::make_unique<Gradient>(QColor(0, 0, 0, 0));
    copy->Assign(gradient);
    return copy;
}

void ActionChangeGradient::StoreGradientBefore(const Gradient& gradient)
{
    mGradientBefore = CopyOf(gradient);
}

void ActionChangeGradient::StoreGradientAfter(const Gradient& gradient)
{
    mGradientAfter = CopyOf(gradient);
}

void ActionChangeGradient::Apply(const Gradient* gradient, const std::optional<QColor>& color) const
{
    if (!mPanel)
        return;
    // A stored gradient wins over a colour; with neither stored the panel is left as it is.
    if (gradient)
        mPanel->SetGradientWithoutUndo(*gradient);
    else if (color)
        mPanel->SetBasicColorWithoutUndo(*color);
}

void ActionChangeGradient::Undo()
{
    Apply(mGradientBefore.get(), mColorBefore);
}

void ActionChangeGradient::Redo()
{
    Apply(mGradientAfter.get(), mColorAfter);
}

bool ActionChangeGradient::HasChanges() const
{
    if (!mKindChanged) {
        if (mIsGradient)
            return mGradientBefore && mGradientAfter && !mGradientBefore->EqualsIgnoringName(*mGradientAfter);
        return mColorBefore && mColorAfter && *mColorBefore != *mColorAfter;
    }
    // Here mIsGradient tells the kind of the after side. The values need no comparing, as a colour
    // and a gradient always differ.
    if (mIsGradient)
        return mColorBefore.has_value() && mGradientAfter != nullptr;
    return mGradientBefore != nullptr && mColorAfter.has_value();
}

bool ActionChangeGradient::CanMerge(const Action* other) const
{
    const auto* o = dynamic_cast<const ActionChangeGradient*>(other);
    // Only other must be free of a kind change: colour to gradient, then a gradient edit, becomes
    // one step from the colour to the last gradient.
    return o && o->HasChanges() && !o->mKindChanged && o->mIsGradient == mIsGradient;
}

void ActionChangeGradient::Merge(Action* other)
{
    auto* o = dynamic_cast<ActionChangeGradient*>(other);
    if (!o)
        return;
    if (mIsGradient) {
        if (!o->mGradientAfter)
            return;
        if (!mGradientAfter)
            mGradientAfter = CopyOf(*o->mGradientAfter);
        else
            mGradientAfter->Assign(*o->mGradientAfter);
    } else {
        mColorAfter = o->mColorAfter;
    }
}
