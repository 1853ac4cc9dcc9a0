#include "painter/selection_move_cancel.h"

#include "actions/actions.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"

#include <QPointer>
#include <QThread>

std::function<void()> selection_move_cancel(Painter* painter, std::uint64_t cutEntry, int layerId)
{
    QPointer<Painter> alive(painter);
    return [alive, cutEntry, layerId]() {
        Painter* p = alive.data();
        if (!p || !p->GetThread() || !p->GetThread()->isRunning())
            return;
        if (Actions* a = p->GetActions())
            a->EndMultiAction();
        p->ExecuteInPainterThread(
            [p, cutEntry, layerId]() {
                LayerManager* l = p->GetLayerManager();
                // One step of the history's own: a step the GUI thread records meanwhile is neither undone
                // in its place nor able to free the group while it is undone.
                // The redo steps set aside at the cut come back once it is undone.
                if (Actions* a = p->GetActions()) {
                    if (cutEntry && a->UndoIfCurrent(cutEntry))
                        a->RestoreRedoAside();
                    else
                        a->DropRedoAside();
                }
                // A moved layer is shown again and the tools come back, also when no cancel job ran.
                if (Layer* moved = l && !cutEntry ? l->GetLayerById(layerId) : nullptr)
                    moved->SetDoRender(true);
                if (l)
                    l->InvalidateWholeCanvas();
                p->UpdateToolsEnabled();
            },
            "");
    };
}
