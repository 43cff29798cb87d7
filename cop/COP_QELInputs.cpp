/*
 * Feeds QEL programs with image tiles and stores what they compute. COP_QELInputs holds one buffer
 * per pixel global: setup comes first, then bindProgram works out which globals a program uses,
 * and for each tile a load fills the buffers, setVariablePointers hands their addresses to the
 * program, and a store clamps and writes the colour buffers back. Beside that path, free lookup
 * functions read the input rasters; most colour lookups share one template for both depths, and
 * COPselectQELLookups picks a function table per input. The context, option records and jitter
 * generators sit in one process-wide state, so filtered results depend on earlier filtered
 * lookups.
 */
#include "cop/COP_QELInputs.h"

#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Install.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_NodeFunctions.h"
#include "qel/QEL_Types.h"
#include "util/UT_Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
// Builds without SSE2 use the plain loops instead, so a change to a vector routine has to be
// matched in its scalar twin to keep their results equal.
#define COP_QEL_SSE2 1
#include <emmintrin.h>
#endif

namespace {

struct VariableRow {
    const char *name;
    int type, storage, access;
};

// Indexed by COP_QELVariable, so the rows must keep the order of the enum. A new per-pixel row
// needs a four-byte type, because the buffers are sized for that.
const VariableRow theRows[COP_QEL_NUM_VARIABLES] = {
    {"XRES", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
    {"YRES", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1},
    {"R", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3},
    {"G", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3},
    {"B", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3},
    {"A", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3},
    {"H", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 1},
    {"S", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 1},
    {"V", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 1},
    {"X", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 1},
    {"Y", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 1},
    {"IX", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 1},
    {"IY", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 1},
};

bool validRow(int id) { return id >= 0 && id < COP_QEL_NUM_VARIABLES; }
bool isOutput(int id) { return id >= COP_QEL_R && id <= COP_QEL_A; }

const float kScale8 = 1.0f / 255.0f;
const float kScale16 = 1.0f / 65535.0f;
const float kBumpScale = 1.0f / 32768.0f;
// The largest coordinate inside the image of the clamp and border modes.
const float kInside = 0.99999f;

// Pixel depth traits: the pixel type, the channel type, the full value and
// which of the border colours is in the raster's range.
template <class P>
struct DepthBase {
    typedef P Pixel;
    // Converts without scaling: a full 8-bit channel comes out as 255.0 and a full 16-bit one as
    // 65535.0. Callers that want 0 to 1 multiply by scale.
    static void channels(const Pixel &p, float out[4])
    {
        out[0] = p.r;
        out[1] = p.g;
        out[2] = p.b;
        out[3] = p.a;
    }
};
struct Depth8 : DepthBase<UT_RGBA> {
    static constexpr int deep = 0;
    // In the same range as the result of channels, so a missed sample can be averaged with real
    // pixels before any scaling.
    static const float *border(const COP_QELLookupOptions *o) { return o->border255; }
    static constexpr float scale = 1.0f / 255.0f;
    static const Pixel *pixels(const IMG_Raster *r)
    {
        return static_cast<const Pixel *>(static_cast<const void *>(r->getRaster()));
    }
};
struct Depth16 : DepthBase<UT_RGBA16> {
    static constexpr int deep = 1;
    static const float *border(const COP_QELLookupOptions *o) { return o->border65535; }
    static constexpr float scale = 1.0f / 65535.0f;
    static const Pixel *pixels(const IMG_Raster *r)
    {
        return static_cast<const Pixel *>(static_cast<const void *>(r->getRaster16()));
    }
};

const COP_QELLookupOptions &defaultOptions()
{
    static const COP_QELLookupOptions o;
    return o;
}

void zero4(float out[4]) { out[0] = out[1] = out[2] = out[3] = 0.0f; }
void copy4(float out[4], const float in[4]) { std::memcpy(out, in, 4 * sizeof(float)); }

// A pixel index wrapped by mode; false for a miss of the border mode.
bool wrapIndex(int &i, int size, int mode)
{
    if (mode == 1) {
        i = std::min(std::max(i, 0), size - 1);
        return true;
    }
    if (mode == 2)
        return i >= 0 && i < size;
    // The remainder keeps the sign of i, so a negative one needs one more size: with size 4, -1
    // becomes 3, while -4 leaves 0 and stays there. The size must be above zero, which callers
    // establish through hasPixels.
    i %= size;
    if (i < 0)
        i += size;
    return true;
}

// A coordinate wrapped by mode; false for a miss of the border mode. A
// coordinate that is not a number reads as 0.
bool wrapCoord(float &u, int mode)
{
    if (std::isnan(u))
        u = 0.0f;
    if (mode == 1) {
        u = u < 0.0f ? 0.0f : (u > kInside ? kInside : u);
        return true;
    }
    if (mode == 2)
        return u >= 0.0f && u <= kInside;
    // An infinity minus its floor would be NaN, so it is replaced before the wrap. The clamp and
    // border modes have already dealt with infinities above.
    if (std::isinf(u))
        u = 0.0f;
    // Keeps the fraction for either sign: 2.25 becomes 0.25 and -0.25 becomes 0.75. A tiny
    // negative such as -1e-9 rounds to exactly 1.0, which is why pixelOf guards the far edge.
    u = u - std::floor(u);
    return true;
}

// The pixel index of a coordinate inside 0..1 (kept inside the raster even
// where rounding reaches the far edge).
int pixelOf(float u, int size)
{
    const float f = float(size) * u;
    // The negated test catches NaN as well. Both range tests precede the cast because converting
    // an out-of-range float to int is undefined.
    if (!(f >= 0.0f))
        return 0;
    if (f >= float(size))
        return size - 1;
    return std::min(int(f), size - 1);
}

// The pixel of a clamped lookup (bump and depth).
int clampIndex(int i, int size) { return std::min(std::max(i, 0), size - 1); }
// Tests the range before the cast, so huge or infinite coordinates land on an edge pixel. With
// size 4, 0.5 gives 2, 1.0 gives 3 and -0.1 gives 0.
int clampCoord(float u, int size)
{
    const double f = double(size) * double(u);
    if (std::isnan(f) || f < 0.0)
        return 0;
    if (f >= double(size))
        return size - 1;
    return clampIndex(int(f), size);
}

// Has to pass before a lookup wraps or clamps, since those helpers need sizes above zero. The
// depth selects which of the two pixel arrays must exist.
bool hasPixels(const IMG_Raster *r, int depth)
{
    if (!r || r->getXres() <= 0 || r->getYres() <= 0)
        return false;
    return depth ? r->getRaster16() != nullptr : r->getRaster() != nullptr;
}

template <class D>
void colorAt(int x, int y, float out[4], const IMG_Raster *r, const COP_QELLookupOptions *o)
{
    if (!o)
        o = &defaultOptions();
    if (!hasPixels(r, D::deep)) {
        zero4(out);
        return;
    }
    const int w = r->getXres(), h = r->getYres();
    if (!wrapIndex(x, w, o->uwrap) || !wrapIndex(y, h, o->vwrap)) {
        copy4(out, D::border(o));
        return;
    }
    D::channels(D::pixels(r)[size_t(y) * size_t(w) + size_t(x)], out);
}

template <class D>
void colorAtUV(float u, float v, float out[4], const IMG_Raster *r,
               const COP_QELLookupOptions *o)
{
    if (!o)
        o = &defaultOptions();
    if (!hasPixels(r, D::deep)) {
        zero4(out);
        return;
    }
    if (!wrapCoord(u, o->uwrap) || !wrapCoord(v, o->vwrap)) {
        copy4(out, D::border(o));
        return;
    }
    const int w = r->getXres(), h = r->getYres();
    D::channels(D::pixels(r)[size_t(pixelOf(v, h)) * size_t(w) + size_t(pixelOf(u, w))], out);
}

// Blends the pixel holding the coordinate with its neighbours in the next column and row. Weights
// are measured from the pixel's corner, not its centre: at u = 0 column 0 counts alone, and u =
// 0.9 in a width of 4 gives 3.6, so 40% of column 3 and 60% of its neighbour.
template <class D>
void bilinear(float u, float v, float out[4], const IMG_Raster *r, const COP_QELLookupOptions *o)
{
    if (!o)
        o = &defaultOptions();
    if (!hasPixels(r, D::deep)) {
        zero4(out);
        return;
    }
    if (!wrapCoord(u, o->uwrap) || !wrapCoord(v, o->vwrap)) {
        copy4(out, D::border(o));
        return;
    }
    const int w = r->getXres(), h = r->getYres();
    const float fx = float(w) * u, fy = float(h) * v;
    const int x0 = pixelOf(u, w), y0 = pixelOf(v, h);
    // When wrapping rounded u up to 1.0, pixelOf still answers the last column and ax becomes 1.
    // In repeat mode the sample then comes wholly from column 0, which keeps the seam continuous.
    const float ax = fx - float(x0), ay = fy - float(y0);
    int x1 = x0 + 1, y1 = y0 + 1;
    // Only repeat mode blends across the seam. Clamp and border modes use the last column as its
    // own neighbour, so no border colour is mixed in at this edge.
    if (x1 == w)
        x1 = o->uwrap == 0 ? 0 : x0;
    if (y1 == h)
        y1 = o->vwrap == 0 ? 0 : y0;
    const typename D::Pixel *p = D::pixels(r);
    float a[4], b[4], c[4], d[4];
    D::channels(p[size_t(y0) * w + x0], a);
    D::channels(p[size_t(y0) * w + x1], b);
    D::channels(p[size_t(y1) * w + x0], c);
    D::channels(p[size_t(y1) * w + x1], d);
    for (int k = 0; k < 4; k++) {
        const float r0 = a[k] + (b[k] - a[k]) * ax;
        const float r1 = c[k] + (d[k] - c[k]) * ax;
        out[k] = r0 + (r1 - r0) * ay;
    }
}

// One draw of a jitter generator: the fraction 0 <= f < 1 of its new state.
float jitterDraw(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    // The low 23 bits of the state become the mantissa of a float with the exponent of 1.0, giving
    // 1 <= f < 2 before the subtraction. Bits 0x400000 make 1.5, so the draw is 0.5.
    const uint32_t bits = 0x3F800000u | (state & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

// True only when the four corners lie past the same side on axis k. Corners at -0.5 and 1.5 may
// span the image, so the two sides are tracked apart. A NaN corner counts for neither, and the
// footprint is then sampled.
bool allOutside(const float *c0, const float *c1, const float *c2, const float *c3, int k)
{
    const float w[4] = {c0[k], c1[k], c2[k], c3[k]};
    bool below = true, above = true;
    for (float x : w) {
        below = below && x < 0.0f;
        above = above && x > kInside;
    }
    return below || above;
}

// Averages bilinear samples over the quadrilateral c0, c1, c2, c3, whose corners run round its
// outline. It is split into g by g cells with one jittered point in each: s runs along the edges
// c0-c1 and c3-c2, and t crosses between them. A sampled lookup consumes 2 * g * g draws; the
// early returns consume none.
template <class D>
void filtered(const float c0[2], const float c1[2], const float c2[2], const float c3[2],
              float out[4], const IMG_Raster *r, int samples, const COP_QELLookupOptions *o)
{
    if (!o)
        o = &defaultOptions();
    const int depth = D::deep;
    if (!hasPixels(r, depth)) {
        zero4(out);
        return;
    }
    if ((o->uwrap == 2 && allOutside(c0, c1, c2, c3, 0)) ||
        (o->vwrap == 2 && allOutside(c0, c1, c2, c3, 1))) {
        // This path skips the scaling at the end, so it takes the border in 0 to 1 units, unlike
        // the misses inside bilinear.
        copy4(out, o->border);
        return;
    }
    const int g = COPfilteredGridSize(samples);
    uint32_t &state = COPqelState().jitter[depth];
    float sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < g; i++)
        for (int j = 0; j < g; j++) {
            // s is drawn before t, and swapping them changes the results. For g = 2, cell 1 with a
            // draw of 0.5 gives (1 + 0.5) / 2 = 0.75.
            const float s = (float(i) + jitterDraw(state)) / float(g);
            const float t = (float(j) + jitterDraw(state)) / float(g);
            float p[2];
            for (int k = 0; k < 2; k++) {
                const float a = c0[k] + s * (c1[k] - c0[k]);
                const float b = c3[k] + s * (c2[k] - c3[k]);
                p[k] = a + t * (b - a);
            }
            float sample[4];
            bilinear<D>(p[0], p[1], sample, r, o);
            for (int k = 0; k < 4; k++)
                sum[k] += sample[k];
        }
    const float cells = float(g * g);
    for (int k = 0; k < 4; k++)
        out[k] = sum[k] * D::scale / cells;
}

// The bump pair words of a pixel: in an 8-bit raster bytes 0-1 and 2-3,
// little-endian; in a 16-bit raster the red and blue words.
void bumpWords8(const IMG_Raster *r, int x, int y, float *du, float *dv)
{
    uint8_t b[4];
    // Joining the bytes by shifts makes the result independent of the host's byte order. Bytes
    // 0x00 and 0xC0 make 0xC000, which is -16384 as a signed word and gives -0.5.
    std::memcpy(b, r->getRaster() + size_t(y) * r->getXres() + x, sizeof(b));
    const int16_t first = int16_t(uint16_t(b[0] | (b[1] << 8)));
    const int16_t second = int16_t(uint16_t(b[2] | (b[3] << 8)));
    *du = float(first) * kBumpScale;
    *dv = float(second) * kBumpScale;
}

void bumpWords16(const IMG_Raster *r, int x, int y, float *du, float *dv)
{
    uint16_t w[4];
    std::memcpy(w, r->getRaster16() + size_t(y) * r->getXres() + x, sizeof(w));
    int16_t first, second;
    std::memcpy(&first, &w[0], sizeof(first));
    std::memcpy(&second, &w[2], sizeof(second));
    *du = float(first) * kBumpScale;
    *dv = float(second) * kBumpScale;
}

// Takes the four bytes of a pixel together as the bits of one float, hence the memcpy and no
// scale. The position must already be inside the raster. The 16-bit twin reads a double from its
// wider pixel in the same way.
float depthWord8(const IMG_Raster *r, int x, int y)
{
    float f;
    std::memcpy(&f, r->getRaster() + size_t(y) * r->getXres() + x, sizeof(f));
    return f;
}

float depthWord16(const IMG_Raster *r, int x, int y)
{
    double d;
    std::memcpy(&d, r->getRaster16() + size_t(y) * r->getXres() + x, sizeof(d));
    return float(d);
}

// The unconnected set.
void noColor(int, int, float out[4], const IMG_Raster *, const COP_QELLookupOptions *) { zero4(out); }
void noColorUV(float, float, float out[4], const IMG_Raster *, const COP_QELLookupOptions *)
{
    zero4(out);
}
float noDepth(int, int, const IMG_Raster *) { return 0.0f; }
float noDepthUV(float, float, const IMG_Raster *) { return 0.0f; }
void noFiltered(const float *, const float *, const float *, const float *, float out[4],
                const IMG_Raster *, int, const COP_QELLookupOptions *)
{
    zero4(out);
}
void noBump(int, int, float *du, float *dv, const IMG_Raster *) { *du = *dv = 0.0f; }
void noBumpUV(float, float, float *du, float *dv, const IMG_Raster *) { *du = *dv = 0.0f; }

// Unconnected inputs get callable entries too, so the table holds no null pointers. The
// initialisers of all three tables must follow the field order of COP_QELLookups.
const COP_QELLookups theNone = {noColor, noColorUV, noDepth, noDepthUV,
                                noFiltered, noBump, noBumpUV};
const COP_QELLookups the8 = {COPlookupColor8,    COPlookupColorUV8, COPlookupDepth8,
                             COPlookupDepthUV8,  COPlookupFiltered8, COPlookupBump8,
                             COPlookupBumpUV8};
const COP_QELLookups the16 = {COPlookupColor16,   COPlookupColorUV16, COPlookupDepth16,
                              COPlookupDepthUV16, COPlookupFiltered16, COPlookupBump16,
                              COPlookupBumpUV16};

// One row of pixels into the four channel buffers, times scale (the
// channels read as one interleaved array).
template <class P>
void loadRow(const P *p, int w, float scale, float *r, float *g, float *b, float *a)
{
    typedef typename std::remove_reference<decltype(p->r)>::type Channel;
    static_assert(sizeof(P) == 4 * sizeof(Channel), "pixels are four channels r g b a");
    const Channel *in = &p->r;
    for (int c = 0; c < w; c++) {
        r[c] = float(in[4 * c]) * scale;
        g[c] = float(in[4 * c + 1]) * scale;
        b[c] = float(in[4 * c + 2]) * scale;
        a[c] = float(in[4 * c + 3]) * scale;
    }
}

#ifdef COP_QEL_SSE2
// The 8-bit row four pixels at a time: widened, converted, transposed into
// the channel buffers; the same values as the plain loop.
void loadRow(const UT_RGBA *p, int w, float scale, float *r, float *g, float *b, float *a)
{
    const __m128 k = _mm_set1_ps(scale);
    const __m128i zero = _mm_setzero_si128();
    int c = 0;
    for (; c + 4 <= w; c += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + c));
        // Interleaving with zero widens the bytes to 16 and then 32 bits without a sign, so p0 to
        // p3 each hold one pixel until the transpose regroups them by channel.
        const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
        __m128 p0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
        __m128 p1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
        __m128 p2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
        __m128 p3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_storeu_ps(r + c, _mm_mul_ps(p0, k));
        _mm_storeu_ps(g + c, _mm_mul_ps(p1, k));
        _mm_storeu_ps(b + c, _mm_mul_ps(p2, k));
        _mm_storeu_ps(a + c, _mm_mul_ps(p3, k));
    }
    // The explicit template argument is needed: a plain call would choose this same overload again
    // and never end. A width of 10 leaves 2 pixels for it.
    if (c < w)
        loadRow<UT_RGBA>(p + c, w - c, scale, r + c, g + c, b + c, a + c);
}
#endif

} // namespace

