// Neighbourhood and range filters of rasters: the 3x3 row engine (edge
// detection, sharpening, the gradient pairs read by the emboss
// composite), the two-pass recursive blur on the image worker threads and
// the per-channel range mapping. One algorithm serves both depths, the
// constants scaled to the channel size.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "img/IMG_Raster.h"
#include "img/IMG_RasterPrivate.h"
#include "img/IMG_RowKernels.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ThreadSet.h"

namespace {

// What one filter call works with: its edge settings and the values
// derived from its amount.
struct FilterState {
    int selector = 7;
    int style = 0;
    bool smooth = false;
    long long threshold = 0;
    long long gradientScale = 0;
    float sharpK = 0, sharpC = 1;

    FilterState() = default;
    explicit FilterState(const IMG_EdgeStyle &edge)
        : selector(edge.selector),
          style(edge.style >= 0 && edge.style <= 7 ? edge.style : 0),
          smooth(edge.style == 1)
    {
    }
};

// The operation of one call on the interrupt its caller passed; without
// one (null) the call runs unpolled.
struct InterruptScope {
    UT_Interrupt *boss;
    int ok;
    InterruptScope(const char *label, UT_Interrupt *interrupt)
        : boss(interrupt), ok(!boss || boss->opStart(label))
    {
    }
    ~InterruptScope()
    {
        if (boss)
            boss->opEnd();
    }
    bool stop() const { return boss && boss->opInterrupt(); }
};

template <class C> struct Chan;
template <> struct Chan<unsigned char> {
    static constexpr long long MAX = 255;
};
template <> struct Chan<unsigned short> {
    static constexpr long long MAX = 65535;
};

template <class C> inline C clampC(long long v)
{
    return C(v < 0 ? 0 : v > Chan<C>::MAX ? Chan<C>::MAX : v);
}

// The scalar of a pixel for the gradient (selector table).
template <class C> long long gradientScalar(const C *p, int selector)
{
    const bool deep = sizeof(C) == 2;
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
        return p[selector];
    case 4:
    case 5: {
        UT_HSVA16 h;
        if (deep)
            h.setFromRGBA(UT_RGBA16{(unsigned short)p[0], (unsigned short)p[1],
                                    (unsigned short)p[2], (unsigned short)p[3]});
        else
            h.setFromRGBA(UT_RGBA{(unsigned char)p[0], (unsigned char)p[1],
                                  (unsigned char)p[2], (unsigned char)p[3]});
        long long v;
        if (selector == 4)
            v = h.s == 0 ? 0 : h.h;
        else
            v = (p[0] == p[1] && p[1] == p[2]) ? 0 : h.s;
        return deep ? v : v >> 7;
    }
    case 6: {
        long long m = p[0] > p[1] ? p[0] : p[1];
        return m > p[2] ? m : p[2];
    }
    default:
        return (76LL * p[0] + 151LL * p[1] + 29LL * p[2]) >> 8;
    }
}

// The scalar of a pixel for the edge filter.
template <class C> long long edgeScalar(const C *p, int selector)
{
    if (selector < 4 || selector > 6)
        return gradientScalar(p, selector);
    UT_HSVA16 h;
    if (sizeof(C) == 2)
        h.setFromRGBA(UT_RGBA16{(unsigned short)p[0], (unsigned short)p[1],
                                (unsigned short)p[2], (unsigned short)p[3]});
    else
        h.setFromRGBA(UT_RGBA{(unsigned char)p[0], (unsigned char)p[1],
                              (unsigned char)p[2], (unsigned char)p[3]});
    if (selector == 4)
        return ((long long)h.h * h.s + 16384) >> 15;
    if (selector == 5)
        return h.s;
    return h.v;
}

