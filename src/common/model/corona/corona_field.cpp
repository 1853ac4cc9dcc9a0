/*
 * Keeps the values of one force field in two forms: plain members, which the render pass reads,
 * and a parameter set bound to those members, which carries ranges and notifications. Init builds
 * the set and runs first in both constructors, because everything else reaches through it.
 * Assignment copies parameter to parameter and then refreshes the members, while Randomize fills
 * the members first and hands them to the setters. Comparison looks at the parameters, and
 * printing at the members.
 */
#include "model/corona/corona_field.h"

#include "core/random_generator.h"

#include <QMutexLocker>

#include <cmath>

namespace {

using Ids = CoronaFieldsParameterIds;

// Sliders move along the square root of the value: a slider at 1,000 is a mass of 1,000,000.
std::unique_ptr<RangeMap> square_range_map(float control_min, float control_max, float value_min,
                                           float value_max)
{
    // Multiplying by the absolute value keeps the sign that squaring would lose: -1000 becomes
    // -1,000,000, and to_control turns it back into -1000.
    auto to_value = [](float c) { return c * std::fabs(c); };
    auto to_control = [](float v) {
        const float root = float(std::sqrt(std::fabs(double(v))));
        return std::signbit(v) ? -root : root;
    };
    return std::make_unique<RangeMapNonLinear>(control_min, control_max, value_min, value_max, to_value,
                                               to_control);
}

// Halves away from zero, in double precision.
float nearest(float x)
{
    return float(std::round(double(x)));
}

// The 15-bit draw as a fraction of 32768: exact in single precision.
float draw(RandomGenerator& random)
{
    return float(random.Next()) / 32768.0f;
}

// This is the square of the sliders' end, 1,000,000, so the control and value ranges have to
// change together.
constexpr float kValueLimit = 1e12f;

} // namespace

CoronaField::CoronaField()
{
    Init();
}

CoronaField::CoronaField(const CoronaField& other)
{
    // The assignment below copies into this object's own set, so that set must exist first, bound
    // to this object's members and not to other's.
    Init();
    if (&other != this)
        *this = other;
}

CoronaField& CoronaField::operator=(const CoronaField& other)
{
    if (&other == this)
        return *this;
    // Values first (under both locks), then the members follow them.
    CopyParameterValuesFrom(other);
    UpdateTargetVars();
    return *this;
}

CoronaField::~CoronaField() = default;

void CoronaField::Init()
{
    // The new set is filled before it is swapped in, so params never points to a partly filled
    // one.
    auto set = std::make_unique<Set>();
    {
        QMutexLocker lock(&set->GetMutex().mutex);
        set->Insert(Ids::FIELD_POS,
                    new ParameterCoord2f(&pos, Ids::FIELD_POS, "CoronaFieldsParameterIds::FIELD_POS",
                                         Coord2d<float>(0.0f, 0.0f)));
        set->Insert(Ids::FIELD_MASS,
                    new ParameterFloat(&mass, Ids::FIELD_MASS, "CoronaFieldsParameterIds::FIELD_MASS",
                                       square_range_map(-1000000.0f, 1000000.0f, -kValueLimit, kValueLimit),
                                       0.0f));
        set->Insert(Ids::FIELD_DIST_Z,
                    new ParameterFloat(&dist_z, Ids::FIELD_DIST_Z, "CoronaFieldsParameterIds::FIELD_DIST_Z",
                                       square_range_map(-1000000.0f, 1000000.0f, -kValueLimit, kValueLimit),
                                       0.0f));
        set->Insert(Ids::FIELD_DIST_LENGTH,
                    new ParameterFloat(&dist_length, Ids::FIELD_DIST_LENGTH,
                                       "CoronaFieldsParameterIds::FIELD_DIST_LENGTH",
                                       square_range_map(0.0f, 1000000.0f, 0.0f, kValueLimit), 0.0f));
    }
    // The old set dies after the new one is in place.
    params.swap(set);
}

void CoronaField::UpdateTargetVars()
{
    params->UpdateTargetVars();
}

