/*
 * Paints strokes by letting a set of particles, the strings, follow the pointer and drawing their
 * motion from state to state. MousePress checks the layer, records the paint settings and starts a
 * path; each UpdateInternal adds a point or counts a rest and calls Advance, which steps the
 * strings and runs one pass; Commit hands the path to the layer. Replay sends a stored path
 * through the same Advance on a temporary brush, for rendering, measuring and SVG capture. What
 * shapes a pass must therefore come from the path or its recorded settings. Parameter sets are
 * kept per follow mode and swapped when it changes.
 */
#include "model/vector/brush_vorle.h"

#include "core/dbg.h"
#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"
#include "core/scoped_guard.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/mouse.h"
#include "model/vector/layer_editable.h"
#include "model/vector/stroke_bend.h"
#include "model/vector/svg_writer.h"

#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {
using BIds = BrushVorleParameterIds;
using SIds = StringsParameterIds;

// Deep-copies one parameter set into another. Both mutexes are held for the copy and released at
// the end of the inner block, so that into can be locked again to strip the callbacks.
template <class Ids> void brush_vorle_clone_set(Parameters<Ids>& into, Parameters<Ids>& from)
{
    {
        TwoLocksGuard locks(into.GetMutex(), from.GetMutex());
        from.ForEach([&](int id, Parameter* p) {
            if (p)
                into.Insert(Ids(id), p->Clone());
        });
    }
    // Clones of choice parameters share the source's registrations: a kept set notifies nobody.
    QMutexLocker lock(&into.GetMutex().mutex);
    into.ForEach([](int, Parameter* p) {
        if (p)
            p->RemoveAllCallbacks();
    });
}

void brush_vorle_set_int(Parameters<SIds::Enum>& set, SIds::Enum id, int v)
{
    set.GetInt(id)->SetValueOutClamped(v);
}
void brush_vorle_set_float(Parameters<SIds::Enum>& set, SIds::Enum id, float v)
{
    set.GetFloat(id)->SetValueOutClamped(v);
}
} // namespace

BrushVorle::BrushVorle(const Mouse* mouse, int width, int height, Palette* palette, LayerManager* layers)
    : Brush(ToolId::VORLE, mouse, width, height), mStrings(mouse), mpPalette(palette), mpLayerManager(layers)
{
    mStrings.Reset();
    CreateParameters();
    // The three snapshots are cloned from the constructed defaults before ApplyModeDefaults runs,
    // because that method dereferences the entries of modes 1 and 2. Mode 0 keeps the plain
    // defaults.
    for (int mode = 0; mode <= 2; ++mode)
        MakeModeSnapshot(mode);
    ApplyModeDefaults();
    // Read before the callback is registered, so the first switch stores the live values under the
    // mode they belong to.
    mPreviousMode = mStrings.GetParameters().GetEnum(SIds::MOUSE_FOLLOW_MODE)->GetValue();
    // Posted calls check the parameter's liveness, so a switch never reaches a destroyed brush.
    mStrings.GetParameters()
        .GetEnum(SIds::MOUSE_FOLLOW_MODE)
        ->AddTypedCallback(
            thread(), [this](ParameterEnum* changed) { OnMouseFollowModeChanged(changed); }, false);
    UpdateParameterTargets();
}

BrushVorle::~BrushVorle() = default;

// Each parameter gets the address of the member it feeds. The drawing code reads those members, so
// a value set on a parameter takes effect only once UpdateParameterTargets has run.
void BrushVorle::CreateParameters()
{
    auto add = [this](BIds::Enum id, Parameter* p) { mParameters.Insert(id, p); };
    const std::string prefix = "BrushVorleParameterIds::";
    add(BIds::DO_FILL, new ParameterBool(&mDoFill, BIds::DO_FILL, prefix + "DO_FILL", true));
    add(BIds::FADE, new ParameterFloat(&mFade, BIds::FADE, prefix + "FADE", 0.0f, 10.0f, 1.0f));
    add(BIds::DETAIL, new ParameterInt(&mDetail, BIds::DETAIL, prefix + "DETAIL", 1, 4, 1));
    add(BIds::OPACITY, new ParameterFloat(&mOpacity, BIds::OPACITY, prefix + "OPACITY", 0.0f, 1.0f, 0.3f));
    add(BIds::USE_SPLINES, new ParameterBool(&mUseSplines, BIds::USE_SPLINES, prefix + "USE_SPLINES", true));
    add(BIds::STEP, new ParameterInt(&mStep, BIds::STEP, prefix + "STEP", 1, 20, 1));
    add(BIds::USE_ANTI_ALIASING,
        new ParameterBool(&mUseAntiAliasing, BIds::USE_ANTI_ALIASING, prefix + "USE_ANTI_ALIASING", true));
    add(BIds::BLENDING_MODE,
        new ParameterEnumTarget<ImageOneFrameMixMode::Enum>(
            &mBlendingMode, BIds::BLENDING_MODE, prefix + "BLENDING_MODE", ImageOneFrameMixMode::DEFAULT));
    add(BIds::DRAW_STRINGS,
        new ParameterBool(&mDrawStrings, BIds::DRAW_STRINGS, prefix + "DRAW_STRINGS", false));
    add(BIds::DO_FILL_POLYGONS,
        new ParameterBool(&mDoFillPolygons, BIds::DO_FILL_POLYGONS, prefix + "DO_FILL_POLYGONS", false));
    add(BIds::FILL_POLYGONS_DETAIL, new ParameterInt(&mFillPolygonsDetail, BIds::FILL_POLYGONS_DETAIL,
                                                     prefix + "FILL_POLYGONS_DETAIL", 1, 10, 1));
}

// Changes the stored sets of modes 1 and 2 and leaves the live parameters alone; the values show
// up when OnMouseFollowModeChanged copies a set into the live ones.
void BrushVorle::ApplyModeDefaults()
{
    StringsSet& s1 = *mModeStringsParameters[1];
    brush_vorle_set_int(s1, SIds::PART_NUM, 50);
    brush_vorle_set_float(s1, SIds::NORM_LEN, 2.5f);
    brush_vorle_set_float(s1, SIds::VEL_INF, 0.05f);
    brush_vorle_set_float(s1, SIds::SLOW_1, 0.4f);
    brush_vorle_set_float(s1, SIds::MASS_1, 75.0f);
    brush_vorle_set_float(s1, SIds::MASS_2, 0.001f);
    brush_vorle_set_float(s1, SIds::DIST_Z, 90.0f);
    brush_vorle_set_float(s1, SIds::RANDD, 100.0f);
    mModeBrushParameters[1]->GetBool(BIds::DO_FILL)->SetValue(false);
    StringsSet& s2 = *mModeStringsParameters[2];
    brush_vorle_set_int(s2, SIds::PART_NUM, 20);
    brush_vorle_set_float(s2, SIds::SLOW_1, 0.93f);
    brush_vorle_set_float(s2, SIds::MASS_1, 0.0f);
    brush_vorle_set_float(s2, SIds::MASS_2, 0.0f);
    brush_vorle_set_float(s2, SIds::DIST_Z, 300.0f);
    brush_vorle_set_float(s2, SIds::RANDD, 0.0f);
    mModeBrushParameters[2]->GetInt(BIds::DETAIL)->SetValueOutClamped(2);
}

