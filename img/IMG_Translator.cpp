/*
 * Converts lines of pixels between channel types (8, 16 and 32-bit integers and float) and between
 * channel orders. IMGgetTranslator settles the type and model codes at run time and hands back a
 * plain function pointer, which the caller then runs on a line with a pixel count. Equal layouts
 * get a byte copy; other pairs get an instance of translate, picked by destination type and then
 * from a table of model pairs. Inside translate, kLayout gives the channel positions, Conv
 * converts single values and Lum reduces colour to one channel.
 */
#include "img/IMG_Translator.h"

#include <cstdint>
#include <cstring>

#include "img/IMG_File.h"

namespace {

// Channel value types and their full scale, by data type code.
template <int T> struct Elem;
template <> struct Elem<1> { typedef uint8_t type; };
template <> struct Elem<2> { typedef uint16_t type; };
template <> struct Elem<4> { typedef uint32_t type; };
// Code 8 selects float, so a type code must not be used as a byte size.
template <> struct Elem<8> { typedef float type; };

// The largest value of a type, written as alpha when the source has none, so that such pixels come
// out opaque.
template <int T> typename Elem<T>::type fullScale();
template <> uint8_t fullScale<1>() { return 255; }
template <> uint16_t fullScale<2>() { return 65535; }
template <> uint32_t fullScale<4>() { return 4294967295u; }
template <> float fullScale<8>() { return 1.0f; }

// Element conversion of one channel value from type S to type D.
template <int S, int D> struct Conv;

template <> struct Conv<1, 1> { static uint8_t c(uint8_t v) { return v; } };
template <> struct Conv<1, 2> {
    // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 255 becomes
    // exactly 65535. A shift by 8 would leave white at 65280.
    static uint16_t c(uint8_t v) { return uint16_t(v * 257u); }
};
template <> struct Conv<1, 4> {
    static uint32_t c(uint8_t v) { return uint32_t(v) * 0x01010101u; }
};
template <> struct Conv<1, 8> {
    static float c(uint8_t v) { return float(v) * 0.003921569f; }
};
template <> struct Conv<2, 1> {
    // Keeps the high byte without rounding, which exactly undoes the widening by 257: 0x8080 gives
    // 0x80 again.
    static uint8_t c(uint16_t v) { return uint8_t(v >> 8); }
};
template <> struct Conv<2, 2> { static uint16_t c(uint16_t v) { return v; } };
template <> struct Conv<2, 4> {
    static uint32_t c(uint16_t v) { return uint32_t(v) * 0x00010001u; }
};
template <> struct Conv<2, 8> {
    static float c(uint16_t v) { return float(v) * 1.5259022e-5f; }
};
template <> struct Conv<4, 1> {
    static uint8_t c(uint32_t v) { return uint8_t(v >> 24); }
};
template <> struct Conv<4, 2> {
    static uint16_t c(uint32_t v) { return uint16_t(v >> 16); }
};
template <> struct Conv<4, 4> { static uint32_t c(uint32_t v) { return v; } };
template <> struct Conv<4, 8> {
    static float c(uint32_t v) { return float(v) * 2.3283064e-10f; }
};
template <> struct Conv<8, 1> {
    static uint8_t c(float v)
    {
        // Written as a negated test so that NaN, for which every comparison is false, also ends up
        // as 0 and never reaches the integer cast.
        if (!(v > 0.0f))
            return 0;
        if (v >= 1.0f)
            return 255;
        // The cast cuts off the fraction: 0.5 gives 127.5 and is stored as 127.
        return uint8_t(int(v * 255.0f));
    }
};
template <> struct Conv<8, 2> {
    static uint16_t c(float v)
    {
        if (!(v > 0.0f))
            return 0;
        if (v >= 1.0f)
            return 65535;
        return uint16_t(int(v * 65535.0f));
    }
};
template <> struct Conv<8, 4> {
    static uint32_t c(float v)
    {
        if (!(v > 0.0f))
            return 0;
        if (v >= 1.0f)
            return 4294967295u;
        // Computed in double because 4294967296 is one more than the type holds. Values of 1 and
        // above have already returned, and the largest float below 1 gives 4294967040, which still
        // fits.
        return uint32_t(double(v) * 4294967296.0);
    }
};
template <> struct Conv<8, 8> { static float c(float v) { return v; } };

// Luminance of red, green and blue of type S as a value of type D.
template <int S, int D> struct Lum;

template <int D> struct Lum<1, D> {
    static typename Elem<D>::type c(uint8_t r, uint8_t g, uint8_t b)
    {
        // The weights add up to 255, so the sum is at most 65025 and can serve directly as a
        // 16-bit value. Pure red of 255 gives 19380, or 75 after the shift to 8 bits.
        const uint32_t s = 76u * r + 150u * g + 29u * b;
        if (D == 1)
            return typename Elem<D>::type(s >> 8);
        if (D == 2)
            return typename Elem<D>::type(s);
        if (D == 4)
            return typename Elem<D>::type(s * 0x00010001u);
        return typename Elem<D>::type(float(s) * 1.5259022e-5f);
    }
};
template <int D> struct Lum<2, D> {
    static typename Elem<D>::type c(uint16_t r, uint16_t g, uint16_t b)
    {
        // The weights are percentages, so dividing by 25600 removes both the 100 and the 256
        // between 16 and 8 bits. White gives 6553500 / 25600, which is cut to 255.
        if (D == 1)
            return typename Elem<D>::type((30u * r + 58u * g + 12u * b) /
                                          25600u);
        // These weights add up to 65535, the same as the divisor, so white stays exactly 65535.
        const uint32_t t = uint32_t(
            (19595ull * r + 38469ull * g + 7471ull * b) / 65535ull);
        if (D == 2)
            return typename Elem<D>::type(t);
        if (D == 4)
            return typename Elem<D>::type(t * 0x00010001u);
        return typename Elem<D>::type(float(t) * 1.5259022e-5f);
    }
};
template <int D> struct Lum<4, D> {
    static typename Elem<D>::type c(uint32_t r, uint32_t g, uint32_t b)
    {
        // Dividing before weighting keeps the sum within 32 bits: it can reach at most 42949672 x
        // 100 = 4294967200. Multiplying first would overflow for bright pixels.
        const uint32_t u = (r / 100u) * 30u + (g / 100u) * 58u +
                           (b / 100u) * 12u;
        if (D == 1)
            return typename Elem<D>::type(u >> 24);
        if (D == 2)
            return typename Elem<D>::type(u >> 16);
        if (D == 4)
            return typename Elem<D>::type(u);
        return typename Elem<D>::type(float(u) * 2.3283064e-10f);
    }
};
template <int D> struct Lum<8, D> {
    static typename Elem<D>::type c(float r, float g, float b)
    {
        const float l = float(double(0.3f) * r + double(0.58f) * g +
                              double(0.12f) * b);
        // Conv limits the result to the range of an integer destination; a float destination keeps
        // values below 0 or above 1.
        return Conv<8, D>::c(l);
    }
};

// Where each colour sits in a model: index of red, green, blue and alpha
// (-1 when absent), and the channel count.
struct ModelLayout {
    int r, g, b, a, n;
};
// The rows are indexed by model code, so their order must match the codes, with the single-channel
// row at IMG_SINGLE_CHAN.
constexpr ModelLayout kLayout[5] = {
    {0, 1, 2, -1, 3}, // rgb
    {0, 1, 2, 3, 4},  // rgba
    {2, 1, 0, -1, 3}, // bgr
    {3, 2, 1, 0, 4},  // abgr
    {0, 0, 0, -1, 1}  // single channel
};

// One cell of the table: source (S, SM) into destination (D, DM).
template <int S, int D, int SM, int DM>
void translate(void *dstv, const void *srcv, int count)
{
    typedef typename Elem<S>::type SE;
    typedef typename Elem<D>::type DE;
    constexpr ModelLayout si = kLayout[SM];
    constexpr ModelLayout di = kLayout[DM];
    const SE *src = static_cast<const SE *>(srcv);
    DE *dst = static_cast<DE *>(dstv);
    for (int i = 0; i < count; i++, src += si.n, dst += di.n) {
        // SM and DM are template constants, so these tests are fixed for each instance. Source
        // alpha plays no part in the luminance.
        if (DM == IMG_SINGLE_CHAN) {
            if (SM == IMG_SINGLE_CHAN)
                dst[0] = Conv<S, D>::c(src[0]);
            else
                dst[0] = Lum<S, D>::c(src[si.r], src[si.g], src[si.b]);
            continue;
        }
        if (SM == IMG_SINGLE_CHAN) {
            const DE v = Conv<S, D>::c(src[0]);
            dst[di.r] = v;
            dst[di.g] = v;
            dst[di.b] = v;
        } else {
            dst[di.r] = Conv<S, D>::c(src[si.r]);
            dst[di.g] = Conv<S, D>::c(src[si.g]);
            dst[di.b] = Conv<S, D>::c(src[si.b]);
        }
        if (di.a >= 0)
            dst[di.a] = si.a >= 0 ? Conv<S, D>::c(src[si.a]) : fullScale<D>();
    }
}

// The 25 cells of one (destination type, source type) pair, indexed by
// source model + 5 x destination model.
template <int S, int D> struct SubTable {
    static IMG_Translator cell(int fromModel, int toModel)
    {
        static const IMG_Translator cells[25] = {
            translate<S, D, 0, 0>, translate<S, D, 1, 0>,
            translate<S, D, 2, 0>, translate<S, D, 3, 0>,
            translate<S, D, 4, 0>, translate<S, D, 0, 1>,
            translate<S, D, 1, 1>, translate<S, D, 2, 1>,
            translate<S, D, 3, 1>, translate<S, D, 4, 1>,
            translate<S, D, 0, 2>, translate<S, D, 1, 2>,
            translate<S, D, 2, 2>, translate<S, D, 3, 2>,
            translate<S, D, 4, 2>, translate<S, D, 0, 3>,
            translate<S, D, 1, 3>, translate<S, D, 2, 3>,
            translate<S, D, 3, 3>, translate<S, D, 4, 3>,
            translate<S, D, 0, 4>, translate<S, D, 1, 4>,
            translate<S, D, 2, 4>, translate<S, D, 3, 4>,
            translate<S, D, 4, 4>};
        // No range check here; IMGgetTranslator has already limited both models to 0 to 4. From
        // bgr (2) to rgba (1) is cell 2 + 5 x 1 = 7.
        return cells[fromModel + 5 * toModel];
    }
};

// Identical layouts are a plain copy of the line.
template <int BPP> void copyLine(void *dst, const void *src, int count)
{
    // The count must not be negative, as the cast to size_t would turn it into a huge length.
    std::memcpy(dst, src, size_t(count) * BPP);
}

// Doubles as the validity test for type codes: -1 marks a code that has no channel type.
int typeIndex(int type)
{
    switch (type) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    }
    return -1;
}

