/*
 * Reduces a picture to a small palette, and turns a picture or picture file into a hue-sorted list
 * of colours. CreateColorSetFromFile decodes and shrinks the file and hands the image to
 * CreateColorSet, which runs Quantize twice with DistinctColors and SortByHue after each run.
 * Within Quantize, pixels go into an octree whose occupied nodes also sit in a heap, and the
 * lightest node is folded into its parent until few enough remain. Only then are colour sums
 * turned into means, which ReplaceColor and Dither depend on. Nodes live in blocks owned by the
 * quantizer and are released together at the end of a run, so no node pointer may outlive it.
 */
#include "model/colors/color_quantizer.h"

#include "model/image/qimage_utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>

// Negative sizes become 0 and give an empty pixel buffer. The buffer size uses the clamped
// members, which works because width and height are declared before pixels and so are initialised
// first.
PpmImage::PpmImage(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(std::size_t(width) * std::size_t(height) * 3u)
{
}

PpmImage PpmImage::FromQImage(const QImage& image)
{
    // A null image stays null through the conversion and yields a 0 x 0 picture.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    PpmImage picture(rgb.width(), rgb.height());
    const std::size_t rowBytes = std::size_t(picture.width) * 3u;
    // Rows are copied one at a time because QImage pads each scan line to a multiple of four
    // bytes, while pixels is packed: a row 5 pixels wide holds 15 bytes of colour but takes 16 in
    // the image.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(rgb.constScanLine(y), rowBytes, picture.pixels.data() + std::size_t(y) * rowBytes);
    return picture;
}

ColorQuantizer::~ColorQuantizer()
{
    FreeNodes();
}

// Nodes are handed out from the top of the newest block downwards, index 2047 to 2, so a block
// serves 2046 nodes. Earlier blocks never move when another is added, which keeps the parent, kid
// and heap pointers valid.
ColorQuantizer::Node* ColorQuantizer::NewNode(std::uint8_t kidIndex, std::uint8_t depth, Node* parent)
{
    // Slots 1 and 0 of a block are never handed out, as in the block layout the run was tuned for.
    if (mPoolFree < 2) {
        // The trailing parentheses value-initialise the block, so sums, counts, flags and kid
        // pointers start out empty without being set below.
        mBlocks.push_back(std::unique_ptr<Node[]>(new Node[kBlockSize]()));
        mPoolFree = kBlockSize - 1;
    }
    Node* node = &mBlocks.back()[std::size_t(mPoolFree)];
    --mPoolFree;
    node->kidIndex = kidIndex;
    node->depth = depth;
    node->parent = parent;
    if (parent)
        ++parent->kidCount;
    return node;
}

void ColorQuantizer::FreeNodes()
{
    // This invalidates every Node pointer at once, including those in a heap. Resetting mPoolFree
    // makes the next NewNode start a fresh block.
    mBlocks.clear();
    mPoolFree = 0;
}

namespace {

int quantizer_child_index(const std::uint8_t* pixel, int mask)
{
    // Green supplies bit 2, red bit 1 and blue bit 0. For the pixel (200, 100, 50) and mask 128
    // only red has the bit set, so the index is 2. Insertion and lookup must share this order.
    return ((pixel[1] & mask) ? 4 : 0) + ((pixel[0] & mask) ? 2 : 0) + ((pixel[2] & mask) ? 1 : 0);
}

} // namespace

ColorQuantizer::Node* ColorQuantizer::InsertPixel(Node* root, const std::uint8_t* pixel)
{
    Node* node = root;
    // The seven levels use masks 128 down to 2, so the lowest bit of each channel is ignored:
    // values 254 and 255 end in the same leaf. The sums below still use the full bytes.
    for (int depth = 1, mask = 128; depth <= 7; ++depth, mask >>= 1) {
        const int i = quantizer_child_index(pixel, mask);
        if (!node->kids[i])
            node->kids[i] = NewNode(std::uint8_t(i), std::uint8_t(depth), node);
        node = node->kids[i];
    }
    node->red += pixel[0];
    node->green += pixel[1];
    node->blue += pixel[2];
    ++node->count;
    return node;
}

// Moves a node's pixels into its parent and unhooks it from the tree. The node must have a parent
// and no kids left, since kids would become unreachable; its memory stays in the pool until
// FreeNodes.
ColorQuantizer::Node* ColorQuantizer::FoldNode(Node* node)
{
    Node* q = node->parent;
    q->count += node->count;
    q->red += node->red;
    q->green += node->green;
    q->blue += node->blue;
    --q->kidCount;
    q->kids[node->kidIndex] = nullptr;
    return q;
}

// Walks down the pixel's own path to the deepest node still present. Folding removes nodes from
// the bottom up, so that is the node which absorbed this colour. It must hold means by now, not
// sums, because the low byte is written straight back.
void ColorQuantizer::ReplaceColor(const Node* root, std::uint8_t* pixel)
{
    const Node* node = root;
    for (int mask = 128; mask >= 1; mask >>= 1) {
        const Node* kid = node->kids[quantizer_child_index(pixel, mask)];
        if (!kid)
            break;
        node = kid;
    }
    pixel[0] = std::uint8_t(node->red & 0xff);
    pixel[1] = std::uint8_t(node->green & 0xff);
    pixel[2] = std::uint8_t(node->blue & 0xff);
}

bool ColorQuantizer::Lighter(const Node* p, const Node* q)
{
    // Fewer kids always wins, so a leaf is popped before any node that still has kids. This is
    // what lets FoldNode assume a childless node.
    if (p->kidCount != q->kidCount)
        return p->kidCount < q->kidCount;
    // At equal counts the deeper node is lighter: 128 pixels weigh 1 at depth 7 but 2 at depth 6.
    // Fine detail is therefore merged first.
    return (p->count >> p->depth) < (q->count >> q->depth);
}

// The heap is 1-based, with the parent of entry i at i / 2. Heavier parents slide down into the
// gap and the node is written once at the end; each move also updates heapIndex, which HeapAdd
// needs to find a node again.
void ColorQuantizer::HeapUp(Heap& heap, Node* node)
{
    int i = node->heapIndex;
    while (i > 1) {
        Node* q = heap.entries[std::size_t(i / 2)];
        if (!Lighter(node, q))
            break;
        heap.entries[std::size_t(i)] = q;
        q->heapIndex = i;
        i /= 2;
    }
    heap.entries[std::size_t(i)] = node;
    node->heapIndex = i;
}

void ColorQuantizer::HeapDown(Heap& heap, Node* node)
{
    int i = node->heapIndex;
    for (;;) {
        int m = 2 * i;
        // size is one past the last entry, so valid indices run from 1 to size - 1.
        if (m >= heap.size)
            break;
        if (m + 1 < heap.size && Lighter(heap.entries[std::size_t(m + 1)], heap.entries[std::size_t(m)]))
            ++m;
        Node* child = heap.entries[std::size_t(m)];
        if (!Lighter(child, node))
            break;
        heap.entries[std::size_t(i)] = child;
        child->heapIndex = i;
        i = m;
    }
    heap.entries[std::size_t(i)] = node;
    node->heapIndex = i;
}

void ColorQuantizer::HeapAdd(Heap& heap, Node* node)
{
    // Bit 0 of flags marks a node already in the heap. Its count or kidCount has changed since it
    // was placed, so it may have to move either way; sifting down and then up covers both.
    if (node->flags & 1) {
        HeapDown(heap, node);
        HeapUp(heap, node);
        return;
    }
    node->flags |= 1;
    // Entry 0 stays unused, so an empty heap starts at size 1.
    if (heap.size == 0)
        heap.size = 1;
    if (heap.size >= heap.capacity) {
        while (heap.capacity <= heap.size)
            heap.capacity += 1024;
        heap.entries.resize(std::size_t(heap.capacity), nullptr);
    }
    heap.entries[std::size_t(heap.size)] = node;
    node->heapIndex = heap.size;
    ++heap.size;
    HeapUp(heap, node);
}

ColorQuantizer::Node* ColorQuantizer::HeapPop(Heap& heap)
{
    // A size of 0 or 1 means there are no entries.
    if (heap.size <= 1)
        return nullptr;
    Node* top = heap.entries[1];
    --heap.size;
    // The last entry takes the root's place and sinks to its level. When the popped node was the
    // only one, the slot is simply cleared.
    heap.entries[1] = heap.entries[std::size_t(heap.size)];
    heap.entries[std::size_t(heap.size)] = nullptr;
    if (heap.size > 1) {
        heap.entries[1]->heapIndex = 1;
        HeapDown(heap, heap.entries[1]);
    }
    return top;
}

// A linear search by weighted channel distance, green counting most and blue least. Entries must
// already hold means. A tie keeps the earlier entry, and an empty heap gives null.
ColorQuantizer::Node* ColorQuantizer::FindNearest(int r, int g, int b, const Heap& heap)
{
    int best = 100000000;
    Node* result = nullptr;
    for (int i = 1; i < heap.size; ++i) {
        Node* n = heap.entries[std::size_t(i)];
        const int d =
            3 * std::abs(int(n->red) - r) + 5 * std::abs(int(n->green) - g) + 2 * std::abs(int(n->blue) - b);
        if (d < best) {
            best = d;
            result = n;
        }
    }
    return result;
}

void ColorQuantizer::Dither(PpmImage& picture, const Heap& heap)
{
    const int w = picture.width, h = picture.height;
    std::vector<std::int32_t> acc(picture.pixels.size());
    // Values are kept in fifteenths because the error weights 7, 5, 2 and 1 add up to 15, so a
    // whole error can be shared out in integers.
    for (std::size_t i = 0; i < acc.size(); ++i)
        acc[i] = std::int32_t(picture.pixels[i]) * 15;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t p = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3u;
            int v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = std::clamp(acc[p + std::size_t(c)] / 15, 0, 255);
                acc[p + std::size_t(c)] = v[c];
            }
            const Node* n = FindNearest(v[0], v[1], v[2], heap);
            if (!n)
                continue;
            const int chosen[3] = {int(n->red), int(n->green), int(n->blue)};
            for (int c = 0; c < 3; ++c) {
                picture.pixels[p + std::size_t(c)] = std::uint8_t(chosen[c]);
                // With a wanted value of 100 and a chosen 90, e is 10: the right neighbour gains
                // 70 fifteenths, the pixel below 50, below right 20 and below left 10. Shares only
                // go to pixels not yet visited, and those past the picture's edge are dropped.
                const int e = v[c] - chosen[c];
                if (x + 1 < w)
                    acc[p + 3 + std::size_t(c)] += 7 * e;
                if (y + 1 < h) {
                    const std::size_t below = p + std::size_t(w) * 3u + std::size_t(c);
                    acc[below] += 5 * e;
                    if (x + 1 < w)
                        acc[below + 3] += 2 * e;
                    if (x > 0)
                        acc[below - 3] += 1 * e;
                }
            }
        }
    }
}