// The output pixel of an edge value.
template <class C>
void edgeOutput(C *out, const C *in, long long e, const FilterState &st)
{
    const long long T = st.threshold, max = Chan<C>::MAX;
    int style = st.style;
    if (style >= 4) {
        e = -e;
        style -= 4;
    }
    switch (style) {
    case 0:
        for (int c = 0; c < 4; c++)
            out[c] = C(e > T ? max : 0);
        break;
    case 1:
        // min(e, max), held at 0: with a negative threshold (edge values
        // above 1) a negative e counts as an edge, and its channels are
        // black rather than wrapped round to a bright value.
        for (int c = 0; c < 4; c++)
            out[c] = e <= T ? C(0) : clampC<C>(e);
        break;
    case 2:
        for (int c = 0; c < 4; c++)
            out[c] = e > T ? in[c] : C(0);
        break;
    default:
        for (int c = 0; c < 4; c++) {
            if (e <= T)
                out[c] = 0;
            else if (e >= max)
                out[c] = in[c];
            else if (e > 0) {
                unsigned long long v = in[c];
                if (sizeof(C) == 1)
                    out[c] = C(((v * e * 257 + 32768) >> 8) >> 8);
                else
                    out[c] = C(((v * e + 32768) >> 2) >> 14);
            } else
                out[c] = 0;
        }
        break;
    }
}

// Writes a gradient pair into a pixel.
template <class C> void storePair(C *out, long long gx, long long gy)
{
    if (sizeof(C) == 1) {
        auto clip = [](long long v) {
            return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        };
        uint16_t a = uint16_t(clip(gx)), b = uint16_t(clip(gy));
        unsigned char *p = reinterpret_cast<unsigned char *>(out);
        p[0] = uint8_t(a & 0xFF);
        p[1] = uint8_t(a >> 8);
        p[2] = uint8_t(b & 0xFF);
        p[3] = uint8_t(b >> 8);
    } else {
        auto clip = [](long long v) {
            return int32_t(v < INT32_MIN ? INT32_MIN
                                         : v > INT32_MAX ? INT32_MAX : v);
        };
        int32_t pair[2] = {clip(gx), clip(gy)};
        std::memcpy(out, pair, 8);
    }
}

