#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// The kinds of undoable change. The numbers are fixed: listeners and stored logs use them.
struct ActionType {
    enum Enum {
        MULTIACTION = 0,
        ACTION_ADD_POINT = 1,
        ACTION_REMOVE_POINT = 2,
        ACTION_BRUSH_STROKE_BITMAP = 3,
        ACTION_BRUSH_STROKE_EDITABLE = 4,
        ACTION_BRUSH_STROKE_FLUID = 5,
        ACTION_CHANGE_LAYER_ORDER = 6,
        ACTION_CHANGE_POINT_TYPE = 7,
        ACTION_GROUP_CHANGE_POINT_TYPE = 8,
        ACTION_COLLAPSE_LAYER = 9,
        ACTION_DELETE_LAYER = 10,
        ACTION_DUPLICATE_LAYER = 11,
        ACTION_LAYER_PARAMETERS_CHANGE = 12,
        ACTION_MANIPULATE_BOUNDING_BOX = 13,
        ACTION_MOVE_POINTS = 14,
        ACTION_NEW_LAYER = 15,
        ACTION_REMOVE_LAYER = 16,
        ACTION_VECTOR_STROKE_PARAMETERS_CHANGE = 17,
        ACTION_CONVERT_LAYER_TO_BITMAP = 18,
        ACTION_TILT = 19,
        ACTION_CHANGE_CORONA_FIELDS = 20,
        ACTION_CHANGE_PARAMETER = 21,
        ACTION_CHANGE_PARAMETERS = 22,
        ACTION_CHANGE_GRADIENT = 23,
        ACTION_ADD_KEYFRAMES = 24,
        ACTION_REMOVE_KEYFRAMES = 25,
        ACTION_MOVE_KEYFRAMES = 26,
        ACTION_CHANGE_SAMPLE_FACTOR = 27,
        ACTION_SWITCH_TILING = 28,
        ACTION_MODIFY_CURVE = 29,
        ACTION_SELECTION = 30,
        ACTION_ADD_STENCIL = 31,
        ACTION_REMOVE_STENCIL = 32,
        ACTION_REMOVE_ALL_STENCILS = 33,
        ACTION_TRANSFORM_STENCIL = 34,
        ACTION_INVERT_STENCIL = 35,
        ACTION_FLIP_STENCIL = 36,
        ACTION_HIDE_STENCILS = 37,
        ACTION_CHANGE_PAPER = 38,
    };
    static constexpr int kCount = 39;

    // The enumerator's name ("MULTIACTION", "ACTION_CHANGE_PAPER", ...); empty outside 0..38.
    static std::string ToString(Enum type);
};

// Step names beyond the action types, for Undo and Redo.
struct StepName {
    enum Kind {
        CLEAR_LAYER = ActionType::kCount,
        DRY_LAYER,
        WET_LAYER,
        FAST_DRY,
        PASTE,
        IMPORT,
        BLUR,
        GLOW,
        TRANSFORM,
        CUT
    };
};

// One undoable change. The history (Actions) owns every action handed to it and drives it through
// these operations; Undo and Redo report failure by throwing a std::exception with a user text.
class Action {
public:
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Called by the history after recording the action and after each undo and redo of it.
    virtual void OnAdded() const = 0;
    virtual ActionType::Enum GetType() const = 0;
    // The layer the action is bound to, -1 when none.
    virtual int GetLayerId() const = 0;
    // Folds a following action into this one; the caller keeps (and then deletes) other.
    virtual void Merge(Action* other);
    virtual bool CanMerge(const Action* other) const;
    // An action without changes is not recorded.
    virtual bool HasChanges() const;
    // The name of the stored type, no line end; nothing for a type outside the list.
    virtual std::ostream& Print(std::ostream& out) const;
    // The bytes of undo data it holds, which deleting it gives back; 0 when it does not count them.
    virtual std::size_t GetDataSize() const { return 0; }
    // What keeping it will take beyond what the process holds when it is recorded (a fluid record's
    // tiles that the snapshot still shares and copies at its next refresh); 0 when nothing.
    virtual std::size_t GetKeepBytes() const { return 0; }
    // What its undo or redo takes at its peak beyond what it holds, while the exchange runs; 0 when it
    // does not count it.
    virtual std::size_t GetExchangeBytes() const { return 0; }
    // What Undo and Redo name the step by: its type, or one of StepName's kinds for a step of a type that
    // stands for several commands (a fluid record that wets or dries the whole layer, a new layer that a
    // paste made). The maker of a step may set the kind; a kind of its own wins over the type.
    virtual int GetStepNameKind() const { return mStepNameKind >= 0 ? mStepNameKind : int(GetType()); }
    void SetStepNameKind(int kind) { mStepNameKind = kind; }

    // While set and the action is the history's current entry, new actions are offered to it.
    bool IsMergeable() const { return mMergeable; }
    void SetMergeable(bool mergeable) { mMergeable = mergeable; }
    // The type given at construction (ActionChangeParameters stores 22 but reports 0).
    ActionType::Enum GetStoredType() const { return mType; }
    // Given by the history when it stores the action as an entry, higher for every later entry of any
    // history of the process; 0 while it is not one. Names an entry for as long as the program runs, where
    // an address may come back for a newer entry once the old one is deleted.
    std::uint64_t GetSerial() const { return mSerial; }

protected:
    explicit Action(ActionType::Enum type) : mType(type) {}

    const ActionType::Enum mType;
    bool mMergeable = true;
    int mStepNameKind = -1;

private:
    friend class Actions;
    std::uint64_t mSerial = 0;
};

// The slots every concrete action fills the same way: an empty hook, a fixed kind, no layer.
#define TAVRINE_ACTION_FIXED_SLOTS(kind)                                                                     \
    void OnAdded() const override {}                                                                         \
    ActionType::Enum GetType() const override                                                                \
    {                                                                                                        \
        return kind;                                                                                         \
    }                                                                                                        \
    int GetLayerId() const override                                                                          \
    {                                                                                                        \
        return -1;                                                                                           \
    }