// Context ------------------------------------------------------------------------

const char *COP_QELContext::getGlobalName(int id) const { return validRow(id) ? theRows[id].name : ""; }
int COP_QELContext::getGlobalType(int id) const { return validRow(id) ? theRows[id].type : 0; }
int COP_QELContext::getGlobalStorage(int id) const { return validRow(id) ? theRows[id].storage : 0; }
int COP_QELContext::getGlobalAccess(int id) const { return validRow(id) ? theRows[id].access : 0; }

void COP_QELContext::declareGlobals(QEL_Code &code)
{
    for (int i = COP_QEL_NUM_VARIABLES - 1; i >= 0; i--)
        code.getData().addSymbol(theRows[i].name, theRows[i].type, theRows[i].storage, nullptr,
                                 false);
}

COP_QELState &COPqelState()
{
    static COP_QELState state;
    return state;
}

QEL_Context *COPgetQELContext()
{
    COP_QELState &st = COPqelState();
    if (!st.context) {
        // COP_QELInputs sizes its buffers from QELgetVaryingSize when constructed, so an access
        // object made before this first call takes whatever size was in force then.
        QELsetVaryingSize(COP_QEL_RUN_SIZE);
        QELinstallLibrary();
        st.context = new COP_QELContext;
        st.context->addOpGroups(QEL_GROUP_ALL);
        QELaddNodeOps(*st.context);
        COPaddQELFunctions(*st.context);
        // Registered last, so the family never maps to a context whose functions are still being
        // added.
        QELregisterFamilyContext('c', st.context);
    }
    return st.context;
}