// The scalar stored by the gradient's first step.
template <class C> long long storedScalar(const C *p)
{
    if (sizeof(C) == 1) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(p);
        return b[0] | (b[1] << 8);
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The gradient's first step: every pixel of the rectangle becomes its
// scalar, in the first 16 bits of an 8-bit pixel or the first 32 bits of
// a 16-bit one.
template <class C>
void storeScalars(C *base, int stride, int x0, int y0, int w, int h,
                  int selector)
{
    for (int j = y0; j < y0 + h; j++)
        for (int i = x0; i < x0 + w; i++) {
            C *p = base + (size_t(j) * stride + i) * 4;
            if (sizeof(C) == 2) {
                const uint32_t v = uint32_t(gradientScalar(p, selector));
                std::memcpy(p, &v, 4);
            } else {
                const unsigned v = unsigned(gradientScalar(p, selector));
                unsigned char *b = reinterpret_cast<unsigned char *>(p);
                b[0] = uint8_t(v & 0xFF);
                b[1] = uint8_t(v >> 8);
            }
        }
}

template <class C>
void engine3x3(C *base, int stride, int x0, int y0, int w, int h, int kind,
               const FilterState &st, UT_Interrupt *interrupt)
{
    InterruptScope scope("Filter", interrupt);
    if (!scope.ok)
        return;
    const int sel = st.selector;
    // The gradient's scalars are stored once its operation has started, so
    // that a refused start leaves the picture as it was.
    if (kind == 2)
        storeScalars(base, stride, x0, y0, w, h, sel);
    std::vector<C> out[2] = {std::vector<C>(size_t(w) * 4),
                             std::vector<C>(size_t(w) * 4)};
    // Column sums: four channels for sharpening, one scalar otherwise.
    std::vector<int32_t> sharpCol(kind == 1 ? size_t(w) * 4 : 0);
    std::vector<long long> scal[3] = {std::vector<long long>(w),
                                      std::vector<long long>(w),
                                      std::vector<long long>(w)};
    int pending = -1;
    for (int j = 0; j < h; j++) {
        if ((j & 63) == 0 && j > 0 && scope.stop())
            break;
        const int y = y0 + j;
        const C *prev = base + (size_t(j > 0 ? y - 1 : y) * stride + x0) * 4;
        const C *cur = base + (size_t(y) * stride + x0) * 4;
        const C *next = base + (size_t(j + 1 < h ? y + 1 : y) * stride + x0) * 4;
        C *o = out[j & 1].data();
        if (kind == 1) {
            // Sums of nine channels stay far within 32 bits and floats
            // hold them exactly; the value stays within 32 bits as well,
            // so the loops run on plain ints and floats (and vectorise).
            for (int i = 0; i < w * 4; i++)
                sharpCol[size_t(i)] = int32_t(prev[i]) + cur[i] + next[i];
            const float sc = st.sharpC, sk = st.sharpK;
            const int32_t top = int32_t(sizeof(C) == 1 ? 255 : 65535);
            auto one = [&](int i, int32_t sum) {
                const float v = float(cur[i]) * sc - sk * float(sum);
                const int32_t iv = int32_t(v);
                o[i] = C(iv < 0 ? 0 : iv > top ? top : iv);
            };
            const int32_t *cs = sharpCol.data();
            if (w == 1) {
                for (int c = 0; c < 4; c++)
                    one(c, 3 * cs[c]);
            } else {
                for (int c = 0; c < 4; c++) {
                    one(c, 2 * cs[c] + cs[4 + c]);
                    const int e = (w - 1) * 4 + c;
                    one(e, cs[e - 4] + 2 * cs[e]);
                }
                for (int i = 4; i < (w - 1) * 4; i++) {
                    const float v = float(cur[i]) * sc -
                                    sk * float(cs[i - 4] + cs[i] + cs[i + 4]);
                    const int32_t iv = int32_t(v);
                    o[i] = C(iv < 0 ? 0 : iv > top ? top : iv);
                }
            }
        } else if (kind == 0) {
            for (int i = 0; i < w; i++) {
                long long a = edgeScalar(prev + i * 4, sel),
                          b = edgeScalar(cur + i * 4, sel),
                          c = edgeScalar(next + i * 4, sel);
                if (sel == 4) {
                    // Hue is circular: bring the neighbours round to the
                    // middle pixel.
                    if (a - b > 16383)
                        a -= 32767;
                    else if (b - a > 16383)
                        a += 32767;
                    if (c - b > 16383)
                        c -= 32767;
                    else if (b - c > 16383)
                        c += 32767;
                }
                scal[0][i] = a + b + c;
                scal[1][i] = b;
            }
            for (int i = 0; i < w; i++) {
                const int l = i > 0 ? i - 1 : i, rr = i + 1 < w ? i + 1 : i;
                long long e = 9 * scal[1][i] -
                              (scal[0][l] + scal[0][i] + scal[0][rr]);
                if (sel == 4) {
                    if (e > 147447)
                        e -= 294903;
                    else if (e < -147447)
                        e += 294903;
                }
                if (sizeof(C) == 1) {
                    if (sel == 4 || sel == 5)
                        e = (e + 64) >> 7;
                    else if (sel == 6)
                        e = (e + 128) >> 8;
                } else if (sel == 4 || sel == 5) {
                    e = (e * 2) | ((e >> 7) & 1);
                }
                edgeOutput(o + i * 4, cur + i * 4, e, st);
            }
        } else {
            // Halved differences of the stored scalars stay within 2^31
            // and every pair is clipped to 32 bits: a scale beyond 2^31
            // saturates the same, and the products fit in 64 bits.
            const long long lim = 1LL << 31;
            const long long g = st.gradientScale < -lim  ? -lim
                                : st.gradientScale > lim ? lim
                                                         : st.gradientScale;
            for (int i = 0; i < w; i++) {
                scal[0][i] = storedScalar(prev + i * 4);
                scal[1][i] = storedScalar(cur + i * 4);
                scal[2][i] = storedScalar(next + i * 4);
            }
            for (int i = 0; i < w; i++) {
                const int l = i > 0 ? i - 1 : i, rr = i + 1 < w ? i + 1 : i;
                long long left, right, up, down;
                if (st.smooth) {
                    left = (scal[0][l] + 2 * scal[1][l] + scal[2][l]) / 4;
                    right = (scal[0][rr] + 2 * scal[1][rr] + scal[2][rr]) / 4;
                    down = (scal[0][l] + 2 * scal[0][i] + scal[0][rr]) / 4;
                    up = (scal[2][l] + 2 * scal[2][i] + scal[2][rr]) / 4;
                } else {
                    left = scal[1][l];
                    right = scal[1][rr];
                    down = scal[0][i];
                    up = scal[2][i];
                }
                storePair(o + i * 4, ((right - left) / 2) * g,
                          ((up - down) / 2) * g);
            }
        }
        if (pending >= 0)
            std::memcpy(base + (size_t(y0 + pending) * stride + x0) * 4,
                        out[pending & 1].data(), size_t(w) * 4 * sizeof(C));
        pending = j;
    }
    if (pending >= 0)
        std::memcpy(base + (size_t(y0 + pending) * stride + x0) * 4,
                    out[pending & 1].data(), size_t(w) * 4 * sizeof(C));
}

// One smoothing step with the weights P and Q (out of 65536), taken as
// locals so the loops keep them in registers.
struct Smoother {
    unsigned long long p = 0, q = 0;
    unsigned operator()(unsigned in, unsigned prev) const
    {
        return unsigned((in * p + prev * q) >> 16);
    }
};

// The blur's scratch memory of the calling thread (an image worker or the
// caller), kept from call to call so that a blur allocates only when it
// needs more than any blur before it on that thread.
std::vector<unsigned char> &blurScratch(size_t bytes)
{
    thread_local std::vector<unsigned char> scratch;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    return scratch;
}

// Whether the column steps may run on 32-bit lanes: no sum of a step,
// forward or back, reaches 2^32. Forward steps add two channel values
// (at most max) weighted p and q; the running value of the backward
// steps starts at most max and stays below max p / (65536 - q) + 1 when
// that is larger.
bool blurFits32(unsigned long long p, unsigned long long q,
                unsigned long long max)
{
    const unsigned long long limit = 1ull << 32;
    if (max * (p + q) >= limit || q >= 65536)
        return false;
    unsigned long long bound = max;
    const unsigned long long fix = (max * p + (65535 - q)) / (65536 - q);
    if (fix > bound)
        bound = fix;
    return max * p + bound * q < limit;
}

inline bool blurLines(unsigned char *base, long stride, int n, unsigned p,
                      unsigned q, int mask, unsigned char *saved,
                      IMG_SimdLevel level)
{
    return IMGblurLines8(base, stride, n, p, q, mask, saved, level);
}
inline bool blurLines(unsigned short *base, long stride, int n, unsigned p,
                      unsigned q, int mask, unsigned short *saved,
                      IMG_SimdLevel level)
{
    return IMGblurLines16(base, stride, n, p, q, mask, saved, level);
}

// Blurs lines rows of n pixels, forward and back, all four channels of a
// pixel together: row l starts at base + l * stride * 4. The row kernels
// run at level.
template <class C>
void blurRows(C *base, long stride, int lines, int n, int mask,
              IMG_SimdLevel level, const Smoother &step)
{
    // Eight lines at a time on vector registers where the sums fit in 32
    // bits, the rest one by one.
    C *saved = reinterpret_cast<C *>(
        blurScratch((size_t(n) * 4 + 64) * sizeof(C) * 8).data());
    int l = 0;
    if (n > 0 && blurFits32(step.p, step.q, Chan<C>::MAX))
        for (; l + 8 <= lines; l += 8)
            if (!blurLines(base + size_t(l) * stride * 4, stride, n,
                           unsigned(step.p), unsigned(step.q), mask, saved,
                           level))
                break;
    bool use[4];
    for (int c = 0; c < 4; c++)
        use[c] = (mask & (1 << c)) != 0;
    for (; l < lines; l++) {
        C *line = base + size_t(l) * stride * 4;
        std::memcpy(saved, line, size_t(n) * 4 * sizeof(C));
        unsigned prev[4], run[4];
        for (int c = 0; c < 4; c++) {
            prev[c] = line[c];
            run[c] = saved[size_t(n - 1) * 4 + c];
        }
        for (int k = 1; k < n; k++) {
            C *p = line + size_t(k) * 4;
            const C *o = &saved[size_t(k) * 4];
            for (int c = 0; c < 4; c++) {
                if (!use[c])
                    continue;
                prev[c] = step(o[c], prev[c]);
                p[c] = C(prev[c]);
            }
        }
        for (int k = n - 1; k >= 0; k--) {
            C *p = line + size_t(k) * 4;
            const C *o = &saved[size_t(k) * 4];
            for (int c = 0; c < 4; c++) {
                if (!use[c])
                    continue;
                run[c] = step(o[c], run[c]);
                p[c] = C((unsigned(p[c]) + run[c] + 1) >> 1);
            }
        }
    }
}

inline void blurStep(const unsigned char *in, const unsigned char *prev,
                     unsigned p, unsigned q, size_t count, unsigned char *out,
                     IMG_SimdLevel level)
{
    IMGblurStep8(in, prev, p, q, count, out, level);
}
inline void blurStep(const unsigned short *in, const unsigned short *prev,
                     unsigned p, unsigned q, size_t count,
                     unsigned short *out, IMG_SimdLevel level)
{
    IMGblurStep16(in, prev, p, q, count, out, level);
}
inline void blurBack(const unsigned char *in, unsigned *run, unsigned p,
                     unsigned q, size_t count, unsigned char *out,
                     IMG_SimdLevel level)
{
    IMGblurBack8(in, run, p, q, count, out, level);
}
inline void blurBack(const unsigned short *in, unsigned *run, unsigned p,
                     unsigned q, size_t count, unsigned short *out,
                     IMG_SimdLevel level)
{
    IMGblurBack16(in, run, p, q, count, out, level);
}

// The widest strip of columns blurred at once: its saved rows stay in the
// processor's cache, and the scratch memory is at most this many pixels
// times the band's height.
const int theBlurStrip = 64;

// Blurs a band of w columns and n rows down and back up, a strip of
// columns at a time (the columns are independent): base is the band's
// first pixel, stride the row length. The row kernels run at level.
template <class C>
void blurColumns(C *base, long stride, int w, int n, int mask,
                 IMG_SimdLevel level, const Smoother &step)
{
    if (w <= 0 || n <= 0)
        return;
    const bool wide = !blurFits32(step.p, step.q, Chan<C>::MAX);
    const unsigned p = unsigned(step.p), q = unsigned(step.q);
    const int stripW = w < theBlurStrip ? w : theBlurStrip;
    const size_t stripLen = size_t(stripW) * 4;
    std::vector<unsigned char> &scratch = blurScratch(
        stripLen * size_t(n) * sizeof(C) + stripLen * sizeof(unsigned));
    C *saved = reinterpret_cast<C *>(scratch.data());
    unsigned *run = reinterpret_cast<unsigned *>(scratch.data() +
                                                 stripLen * size_t(n) * sizeof(C));
    for (int x0 = 0; x0 < w; x0 += stripW) {
        const size_t len = size_t(w - x0 < stripW ? w - x0 : stripW) * 4;
        C *first = base + size_t(x0) * 4;
        for (int k = 0; k < n; k++)
            std::memcpy(&saved[stripLen * k], first + size_t(k) * stride * 4,
                        len * sizeof(C));
        // Channels outside the mask are restored at the end, so the loops
        // run over whole rows without tests.
        for (int k = 1; k < n; k++) {
            C *row = first + size_t(k) * stride * 4;
            const C *above = first + size_t(k - 1) * stride * 4;
            const C *orig = &saved[stripLen * k];
            if (wide)
                for (size_t i = 0; i < len; i++)
                    row[i] = C(step(orig[i], above[i]));
            else
                blurStep(orig, above, p, q, len, row, level);
        }
        for (size_t i = 0; i < len; i++)
            run[i] = saved[stripLen * (n - 1) + i];
        for (int k = n - 1; k >= 0; k--) {
            C *row = first + size_t(k) * stride * 4;
            const C *orig = &saved[stripLen * k];
            if (wide)
                for (size_t i = 0; i < len; i++) {
                    run[i] = step(orig[i], run[i]);
                    row[i] = C((unsigned(row[i]) + run[i] + 1) >> 1);
                }
            else
                blurBack(orig, run, p, q, len, row, level);
        }
        if ((mask & 15) != 15)
            for (int k = 0; k < n; k++) {
                C *row = first + size_t(k) * stride * 4;
                const C *orig = &saved[stripLen * k];
                for (size_t i = 0; i < len; i++)
                    if (!(mask & (1 << (i & 3))))
                        row[i] = orig[i];
            }
    }
}

struct BlurJobData {
    IMG_BlurJob job;
    int columns; // 0: rows, 1: columns
    int stride;
    int mask;
    IMG_SimdLevel level;
    Smoother step;
};

void runBlurJob(void *data)
{
    BlurJobData *d = static_cast<BlurJobData *>(data);
    const IMG_BlurJob &j = d->job;
    if (j.w <= 0 || j.h <= 0)
        return;
    if (j.raster->getDepth() == 1) {
        unsigned short *p = static_cast<unsigned short *>(j.first);
        if (d->columns)
            blurColumns(p, d->stride, j.w, j.h, d->mask, d->level, d->step);
        else
            blurRows(p, d->stride, j.h, j.w, d->mask, d->level, d->step);
    } else {
        unsigned char *p = static_cast<unsigned char *>(j.first);
        if (d->columns)
            blurColumns(p, d->stride, j.w, j.h, d->mask, d->level, d->step);
        else
            blurRows(p, d->stride, j.h, j.w, d->mask, d->level, d->step);
    }
}

// The rectangle of a filter call, clipped as composite clips.
bool clipRect(const IMG_Raster &r, int &x, int &y, int &w, int &h)
{
    if (w == 0)
        w = r.getRegionW();
    if (h == 0)
        h = r.getRegionH();
    x += r.getRegionX();
    y += r.getRegionY();
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > r.getXres())
        w = r.getXres() - x;
    if (y + h > r.getYres())
        h = r.getYres() - y;
    return w > 0 && h > 0;
}

} // namespace

