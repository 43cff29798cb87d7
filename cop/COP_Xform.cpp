/*
 * Resamples one image into another by inverse mapping. COP_Xform evaluates its parameters at the
 * cook's time and loads them into a sampler that lives for that one call. In the sampler, resample
 * calls prepare first, since the later steps read the corners, inverse and quad kind it stores,
 * then hands out bands of rows as Job records. From there control runs through resampleBand,
 * resampleRows and resampleSpan to a lookup per sample. Those steps are const and write to
 * separate rows, so the workers share one sampler without locks.
 */
#include "cop/COP_Xform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cop/COP_PixelTraits.h"
#include "cop/COP_Sizes.h"
#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "math/UT_Matrix4.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"
#include "util/UT_ThreadSet.h"

namespace {

// Offsets of the transform's parameters from "rotate".
enum XformParm {
    // These offsets must follow the order of the entries after the switcher in xformTemplates:
    // transformImage adds them to the index of "rotate", so an entry moved there but not here
    // makes it read the wrong parameter.
    XF_ROTATE = 0,
    XF_SCALE = 1,
    XF_TRANSLATE = 2,
    XF_PIVOT = 3,
    XF_ORDER = 4,
    XF_NSAMPLES = 5,
    XF_TILE = 6,
    XF_REFLECTX = 7,
    XF_REFLECTY = 8
};

enum : unsigned {
    XF_TYPE_ROTATE = PRM_WORD_ANGLE,
    XF_TYPE_PAIR = PRM_WORD_XYZ,
    XF_TYPE_TILE = 0x40262 // four floats: a region, minimum then maximum
};
static_assert(XF_TYPE_ROTATE == 0x1242 && XF_TYPE_PAIR == 0x212,
              "transform type words keep their stored values");

const char *const theOrderTokens[] = {"trs", "tsr", "rts", "rst", "str", "srt"};

PRM_Template *xformTemplates()
{
    static PRM_Name rotate("rotate", "Rotate");
    static PRM_Name translate("translate", "Translate");
    static PRM_Name pivot("pivot", "Pivot");
    static PRM_Name order("xformorder", "Transform order");
    static PRM_Name nsamples("nsamples", "AA level");
    static PRM_Name tile("tile", "Tile");
    static PRM_Name reflectx("reflectx", "Reflect X");
    static PRM_Name reflecty("reflecty", "Reflect Y");
    static PRM_Name orderItems[] = {
        PRM_Name("trs", "Trans Rot Scale"), PRM_Name("tsr", "Trans Scale Rot"),
        PRM_Name("rts", "Rot Trans Scale"), PRM_Name("rst", "Rot Scale Trans"),
        PRM_Name("str", "Scale Trans Rot"), PRM_Name("srt", "Scale Rot Trans"),
        PRM_Name()};
    static PRM_Name sampleItems[] = {PRM_Name("1", "1"), PRM_Name("2", "2"),
                                     PRM_Name("3", "3"), PRM_Name("4", "4"),
                                     PRM_Name("5", "5"), PRM_Name()};
    static PRM_ChoiceList orderMenu(PRM_CHOICELIST_SINGLE, orderItems);
    static PRM_ChoiceList sampleMenu(PRM_CHOICELIST_SINGLE, sampleItems);
    // Each count is the number of templates its folder takes: 6 for rotate to nsamples, then 3 for
    // tile, reflectx and reflecty. A parameter added to a folder must raise its count, or the
    // later ones shift between folders.
    static PRM_Default folders[3] = {PRM_Default(6, "Transform"),
                                     PRM_Default(3, "Tile"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default tsr(1.0f, "tsr");
    static PRM_Default two(0.0f, "2");
    static PRM_Default region[4] = {PRM_Default(0.0f), PRM_Default(0.0f),
                                    PRM_Default(1.0f), PRM_Default(1.0f)};
    static PRM_Range tileRange(PRM_RANGE_UI, -2.0f, PRM_RANGE_UI, 3.0f);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName, folders),
        PRM_Template(XF_TYPE_ROTATE, 1, &rotate, PRMzeroDefaults, nullptr, &PRMrange1),
        PRM_Template(XF_TYPE_PAIR, 2, &PRMscaleName, PRMoneDefaults),
        PRM_Template(XF_TYPE_PAIR, 2, &translate, PRMzeroDefaults),
        PRM_Template(XF_TYPE_PAIR, 2, &pivot, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &order, &tsr, &orderMenu),
        PRM_Template(PRM_WORD_STRING, 1, &nsamples, &two, &sampleMenu),
        PRM_Template(XF_TYPE_TILE, 4, &tile, region, nullptr, &tileRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &reflectx, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &reflecty, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// The jitter of one output row: a 32-bit linear congruential generator
// started from the row's number, so that every band (and every thread
// count) draws the same numbers for the same row. Each number is the low
// 23 bits as the mantissa of 1 .. 2, minus 1.
inline float nextJitter(uint32_t &x)
{
    // The product wraps modulo 2^32, as unsigned arithmetic does. The bits 0x3f800000 are the
    // float 1.0, so filling in the mantissa gives 1 up to but not including 2, and the result can
    // be 0 but not 1.
    x = x * 1664525u + 1013904223u;
    const uint32_t bits = 0x3f800000u | (x & 0x7fffffu);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

// sum / d, d = 2^shift when shift >= 0.
inline unsigned divide(unsigned sum, unsigned d, int shift)
{
    return shift >= 0 ? sum >> shift : sum / d;
}

// Whether a whole number is odd (numbers from 2^24 up are all even).
inline bool odd(float whole)
{
    return std::fabs(whole) < 16777216.0f && (long(whole) & 1) != 0;
}

inline bool finite2(float x, float y)
{
    return std::isfinite(x) && std::isfinite(y);
}

// The parameter of point p along a -> b, from the larger component of b - a.
inline float along(const float a[2], const float b[2], const float p[2])
{
    // The result is 0 at a, 1 at b and outside that range beyond them. prepare calls this only for
    // edges meet has accepted, which have some length, so the larger component is not zero.
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    return std::fabs(dx) >= std::fabs(dy) ? (p[0] - a[0]) / dx
                                          : (p[1] - a[1]) / dy;
}

// Where the lines a0 -> a1 and b0 -> b1 meet: 1 with the point and its
// parameter along a0 -> a1, 0 when they are parallel (to within rounding).
int meet(const float a0[2], const float a1[2], const float b0[2],
         const float b1[2], float p[2], float &ta)
{
    const double ux = double(a1[0]) - a0[0], uy = double(a1[1]) - a0[1];
    const double vx = double(b1[0]) - b0[0], vy = double(b1[1]) - b0[1];
    // cross is the product of the lengths and the sine of the angle between the edges, so the
    // limit below is an angle, whatever the size of the frame. The negated test also turns away
    // edges of no length, as 0 > 0 is false.
    const double cross = ux * vy - uy * vx;
    // Edges of a frame that was only moved, turned and scaled come out
    // parallel up to the rounding of their corners.
    if (!(std::fabs(cross) > 1e-6 * std::hypot(ux, uy) * std::hypot(vx, vy)))
        return 0;
    const double wx = double(b0[0]) - a0[0], wy = double(b0[1]) - a0[1];
    const double t = (wx * vy - wy * vx) / cross;
    ta = float(t);
    p[0] = float(a0[0] + ux * t);
    p[1] = float(a0[1] + uy * t);
    return 1;
}

} // namespace

COP_XformSampler::COP_XformSampler()
    : myOrder(UT_TransformOrder::TSR, UT_TransformOrder::XYZ), myRotate(0),
      myScaleX(1), myScaleY(1), myTransX(0), myTransY(0), myPivotX(1),
      myPivotY(1), myCornersGiven(0), myTileXMin(0), myTileXMax(1),
      myTileYMin(0), myTileYMax(1), myInput(nullptr), myInW(0), myInH(0),
      myStepX(0), myStepY(0), myInvDet(0), myAspect(1), myKind(0),
      myReflectX(0), myReflectY(0)
{
    std::memset(myC, 0, sizeof(myC));
    std::memset(myOrigin, 0, sizeof(myOrigin));
    std::memset(myA, 0, sizeof(myA));
    std::memset(myB, 0, sizeof(myB));
    std::memset(myE1, 0, sizeof(myE1));
    std::memset(myE2, 0, sizeof(myE2));
    for (float &p : myP)
        p = 1;
}

void COP_XformSampler::setTransform(float rotate, float sx, float sy,
                                    float tx, float ty, float px, float py)
{
    myRotate = rotate;
    myScaleX = sx;
    myScaleY = sy;
    myTransX = tx;
    myTransY = ty;
    myPivotX = px;
    myPivotY = py;
}

void COP_XformSampler::setTile(float xmin, float ymin, float xmax, float ymax)
{
    myTileXMin = xmin;
    myTileYMin = ymin;
    myTileXMax = xmax;
    myTileYMax = ymax;
}

void COP_XformSampler::setReflect(int x, int y)
{
    myReflectX = x ? 1 : 0;
    myReflectY = y ? 1 : 0;
}

// The arguments go round the frame, but myC is stored by index to match the points prepare
// transforms, with 2 the bottom-right and 3 the top-right. The flag is not cleared again, so later
// calls of resample use these corners too.
void COP_XformSampler::setCorners(float c0x, float c0y, float c1x, float c1y,
                                  float c3x, float c3y, float c2x, float c2y)
{
    const float c[4][2] = {{c0x, c0y}, {c1x, c1y}, {c2x, c2y}, {c3x, c3y}};
    std::memcpy(myC, c, sizeof(c));
    myCornersGiven = 1;
}

// Places the input frame's corners in the output and stores the frame as an origin, two vectors
// and the inverse of their determinant, which is what a lookup needs to turn an output point into
// fractions of the input. The input is kept by address and must outlive the sampling.
int COP_XformSampler::prepare(int outHeight, const IMG_Raster &in)
{
    myInput = &in;
    myInW = float(in.getXres());
    myInH = float(in.getYres());
    myAspect = myInH != 0.0f ? myInW / myInH : 1.0f;
    if (!myCornersGiven) {
        UT_Matrix4 M;
        M.identity();
        // Lengths are in units of the frame height, so the horizontal translation and pivot are
        // scaled by the aspect to stay fractions of the width: for a 200 x 100 input, a
        // translation of 0.5 becomes 1.0, half of a frame 2 wide.
        M.xform(myOrder, myTransX * myAspect, myTransY, 0.0f, 0.0f, 0.0f,
                myRotate, myScaleX, myScaleY, 1.0f, myPivotX * myAspect,
                myPivotY, 0.0f, 0);
        const float pts[4][2] = {
            {0, 0}, {0, 1}, {myAspect, 0}, {myAspect, 1}};
        for (int k = 0; k < 4; k++) {
            const float x = pts[k][0], y = pts[k][1];
            myC[k][0] = x * M(0, 0) + y * M(1, 0) + M(3, 0);
            myC[k][1] = x * M(0, 1) + y * M(1, 1) + M(3, 1);
        }
    }
    // Both steps are one over the output height, so an untransformed input fills the output's
    // height whatever its own resolution: with 100 output rows, row 50 lies at 0.5.
    myStepX = myStepY = outHeight > 0 ? 1.0f / float(outHeight) : 0.0f;
    for (int k = 0; k < 4; k++)
        if (!finite2(myC[k][0], myC[k][1]))
            return 0;

    for (float &p : myP)
        p = 1;
    float P[2], ta;
    myOrigin[0] = myC[0][0];
    myOrigin[1] = myC[0][1];
    // Left and right edges are tried first, then bottom and top; with both pairs parallel the
    // frame is a plain parallelogram. For a converging pair the meeting point P takes the place of
    // one corner in the vectors below, and myP records how far P lies along each of the two edges,
    // in edge lengths.
    if (meet(myC[0], myC[1], myC[2], myC[3], P, ta)) {
        myP[1] = ta;
        myP[3] = along(myC[2], myC[3], P);
        myA[0] = myC[2][0], myA[1] = myC[2][1];
        myB[0] = P[0], myB[1] = P[1];
        myKind = 2;
    } else if (meet(myC[0], myC[2], myC[1], myC[3], P, ta)) {
        myP[0] = ta;
        myP[2] = along(myC[1], myC[3], P);
        myA[0] = P[0], myA[1] = P[1];
        myB[0] = myC[1][0], myB[1] = myC[1][1];
        myKind = 1;
    } else {
        myA[0] = myC[2][0], myA[1] = myC[2][1];
        myB[0] = myC[1][0], myB[1] = myC[1][1];
        myKind = 0;
    }
    myE1[0] = myA[0] - myC[0][0];
    myE1[1] = myA[1] - myC[0][1];
    myE2[0] = myB[0] - myC[0][0];
    myE2[1] = myB[1] - myC[0][1];
    const float det = myE1[0] * myE2[1] - myE2[0] * myE1[1];
    // A frame squashed to a line or a point covers nothing.
    if (det == 0.0f || !std::isfinite(det))
        return 0;
    myInvDet = 1.0f / det;
    return std::isfinite(myInvDet) && std::isfinite(myP[0]) &&
           std::isfinite(myP[1]) && std::isfinite(myP[2]) &&
           std::isfinite(myP[3]);
}

int COP_XformSampler::lookup(float x, float y, int &ix, int &iy) const
{
    const float dx = x - myOrigin[0], dy = y - myOrigin[1];
    float s = (dx * myE2[1] - dy * myE2[0]) * myInvDet;
    float t = (dy * myE1[0] - dx * myE1[1]) * myInvDet;
    if (myKind == 1) {
        t = t / (1.0f - s);
        s = (t * myP[2] + (1.0f - t) * myP[0]) * s;
    } else if (myKind == 2) {
        // Dividing by 1 - t projects the point from P onto the bottom edge, and t then needs the
        // new s to blend the two edge lengths. Corners (0,0), (0,1), (2,0), (1,1) give P = (0,2)
        // and myP[1] = myP[3] = 2. The top-right corner (1,1) solves to s = t = 0.5, then s = 0.5
        // / 0.5 = 1 and t = 2 x 0.5 = 1.
        s = s / (1.0f - t);
        t = (s * myP[3] + (1.0f - s) * myP[1]) * t;
    }
    // The region is measured in repeats of the input, 0 .. 1 being the frame itself. Written as a
    // negation, the test also drops values that are not numbers, such as those from a division by
    // zero above.
    if (!(s >= myTileXMin && s <= myTileXMax && t >= myTileYMin &&
          t <= myTileYMax) ||
        !finite2(s, t))
        return 0;
    float fs = UTfloor(s), ft = UTfloor(t);
    // Odd repeats are mirrored about their middle: s = 1.25 lies in repeat 1 and becomes 2 - 0.25
    // = 1.75, so it reads the fraction 0.75. The floor is taken again to match the new s.
    if (myReflectX && odd(fs)) {
        s = fs + 1.0f - (s - fs);
        fs = UTfloor(s);
    }
    if (myReflectY && odd(ft)) {
        t = ft + 1.0f - (t - ft);
        ft = UTfloor(t);
    }
    ix = int((s - fs) * myInW);
    iy = int((t - ft) * myInH);
    // A fraction just below 1 can round up to the width.
    ix = std::min(std::max(ix, 0), int(myInW) - 1);
    iy = std::min(std::max(iy, 0), int(myInH) - 1);
    return 1;
}

bool COP_XformSampler::isSimple() const
{
    const float most = 1073741824.0f;
    return myKind == 0 && !myReflectX && !myReflectY &&
           std::fabs(myTileXMin) < most && std::fabs(myTileXMax) < most &&
           std::fabs(myTileYMin) < most && std::fabs(myTileYMax) < most;
}

inline int COP_XformSampler::lookupSimple(float x, float y, int &ix,
                                          int &iy) const
{
    const float dx = x - myOrigin[0], dy = y - myOrigin[1];
    const float s = (dx * myE2[1] - dy * myE2[0]) * myInvDet;
    const float t = (dy * myE1[0] - dx * myE1[1]) * myInvDet;
    // Not a number fails these tests too.
    if (!(s >= myTileXMin && s <= myTileXMax && t >= myTileYMin &&
          t <= myTileYMax))
        return 0;
    // Truncation goes towards zero, so a negative value with a fraction needs 1 subtracted: s =
    // -0.25 gives 0, then -1, and leaves the fraction 0.75. Fractions are therefore never
    // negative, and only the upper limit needs clamping below.
    int is = int(s), it = int(t);
    is -= s < float(is);
    it -= t < float(it);
    ix = std::min(int((s - float(is)) * myInW), int(myInW) - 1);
    iy = std::min(int((t - float(it)) * myInH), int(myInH) - 1);
    return 1;
}

template <typename In, typename Out>
void COP_XformSampler::resampleSpan(Out *row, int x0, int x1, int y,
                                    int samples, uint32_t &jitter) const
{
    typedef typename COP_PixelTraits<Out>::Channel OutC;
    const In *src = COP_PixelTraits<In>::pixels(*myInput);
    const int W = int(myInW);
    const float step = myStepX, fy = float(y) * myStepY;
    const bool simple = isSimple();
    if (samples < 2) {
        for (int x = x0; x < x1; x++) {
            int ix, iy;
            Out &o = row[x];
            const float px = float(x) * step;
            if (!(simple ? lookupSimple(px, fy, ix, iy)
                         : lookup(px, fy, ix, iy))) {
                // A miss has to be written too, as nothing clears the output beforehand.
                o.r = o.g = o.b = o.a = 0;
                continue;
            }
            const In &p = src[size_t(iy) * size_t(W) + size_t(ix)];
            o.r = OutC(COPconvertChannel<In, Out>(p.r));
            o.g = OutC(COPconvertChannel<In, Out>(p.g));
            o.b = OutC(COPconvertChannel<In, Out>(p.b));
            o.a = OutC(COPconvertChannel<In, Out>(p.a));
        }
        return;
    }
    const float n = float(samples);
    const unsigned nn = unsigned(samples) * unsigned(samples);
    int shift = -1;
    for (int k = 0; k < 16; k++)
        if (nn == 1u << k)
            shift = k;
    for (int x = x0; x < x1; x++) {
        const float fx = float(x) * step;
        unsigned sum[4] = {0, 0, 0, 0};
        for (int i = samples - 1; i >= 0; i--)
            for (int j = samples - 1; j >= 0; j--) {
                // Both numbers are drawn before the lookup, so a sample that misses uses up as
                // many as one that hits, and the row's sequence does not depend on the transform.
                const float r1 = nextJitter(jitter), r2 = nextJitter(jitter);
                // Each sample falls at random in its own cell of an n x n grid over the pixel:
                // with n = 2, i = 1 and r1 = 0.5 it lies 0.75 of a pixel along x.
                const float px = (r1 + float(i)) / n * step + fx;
                const float py = (r2 + float(j)) / n * step + fy;
                int ix, iy;
                if (!(simple ? lookupSimple(px, py, ix, iy)
                             : lookup(px, py, ix, iy)))
                    continue;
                const In &p = src[size_t(iy) * size_t(W) + size_t(ix)];
                sum[0] += p.r;
                sum[1] += p.g;
                sum[2] += p.b;
                sum[3] += p.a;
            }
        Out &o = row[x];
        // The divisor is the full count and not the number of hits, so samples outside fade the
        // edge in all four channels: with n = 2 and three hits on 255 the average is 765 >> 2 =
        // 191.
        o.r = OutC(COPconvertChannel<In, Out>(divide(sum[0], nn, shift)));
        o.g = OutC(COPconvertChannel<In, Out>(divide(sum[1], nn, shift)));
        o.b = OutC(COPconvertChannel<In, Out>(divide(sum[2], nn, shift)));
        o.a = OutC(COPconvertChannel<In, Out>(divide(sum[3], nn, shift)));
    }
}

template <typename In, typename Out>
void COP_XformSampler::resampleRows(const Job &job) const
{
    // Blocks of 64 x 64 output pixels keep the input they read (turned
    // and scaled) in the cache; each row's generator carries on from one
    // block to the next, so the numbers are those of whole rows.
    enum { BLOCK = 64 };
    Out *pixels = static_cast<Out *>(job.pixels);
    const int end = job.firstRow + job.rows;
    for (int first = job.firstRow; first < end; first += BLOCK) {
        const int rows = std::min(int(BLOCK), end - first);
        uint32_t jitter[BLOCK];
        for (int r = 0; r < rows; r++)
            jitter[r] = uint32_t(first + r);
        for (int x0 = 0; x0 < job.width; x0 += BLOCK) {
            const int x1 = std::min(job.width, x0 + int(BLOCK));
            for (int r = 0; r < rows; r++) {
                const int y = first + r;
                // pixels is the start of the whole image, so the offset uses y itself. jitter[r]
                // goes by reference and comes back advanced, ready for the next block to the
                // right.
                resampleSpan<In, Out>(pixels + size_t(y) * size_t(job.width),
                                      x0, x1, y, job.samples, jitter[r]);
            }
        }
    }
}

// Settles both depths once for the whole band by choosing one of four instantiations, so that no
// pixel loop has to test them.
void COP_XformSampler::resampleBand(void *data)
{
    const Job &job = *static_cast<const Job *>(data);
    const COP_XformSampler &s = *job.sampler;
    const int deepIn = s.myInput->getDepth() ? 1 : 0;
    if (job.deep)
        deepIn ? s.resampleRows<UT_RGBA16, UT_RGBA16>(job)
               : s.resampleRows<UT_RGBA, UT_RGBA16>(job);
    else
        deepIn ? s.resampleRows<UT_RGBA16, UT_RGBA>(job)
               : s.resampleRows<UT_RGBA, UT_RGBA>(job);
}

int COP_XformSampler::resample(IMG_Raster &out, const IMG_Raster &in,
                               int samples, UT_Interrupt *interrupt)
{
    void *pixels = out.getPixels();
    if (!pixels)
        return -1;
    const int OW = out.getXres(), OH = out.getYres();
    const size_t bytes =
        size_t(OW) * size_t(OH) * size_t(out.getBytesPerPixel());
    // An input that cannot be sampled still counts as finished: the output is cleared and the full
    // number of rows returned.
    if (!prepare(OH, in) || !in.getPixels() || in.getXres() <= 0 ||
        in.getYres() <= 0) {
        std::memset(pixels, 0, bytes);
        return OH;
    }
    samples = std::min(std::max(samples, 0), int(COP_Xform::MAX_SAMPLES));

    UT_ThreadSet *threads = COP_Node::getImageThreads();
    const int T = threads ? std::max(1, threads->getCount()) : 1;
    // One record per worker; on the stack for the usual worker counts, so
    // that a warm cook allocates nothing.
    enum { STACK_JOBS = 64 };
    Job local[STACK_JOBS];
    std::vector<Job> more;
    Job *jobs = local;
    if (T > STACK_JOBS) {
        more.resize(size_t(T));
        jobs = more.data();
    }
    for (int k = 0; k < T; k++)
        jobs[k] = Job{this, OW, 0, 0, pixels, out.getDepth() ? 1 : 0, samples};
    const int started = interrupt ? interrupt->opStart("Xform") : 1;
    if (!started) {
        interrupt->opEnd();
        return 0;
    }
    // r counts the rows still to do. Full passes give each worker 64 rows and the last one shares
    // out the rest: 1080 rows on 8 workers make two passes of 512 and one of 56, with 7 rows each.
    int r = OH;
    while (r > 0) {
        if (interrupt && interrupt->opInterrupt())
            break;
        const int base = OH - r;
        if (r >= 64 * T) {
            for (int k = 0; k < T; k++) {
                jobs[k].firstRow = base + 64 * k;
                jobs[k].rows = 64;
            }
            r -= 64 * T;
        } else {
            for (int k = 0; k < T; k++) {
                // Band k ends at the rounded value where band k + 1 starts, so there is no gap or
                // overlap: 10 rows on 4 workers split at 0, 3, 5, 8 and 10. With fewer rows than
                // workers some bands are empty.
                const int a = int(double(k) * r / T + 0.5);
                const int b = int(double(k + 1) * r / T + 0.5);
                jobs[k].firstRow = base + a;
                jobs[k].rows = b - a;
            }
            r = 0;
        }
        if (threads && T > 1) {
            IMG_Raster::runOnWorkers(resampleBand, jobs, long(sizeof(Job)));
        } else {
            for (int k = 0; k < T; k++)
                resampleBand(&jobs[k]);
        }
    }
    if (interrupt)
        interrupt->opEnd();
    // After an interrupt r is still positive, so this is the number of rows finished, counted from
    // row 0; the rows after them keep what they held.
    return OH - r;
}

// The operator ----------------------------------------------------------------

OP_TemplateChain *COP_Xform::getTemplateChain()
{
    static OP_TemplateChain link = {xformTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Xform::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Xform(net, name, type);
}

COP_Xform::COP_Xform(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_GeometricBase(parent, name, type), myRotateIndex(-1)
{
    // Without a parameter list the index stays -1, and transformImage then leaves the output
    // untouched.
    if (PRM_ParmList *pl = getParmList())
        myRotateIndex = pl->getParmIndex("rotate");
}

void COP_Xform::transformImage(IMG_Raster *in, IMG_Raster *out,
                               OP_Context &inputCtx)
{
    if (!in || !out || myRotateIndex < 0)
        return;
    const float t = inputCtx.time;
    const int p = myRotateIndex;
    float tile[4];
    for (int k = 0; k < 4; k++)
        tile[k] = evalFloat(p + XF_TILE, k, t);
    float pivot[2] = {evalFloat(p + XF_PIVOT, 0, t),
                      evalFloat(p + XF_PIVOT, 1, t)};
    const float rotate = evalFloat(p + XF_ROTATE, 0, t);
    float scale[2] = {evalFloat(p + XF_SCALE, 0, t),
                      evalFloat(p + XF_SCALE, 1, t)};
    const float translate[2] = {evalFloat(p + XF_TRANSLATE, 0, t),
                                evalFloat(p + XF_TRANSLATE, 1, t)};
    const int reflecty = evalInt(p + XF_REFLECTY, 0, t);
    const int reflectx = evalInt(p + XF_REFLECTX, 0, t);
    const int item = evalInt(p + XF_ORDER, 0, t);
    UT_String text;
    evalString(text, p + XF_NSAMPLES, 0, t);
    const int samples = COPleadingInt(text.buffer(), 0, MAX_SAMPLES, 0);

    // A scale of 0 would squash the frame to nothing, so it is read as 1.
    for (float &s : scale)
        if (s == 0.0f)
            s = 1.0f;
    // The parameter is an offset from the centre: its default 0 becomes 0.5, the middle of the
    // frame in the fractions setTransform takes.
    for (float &v : pivot)
        v += 0.5f;
    COP_XformSampler sampler;
    sampler.setOrder(UT_TransformOrder(
        item >= 0 && item < 6 ? theOrderTokens[item] : nullptr, "xyz"));
    sampler.setTransform(rotate, scale[0], scale[1], translate[0],
                         translate[1], pivot[0], pivot[1]);
    sampler.setTile(tile[0], tile[1], tile[2], tile[3]);
    sampler.setReflect(reflectx, reflecty);
    UT_Interrupt *interrupt =
        inputCtx.interrupt;
    sampler.resample(*out, *in, samples, interrupt);
}
