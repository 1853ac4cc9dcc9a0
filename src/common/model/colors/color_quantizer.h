#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An RGB picture in memory, three bytes per pixel (red, green, blue), rows from the top.
struct PpmImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    PpmImage() = default;
    PpmImage(int w, int h);
    static PpmImage FromQImage(const QImage& image);
};

// Octree colour quantisation with a priority heap: every pixel is sorted into a tree of depth 7 by the bits
// of its channels, the lightest node is folded into its parent until at most the requested number of nodes
// remain, and each remaining node is one palette colour, the rounded mean of its pixels. Pixels are then
// replaced by the colour of their tree node, or by error diffusion to the nearest palette colour.
class ColorQuantizer {
public:
    struct Node {
        std::uint64_t red = 0, green = 0, blue = 0;
        std::int32_t count = 0;
        std::int32_t heapIndex = 0;
        std::uint8_t kidCount = 0;
        std::uint8_t kidIndex = 0;
        std::uint8_t flags = 0;
        std::uint8_t depth = 0;
        Node* kids[8] = {};
        Node* parent = nullptr;
    };
    struct Heap {
        int capacity = 0;
        int size = 0;
        std::vector<Node*> entries;
    };

    // Largest picture the run accepts (pixels): larger ones are scaled down before they are read in full.
    static constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;
    // Side to which a picture is scaled down before its colours are collected.
    static constexpr int kScaledSide = 512;

    ColorQuantizer() = default;
    ~ColorQuantizer();
    ColorQuantizer(const ColorQuantizer&) = delete;
    ColorQuantizer& operator=(const ColorQuantizer&) = delete;

    // Quantises the picture in place to at most count colours (count of at least 1; less is taken as 1).
    void Quantize(PpmImage& picture, int count, bool dither);
    // The distinct colours of a picture, ascending by their 0xffRRGGBB value.
    static std::vector<QColor> DistinctColors(const PpmImage& picture);
    // Ascending hue, greys (hue -1) first; ties keep their order.
    static void SortByHue(std::vector<QColor>& colors);

    // The two-pass run on a picture in memory: the picture to at most 256 colours, then one 10 x 10 square
    // per colour to at most count colours, in hue order. Each first-pass colour weighs the same in the
    // second pass, so small accents survive.
    std::vector<QColor> CreateColorSet(const QImage& picture, int count, bool dither);

    // The same from a picture file: decoded at a reduced size where the format allows, scaled smoothly to at
    // most kScaledSide on its longer side. progress receives 0..100. An empty result comes with a user text
    // in error.
    std::vector<QColor> CreateColorSetFromFile(const QString& path, int count, bool dither,
                                               const std::function<void(int)>& progress, QString* error);

    // Steps, public for tests.
    Node* NewNode(std::uint8_t kidIndex, std::uint8_t depth, Node* parent);
    void FreeNodes();
    Node* InsertPixel(Node* root, const std::uint8_t* pixel);
    static Node* FoldNode(Node* node);
    static void ReplaceColor(const Node* root, std::uint8_t* pixel);
    static Node* FindNearest(int r, int g, int b, const Heap& heap);
    static void Dither(PpmImage& picture, const Heap& heap);
    static void HeapUp(Heap& heap, Node* node);
    static void HeapDown(Heap& heap, Node* node);
    static void HeapAdd(Heap& heap, Node* node);
    static Node* HeapPop(Heap& heap);
    static bool Lighter(const Node* p, const Node* q);
    int GetBlockCount() const { return int(mBlocks.size()); }

private:
    static constexpr int kBlockSize = 2048;
    std::vector<std::unique_ptr<Node[]>> mBlocks;
    int mPoolFree = 0;
};
