#pragma once

#include "core/coord2d.h"
#include "core/named_mutex.h"
#include "core/parameters.h"
#include "model/brushes/brush.h"
#include "model/brushes/brush_vorle_parameter_ids.h"
#include "model/frames/image_one_frame.h"
#include "model/vector/editor_path.h"
#include "model/vector/strings.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ImageOneFrameVorle;
class StrokeBend;
class SvgWriter;
struct SvgMesh;
class LayerEditable;
class LayerManager;
class Palette;
class Gradient;

// The brush of vector layers. A bundle of particle strings follows the pointer; the motion of the
// strings between two retained states is swept into a Vorle frame as lines, filled spans or filled
// polygons, and the frame is composed into the layer after each pass. A stroke runs on after the release
// until its fade-out ends. Every update's pointer position is kept as a control point of an editable
// path together with the brush's values, so the layer can paint the same stroke again from its path
// (RenderPath) after an edit, an undo or a reopening. Works only on editable layers.
class BrushVorle : public Brush {
public:
    using BrushSet = Parameters<BrushVorleParameterIds::Enum>;
    using StringsSet = Parameters<StringsParameterIds::Enum>;

    static constexpr int kStrandCapacity = 301;
    static constexpr int kFadeTableSize = 1001;
    // A frame whose touched-pixel counter is past this takes no further strands in a pass.
    static constexpr int kFrameStrandLimit = 2000001;
    // Replays stop after this many updates past the last point, whatever the fade does.
    static constexpr int kMaxTailUpdates = 100000;
    // Every way of painting puts a string position at the centre of its pixel, half a pixel on in SVG
    // coordinates (the kernel splat peaks on the pixel at the position itself, the other ways add the
    // half pixel before rounding or filling): captured positions move there too.
    static constexpr float kSvgPixelCentre = 0.5f;
    // A replayed point steps the strings at most this many times.
    static constexpr int kMaxPointUpdates = 10000;
    // A released stroke runs on at the release point until its strings are there, at most this many
    // updates (below the painter's bounds on a waiting press and on the catch-up of an ended stroke).
    static constexpr int kMaxReachUpdates = 150;

    // Told of every committed stroke: the layer, its strokes before and after, and the stroke that was
    // picked before (the new one is picked after).
    using StrokeFinished = std::function<void(int layerId, const std::vector<EditorPath>& before,
                                              const std::vector<EditorPath>& after, int selectedBefore)>;

    BrushVorle(const Mouse* mouse, int width, int height, Palette* palette, LayerManager* layers);
    ~BrushVorle() override;

