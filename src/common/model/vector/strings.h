#pragma once

#include "core/parameters.h"
#include "model/brushes/brush_vorle_parameter_ids.h"
#include "model/mouse.h"
#include "model/vector/string_vec.h"

#include <iosfwd>

// The particle string behind the Vorle brush: up to 301 particles with mass, pulled towards the pointer,
// held together by springs between near neighbours and damped. It keeps its last four states (and the
// pointer state of each) so that the renderer can sweep the surface between them. Runs in the thread
// that drives the brush; only the parameter set has a lock.
class Strings {
public:
    // Both are owned by the caller's brush and outlive this object.
    explicit Strings(const Mouse* mouse);
    Strings(const Strings&) = delete;
    Strings& operator=(const Strings&) = delete;

    // Every particle of every state on the pointer (truncated to whole pixels), the masses computed.
    void Reset();
    // The 301 masses of the newest state from the seed and the mass parameters.
    void InitMasses();
    // Pending parameter values into the members; masses again when a mass setting changed.
    void ApplyParameters();
    // One brush update: parameters, the live pointer into the newest pointer state, one step.
    void Update(int x, int y, int prevX, int prevY);
    void Step(int x, int y, int prevX, int prevY);
    // Ages the history by one state.
    void ShiftHistory();

    // String 1 to 4 (H2, H3 the newest, H0 the oldest, H1); 301 zero points for any other number.
    StringPoints GetPoints(int which) const;
    // The state of string 1 to 4 (the newest for any other number).
    const StringVec& GetString(int which) const;
    const Mouse& GetMouseState(int which) const;
    // Puts a state in place of string 1 to 4, as a stroke being edited hands its string back.
    void SetString(int which, const StringVec& state);

    Parameters<StringsParameterIds::Enum>& GetParameters() { return mParameters; }
    const Parameters<StringsParameterIds::Enum>& GetParameters() const { return mParameters; }

    int GetPartNum() const { return mPartNum; }
    int GetSeed() const { return mSeed; }
    void SetSeed(int seed) { mSeed = seed; }
    float GetStringsScaleRatio() const { return mStringsScaleRatio; }
    void SetStringsScaleRatio(float ratio) { mStringsScaleRatio = ratio; }

    void PrintFirstParticles(std::ostream& out) const;
    // A diagnostic shape in the newest state.
    void FillTestSpiral(int x, int y);

    friend std::ostream& operator<<(std::ostream& out, const Strings& s);

private:
    static int SlotOf(int which);

    StringVec mHistory[4];
    Mouse mMouseHistory[4];
    const Mouse* mMouse;
    int mPartNum = 100;
    float mMass1 = 50.0f;
    float mMass2 = 1.0f;
    float mRandd = 0.0f;
    float mSlow1 = 0.9f;
    float mDistZ = 90.0f;
    float mVelInf = 0.2f;
    float mSlow2 = 0.01f;
    float mNormLen = 1.0f;
    StringsMouseFollowMode::Enum mMouseFollowMode = StringsMouseFollowMode::NONE;
    Parameters<StringsParameterIds::Enum> mParameters;
    int mSeed = 123;
    float mStringsScaleRatio = 1.0f;
    int mSpiralCalls = 0;
};