void COPdeleteQELContext()
{
    COP_QELState &st = COPqelState();
    if (!st.context)
        return;
    // Unregistered before the delete, so that the family is not left with a dangling pointer.
    QELregisterFamilyContext('c', nullptr);
    delete st.context;
    st.context = nullptr;
}

void COPresetQELState()
{
    COPdeleteQELContext();
    COP_QELState &st = COPqelState();
    st.errors.clear();
    st.warnings.clear();
}


uint32_t COPgetQELJitter(int depth) { return COPqelState().jitter[depth ? 1 : 0]; }

int COPlookupOptionCount() { return COPqelState().options.live(); }

// Options ------------------------------------------------------------------------

COP_QELLookupOptions *COPnewLookupOptions() { return new COP_QELLookupOptions; }
void COPdeleteLookupOptions(COP_QELLookupOptions *rec) { delete rec; }

void COP_QELLookupOptions::set(COP_QELLookupOptions *rec, int uwrap, int vwrap,
                               const float border[4])
{
    if (!rec)
        return;
    rec->uwrap = uwrap;
    rec->vwrap = vwrap;
    for (int k = 0; k < 4; k++) {
        rec->border[k] = border[k];
        rec->border255[k] = border[k] * 255.0f;
        rec->border65535[k] = border[k] * 65535.0f;
    }
}

