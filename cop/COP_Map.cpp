#include "cop/COP_Map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cop/COP_Generator.h"
#include "cop/COP_PixelTraits.h"
#include "cop/COP_Sizes.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets of the texture map's parameters from "shape".
enum MapParm {
    MAP_SHAPE = 0,
    MAP_FILTER = 1,
    MAP_SIZE = 2,
    MAP_CORNER1 = 3,
    MAP_CORNER2 = 4,
    MAP_CORNER3 = 5,
    MAP_CORNER4 = 6
};

enum : unsigned {
    MAP_TYPE_MONITOR = 0x1009, // single-choice menu kept from export
    MAP_TYPE_SIZE = PRM_WORD_INT_UNLINKED,
    MAP_TYPE_CORNER = PRM_WORD_XYZ
};
static_assert(MAP_TYPE_SIZE == 0x102 && MAP_TYPE_CORNER == 0x212,
              "texture map type words keep their stored values");
const int MAP_MONITOR_EXPORT_LEVEL = 11;

PRM_Template *mapTemplates()
{
    static PRM_Name monitor("monitor", "See image");
    static PRM_Name res("res", "at resolution");
    static PRM_Name shape("shape", "Shape constraint");
    static PRM_Name filter("filter", "Filtered");
    static PRM_Name size("size", "Width and height");
    static PRM_Name corner1("corner1", "Corner 1");
    static PRM_Name corner2("corner2", "Corner 2");
    static PRM_Name corner3("corner3", "Corner 3");
    static PRM_Name corner4("corner4", "Corner 4");
    static PRM_Name shapeItems[] = {PRM_Name("Level", "Level"),
                                    PRM_Name("Rectangle", "Rectangle"),
                                    PRM_Name("Unconstrained", "Unconstrained"),
                                    PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapeItems);
    static PRM_Default folders[2] = {PRM_Default(9, "Map"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default half(0.0f, "half");
    static PRM_Default unconstrained(2.0f, "Unconstrained");
    static PRM_Default sizes[2] = {PRM_Default(640.0f), PRM_Default(480.0f)};
    static PRM_Default c2[2] = {PRM_Default(0.9f), PRM_Default(0.1f)};
    static PRM_Default c3[2] = {PRM_Default(0.9f), PRM_Default(0.9f)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(MAP_TYPE_MONITOR, MAP_MONITOR_EXPORT_LEVEL, 1, &monitor,
                     PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &res, &half, &COPresolutionMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &shape, &unconstrained, &shapeMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &filter, PRMoneDefaults),
        PRM_Template(MAP_TYPE_SIZE, 2, &size, sizes),
        PRM_Template(MAP_TYPE_CORNER, 2, &corner1, PRMpointOneDefaults),
        PRM_Template(MAP_TYPE_CORNER, 2, &corner2, c2),
        PRM_Template(MAP_TYPE_CORNER, 2, &corner3, c3),
        PRM_Template(MAP_TYPE_CORNER, 2, &corner4, PRMtenthNineTenthsDefaults),
        PRM_Template()};
    return t;
}

struct Pos {
    float x, y;
};

// floor(v) as an int for the bounded positions of the map (corners are
// 16-bit, so |v| stays far inside the int range).
inline int floorInt(double v)
{
    const int i = int(v);
    return v < double(i) ? i - 1 : i;
}

// The positions the single-precision loop "for (s = lo; s <= hi; s += 1)"
// visits, each sum rounded to a float as that loop rounds it: a box a hair
// short of a unit in exact arithmetic still holds two samples when the
// rounded step reaches its far end. The positions in [from, to) go to
// inside, in order; the answer is how many the loop visits in all. Outside
// that range runs of steps that add 1 exactly are counted, not walked, so a
// box far larger than the input costs a few steps per power of two it
// spans.
template <typename F>
long long floatUnitSteps(float lo, float hi, float from, float to, F inside)
{
    long long count = 0;
    float s = lo;
    while (s <= hi) {
        long long k = 0; // the positions after s reached by exact steps
        if (s >= from && s < to) {
            inside(s);
        } else if (s < from && s <= -1.5f) {
            // At -0.5 and below adding 1 is exact: the sum is no larger
            // in magnitude.
            const double limit = std::min(double(hi), -0.5);
            k = std::min((long long)std::floor(limit - double(s)),
                         (long long)std::ceil(double(from) - double(s)) - 1);
        } else if (s >= to && s >= 1.0f) {
            // Within one power of two [2^(e-1), 2^e) adding 1 is exact.
            int e = 0;
            std::frexp(s, &e);
            const double top = std::ldexp(1.0, e);
            k = std::min((long long)std::ceil(top - double(s)) - 1,
                         (long long)std::floor(double(hi) - double(s)));
        }
        k = std::max(0LL, k);
        count += k + 1;
        const float next = float(double(s) + double(k)) + 1.0f;
        if (!(next > s))
            break; // no float past s: the loop would not end
        s = next;
    }
    return count;
}

// One bilinear channel, truncated.
inline long long lerp2(int v00, int v10, int v01, int v11, float fx, float fy)
{
    const float a = float(v00) + float(v10 - v00) * fx;
    const float b = float(v01) + float(v11 - v01) * fx;
    return (long long)(a + (b - a) * fy);
}

// A channel of pixel p by index 0..3.
template <typename Px> inline int chan(const Px &p, int c)
{
    return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
}

} // namespace

void COP_TextureMapEngine::setCorners(short x1, short y1, short x2, short y2,
                                      short x4, short y4, short x3, short y3)
{
    const short c[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
    std::memcpy(myCorners, c, sizeof(c));
}

template <typename In, typename Out>
void COP_TextureMapEngine::mapRows(const IMG_Raster &in, IMG_Raster &out,
                                   UT_Interrupt *interrupt) const
{
    typedef typename COP_PixelTraits<Out>::Channel OutC;
    const int W = in.getXres(), H = in.getYres();
    const int OW = out.getXres(), OH = out.getYres();
    const In *src = COP_PixelTraits<In>::pixels(in);
    Out *dst = COP_PixelTraits<Out>::pixels(out);
    if (!dst || OW <= 0 || OH <= 0)
        return;
    // An input without pixels reads transparent black everywhere.
    if (!src || W <= 0 || H <= 0) {
        std::memset(static_cast<void *>(dst), 0,
                    size_t(OW) * size_t(OH) * sizeof(Out));
        return;
    }
    const long long x1 = myCorners[0], y1 = myCorners[1];
    const long long x2 = myCorners[2], y2 = myCorners[3];
    const long long x4 = myCorners[4], y4 = myCorners[5];
    const long long x3 = myCorners[6], y3 = myCorners[7];
    const float invOH = 1.0f / float(OH), invOW = 1.0f / float(OW);
    // The left and right ends of output row j and the step along it.
    auto rowStart = [&](int j, Pos &X, Pos &D) {
        const Pos L = {float(x1) + float((x4 - x1) * j) * invOH,
                       float(y1) + float((y4 - y1) * j) * invOH};
        const Pos R = {float(x2) + float((x3 - x2) * j) * invOH,
                       float(y2) + float((y3 - y2) * j) * invOH};
        X = L;
        D = {(R.x - L.x) * invOW, (R.y - L.y) * invOW};
    };
    auto pixel = [&](int x, int y) -> const In * {
        return x >= 0 && x < W && y >= 0 && y < H
                   ? src + size_t(y) * size_t(W) + size_t(x)
                   : nullptr;
    };

    const int started = interrupt ? interrupt->opStart("Texture map") : 1;
    if (!started) {
        interrupt->opEnd();
        return;
    }
    // A box may cover the whole input for every output pixel (corners that
    // fold the patch onto itself, a row or two of output): the samples are
    // charged to the cook's budget, and the interrupt is polled, every
    // so many samples as well as every 32 rows.
    UT_FrameBudget *budget = UTcookingBudget(interrupt);
    // One box's sample positions inside the input's reach, x and y.
    std::vector<float> xs, ys;
    if (myFilter) {
        xs.reserve(size_t(W) + 2);
        ys.reserve(size_t(H) + 2);
    }
    const long long chargeStride = 1 << 16;
    long long pending = 0;
    bool stopped = false;
    for (int j = 0; j < OH && !stopped; j++) {
        if ((j & 31) == 0 && interrupt && interrupt->opInterrupt())
            break;
        Out *orow = dst + size_t(j) * size_t(OW);
        Pos X, D;
        rowStart(j, X, D);
        if (!myFilter) {
            for (int i = 0; i < OW; i++, X.x += D.x, X.y += D.y) {
                const In *p = pixel(floorInt(X.x), floorInt(X.y));
                Out &o = orow[i];
                if (!p) {
                    o.r = o.g = o.b = o.a = 0;
                    continue;
                }
                o.r = OutC(COPconvertChannel<In, Out>(p->r));
                o.g = OutC(COPconvertChannel<In, Out>(p->g));
                o.b = OutC(COPconvertChannel<In, Out>(p->b));
                o.a = OutC(COPconvertChannel<In, Out>(p->a));
            }
            continue;
        }
        Pos Xn, Dn; // along row j + 1
        rowStart(j + 1, Xn, Dn);
        for (int i = 0; i < OW && !stopped; i++) {
            const Pos nextUp = {Xn.x + Dn.x, Xn.y + Dn.y};
            const float xmin = std::min(X.x, nextUp.x);
            const float xmax = std::max(X.x, nextUp.x);
            const float ymin = std::min(X.y, Xn.y);
            const float ymax = std::max(X.y, Xn.y);
            // Samples every 1 from the box's minimum while within it; only
            // those whose bilinear neighbours touch the input (-1 <= s < W)
            // add anything, the others count as transparent black.
            xs.clear();
            ys.clear();
            const long long nx = floatUnitSteps(xmin, xmax, -1.0f, float(W),
                                                [&](float v) { xs.push_back(v); });
            const long long ny = floatUnitSteps(ymin, ymax, -1.0f, float(H),
                                                [&](float v) { ys.push_back(v); });
            pending += (long long)xs.size() * (long long)ys.size();
            if (pending >= chargeStride) {
                if (budget && !budget->charge(pending)) {
                    UTaddError("Common", UT_ERR_TEXT, budget->refusal().c_str());
                    stopped = true;
                    break;
                }
                pending = 0;
                if (interrupt && interrupt->opInterrupt()) {
                    stopped = true;
                    break;
                }
            }
            long long sum[4] = {0, 0, 0, 0};
            for (const float sy : ys) {
                const int iy = floorInt(sy);
                const float fy = sy - float(iy);
                const int iy1 = iy == H - 1 ? iy : iy + 1;
                for (const float sx : xs) {
                    const int ix = floorInt(sx);
                    const float fx = sx - float(ix);
                    const int ix1 = ix == W - 1 ? ix : ix + 1;
                    if (ix >= 0 && iy >= 0 && ix1 < W && iy1 < H) {
                        // All four inside: no neighbour is black.
                        const In &p00 = src[size_t(iy) * W + ix];
                        const In &p10 = src[size_t(iy) * W + ix1];
                        const In &p01 = src[size_t(iy1) * W + ix];
                        const In &p11 = src[size_t(iy1) * W + ix1];
                        sum[0] += lerp2(p00.r, p10.r, p01.r, p11.r, fx, fy);
                        sum[1] += lerp2(p00.g, p10.g, p01.g, p11.g, fx, fy);
                        sum[2] += lerp2(p00.b, p10.b, p01.b, p11.b, fx, fy);
                        sum[3] += lerp2(p00.a, p10.a, p01.a, p11.a, fx, fy);
                        continue;
                    }
                    const In *p00 = pixel(ix, iy), *p10 = pixel(ix1, iy);
                    const In *p01 = pixel(ix, iy1), *p11 = pixel(ix1, iy1);
                    for (int c = 0; c < 4; c++)
                        sum[c] += lerp2(p00 ? chan(*p00, c) : 0,
                                        p10 ? chan(*p10, c) : 0,
                                        p01 ? chan(*p01, c) : 0,
                                        p11 ? chan(*p11, c) : 0, fx, fy);
                }
            }
            // The truncated averages: a double quotient is exact enough
            // (sums below 2^48, counts below 2^33) never to round a
            // fraction up to the next whole number.
            const double count = double(nx) * double(ny);
            Out &o = orow[i];
            o.r = OutC(COPconvertChannel<In, Out>(unsigned(double(sum[0]) / count)));
            o.g = OutC(COPconvertChannel<In, Out>(unsigned(double(sum[1]) / count)));
            o.b = OutC(COPconvertChannel<In, Out>(unsigned(double(sum[2]) / count)));
            o.a = OutC(COPconvertChannel<In, Out>(unsigned(double(sum[3]) / count)));
            X.x += D.x;
            X.y += D.y;
            Xn = nextUp;
        }
    }
    if (interrupt)
        interrupt->opEnd();
}

void COP_TextureMapEngine::apply(const IMG_Raster &in, IMG_Raster &out,
                                 UT_Interrupt *interrupt) const
{
    COPforDepths(in, out, [&](auto from, auto to) {
        mapRows<decltype(from), decltype(to)>(in, out, interrupt);
    });
}

// The operator ----------------------------------------------------------------

OP_TemplateChain *COP_Map::getTemplateChain()
{
    static OP_TemplateChain link = {mapTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Map::construct(OP_Network *net, const char *name,
                            OP_OperatorType *type)
{
    return new COP_Map(net, name, type);
}

COP_Map::COP_Map(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_GeometricBase(parent, name, type), myShapeIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myShapeIndex = pl->getParmIndex("shape");
}

const char *COP_Map::inputLabel(int index)
{
    return index == 0 ? "Texture Map Source" : nullptr;
}

short COP_Map::cornerPixel(float fraction, int side)
{
    const float v = std::trunc(fraction * float(side));
    if (!(v > -32768.0f))
        return v < 0 ? -32768 : 0; // NaN gives 0
    if (!(v < 32767.0f))
        return 32767;
    return short(v);
}

void COP_Map::computeResolution(OP_Context &ctx)
{
    COPresolutionFromSize(this, ctx, myShapeIndex < 0 ? -1 : myShapeIndex + MAP_SIZE);
}

void COP_Map::changed(OP_Node *source, int event, intptr_t data)
{
    if (event == OP_INPUT_CHANGED && myShapeIndex >= 0)
        COPcopyInputSize(this, myShapeIndex + MAP_SIZE);
    COP_Node::changed(source, event, data);
}

void COP_Map::setInputRequest(COP_Node *input, OP_Context &inputCtx,
                              OP_Context &ctx)
{
    if (!input || myShapeIndex < 0 ||
        !evalInt(myShapeIndex + MAP_FILTER, 0, ctx.time))
        return;
    if (std::max(inputCtx.xres, inputCtx.yres) <= std::max(myIconMaxW, myIconMaxH))
        return;
    // Filtering reads the input at full detail.
    OP_Context own = inputCtx.fresh(inputCtx.time);
    own.type = OP_DATA_IMAGE;
    input->getResolution(own);
    inputCtx.xres = own.xres;
    inputCtx.yres = own.yres;
}

void COP_Map::transformImage(IMG_Raster *in, IMG_Raster *out,
                             OP_Context &inputCtx)
{
    if (!in || !out || !out->getPixels() || myShapeIndex < 0)
        return;
    const float t = inputCtx.time;
    COP_TextureMapEngine engine;
    engine.setFilter(short(evalInt(myShapeIndex + MAP_FILTER, 0, t) != 0));
    const int W = in->getXres(), H = in->getYres();
    short c[4][2];
    for (int k = 0; k < 4; k++) {
        c[k][0] = cornerPixel(evalFloat(myShapeIndex + MAP_CORNER1 + k, 0, t), W);
        c[k][1] = cornerPixel(evalFloat(myShapeIndex + MAP_CORNER1 + k, 1, t), H);
    }
    engine.setCorners(c[0][0], c[0][1], c[1][0], c[1][1], c[3][0], c[3][1],
                      c[2][0], c[2][1]);
    UT_Interrupt *interrupt =
        inputCtx.interrupt;
    engine.apply(*in, *out, interrupt);
}