void BrushVorle::MakeModeSnapshot(int mode)
{
    auto brush = std::make_unique<BrushSet>();
    auto strings = std::make_unique<StringsSet>();
    brush_vorle_clone_set(*brush, mParameters);
    brush_vorle_clone_set(*strings, mStrings.GetParameters());
    ParameterEnum* follow = strings->GetEnum(SIds::MOUSE_FOLLOW_MODE);
    // The clone carries the live follow mode. It is replaced by the snapshot's own number, or
    // loading this set later would switch the mode away again.
    follow->SetValue(mode);
    mModeBrushParameters[mode] = std::move(brush);
    mModeStringsParameters[mode] = std::move(strings);
}

const BrushVorle::BrushSet* BrushVorle::GetModeBrushParameters(int mode) const
{
    const auto it = mModeBrushParameters.find(mode);
    return it == mModeBrushParameters.end() ? nullptr : it->second.get();
}

const BrushVorle::StringsSet* BrushVorle::GetModeStringsParameters(int mode) const
{
    const auto it = mModeStringsParameters.find(mode);
    return it == mModeStringsParameters.end() ? nullptr : it->second.get();
}

// Swaps the parameter sets: the live values are saved under the mode being left, then the new
// mode's sets are copied into the live ones. Blending mode and opacity go into all three sets and
// so carry over. Leaving mode 0 with opacity 0.5 for mode 2 keeps 0.5, while DETAIL becomes the
// value stored for mode 2, which starts out as 2.
void BrushVorle::OnMouseFollowModeChanged(ParameterEnum* changed)
{
    if (!changed)
        return;
    const int mode = changed->GetValue();
    const int previous = mPreviousMode;
    // This test also ends the nested run that the copy at the end may cause, since the mode then
    // equals mPreviousMode.
    if (mode == previous || mode < 0 || mode > 2)
        return;
    StringsSet& live = mStrings.GetParameters();
    mModeBrushParameters[previous]->CopyValuesFrom(mParameters);
    mModeStringsParameters[previous]->CopyValuesFrom(live);
    // The live set already holds the new mode when it is copied, so the number of the mode being
    // left is put back into its own snapshot.
    mModeStringsParameters[previous]->GetEnum(SIds::MOUSE_FOLLOW_MODE)->SetValue(previous);
    const int blending = mParameters.GetEnum(BIds::BLENDING_MODE)->GetValue();
    const float opacity = mParameters.GetFloat(BIds::OPACITY)->GetValue();
    for (int m = 0; m <= 2; ++m)
        mModeBrushParameters[m]->GetEnum(BIds::BLENDING_MODE)->SetValue(blending);
    for (int m = 0; m <= 2; ++m)
        mModeBrushParameters[m]->GetFloat(BIds::OPACITY)->SetValueOutClamped(opacity);
    // Recorded first: the copy below notifies, and a nested run must see the new mode as current.
    mPreviousMode = mode;
    mParameters.CopyValuesFrom(*mModeBrushParameters[mode]);
    live.CopyValuesFrom(*mModeStringsParameters[mode]);
}

void BrushVorle::SnapshotStrokeParameters()
{
    mStrokeParameters.Clear();
    brush_vorle_clone_set(mStrokeParameters, mParameters);
    mStrokeStringsParameters.Clear();
    brush_vorle_clone_set(mStrokeStringsParameters, mStrings.GetParameters());
}

void BrushVorle::UpdateParameterTargets()
{
    mParameters.UpdateTargetVars();
    const double fade = double(mFade);
    // Turns the FADE parameter round: a larger value gives a smaller factor. FADE 1 gives 10, 4
    // gives 7 and 10 gives 1, while values below 1 are held at 10. A FADE of 0 stays 0, which the
    // other methods read as no fading at all.
    mFadeFactor = fade < 0.0001 ? float(fade) : float(std::max(1.0, std::min(10.0 - (fade - 1.0), 10.0)));
}

int BrushVorle::FollowMode() const
{
    return mStrings.GetParameters().GetEnum(SIds::MOUSE_FOLLOW_MODE)->GetValue();
}

int BrushVorle::StrandCount() const
{
    const int parts = mStrings.GetParameters().GetInt(SIds::PART_NUM)->GetValue();
    // Mode 2 adds one particle for the pointer itself, so a PART_NUM of 20 gives 21. Code that
    // wants only the drawn strands takes that one off again, mostly under the name e. The cap
    // applies after the addition, so the total stays within the capacity.
    return std::min(parts + (FollowMode() == 2 ? 1 : 0), kStrandCapacity);
}

void BrushVorle::IncreaseSize()
{
    ParameterInt* parts = mStrings.GetParameters().GetInt(SIds::PART_NUM);
    // The added 1 makes small counts grow too: 5 gives 6.5 and so 6, where the factor alone would
    // stay at 5.
    parts->SetValueOutClamped(int(double(parts->GetValue()) * 1.1 + 1.0));
}

void BrushVorle::DecreaseSize()
{
    ParameterInt* parts = mStrings.GetParameters().GetInt(SIds::PART_NUM);
    // Not an exact inverse of IncreaseSize: 20 grows to 23, and 23 shrinks to 19.
    parts->SetValueOutClamped(int(double(parts->GetValue()) * 0.9090909090909091 - 1.0));
}

// Chooses L, the steps along the motion in one pass, and M, the subdivisions between neighbouring
// strands. SVG output comes first, because its mesh was sized from the same two exponents. A
// normal fill with DETAIL 2 gives L = 200 and M = 15; polygons with FILL_POLYGONS_DETAIL 3 give L
// = 16 and M = 4.
void BrushVorle::GetIterationCounts(float* L, int* M) const
{
    if (mpSvgWriter) {
        *L = std::pow(2.0f, float(mSvgIterationExponent));
        *M = int(std::pow(2.0f, float(mSvgSubdivisionExponent)));
    } else if (!mDoFill) {
        *L = 100.0f;
        *M = 10;
    } else if (mDoFillPolygons) {
        const float v = std::pow(2.0f, float(mFillPolygonsDetail - 1));
        *L = std::max(4.0f * v, 1.0f);
        *M = int(std::max(v, 1.0f));
    } else {
        *L = 100.0f * float(mDetail);
        *M = int(0.05f * (100.0f * float(mDetail)) + 5.0f);
    }
}

int BrushVorle::GetPassIterations(float L) const
{
    // The gradient changes colour between passes (timed) or paints strand by strand: shorter passes.
    int k = int(L);
    // With L = 100 a timed gradient gives 10 iterations and an untimed one 5.
    if (mUseGradient)
        k = mGradientTiming ? int(L * 0.1f) : int(L * 0.05f);
    const bool fading = mFadeFactor > 0.0f &&
                        ((mMouseReleased && mFadeValue > 0.0f) || (!mMouseReleased && mFadeValue < 1.0f));
    // While the fade value is still changing, a pass is cut to a tenth of L, unless the gradient
    // has made it shorter already.
    if (fading && float(k) > L * 0.1f)
        k = int(L * 0.1f);
    // Small L would round down to nothing: polygons at detail 1 have L = 4, and a tenth of that is
    // 0 as an integer.
    return std::max(k, 1);
}