void COP_QELLookupOptions::setFilter(COP_QELLookupOptions *, const char *, const float *) {}

// Lookups ------------------------------------------------------------------------

void COPselectQELLookups(const IMG_Raster *r, COP_QELLookups &set, float &scale)
{
    // The scale is meant for the unfiltered colours. Filtered ones are already in 0 to 1, and
    // applying it to them would scale twice.
    if (!r) {
        set = theNone;
        scale = 1.0f;
    } else if (r->getDepth() == 1) {
        set = the16;
        scale = kScale16;
    } else {
        set = the8;
        scale = kScale8;
    }
}

void COPlookupColor8(int x, int y, float out[4], const IMG_Raster *r, const COP_QELLookupOptions *o)
{
    colorAt<Depth8>(x, y, out, r, o);
}
void COPlookupColor16(int x, int y, float out[4], const IMG_Raster *r, const COP_QELLookupOptions *o)
{
    colorAt<Depth16>(x, y, out, r, o);
}
void COPlookupColorUV8(float u, float v, float out[4], const IMG_Raster *r,
                       const COP_QELLookupOptions *o)
{
    colorAtUV<Depth8>(u, v, out, r, o);
}
void COPlookupColorUV16(float u, float v, float out[4], const IMG_Raster *r,
                        const COP_QELLookupOptions *o)
{
    colorAtUV<Depth16>(u, v, out, r, o);
}
void COPsampleBilinear8(float u, float v, float out[4], const IMG_Raster *r,
                        const COP_QELLookupOptions *o)
{
    bilinear<Depth8>(u, v, out, r, o);
}
void COPsampleBilinear16(float u, float v, float out[4], const IMG_Raster *r,
                         const COP_QELLookupOptions *o)
{
    bilinear<Depth16>(u, v, out, r, o);
}
void COPlookupFiltered8(const float c0[2], const float c1[2], const float c2[2],
                        const float c3[2], float out[4], const IMG_Raster *r, int samples,
                        const COP_QELLookupOptions *o)
{
    filtered<Depth8>(c0, c1, c2, c3, out, r, samples, o);
}
void COPlookupFiltered16(const float c0[2], const float c1[2], const float c2[2],
                         const float c3[2], float out[4], const IMG_Raster *r, int samples,
                         const COP_QELLookupOptions *o)
{
    filtered<Depth16>(c0, c1, c2, c3, out, r, samples, o);
}

