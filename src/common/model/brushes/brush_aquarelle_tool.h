/*
 * Keeps a tool's parameters in a live set and a stroke copy, and ties each live parameter to the
 * member it feeds. A derived constructor fills the live set through the Add helpers;
 * UpdateParameterTargets later carries the values into the members that drawing reads. Engines go
 * by integer id to the live set, not to the copy. Ids 0 to 4 are addressed by number, so an Ids
 * enumeration has to start with SIZE, OPACITY, HARDNESS, PRESSURE and STEP in that order.
 */
#pragma once

#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"
#include "core/parameters.h"
#include "model/brushes/brush_aquarelle.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <string>

// What every watercolour tool does alike with its live parameter set and its stroke snapshot: the
// getters of SIZE (0), HARDNESS (2) and STEP (4), the target update, the snapshot, and the engines'
// reads and writes by id. Ids is an enumeration made with DECLARE_ENUM_WITH_STRINGS.
template <class Ids> class BrushAquarelleTool : public BrushAquarelle {
public:
    using IdEnum = typename Ids::Enum;
    using Set = Parameters<IdEnum>;

    ParameterFloat* GetSizeParameter() override { return mParameters.GetFloat(IdEnum(0)); }
    ParameterFloat* GetHardnessParameter() override { return mParameters.GetFloat(IdEnum(2)); }
    ParameterFloat* GetStepParameter() override { return mParameters.GetFloat(IdEnum(4)); }

    void UpdateParameterTargets() override { mParameters.UpdateTargetVars(); }

    void SnapshotStrokeParameters() override
    {
        // Emptied first, so that nothing of the previous stroke's copy stays beside the new
        // values.
        mParametersSnapshot.Clear();
        mParametersSnapshot.CopyFrom(mParameters);
    }

    bool ReadEngineBool(int id) const override
    {
        // The mutex GetParametersLock hands out, held over both the lookup and the read.
        QMutexLocker lock(&mParameters.GetMutex().mutex);
        auto* p = dynamic_cast<ParameterBool*>(mParameters.Get(IdEnum(id)));
        // An id of another parameter type reads as false, which a caller can't tell from a stored
        // false.
        return p ? p->GetValue() : false;
    }
    float ReadEngineFloat(int id) const override
    {
        QMutexLocker lock(&mParameters.GetMutex().mutex);
        auto* p = dynamic_cast<ParameterFloat*>(mParameters.Get(IdEnum(id)));
        return p ? p->GetValue() : 0.0f;
    }
    int ReadEngineEnum(int id) const override
    {
        QMutexLocker lock(&mParameters.GetMutex().mutex);
        auto* p = dynamic_cast<ParameterEnum*>(mParameters.Get(IdEnum(id)));
        return p ? p->GetValue() : 0;
    }
    void WriteEngineBool(int id, bool value) override
    {
        // A parameter of another type fails the cast and the write is dropped silently.
        if (auto* p = dynamic_cast<ParameterBool*>(mParameters.Get(IdEnum(id))))
            p->SetValue(value);
    }
    void WriteEngineEnum(int id, int value) override
    {
        if (auto* p = dynamic_cast<ParameterEnum*>(mParameters.Get(IdEnum(id))))
            p->SetValue(value);
    }

    Set& GetParameterSet() { return mParameters; }
    NamedMutex* GetParametersLock() override { return &mParameters.GetMutex(); }
    Set& GetSnapshotSet() { return mParametersSnapshot; }
    // Goes through ReadEngineFloat, so it takes the lock and gives 0 for a parameter that is not a
    // float.
    float GetFloatValue(IdEnum id) const { return ReadEngineFloat(int(id)); }

    // "BrushAquarelleSmudgeParameterIds::SIZE" and so on.
    std::string ParameterName(IdEnum id) const
    {
        // No separator is added here: the prefix has to end in its own "::".
        return mPrefix + Ids::EnumStrings::ToQString(int(id)).toStdString();
    }

protected:
    BrushAquarelleTool(ToolId::Enum id, const char* prefix, const Mouse* mouse, int width, int height,
                       PaintColorSource* palette)
        : BrushAquarelle(id, mouse, width, height, palette), mPrefix(prefix)
    {
    }

    void AddFloat(IdEnum id, float* target, float min, float max, float value)
    {
        mParameters.Insert(id, new ParameterFloat(target, int(id), ParameterName(id), min, max, value));
    }
    void AddSize(float max, float value)
    {
        // SIZE takes a range map built from max instead of a min and max pair, and always feeds
        // mSize.
        mParameters.Insert(
            IdEnum(0), new ParameterFloat(&mSize, 0, ParameterName(IdEnum(0)), MakeSizeRangeMap(max), value));
    }
    void AddBool(IdEnum id, bool* target, bool value)
    {
        mParameters.Insert(id, new ParameterBool(target, int(id), ParameterName(id), value));
    }
    template <class E> void AddEnum(IdEnum id, E* target, E value)
    {
        // E is deduced from both target and value, so a member and a default of different enum
        // types do not compile.
        mParameters.Insert(id, new ParameterEnumTarget<E>(target, int(id), ParameterName(id), value));
    }
    // The five parameters every tool begins with, after SIZE.
    void AddCommon(float opacityMin, float opacity, float hardnessMax, float hardness, float pressure)
    {
        // Ids 1 to 4 are filled here; id 0 comes from AddSize.
        AddFloat(IdEnum(1), &mOpacity, opacityMin, 1.0f, opacity);
        AddFloat(IdEnum(2), &mHardness, 0.0f, hardnessMax, hardness);
        AddFloat(IdEnum(3), &mPressureFactor, 0.11f, 1.0f, pressure);
        // STEP starts at its minimum of 1 for every tool, as no argument sets it.
        AddFloat(IdEnum(4), &mStep, 1.0f, 100.0f, 1.0f);
    }
    static bool InGuiThread()
    {
        // Null while no application object exists; the answer is then false.
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    Set mParameters;
    Set mParametersSnapshot;

private:
    std::string mPrefix;
};
