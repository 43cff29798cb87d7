/*
 * Warps an input raster into a quadrilateral of the output by forward mapping. The operator reads
 * the sample level and four corners from consecutive parameters and hands them to the engine,
 * which clears the output, picks the pixel types from the image depths and runs spreadRows. There
 * each input pixel becomes a small quadrilateral bounded by four edge functions, and its colour is
 * added to output pixels in proportion to the samples inside. Because results accumulate, the
 * clear must come first. Corners have to be set before apply, and they travel in the order 1, 2,
 * 4, 3.
 */
#include "cop/COP_Fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cop/COP_Generator.h"
#include "cop/COP_PixelTraits.h"
#include "cop/COP_Sizes.h"
#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// Offsets of the corner pin's parameters from "shape".
enum FitParm {
    // These offsets have to match the order of the entries in fitTemplates from shape on;
    // transformImage also relies on the four corners being consecutive, since it steps through
    // them as FIT_CORNER1 + k.
    FIT_SHAPE = 0,
    FIT_NSAMPLES = 1,
    FIT_SIZE = 2,
    FIT_CORNER1 = 3,
    FIT_CORNER2 = 4,
    FIT_CORNER3 = 5,
    FIT_CORNER4 = 6
};

// Template type words as projects store them.
enum : unsigned {
    FIT_TYPE_MONITOR = 0x1009, // single-choice menu kept from export
    FIT_TYPE_SIZE = PRM_WORD_INT,
    FIT_TYPE_CORNER = PRM_WORD_XYZ
};
static_assert(FIT_TYPE_SIZE == 0x302 && FIT_TYPE_CORNER == 0x212,
              "corner pin type words keep their stored values");
const int FIT_MONITOR_EXPORT_LEVEL = 12;