// The number of samples really taken is the square of the result: 2 asks for 1, 3 for 4 and 10 for
// 9. The cap at 8 limits a lookup to 64 samples however large n is.
int COPfilteredGridSize(int n)
{
    if (n < 1)
        return 1;
    if (n >= 50)
        return 8;
    return int(std::lround(std::sqrt(double(n))));
}

float COPlookupDepth8(int x, int y, const IMG_Raster *r)
{
    if (!hasPixels(r, 0))
        return 0.0f;
    return depthWord8(r, clampIndex(x, r->getXres()), clampIndex(y, r->getYres()));
}
float COPlookupDepth16(int x, int y, const IMG_Raster *r)
{
    if (!hasPixels(r, 1))
        return 0.0f;
    return depthWord16(r, clampIndex(x, r->getXres()), clampIndex(y, r->getYres()));
}
float COPlookupDepthUV8(float u, float v, const IMG_Raster *r)
{
    if (!hasPixels(r, 0))
        return 0.0f;
    return depthWord8(r, clampCoord(u, r->getXres()), clampCoord(v, r->getYres()));
}
float COPlookupDepthUV16(float u, float v, const IMG_Raster *r)
{
    if (!hasPixels(r, 1))
        return 0.0f;
    return depthWord16(r, clampCoord(u, r->getXres()), clampCoord(v, r->getYres()));
}
// Positions outside the raster read the nearest edge pixel, as for depth. Both outputs are written
// even without pixels, since noBump zeroes them.
void COPlookupBump8(int x, int y, float *du, float *dv, const IMG_Raster *r)
{
    if (!hasPixels(r, 0))
        return noBump(0, 0, du, dv, r);
    bumpWords8(r, clampIndex(x, r->getXres()), clampIndex(y, r->getYres()), du, dv);
}
void COPlookupBump16(int x, int y, float *du, float *dv, const IMG_Raster *r)
{
    if (!hasPixels(r, 1))
        return noBump(0, 0, du, dv, r);
    bumpWords16(r, clampIndex(x, r->getXres()), clampIndex(y, r->getYres()), du, dv);
}
void COPlookupBumpUV8(float u, float v, float *du, float *dv, const IMG_Raster *r)
{
    if (!hasPixels(r, 0))
        return noBump(0, 0, du, dv, r);
    bumpWords8(r, clampCoord(u, r->getXres()), clampCoord(v, r->getYres()), du, dv);
}
void COPlookupBumpUV16(float u, float v, float *du, float *dv, const IMG_Raster *r)
{
    if (!hasPixels(r, 1))
        return noBump(0, 0, du, dv, r);
    bumpWords16(r, clampCoord(u, r->getXres()), clampCoord(v, r->getYres()), du, dv);
}

