#pragma once

#include "core/color_a.h"
#include "core/parameters.h"

#include <QObject>

#include <bitset>
#include <memory>
#include <string>

// Ids of the fluid parameters; the gaps carry no parameter.
struct FluidParameterIds {
    enum Enum {
        mPaperFilename = 0,
        mPaperTile = 1,
        mPaperVisible = 2,
        mPaperColor = 3,
        mPaperScale = 4,
        mPaused = 5,
        dryme = 6,
        drymeSub = 7,
        drymeEdge = 8,
        drymeStruct = 9,
        wetme = 10,
        wetWater = 11,
        dryTotal = 12,
        force = 13,
        smoothCycles = 14,
        diffuseUV = 15,
        flowStart = 18,
        flowDry = 19,
        flowMax = 20,
        massMax = 21,
        projectCycles = 22,
        projectForce = 23,
        paperStruct = 24,
        paintStruct = 27,
        paintStructLimit = 28,
        plaster = 31,
        plasterBlendSpeed = 32,
        plasterLimit = 33,
        plasterPaintLimit = 34,
        plasterFlowLimit = 35,
        plasterShiness = 36,
        plasterContrastLimit = 37,
        renderPaintContrast = 38,
        renderPaintLightness = 39,
        renderPaperContrast = 40,
        renderPaperLightness = 41,
        renderPaperMultiplier = 42,
        massLimit = 43,
        massLimit2 = 44,
        maxDiffuseUV = 45,
        maxLimitUV = 46,
        paintStepMax = 47,
        structToBrush = 48,
        blendMidRatio = 49,
        showWater = 51,
        tiltSpeedX = 54,
        tiltSpeedY = 55,
        waterSpeed = 56,
        flowColor = 57,
    };
    static constexpr int kCount = 58;

    // "FluidParameterIds::drymeSub"; an empty text for an id without a parameter.
    static std::string ToString(int id);
    // True for the 49 ids that carry a parameter.
    static bool IsParameter(int id) { return !ToString(id).empty(); }
};

// The constants of the watercolour simulation and the paper settings. Each parameter of the set is
// bound to the field of its name; the engines read the public fields directly. A parameter's setter
// changes only the parameter: its field follows at the owner's commit (CommitChanges), between steps.
// A field written directly (not through the set) is kept, and its parameter takes it at the commit.
class FluidParams : public QObject {
public:
    using Set = Parameters<FluidParameterIds::Enum>;
    using ChangedSet = std::bitset<FluidParameterIds::kCount>;

    // Built-in defaults of the paper settings.
    static const char* const kDefaultPaperFilename; // ":images/tavrine/Aquarelle.png"

    FluidParams();
    // Writes the five persisted paper values to the settings group "fluid".
    ~FluidParams() override;

    // Creates every missing parameter and sets every existing one to its default (numbers clamped
    // into their ranges); the tilt only when resetTilt is set. Paper defaults come from the settings.
    void ResetToDefaults(bool resetTilt);
    // Slow cadence (dry every 4th step) at most 0.2 cells per step, fast cadence (every step) above
    // it and for NaN; dryme and wetme follow so that their rate per step stays the same.
    // mFrameSteps changes at once, dryme and wetme through their parameters.
    void UpdateFrameSteps(float maxVelocity);

    // The owner's commit, once per pass: a field takes its parameter's value when the value was
    // changed through the set since the last commit; otherwise a field written directly gives its
    // value to the parameter (observers are told). Returns the ids whose fields changed.
    ChangedSet CommitChanges();
    // Fields written directly since the last commit give their values to their parameters, without
    // touching any field; returns how many did.
    int SyncParametersFromFields();
    // The persisted values of the set into the settings group "fluid" (done by the destructor).
    void WriteSettings() const;

    Set& GetParameters() { return *mpParameters; }
    const Set& GetParameters() const { return *mpParameters; }

    // The parameter set, owned; its lock is "Parameters_mutex".
    std::unique_ptr<Set> mpParameters;