void ColorQuantizer::Quantize(PpmImage& picture, int count, bool dither)
{
    // Folding the root (count 0) would need a parent it does not have.
    count = std::max(count, 1);
    Heap heap;
    Node* root = NewNode(0, 0, nullptr);
    const std::size_t pixelCount = std::size_t(picture.width) * std::size_t(picture.height);
    // Each pixel re-adds its leaf, so the heap order follows the growing count.
    for (std::size_t i = 0; i < pixelCount; ++i)
        HeapAdd(heap, InsertPixel(root, picture.pixels.data() + i * 3u));
    // size - 1 nodes are in the heap, so the loop ends with at most count of them. A fold lowers
    // the number only when the parent was already in the heap; otherwise the parent takes the
    // kid's place.
    while (heap.size > count + 1) {
        Node* lightest = HeapPop(heap);
        HeapAdd(heap, FoldNode(lightest));
    }
    for (int i = 1; i < heap.size; ++i) {
        Node* n = heap.entries[std::size_t(i)];
        // Each heap node holds at least one pixel, so count is not zero. A sum of 301 over 2
        // pixels gives 150.5 and rounds to 151.
        const double r = 1.0 / double(n->count);
        n->red = std::uint64_t(double(n->red) * r + 0.5);
        n->green = std::uint64_t(double(n->green) * r + 0.5);
        n->blue = std::uint64_t(double(n->blue) * r + 0.5);
    }
    if (!dither) {
        for (std::size_t i = 0; i < pixelCount; ++i)
            ReplaceColor(root, picture.pixels.data() + i * 3u);
    } else {
        Dither(picture, heap);
    }
    FreeNodes();
}