    void MousePress(const Mouse& mouse) override;
    void MouseRelease() override;
    void FinishDrawing() override;
    // The strings trail the pointer (a held button) or the release point: passes without input carry
    // them there, and a new press waits for a released stroke to reach its end.
    bool WantsPassWithoutInput() const override;
    bool IsFinishingRelease() const override
    {
        return IsDrawing() && mLayerId >= 0 && (mReachingRelease || mMouseReleased);
    }
    void UpdateInternal(const AffineTransformMapper& mapper) override;
    void UpdateParameterTargets() override;
    void IncreaseSize() override;
    void DecreaseSize() override;
    // The outline is the strings, which move without the pointer: the GUI's update step takes the copy the
    // outline is drawn from until its next step, so that the area it asks to repaint is where it draws.
    BoundingBox<int> GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView) override;
    void UpdateCursorOutline(float x, float y, const AffineTransformMapper& canvasToView) override;

    void SetStrokeFinished(StrokeFinished function) { mStrokeFinished = std::move(function); }
    // The painter's gradient, which a stroke takes (and keeps) when the palette's gradient is on.
    void SetGradientSource(const Gradient* gradient) { mpGradientSource = gradient; }
    bool IsGradientUsed() const { return mUseGradient; }
    const std::vector<ColorA<unsigned char>>& GetStrip() const { return mStrip; }

    BrushSet& GetParameters() { return mParameters; }
    StringsSet& GetStringsParameters() { return mStrings.GetParameters(); }
    BrushVorleParameterSets GetParameterSets() { return {&mParameters, &mStrings.GetParameters()}; }
    const Strings& GetStrings() const { return mStrings; }
    // The brush and strings values of one follow mode, kept while another mode is live.
    const BrushSet* GetModeBrushParameters(int mode) const;
    const StringsSet* GetModeStringsParameters(int mode) const;
    const BrushSet& GetStrokeParameters() const { return mStrokeParameters; }
    const StringsSet& GetStrokeStringsParameters() const { return mStrokeStringsParameters; }

    // Builds the pair of mode sets of one mode from the live sets (clones without callbacks).
    void MakeModeSnapshot(int mode);
    // The reaction to a change of the live MOUSE_FOLLOW_MODE: puts the live values away in the mode
    // left and takes up those of the mode entered; opacity and blending mode stay common.
    void OnMouseFollowModeChanged(ParameterEnum* changed);
    // Callback-free copies of both live sets, the base values of pressure modulation.
    void SnapshotStrokeParameters();

    // The counts of one update: sub-steps L and span subdivisions M.
    void GetIterationCounts(float* L, int* M) const;
    // Sub-steps per pass for L.
    int GetPassIterations(float L) const;
    float ComputeFrameAlpha(float L, float M, float invScale) const;
    // Polygons of one pass of the polygon fill at detail, for strings of partNum particles in a follow
    // mode, as a stroke keeps them.
    static int PolygonsPerPass(int detail, int partNum, int followMode);
    // Polygons the polygon fill at detail renders for a stroke of this brush: one pass per control point
    // past the second; 0 for a stroke without brush values. 64-bit: long strokes at detail 5 pass 2^31.
    static qint64 CountStrokePolygons(const EditorPath& path, int detail);
    // The stroke with the polygon fill switched on at detail, as the HiRes rendering paints it.
    static EditorPath WithPolygonFill(const EditorPath& path, int detail);
    // One step of the fade envelope; ends the stroke when a fade-out is over.
    void FadePrerender(float step);

    float GetFadeFactor() const { return mFadeFactor; }
    float GetFadeValue() const { return mFadeValue; }
    int GetFadeStepCount() const { return mFadeStepCount; }
    bool IsMouseReleased() const { return mMouseReleased; }
    const EditorPath& GetPath() const { return mPath; }

    // Paints a stroke of this brush again from its path into image, writing only pixels inside clip;
    // a path without brush values paints nothing. Returns the changed box.
    static BoundingBox<int> RenderPath(const EditorPath& path, Image* image, const BoundingBox<int>& clip);
    // The pixels a RenderPath of the path can reach (the strings' sweep, widened), without painting.
    static BoundingBox<int> MeasurePath(const EditorPath& path, int width, int height);
    // The brush's values as a stroke keeps them, and back.
    void StoreValues(EditorPathPaintParams* paint) const;
    void ApplyValues(const EditorPathPaintParams& paint);
    // The stroke's record with its parameter sets filled (as a brush of its values holds them), to be
    // handed to a live brush with EditorPathPaintParams::ApplyToBrush.
    static EditorPathPaintParams MakeBrushRecord(const EditorPathPaintParams& paint);

    // Vector capture: while a writer is attached the passes record the stroke's geometry into its mesh
    // (2^a span subdivisions, 2^b sub-steps; a negative exponent samples the mesh every 2^-a rows or
    // 2^-b columns instead) and compose nothing. controlPoints sizes the mesh's time axis. Throws
    // when the file cannot be opened or the mesh would be too large; nothing is attached then.
    SvgWriter* BeginSvgOutput(const QString& path, int x0, int y0, int x1, int y1, int controlPoints, int a,
                              int b);
    // The same with a writer of the caller's (one without a file captures the mesh only).
    SvgWriter* BeginSvgOutput(std::unique_ptr<SvgWriter> writer, int controlPoints, int a, int b);
    // Detaches the writer (to write and free it); null when none is attached.
    std::unique_ptr<SvgWriter> EndSvgOutput();
    SvgWriter* GetSvgWriter() const { return mpSvgWriter.get(); }
    void WriteSvgFirstRow();
    void WriteSvgLastRow();
    // Replays a stroke of this brush into an SVG document of the box (canvas pixels); false with a text
    // in *error when it cannot be written.
    static bool ExportPathToSvg(const EditorPath& path, const QString& file, const BoundingBox<int>& box,
                                int a, int b, QString* error);
    // The mesh such a replay records, carrying the element mode and sampling steps the stroke is
    // written with, for a document of several strokes; null with a text in *error when there is none.
    static std::unique_ptr<SvgMesh> CapturePathMesh(const EditorPath& path, const BoundingBox<int>& box,
                                                    int a, int b, QString* error);

    // The frame passes compose into; owned, sized to the layer image at each press.
    ImageOneFrameVorle* GetFrame() const { return mFrame.get(); }

