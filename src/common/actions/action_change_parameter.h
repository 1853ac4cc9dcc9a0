#pragma once

#include "actions/multi_action.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "core/parameter_types.h"

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

class Actions;

// The base of every record of one parameter's change: StoreBefore and StoreAfter take the
// parameter's current value as the value before / after.
class ActionChangeParameterInterface : public Action {
public:
    ActionChangeParameterInterface() : Action(ActionType::ACTION_CHANGE_PARAMETER) {}

    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return ActionType::ACTION_CHANGE_PARAMETER; }
    int GetLayerId() const override { return -1; }

    virtual void StoreBefore() = 0;
    virtual void StoreAfter() = 0;
};

// Several parameters changed at once, undone and redone as one step. Every child is an
// ActionChangeParameterInterface; StoreBefore and StoreAfter reach every child in order.
class ActionChangeParameters : public MultiAction {
public:
    ActionChangeParameters() : MultiAction(ActionType::ACTION_CHANGE_PARAMETERS) {}

    void StoreBefore();
    void StoreAfter();
};

// The change of one parameter of kind P holding values V. Undo and redo put a value back through the
// parameter's own setter, so its change callbacks run as after any edit. Number kinds may record the
// stepped output value (the control's position) instead of the plain one.
template <class P, class V> class ActionChangeParameter : public ActionChangeParameterInterface {
public:
    static constexpr bool kNumber =
        std::is_same<P, ParameterInt>::value || std::is_same<P, ParameterFloat>::value;

    explicit ActionChangeParameter(P* parameter, bool stepped = false)
        : mParameter(parameter), mStepped(kNumber && stepped)
    {
    }

    // The value before, as the handler kept it at the start of an edit.
    void SetValueOld(const V& value) { mValueOld = value; }
    const std::optional<V>& GetValueOld() const { return mValueOld; }
    const std::optional<V>& GetValueNew() const { return mValueNew; }
    P* GetParameter() const { return mParameter; }
    bool IsStepped() const { return mStepped; }

    void StoreBefore() override
    {
        mValueOld = Read(mParameter, mStepped);
        mValueNew.reset();
    }
    void StoreAfter() override { mValueNew = Read(mParameter, mStepped); }

    void Undo() override
    {
        if (mValueOld)
            Write(*mValueOld);
    }
    void Redo() override
    {
        if (mValueNew)
            Write(*mValueNew);
    }
    bool HasChanges() const override { return mValueOld && mValueNew && *mValueOld != *mValueNew; }
    bool CanMerge(const Action* other) const override
    {
        const auto* o = dynamic_cast<const ActionChangeParameter*>(other);
        return o && o->HasChanges() && o->mParameter == mParameter;
    }
    void Merge(Action* other) override { mValueNew = static_cast<ActionChangeParameter*>(other)->mValueNew; }

    // The parameter's value as a record of this kind reads it.
    static V Read(P* parameter, bool stepped)
    {
        if constexpr (kNumber) {
            if (stepped)
                return parameter->GetSteppedValueOut();
        }
        return parameter->GetValue();
    }

private:
    void Write(const V& value)
    {
        if constexpr (kNumber) {
            if (mStepped)
                mParameter->SetValueOut(value);
            else
                mParameter->SetValueOutClamped(value);
        } else {
            mParameter->SetValue(value);
        }
    }

    P* mParameter;
    std::optional<V> mValueOld;
    std::optional<V> mValueNew;
    bool mStepped;
};

using ActionChangeParameterInt = ActionChangeParameter<ParameterInt, int>;
using ActionChangeParameterFloat = ActionChangeParameter<ParameterFloat, float>;
using ActionChangeParameterBool = ActionChangeParameter<ParameterBool, bool>;
using ActionChangeParameterEnum = ActionChangeParameter<ParameterEnum, int>;
using ActionChangeParameterString = ActionChangeParameter<ParameterString, std::string>;
using ActionChangeParameterColor = ActionChangeParameter<ParameterColor, ColorA<unsigned char>>;
using ActionChangeParameterCoord2i = ActionChangeParameter<ParameterCoord2i, Coord2d<int>>;
using ActionChangeParameterCoord2f = ActionChangeParameter<ParameterCoord2f, Coord2d<float>>;

// What editing code talks to: StoreBefore when an edit starts, StoreAfter when it ends (the record is
// made, filled and handed to the history; a non-mergeable edit then closes the history's entry).
class ActionChangeParameterHandler {
public:
    struct ParameterPropertiesBase {
        virtual ~ParameterPropertiesBase() = default;
        bool mMergeable = false;
    };
    template <class T> struct ParameterProperties : ParameterPropertiesBase {
        T mValue{};
        bool mStepped = false;
    };

    explicit ActionChangeParameterHandler(Actions* actions);
    ~ActionChangeParameterHandler();

    void StoreBefore(ParameterInt* parameter, bool mergeable, bool stepped);
    void StoreBefore(ParameterFloat* parameter, bool mergeable, bool stepped);
    void StoreBefore(ParameterBool* parameter, bool mergeable);
    void StoreBefore(ParameterEnum* parameter, bool mergeable);
    void StoreBefore(ParameterColor* parameter, bool mergeable);
    void StoreBefore(ParameterString* parameter, bool mergeable);
    void StoreBefore(ParameterCoord2f* parameter, bool mergeable);
    void StoreBefore(ParameterCoord2i* parameter, bool mergeable);

    void UpdateBefore(Parameter* parameter);
    void UpdateBefore(const std::list<Parameter*>& parameters);
    void SetMergeable(Parameter* parameter, bool mergeable);

    // False when the parameter has no record, else what the history answered.
    bool StoreAfter(Parameter* parameter);
    // One group for all; nothing is recorded (false) when the list is empty or one has no record.
    bool StoreAfter(const std::list<Parameter*>& parameters, bool close);

    // The record of the parameter's kind, holding the value before; null without a record.
    std::unique_ptr<ActionChangeParameterInterface>
    CreateActionUnique(Parameter* parameter, const ParameterPropertiesBase& properties);
    ActionChangeParameterInterface* CreateAction(Parameter* parameter,
                                                 const ParameterPropertiesBase& properties);
    void Clear();

private:
    template <class P, class V> void Remember(P* parameter, bool mergeable, bool stepped);

    Actions* mActions;
    std::unordered_map<Parameter*, std::shared_ptr<ParameterPropertiesBase>> mProperties;
};