PRM_Template *fitTemplates()
{
    static PRM_Name monitor("monitor", "See image");
    static PRM_Name res("res", "at resolution");
    static PRM_Name shape("shape", "Shape constraint");
    static PRM_Name nsamples("nsamples", "AA Level");
    static PRM_Name size("size", "Width and height");
    static PRM_Name corner1("corner1", "Corner 1");
    static PRM_Name corner2("corner2", "Corner 2");
    static PRM_Name corner3("corner3", "Corner 3");
    static PRM_Name corner4("corner4", "Corner 4");
    static PRM_Name shapeItems[] = {PRM_Name("level", "Level"),
                                    PRM_Name("rectangle", "Rectangle"),
                                    PRM_Name("unconstrain", "Unconstrained"),
                                    PRM_Name()};
    static PRM_Name sampleItems[] = {PRM_Name("1", "1"), PRM_Name("2", "2"),
                                     PRM_Name("3", "3"), PRM_Name("4", "4"),
                                     PRM_Name("5", "5"), PRM_Name("6", "6"),
                                     PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapeItems);
    static PRM_ChoiceList sampleMenu(PRM_CHOICELIST_SINGLE, sampleItems);
    // The 9 counts the entries below from monitor to corner4, without the switcher, so it changes
    // with the table. The 3 for Frame are not in this table and come later in the chain.
    static PRM_Default folders[2] = {PRM_Default(9, "Pin"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default half(0.0f, "half");
    static PRM_Default level(0.0f, "level");
    static PRM_Default one(0.0f, "1");
    static PRM_Default sizes[2] = {PRM_Default(640.0f), PRM_Default(480.0f)};
    static PRM_Default c2[2] = {PRM_Default(0.9f), PRM_Default(0.1f)};
    static PRM_Default c3[2] = {PRM_Default(0.9f), PRM_Default(0.9f)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(FIT_TYPE_MONITOR, FIT_MONITOR_EXPORT_LEVEL, 1, &monitor,
                     PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &res, &half, &COPresolutionMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &shape, &level, &shapeMenu),
        PRM_Template(PRM_WORD_STRING, 1, &nsamples, &one, &sampleMenu),
        PRM_Template(FIT_TYPE_SIZE, 2, &size, sizes),
        PRM_Template(FIT_TYPE_CORNER, 2, &corner1, PRMpointOneDefaults),
        PRM_Template(FIT_TYPE_CORNER, 2, &corner2, c2),
        PRM_Template(FIT_TYPE_CORNER, 2, &corner3, c3),
        PRM_Template(FIT_TYPE_CORNER, 2, &corner4, PRMtenthNineTenthsDefaults),
        PRM_Template()};
    return t;
}

struct Pt {
    float x, y;
};

// E(p) = A x + B y + C through a -> b.
struct Edge {
    float A, B, C;
    // Points on one side of the line get positive values, on the other negative ones, and points
    // on it zero. For a = (0, 0) and b = (2, 0) this gives A = 0, B = 2, C = 0, so E is 2y and
    // points above the line are positive.
    void through(Pt a, Pt b)
    {
        A = a.y - b.y;
        B = b.x - a.x;
        C = -(B * a.y + A * a.x);
    }
    float at(float x, float y) const { return A * x + B * y + C; }
    // Turns the edge so that p lies on its inner side.
    void face(Pt p)
    {
        // Flipping all three signs keeps the line and swaps its sides, so corners running
        // clockwise or counter-clockwise both work.
        if (at(p.x, p.y) < 0) {
            A = -A;
            B = -B;
            C = -C;
        }
    }
};

inline bool finite(Pt p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A float box end as a pixel index kept within -1 .. limit.
inline int boxIndex(float v, int limit)
{
    // The negated comparisons also catch NaN, and both range tests run before the cast because
    // converting an out-of-range float to int is undefined.
    if (!(v > -1.0f))
        return -1;
    if (!(v < float(limit)))
        return limit;
    return int(v);
}

} // namespace

COP_CornerPinEngine::COP_CornerPinEngine(short samplesPerAxis)
    : mySamples(samplesPerAxis < 1
                    ? short(1)
                    : std::min(samplesPerAxis, short(MAX_SAMPLES)))
{
    // Until setCorners runs, all corners coincide at the origin, every pixel's box comes out empty
    // and nothing is drawn.
    std::memset(myCorners, 0, sizeof(myCorners));
}

void COP_CornerPinEngine::setCorners(float x1, float y1, float x2, float y2,
                                     float x4, float y4, float x3, float y3)
{
    const float c[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
    std::memcpy(myCorners, c, sizeof(c));
}

template <typename In, typename Out>
void COP_CornerPinEngine::spreadRows(const IMG_Raster &in, IMG_Raster &out,
                                     UT_Interrupt *interrupt) const
{
    typedef typename COP_PixelTraits<Out>::Channel OutC;
    const unsigned clampV = COP_PixelTraits<Out>::FULL;
    const int W = in.getXres(), H = in.getYres();
    const int OW = out.getXres(), OH = out.getYres();
    // Empty images have nothing to spread (and no reciprocal).
    if (W <= 0 || H <= 0 || OW <= 0 || OH <= 0)
        return;
    const In *src = COP_PixelTraits<In>::pixels(in);
    Out *dst = COP_PixelTraits<Out>::pixels(out);
    if (!src || !dst)
        return;

    const float fOW = float(OW), fOH = float(OH);
    const Pt C1 = {myCorners[0] * fOW, myCorners[1] * fOH};
    const Pt C2 = {myCorners[2] * fOW, myCorners[3] * fOH};
    const Pt C4 = {myCorners[4] * fOW, myCorners[5] * fOH};
    const Pt C3 = {myCorners[6] * fOW, myCorners[7] * fOH};
    // Tested after scaling, so a finite corner fraction that overflows when multiplied by the
    // output size is caught too.
    if (!finite(C1) || !finite(C2) || !finite(C3) || !finite(C4))
        return;

    const int n = mySamples;
    const float s = 1.0f / float(n);
    const unsigned nn = unsigned(n) * unsigned(n);
    const float invW = 1.0f / float(W), invH = 1.0f / float(H);
    // Sample offsets inside an output pixel.
    float offs[MAX_SAMPLES];
    // For n = 2 the offsets are 0.25 and 0.75, the centres of equal cells, so no sample falls on a
    // pixel's border.
    for (int k = 0; k < n && k < MAX_SAMPLES; k++)
        offs[k] = (float(k) + 0.5f) * s;

    // A patch thrown far out of shape gives every input pixel a box much
    // larger than its area; past this many visited output pixels the
    // spreading stops as if interrupted.
    // (Unfolded patches visit about their covered area plus a few pixels
    // per input pixel.)
    const double most = 16.0 * (double(OW) * double(OH) + double(W) * H);
    double visited = 0;

    const int started = interrupt ? interrupt->opStart("Corner pin") : 1;
    // A null interrupt counts as started, so this branch only runs with one set; opEnd is still
    // called to pair with opStart.
    if (!started) {
        interrupt->opEnd();
        return;
    }
    for (int j = 0; j < H; j++) {
        if ((j & 31) == 0 && interrupt && interrupt->opInterrupt())
            break;
        if (visited > most)
            break;
        // Both ends of the row use the same formula, so the top of row j equals the bottom of row
        // j + 1 exactly and no gap or overlap opens between them. Columns share their edges in the
        // same way.
        const float va = float(j) * invH, vb = float(j + 1) * invH;
        const Pt La = {C1.x + va * (C4.x - C1.x), C1.y + va * (C4.y - C1.y)};
        const Pt Ra = {C2.x + va * (C3.x - C2.x), C2.y + va * (C3.y - C2.y)};
        const Pt Lb = {C1.x + vb * (C4.x - C1.x), C1.y + vb * (C4.y - C1.y)};
        const Pt Rb = {C2.x + vb * (C3.x - C2.x), C2.y + vb * (C3.y - C2.y)};
        const In *row = src + size_t(j) * size_t(W);
        for (int i = 0; i < W && visited <= most; i++) {
            const float ua = float(i) * invW, ub = float(i + 1) * invW;
            const Pt q00 = {La.x + ua * (Ra.x - La.x), La.y + ua * (Ra.y - La.y)};
            const Pt q10 = {La.x + ub * (Ra.x - La.x), La.y + ub * (Ra.y - La.y)};
            const Pt q01 = {Lb.x + ua * (Rb.x - Lb.x), Lb.y + ua * (Rb.y - Lb.y)};
            const Pt q11 = {Lb.x + ub * (Rb.x - Lb.x), Lb.y + ub * (Rb.y - Lb.y)};
            if (!finite(q00) || !finite(q10) || !finite(q01) || !finite(q11))
                continue;
            Edge e[4];
            // Each edge is turned towards one of the two opposite vertices, and the other must not
            // lie outside it. When all four edges pass, the quadrilateral is convex, which the
            // inside tests need; a folded or concave one is skipped and adds nothing.
            e[0].through(q00, q10); // bottom
            e[0].face(q11);
            if (e[0].at(q01.x, q01.y) < 0)
                continue;
            e[1].through(q01, q11); // top
            e[1].face(q10);
            if (e[1].at(q00.x, q00.y) < 0)
                continue;
            e[2].through(q00, q01); // left
            e[2].face(q11);
            if (e[2].at(q10.x, q10.y) < 0)
                continue;
            e[3].through(q10, q11); // right
            e[3].face(q01);
            if (e[3].at(q00.x, q00.y) < 0)
                continue;

            const float minX = std::min(std::min(q00.x, q10.x), std::min(q01.x, q11.x));
            const float maxX = std::max(std::max(q00.x, q10.x), std::max(q01.x, q11.x));
            const float minY = std::min(std::min(q00.y, q10.y), std::min(q01.y, q11.y));
            const float maxY = std::max(std::max(q00.y, q10.y), std::max(q01.y, q11.y));
            // The column at ceil(max x) and the row at ceil(max y) lie
            // beyond the (convex) quadrilateral: none of their points is
            // inside, so the box stops before them.
            int x0 = boxIndex(UTfloor(minX), OW);
            int x1 = boxIndex(UTceil(maxX), OW) - 1;
            int y0 = boxIndex(UTfloor(minY), OH);
            int y1 = boxIndex(UTceil(maxY), OH) - 1;
            // A box wholly outside is dropped before the clamp; otherwise x1 = -2 with x0 raised
            // to 0 would give a width of -1 and lower the visited count.
            if (y0 >= OH || y1 < 0 || x0 >= OW || x1 < 0)
                continue;
            x0 = std::max(x0, 0);
            y0 = std::max(y0, 0);
            x1 = std::min(x1, OW - 1);
            y1 = std::min(y1, OH - 1);
            // The count grows before the box is processed, so the pixel that passes the limit is
            // still spread whole and the loop ends at the next one.
            visited += double(x1 - x0 + 1) * double(y1 - y0 + 1);

            // A quadrilateral narrower or lower than a pixel covers no
            // pixel whole: only the samples count.
            const bool canCover = maxX - minX >= 0.999f && maxY - minY >= 0.999f;
            const unsigned cr = COPconvertChannel<In, Out>(row[i].r);
            const unsigned cg = COPconvertChannel<In, Out>(row[i].g);
            const unsigned cb = COPconvertChannel<In, Out>(row[i].b);
            const unsigned ca = COPconvertChannel<In, Out>(row[i].a);
            for (int y = y0; y <= y1; y++) {
                const float fy = float(y), fy1 = float(y + 1);
                Out *orow = dst + size_t(y) * size_t(OW);
                for (int x = x0; x <= x1; x++) {
                    const float fx = float(x), fx1 = float(x + 1);
                    Out &o = orow[x];
                    if (canCover) {
                        // Edge values at the pixel's four corners.
                        bool all = true, none = false;
                        for (int k = 0; k < 4; k++) {
                            const float v[4] = {e[k].at(fx, fy), e[k].at(fx, fy1),
                                                e[k].at(fx1, fy), e[k].at(fx1, fy1)};
                            // Bottom and left take their edge, top and
                            // right leave it to the neighbour.
                            const bool strict = k == 1 || k == 3;
                            int in = 0;
                            for (int c = 0; c < 4; c++)
                                in += strict ? v[c] > 0 : v[c] >= 0;
                            all = all && in == 4;
                            // The edge is linear: with every corner
                            // outside, no point of the pixel is inside.
                            none = none || in == 0;
                        }
                        // A pixel that coincides exactly with its quadrilateral fails this test,
                        // because its top and right corners give 0 on the strict edges; it then
                        // finds all nn samples inside and gets the same full colour.
                        if (all) {
                            o.r = OutC(std::min(clampV, o.r + cr));
                            o.g = OutC(std::min(clampV, o.g + cg));
                            o.b = OutC(std::min(clampV, o.b + cb));
                            o.a = OutC(std::min(clampV, o.a + ca));
                            continue;
                        }
                        if (none)
                            continue;
                    }
                    // When the image shrinks by half with n = 2, each of four aligned input pixels
                    // holds one of the 4 samples, so the output becomes their average.
                    unsigned count = 0;
                    for (int sy = 0; sy < n; sy++) {
                        const float py = fy + offs[sy];
                        for (int sx = 0; sx < n; sx++) {
                            const float px = fx + offs[sx];
                            // Neighbours evaluate a shared edge with opposite signs, so the mix of
                            // >= and > counts a sample lying on it for exactly one of them.
                            count += e[0].at(px, py) >= 0 &&
                                     e[1].at(px, py) > 0 &&
                                     e[2].at(px, py) >= 0 &&
                                     e[3].at(px, py) > 0;
                        }
                    }
                    if (!count)
                        continue;
                    // Integer division drops the fraction: 200 with 3 of 4 samples adds 150, while
                    // 255 split 1 to 3 adds 63 and 191, one short of full. With at most 64
                    // samples, a 16-bit channel's product reaches 4194240 at most and fits easily
                    // in unsigned.
                    o.r = OutC(std::min(clampV, o.r + cr * count / nn));
                    o.g = OutC(std::min(clampV, o.g + cg * count / nn));
                    o.b = OutC(std::min(clampV, o.b + cb * count / nn));
                    o.a = OutC(std::min(clampV, o.a + ca * count / nn));
                }
            }
        }
    }
    if (interrupt)
        interrupt->opEnd();
}

void COP_CornerPinEngine::apply(const IMG_Raster &in, IMG_Raster &out,
                                UT_Interrupt *interrupt) const
{
    if (!out.getPixels())
        return;
    std::memset(out.getPixels(), 0,
                size_t(out.getXres()) * size_t(out.getYres()) *
                    size_t(out.getBytesPerPixel()));
    if (!in.getPixels())
        return;
    // COPforDepths calls back with one value per image, used here just for its type, so spreadRows
    // is instantiated for the matching pair of pixel types.
    COPforDepths(in, out, [&](auto from, auto to) {
        spreadRows<decltype(from), decltype(to)>(in, out, interrupt);
    });
}

// The operator ----------------------------------------------------------------

OP_TemplateChain *COP_Fit::getTemplateChain()
{
    static OP_TemplateChain link = {fitTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Fit::construct(OP_Network *net, const char *name,
                            OP_OperatorType *type)
{
    return new COP_Fit(net, name, type);
}

COP_Fit::COP_Fit(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_GeometricBase(parent, name, type), myShapeIndex(-1)
{
    // The index stays -1 when there is no parameter list, and the methods below test for a
    // negative index before adding an offset.
    if (PRM_ParmList *pl = getParmList())
        myShapeIndex = pl->getParmIndex("shape");
}

void COP_Fit::computeResolution(OP_Context &ctx)
{
    // A missing index is passed on as -1 without the offset, since -1 + FIT_SIZE would name
    // parameter 1.
    COPresolutionFromSize(this, ctx, myShapeIndex < 0 ? -1 : myShapeIndex + FIT_SIZE);
}

void COP_Fit::changed(OP_Node *source, int event, intptr_t data)
{
    if (event == OP_INPUT_CHANGED && myShapeIndex >= 0)
        COPcopyInputSize(this, myShapeIndex + FIT_SIZE);
    COP_Node::changed(source, event, data);
}

void COP_Fit::transformImage(IMG_Raster *in, IMG_Raster *out,
                             OP_Context &inputCtx)
{
    if (!in || !out || myShapeIndex < 0)
        return;
    const float t = inputCtx.time;
    UT_String text;
    evalString(text, myShapeIndex + FIT_NSAMPLES, 0, t);
    // The number in the text is raised by one: menu entry 6 gives a 7 x 7 grid. The upper bound of
    // 7 caps n at 8.
    const int n =
        COPleadingInt(text.buffer(), 0, COP_CornerPinEngine::MAX_SAMPLES - 1, 0) + 1;
    float c[4][2];
    for (int k = 0; k < 4; k++)
        for (int a = 0; a < 2; a++)
            c[k][a] = evalFloat(myShapeIndex + FIT_CORNER1 + k, a, t);
    COP_CornerPinEngine engine{short(n)};
    engine.setCorners(c[0][0], c[0][1], c[1][0], c[1][1], c[3][0], c[3][1],
                      c[2][0], c[2][1]);
    UT_Interrupt *interrupt =
        inputCtx.interrupt;
    engine.apply(*in, *out, interrupt);
}
