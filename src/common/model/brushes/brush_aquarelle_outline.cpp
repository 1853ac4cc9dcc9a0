/*
 * Traces the borders of a brush shape into a point list for the cursor. The shape is centred on a
 * black square, cut to black and white, and reduced to a map of border pixels. A scan then looks
 * for unvisited border pixels and walks along each run, clearing pixels as it goes. Closed runs
 * end with a (-1, -1) marker, which anything reading the list has to treat as a break and not as a
 * point.
 */
#include "model/brushes/brush_aquarelle.h"

#include <QPainter>

#include <vector>

namespace {

// Outline coordinates are pixels of this square, so they run from 0 to 511 whatever the size of
// the source shape.
constexpr int kSide = 512;
constexpr std::size_t kMaxEntries = 9990;

} // namespace

void BrushAquarelle::UpdateCursorOutlineFromShape(const QImage& shape)
{
    mCursorOutline.clear();
    QImage source = shape;
    // Only larger shapes are scaled; a smaller one keeps its size and sits in the middle.
    if (source.width() > kSide || source.height() > kSide)
        source = source.convertToFormat(QImage::Format_ARGB32)
                     .scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage work(kSide, kSide, QImage::Format_ARGB32);
    work.fill(QColor(0, 0, 0, 255));
    // A null shape leaves the square black, which yields no border and an empty outline.
    if (!source.isNull()) {
        QPainter painter(&work);
        painter.drawImage(work.rect().center() - source.rect().center(), source);
    }
    // Threshold and a closed two-pixel frame.
    std::vector<unsigned char> white(std::size_t(kSide) * kSide, 0);
    for (int y = 0; y < kSide; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(work.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            // Forcing the rim to black closes the outline of a shape that reaches the border of
            // the square.
            const bool frame = y < 2 || y >= kSide - 2 || x < 2 || x >= kSide - 2;
            // A sum of 450 is an average of 150 per channel. Transparent areas were painted over
            // black, so they count as dark.
            white[std::size_t(y) * kSide + std::size_t(x)] =
                !frame && qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) >= 450 ? 1 : 0;
        }
    }
    // Edge map: a 2 x 2 block holding both kinds.
    std::vector<unsigned char> edge(std::size_t(kSide) * kSide, 0);
    for (int y = 0; y < kSide - 1; ++y)
        for (int x = 0; x < kSide - 1; ++x) {
            // All four white or all four black gives no border; one to three white pixels mark the
            // block's top left pixel.
            const int n = white[std::size_t(y) * kSide + std::size_t(x)] +
                          white[std::size_t(y) * kSide + std::size_t(x + 1)] +
                          white[std::size_t(y + 1) * kSide + std::size_t(x)] +
                          white[std::size_t(y + 1) * kSide + std::size_t(x + 1)];
            edge[std::size_t(y) * kSide + std::size_t(x)] = n > 0 && n < 4 ? 1 : 0;
        }
    const auto at = [&](int x, int y) -> unsigned char& {
        return edge[std::size_t(y) * kSide + std::size_t(x)];
    };
    const auto isEdge = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kSide && y < kSide && at(x, y) != 0;
    };
    // Headings up, right, down, left.
    const int hx[4] = {0, 1, 0, -1};
    const int hy[4] = {-1, 0, 1, 0};
    // The scan can start a run from row and column 2 on; a border pixel at 1 is still reachable,
    // because the walk tests against the whole square.
    for (int y = 2; y <= 510; ++y) {
        for (int x = 2; x <= 510; ++x) {
            if (!at(x, y) || mCursorOutline.size() >= kMaxEntries)
                continue;
            // Join the new run to an earlier point next to it.
            if (mCursorOutline.size() >= 2) {
                // Markers cannot match, since x and y are at least 2 here. The break after the
                // push matters: q refers into the list, and growing the list may invalidate it.
                for (std::size_t k = 1; k < mCursorOutline.size(); ++k) {
                    const Coord2d<float>& q = mCursorOutline[k];
                    const int dx = int(q.x) - x, dy = int(q.y) - y;
                    if ((dx == 0 && (dy == 1 || dy == -1)) || (dy == 0 && (dx == 1 || dx == -1))) {
                        mCursorOutline.push_back(q);
                        break;
                    }
                }
            }
            const int startX = x, startY = y;
            int cx = x, cy = y, heading = 1, count = 0;
            at(cx, cy) = 0;
            mCursorOutline.push_back(Coord2d<float>(float(cx), float(cy)));
            // The cap is tested before each step and not before each push, so a walk that gets
            // stuck at 9989 entries can still add three and end at 9992.
            while (mCursorOutline.size() < kMaxEntries) {
                bool moved = false;
                // Tries a right turn first, then straight on, left, and back. Heading right (1),
                // that means down, right, up, left.
                for (const int turn : {1, 0, 3, 2}) {
                    const int h = (heading + turn) % 4;
                    if (isEdge(cx + hx[h], cy + hy[h])) {
                        cx += hx[h];
                        cy += hy[h];
                        heading = h;
                        // Clearing visited pixels is what makes the walk end and keeps the scan
                        // from tracing the same run twice.
                        at(cx, cy) = 0;
                        moved = true;
                        break;
                    }
                }
                if (!moved) {
                    mCursorOutline.push_back(Coord2d<float>(float(cx), float(cy)));
                    const int dx = cx - startX, dy = cy - startY;
                    // A run that stops within one pixel of its start, diagonals included, counts
                    // as closed: the start is repeated and the marker follows.
                    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
                        mCursorOutline.push_back(Coord2d<float>(float(startX), float(startY)));
                        mCursorOutline.push_back(Coord2d<float>(-1.0f, -1.0f));
                    }
                    break;
                }
                // Only every fifth step is stored, which thins the outline; the first and last
                // pixels are pushed separately.
                if (++count % 5 == 0)
                    mCursorOutline.push_back(Coord2d<float>(float(cx), float(cy)));
            }
        }
    }
    // Markers stay out of the box, or it would stretch to (-1, -1).
    for (const Coord2d<float>& p : mCursorOutline)
        if (p.x != -1.0f || p.y != -1.0f)
            mCursorBox.Add(p.x, p.y);
}
