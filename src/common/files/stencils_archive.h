#pragma once

#include "core/affine_transform.h"
#include "model/stencils/stencils_manager_interface.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QDomElement;
class QTextStream;

// The stencils in the artwork archive: the "stencils" element of "artwork.xml", one line per stencil,
// and one "stencil<n>.png" entry per stencil holding its coverage as an 8-bit grey picture.
namespace stencils_archive {

// A placement as the archive writes it: "0 θ sx sy fx fy tx ty".
QString transform_text(const AffineTransform& t);
// The inverse placement's text, kept for other readers (this one derives the inverse itself).
QString inverse_transform_text(const AffineTransform& t);
// Reads a placement; false (and the identity) for a text that is not seven finite numbers with flips of
// +1 or -1, scales between 1e-4 and 1e4 and the shift and angle within 1e7. An empty text is the
// identity and true.
bool parse_transform(const QString& text, AffineTransform* t);

struct Picture {
    QString name;
    QByteArray png;
};

// Writes the element for the manager's stencils (the empty element without a manager) and gives the
// pictures to store, numbered as the lines. Stencils without content are left out. False when a
// picture cannot be encoded.
bool write_element(StencilsManagerInterface* manager, QTextStream& xml, std::vector<Picture>* pictures);

// What an artwork's element gives.
struct ReadResult {
    std::vector<StencilsManagerInterface::ArchiveStencil> stencils; // in document order
    bool opened = false;
    // Stencils left out: a missing, undecodable or oversized picture, a malformed hash or placement,
    // or more than StencilsManagerInterface::kMaxStencils.
    int skipped = 0;
};
// Reads the element; readEntry reads a zip entry of the archive (false when it cannot). Each stencil's
// origin hash is checked, and sourceFor gives its source file for a valid hash (may be empty).
ReadResult
read_element(const QDomElement& stencils,
             const std::function<bool(const QString& name, QByteArray* data)>& readEntry,
             const std::function<QString(const QString& hash, StencilContent& content)>& sourceFor);

// The archive reader's step: replaces the manager's stencils by the archive's. An artwork without the
// element keeps the (already cleared) stencils. Left-out stencils give one warning to the user; the
// rest of the artwork is never refused for them. False only when "artwork.xml" cannot be read.
bool load(StencilsManagerInterface& manager, const QString& archivePath);

// The user text of that warning.
QString skipped_warning();

// Largest picture entry read (bytes); its decoded size is checked before decoding too.
constexpr qint64 kMaxPictureEntryBytes = qint64(256) << 20;

} // namespace stencils_archive
