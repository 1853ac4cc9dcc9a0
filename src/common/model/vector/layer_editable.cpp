/*
 * Keeps a bitmap in step with a list of strokes by marking what changed and drawing it later.
 * Edits add the affected pixels to one dirty box, or set the whole-layer flag, under the stroke
 * mutex; RenderPending takes those marks, copies the strokes that touch them and draws without the
 * lock. Held strokes carry a listener that marks their area when they change, so ListenLocked has
 * to follow each step that puts strokes into the list.
 */
#include "model/vector/layer_editable.h"

#include "model/image/image.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/stroke_renderer.h"

#include <QImage>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {
// The marker of a HiRes rendering in the thumbnail's top-right corner, made once.
const Image& layer_editable_marker()
{
    static const Image icon = [] {
        QImage picture(QStringLiteral(":/icons/8x8/hq.png"));
        Image image;
        if (picture.isNull())
            return image;
        // The blend in UpdateThumbnail needs premultiplied colour and reads alpha from the fourth
        // byte of a pixel.
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.Resize(picture.width(), picture.height());
        for (int y = 0; y < picture.height(); ++y)
            std::copy_n(picture.constScanLine(y), std::size_t(picture.width()) * 4,
                        image.GetPixels() + std::size_t(y) * picture.width() * 4);
        return image;
    }();
    return icon;
}

BoundingBox<int> layer_editable_box_of(const std::vector<EditorPath>& strokes)
{
    BoundingBox<int> box;
    for (const EditorPath& s : strokes)
        box.Add(StrokeRenderer::PaintedPixelBox(s));
    return box;
}
} // namespace

LayerEditable::LayerEditable(int width, int height, int id) : LayerBitmap(width, height, id)
{
    mType = LayerType::EDITABLE;
}

LayerEditable::~LayerEditable() = default;

bool LayerEditable::HasStrokePoints() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return std::any_of(mStrokes.begin(), mStrokes.end(),
                       [](const EditorPath& p) { return p.GetPointCount() > 0; });
}

// Clearing drops the dirty box as well as the flag, so changes marked until then are no longer
// rendered.
void LayerEditable::SetNeedsRepaint(bool needs)
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    mWholeDirty = needs;
    if (!needs)
        mDirty = BoundingBox<int>();
}

bool LayerEditable::NeedsRepaint() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return mWholeDirty || !mDirty.IsEmpty();
}

// The caller holds the stroke mutex. There is only one box, so small changes in two opposite
// corners make RenderPending cover everything between them.
void LayerEditable::MarkLocked(const BoundingBox<int>& box)
{
    mDirty.Add(box);
}

// The listener keeps the address of the list element, so strokes are registered only once they are
// in their place in the list. Those that already have a callback are skipped, so repeated calls
// add no second listener.
void LayerEditable::ListenLocked()
{
    for (EditorPath& s : mStrokes) {
        if (s.HasChangedCallbacks())
            continue;
        // At once in whichever thread changes the stroke (the lock guards the marks): a posted call
        // could outlive the stroke, which goes with its list.
        EditorPath* stroke = &s;
        s.AddChangedCallback(
            kAnyThread,
            [this, stroke] {
                // ReplaceStroke triggers this while its thread already holds the mutex, so the
                // mutex has to be recursive.
                QMutexLocker lock(&mStrokesMutex.mutex);
                if (!stroke->IsRepaintSuppressed())
                    MarkLocked(StrokeRenderer::PaintedPixelBox(*stroke));
            },
            false);
    }
}

std::vector<EditorPath> LayerEditable::GetStrokes() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return mStrokes;
}

int LayerEditable::GetStrokeCount() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return int(mStrokes.size());
}

bool LayerEditable::GetStroke(int index, EditorPath* out) const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    if (index < 0 || index >= int(mStrokes.size()) || !out)
        return false;
    *out = mStrokes[index];
    return true;
}

void LayerEditable::SetStrokes(const std::vector<EditorPath>& strokes)
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    MarkLocked(layer_editable_box_of(mStrokes));
    // Copies, which tell nobody: their areas are marked here once.
    std::vector<EditorPath> copies(strokes);
    mStrokes.swap(copies);
    ListenLocked();
    MarkLocked(layer_editable_box_of(mStrokes));
    // A selection past the new end moves to the last stroke: index 4 with three new strokes
    // becomes 2, and with none it becomes -1.
    if (mSelected >= int(mStrokes.size()))
        mSelected = int(mStrokes.size()) - 1;
}

void LayerEditable::AppendStroke(const EditorPath& stroke)
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    mStrokes.push_back(stroke);
    // Growing the vector can give all strokes new addresses, so the whole list is checked, not
    // just the new stroke.
    ListenLocked();
    MarkLocked(StrokeRenderer::PaintedPixelBox(stroke));
}

bool LayerEditable::ReplaceStroke(int index, const EditorPath& stroke)
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    if (index < 0 || index >= int(mStrokes.size()))
        return false;
    // Has to come before the assignment: afterwards the stroke has its new shape and the old area
    // can no longer be measured.
    MarkLocked(StrokeRenderer::PaintedPixelBox(mStrokes[index]));
    // The stroke announces the change: its listener marks the new area.
    mStrokes[index] = stroke;
    return true;
}

int LayerEditable::GetSelectedStroke() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return mSelected;
}

void LayerEditable::SetSelectedStroke(int index)
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    mSelected = index >= 0 && index < int(mStrokes.size()) ? index : -1;
}