// Turns the run-time destination type into a template argument; the source type was fixed the same
// way by the caller.
template <int S>
IMG_Translator pickDest(int toType, int fromModel, int toModel)
{
    switch (toType) {
    case 1: return SubTable<S, 1>::cell(fromModel, toModel);
    case 2: return SubTable<S, 2>::cell(fromModel, toModel);
    case 4: return SubTable<S, 4>::cell(fromModel, toModel);
    case 8: return SubTable<S, 8>::cell(fromModel, toModel);
    }
    return 0;
}

} // namespace

// Returns 0 when a type or model code is not supported, so the result must be tested before it is
// called. Only the source side can be filled in from stat, which may be null; the destination
// codes must be given in full.
IMG_Translator IMGgetTranslator(const IMG_Stat *stat, int fromType,
                                int fromModel, int toType, int toModel)
{
    if (fromModel == IMG_MODEL_UNKNOWN && stat)
        fromModel = stat->model;
    if (fromType == 0 && stat)
        fromType = stat->type;
    if (fromModel < 0 || fromModel > 4 || toModel < 0 || toModel > 4)
        return 0;
    if (typeIndex(fromType) < 0 || typeIndex(toType) < 0)
        return 0;
    // The listed sizes are 1, 3 or 4 channels of 1, 2 or 4 bytes. Any other size falls through to
    // the tables, which also hold cells for equal layouts.
    if (fromType == toType && fromModel == toModel) {
        switch (IMGbytesPerPixel(fromType, fromModel)) {
        case 1: return copyLine<1>;
        case 2: return copyLine<2>;
        case 3: return copyLine<3>;
        case 4: return copyLine<4>;
        case 6: return copyLine<6>;
        case 8: return copyLine<8>;
        case 12: return copyLine<12>;
        case 16: return copyLine<16>;
        }
    }
    switch (fromType) {
    case 1: return pickDest<1>(toType, fromModel, toModel);
    case 2: return pickDest<2>(toType, fromModel, toModel);
    case 4: return pickDest<4>(toType, fromModel, toModel);
    case 8: return pickDest<8>(toType, fromModel, toModel);
    }
    return 0;
}
