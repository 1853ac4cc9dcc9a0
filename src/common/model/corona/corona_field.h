#pragma once

#include "core/coord2d.h"
#include "core/parameters.h"
#include "model/corona/corona_parameter_ids.h"

#include <memory>
#include <ostream>

class RandomGenerator;

// One point source of a corona layer: position, signed mass and two distances. The members are what
// the renderer reads; the four parameters hold the live values (editors, undo, keyframes) and write the
// members only when asked (UpdateTargetVars, assignment, copy).
class CoronaField {
public:
    using Set = Parameters<CoronaFieldsParameterIds::Enum>;

    CoronaField();
    CoronaField(const CoronaField& other);
    CoronaField& operator=(const CoronaField& other);
    ~CoronaField();

    // A new parameter set with the four parameters at their defaults, replacing any earlier one (and
    // every subscription made on it).
    void Init();
    void UpdateTargetVars();
    // The same-id parameter takes other's value.
    void CopyParameterValue(const CoronaField* other, int id);
    bool HasSameParameterValue(const CoronaField* other, int id) const;
    // The parameter values alone; the members are not written.
    void CopyParameterValuesFrom(const CoronaField& other);
    // Parameter values only: the members may differ.
    bool operator==(const CoronaField& other) const;
    bool operator!=(const CoronaField& other) const { return !(*this == other); }

    // A random place within ±320·scale by ±160·scale of the centre and random values of the variant's
    // class (index 1 never gets a negative mass); sets the parameters and returns the new mass.
    float Randomize(int width, int height, int variant, float scale, int index, RandomGenerator& random);

    Set& GetParameters() const { return *params; }
    ParameterCoord2f* Pos() const { return params->GetCoord2f(CoronaFieldsParameterIds::FIELD_POS); }
    ParameterFloat* Mass() const { return params->GetFloat(CoronaFieldsParameterIds::FIELD_MASS); }
    ParameterFloat* DistZ() const { return params->GetFloat(CoronaFieldsParameterIds::FIELD_DIST_Z); }
    ParameterFloat* DistLength() const
    {
        return params->GetFloat(CoronaFieldsParameterIds::FIELD_DIST_LENGTH);
    }

    Coord2d<float> pos;
    float mass = 0.0f;
    float dist_z = 0.0f;
    float dist_length = 0.0f;

private:
    std::unique_ptr<Set> params;
};

// "[x:.. y:.. m:.. z:.. l:..]"
std::ostream& operator<<(std::ostream& out, const CoronaField& field);