    std::string mPaperFilename;
    bool mPaperTile = true;
    bool mPaperVisible = true;
    ColorA<unsigned char> mPaperColor;
    float mPaperScale = 1.0f;
    bool mPaused = false;

    // Drying period in steps: 4 or 1; never below 1.
    float mFrameSteps = 4.0f;
    float velocityStepInterval = 4.0f;

    float dryme = 0.001f;
    float drymeSub = 0.995f;
    float drymeEdge = 40.0f;
    float drymeStruct = 2.0f;
    float wetme = 0.0001f;
    float wetWater = 50.0f;
    float dryTotal = 0.3f;
    float force = 1.0f;
    float smoothCycles = 0.0f;
    float diffuseUV = 0.5f;
    // No jitter: nothing writes these, and zero keeps every step free of random draws.
    float velocityNoise = 0.0f;
    float velocityNoiseBias = 0.0f;
    float flowStart = 1.0f;
    float flowDry = 1.0f;
    int flowMax = 255;
    float massMax = 8.0f;
    int projectCycles = 1;
    float projectForce = 0.7f;
    float paperStruct = 0.4f;
    // The SIMD engine's drying takes (2 - offset - scale * height) * drymeStruct * dryme of water off a
    // wet cell, the paper's height from 0 to 1. A scale of 1 leaves the middle of a dried wash nearly
    // even; at 3 the hollows dry first and hold the pigment, so that the wash shows the paper's grain.
    // The offset keeps a flat paper (height 128 of 255) drying as at scale 1, and leaves the highest
    // paper without any of this share, never with water added.
    float paperDryOffset = -256.0f / 255.0f;
    float paperDryScale = 3.0f;
    float paintStruct = 0.001f;
    float paintStructMax = 0.0f;
    float paintStructLimit = 0.01f;
    int massSpreadRadius = 0;
    float massSpreadForce = 0.0f;
    bool plaster = true;
    float plasterBlendSpeed = 0.0005f;
    float plasterLimit = 1000.0f;
    float plasterPaintLimit = 1500.0f;
    float plasterFlowLimit = 2000.0f;
    float plasterShiness = 0.0015f;
    float plasterContrastLimit = 45.0f;
    float plasterHeightMax = 0.0f;
    float plasterSmoothing = 0.0f;
    float renderPaintContrast = 25.0f;
    float renderPaintLightness = 0.0f;
    float renderPaperContrast = 50.0f;
    float renderPaperLightness = 20.0f;
    float renderPaperMultiplier = 0.5f;
    float massLimit = 0.2f;
    float massLimit2 = 0.05f;
    float maxDiffuseUV = 0.2f;
    float maxLimitUV = 0.6f;
    int paintStepMax = 10;
    float structToBrush = 1.0f;
    float blendMidRatio = 0.4f;
    bool mDryAllRequested = false;
    bool showWater = false;
    bool dryEnabled = true;
    bool brushEngineSwitch = true;
    float tiltSpeedX = 0.0f;
    float tiltSpeedY = 0.0f;
    float waterSpeed = 1.5f;
    ColorA<unsigned char> flowColor;

    // The value each field had at the last commit, per parameter (to tell who changed what).
    struct Binding;

private:
    void EnsureFloat(FluidParameterIds::Enum id, float& field, float min, float max, float value);
    void EnsureInt(FluidParameterIds::Enum id, int& field, int min, int max, int value);
    void EnsureBool(FluidParameterIds::Enum id, bool& field, bool value);
    void EnsureString(FluidParameterIds::Enum id, std::string& field, const std::string& value);
    void EnsureColor(FluidParameterIds::Enum id, ColorA<unsigned char>& field, ColorA<unsigned char> value);
    Binding* BindingFor(int id, Parameter* parameter);
    void CheckPaperFilename();

    std::unique_ptr<Binding> mBindings[FluidParameterIds::kCount];
};
