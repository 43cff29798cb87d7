/*
 * Adds scaled copies of one raster to another in saturating integer arithmetic, at 8 or 16 bits a
 * channel. processImage reads the settings into members, cooks the control and brush inputs and
 * brings both to the output's depth; walk then turns control pixels into positions and strengths,
 * and print does the adding. Prints pile up on one output in row order, so a later one works on
 * pixels that earlier ones have changed. When print sets myStopped the walk ends, and what was
 * printed by then stays in the image.
 */
#include "cop/COP_Stamp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets of the parameters from `weight`.
enum StampParm { STAMP_WEIGHT = 0, STAMP_APPLY = 1, STAMP_ALPHA = 2 };

// What one brush adds (menu values of `apply`).
enum StampApply {
    // These values are positions in the applies menu of stampTemplates, and print compares the raw
    // menu value with them, so both lists must keep the same order.
    APPLY_RGB = 0,
    APPLY_SOURCE_RGB = 1,
    APPLY_SATURATION = 2,
    APPLY_VALUE = 3
};

// Builds the parameter rows once, in function statics, because the template chain keeps pointing
// at them after the call.
PRM_Template *stampTemplates()
{
    static PRM_Name weight("weight", "Weight");
    static PRM_Name apply("apply", "Application");
    static PRM_Name alpha("alpha", "Apply to alpha");
    static PRM_Name applies[] = {PRM_Name("rgb", "Stamp RGB"),
                                 PRM_Name("srcrgb", "Source RGB"),
                                 PRM_Name("sat", "Saturation"),
                                 PRM_Name("val", "Value"), PRM_Name()};
    static PRM_ChoiceList applyMenu(PRM_CHOICELIST_SINGLE, applies);
    // The first 3 is the number of rows in the "Stamp" folder; adding a row there means raising
    // it.
    static PRM_Default folders[2] = {PRM_Default(3, "Stamp"),
                                     PRM_Default(3, "Frame")};
    // After the switcher the rows must stand in the order of StampParm: only `weight` is looked up
    // by name, the other two are reached by adding an offset to its index. The empty template ends
    // the list.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &weight, PRMhalfDefaults, nullptr,
                     &PRMrange28),
        PRM_Template(PRM_WORD_MENU, 1, &apply, PRMzeroDefaults, &applyMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &alpha, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// Lets walk and print be written once for both pixel types. FULL is the largest channel value;
// SHIFT scales a product back by 256 or 65536 instead of FULL, which is cheap but rounds down: 255
// * 255 >> 8 is 254, not 255.
template <typename P> struct StampDepth;
template <> struct StampDepth<UT_RGBA> {
    static constexpr int64_t FULL = 255;
    static constexpr int SHIFT = 8;
    static UT_RGBA *pixels(const IMG_Raster *r) { return r->getRaster(); }
    static void toRGBA(const UT_HSVA16 &h, UT_RGBA &p) { h.getRGBA(p); }
};
template <> struct StampDepth<UT_RGBA16> {
    static constexpr int64_t FULL = 65535;
    static constexpr int SHIFT = 16;
    static UT_RGBA16 *pixels(const IMG_Raster *r) { return r->getRaster16(); }
    static void toRGBA(const UT_HSVA16 &h, UT_RGBA16 &p) { h.getRGBA16(p); }
};

// Products of a channel, a strength and another channel, wide enough for
// any strength the walk hands out.
typedef __int128 StampWide;

// Clamps before the value is narrowed to a channel. Without it 200 + 98 = 298 would wrap round to
// 42 in 8 bits.
inline int64_t stampLimit(StampWide v, int64_t full)
{
    return v < 0 ? 0 : v > full ? full : int64_t(v);
}

// A copy of image at depth, or image itself when it has that depth
// already; null (with an error) when the copy passes the memory budget.
const IMG_Raster *stampAtDepth(const IMG_Raster *image, int depth,
                               std::unique_ptr<IMG_Raster> &holder)
{
    // The result is borrowed in both cases, from image here or from holder below, so the caller
    // must keep the two alive while it uses the pointer.
    if (image->getDepth() == depth)
        return image;
    if (!COP_Node::checkRasterBudget(image->getXres(), image->getYres(),
                                     depth))
        return nullptr;
    holder = std::make_unique<IMG_Raster>(*image);
    holder->setDepth(depth);
    return holder.get();
}

} // namespace

