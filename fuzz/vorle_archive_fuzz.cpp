// The Vorle artwork reader on an arbitrary file: everything up to the artwork model, which a hostile
// file must never get past with non-finite or far-off strokes, and whose strokes are then rendered.
#include "fuzz_support.h"

#include "files/file_format_vorle.h"
#include "model/image/image.h"
#include "model/vector/stroke_renderer.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    const QString path = fuzz::write_input(data, size, "input.vca");
    VorleArtwork art;
    try {
        art = FileFormatVorle::Read(path);
    } catch (const std::exception&) {
        return 0;
    }
    Image image(64, 64);
    for (const VorleArtworkLayer& layer : art.layers) {
        for (const EditorPath& stroke : layer.strokes) {
            for (const PathPoint& p : stroke.GetPoints())
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1.0e6f ||
                    std::fabs(p.y) > 1.0e6f)
                    std::abort();
        }
        StrokeRenderer::RenderStrokes(layer.strokes, &image, BoundingBox<int>(0, 0, 63, 63), 2, 1);
    }
    return 0;
}
