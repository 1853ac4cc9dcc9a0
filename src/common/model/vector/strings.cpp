/*
 * Simulates the particle string and keeps its four latest states. Slot 3 is the state being
 * computed and slot 2 the one before it: Update loads the parameters, copies the pointer into slot
 * 3 and lets Step build the new positions from slot 2. ShiftHistory is a separate call that the
 * caller makes between updates; without it the next Step starts again from the same slot 2
 * positions. Readers address the slots by string numbers, which SlotOf translates.
 */
#include "model/vector/strings.h"

#include "core/random_generator.h"

#include <QThread>

#include <cmath>
#include <ostream>

namespace {

const char* const kPrefix = "StringsParameterIds::";

std::string strings_name(const char* id)
{
    return std::string(kPrefix) + id;
}

} // namespace

Strings::Strings(const Mouse* mouse) : mMouse(mouse)
{
    using Ids = StringsParameterIds;
    mParameters.Insert(Ids::MOUSE_FOLLOW_MODE,
                       new ParameterEnumTarget<StringsMouseFollowMode::Enum>(
                           &mMouseFollowMode, Ids::MOUSE_FOLLOW_MODE, strings_name("MOUSE_FOLLOW_MODE"),
                           StringsMouseFollowMode::NONE));
    // The maximum stays one below the capacity of 301, which leaves room for the extra particle
    // GetPoints adds in FOLLOW_SMOOTH mode.
    auto* partNum = new ParameterInt(&mPartNum, Ids::PART_NUM, strings_name("PART_NUM"), 1, 300, 100);
    mParameters.Insert(Ids::PART_NUM, partNum);
    mParameters.Insert(Ids::MASS_1,
                       new ParameterFloat(&mMass1, Ids::MASS_1, strings_name("MASS_1"), 0, 250, 50));
    mParameters.Insert(Ids::MASS_2,
                       new ParameterFloat(&mMass2, Ids::MASS_2, strings_name("MASS_2"), 0.001f, 4, 1));
    mParameters.Insert(Ids::RANDD, new ParameterFloat(&mRandd, Ids::RANDD, strings_name("RANDD"), 0, 100, 0));
    mParameters.Insert(Ids::SLOW_1,
                       new ParameterFloat(&mSlow1, Ids::SLOW_1, strings_name("SLOW_1"), 0.1f, 0.97f, 0.9f));
    mParameters.Insert(Ids::NORM_LEN,
                       new ParameterFloat(&mNormLen, Ids::NORM_LEN, strings_name("NORM_LEN"), 0, 2.5f, 1));
    // These two run from the larger value down: the slider's left end is the strong pull.
    mParameters.Insert(Ids::VEL_INF,
                       new ParameterFloat(&mVelInf, Ids::VEL_INF, strings_name("VEL_INF"), 1, 0.002f, 0.2f));
    mParameters.Insert(Ids::DIST_Z,
                       new ParameterFloat(&mDistZ, Ids::DIST_Z, strings_name("DIST_Z"), 300, 0, 90));
    // The counts follow PART_NUM at once. The simulation steps in this thread: a change made in another
    // one is posted here rather than writing the counts under a running step.
    partNum->AddTypedCallback(
        QThread::currentThread(),
        [this](ParameterInt* p) {
            for (StringVec& slot : mHistory)
                slot.mCount = std::max(0, std::min(p->GetValue(), StringVec::kCapacity));
        },
        true);
}

void Strings::Reset()
{
    const float x0 = float(int(mMouse->pos.x)), y0 = float(int(mMouse->pos.y));
    for (StringVec& slot : mHistory)
        for (int i = 0; i < StringVec::kCapacity; ++i) {
            slot.mX[i] = x0;
            slot.mY[i] = y0;
        }
    // Clearing slot 3 is enough: Step does not read older velocities, and ShiftHistory later
    // overwrites them.
    std::fill(std::begin(mHistory[3].mVx), std::end(mHistory[3].mVx), 0.0f);
    std::fill(std::begin(mHistory[3].mVy), std::end(mHistory[3].mVy), 0.0f);
    InitMasses();
}

void Strings::InitMasses()
{
    // A generator of our own, seeded per call: equal settings always give equal masses.
    RandomGenerator random{std::uint32_t(mSeed)};
    StringVec& h3 = mHistory[3];
    // With the default settings the masses run from 51 at index 0 to 351 at index 300. A number is
    // drawn even when mRandd is 0; with mRandd = 10, a draw of 16384 adds 5.
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        const int r = random.Next();
        h3.mMass[i] = mMass1 + float(i + 1) * mMass2 + mRandd * float(r) * (1.0f / 32768.0f);
    }
}

