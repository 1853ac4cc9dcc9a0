/*
 * Holds the settings of a fluid paint simulation: their default values, the pair of step rates
 * that depends on paint speed, and the text names of the parameter ids. Construction runs a full
 * reset and then sets a second group of members that a later reset leaves alone. The reset hands
 * the drying rate, the wetting rate and the step count to UpdateFrameSteps, which can be called
 * again with a new maximum velocity to switch them together. Name lookup is separate from this
 * state and works from the id alone.
 */
#include "painter/fluid/fluid_params.h"

namespace {

// Maps an id to a string literal, so the pointer stays valid for the whole run and nobody frees
// it. Each name here matches a member that ResetToDefaults assigns, the tilt speeds only on
// request; a parameter added to one place needs adding to the other to keep that true.
const char* parameter_name(int id)
{
    switch (id) {
    case FluidParameterIds::mPaperFilename:
        return "mPaperFilename";
    case FluidParameterIds::mPaperTile:
        return "mPaperTile";
    case FluidParameterIds::mPaperVisible:
        return "mPaperVisible";
    case FluidParameterIds::mPaperColor:
        return "mPaperColor";
    case FluidParameterIds::mPaperScale:
        return "mPaperScale";
    case FluidParameterIds::mPaused:
        return "mPaused";
    case FluidParameterIds::dryme:
        return "dryme";
    case FluidParameterIds::drymeSub:
        return "drymeSub";
    case FluidParameterIds::drymeEdge:
        return "drymeEdge";
    case FluidParameterIds::drymeStruct:
        return "drymeStruct";
    case FluidParameterIds::wetme:
        return "wetme";
    case FluidParameterIds::wetWater:
        return "wetWater";
    case FluidParameterIds::dryTotal:
        return "dryTotal";
    case FluidParameterIds::force:
        return "force";
    case FluidParameterIds::smoothCycles:
        return "smoothCycles";
    case FluidParameterIds::diffuseUV:
        return "diffuseUV";
    case FluidParameterIds::flowStart:
        return "flowStart";
    case FluidParameterIds::flowDry:
        return "flowDry";
    case FluidParameterIds::flowMax:
        return "flowMax";
    case FluidParameterIds::massMax:
        return "massMax";
    case FluidParameterIds::projectCycles:
        return "projectCycles";
    case FluidParameterIds::projectForce:
        return "projectForce";
    case FluidParameterIds::paperStruct:
        return "paperStruct";
    case FluidParameterIds::paintStruct:
        return "paintStruct";
    case FluidParameterIds::paintStructLimit:
        return "paintStructLimit";
    case FluidParameterIds::plaster:
        return "plaster";
    case FluidParameterIds::plasterBlendSpeed:
        return "plasterBlendSpeed";
    case FluidParameterIds::plasterLimit:
        return "plasterLimit";
    case FluidParameterIds::plasterPaintLimit:
        return "plasterPaintLimit";
    case FluidParameterIds::plasterFlowLimit:
        return "plasterFlowLimit";
    case FluidParameterIds::plasterShiness:
        return "plasterShiness";
    case FluidParameterIds::plasterContrastLimit:
        return "plasterContrastLimit";
    case FluidParameterIds::renderPaintContrast:
        return "renderPaintContrast";
    case FluidParameterIds::renderPaintLightness:
        return "renderPaintLightness";
    case FluidParameterIds::renderPaperContrast:
        return "renderPaperContrast";
    case FluidParameterIds::renderPaperLightness:
        return "renderPaperLightness";
    case FluidParameterIds::renderPaperMultiplier:
        return "renderPaperMultiplier";
    case FluidParameterIds::massLimit:
        return "massLimit";
    case FluidParameterIds::massLimit2:
        return "massLimit2";
    case FluidParameterIds::maxDiffuseUV:
        return "maxDiffuseUV";
    case FluidParameterIds::maxLimitUV:
        return "maxLimitUV";
    case FluidParameterIds::paintStepMax:
        return "paintStepMax";
    case FluidParameterIds::structToBrush:
        return "structToBrush";
    case FluidParameterIds::blendMidRatio:
        return "blendMidRatio";
    case FluidParameterIds::showWater:
        return "showWater";
    case FluidParameterIds::tiltSpeedX:
        return "tiltSpeedX";
    case FluidParameterIds::tiltSpeedY:
        return "tiltSpeedY";
    case FluidParameterIds::waterSpeed:
        return "waterSpeed";
    case FluidParameterIds::flowColor:
        return "flowColor";
    // An unknown id gives null rather than a placeholder text, which lets ToString tell it apart
    // from a real name.
    default:
        return nullptr;
    }
}

} // namespace