// Spreads the ink that the opacity stands for over the samples of a pass, so that more detail does
// not darken the stroke. Opacity 0.3 gives o = 30 and base = 870; without fading a is 8700000, and
// with L = 100, M = 10 and invScale = 1 each sample gets about 8700. A surface scale of 2 halves
// the divisor and so doubles the result.
float BrushVorle::ComputeFrameAlpha(float L, float M, float invScale) const
{
    double d = double(L) * double(M) * double(invScale) * ((double(invScale) + 1.0) / 2.0);
    if ((IsOnEditableLayer() || mClipped) && mSurfaceScale > 0.0f && std::isfinite(mSurfaceScale))
        d /= double(mSurfaceScale);
    const float df = float(d);
    const double o = double(mOpacity) * 100.0;
    const double base = 0.3 * o * o + 20.0 * o;
    const double f = mFadeFactor <= 0.0f ? 100.0 : 100.0 * double(mFadeValue);
    float a = float(base * 100.0 * f);
    if (mDoFillPolygons)
        a = float(double(a) * 0.0015024038461538);
    return a / df;
}

// Estimates the polygons of one pass as drawn strands times M times L. Detail 3 with 50 parts in
// mode 2 gives 50 * 4 * 16 = 3200, if the capacity does not cut the strands. A change to the
// polygon branch of GetIterationCounts has to be made here as well.
int BrushVorle::PolygonsPerPass(int detail, int partNum, int followMode)
{
    // As GetIterationCounts with fill and polygons on.
    const float v = std::pow(2.0f, float(detail - 1));
    const float L = std::max(4.0f * v, 1.0f);
    const int M = int(std::max(v, 1.0f));
    const int e = followMode == 2 ? 1 : 0;
    const int n = std::min(partNum + e, kStrandCapacity);
    return int(float(n - e) * (float(M) * L));
}

qint64 BrushVorle::CountStrokePolygons(const EditorPath& path, int detail)
{
    const EditorPathPaintParams& paint = path.GetPaintParams();
    if (!paint.IsVorle() || path.GetPointCount() <= 2)
        return 0;
    // A value that is absent from a shorter record or not finite is replaced by the fallback: 100
    // parts and mode 0.
    auto value = [](const std::vector<float>& values, int id, float fallback) {
        return id < int(values.size()) && std::isfinite(values[id]) ? values[id] : fallback;
    };
    const int parts = int(value(paint.vorleStrings, SIds::PART_NUM, 100.0f));
    const int mode = int(value(paint.vorleStrings, SIds::MOUSE_FOLLOW_MODE, 0.0f));
    // Counts one pass for each point after the second, without the extra updates of a resting
    // pointer. Twelve points at detail 1 with 100 parts in mode 0 give 400 * 10 = 4000, if the
    // capacity allows 100 strands. The product is formed in 64 bits so that long paths do not
    // overflow.
    return qint64(PolygonsPerPass(detail, parts, mode)) * qint64(path.GetPointCount() - 2);
}

EditorPath BrushVorle::WithPolygonFill(const EditorPath& path, int detail)
{
    EditorPath out = path;
    EditorPathPaintParams paint = path.GetPaintParams();
    if (!paint.IsVorle())
        return out;
    // Ids past the end of a shorter record are skipped, so the copy keeps the length of the
    // original's values.
    auto set = [&paint](int id, float v) {
        if (id < int(paint.vorleBrush.size()))
            paint.vorleBrush[std::size_t(id)] = v;
    };
    set(BIds::DO_FILL, 1.0f);
    set(BIds::DO_FILL_POLYGONS, 1.0f);
    set(BIds::FILL_POLYGONS_DETAIL, float(detail));
    out.SetPaintParams(paint);
    return out;
}

// Moves the fade on by one step per call: up while the button is held, down after the release, and
// drawing ends when the value is back at 0. Both directions share one index, so a release during
// the fade-in starts the fade-out from the value reached. Without fading, drawing stops at the
// first call after the release.
void BrushVorle::FadePrerender(float step)
{
    StatisticsProbe probe(GetGlobalStatistics(), "timer_fade_prerender");
    if (mFadeFactor <= 0.0f) {
        mDrawing = !mMouseReleased;
        return;
    }
    // The smoothstep curve, stopped at its first value of 1 (past x = 1 it would fall below 0 and the
    // stroke would never end).
    float table[kFadeTableSize];
    table[0] = 0.0f;
    int count = kFadeTableSize - 1;
    float x = 0.0f;
    // With a step of 0.25 the table becomes 0, 0.15625, 0.5, 0.84375, 1 and count is 4, given room
    // for five entries. If the step is too small to reach 1, the last entry is forced to 1, so the
    // fade-in still ends at full strength.
    for (int n = 1; n < kFadeTableSize; ++n) {
        x += step;
        const float value = x * x * (3.0f - 2.0f * x);
        if (x > 3.14159274f || x >= 1.0f || value >= 1.0f || n == kFadeTableSize - 1) {
            table[n] = 1.0f;
            count = n;
            break;
        }
        table[n] = value;
    }
    mFadeStepCount = count;
    if (mMouseReleased) {
        if (mFadeValue > 0.0f) {
            --mFadeStepIndex;
            // The table is rebuilt on every call for the step given. An index beyond a table that
            // has become shorter ends the fade here instead of reading an entry that was not
            // filled.
            if (mFadeStepIndex > 0 && mFadeStepIndex < mFadeStepCount) {
                mFadeValue = table[mFadeStepIndex];
            } else {
                mFadeValue = 0.0f;
                mFadeStepIndex = 0;
            }
        }
        // A value at 0 means the fade-out is over.
        if (mFadeValue <= 0.0f)
            mDrawing = false;
    } else if (mFadeValue < 1.0f) {
        ++mFadeStepIndex;
        if (mFadeStepIndex > 0 && mFadeStepIndex < mFadeStepCount) {
            mFadeValue = table[mFadeStepIndex];
        } else {
            mFadeValue = 1.0f;
            mFadeStepIndex = mFadeStepCount;
        }
    }
}

LayerEditable* BrushVorle::TargetLayer() const
{
    if (!mpLayerManager || mLayerId < 0)
        return nullptr;
    // Looked up by id on every call and not kept as a pointer. When no editable layer answers to
    // the id, UpdateInternal ends the stroke and Commit stores nothing.
    return dynamic_cast<LayerEditable*>(mpLayerManager->GetLayerById(mLayerId));
}

bool BrushVorle::IsOnEditableLayer() const
{
    if (mClipped || mMeasureOnly)
        return false;
    // Asks about the layer that is current now, which need not be the one the stroke was started
    // on; TargetLayer answers for that one.
    Layer* layer = mpLayerManager ? mpLayerManager->GetCurrentLayer() : nullptr;
    return layer && layer->GetType() == LayerType::EDITABLE;
}

namespace {
// Flattens a parameter to a float for the stroke's record; ApplyValues reverses it by the same
// type tests, with any value other than 0 read as true. A parameter of another type gives 0.
float brush_vorle_value_of(const Parameter* p)
{
    if (auto* b = dynamic_cast<const ParameterBool*>(p))
        return b->GetValue() ? 1.0f : 0.0f;
    if (auto* i = dynamic_cast<const ParameterInt*>(p))
        return float(i->GetValue());
    if (auto* f = dynamic_cast<const ParameterFloat*>(p))
        return f->GetValue();
    if (auto* e = dynamic_cast<const ParameterEnum*>(p))
        return float(e->GetValue());
    return 0.0f;
}
} // namespace