void Strings::ApplyParameters()
{
    using Ids = StringsParameterIds;
    bool massChanged = false;
    // The flags are read before UpdateTargetVars, and InitMasses runs after it so that it sees the
    // new member values.
    for (Ids::Enum id : {Ids::PART_NUM, Ids::MASS_1, Ids::MASS_2, Ids::RANDD}) {
        Parameter* p = mParameters.Get(id);
        if (p && p->Changed()) {
            massChanged = true;
            break;
        }
    }
    mParameters.UpdateTargetVars();
    if (massChanged)
        InitMasses();
}

void Strings::Update(int x, int y, int prevX, int prevY)
{
    ApplyParameters();
    mMouseHistory[3] = *mMouse;
    Step(x, y, prevX, prevY);
}

void Strings::Step(int x, int y, int, int)
{
    constexpr int N = StringVec::kCapacity;
    const StringVec& h2 = mHistory[2];
    StringVec& h3 = mHistory[3];
    const float L = mNormLen;
    for (int i = 0; i < N; ++i) {
        float fx = 0.0f, fy = 0.0f;
        // Springs reach five neighbours to each side and read slot 2 alone, so the particle order
        // does not matter. Beyond an end, the end particle stands in with its true index distance:
        // i = 2, j = -5 gives target 0 and k = 2. Particle 0 is therefore counted four times for i
        // = 2.
        for (int j = -5; j <= 5; ++j) {
            if (j == 0)
                continue;
            const int n = i + j;
            int target = n, k = j < 0 ? -j : j;
            if (n < 0) {
                target = 0;
                k = i;
            } else if (n >= N) {
                target = N - 1;
                k = N - 1 - i;
            }
            const float dx = h2.mX[target] - h2.mX[i], dy = h2.mY[target] - h2.mY[i];
            // The inner product is truncated first: k = 3 and L = 1.5 give 4 * 1.5 = 6, not 6.75.
            const float rest = float(int(float(k) * L)) * L;
            const float D = std::sqrt(dx * dx + dy * dy);
            // A positive f pulls towards the neighbour, a negative one pushes away. At D = 0 the
            // branch avoids dividing by zero; dx and dy are 0 then, so coinciding particles add no
            // force.
            const float f = D == 0.0f ? (D - rest) * 1000000.0f : (D - rest) / D;
            fx += f * dx;
            fy += f * dy;
        }
        h3.mVx[i] += fx * mSlow2;
        h3.mVy[i] += fy * mSlow2;
    }
    for (int i = 0; i < N; ++i) {
        const float dx = float(x) - h3.mX[i], dy = float(y) - h3.mY[i];
        // mDistZ softens the pull near the pointer. With dx = 10, dy = 0, mDistZ = 90, mass 51 and
        // mVelInf = 0.2, the velocity gains 10 * 51 / 100 * 0.2 = 1.02.
        float D = std::sqrt(dx * dx + dy * dy) + mDistZ;
        if (D == 0.0f)
            D = 0.000001f;
        h3.mVx[i] += dx * h3.mMass[i] / D * mVelInf;
        h3.mVy[i] += dy * h3.mMass[i] / D * mVelInf;
    }
    for (int i = 0; i < N; ++i) {
        // Damping comes before the move, so the position uses the reduced velocity: 1.02 at mSlow1
        // = 0.9 becomes 0.918 and moves the particle by 1.836.
        h3.mVx[i] *= mSlow1;
        h3.mVy[i] *= mSlow1;
        h3.mX[i] = h2.mX[i] + 2.0f * h3.mVx[i];
        h3.mY[i] = h2.mY[i] + 2.0f * h3.mVy[i];
    }
    if (mMouseFollowMode == StringsMouseFollowMode::FOLLOW) {
        float cx = 0.0f, cy = 0.0f;
        for (int i = 0; i < N; ++i) {
            cx += h3.mX[i];
            cy += h3.mY[i];
        }
        // The factor is 1 / 301, which turns the sums into the mean position; the loop below puts
        // that mean on the pointer.
        cx *= 0.003322259f;
        cy *= 0.003322259f;
        for (int i = 0; i < N; ++i) {
            h3.mX[i] += float(x) - cx;
            h3.mY[i] += float(y) - cy;
        }
    } else if (mMouseFollowMode == StringsMouseFollowMode::FOLLOW_SMOOTH) {
        // Running downwards lets each particle take its neighbour's already raised velocity, so
        // motion passes along the whole chain in one go. Positions are already set, so this shows
        // in the next step; particle 0 is pinned to the pointer.
        for (int i = N - 2; i >= 0; --i) {
            h3.mVx[i] += 0.025f * h3.mVx[i + 1];
            h3.mVy[i] += 0.025f * h3.mVy[i + 1];
        }
        h3.mX[0] = float(x);
        h3.mY[0] = float(y);
    }
}