bool IMGclipFilterRect(IMG_Raster &r, int &x, int &y, int &w, int &h)
{
    bool ok = clipRect(r, x, y, w, h);
    r.setWorkRect(short(x), short(y), short(w), short(h));
    return ok;
}

void IMGworkRect(const IMG_Raster &r, int &x, int &y, int &w, int &h)
{
    r.getWorkRect(&x, &y, &w, &h);
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > r.getXres())
        w = r.getXres() - x;
    if (y + h > r.getYres())
        h = r.getYres() - y;
}

namespace {

// The 3x3 row engine over the work rectangle of r (kind: 0 edges,
// 1 sharpen, 2 gradient).
void filter3x3(IMG_Raster &r, int kind, const FilterState &st,
               UT_Interrupt *interrupt)
{
    int x, y, w, h;
    IMGworkRect(r, x, y, w, h);
    if (w <= 0 || h <= 0 || !r.getPixels())
        return;
    if (r.getDepth() == 1)
        engine3x3(static_cast<unsigned short *>(r.getPixels()), r.getXres(),
                  x, y, w, h, kind, st, interrupt);
    else
        engine3x3(static_cast<unsigned char *>(r.getPixels()), r.getXres(),
                  x, y, w, h, kind, st, interrupt);
}

// The blur weights of amount at a depth, out of 65536.
Smoother blurWeights(float amount, int depth)
{
    float p = 1.0f - amount;
    if (!(p >= 0.0f))
        p = 0.0f;
    if (p > 1.0f)
        p = 1.0f;
    Smoother step;
    if (depth == 1) {
        step.p = (unsigned long long)(p * 65536.0f + 0.5f);
        step.q = (unsigned long long)((1.0f - p) * 65536.0f + 0.5f);
    } else {
        const unsigned long long p8 = (unsigned long long)(p * 256.0f + 0.5f);
        unsigned long long q8 = (unsigned long long)((1.0f - p) * 256.0f + 0.5f);
        // Where p x 256 ends in exactly one half both weights round up and
        // sum to 257: a step of two 255s would give 256, stored as 0, and
        // every uniform value would creep up by one. The running weight
        // is then the complement, so the two always sum to 256.
        if (p8 + q8 > 256)
            q8 = 256 - p8;
        step.p = 257ull * p8;
        step.q = 257ull * q8;
    }
    return step;
}

} // namespace

