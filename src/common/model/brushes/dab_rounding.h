#pragma once

// The dabs' rounding, y + 0.5 truncated toward zero, which the stamps define in double precision
// (int(double(y) + 0.5)), here in single precision for y in [0, 2^23): the integer part, plus one where
// the rest is at least one half. Both parts are exact in single precision (the rest of a float is a
// float), so it gives the double form's integer for every such y; DabRounding checks every float from
// 0 to 256, the range the dabs round in.
inline int dab_nearest(float y)
{
    const int whole = int(y);
    return whole + int(y - float(whole) >= 0.5f);
}
