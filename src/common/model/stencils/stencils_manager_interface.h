#pragma once

#include "core/affine_transform.h"
#include "model/stencils/stencil_content.h"
#include "model/stencils/stencil_info.h"

#include <QString>

#include <list>
#include <memory>
#include <vector>

// The stencils as the floors below the controller reach them: the undo steps carry out their work
// through it and the artwork archive reads and replaces the stencils through it. The stencils manager
// implements it.
class StencilsManagerInterface {
public:
    // One stencil as the artwork archive stores it.
    struct ArchiveStencil {
        std::shared_ptr<StencilContent> content;
        AffineTransform transform;
    };

    // Largest number of stencils an artwork may bring.
    static constexpr int kMaxStencils = 256;

    virtual ~StencilsManagerInterface() = default;

    // The library's file for a hash (empty when the library has none).
    virtual QString LookUpLibraryFile(const QString& hash) = 0;

    // What the undo steps carry out; the by-id forms do nothing (false) when no stencil has that id.
    virtual bool AddStencilImpl(const std::shared_ptr<const StencilInfo>& info) = 0;
    virtual bool RestoreStencils(const std::list<std::shared_ptr<const StencilInfo>>& infos, int lastId,
                                 bool openFirst) = 0;
    virtual bool RemoveStencil(int id) = 0;
    virtual void Clear() = 0;
    virtual void SetHiddenImpl(bool hide) = 0;
    virtual bool InvertStencil(int id) = 0;
    virtual bool FlipStencil(int id, bool horizontal) = 0;
    virtual bool TransformStencil(int id, const AffineTransform& placement) = 0;
    // Tell the manager's listeners that an undo step inverted or flipped a stencil.
    virtual void NotifyInverted() = 0;
    virtual void NotifyFlipped(bool horizontal) = 0;

    // The artwork archive: the stencils in the order they are written (the opened one last) and whether
    // one is opened; and the replacement by those an artwork holds, the last one opened when opened.
    virtual std::vector<ArchiveStencil> GetArchiveStencils(bool* opened) = 0;
    virtual void ReplaceFromArchive(const std::vector<ArchiveStencil>& stencils, bool opened) = 0;
};