private:
    struct SweepInput;
    LayerEditable* TargetLayer() const;
    bool IsOnEditableLayer() const;
    void CreateParameters();
    void ApplyModeDefaults();
    void BeginStroke(const Coord2d<float>& start);
    // One update of the stroke with the pointer at point: the strings step, the passes run.
    void Advance(Coord2d<int> point, double mapperScale);
    // Where the strings stand after an update with the pointer at point (mStringsAtPoint, mStringsArrived).
    void MeasureStringsAt(Coord2d<int> point);
    // Runs a stroke of this brush again from its path, mouse standing for the pointer.
    void Replay(const EditorPath& path, Mouse* mouse);
    void MegaIteration(double mapperScale);
    void RunStrandLoop(const SweepInput& in);
    void DrawStringsPoints();
    BoundingBox<int> ComposeFrame(int drawMode);
    void ConfigureFrame(bool fill);
    ColorA<unsigned char> PassColour(int k);
    ColorA<unsigned char> StrandColour(int j, int n, int strandScale) const;
    // A retained string state, scaled as the replay asks, and bent with bent.
    StringPoints ScaledPoints(int slot, bool bent) const;
    // A position the sweep reaches between the retained states (offset from the canvas by offset), carried
    // along by the bend of a replayed stroke: bent there rather than in the states, so that a particle's
    // path between two states follows the bent stroke instead of cutting across its turn.
    Coord2d<float> Bent(Coord2d<float> c, float offset) const;
    void TakeGradient(const EditorPathPaintParams& paint);
    void EnsureFrame(int width, int height);
    void WriteSvgColumn(const Coord2d<float>* points, bool atEnd);
    void CaptureStrand(const SweepInput& in, int j, const Coord2d<float>* P, const Coord2d<float>* Q);
    void Commit();
    // Replays the path into writer, which is given back with its mesh filled; null with a text in *error.
    static std::unique_ptr<SvgWriter> CaptureInto(const EditorPath& path, std::unique_ptr<SvgWriter> writer,
                                                  int a, int b, QString* error);
    int StrandCount() const;
    int FollowMode() const;

    Strings mStrings;
    Palette* mpPalette;
    LayerManager* mpLayerManager;
    bool mDoFill = true;
    bool mDoFillPolygons = false;
    int mFillPolygonsDetail = 1;
    float mFade = 1.0f;
    float mFadeFactor = 0.0f;
    float mFadeValue = 0.0f;
    int mFadeStepIndex = 0;
    int mFadeStepCount = 0;
    int mDetail = 1;
    float mOpacity = 0.3f;
    bool mUseSplines = true;
    int mStep = 1;
    bool mUseAntiAliasing = true;
    ImageOneFrameMixMode::Enum mBlendingMode = ImageOneFrameMixMode::DEFAULT;
    bool mMouseReleased = false;
    // Released, with the strings still on their way to the release point: the updates go on at full
    // weight there, counted on the last point, and the fade-out starts once they have come.
    bool mReachingRelease = false;
    int mReachUpdates = 0;
    // After the last update: every particle stood within a couple of pixels of the stroke's last point,
    // or all were at rest (parameters that hold the bundle apart): a held pointer needs no more passes.
    bool mStringsAtPoint = true;
    // A particle came to that point (or went through it): the paint has reached it, and a released
    // stroke may fade out. Waiting for the whole bundle would paint its swing past the point.
    bool mStringsArrived = true;
    bool mDrawStrings = false;
    float mSurfaceScale = 1.0f;
    BrushSet mParameters;
    BrushSet mStrokeParameters;
    StringsSet mStrokeStringsParameters;
    std::map<int, std::unique_ptr<BrushSet>> mModeBrushParameters;
    std::map<int, std::unique_ptr<StringsSet>> mModeStringsParameters;
    // The mode whose values the live sets hold; one per brush, from the construction mode on.
    int mPreviousMode = 0;

    // Colour of a replayed stroke (no palette then).
    ColorA<unsigned char> mFixedColour{0, 0, 0, 255};
    // The gradient of the stroke under way, as a strip; taken at the press (or from a kept stroke), so
    // that a replay paints the colours the stroke was painted with.
    const Gradient* mpGradientSource = nullptr;
    bool mUseGradient = false;
    bool mGradientTiming = true;
    float mGradientSpeed = 17.0f;
    std::vector<ColorA<unsigned char>> mStrip;
    // A replayed stroke scaled by its box: the strings follow the points at the size they were drawn
    // and their positions are scaled about the pivot, so the bundle grows with the stroke.
    float mReplayScale = 1.0f;
    Coord2d<float> mReplayPivot{0.0f, 0.0f};
    // A replayed stroke whose points were moved since it was drawn: the strings run where the points
    // were swept, and what they sweep is carried along by the points' moves (after the scaling).
    std::unique_ptr<StrokeBend> mBend;
    float mStripPosition = 0.0f;
    float mStripStep = 2.0f;
    // Pixels outside it are not composed (replays into part of a layer).
    BoundingBox<int> mClip;
    bool mClipped = false;
    // A measuring replay only follows the strings, painting nothing.
    bool mMeasureOnly = false;
    BoundingBox<float> mMeasured;
    float mMaxStepMove = 0.0f;
    // H1 of the last pass, for the cursor the GUI thread draws.
    std::vector<Coord2d<float>> mCursorPoints;
    mutable NamedMutex mCursorMutex{QStringLiteral("BrushVorleCursor_mutex")};
    // The GUI thread's copy of mCursorPoints, taken by GetBoundingBox, that the outline shows.
    std::vector<Coord2d<float>> mShownCursorPoints;

    std::unique_ptr<SvgWriter> mpSvgWriter;
    int mSvgSubdivisionExponent = 0;
    int mSvgIterationExponent = 0;

    std::unique_ptr<ImageOneFrameVorle> mFrame;
    EditorPath mPath;
    int mLayerId = -1;
    Coord2d<int> mLastPoint{0, 0};
    bool mHasPoint = false;
    double mStrokeScale = 1.0;
    bool mScaleTaken = false;
    StrokeFinished mStrokeFinished;
};