// The parameter id is the index into the stored vectors. Their lengths follow from DRAW_STRINGS
// and DIST_Z, and ids beyond them are skipped without notice, so a new parameter with a higher id
// needs longer vectors to be stored.
void BrushVorle::StoreValues(EditorPathPaintParams* paint) const
{
    paint->vorleBrush.assign(BIds::DRAW_STRINGS + 1, 0.0f);
    paint->vorleStrings.assign(SIds::DIST_Z + 1, 0.0f);
    mParameters.ForEach([&](int id, Parameter* p) {
        if (p && id >= 0 && id < int(paint->vorleBrush.size()))
            paint->vorleBrush[std::size_t(id)] = brush_vorle_value_of(p);
    });
    mStrings.GetParameters().ForEach([&](int id, Parameter* p) {
        if (p && id >= 0 && id < int(paint->vorleStrings.size()))
            paint->vorleStrings[std::size_t(id)] = brush_vorle_value_of(p);
    });
    paint->opacity = mParameters.GetFloat(BIds::OPACITY)->GetValue();
    paint->drawMode = mParameters.GetEnum(BIds::BLENDING_MODE)->GetValue();
}

void BrushVorle::ApplyValues(const EditorPathPaintParams& paint)
{
    // The mode first, so that its switch does not overwrite the values that follow.
    if (paint.vorleStrings.size() > std::size_t(SIds::MOUSE_FOLLOW_MODE)) {
        const float mode = paint.vorleStrings[SIds::MOUSE_FOLLOW_MODE];
        // A NaN fails both comparisons, so a damaged mode leaves the current one in place.
        if (mode >= 0.0f && mode <= 2.0f)
            mStrings.GetParameters().GetEnum(SIds::MOUSE_FOLLOW_MODE)->SetValue(int(mode));
    }
    // Parameters without a finite stored value keep what they have. Choice values are held to
    // 0..2, so a stored 7 becomes 2. The skip argument leaves out the follow mode, which has been
    // set above already; -1 skips nothing more, since negative ids are passed over anyway.
    auto apply = [](auto& set, const std::vector<float>& values, int skip) {
        set.ForEach([&](int id, Parameter* p) {
            if (!p || id == skip || id < 0 || id >= int(values.size()) ||
                !std::isfinite(values[std::size_t(id)]))
                return;
            const float v = values[std::size_t(id)];
            if (auto* b = dynamic_cast<ParameterBool*>(p))
                b->SetValue(v != 0.0f);
            else if (auto* i = dynamic_cast<ParameterInt*>(p))
                i->SetValueOutClamped(int(v));
            else if (auto* f = dynamic_cast<ParameterFloat*>(p))
                f->SetValueOutClamped(v);
            else if (auto* e = dynamic_cast<ParameterEnum*>(p))
                e->SetValue(std::max(0, std::min(int(v), 2)));
        });
    };
    apply(mParameters, paint.vorleBrush, -1);
    apply(mStrings.GetParameters(), paint.vorleStrings, SIds::MOUSE_FOLLOW_MODE);
    mFixedColour = paint.colour;
    TakeGradient(paint);
    UpdateParameterTargets();
}

// Runs the values through a throwaway brush of one pixel. ApplyValues takes over what the record
// has and leaves the brush's own values for the rest, so the record is then initialised from
// complete parameter sets. A record of another brush kind is returned unchanged.
EditorPathPaintParams BrushVorle::MakeBrushRecord(const EditorPathPaintParams& paint)
{
    EditorPathPaintParams record = paint;
    if (!paint.IsVorle())
        return record;
    Mouse mouse;
    BrushVorle brush(&mouse, 1, 1, nullptr, nullptr);
    brush.ApplyValues(paint);
    record.Init(&brush.mParameters, &brush.mStrings.GetParameters(), &paint.GetGradient(),
                paint.GetBasicColor(), paint.IsGradientUsed());
    return record;
}

void BrushVorle::TakeGradient(const EditorPathPaintParams& paint)
{
    mUseGradient = paint.IsGradientUsed();
    mGradientTiming = paint.gradientTiming;
    mGradientSpeed = std::isfinite(paint.gradientSpeed) ? paint.gradientSpeed : 17.0f;
    // The colour strip is built only for a stroke that uses the gradient and is emptied otherwise,
    // so colours of an earlier stroke do not linger.
    if (mUseGradient)
        mStrip = gradient_color_strip(paint.GetGradient(), Palette::kStripLength);
    else
        mStrip.clear();
}

// Returns a scaled and bent copy for drawing and measuring, while the strings keep their unscaled
// state for the next step. With the pivot at x = 100 and a scale of 2, a point at 130 moves to
// 160. Bending comes second, so it acts on points at their final size.
StringPoints BrushVorle::ScaledPoints(int slot, bool bent) const
{
    StringPoints points = mStrings.GetPoints(slot);
    if (mReplayScale != 1.0f)
        for (Coord2d<float>& p : points) {
            p.x = mReplayPivot.x + (p.x - mReplayPivot.x) * mReplayScale;
            p.y = mReplayPivot.y + (p.y - mReplayPivot.y) * mReplayScale;
        }
    if (bent && mBend) {
        // The entries past the strands are not drawn.
        const int n = std::min(StrandCount() + 1, int(points.size()));
        for (int i = 0; i < n; ++i)
            points[std::size_t(i)] = mBend->Apply(points[std::size_t(i)]);
    }
    return points;
}

Coord2d<float> BrushVorle::Bent(Coord2d<float> c, float offset) const
{
    if (!mBend)
        return c;
    // The offset is taken off for the lookup only: the displacement belongs to the point without
    // it and is then added to the point with it.
    return c + mBend->At(Coord2d<float>(c.x - offset, c.y - offset));
}

// Keeps a frame that already fits, since its buffers are costly to make. Making or resizing one
// may throw, which MousePress catches.
void BrushVorle::EnsureFrame(int width, int height)
{
    if (mFrame && mFrame->GetWidth() == width && mFrame->GetHeight() == height)
        return;
    if (!mFrame)
        mFrame = std::make_unique<ImageOneFrameVorle>(width, height, nullptr);
    else
        mFrame->Allocate(width, height);
}

void BrushVorle::BeginStroke(const Coord2d<float>& start)
{
    // Every stroke starts from its own first point (the pointer is there now): its look then depends
    // on its path alone, so the layer can paint it again exactly.
    (void)start;
    // Relies on the pointer being on the first point by now; Replay presses its own mouse there
    // before it calls this.
    mStrings.Reset();
    mMouseReleased = false;
    mReachingRelease = false;
    mReachUpdates = 0;
    // The strings start on the point, so WantsPassWithoutInput asks for no extra pass until an
    // update has measured them elsewhere.
    mStringsAtPoint = true;
    mStringsArrived = true;
    mFadeValue = 0.0f;
    mFadeStepIndex = 0;
    mStripPosition = 0.0f;
    SnapshotStrokeParameters();
}

