/*
 * Owns animated fields, each bundling four parameters with the values they are bound to, and finds
 * a parameter by field index and id. An index is a position in mFields, so removing a field
 * renumbers those after it. Teardown shuts the gate inherited from the source, then removes the
 * fields one by one.
 */
#include "model/animation/animated_field_set.h"

#include "core/parameter_types.h"
#include "model/animation/animation_manager.h"

struct AnimatedFieldSet::Field {
    Field(Coord2d<float> p, float m)
        : pos(&posTarget, AnimatedFieldParameterIds::FIELD_POS, "CoronaFieldsParameterIds::FIELD_POS", p),
          mass(&massTarget, AnimatedFieldParameterIds::FIELD_MASS, "CoronaFieldsParameterIds::FIELD_MASS",
               -1e6f, 1e6f, m),
          distZ(&distZTarget, AnimatedFieldParameterIds::FIELD_DIST_Z,
                "CoronaFieldsParameterIds::FIELD_DIST_Z", -1e6f, 1e6f, 0.0f),
          distLength(&distLengthTarget, AnimatedFieldParameterIds::FIELD_DIST_LENGTH,
                     "CoronaFieldsParameterIds::FIELD_DIST_LENGTH", -1e6f, 1e6f, 0.0f)
    {
    }
    // The targets stand before the parameters because members are initialised in declaration
    // order: each parameter receives the address of a target that already exists, and is destroyed
    // before it.
    Coord2d<float> posTarget;
    float massTarget = 0.0f;
    float distZTarget = 0.0f;
    float distLengthTarget = 0.0f;
    ParameterCoord2f pos;
    ParameterFloat mass;
    ParameterFloat distZ;
    ParameterFloat distLength;
};

AnimatedFieldSet::AnimatedFieldSet() = default;

AnimatedFieldSet::~AnimatedFieldSet()
{
    // Waits for a guarded call still running and turns later ones away, so none meets a
    // half-emptied list.
    CloseGate();
    while (!mFields.empty())
        RemoveField(int(mFields.size()) - 1);
}

int AnimatedFieldSet::AddField(Coord2d<float> position, float mass)
{
    // Each field has its own allocation, so the target addresses held by its parameters survive
    // when the vector grows.
    mFields.push_back(std::make_unique<Field>(position, mass));
    return int(mFields.size()) - 1;
}

void AnimatedFieldSet::RemoveField(int field)
{
    if (field < 0 || field >= int(mFields.size()))
        return;
    Field& f = *mFields[std::size_t(field)];
    AnimationManager& store = AnimationManager::Instance();
    for (Parameter* p : {static_cast<Parameter*>(&f.pos), static_cast<Parameter*>(&f.mass),
                         static_cast<Parameter*>(&f.distZ), static_cast<Parameter*>(&f.distLength)})
        store.RemoveParameter(p);
    // Higher fields move down: with three fields, removing field 1 makes the old field 2 answer as
    // 1.
    mFields.erase(mFields.begin() + field);
}

Parameter* AnimatedFieldSet::GetFieldParameter(int field, AnimatedFieldParameterIds::Enum id) const
{
    if (field < 0 || field >= int(mFields.size()))
        return nullptr;
    Field& f = *mFields[std::size_t(field)];
    switch (id) {
    case AnimatedFieldParameterIds::FIELD_POS:
        return &f.pos;
    case AnimatedFieldParameterIds::FIELD_MASS:
        return &f.mass;
    case AnimatedFieldParameterIds::FIELD_DIST_Z:
        return &f.distZ;
    case AnimatedFieldParameterIds::FIELD_DIST_LENGTH:
        return &f.distLength;
    }
    return nullptr;
}