std::vector<QColor> ColorQuantizer::DistinctColors(const PpmImage& picture)
{
    std::vector<QRgb> values;
    values.reserve(picture.pixels.size() / 3u);
    for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += 3)
        values.push_back(qRgb(picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]));
    // std::unique drops only adjacent duplicates, so the sort must come first.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<QColor> colors;
    colors.reserve(values.size());
    for (QRgb v : values)
        colors.push_back(QColor::fromRgb(v));
    return colors;
}

void ColorQuantizer::SortByHue(std::vector<QColor>& colors)
{
    std::stable_sort(colors.begin(), colors.end(),
                     [](const QColor& a, const QColor& b) { return a.hsvHue() < b.hsvHue(); });
}

std::vector<QColor> ColorQuantizer::CreateColorSet(const QImage& image, int count, bool dither)
{
    if (image.isNull())
        return {};
    PpmImage picture = PpmImage::FromQImage(image);
    Quantize(picture, 256, dither);
    std::vector<QColor> first = DistinctColors(picture);
    if (first.empty())
        return {};
    SortByHue(first);
    const int n = int(first.size());
    // Each colour gets 100 pixels: three colours make a strip of 30 x 10, with x / 10 picking the
    // colour.
    PpmImage strip(10 * n, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10 * n; ++x) {
            const QColor& c = first[std::size_t(x / 10)];
            std::uint8_t* p =
                strip.pixels.data() + (std::size_t(y) * std::size_t(strip.width) + std::size_t(x)) * 3u;
            p[0] = std::uint8_t(c.red());
            p[1] = std::uint8_t(c.green());
            p[2] = std::uint8_t(c.blue());
        }
    }
    Quantize(strip, count, dither);
    std::vector<QColor> result = DistinctColors(strip);
    SortByHue(result);
    return result;
}