// Starts a stroke or refuses it. On refusal mLayerId is -1 and mDrawing is false: UpdateInternal
// then does nothing, and MouseRelease goes straight to the base class without a fade-out or a
// commit.
void BrushVorle::MousePress(const Mouse& mouse)
{
    mPath = EditorPath();
    mHasPoint = false;
    Layer* current = mpLayerManager ? mpLayerManager->GetCurrentLayer() : nullptr;
    auto* layer = dynamic_cast<LayerEditable*>(current);
    mLayerId = layer ? current->GetId() : -1;
    // Not a vector layer, or the tools paint into another picture (a new brush's icon being drawn owns
    // the canvas): this stroke records nothing on the layer.
    if (!layer || !layer->GetImage() || !layer->GetImage()->GetPixels() ||
        layer->GetImage() != mpLayerImage) {
        mLayerId = -1;
        mDrawing = false;
        return;
    }
    UpdateParameterTargets();
    // A failed frame gives up this stroke alone; the next press tries to make the frame again.
    try {
        EnsureFrame(layer->GetImage()->GetWidth(), layer->GetImage()->GetHeight());
    } catch (const std::exception& error) {
        DBG_WARNING("the Vorle brush has no frame: " << error.what());
        mLayerId = -1;
        mDrawing = false;
        return;
    }
    EditorPathPaintParams paint;
    if (mpPalette)
        paint.colour = mpPalette->GetBasicColor();
    // The colour is recorded opaque because the stroke's opacity travels separately, through
    // StoreValues.
    paint.colour.a = 255;
    StoreValues(&paint);
    if (mpPalette) {
        paint.gradientTiming = mpPalette->GetUseGradientTiming();
        paint.gradientSpeed = mpPalette->GetGradientSpeed();
    }
    // The stroke keeps the gradient it is painted with, so that it paints the same colours again.
    if (mpGradientSource)
        paint.SetGradient(*mpGradientSource, mpPalette && mpPalette->IsGradientUsed());
    mPath.SetPaintParams(paint);
    mFixedColour = paint.colour;
    TakeGradient(paint);
    mReplayScale = 1.0f;
    mSurfaceScale = 1.0f;
    mBend.reset();
    mClipped = false;
    mStrokeScale = 1.0;
    mScaleTaken = false;
    mLastPoint = Coord2d<int>(int(mouse.pos.x), int(mouse.pos.y));
    mHasPoint = std::isfinite(mouse.pos.x) && std::isfinite(mouse.pos.y) && std::fabs(mouse.pos.x) < 1.0e7f &&
                std::fabs(mouse.pos.y) < 1.0e7f;
    if (!mHasPoint) {
        mLayerId = -1;
        mDrawing = false;
        return;
    }
    // The press point starts the strings; every later update steps them towards a point of the path.
    PathPoint start;
    start.x = float(mLastPoint.x);
    start.y = float(mLastPoint.y);
    start.pressure = GetPressure();
    start.type = 2;
    start.mouseButton = 1;
    // No update has run for the press itself. Replay calls Advance as often as this counter says,
    // so a wrong count here would shift the repainted stroke against the first one.
    start.updates = 0;
    mPath.AppendPoint(start);
    BeginStroke(Coord2d<float>(float(mLastPoint.x), float(mLastPoint.y)));
    // The first frame: the strings and the pointer the stroke starts from, kept with it.
    mPath.SetStrings(mStrings.GetString(2));
    mPath.SetMouse(mouse);
    WriteSvgFirstRow();
}

void BrushVorle::UpdateInternal(const AffineTransformMapper& mapper)
{
    // Between strokes the strings rest: each stroke starts them on its own first point.
    if (!mDrawing || !mpMouse)
        return;
    LayerEditable* layer = TargetLayer();
    // When the layer or its image has changed under the stroke, the stroke ends here and Commit
    // keeps what was drawn if the layer still exists.
    if (!layer || layer->GetImage() != mpLayerImage || !mFrame) {
        mDrawing = false;
        Commit();
        return;
    }
    if (!mScaleTaken) {
        // The view's zoom at the stroke's start sets its weight, now and whenever it is painted again.
        mStrokeScale = std::isfinite(mapper.scale_x) && mapper.scale_x > 0.0 ? mapper.scale_x : 1.0;
        mPath.SetViewportScale(float(mStrokeScale));
        // Read back from the path, so that this stroke and its replay work with the same stored
        // number, not with a more precise one that the path does not keep.
        mStrokeScale = double(mPath.GetViewportScale());
        mScaleTaken = true;
    }
    if (mReachingRelease) {
        // The pointer is no part of the stroke now: the strings go on to the release point as if the
        // button were held there, so that painting the path again runs the same updates.
        mPath.SetPointUpdates(mPath.GetPointCount() - 1, mPath.GetPoints().back().updates + 1);
    } else if (!mMouseReleased) {
        const float x = mpMouse->pos.x, y = mpMouse->pos.y;
        const Coord2d<int> previous = mLastPoint;
        // A position that is not finite or is too large for an int is ignored. The last point then
        // stays, and the update counts as a rest on it.
        if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1.0e7f && std::fabs(y) < 1.0e7f)
            mLastPoint = Coord2d<int>(int(x), int(y));
        // A resting pointer adds no point (the path editor needs distinct nodes): the point counts it.
        if (mPath.GetPointCount() > 0 && mLastPoint.x == previous.x && mLastPoint.y == previous.y)
            mPath.SetPointUpdates(mPath.GetPointCount() - 1, mPath.GetPoints().back().updates + 1);
        else
            mPath.AppendPoint(float(mLastPoint.x), float(mLastPoint.y), GetPressure(), 2, 1);
    }
    Advance(mLastPoint, mStrokeScale);
    MeasureStringsAt(mLastPoint);
    // Arrival ends the wait, and so does the update limit, which keeps strings that never come
    // near the point from holding the stroke open. From the next update on, the stroke counts as
    // released.
    if (mReachingRelease && (mStringsArrived || ++mReachUpdates >= kMaxReachUpdates)) {
        mReachingRelease = false;
        mMouseReleased = true;
    }
    // Advance may have ended the drawing with the last step of the fade-out, and the finished
    // stroke is then stored at once.
    if (!mDrawing)
        Commit();
}

// Sets two flags after an update. mStringsAtPoint holds when every drawn strand is within 2 pixels
// of the point, mStringsArrived when the painted way of at least one strand came that close.
// Strings in which no particle moved more than 0.25 pixels count as both, so strings at rest away
// from the point do not keep a stroke waiting.
void BrushVorle::MeasureStringsAt(Coord2d<int> point)
{
    constexpr float kReachRadius = 2.0f, kRestMove = 0.25f;
    // After an update the newest state is string 1 (H2), the one before it string 4 (H1); the update
    // painted the motion from string 3 (H0) to string 4, a state behind.
    const StringPoints newest = mStrings.GetPoints(1);
    const StringPoints last = mStrings.GetPoints(4);
    const StringPoints first = mStrings.GetPoints(3);
    const int n = std::min(StrandCount(), kStrandCapacity);
    // In the head mode particle 0 is the pointer itself: no strand is drawn for it, but its move pulls
    // the others, which stand still for the first update after it.
    const int drawn = FollowMode() == 2 ? 1 : 0;
    const float px = float(point.x), py = float(point.y);
    bool near = true, still = true, arrived = false;
    for (int j = 0; j < n; ++j) {
        const Coord2d<float>& p = newest[std::size_t(j)];
        const Coord2d<float>& q = last[std::size_t(j)];
        still = still && std::hypot(p.x - q.x, p.y - q.y) <= kRestMove;
        if (j < drawn)
            continue;
        near = near && std::hypot(p.x - px, p.y - py) <= kReachRadius;
        // The painted way of the particle passed the point (a quick one flies through it).
        const Coord2d<float>& o = first[std::size_t(j)];
        const float dx = q.x - o.x, dy = q.y - o.y, len2 = dx * dx + dy * dy;
        // Finds the place on the segment o to q that is nearest to the point. From (0, 0) to (10,
        // 0) with the point at (4, 1), t is 40 / 100 = 0.4 and the distance 1, so the strand has
        // arrived although it ended more than 6 pixels away. A particle that did not move uses its
        // own position, t = 1.
        const float t =
            len2 > 0.0f ? std::clamp(((px - o.x) * dx + (py - o.y) * dy) / len2, 0.0f, 1.0f) : 1.0f;
        arrived = arrived || std::hypot(o.x + t * dx - px, o.y + t * dy - py) <= kReachRadius;
    }
    mStringsAtPoint = near || still;
    // Near the point is not enough: the newest state is painted by the next update.
    mStringsArrived = arrived || still;
}

