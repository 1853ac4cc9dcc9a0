#pragma once

#include "core/bounding_box.h"
#include "core/zeroed_array.h"

struct FluidCellUV {
    float u;
    float v;
};

struct FluidCellRGB {
    float r;
    float g;
    float b;
};

// The double buffer of one simulated field: sub-steps read the current array and write the next,
// and the step switches them. Outside mBox[0] and mBox[1] the two arrays hold equal values.
template <class Cell> struct FluidBufferPairOf {
    ZeroedArray<Cell> mpBuffer[2];
    BoundingBox<int> mBox[2];
    int mCurrent = 0;

    Cell* Current() { return mpBuffer[mCurrent].get(); }
    Cell* Next() { return mpBuffer[1 - mCurrent].get(); }
    const Cell* Current() const { return mpBuffer[mCurrent].get(); }
    BoundingBox<int>& CurrentBox() { return mBox[mCurrent]; }
    BoundingBox<int>& NextBox() { return mBox[1 - mCurrent]; }

    // The next array becomes current; its partner's box is emptied first.
    void Switch()
    {
        mBox[mCurrent] = BoundingBox<int>();
        mCurrent = 1 - mCurrent;
    }
};

using FluidBufferPair = FluidBufferPairOf<float>;
using FluidBufferPairRGB = FluidBufferPairOf<FluidCellRGB>;
using FluidBufferPairUV = FluidBufferPairOf<FluidCellUV>;