std::vector<QColor> ColorQuantizer::CreateColorSetFromFile(const QString& path, int count, bool dither,
                                                           const std::function<void(int)>& progress,
                                                           QString* error)
{
    // Both lambdas tolerate a missing target: an empty progress function or a null error pointer
    // is skipped.
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    auto fail = [&](const QString& reason) {
        if (error)
            // The colours panel's text, translated with the panel's others; the reason on a line below.
            *error = QCoreApplication::translate("PanelColors", "Cannot create color set from file: %1")
                         .arg(path) +
                     QLatin1Char('\n') + reason;
        return std::vector<QColor>();
    };
    report(0);
    if (!QFileInfo(path).isFile())
        return fail(QCoreApplication::translate("ColorQuantizer", "The file does not exist."));
    if (!png_file_chunks_fit(path))
        return fail(png_chunks_refusal());
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid()) {
        // The product is taken in 64 bits so large sides cannot overflow it. Exactly 16384 x 16384
        // still passes, and formats that can decode at a reduced size are exempt.
        if (std::int64_t(size.width()) * std::int64_t(size.height()) > kMaxPicturePixels &&
            !reader.supportsOption(QImageIOHandler::ScaledSize))
            return fail(QCoreApplication::translate("ColorQuantizer", "The picture is too large."));
        // Formats that can (JPEG) decode straight at a fraction of the size; the rest scale afterwards.
        if (reader.supportsOption(QImageIOHandler::ScaledSize) &&
            std::max(size.width(), size.height()) > 2 * kScaledSide)
            reader.setScaledSize(size.scaled(2 * kScaledSide, 2 * kScaledSide, Qt::KeepAspectRatio));
    }
    // The scaled size has to be set before this read. A 4000 x 3000 JPEG then arrives as 1024 x
    // 768, and the smooth scaling below brings it to 512 x 384.
    QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    report(40);
    if (image.width() > kScaledSide || image.height() > kScaledSide)
        image = image.scaled(kScaledSide, kScaledSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    report(60);
    std::vector<QColor> colors = CreateColorSet(image, count, dither);
    report(100);
    if (colors.empty())
        return fail(QCoreApplication::translate("ColorQuantizer", "The picture gave no colors."));
    return colors;
}