// Asks for further passes while the strings still move without new input: on their way to the
// release point, in the fade-out, or behind a pointer that is held still. Once they rest at a held
// pointer it turns false, so holding the button does not run passes for nothing.
bool BrushVorle::WantsPassWithoutInput() const
{
    return IsDrawing() && mLayerId >= 0 && (mReachingRelease || mMouseReleased || !mStringsAtPoint);
}

// One step of the stroke, shared by live drawing and Replay. The order matters: parameter values
// are fetched first, then the strings move, the pass draws their motion, and only then does
// ShiftHistory move the states on. Bounds and the last SVG column are taken before that shift.
void BrushVorle::Advance(Coord2d<int> point, double mapperScale)
{
    StatisticsProbe probe(GetGlobalStatistics(), "timer_brush_vorle_update_paint");
    UpdateParameterTargets();
    if (!mClipped && !mMeasureOnly && IsOnEditableLayer())
        mStrings.SetStringsScaleRatio(mSurfaceScale);
    mStrings.Update(point.x, point.y, point.x, point.y);
    if (mDrawing) {
        MegaIteration(mapperScale);
        // The pass itself can end the stroke, and this is the last moment at which the closing
        // mesh column can be written from the current states.
        if (!mDrawing)
            WriteSvgLastRow();
        if (mDrawStrings && mDrawing && !mMeasureOnly && !mpSvgWriter)
            DrawStringsPoints();
    }
    // The pass drew the motion from string 4 (H1) to string 1 (H2); their points, and how far a
    // particle moved, bound where it could have drawn.
    const int n = StrandCount();
    if (mMeasureOnly) {
        const StringPoints h1 = ScaledPoints(4, true);
        const StringPoints h2 = ScaledPoints(1, true);
        for (int j = 0; j < n; ++j) {
            const Coord2d<float>& a = h1[std::size_t(j)];
            const Coord2d<float>& b = h2[std::size_t(j)];
            mMeasured.Add(a.x, a.y);
            mMeasured.Add(b.x, b.y);
            mMaxStepMove = std::max(mMaxStepMove, std::hypot(b.x - a.x, b.y - a.y));
        }
    }
    mStrings.ShiftHistory();
    if (!mClipped && !mMeasureOnly) {
        // H1 as the GUI finds it between updates.
        const StringPoints cursor = mStrings.GetPoints(4);
        // The painter thread fills these points while the GUI thread copies them in
        // GetBoundingBox, so both do it under this mutex. In mode 2 the first particle is left
        // out, as it is the pointer itself.
        QMutexLocker lock(&mCursorMutex.mutex);
        mCursorPoints.assign(cursor.begin() + (FollowMode() == 2 ? 1 : 0), cursor.begin() + std::max(n, 0));
    }
}

void BrushVorle::MouseRelease()
{
    if (mLayerId < 0) {
        Brush::FinishDrawing();
        return;
    }
    // The stroke runs on, the strings pulled to its last point, until its fade-out ends. A quick
    // release leaves them far behind the pointer: the fade-out waits until they are there, or the
    // stroke would end where they happened to be.
    Brush::FinishDrawing();
    // Must be true after the base call: UpdateInternal returns at once without it, and neither the
    // way to the release point nor the fade-out would run.
    mDrawing = true;
    mReachingRelease = !mStringsArrived;
    mReachUpdates = 0;
    mMouseReleased = !mReachingRelease;
}

// Ends the stroke at once, without waiting for the fade-out, and stores what the path holds so
// far.
void BrushVorle::FinishDrawing()
{
    Brush::FinishDrawing();
    Commit();
}

void BrushVorle::Commit()
{
    StatisticsProbe probe(GetGlobalStatistics(), "timer_brush_vorle_update_layer");
    LayerEditable* layer = TargetLayer();
    // Cleared as soon as the layer has been fetched, so a second call finds no layer and cannot
    // append the same stroke twice.
    mLayerId = -1;
    {
        // Between strokes the strings rest: the cursor shows them only while a stroke runs.
        QMutexLocker lock(&mCursorMutex.mutex);
        mCursorPoints.clear();
    }
    if (!layer || mPath.GetPointCount() == 0)
        return;
    // A stroke that ends before its first update has taken no view zoom yet, so it is stored with
    // the 1 set by MousePress.
    if (!mScaleTaken)
        mPath.SetViewportScale(float(mStrokeScale));
    mPath.ComputeSplinePoints();
    mPath.DetectSnapPoints(1.0f);
    const std::vector<EditorPath> before = layer->GetStrokes();
    const int selectedBefore = layer->GetSelectedStroke();
    // Its pixels are in the image already; painting it again from the path gives the same bytes.
    layer->AppendStroke(mPath);
    // The stroke was appended at the end, so its index is the old count: with three strokes
    // before, it is number 3.
    layer->SetSelectedStroke(int(before.size()));
    if (mStrokeFinished)
        mStrokeFinished(layer->GetId(), before, layer->GetStrokes(), selectedBefore);
}

BoundingBox<int> BrushVorle::GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView)
{
    // The strings are the painter thread's: the GUI shows the copy the last pass left, taken here.
    {
        QMutexLocker lock(&mCursorMutex.mutex);
        mShownCursorPoints = mCursorPoints;
    }
    // Works on the copy made above, so the painter thread does not wait for the lock while the
    // points are mapped to the view.
    UpdateCursorOutline(x, y, canvasToView);
    return OutwardIntBox(mCursorBox);
}

void BrushVorle::UpdateCursorOutline(float, float, const AffineTransformMapper& canvasToView)
{
    mCursorOutline.clear();
    mCursorBox = BoundingBox<float>();
    for (const Coord2d<float>& p : mShownCursorPoints) {
        double x, y;
        canvasToView.forward.Map(p.x, p.y, &x, &y);
        const Coord2d<float> q{float(x), float(y)};
        mCursorOutline.push_back(q);
        mCursorBox.Add(q.x, q.y);
    }
}