// Image access -------------------------------------------------------------------

COP_QELInputs::COP_QELInputs()
{
    myRunSize = std::max(1, QELgetVaryingSize());
    for (int i = 0; i < COP_QEL_NUM_VARIABLES; i++) {
        mySymbols[i] = -1;
        if (theRows[i].storage == QEL_STORE_GVARIABLE) {
            // Four bytes fit a float or an int32_t. The buffers are allocated once and keep their
            // addresses for the life of the object, which the pointers handed to programs rely on.
            myBuffers[i].reset(new char[size_t(myRunSize) * 4]);
            std::memset(myBuffers[i].get(), 0, size_t(myRunSize) * 4);
        }
    }
    for (int i = 0; i < 4; i++)
        myLookups[i] = theNone;
}

COP_QELInputs::~COP_QELInputs() {}

void COP_QELInputs::setup(int width, int height, const IMG_Raster *in0, const IMG_Raster *in1,
                          const IMG_Raster *in2, const IMG_Raster *in3)
{
    myXres = std::max(width, 0);
    myYres = std::max(height, 0);
    myTileW = myTileH = 0;
    myColumnCentres.resize(size_t(myXres));
    myRowCentres.resize(size_t(myYres));
    // Centres in 0 to 1 units: a width of 4 gives 0.125, 0.375, 0.625 and 0.875. An empty image
    // runs no iteration, so nothing is divided by zero.
    for (int i = 0; i < myXres; i++)
        myColumnCentres[size_t(i)] = (float(i) + 0.5f) / float(myXres);
    for (int j = 0; j < myYres; j++)
        myRowCentres[size_t(j)] = (float(j) + 0.5f) / float(myYres);
    const IMG_Raster *in[4] = {in0, in1, in2, in3};
    for (int i = 0; i < 4; i++) {
        // Only the pointer is kept, so the raster must outlive its use here. The lookups chosen
        // below suit the depth it has now; a change of depth needs another setup.
        myInputs[i] = in[i];
        COPselectQELLookups(in[i], myLookups[i], myScales[i]);
    }
}

// Finds each global by name and keeps the symbols that are read, plus the colour channels that are
// written; the others become -1 and later steps skip them. Symbol numbers belong to one data
// segment, so another program needs another call.
void COP_QELInputs::bindProgram(QEL_Instance *program)
{
    const QEL_DataSegment *seg = program ? program->getData() : nullptr;
    myAnyInput = 0;
    for (int i = COP_QEL_NUM_VARIABLES - 1; i >= 0; i--) {
        mySymbols[i] = seg ? seg->findSymbol(theRows[i].name) : -1;
        if (mySymbols[i] < 0)
            continue;
        const unsigned marks = seg->getMarks(mySymbols[i]);
        if (marks & QEL_MARK_READ)
            myAnyInput = 1;
        else if (!(isOutput(i) && (marks & QEL_MARK_WRITTEN)))
            mySymbols[i] = -1;
    }
    myHSV = mySymbols[COP_QEL_H] >= 0 || mySymbols[COP_QEL_S] >= 0 || mySymbols[COP_QEL_V] >= 0;
    // A colour channel the program does not write keeps its value on entry,
    // so that it never stores what an earlier tile or program left.
    myLoadColor = myAnyInput;
    // Without a data segment the symbols are all -1, so the first test succeeds before seg is
    // touched. A program that reads nothing and writes only R, G and B still sets myLoadColor,
    // because A has to come from the tile.
    for (int i = COP_QEL_R; i <= COP_QEL_A; i++)
        if (mySymbols[i] < 0 || !(seg->getMarks(mySymbols[i]) & QEL_MARK_WRITTEN))
            myLoadColor = 1;
}

// The program then works directly on this object's memory, so the object must outlive the run, and
// the program must be the one last given to bindProgram.
void COP_QELInputs::setVariablePointers(QEL_Instance *program)
{
    QEL_DataSegment *seg = program ? program->getData() : nullptr;
    if (!seg)
        return;
    for (int i = 0; i < COP_QEL_NUM_VARIABLES; i++) {
        if (mySymbols[i] < 0)
            continue;
        // Rows without a buffer are the two uniforms, so what is not XRES here is taken as YRES. A
        // further uniform would need its own case.
        void *v = myBuffers[i] ? static_cast<void *>(myBuffers[i].get())
                               : (i == COP_QEL_XRES ? static_cast<void *>(&myXres)
                                                    : static_cast<void *>(&myYres));
        seg->setValue(mySymbols[i], v);
    }
}