// Copies one parameter and, unlike the assignment operator, does not call UpdateTargetVars. A null
// or identical source, or an id missing on either side, changes nothing.
void CoronaField::CopyParameterValue(const CoronaField* other, int id)
{
    if (!other || other == this)
        return;
    Parameter* mine = params->Get(Ids::Enum(id));
    Parameter* theirs = other->params->Get(Ids::Enum(id));
    if (mine && theirs)
        mine->SetValueFrom(theirs);
}

bool CoronaField::HasSameParameterValue(const CoronaField* other, int id) const
{
    if (!other)
        return false;
    Parameter* mine = params->Get(Ids::Enum(id));
    Parameter* theirs = other->params->Get(Ids::Enum(id));
    // An id that both fields lack counts as equal; one that only a single side has does not.
    if (!mine || !theirs)
        return !mine && !theirs;
    return mine->HasSameValueAs(theirs);
}

void CoronaField::CopyParameterValuesFrom(const CoronaField& other)
{
    // Every field holds the four ids from Init, so CopyFrom never clones a parameter bound to other's
    // members; it only copies values (with their notifications).
    params->CopyFrom(*other.params);
}

bool CoronaField::operator==(const CoronaField& other) const
{
    if (&other == this)
        return true;
    TwoLocksGuard locks(params->GetMutex(), other.params->GetMutex());
    const auto& theirs = other.params->GetParameters();
    // Only this field's ids are walked, which is enough because Init gives both sides the same
    // four.
    for (const auto& entry : params->GetParameters()) {
        auto it = theirs.find(entry.first);
        if (it == theirs.end() || !entry.second || !entry.second->HasSameValueAs(it->second))
            return false;
    }
    return true;
}

float CoronaField::Randomize(int width, int height, int variant, float scale, int index,
                             RandomGenerator& random)
{
    // Mass, z and length go with squared distances, so they grow by scale squared while positions
    // grow by scale. At scale 2 they are four times as large, and without a wave the pull at
    // matching points doubles like the picture.
    const float s2 = scale * scale;
    // The order of the draws is part of the result: y, x, mass, z, length. All five are taken
    // before the variant is looked at, so each field uses up the same number of draws.
    const float dy = nearest((draw(random) * 320.0f - 160.0f) * scale);
    const float dx = nearest((draw(random) * 640.0f - 320.0f) * scale);
    pos = Coord2d<float>(dx + float(width / 2), dy + float(height / 2));

    const float um = draw(random);
    const float uz = draw(random);
    const float ul = draw(random);
    // At scale 1 the field with index 1 gets a positive mass, 1000 to 100,000 here and 100 to
    // 50,000 in the other branch, so it attracts; the others can have either sign.
    if (variant >= 5 && variant <= 7) {
        mass = index == 1 ? nearest((um * 99000.0f + 1000.0f) * s2)
                          : nearest((um * 2000.0f - 1000.0f) * 100.0f * s2);
        dist_z = nearest((uz * 9000.0f + 1000.0f) * s2);
        dist_length = nearest((ul * 9000.0f + 1000.0f) * s2);
    } else {
        mass = index == 1 ? nearest((um * 49900.0f + 100.0f) * s2)
                          : nearest((um * 2000.0f - 1000.0f) * 50.0f * s2);
        if (variant >= 8) {
            // From variant 8 on z can be negative, from -3000 up to 5000 at scale 1.
            dist_z = nearest((uz * 8000.0f - 3000.0f) * s2);
            dist_length = nearest(ul * 5000.0f * s2);
        } else {
            dist_z = nearest(uz * 1000.0f * s2);
            dist_length = nearest(ul * 500.0f * s2);
        }
    }
    // The setters notify; no lock of the set is held meanwhile.
    Pos()->SetValue(pos);
    Mass()->SetValueOutClamped(mass);
    DistZ()->SetValueOutClamped(dist_z);
    DistLength()->SetValueOutClamped(dist_length);
    return mass;
}

std::ostream& operator<<(std::ostream& out, const CoronaField& field)
{
    return out << "["
               << "x:" << double(field.pos.x) << " "
               << "y:" << double(field.pos.y) << " "
               << "m:" << double(field.mass) << " "
               << "z:" << double(field.dist_z) << " "
               << "l:" << double(field.dist_length) << "]";
}