// Needs a path with at least one point, which its callers check, and the same mouse the brush was
// constructed with, because the strings follow that one.
void BrushVorle::Replay(const EditorPath& path, Mouse* mouse)
{
    // As the stroke was drawn: the strings start on the first point, each point steps them as often
    // as the pointer rested there, then the fade-out runs on the last one. Points moved since run the
    // strings where they were, and the sweep follows their moves: an edit bends the stroke's first look.
    const double scale = path.GetViewportScale() > 0.0f ? double(path.GetViewportScale()) : 1.0;
    const auto& points = path.GetPoints();
    mBend.reset();
    if (path.IsBent()) {
        mBend = std::make_unique<StrokeBend>(path);
        if (mBend->IsEmpty())
            mBend.reset();
    }
    const Coord2d<float> start = points.front().Swept();
    // Cut to whole pixels as MousePress does with its int conversion: 12.7 becomes 12 and -3.4
    // becomes -3. Another rounding would start the strings elsewhere and change the whole stroke.
    mouse->Press(Coord2d<float>(std::trunc(start.x), std::trunc(start.y)));
    // A stroke scaled with its box: the strings run along the points at the size they were drawn,
    // and what they sweep is scaled back about the first point.
    const float surface = path.GetSurfaceScale();
    mReplayScale = std::isfinite(surface) && surface > 0.0f ? surface : 1.0f;
    mSurfaceScale = mReplayScale;
    mReplayPivot = mouse->pos;
    // Maps a path point back to where the strings ran when the stroke was drawn, undoing the
    // scaling that ScaledPoints applies. With the pivot at 100 and a scale of 2, a point at 160 is
    // fed in as 130. Rounding to the nearest pixel absorbs small division errors that truncation
    // would turn into a whole pixel.
    auto unscaled = [this](const PathPoint& point) {
        const Coord2d<float> p = mBend ? point.Swept() : Coord2d<float>(point.x, point.y);
        if (mReplayScale == 1.0f)
            return Coord2d<int>(int(p.x), int(p.y));
        return Coord2d<int>(int(std::lround(mReplayPivot.x + (p.x - mReplayPivot.x) / mReplayScale)),
                            int(std::lround(mReplayPivot.y + (p.y - mReplayPivot.y) / mReplayScale)));
    };
    BeginStroke(mouse->pos);
    if (path.HasStrings()) {
        // From the strings it keeps (which its box editors may have moved), at the size it was drawn.
        StringVec first = path.GetStrings();
        // The particle count comes from the strings just reset, so it agrees with the parameters
        // applied to this brush and not with whatever the stored state says.
        first.mCount = mStrings.GetString(2).mCount;
        // They went with the first point when it moved: back to where it was swept.
        if (mBend) {
            const Coord2d<float> moved = points.front().Bend();
            first.Translate(-moved.x, -moved.y);
        }
        if (mReplayScale != 1.0f)
            first.ScaleRotate(mReplayScale, 0.0f, mReplayPivot.x, mReplayPivot.y);
        // The same state goes into all four slots, so the first pass sees no motion left over from
        // an earlier state.
        for (int which = 1; which <= 4; ++which)
            mStrings.SetString(which, first);
    }
    mDrawing = true;
    WriteSvgFirstRow();
    // A point with 0 updates, such as a press point the pointer left at once, runs nothing. The
    // cap bounds the work for one point whatever count the path holds.
    for (const PathPoint& p : points)
        for (int k = 0; k < p.updates && k < kMaxPointUpdates; ++k) {
            ++mUpdateCount;
            Advance(unscaled(p), scale);
        }
    // Updates made while the live strings were still reaching the release point are counted in the
    // last point already, so only the fade-out is left. The tail limit ends the loop even if the
    // drawing does not stop by itself.
    mMouseReleased = true;
    const Coord2d<int> last = unscaled(points.back());
    for (int i = 0; i < kMaxTailUpdates && mDrawing; ++i) {
        ++mUpdateCount;
        Advance(last, scale);
    }
}

