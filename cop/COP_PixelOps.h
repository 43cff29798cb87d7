// Small services shared by the per-pixel operators: the index of a type's
// first own parameter, the folder switcher that opens every parameter
// list, channel-masked filter passes, and truncation of parameter values
// that may be NaN or huge.
#pragma once

#include "prm/PRM_Default.h"
#include "prm/PRM_Template.h"

class COP_Node;
class IMG_Raster;
class UT_Interrupt;

// The index of the parameter named token in node's list, or -1.
int COPparmIndex(COP_Node *node, const char *token);

// The folder switcher of a type: its own folder (label, count) and then
// "Frame" with the three base parameters. folders must have room for two.
PRM_Template COPswitcher(PRM_Default *folders, const char *label, int count);

// One library filter pass over the whole image with only the channels of
// mask (bit 0 red .. bit 3 alpha) selected; the image's mask goes back to
// all four channels afterwards, so that later passes see the whole pixel.
// The filter polls interrupt (the cook's).
void COPmaskedFilter(IMG_Raster *image, int mask, int type, float value,
                     UT_Interrupt *interrupt);

// Truncation toward zero held within +-limit; NaN gives 0.
long long COPtruncate(double v, long long limit);

#include "math/UT_Pixel.h"

// A pixel of 8-bit or 16-bit channels at 16 bits (8-bit channels widened
// by 257), and back (16-bit channels narrowed to their high byte).
template <typename C> inline UT_RGBA16 COPwidePixel(const C *p)
{
    const unsigned k = sizeof(C) == 1 ? 257u : 1u;
    UT_RGBA16 w;
    w.r = (unsigned short)(p[0] * k);
    w.g = (unsigned short)(p[1] * k);
    w.b = (unsigned short)(p[2] * k);
    w.a = (unsigned short)(p[3] * k);
    return w;
}

template <typename C> inline void COPstorePixel(C *p, const UT_RGBA16 &w)
{
    const int shift = sizeof(C) == 1 ? 8 : 0;
    p[0] = C(w.r >> shift);
    p[1] = C(w.g >> shift);
    p[2] = C(w.b >> shift);
    p[3] = C(w.a >> shift);
}
