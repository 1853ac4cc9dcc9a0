#pragma once

#include "core/bounding_box.h"
#include "core/named_mutex.h"
#include "model/layers/layer_bitmap.h"
#include "model/vector/editor_path.h"
#include "model/vector/layer_editable_interface.h"

#include <vector>

// The layer kind of editable vector strokes: a bitmap layer whose pixels are the rendering of its
// strokes. The strokes stay editable; changing them marks the area to render again (the layer listens
// to each stroke's changes unless the stroke suppresses it), which the painter does in its own thread
// (RenderPending). The stroke list has a lock of its own: the path editor reads
// it from the GUI thread.
class LayerEditable : public LayerBitmap, public LayerEditableInterface {
    Q_OBJECT

public:
    // Supersampling of the HiRes rendering.
    static constexpr int kHiResFactor = 4;

    LayerEditable(int width, int height, int id);
    ~LayerEditable() override;

    LayerType::Enum GetType() const override { return LayerType::EDITABLE; }
    void Resize(int width, int height, bool scale_content, int old_margin, int new_margin) override;
    void CopyFrom(const Layer* other) override;
    void Clear() override;
    void UpdateThumbnail() override;

    // LayerEditableInterface
    bool HasStrokePoints() const override;
    void SetNeedsRepaint(bool needs) override;
    bool NeedsRepaint() const override;

    std::vector<EditorPath> GetStrokes() const;
    int GetStrokeCount() const;
    // A copy of stroke i; false when there is none.
    bool GetStroke(int index, EditorPath* out) const;
    // Each of these marks the painted area of the old and the new strokes for rendering.
    void SetStrokes(const std::vector<EditorPath>& strokes);
    void AppendStroke(const EditorPath& stroke);
    // False for an index outside the list.
    bool ReplaceStroke(int index, const EditorPath& stroke);

    // The stroke the path editor works on, -1 for none; kept within the list.
    int GetSelectedStroke() const;
    void SetSelectedStroke(int index);
    // The stroke whose curve passes within radius (canvas units) of (x, y), the topmost one, or -1.
    int FindStrokeAt(float x, float y, float radius) const;

    // Renders what was marked since the last call into the layer image (in the calling thread, which
    // owns the pixels: the painter thread). True when anything was rendered.
    bool RenderPending();
    // Renders every stroke again at the HiRes or the normal setting, and marks the thumbnail. At the
    // HiRes setting a polygon detail above 0 paints the Vorle strokes with the polygon fill at that
    // detail; 0 paints them as they were drawn.
    void RenderAll(bool hiRes, int polygonDetail = 0);
    int GetHiResPolygonDetail() const;
    bool IsHiRes() const;

private:
    void MarkLocked(const BoundingBox<int>& box);
    // Registers the repaint listener on each held stroke that has none yet (a stroke copied into the
    // list comes without observers). Under the stroke lock.
    void ListenLocked();
    std::vector<EditorPath> mStrokes;
    int mSelected = -1;
    BoundingBox<int> mDirty;
    bool mWholeDirty = false;
    bool mHiRes = false;
    int mHiResDetail = 0;
    mutable NamedMutex mStrokesMutex{QStringLiteral("LayerEditable_mutex")};
};