BoundingBox<int> BrushVorle::RenderPath(const EditorPath& path, Image* image, const BoundingBox<int>& clip)
{
    const EditorPathPaintParams& paint = path.GetPaintParams();
    if (!image || !image->GetPixels() || path.GetPointCount() == 0 || paint.vorleBrush.empty())
        return BoundingBox<int>();
    // Boxes include their far edge, so an image 100 pixels wide spans x from 0 to 99.
    const BoundingBox<int> area =
        clip.Intersected(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    if (area.IsEmpty())
        return BoundingBox<int>();
    Mouse mouse;
    BrushVorle brush(&mouse, image->GetWidth(), image->GetHeight(), nullptr, nullptr);
    brush.ApplyValues(paint);
    // Marks the brush as working for a path and not for the current layer; IsOnEditableLayer is
    // then false and no cursor points are published.
    brush.mClipped = true;
    brush.mClip = area;
    brush.mpLayerImage = image;
    // The frame's lists take 40 MB: a thread keeps one between strokes instead of making one per stroke.
    thread_local std::unique_ptr<ImageOneFrameVorle> spare;
    brush.mFrame = std::move(spare);
    // Hands the frame back on every way out, also when Replay throws. It is declared after the
    // brush and so runs before the brush is destroyed.
    ScopedGuard keep([&brush] { spare = std::move(brush.mFrame); });
    brush.EnsureFrame(image->GetWidth(), image->GetHeight());
    brush.Replay(path, &mouse);
    return brush.mStrokeBox;
}

// Finds the stroke's bounds by replaying it in measure mode, in which Advance collects the
// strings' positions. No image or frame is passed in.
BoundingBox<int> BrushVorle::MeasurePath(const EditorPath& path, int width, int height)
{
    const EditorPathPaintParams& paint = path.GetPaintParams();
    if (path.GetPointCount() == 0 || paint.vorleBrush.empty())
        return BoundingBox<int>();
    Mouse mouse;
    BrushVorle brush(&mouse, width, height, nullptr, nullptr);
    brush.ApplyValues(paint);
    brush.mMeasureOnly = true;
    brush.Replay(path, &mouse);
    BoundingBox<float> box = brush.mMeasured;
    if (box.IsEmpty())
        return BoundingBox<int>();
    // The spline between states may swing past the states themselves, and the splat reaches a pixel on.
    const float margin = 4.0f + 0.25f * brush.mMaxStepMove;
    return OutwardIntBox(
        BoundingBox<float>(box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin));
}

SvgWriter* BrushVorle::BeginSvgOutput(const QString& path, int x0, int y0, int x1, int y1, int controlPoints,
                                      int a, int b)
{
    return BeginSvgOutput(std::make_unique<SvgWriter>(path, x0, y0, x1, y1, mFrame.get()), controlPoints, a,
                          b);
}

// Prepares the mesh that the next replay fills: a is the exponent of the subdivision across the
// strands, b that of the steps along the stroke. The writer becomes the brush's at the very end,
// so if the mesh cannot be made, the brush goes on without SVG output.
SvgWriter* BrushVorle::BeginSvgOutput(std::unique_ptr<SvgWriter> writer, int controlPoints, int a, int b)
{
    if (!writer)
        return nullptr;
    // A brush that has not drawn yet has no frame: its opacities are those every frame starts with.
    if (!writer->GetOpacityTable())
        writer->SetOpacityTable(ImageOneFrame::StandardAlphaTable());
    int subdivision = a, iteration = b;
    // A negative value thins the mesh instead of refining it: a = -3 means no subdivision and a
    // row step of 8. The limits of 20 here and 12 below keep the powers of two within range.
    if (a < 0) {
        writer->mRowStep = int(std::pow(2.0, double(std::min(-a, 20))));
        subdivision = 0;
    }
    if (b < 0) {
        writer->mColStep = int(std::pow(2.0, double(std::min(-b, 20))));
        iteration = 0;
    }
    subdivision = std::min(subdivision, 12);
    iteration = std::min(iteration, 12);
    const float L = std::pow(2.0f, float(iteration));
    const int M = int(std::pow(2.0f, float(subdivision)));
    const int e = FollowMode() == 2 ? 1 : 0;
    // Room for one update per control point and 999 more. Ten points with b = 2 give L = 4 and
    // 1009 * 4 + 3 = 4039 columns; 50 drawn strands with a = 1 give 49 * 2 + 1 = 99 rows.
    const std::int64_t cols = std::int64_t((float(std::max(controlPoints, 0)) + 999.0f) * L + 3.0f);
    const std::int64_t rows = std::int64_t(std::max(StrandCount() - e - 1, 0)) * M + 1;
    // 2^31 - 1 bytes of 16-byte records at most, counted in 64 bits.
    if (cols * rows > 134217727)
        throw std::bad_array_new_length();
    // Derives from std::bad_alloc, as does the exception thrown above, so CaptureInto reports both
    // as lack of memory.
    auto mesh = std::make_unique<SvgMesh>(int(rows), int(cols));
    writer->SetMesh(std::move(mesh));
    writer->mElementMode = mDoFill ? 4 : 2;
    mSvgSubdivisionExponent = subdivision;
    mSvgIterationExponent = iteration;
    mpSvgWriter = std::move(writer);
    return mpSvgWriter.get();
}

std::unique_ptr<SvgWriter> BrushVorle::EndSvgOutput()
{
    mSvgSubdivisionExponent = 0;
    mSvgIterationExponent = 0;
    // Moving the writer out leaves the member null, which brings GetIterationCounts back to the
    // counts for normal drawing.
    return std::move(mpSvgWriter);
}

void BrushVorle::WriteSvgFirstRow()
{
    if (mpSvgWriter)
        WriteSvgColumn(ScaledPoints(3, true).data(), false);
}

void BrushVorle::WriteSvgLastRow()
{
    if (mpSvgWriter)
        WriteSvgColumn(ScaledPoints(2, true).data(), true);
}

// Writes one strand profile into the mesh, as its first column or as the closing one. Rows or
// columns outside the mesh are dropped and nothing is written past its edge.
void BrushVorle::WriteSvgColumn(const Coord2d<float>* points, bool atEnd)
{
    SvgMesh* mesh = mpSvgWriter ? mpSvgWriter->GetMesh() : nullptr;
    if (!mesh)
        return;
    const int e = FollowMode() == 2 ? 1 : 0;
    const int n = StrandCount();
    float L = 0.0f;
    int M = 0;
    GetIterationCounts(&L, &M);
    // With L = 4 and 10 updates the closing column is 42, and mColsUsed becomes 43 below.
    const int column = atEnd ? int(L * float(mUpdateCount) + 2.0f) : 0;
    if (column < 0 || column >= mesh->mCols)
        return;
    int written = 0;
    auto put = [&](int row, float x, float y) {
        if (row < 0 || row >= mesh->mRows)
            return;
        SvgMeshPoint& p = mesh->At(row, column);
        p.x = x;
        p.y = y;
        written = std::max(written, row + 1);
    };
    if (!mDoFill || n - e < 2) {
        const float offset = kSvgPixelCentre;
        for (int q = 0; q < n - e; ++q)
            put(q, points[e + q].x + offset, points[e + q].y + offset);
    } else {
        const float offset = kSvgPixelCentre;
        int sample = 0;
        for (int j = e + 1; j < n; ++j) {
            const Coord2d<float>& a = points[j - 1];
            const Coord2d<float>& b = points[j];
            // Both ends are included, so neighbouring gaps write their shared strand twice into
            // the same row. Three strands with M = 2 fill rows 0 to 2 and then 2 to 4, five in
            // all, which agrees with the row count from BeginSvgOutput.
            for (int m = 0; m <= M; ++m) {
                const float t = float(m) / float(std::max(M, 1));
                put(sample + m, a.x + (b.x - a.x) * t + offset, a.y + (b.y - a.y) * t + offset);
            }
            sample += M;
        }
    }
    if (atEnd && mesh->mCols > 1) {
        // The first column was written before any colour was known.
        for (int r = 0; r < written; ++r) {
            mesh->At(r, 0).color = mesh->At(r, 1).color;
            mesh->At(r, 0).strength = mesh->At(r, 1).strength;
        }
        mesh->mColsUsed = std::min(int(L * float(mUpdateCount) + 3.0f), mesh->mCols);
    }
}

// Takes over the writer, replays the path into it and returns it filled. Null means failure, with
// the reason in *error if the caller passed one; the writer is gone then.
std::unique_ptr<SvgWriter> BrushVorle::CaptureInto(const EditorPath& path, std::unique_ptr<SvgWriter> writer,
                                                   int a, int b, QString* error)
{
    const EditorPathPaintParams& paint = path.GetPaintParams();
    const BoundingBox<int> box(writer->mBoxX0, writer->mBoxY0, writer->mBoxX1, writer->mBoxY1);
    if (path.GetPointCount() == 0 || !paint.IsVorle() || box.IsEmpty()) {
        if (error)
            *error = QObject::tr("There is no Vorle stroke to export.");
        return nullptr;
    }
    Mouse mouse;
    // The box includes its far corner, so the brush is one pixel larger than x1 and y1: 99 gives
    // 100.
    BrushVorle brush(&mouse, box.x1 + 1, box.y1 + 1, nullptr, nullptr);
    brush.ApplyValues(paint);
    brush.mClipped = true;
    try {
        brush.BeginSvgOutput(std::move(writer), path.GetPointCount(), a, b);
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QObject::tr("Not enough memory");
        return nullptr;
    }
    brush.Replay(path, &mouse);
    return brush.EndSvgOutput();
}

bool BrushVorle::ExportPathToSvg(const EditorPath& path, const QString& file, const BoundingBox<int>& box,
                                 int a, int b, QString* error)
{
    // CaptureInto makes the same test, but here it comes before the writer is constructed, so a
    // path without a Vorle stroke does not get that far.
    if (path.GetPointCount() == 0 || !path.GetPaintParams().IsVorle() || box.IsEmpty()) {
        if (error)
            *error = QObject::tr("There is no Vorle stroke to export.");
        return false;
    }
    std::unique_ptr<SvgWriter> writer;
    try {
        writer = std::make_unique<SvgWriter>(file, box.x0, box.y0, box.x1, box.y1, nullptr);
    } catch (const std::exception& failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return false;
    }
    writer = CaptureInto(path, std::move(writer), a, b, error);
    // A null writer means that CaptureInto has already set the error, so nothing is written to the
    // file.
    return writer && writer->WriteFile(error);
}

std::unique_ptr<SvgMesh> BrushVorle::CapturePathMesh(const EditorPath& path, const BoundingBox<int>& box,
                                                     int a, int b, QString* error)
{
    std::unique_ptr<SvgWriter> writer =
        CaptureInto(path, std::make_unique<SvgWriter>(box.x0, box.y0, box.x1, box.y1, nullptr), a, b, error);
    std::unique_ptr<SvgMesh> mesh = writer ? writer->TakeMesh() : nullptr;
    if (mesh) {
        // The writer is destroyed on return. The element mode and the thinning steps are kept in
        // it and not in the mesh, so they must be copied for the caller to know them.
        mesh->mElementMode = writer->mElementMode;
        mesh->mRowStep = writer->mRowStep;
        mesh->mColStep = writer->mColStep;
    }
    return mesh;
}