OP_TemplateChain *COP_Stamp::getTemplateChain()
{
    static OP_TemplateChain link = {stampTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Stamp::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Stamp(net, name, type);
}

COP_Stamp::COP_Stamp(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_FilterBase(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("weight") : -1)
{
}

// Adds one brush to out, clipped to its borders. P must match the depth of both rasters, because
// their pixels are read through typed pointers, and (X, Y) must lie inside out, because the centre
// pixel is read before any clipping.
template <typename P>
void COP_Stamp::print(IMG_Raster *out, const IMG_Raster *brush, int X, int Y,
                      int64_t w)
{
    typedef StampDepth<P> D;
    typedef decltype(P::r) C;
    const int64_t full = D::FULL;
    const int sh = D::SHIFT;
    const int Wo = out->getXres(), Ho = out->getYres();
    const int Wb = brush->getXres(), Hb = brush->getYres();
    P *o = D::pixels(out);
    const P *b = D::pixels(brush);
    // Copied before the loop, which soon writes to this very pixel. A reference would make the
    // source colour change halfway through the brush. It does include what earlier brushes added
    // here.
    const P centre = o[size_t(Y) * Wo + X];
    // The brush rows and columns that land on the output.
    const int x0 = X - Wb / 2, y0 = Y - Hb / 2;
    // The ranges are in brush coordinates. A brush 5 wide at X = 1 has x0 = -1, so i0 = 1 and, on
    // an output 10 wide, i1 = 5: brush columns 1 to 4 land on output columns 0 to 3.
    const int i0 = std::max(0, -x0), i1 = std::min(Wb, Wo - x0);
    const int j0 = std::max(0, -y0), j1 = std::min(Hb, Ho - y0);
    if (i0 >= i1 || j0 >= j1)
        return;
    // The clipped area is charged before a pixel is written, so a refused brush leaves no partial
    // print.
    if (myBudget && !myBudget->charge(int64_t(i1 - i0) * (j1 - j0))) {
        myStopped = true;
        return;
    }
    for (int j = j0; j < j1; j++) {
        // Polled on every eighth row. A brush of fewer than eight rows never gets here, and relies
        // on the poll in walk.
        if (((j - j0) & 7) == 7 && myBoss && myBoss->opInterrupt()) {
            myStopped = true;
            return;
        }
        P *orow = o + size_t(y0 + j) * Wo + x0;
        const P *brow = b + size_t(j) * Wb;
        for (int i = i0; i < i1; i++) {
            P &p = orow[i];
            const P &q = brow[i];
            switch (myApply) {
            case APPLY_SOURCE_RGB: {
                // The centre colour is scaled by the strength and then by the brush's alpha; the
                // brush's own colour plays no part. In 8 bits, a centre of 200 with w = 127 and
                // q.a = 255 gives 200 * 127 >> 8 = 99, then 99 * 255 >> 8 = 98 to add.
                auto add = [&](StampWide c) {
                    return (((c * w) >> sh) * StampWide(q.a)) >> sh;
                };
                p.r = C(stampLimit(StampWide(p.r) + add(centre.r), full));
                p.g = C(stampLimit(StampWide(p.g) + add(centre.g), full));
                p.b = C(stampLimit(StampWide(p.b) + add(centre.b), full));
                if (!myKeepAlpha)
                    p.a = C(stampLimit(StampWide(p.a) + add(centre.a), full));
                break;
            }
            case APPLY_SATURATION:
            case APPLY_VALUE: {
                // Saturation runs to 32767 and value to 65535 at both depths, so the brush's alpha
                // is first scaled to that range and then by w. In 8 bits, q.a = 255 becomes 32639
                // for saturation, and w = 127 makes that 16192.
                UT_HSVA16 h;
                h.setFromRGBA(p);
                const P before = p;
                if (myApply == APPLY_SATURATION)
                    h.s = (unsigned short)stampLimit(
                        StampWide(h.s) +
                            ((((StampWide(q.a) * 32767) >> sh) * w) >> sh),
                        32767);
                else
                    h.v = (unsigned short)stampLimit(
                        StampWide(h.v) +
                            ((((StampWide(q.a) * 65535) >> sh) * w) >> sh),
                        65535);
                D::toRGBA(h, p);
                // Both of these modes leave alpha as it was, whatever myKeepAlpha says.
                p.a = before.a;
                break;
            }
            // Plain RGB, which also takes any menu value not listed above.
            default:
                p.r = C(stampLimit(StampWide(p.r) + ((StampWide(q.r) * w) >> sh),
                                   full));
                p.g = C(stampLimit(StampWide(p.g) + ((StampWide(q.g) * w) >> sh),
                                   full));
                p.b = C(stampLimit(StampWide(p.b) + ((StampWide(q.b) * w) >> sh),
                                   full));
                if (!myKeepAlpha)
                    p.a = C(stampLimit(
                        StampWide(p.a) + ((StampWide(q.a) * w) >> sh), full));
                break;
            }
        }
    }
}

template <typename P>
bool COP_Stamp::walk(IMG_Raster *out, const IMG_Raster *control,
                     const IMG_Raster *brush)
{
    const int Wc = control->getXres(), Hc = control->getYres();
    const int Wo = out->getXres(), Ho = out->getYres();
    const P *c = StampDepth<P>::pixels(control);
    const double weight = double(myWeight);
    // Every strength from 2^54 on saturates any channel a non-zero term
    // adds to (and leaves a zero term zero), so the strength is kept there:
    // the products below, taken 128 bits wide, then never overflow.
    const double strongest = 4611686018427387904.0; // 2^62, before the shift
    for (int y = 0; y < Hc && !myStopped; y++) {
        if ((y & 7) == 0 && myBoss && myBoss->opInterrupt())
            return false;
        // Maps the middle of a control pixel to the output. With 4 control rows on 100 output
        // rows, rows 0 and 3 give 12 and 87. As y + 0.5 stays below Hc, Y stays below Ho, which
        // print depends on.
        const int Y = int((double(y) + 0.5) * Ho / Hc);
        for (int x = 0; x < Wc && !myStopped; x++) {
            const int X = int((double(x) + 0.5) * Wo / Wc);
            const int64_t a = c[size_t(y) * Wc + x].a;
            // The cap comes before the conversion, since a double beyond the range of int64_t has
            // no defined result. In 8 bits, alpha 255 at weight 0.5 gives 32512, and >> 8 leaves
            // 127, about half of full strength.
            const int64_t w =
                int64_t(std::min(std::trunc(double(a) * weight * 255.0), strongest)) >> 8;
            if (std::is_same<P, UT_RGBA16>::value)
                stampBrush16(out, brush, X, Y, w);
            else
                stampBrush8(out, brush, X, Y, w);
        }
    }
    return !myStopped;
}

bool COP_Stamp::stamp8(IMG_Raster *out, const IMG_Raster *control,
                       const IMG_Raster *brush)
{
    return walk<UT_RGBA>(out, control, brush);
}

bool COP_Stamp::stamp16(IMG_Raster *out, const IMG_Raster *control,
                        const IMG_Raster *brush)
{
    return walk<UT_RGBA16>(out, control, brush);
}

void COP_Stamp::stampBrush8(IMG_Raster *out, const IMG_Raster *brush, int x,
                            int y, int64_t w)
{
    print<UT_RGBA>(out, brush, x, y, w);
}

void COP_Stamp::stampBrush16(IMG_Raster *out, const IMG_Raster *brush, int x,
                             int y, int64_t w)
{
    print<UT_RGBA16>(out, brush, x, y, w);
}

void COP_Stamp::processImage(IMG_Raster *image, OP_Context &ctx)
{
    COP_Node *back = copInput(0);
    COP_Node *controlNode = copInput(1);
    COP_Node *brushNode = copInput(2);
    // Without its control or brush the background passes on unchanged.
    if (myParmBase < 0 || !image || !image->getPixels() || !back ||
        !controlNode || !brushNode)
        return;
    const float t = ctx.time;
    const float weight = evalFloat(myParmBase + STAMP_WEIGHT, 0, t);
    // A negative, infinite or undefined weight counts as 0, so the strengths are never negative.
    myWeight = std::isfinite(weight) && weight > 0 ? weight : 0.0f;
    myApply = evalInt(myParmBase + STAMP_APPLY, 0, t);
    myKeepAlpha = evalInt(myParmBase + STAMP_ALPHA, 0, t);

    // The sizes the three inputs would make for the request.
    OP_Context r0(ctx), r1(ctx), r2(ctx);
    r0.type = r1.type = r2.type = OP_DATA_IMAGE;
    back->getResolution(r0);
    controlNode->getResolution(r1);
    brushNode->getResolution(r2);
    const int W0 = r0.xres, H0 = r0.yres;
    // W0 and H0 are divisors below, so an empty background has to leave here.
    if (W0 <= 0 || H0 <= 0 || r1.xres <= 0 || r1.yres <= 0 || r2.xres <= 0 ||
        r2.yres <= 0)
        return;

    // The control image at its own size, copied at the output's depth.
    OP_Context cctx(ctx);
    cctx.type = OP_DATA_IMAGE;
    cctx.xres = r1.xres;
    cctx.yres = r1.yres;
    COPsetBand(cctx, 0, 0);
    IMG_Raster *controlImage = nullptr;
    if (controlNode->cook(cctx))
        controlImage =
            static_cast<IMG_Raster *>(controlNode->findCachedData(cctx));
    if (!controlImage || !controlImage->getPixels())
        return;
    // Checked before the copy is made, as the copy is what takes the memory. Converting a copy
    // leaves the control node's cached raster at its own depth.
    if (!checkRasterBudget(controlImage->getXres(), controlImage->getYres(),
                           image->getDepth()))
        return;
    IMG_Raster control(*controlImage);
    control.setDepth(image->getDepth());

    // The brush keeps its size relative to the background.
    const int64_t bw = int64_t(r2.xres) * ctx.xres / W0;
    // Worked in 64 bits and rounded down. A brush 64 wide on a background 640 wide, asked for at
    // 320, becomes 32; one that shrinks to 0 prints nothing.
    const int64_t bh = int64_t(ctx.yres) * r2.yres / H0;
    // Done ahead of the size test, so the result is marked as time dependent even if the brush
    // turns out too small to print.
    for (COP_Node *in : {controlNode, brushNode})
        if (in->flags().timeDependent) {
            ctx.flags |= OP_CONTEXT_TIMEDEP;
            flags().timeDependent = 1;
        }
    // The upper bound keeps the int16_t casts below from changing the size.
    if (bw <= 0 || bh <= 0 || bw > 32767 || bh > 32767)
        return;
    OP_Context bctx(ctx);
    bctx.type = OP_DATA_IMAGE;
    bctx.xres = int16_t(bw);
    bctx.yres = int16_t(bh);
    COPsetBand(bctx, 0, 0);
    IMG_Raster *brushImage = nullptr;
    if (brushNode->cook(bctx))
        brushImage = static_cast<IMG_Raster *>(brushNode->findCachedData(bctx));
    if (!brushImage || !brushImage->getPixels())
        return;
    std::unique_ptr<IMG_Raster> converted;
    const IMG_Raster *brush =
        stampAtDepth(brushImage, image->getDepth(), converted);
    if (!brush)
        return;

    // Called outside a cook, the request may carry no interrupt.
    myBoss = ctx.interrupt;
    if (myBoss)
        myBoss->opStart("Stamp");
    myBudget = ctx.cookingBudget();
    myStopped = false;
    // Depth 1 means 16-bit channels. Control and brush have this depth too by now, as the typed
    // pixel access needs.
    if (image->getDepth() == 1)
        stamp16(image, &control, brush);
    else
        stamp8(image, &control, brush);
    if (myBudget && myBudget->isExceeded())
        UTaddError("Common", UT_ERR_TEXT, myBudget->refusal().c_str());
    // No return may be added between opStart and here, or the operation would stay open.
    if (myBoss)
        myBoss->opEnd();
    // Both pointers came with this request and must not outlive it. print and walk test them for
    // null.
    myBoss = nullptr;
    myBudget = nullptr;
}
