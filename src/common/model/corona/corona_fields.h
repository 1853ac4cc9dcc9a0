#pragma once

#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/named_mutex.h"
#include "core/parameters.h"
#include "model/corona/corona_field.h"
#include "model/corona/corona_fields_paint_params.h"
#include "model/corona/corona_parameter_ids.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <unordered_set>

// The content of one corona layer: a fixed pool of twelve fields, the order in which they are listed
// (the first COUNT positions are active, the rest parked with their data), the field-set parameters
// (opacity, iterations, tint, glow, blur) and the corona brush's settings.
//
// A position is a place in the order (0 .. COUNT-1 for active fields); a storage index is a slot of
// the pool. The change list reports (storage index, parameter) for a field's parameter and
// (-1, parameter) for a field-set parameter; the brush parameters are not on it.
//
// The GUI thread edits the set while the painter thread copies it for each render pass, so the order,
// COUNT, the seed and the size are guarded by one recursive lock: copies, assignment, reordering,
// scaling and randomizing hold it, and so does every editor step that writes several values.
class CoronaFields {
public:
    static constexpr int kFieldCount = 12;
    using FieldSet = Parameters<CoronaFieldsParameterIds::Enum>;
    using BrushSet = Parameters<CoronaBrushParameterIds::Enum>;
    using ChangeList = Callbacks_Impl<CALLBACKS_THREADED, int, Parameter*>;

    CoronaFields();
    // A deep copy with its own parameters and an empty change list.
    CoronaFields(const CoronaFields& other);
    CoronaFields& operator=(const CoronaFields& other);
    ~CoronaFields();

    // A new random arrangement for a canvas of that size (seeded from the clock, or from seed), and the
    // size recorded. COUNT, the order and the set's parameters stay.
    void Randomize(int width, int height);
    void Randomize(int width, int height, std::uint32_t seed);
    // Adapts the fields to a new canvas size: scale multiplies positions by the size ratio (the smaller
    // one) and the three lengths by its square; otherwise positions shift by half the size change.
    void ScaleFields(int old_width, int old_height, int new_width, int new_height, bool scale);
    // The mean position of the active fields; (0, 0) when none is active.
    Coord2d<float> GetCentroid() const;
    // Every parameter writes its bound variable; the renderer calls it before reading them.
    void UpdateTargetVars();

    bool SwapFields(int a, int b);
    void MoveFieldToEnd(int position);
    void RemoveField(int position);
    // Positions outside the active range are ignored: a stale selection must not break the order.
    void RemoveFields(const std::unordered_set<int>& positions);
    // COUNT through its parameter (clamped to 0..12, with its notification), and the set's count from
    // what the parameter then holds, so that a render before the next update reads the new number.
    void SetCount(int value);
    // The twelve fields and the order from other; COUNT, seed, size and the set's parameters stay.
    void CopyFieldDataFrom(const CoronaFields& other);

    bool HasSameFields(const CoronaFields& other) const;
    bool operator==(const CoronaFields& other) const;
    bool operator!=(const CoronaFields& other) const { return !(*this == other); }

    ChangeList::CallbackWeakPtr AddCallback(QThread* thread, const std::function<void(int, Parameter*)>& fn,
                                            bool call_now);
    ChangeList& GetChangeList() { return mChanges; }

    // The field at a position of the order (positions outside 0..11 give null).
    CoronaField* FieldAt(int position);
    const CoronaField* FieldAt(int position) const;
    // COUNT as its parameter holds it (the variable follows only through UpdateTargetVars and the
    // operations above).
    int GetCountValue() const;
    // The number of active positions, 0 to 12, from the parameter: order operations follow the live
    // value, so a slider change is honoured before the next render.
    int ActiveCount() const;
    ParameterInt* CountParameter() const { return params.GetInt(CoronaFieldsParameterIds::COUNT); }

    FieldSet& GetParameters() const { return params; }
    BrushSet& GetBrushParameters() const { return brushParams; }
    NamedMutex& GetMutex() const { return mMutex; }

    CoronaField fields[kFieldCount];
    int order[kFieldCount];
    int seed = 0;
    int canvasWidth = 0;
    int canvasHeight = 0;

    // Bound variables of the field-set parameters.
    int count = 0;
    float opacity = 0.0f;
    int targetIterations = 0;
    bool targetIterationsOverride = false;
    bool doTint = false;
    bool doGlow = false;
    bool doBlur = false;
    float tintStrength = 0.0f;
    ImageEffectsTintDirection::Enum tintDirection = ImageEffectsTintDirection::UP;
    float glowStrength = 0.0f;
    float glowRadius = 0.0f;
    float blurRadius = 0.0f;
    ColorA<unsigned char> tintColor;

    // Bound variables of the brush parameters.
    CoronaBrushVariationsType::Enum variationsType = CoronaBrushVariationsType::RANDOM;
    int variationsNumber = 0;
    float variationsScale = 0.0f;
    CoronaBrushWaveType::Enum waveType = CoronaBrushWaveType::NONE;
    float waveLength = 0.0f;
    float waveAmplitude = 0.0f;

    // The palette the set is painted with; a copy of the set starts with a new record.
    CoronaFieldsPaintParams paintParams;

private:
    void Init();

    mutable FieldSet params;
    mutable BrushSet brushParams;
    ChangeList mChanges;
    mutable NamedMutex mMutex{QStringLiteral("CoronaFields_mutex"), QMutex::Recursive};
};

// One line per active field: "field#<position>: <field>".
std::ostream& operator<<(std::ostream& out, const CoronaFields& fields);
