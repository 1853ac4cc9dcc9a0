/*
 * Feeds the shared snapping code with the points of a bounding-box editor that may snap and the
 * canvas lines they may meet. The Snap methods record what is being dragged in mMode before they
 * enter the base class, and GetSnappedObjects picks the points by that value, so a call that left
 * it unset would work on whatever was dragged last. Corner and pivot points write straight into
 * the editor's handles, while the centre and the pointer are handed over as copies.
 */
#include "qt/canvas/bbox_editor_snap_handler.h"

#include "qt/canvas/bounding_box_editor.h"
#include "view/viewport.h"

Coord2d<float> SnappedBboxEditorPoint::GetPosition() const
{
    return mpEditor->mHandles[std::size_t(mIndex)];
}

void SnappedBboxEditorPoint::SetPosition(const Coord2d<float>& p)
{
    mpEditor->mHandles[std::size_t(mIndex)] = p;
}

BboxEditorSnapHandler::BboxEditorSnapHandler(Viewport* viewport, BoundingBoxEditor* editor)
    : SnapHandlerInterface(viewport, 10.0f), mpEditor(editor)
{
}

std::vector<float> BboxEditorSnapHandler::GetTargetsX()
{
    return canvas_snap_targets(mpViewport ? mpViewport->GetCanvas() : nullptr, true);
}

std::vector<float> BboxEditorSnapHandler::GetTargetsY()
{
    return canvas_snap_targets(mpViewport ? mpViewport->GetCanvas() : nullptr, false);
}

SnappedObjects BboxEditorSnapHandler::GetSnappedObjects()
{
    SnappedObjects objects;
    // The handler does not check the editor's points: the editor calls it only with a frame laid out.
    switch (mMode) {
    case 0:
        objects.push_back(std::make_shared<SnappedBboxEditorPoint>(mpEditor, 0));
        objects.push_back(std::make_shared<SnappedBboxEditorPoint>(mpEditor, 3));
        objects.push_back(
            std::make_shared<SnappedCoord2dF>(std::make_shared<Coord2d<float>>(mpEditor->GetCenter())));
        break;
    case 1:
        // The pointer is a fresh copy, so moving it changes nothing in the editor; the editor adds
        // the returned correction itself.
        objects.push_back(std::make_shared<SnappedCoord2dF>(mpEditor->GetPointerPosition()));
        break;
    case 2:
        objects.push_back(std::make_shared<SnappedBboxEditorPoint>(mpEditor, 4));
        break;
    default:
        break;
    }
    return objects;
}

Coord2d<float> BboxEditorSnapHandler::SnapMoveOffset(const Coord2d<float>& offset)
{
    mMode = 0;
    return SnapOffset(offset);
}

Coord2d<float> BboxEditorSnapHandler::SnapPointOffsetX()
{
    mMode = 1;
    return SnapOffsetX(Coord2d<float>(0.0f, 0.0f));
}

Coord2d<float> BboxEditorSnapHandler::SnapPointOffsetY()
{
    mMode = 1;
    return SnapOffsetY(Coord2d<float>(0.0f, 0.0f));
}

void BboxEditorSnapHandler::SnapPivotInPlace()
{
    mMode = 2;
    SnapInPlace();
}

Coord2d<float> BboxEditorSnapHandler::SnapPivotOffset()
{
    mMode = 2;
    return SnapOffset(Coord2d<float>(0.0f, 0.0f));
}