void IMG_Raster::edgeDetect(float t, const IMG_EdgeStyle &edge,
                            UT_Interrupt *interrupt)
{
    FilterState st(edge);
    st.threshold = myDepth == 1 ? IMGtrunc((1.0f - t) * 131070.0f)
                                : IMGtrunc((1.0f - t) * 510.0f);
    filter3x3(*this, 0, st, interrupt);
}

void IMG_Raster::sharpen(float amount, UT_Interrupt *interrupt)
{
    if (!(amount > 0.0f))
        return;
    if (amount > 1.0f)
        amount = 1.0f;
    FilterState st;
    st.sharpK = 0.05f + 0.45f * amount;
    st.sharpC = 9.0f * st.sharpK + 1.0f;
    filter3x3(*this, 1, st, interrupt);
}

void IMG_Raster::gradient(float s, const IMG_EdgeStyle &edge,
                          UT_Interrupt *interrupt)
{
    FilterState st(edge);
    st.gradientScale = myDepth == 1 ? IMGtrunc(s * 32767.0f)
                                    : IMGtrunc(s * 127.0f);
    filter3x3(*this, 2, st, interrupt);
}

void IMG_Raster::blur(float amount, IMG_SimdLevel level,
                      UT_Interrupt *interrupt)
{
    if (!(amount > 0.0f))
        return;
    int x, y, w, h;
    IMGworkRect(*this, x, y, w, h);
    if (w <= 0 || h <= 0 || !getPixels())
        return;
    const Smoother step = blurWeights(amount, myDepth);
    InterruptScope scope("Blur", interrupt);
    UT_ThreadSet *threads = getThreadSet();
    const int n = threads->getCount() > 0 ? threads->getCount() : 1;
    // The job records of the calling thread, kept like the scratch rows.
    thread_local std::vector<BlurJobData> jobs;
    if (jobs.size() < size_t(n))
        jobs.resize(size_t(n));
    const int bpp = myDepth == 1 ? 2 : 1;
    char *base = static_cast<char *>(getPixels());
    for (int pass = 0; pass < 2; pass++) {
        if (scope.stop())
            break;
        const int span = pass == 0 ? h : w;
        for (int i = 0; i < n; i++) {
            int a = int(double(span) * i / n), b = int(double(span) * (i + 1) / n);
            BlurJobData &d = jobs[i];
            d.columns = pass;
            d.stride = myWidth;
            d.mask = myChannelMask;
            d.level = level;
            d.step = step;
            d.job.raster = this;
            d.job.x = pass == 0 ? x : x + a;
            d.job.y = pass == 0 ? y + a : y;
            d.job.w = pass == 0 ? w : b - a;
            d.job.h = pass == 0 ? b - a : h;
            d.job.first = base + (size_t(d.job.y) * myWidth + d.job.x) * 4 * bpp;
        }
        if (threads->getCount() > 0)
            IMGrunBands(threads, runBlurJob, jobs.data(),
                        long(sizeof(BlurJobData)));
        else
            runBlurJob(jobs.data());
    }
}

