#include "model/vector/stroke_svg_export.h"

#include "model/frames/image_one_frame.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/editor_path.h"
#include "model/vector/stroke_renderer.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>

int stroke_svg_rows(int detailLevel)
{
    return (1 << (std::max(-1, std::min(detailLevel, 3)) + 2)) + 1;
}

namespace {

// Columns that close each end of a ribbon with the round cap the canvas draws.
constexpr int kCapColumns = 4;

} // namespace

std::unique_ptr<SvgMesh> stroke_svg_mesh(const EditorPath& path, int rows, float opacity)
{
    const StrokeRenderer::Edges edges = StrokeRenderer::BuildEdges(path);
    if (edges.left.size() < 2)
        return nullptr;
    rows = std::max(rows, 2);
    const int samples = int(edges.left.size());
    // Cap columns, the samples, cap columns, and a repeated column at both ends for the tangents.
    const int cols = samples + 2 * kCapColumns + 2;
    auto mesh = std::make_unique<SvgMesh>(rows, cols);
    const ColorA<unsigned char> colour = path.GetPaintParams().colour;
    const float strength = std::isfinite(opacity) ? std::max(0.0f, std::min(opacity, 1.0f)) : 1.0f;
    mesh->mOwnOpacity = strength;
    // A point across sample k (u from -1 at the left edge to 1 at the right), pushed out along the
    // stroke by `out` of the way round the end's half disc (1 at its rim).
    auto point = [&](int k, float u, float out, float sense) {
        const Coord2d<float> l = edges.left[std::size_t(k)], r = edges.right[std::size_t(k)];
        const float cx = (l.x + r.x) * 0.5f, cy = (l.y + r.y) * 0.5f;
        const float nx = (r.x - l.x) * 0.5f, ny = (r.y - l.y) * 0.5f; // centre to the right edge
        const float bulge = out * std::sqrt(std::max(0.0f, 1.0f - u * u)) * sense;
        // The stroke's direction is the half width turned a quarter back.
        return Coord2d<float>(cx + u * nx - bulge * ny, cy + u * ny + bulge * nx);
    };
    for (int r = 0; r < rows; ++r) {
        const float u = 2.0f * float(r) / float(rows - 1) - 1.0f;
        for (int c = 0; c < cols; ++c) {
            const int k = c - 1 - kCapColumns; // the sample of this column
            Coord2d<float> p;
            if (k < 0) {
                const int step = std::max(c - 1, 0); // 0 at the rim of the start cap
                p = point(0, u, 1.0f - float(step) / float(kCapColumns), -1.0f);
            } else if (k >= samples) {
                const int step = std::min(k - samples + 1, kCapColumns);
                p = point(samples - 1, u, float(step) / float(kCapColumns), 1.0f);
            } else {
                p = point(k, u, 0.0f, 1.0f);
            }
            SvgMeshPoint& m = mesh->At(r, c);
            m.x = p.x;
            m.y = p.y;
            m.color = colour;
            m.strength = strength;
        }
    }
    return mesh;
}

bool write_strokes_svg(const QString& path, int width, int height,
                       const std::vector<VectorSvgWriter::Layer>& layers,
                       const StrokeSvgExportOptions& options, QString* error)
{
    const int rows = stroke_svg_rows(options.detailLevel);
    const BoundingBox<int> box(0, 0, std::max(width, 1) - 1, std::max(height, 1) - 1);
    std::vector<std::unique_ptr<SvgMesh>> meshes;
    for (const VectorSvgWriter::Layer& layer : layers) {
        if (!layer.visible)
            continue;
        for (const EditorPath& stroke : layer.strokes) {
            if (stroke.GetPaintParams().IsVorle()) {
                // The brush's own record of the stroke: its opacities follow the painting unless the
                // constant is chosen.
                QString failure;
                auto mesh = BrushVorle::CapturePathMesh(stroke, box, options.columnsDetailLevel,
                                                        options.detailLevel, &failure);
                if (mesh) {
                    mesh->mOpacityFactor = layer.opacity;
                    meshes.push_back(std::move(mesh));
                } else if (failure == QObject::tr("Not enough memory")) {
                    if (error)
                        *error = failure;
                    return false;
                }
                continue;
            }
            if (auto mesh = stroke_svg_mesh(stroke, rows, stroke.GetPaintParams().opacity * layer.opacity)) {
                // Constant opacity is the writer's to apply.
                if (options.constantOpacity)
                    mesh->mOwnOpacity = -1.0f;
                meshes.push_back(std::move(mesh));
            }
        }
    }
    if (meshes.empty()) {
        if (error)
            *error = QObject::tr("There are no vector strokes to export.");
        return false;
    }
    try {
        SvgWriter writer(path, box.x0, box.y0, box.x1, box.y1, nullptr);
        writer.SetOpacityTable(ImageOneFrame::StandardAlphaTable());
        for (auto& mesh : meshes)
            writer.AddMesh(std::move(mesh));
        writer.mElementMode = options.fill ? 4 : 2;
        switch (options.shape) {
        case StrokeSvgExportOptions::HORIZONTAL_SLICES:
            // Each element runs along the whole stroke, one slice of its width.
            writer.mElementRows = 2;
            writer.mElementCols = 1 << 20;
            break;
        case StrokeSvgExportOptions::VERTICAL_SLICES:
            // Each element spans the stroke's width, one step along it (a Vorle stroke's mesh has as
            // many rows as its strings give, more than a ribbon's).
            writer.mElementRows = 1 << 20;
            writer.mElementCols = 1;
            break;
        default:
            writer.mElementRows = 2;
            writer.mElementCols = 1;
            break;
        }
        writer.mUseConstantOpacity = options.constantOpacity;
        writer.mConstantOpacity = options.opacity;
        writer.mStrokeEnabled = options.outline;
        writer.mStrokeWidth = options.outlineWidth;
        writer.mStrokeOpacity = options.outlineOpacity;
        return writer.WriteFile(error);
    } catch (const std::runtime_error& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QObject::tr("Not enough memory");
        return false;
    }
}
