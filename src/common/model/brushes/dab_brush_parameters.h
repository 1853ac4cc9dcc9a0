#pragma once

#include "core/parameter_types.h"
#include "core/parameters.h"
#include "model/brushes/dab_mask.h"

#include <QMutexLocker>

#include <cstddef>
#include <string>

// What the round-dab brushes (the simple brush and the eraser) share: the four parameters SIZE, OPACITY,
// HARDNESS and STEP over the brush's own fields, the size keys and the reading of the mask. Ids is the
// brush's parameter-id struct; both number the four alike.
struct DabBrushTargets {
    float* size;
    float* opacity;
    float* hardness;
    float* step;
};

// Inserts the four parameters, named "<prefix>::SIZE" and so on; SIZE runs from minSize to 100.
template <class Ids>
void insert_dab_parameters(Parameters<typename Ids::Enum>& parameters, const DabBrushTargets& targets,
                           const std::string& prefix, float minSize, float defaultSize)
{
    parameters.Insert(Ids::SIZE, new ParameterFloat(targets.size, Ids::SIZE, prefix + "::SIZE", minSize,
                                                    100.0f, defaultSize));
    parameters.Insert(Ids::OPACITY, new ParameterFloat(targets.opacity, Ids::OPACITY, prefix + "::OPACITY",
                                                       0.0f, 1.0f, 0.5f));
    parameters.Insert(Ids::HARDNESS, new ParameterFloat(targets.hardness, Ids::HARDNESS,
                                                        prefix + "::HARDNESS", 0.0f, 5.0f, 0.0f));
    parameters.Insert(Ids::STEP,
                      new ParameterFloat(targets.step, Ids::STEP, prefix + "::STEP", 1.0f, 100.0f, 20.0f));
}

// Writes the parameters into their fields; true when the mask must be built again (size, opacity or
// hardness changed).
template <class Ids> bool update_dab_targets(Parameters<typename Ids::Enum>& parameters)
{
    // The size keys write from the GUI thread under this lock.
    QMutexLocker lock(&parameters.GetMutex().mutex);
    const bool rebuild = parameters.GetFloat(Ids::SIZE)->Changed() ||
                         parameters.GetFloat(Ids::OPACITY)->Changed() ||
                         parameters.GetFloat(Ids::HARDNESS)->Changed();
    parameters.UpdateTargetVars();
    return rebuild;
}

// The size keys: a tenth and one pixel more, or the inverse step down. The keys run in the GUI thread
// while the painter takes the parameters into the brush's fields under the set's lock: the size is
// worked out and stored under that lock, and observers are told after it is let go.
template <class Enum>
void step_dab_size(Parameters<Enum>& parameters, ParameterFloat* size, double factor, double offset)
{
    if (!size)
        return;
    {
        QMutexLocker lock(&parameters.GetMutex().mutex);
        size->StoreValueClamped(float(double(size->GetValue()) * factor + offset));
    }
    size->NotifyChanged();
}

template <class Ids> void grow_dab_size(Parameters<typename Ids::Enum>& parameters)
{
    step_dab_size(parameters, parameters.GetFloat(Ids::SIZE), 1.1, 1.0);
}

template <class Ids> void shrink_dab_size(Parameters<typename Ids::Enum>& parameters)
{
    step_dab_size(parameters, parameters.GetFloat(Ids::SIZE), 0.9090909090909091, -1.0);
}

// The stroke's snapshot of the parameters, taken at the press.
template <class Enum>
void snapshot_dab_parameters(Parameters<Enum>& snapshot, const Parameters<Enum>& parameters)
{
    snapshot.Clear();
    snapshot.CopyFrom(parameters);
}

// The radius the mask and the dabs use: size held in [minSize, maxSize] (NaN gives minSize).
inline float dab_effective_radius(float size, float minSize, float maxSize)
{
    if (!(size >= minSize))
        return minSize;
    return size > maxSize ? maxSize : size;
}

// The mask cell at the offset (dx, dy) from the centre; outside beyond the mask.
inline float dab_mask_value(const float* mask, int dx, int dy, float outside)
{
    constexpr int kSide = DabMask::kSide, kCentre = DabMask::kCentre;
    if (dx < -kCentre || dx > kCentre || dy < -kCentre || dy > kCentre)
        return outside;
    return mask[std::size_t(kCentre + dx) * kSide + std::size_t(kCentre + dy)];
}