void IMG_Raster::scaleRGBA(const float r[2], const float g[2],
                           const float b[2], const float a[2], short x,
                           short y, short w, short h,
                           UT_Interrupt *interrupt)
{
    int rx = x, ry = y, rw = w, rh = h;
    const bool ok = IMGclipFilterRect(*this, rx, ry, rw, rh);
    if (!ok || !getPixels())
        return;
    InterruptScope scope("RGBA Scale", interrupt);
    // A refused start (an interrupt already raised) leaves every pixel.
    if (!scope.ok)
        return;
    const float *bounds[4] = {r, g, b, a};
    long long slope[4], offset[4];
    // 16-bit channels whose bounds leave -1..1 saturate outside the input
    // range whose output lies within 0..65535 (rising: 0 below it and
    // 65535 above it; falling the other way round).
    bool wide = false;
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 2; k++)
            wide = wide || !(bounds[c][k] >= -1.0f && bounds[c][k] <= 1.0f);
    bool ranged[4] = {false, false, false, false};
    long long inLo[4] = {0, 0, 0, 0}, inHi[4] = {0, 0, 0, 0};
    unsigned short belowOut[4] = {0, 0, 0, 0}, aboveOut[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; c++) {
        const double lo = bounds[c][0], hi = bounds[c][1];
        // Beyond 2^40 every input saturates; the products stay in 64 bits.
        const long long lim = 1LL << 40;
        if (myDepth == 1) {
            slope[c] = IMGtrunc((hi - lo) * 16384.0);
            offset[c] = IMGtrunc(lo * 1073741824.0);
            double e0 = -std::ceil(lo * 65535.0 / (hi - lo));
            double e1 = std::floor((1.0 - lo) * 65535.0 / (hi - lo));
            if (wide && std::fabs(hi - lo) >= 0.00001 && e0 == e0 && e1 == e1) {
                if (e0 > e1)
                    std::swap(e0, e1);
                const double big = 1e15;
                e0 = e0 < -big ? -big : e0 > big ? big : e0;
                e1 = e1 < -big ? -big : e1 > big ? big : e1;
                ranged[c] = true;
                inLo[c] = (long long)e0;
                inHi[c] = (long long)e1;
                belowOut[c] = hi > lo ? 0 : 65535;
                aboveOut[c] = hi > lo ? 65535 : 0;
            }
        } else {
            slope[c] = IMGtrunc((hi - lo) * 256.0);
            offset[c] = IMGtrunc(lo * 65535.0);
        }
        slope[c] = slope[c] < -lim ? -lim : slope[c] > lim ? lim : slope[c];
        offset[c] = offset[c] < -lim ? -lim : offset[c] > lim ? lim : offset[c];
    }
    for (int j = 0; j < rh; j++) {
        if ((j & 63) == 0 && j > 0 && scope.stop())
            break;
        for (int i = 0; i < rw; i++) {
            const size_t at = size_t(ry + j) * myWidth + rx + i;
            if (myDepth == 1) {
                // Half a unit of the 14-bit fraction rounds to nearest, so
                // the levels 0 and 1 leave every channel as it is; adding a
                // whole unit (16384) would raise every channel by one.
                unsigned short *p = &myRaster16[at].r;
                for (int c = 0; c < 4; c++) {
                    if (ranged[c] && p[c] < inLo[c]) {
                        p[c] = belowOut[c];
                        continue;
                    }
                    if (ranged[c] && p[c] > inHi[c]) {
                        p[c] = aboveOut[c];
                        continue;
                    }
                    long long v = p[c] * slope[c] + offset[c] + 8192;
                    v = v < 0 ? 0 : v > 0x3FFFFFFF ? 0x3FFFFFFF : v;
                    p[c] = (unsigned short)(v >> 14);
                }
            } else {
                unsigned char *p = &myRaster8[at].r;
                for (int c = 0; c < 4; c++) {
                    long long v = p[c] * slope[c] + offset[c] + 128;
                    v = v < 0 ? 0 : v > 65535 ? 65535 : v;
                    p[c] = (unsigned char)(v >> 8);
                }
            }
        }
    }
}
