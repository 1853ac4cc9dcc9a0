#pragma once

#include <cstdint>

class ImageOneFrame;

// A read-only view of a frame's touched-pixel list. Entry 0 is never a pixel, negative entries are holes;
// the listed pixels are the non-negative entries after `begin` up to and including `last`. Valid only while
// the frame's list is left alone.
class ImageOneFrame_PixelsIndicesIterator {
public:
    // Any frame kind with GetPixelsIndices(), GetPixelsIndicesCount(), GetWidth() and GetHeight(); a kind
    // without a list (null indices) gives an empty range.
    template <class Frame>
    explicit ImageOneFrame_PixelsIndicesIterator(const Frame* frame)
        : ImageOneFrame_PixelsIndicesIterator(frame, frame->GetPixelsIndices(),
                                              frame->GetPixelsIndicesCount(), frame->GetWidth(),
                                              frame->GetHeight())
    {
    }

    // Over a list of count entries (entry 0 included).
    ImageOneFrame_PixelsIndicesIterator(const ImageOneFrame* frame, const int* indices, int count, int width,
                                        int height)
        : mpFrame(frame), begin(indices), last(indices), mWidth(width), mHeight(height)
    {
        if (indices && count > 1)
            last = indices + (count - 1);
    }

    // Calls visit(i) for every listed pixel index i in list order, skipping holes and, when limit is not
    // negative, indices at or above limit.
    template <class Visit> void ForEach(Visit&& visit, std::int64_t limit = -1) const
    {
        for (const int* p = begin; p && p < last;) {
            ++p;
            const int i = *p;
            if (i < 0 || (limit >= 0 && i >= limit))
                continue;
            visit(i);
        }
    }

    const ImageOneFrame* GetFrame() const { return mpFrame; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    bool IsEmpty() const { return !begin || last <= begin; }

    const ImageOneFrame* mpFrame;
    const int* begin;
    const int* last;
    int mWidth;
    int mHeight;
};
