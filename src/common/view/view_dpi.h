#pragma once

// The program-wide pixel scaling the engine side needs (the guidelines grid): the effective DPI, the
// integer part of the screen DPI times the user's multiplier. The GUI's DPI manager sets it; 96 until then.
class ViewDpi {
public:
    static int GetEffectiveDpi();
    static void SetEffectiveDpi(int dpi);
    // nearest(n / 96 x effective DPI): 0 stays 0, a positive size is at least 1, a negative one at most -1.
    static int Scale(int n);
};