void Strings::ShiftHistory()
{
    // The oldest slot goes first, or newer states would be overwritten before being copied. Slot 3
    // keeps its velocities and masses for the next Step.
    mHistory[0] = mHistory[1];
    mHistory[1] = mHistory[2];
    mHistory[2] = mHistory[3];
    mMouseHistory[0] = mMouseHistory[1];
    mMouseHistory[1] = mMouseHistory[2];
    mMouseHistory[2] = mMouseHistory[3];
}

// For an unknown number, -1 makes GetPoints return zeros, GetString and GetMouseState fall back to
// slot 3, and SetString do nothing.
int Strings::SlotOf(int which)
{
    switch (which) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 0;
    case 4:
        return 1;
    default:
        return -1;
    }
}

StringPoints Strings::GetPoints(int which) const
{
    StringPoints out;
    out.fill(Coord2d<float>(0.0f, 0.0f));
    const int slot = SlotOf(which);
    if (slot < 0)
        return out;
    int n = mPartNum + (mMouseFollowMode == StringsMouseFollowMode::FOLLOW_SMOOTH ? 1 : 0);
    n = std::max(0, std::min(n, StringVec::kCapacity));
    const StringVec& s = mHistory[slot];
    for (int i = 0; i < n; ++i)
        out[std::size_t(i)] = Coord2d<float>(s.mX[i], s.mY[i]);
    return out;
}

const StringVec& Strings::GetString(int which) const
{
    const int slot = SlotOf(which);
    return mHistory[slot < 0 ? 3 : slot];
}

void Strings::SetString(int which, const StringVec& state)
{
    const int slot = SlotOf(which);
    if (slot >= 0)
        mHistory[slot] = state;
}

const Mouse& Strings::GetMouseState(int which) const
{
    const int slot = SlotOf(which);
    return mMouseHistory[slot < 0 ? 3 : slot];
}

void Strings::PrintFirstParticles(std::ostream& out) const
{
    // Prints ten particles whatever mPartNum is, with the columns in string order, so slots 2, 3,
    // 0, 1.
    for (int i = 0; i < 10; ++i) {
        out << "[" << i << "]";
        for (int which = 1; which <= 4; ++which) {
            const StringVec& s = GetString(which);
            out << " (" << s.mX[i] << ", " << s.mY[i] << ")";
        }
        out << "\n";
    }
}

void Strings::FillTestSpiral(int x, int y)
{
    // The phase grows with each call, so repeated calls turn the spiral. Its radius is 2 * i *
    // mVelInf: 40 at i = 100 with mVelInf = 0.2.
    const float phase = float(mSpiralCalls) * 0.03f * mSlow1 + mDistZ;
    const float x0 = float(x) + mRandd, y0 = float(y) + mRandd;
    StringVec& h3 = mHistory[3];
    h3.mX[0] = x0;
    h3.mY[0] = y0;
    for (int i = 1; i < StringVec::kCapacity; ++i) {
        const float t = phase + float(i);
        h3.mX[i] = 2.0f * std::sin(t) * float(i) * mVelInf + x0;
        h3.mY[i] = 2.0f * std::cos(t) * float(i) * mVelInf + y0;
    }
    ++mSpiralCalls;
}

std::ostream& operator<<(std::ostream& out, const Strings& s)
{
    out << "mPartNum=" << s.mPartNum << ", mMass1=" << s.mMass1 << ", mMass2=" << s.mMass2
        << ", mRandd=" << s.mRandd << ", mSlow1=" << s.mSlow1 << ", mDistZ=" << s.mDistZ
        << ", mVelInf=" << s.mVelInf << ", mSlow2=" << s.mSlow2 << ", mNormLen=" << s.mNormLen
        << ", mSeed=" << s.mSeed << ", mStringsScaleRatio=" << s.mStringsScaleRatio << "\n";
    for (int i = 0; i < std::max(0, std::min(s.mPartNum, StringVec::kCapacity)); ++i) {
        out << "[" << i << "]";
        for (const StringVec& slot : s.mHistory)
            out << "\t|\t" << slot.mX[i] << "\t" << slot.mY[i] << "\t" << slot.mVx[i] << "\t" << slot.mVy[i]
                << "\t" << slot.mMass[i];
        out << "\n";
    }
    return out;
}