template <class P>
void COP_QELInputs::loadTile(const P *pixels, int x, int y, int w, int h, int rowSkip,
                             float scale)
{
    // Recorded before the early return, because dx and dy need the tile's shape even when no
    // pixels are loaded.
    myTileW = w;
    myTileH = h;
    // Skipping the load cannot starve a position or HSV global: its symbol survives bindProgram
    // only if it is read, and a read sets myLoadColor. A tile larger than the buffers is not
    // loaded.
    if (!myLoadColor || w <= 0 || h <= 0 || w * h > myRunSize)
        return;
    float *r = floats(COP_QEL_R), *g = floats(COP_QEL_G), *b = floats(COP_QEL_B),
          *a = floats(COP_QEL_A);
    float *hh = mySymbols[COP_QEL_H] >= 0 ? floats(COP_QEL_H) : nullptr;
    float *ss = mySymbols[COP_QEL_S] >= 0 ? floats(COP_QEL_S) : nullptr;
    float *vv = mySymbols[COP_QEL_V] >= 0 ? floats(COP_QEL_V) : nullptr;
    const int n = w * h;
    // The colour, one row of the tile at a time.
    if (pixels) {
        // pixels is the start of the whole image and w + rowSkip its full width. With w = 16 and
        // rowSkip = 84, the tile at (32, 2) starts at 2 * 100 + 32 = 232. The buffers have no gaps
        // between rows, so e advances by w alone.
        const P *p = pixels + size_t(y) * size_t(w + rowSkip) + size_t(x);
        for (int row = 0, e = 0; row < h; row++, e += w, p += w + rowSkip)
            loadRow(p, w, scale, r + e, g + e, b + e, a + e);
        if (myHSV) {
            float hsv[3];
            // UTrgbToHsv yields three values at once. Components the program does not use go to
            // the scratch array with step 0, overwriting one slot, while the used ones advance an
            // element per pixel.
            float *out[3] = {hh ? hh : hsv, ss ? ss : hsv + 1, vv ? vv : hsv + 2};
            const int step[3] = {hh ? 1 : 0, ss ? 1 : 0, vv ? 1 : 0};
            for (int e = 0; e < n; e++)
                UTrgbToHsv(r[e], g[e], b[e], out[0] + e * step[0], out[1] + e * step[1],
                           out[2] + e * step[2]);
        }
    } else {
        std::fill(r, r + n, 0.0f);
        std::fill(g, g + n, 0.0f);
        std::fill(b, b + n, 0.0f);
        std::fill(a, a + n, 1.0f);
        for (float *f : {hh, ss, vv})
            if (f)
                std::fill(f, f + n, 0.0f);
    }
    // The position of each element.
    if (int32_t *ix = mySymbols[COP_QEL_IX] >= 0 ? ints(COP_QEL_IX) : nullptr)
        for (int row = 0, e = 0; row < h; row++)
            for (int c = 0; c < w; c++)
                ix[e++] = x + c;
    if (int32_t *iy = mySymbols[COP_QEL_IY] >= 0 ? ints(COP_QEL_IY) : nullptr)
        for (int row = 0, e = 0; row < h; row++)
            for (int c = 0; c < w; c++)
                iy[e++] = y + row;
    if (float *fx = mySymbols[COP_QEL_X] >= 0 ? floats(COP_QEL_X) : nullptr)
        for (int row = 0, e = 0; row < h; row++)
            for (int c = 0; c < w; c++)
                fx[e++] = x + c < myXres ? myColumnCentres[size_t(x + c)] : 0.0f;
    if (float *fy = mySymbols[COP_QEL_Y] >= 0 ? floats(COP_QEL_Y) : nullptr)
        for (int row = 0, e = 0; row < h; row++) {
            const float v = y + row < myYres ? myRowCentres[size_t(y + row)] : 0.0f;
            for (int c = 0; c < w; c++)
                fy[e++] = v;
        }
}

void COP_QELInputs::loadTile8(const UT_RGBA *pixels, int x, int y, int w, int h, int rowSkip)
{
    loadTile(pixels, x, y, w, h, rowSkip, kScale8);
}

void COP_QELInputs::loadTile16(const UT_RGBA16 *pixels, int x, int y, int w, int h, int rowSkip)
{
    loadTile(pixels, x, y, w, h, rowSkip, kScale16);
}

namespace {

// A channel value times full, truncated toward zero and clamped to
// 0..top; not a number gives 0.
inline float storeChannel(float v, float full, float top)
{
    // NaN fails the first comparison and becomes 0. Clamping in float keeps the caller's cast in
    // range, and that cast does the truncation: in 8 bits 0.5 gives 127.5 and stores 127, while
    // 1.2 gives 306 and stores 255.
    float s = v * full;
    s = s > 0.0f ? s : 0.0f;
    return s < top ? s : top;
}

} // namespace

