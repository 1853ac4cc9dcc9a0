/*
 * Turns parameter edits into undoable actions. The handler keeps one record for a parameter, keyed
 * by its pointer, with the value at the start of the edit; StoreAfter builds an action of the
 * matching kind from it, reads the value at the end and passes the action to the history. Records
 * are held by base type, so with_kind recovers the concrete types first. StoreBefore has to come
 * before StoreAfter, and a record stays until another StoreBefore replaces it or Clear drops it.
 */
#include "actions/action_change_parameter.h"

#include "actions/actions.h"

void ActionChangeParameters::StoreBefore()
{
    // Children of another type are skipped without notice. A child that is reached also drops its
    // value after, so it reports no change until StoreAfter runs.
    for (auto& child : mChildren) {
        if (auto* p = dynamic_cast<ActionChangeParameterInterface*>(child.get()))
            p->StoreBefore();
    }
}

void ActionChangeParameters::StoreAfter()
{
    for (auto& child : mChildren) {
        if (auto* p = dynamic_cast<ActionChangeParameterInterface*>(child.get()))
            p->StoreAfter();
    }
}

ActionChangeParameterHandler::ActionChangeParameterHandler(Actions* actions) : mActions(actions) {}

ActionChangeParameterHandler::~ActionChangeParameterHandler() = default;

template <class P, class V>
void ActionChangeParameterHandler::Remember(P* parameter, bool mergeable, bool stepped)
{
    if (!parameter)
        return;
    auto record = std::make_shared<ParameterProperties<V>>();
    // Stepping applies to the int and float kinds only. The flag is settled before Read, because
    // Read chooses the stepped or the plain value by it, and the action later writes back through
    // the setter that matches.
    record->mStepped = ActionChangeParameter<P, V>::kNumber && stepped;
    record->mValue = ActionChangeParameter<P, V>::Read(parameter, record->mStepped);
    record->mMergeable = mergeable;
    // A second StoreBefore for the same parameter replaces value and flags together: restarted at
    // 5 after a record of 3, the edit will undo to 5.
    mProperties[parameter] = record;
}

void ActionChangeParameterHandler::StoreBefore(ParameterInt* p, bool mergeable, bool stepped)
{
    Remember<ParameterInt, int>(p, mergeable, stepped);
}
void ActionChangeParameterHandler::StoreBefore(ParameterFloat* p, bool mergeable, bool stepped)
{
    Remember<ParameterFloat, float>(p, mergeable, stepped);
}
void ActionChangeParameterHandler::StoreBefore(ParameterBool* p, bool mergeable)
{
    Remember<ParameterBool, bool>(p, mergeable, false);
}
void ActionChangeParameterHandler::StoreBefore(ParameterEnum* p, bool mergeable)
{
    // Enums are recorded as int, so their record has the same type as that of a ParameterInt; only
    // GetType tells the two apart later.
    Remember<ParameterEnum, int>(p, mergeable, false);
}
void ActionChangeParameterHandler::StoreBefore(ParameterColor* p, bool mergeable)
{
    Remember<ParameterColor, ColorA<unsigned char>>(p, mergeable, false);
}
void ActionChangeParameterHandler::StoreBefore(ParameterString* p, bool mergeable)
{
    Remember<ParameterString, std::string>(p, mergeable, false);
}
void ActionChangeParameterHandler::StoreBefore(ParameterCoord2f* p, bool mergeable)
{
    Remember<ParameterCoord2f, Coord2d<float>>(p, mergeable, false);
}
void ActionChangeParameterHandler::StoreBefore(ParameterCoord2i* p, bool mergeable)
{
    Remember<ParameterCoord2i, Coord2d<int>>(p, mergeable, false);
}

namespace {

// Calls f with the parameter as its own kind and the record of that kind; nothing for a mismatch.
template <class F>
bool with_kind(Parameter* parameter, ActionChangeParameterHandler::ParameterPropertiesBase& base, F&& f)
{
    using H = ActionChangeParameterHandler;
    // Generic, so that f is instantiated with the static types of each case below. A null from
    // either cast means that type tag, class and record disagree.
    const auto typed = [&](auto* p, auto* record) {
        if (!p || !record)
            return false;
        f(p, record);
        return true;
    };
    // Dereferences the parameter, so callers rule out null first.
    switch (parameter->GetType()) {
    case ParameterType::ParameterInt:
        return typed(dynamic_cast<ParameterInt*>(parameter),
                     dynamic_cast<H::ParameterProperties<int>*>(&base));
    case ParameterType::ParameterFloat:
        return typed(dynamic_cast<ParameterFloat*>(parameter),
                     dynamic_cast<H::ParameterProperties<float>*>(&base));
    case ParameterType::ParameterBool:
        return typed(dynamic_cast<ParameterBool*>(parameter),
                     dynamic_cast<H::ParameterProperties<bool>*>(&base));
    case ParameterType::ParameterEnum:
        return typed(dynamic_cast<ParameterEnum*>(parameter),
                     dynamic_cast<H::ParameterProperties<int>*>(&base));
    case ParameterType::ParameterString:
        return typed(dynamic_cast<ParameterString*>(parameter),
                     dynamic_cast<H::ParameterProperties<std::string>*>(&base));
    case ParameterType::ParameterColor:
        return typed(dynamic_cast<ParameterColor*>(parameter),
                     dynamic_cast<H::ParameterProperties<ColorA<unsigned char>>*>(&base));
    case ParameterType::ParameterCoord2i:
        return typed(dynamic_cast<ParameterCoord2i*>(parameter),
                     dynamic_cast<H::ParameterProperties<Coord2d<int>>*>(&base));
    case ParameterType::ParameterCoord2f:
        return typed(dynamic_cast<ParameterCoord2f*>(parameter),
                     dynamic_cast<H::ParameterProperties<Coord2d<float>>*>(&base));
    }
    return false;
}

// The value type that goes with each parameter kind; it has to agree with the StoreBefore
// overloads and with with_kind. The primary template has no definition, so a kind without a
// specialisation fails to compile.
template <class P> struct ValueOf;
template <> struct ValueOf<ParameterInt> {
    using type = int;
};
template <> struct ValueOf<ParameterFloat> {
    using type = float;
};
template <> struct ValueOf<ParameterBool> {
    using type = bool;
};
template <> struct ValueOf<ParameterEnum> {
    using type = int;
};
template <> struct ValueOf<ParameterString> {
    using type = std::string;
};
template <> struct ValueOf<ParameterColor> {
    using type = ColorA<unsigned char>;
};
template <> struct ValueOf<ParameterCoord2i> {
    using type = Coord2d<int>;
};
template <> struct ValueOf<ParameterCoord2f> {
    using type = Coord2d<float>;
};

} // namespace