// Puts the class prefix before the name, so the id of flowMax becomes
// "FluidParameterIds::flowMax". An id without a name yields an empty string with no prefix; the
// null test is needed because appending a null pointer to a std::string is undefined.
std::string FluidParameterIds::ToString(int id)
{
    const char* name = parameter_name(id);
    return name ? std::string("FluidParameterIds::") + name : std::string();
}

const char* const FluidParams::kDefaultPaperFilename = ":images/tavrine/Aquarelle.png";

FluidParams::FluidParams()
{
    // Passing true gives the tilt speeds their starting values too, which a reset with false would
    // skip.
    ResetToDefaults(true);
    // From here on come members that ResetToDefaults does not touch, so what is later stored in
    // them survives a reset.
    mDryAllRequested = false;
    dryEnabled = true;
    brushEngineSwitch = true;
    paperDryScale = 1.0f;
    paperDryOffset = 0.0f;
    paintStructMax = 0.0f;
    massSpreadRadius = 0;
    massSpreadForce = 0.0f;
    plasterHeightMax = 0.0f;
    plasterSmoothing = 0.0f;
}

FluidParams::~FluidParams() = default;

// Overwrites the paper settings, the pause flag and the simulation values alike. With resetTilt
// false the current tilt speeds carry on unchanged.
void FluidParams::ResetToDefaults(bool resetTilt)
{
    mFrameSteps = 4.0f;
    velocityStepInterval = 4.0f;
    // A velocity of zero selects the slow case, giving dryme 0.001, wetme 0.0001 and mFrameSteps
    // 4. This call has the last word on mFrameSteps, so changing only the assignment above has no
    // effect.
    UpdateFrameSteps(0.0f);

    drymeSub = 0.995f;
    drymeEdge = 40.0f;
    drymeStruct = 2.0f;
    wetWater = 50.0f;
    waterSpeed = 1.5f;
    massLimit = 0.2f;
    massLimit2 = 0.05f;
    maxDiffuseUV = 0.2f;
    maxLimitUV = 0.6f;
    flowStart = 1.0f;
    flowDry = 1.0f;
    flowMax = 255;
    massMax = 8.0f;
    diffuseUV = 0.5f;
    projectCycles = 1;
    projectForce = 0.7f;
    paperStruct = 0.4f;
    paintStruct = 0.001f;
    paintStructLimit = 0.01f;
    plaster = true;
    plasterBlendSpeed = 0.0005f;
    plasterLimit = 1000.0f;
    plasterPaintLimit = 1500.0f;
    plasterFlowLimit = 2000.0f;
    plasterShiness = 0.0015f;
    plasterContrastLimit = 45.0f;
    renderPaintContrast = 25.0f;
    renderPaintLightness = 0.0f;
    renderPaperContrast = 50.0f;
    renderPaperLightness = 20.0f;
    renderPaperMultiplier = 0.5f;
    paintStepMax = 10;
    structToBrush = 1.0f;
    blendMidRatio = 0.4f;
    mPaperFilename = kDefaultPaperFilename;
    mPaperTile = true;
    mPaperVisible = true;
    mPaperColor = ColorA<unsigned char>(255, 255, 255, 255);
    mPaperScale = 1.0f;
    mPaused = false;
    showWater = false;
    // The colour bytes run opposite to the hex notation, blue first: 0xff, 0xe6, 0x00 stands for
    // #00e6ff.
    flowColor = ColorA<unsigned char>(0xff, 0xe6, 0x00, 255); // #00e6ff
    if (resetTilt) {
        tiltSpeedX = 0.0f;
        tiltSpeedY = 0.0f;
    }
    dryTotal = 0.3f;
    force = 1.0f;
    smoothCycles = 0.0f;
}

// Picks one of two fixed settings by the highest velocity. The comparison is made in double, where
// 0.2f is slightly more than 0.2, so a velocity of exactly 0.2f already falls in the fast case,
// while zero and negative values take the slow one.
void FluidParams::UpdateFrameSteps(float maxVelocity)
{
    // NaN fails the comparison and takes the fast cadence.
    if (double(maxVelocity) <= 0.2) {
        // Both rates are four times those of the fast case, as is the step count, so the rate
        // divided by mFrameSteps is equal in both: 0.001 / 4 = 0.00025 / 1. Change the three
        // values together to keep that ratio.
        dryme = 0.001f;
        wetme = 2.0f * 0.00005f;
        mFrameSteps = 4.0f;
    } else {
        dryme = 0.00025f;
        wetme = 0.5f * 0.00005f;
        mFrameSteps = 1.0f;
    }
}