namespace {

#ifdef COP_QEL_SSE2
// Stores four 8-bit pixels from the channel buffers: the same clamp and
// truncation as storeChannel (not a number gives 0).
inline void storeFour8(const float *r, const float *g, const float *b, const float *a,
                       unsigned char *out)
{
    const __m128 full = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    // The operand order matters: _mm_max_ps returns its second operand when either one is NaN, so
    // zero has to stand second.
    auto channel = [&](const float *v) {
        return _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(v), full), zero), full);
    };
    __m128 c0 = channel(r), c1 = channel(g), c2 = channel(b), c3 = channel(a);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    // The transpose has made c0 to c3 whole pixels. Their values already lie in 0 to 255, so the
    // saturating packs narrow them without changing them.
    const __m128i s01 = _mm_packs_epi32(_mm_cvttps_epi32(c0), _mm_cvttps_epi32(c1));
    const __m128i s23 = _mm_packs_epi32(_mm_cvttps_epi32(c2), _mm_cvttps_epi32(c3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(s01, s23));
}
#endif

} // namespace

// Writes all four channels whether or not the program assigned them, which is why bindProgram
// forces a load for an unwritten one. Addressing matches loadTile, and pixels of the image outside
// the tile are not touched.
template <class P>
void COP_QELInputs::storeTile(P *pixels, int x, int y, int w, int h, int rowSkip, float full,
                              float top) const
{
    if (!pixels || w <= 0 || h <= 0 || w * h > myRunSize)
        return;
    typedef typename std::remove_reference<decltype(pixels->r)>::type Channel;
    static_assert(sizeof(P) == 4 * sizeof(Channel), "pixels are four channels r g b a");
    const float *r = floats(COP_QEL_R), *g = floats(COP_QEL_G), *b = floats(COP_QEL_B),
                *a = floats(COP_QEL_A);
    P *p = pixels + size_t(y) * size_t(w + rowSkip) + size_t(x);
    Channel *out = &p->r;
    for (int row = 0, e = 0; row < h; row++, e += w, out += 4 * size_t(w + rowSkip)) {
        int c = 0;
#ifdef COP_QEL_SSE2
        // Only byte channels take the vector path. c carries on into the scalar loop, so a width
        // of 10 stores 8 pixels here and 2 there.
        if constexpr (sizeof(Channel) == 1)
            for (; c + 4 <= w; c += 4)
                storeFour8(r + e + c, g + e + c, b + e + c, a + e + c,
                           reinterpret_cast<unsigned char *>(out + 4 * c));
#endif
        for (; c < w; c++) {
            // The channels of a pixel lie in order: one interleaved write.
            out[4 * c] = Channel(storeChannel(r[e + c], full, top));
            out[4 * c + 1] = Channel(storeChannel(g[e + c], full, top));
            out[4 * c + 2] = Channel(storeChannel(b[e + c], full, top));
            out[4 * c + 3] = Channel(storeChannel(a[e + c], full, top));
        }
    }
}

void COP_QELInputs::storeTile8(UT_RGBA *pixels, int x, int y, int w, int h, int rowSkip) const
{
    storeTile(pixels, x, y, w, h, rowSkip, 255.0f, 255.0f);
}

void COP_QELInputs::storeTile16(UT_RGBA16 *pixels, int x, int y, int w, int h, int rowSkip) const
{
    storeTile(pixels, x, y, w, h, rowSkip, 65535.0f, 65535.0f);
}

// Takes forward differences per pixel over the current tile, with its rows packed one after
// another. The last column has no right neighbour and repeats the difference before it: 1, 3, 6,
// 10 gives 2, 3, 4, 4. A width of 1 is handled apart because there is no column w - 2 to copy.
void COP_QELInputs::dx(float *out, const float *in, int comps) const
{
    const int w = myTileW, h = myTileH;
    for (int row = 0; row < h; row++) {
        const float *src = in + size_t(row) * w * comps;
        float *dst = out + size_t(row) * w * comps;
        if (w == 1) {
            for (int k = 0; k < comps; k++)
                dst[k] = 0.0f;
            continue;
        }
        for (int c = 0; c < w - 1; c++)
            for (int k = 0; k < comps; k++)
                dst[c * comps + k] = src[(c + 1) * comps + k] - src[c * comps + k];
        for (int k = 0; k < comps; k++)
            dst[(w - 1) * comps + k] = dst[(w - 2) * comps + k];
    }
}

// Differences whole rows in the same way, the last row repeating the one before: a column of 5, 9,
// 10 gives 4, 1, 1.
void COP_QELInputs::dy(float *out, const float *in, int comps) const
{
    const int w = myTileW, h = myTileH;
    const size_t line = size_t(w) * comps;
    if (h == 1) {
        std::fill(out, out + line, 0.0f);
        return;
    }
    for (int row = 0; row < h - 1; row++)
        for (size_t i = 0; i < line; i++)
            out[row * line + i] = in[(row + 1) * line + i] - in[row * line + i];
    if (h >= 2)
        std::copy(out + (h - 2) * line, out + (h - 1) * line, out + (h - 1) * line);
}