// Moves the start of an edit to the present value and keeps the mergeable and stepped flags. With
// 3 recorded, the value now 5 and later 8, StoreAfter yields a change from 5 to 8.
void ActionChangeParameterHandler::UpdateBefore(Parameter* parameter)
{
    auto it = mProperties.find(parameter);
    if (it == mProperties.end() || !parameter)
        return;
    with_kind(parameter, *it->second, [](auto* p, auto* record) {
        using P = std::remove_pointer_t<decltype(p)>;
        record->mValue = ActionChangeParameter<P, typename ValueOf<P>::type>::Read(p, record->mStepped);
    });
}

void ActionChangeParameterHandler::UpdateBefore(const std::list<Parameter*>& parameters)
{
    for (Parameter* p : parameters)
        UpdateBefore(p);
}

void ActionChangeParameterHandler::SetMergeable(Parameter* parameter, bool mergeable)
{
    auto it = mProperties.find(parameter);
    if (it != mProperties.end())
        it->second->mMergeable = mergeable;
}

std::unique_ptr<ActionChangeParameterInterface>
ActionChangeParameterHandler::CreateActionUnique(Parameter* parameter,
                                                 const ParameterPropertiesBase& properties)
{
    std::unique_ptr<ActionChangeParameterInterface> action;
    if (!parameter)
        return action;
    // The cast only satisfies the signature of with_kind; the lambda reads the record and does not
    // modify it.
    with_kind(parameter, const_cast<ParameterPropertiesBase&>(properties), [&](auto* p, auto* record) {
        using P = std::remove_pointer_t<decltype(p)>;
        auto a = std::make_unique<ActionChangeParameter<P, typename ValueOf<P>::type>>(p, record->mStepped);
        a->SetValueOld(record->mValue);
        action = std::move(a);
    });
    return action;
}

ActionChangeParameterInterface*
ActionChangeParameterHandler::CreateAction(Parameter* parameter, const ParameterPropertiesBase& properties)
{
    return CreateActionUnique(parameter, properties).release();
}

bool ActionChangeParameterHandler::StoreAfter(Parameter* parameter)
{
    auto it = mProperties.find(parameter);
    if (it == mProperties.end() || !mActions)
        return false;
    std::unique_ptr<ActionChangeParameterInterface> action = CreateActionUnique(parameter, *it->second);
    if (!action)
        return false;
    action->StoreAfter();
    const bool mergeable = it->second->mMergeable;
    // Ownership is given up here, so the action must not be used after this call. The record stays
    // in the map: with 3 recorded, StoreAfter at 7 and again at 9 without a new StoreBefore makes
    // 3 to 7, then 3 to 9.
    const bool added = mActions->Add(action.release());
    // The entry is closed whatever Add answered.
    if (!mergeable)
        mActions->CloseCurrentAction();
    return added;
}

bool ActionChangeParameterHandler::StoreAfter(const std::list<Parameter*>& parameters, bool close)
{
    if (parameters.empty() || !mActions)
        return false;
    auto group = std::make_unique<ActionChangeParameters>();
    // All or nothing: an early return destroys the group with the children made so far, and the
    // history is not touched.
    for (Parameter* parameter : parameters) {
        auto it = mProperties.find(parameter);
        if (it == mProperties.end())
            return false;
        std::unique_ptr<ActionChangeParameterInterface> action = CreateActionUnique(parameter, *it->second);
        if (!action)
            return false;
        group->AddAction(std::move(action));
    }
    group->StoreAfter();
    const bool added = mActions->Add(group.release());
    // The mergeable flags of the single records play no part for a group; close alone decides.
    if (close)
        mActions->CloseCurrentAction();
    return added;
}

void ActionChangeParameterHandler::Clear()
{
    mProperties.clear();
}