// Searches from the end of the list, where the topmost stroke is. Half the stroke's width widens
// the reach: width 12 and radius 3 find a curve up to 9 units away.
int LayerEditable::FindStrokeAt(float x, float y, float radius) const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    for (int i = int(mStrokes.size()) - 1; i >= 0; --i) {
        const EditorPath& s = mStrokes[i];
        if (s.DistanceToCurve(x, y) <= radius + s.GetPaintParams().width * 0.5f)
            return i;
    }
    return -1;
}

bool LayerEditable::RenderPending()
{
    std::vector<EditorPath> strokes;
    BoundingBox<int> box;
    bool hiRes;
    {
        // Marks are taken and reset in the same locked section that copies the strokes. An edit
        // made during the drawing sets new marks for the next call instead of being lost.
        QMutexLocker lock(&mStrokesMutex.mutex);
        if (!mWholeDirty && mDirty.IsEmpty())
            return false;
        box =
            mWholeDirty ? BoundingBox<int>(0, 0, mpImage->GetWidth() - 1, mpImage->GetHeight() - 1) : mDirty;
        mWholeDirty = false;
        mDirty = BoundingBox<int>();
        // Only the strokes that reach the area are drawn.
        for (const EditorPath& s : mStrokes)
            if (!StrokeRenderer::PaintedPixelBox(s).Intersected(box).IsEmpty())
                strokes.push_back(mHiRes && mHiResDetail > 0 ? BrushVorle::WithPolygonFill(s, mHiResDetail)
                                                             : s);
        hiRes = mHiRes;
    }
    // Called even with no strokes, since the area of removed ones still has to be drawn again.
    StrokeRenderer::RenderStrokes(strokes, mpImage.get(), box, hiRes ? kHiResFactor : 1);
    return true;
}

void LayerEditable::RenderAll(bool hiRes, int polygonDetail)
{
    {
        QMutexLocker lock(&mStrokesMutex.mutex);
        mHiRes = hiRes;
        // A negative detail counts as 0, and the normal setting keeps no detail.
        mHiResDetail = hiRes ? std::max(polygonDetail, 0) : 0;
        mWholeDirty = true;
    }
    RenderPending();
    UpdateThumbnail();
}

int LayerEditable::GetHiResPolygonDetail() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return mHiResDetail;
}

bool LayerEditable::IsHiRes() const
{
    QMutexLocker lock(&mStrokesMutex.mutex);
    return mHiRes;
}

void LayerEditable::Resize(int width, int height, bool scale_content, int old_margin, int new_margin)
{
    // Read before the base class resizes the image, since the strokes need the old size for their
    // scaling.
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    LayerBitmap::Resize(width, height, scale_content, old_margin, new_margin);
    QMutexLocker lock(&mStrokesMutex.mutex);
    for (EditorPath& s : mStrokes) {
        // The whole layer is painted again below: no stroke's own area needs measuring.
        const bool suppressed = s.IsRepaintSuppressed();
        s.SetSuppressRepaint(true);
        // The bitmap part scales its pixels whatever it is asked: the strokes follow them.
        s.Resize(w, h, width, height, true, old_margin, new_margin);
        s.SetSuppressRepaint(suppressed);
    }
    mWholeDirty = true;
}

void LayerEditable::CopyFrom(const Layer* other)
{
    LayerBitmap::CopyFrom(other);
    const auto* source = dynamic_cast<const LayerEditable*>(other);
    if (!source || source == this)
        return;
    // The source's getters lock and release its mutex before this layer takes its own, so the two
    // are not held together and layers copying each other cannot deadlock here.
    std::vector<EditorPath> strokes = source->GetStrokes();
    const bool hiRes = source->IsHiRes();
    const int detail = source->GetHiResPolygonDetail();
    QMutexLocker lock(&mStrokesMutex.mutex);
    mStrokes = std::move(strokes);
    ListenLocked();
    mHiRes = hiRes;
    mHiResDetail = detail;
    // An index into the former list means nothing in the new one.
    mSelected = -1;
}

// The marks are dropped with the strokes, as nothing is left to render; the base class clears the
// bitmap after the lock is released.
void LayerEditable::Clear()
{
    {
        QMutexLocker lock(&mStrokesMutex.mutex);
        mStrokes.clear();
        mSelected = -1;
        mHiRes = false;
        mHiResDetail = 0;
        mDirty = BoundingBox<int>();
        mWholeDirty = false;
    }
    LayerBitmap::Clear();
}

void LayerEditable::UpdateThumbnail()
{
    LayerBitmap::UpdateThumbnail();
    if (!IsHiRes() || !mpThumbnail)
        return;
    const Image& icon = layer_editable_marker();
    Image& thumb = *mpThumbnail;
    const int tw = thumb.GetWidth(), th = thumb.GetHeight();
    for (int y = 0; y < icon.GetHeight() && y < th; ++y) {
        for (int x = 0; x < icon.GetWidth(); ++x) {
            // Aligned to the right edge: an icon 8 pixels wide on a thumbnail of 100 covers
            // columns 92 to 99. On a narrower thumbnail the icon's left columns are cut off.
            const int tx = tw - icon.GetWidth() + x;
            if (tx < 0)
                continue;
            const unsigned char* s = icon.GetPixels() + (std::size_t(y) * icon.GetWidth() + x) * 4;
            unsigned char* d = thumb.GetPixels() + (std::size_t(y) * tw + tx) * 4;
            // Premultiplied source-over, as the referential icon is drawn.
            const int a = s[3];
            // Adding 127 rounds the division to the nearest value: icon byte 100 with alpha 128
            // over 200 gives 100 + 25527 / 255 = 200.
            for (int k = 0; k < 4; ++k)
                d[k] = (unsigned char)std::min(255, s[k] + (d[k] * (255 - a) + 127) / 255);
        }
    }
    thumb.NotifyChanged(BoundingBox<int>(0, 0, tw - 1, th - 1));
}
