/*
 * Spreads a glow outward from the shape found in a matte's alpha. processImage reads the
 * parameters, cooks the matte and colour inputs, brings them to the image's depth and has the
 * rolloff table built; glowPass then finds the nearest shape pixel for each image pixel and weighs
 * the glow by the table entry for that offset. The rolloff is a user expression in $DIST, which
 * timedVariable answers from myRolloff. The table must be built for the same width that glowPass
 * receives, since both the weights and their indexing depend on it.
 */
#include "cop/COP_GlowEdge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "img/IMG_AlphaSpans.h"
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

// Offsets of the parameters from `filter`.
enum GlowParm {
    // Parameters are read as myParmBase plus one of these, so the values must follow the order of
    // the entries in glowTemplates, starting at the filter entry after the switcher.
    GLOW_FILTER = 0,
    GLOW_WIDTH = 1,
    GLOW_FUNCTION = 2,
    GLOW_SHAPE = 3,
    GLOW_THRESH = 4,
    GLOW_LOOKUP = 5,
    GLOW_SOFTEN = 6,
    GLOW_TYPE = 7,
    GLOW_ALPHA = 8,
    GLOW_FULLGLOW = 9
};

// Menu values.
enum GlowLookup { LOOKUP_IMAGE = 0, LOOKUP_MATTE = 1, LOOKUP_HRAMP = 2 };
enum GlowType { TYPE_RGB = 0, TYPE_VALUE = 1 };
// The values are positions in the alphas menu. Glow adds to the alpha, no glow leaves it alone,
// and generate replaces it with the glow strength.
enum GlowAlpha { ALPHA_GLOW = 0, ALPHA_NOGLOW = 1, ALPHA_GENERATE = 2 };

// The filter-kernel marker word of `filter` (an integer kept out of the
// dialog).
const unsigned theGlowFilterWord = 0x10000302;

PRM_Template *glowTemplates()
{
    // The names, menus and defaults are static because the static table returned below is given
    // their addresses.
    static PRM_Name filter("filter", "");
    static PRM_Name width("width", "Width (pixels)");
    static PRM_Name function("function", "Rolloff function");
    static PRM_Name shape("shape", "Shape");
    static PRM_Name thresh("thresh", "Threshold");
    static PRM_Name lookup("lookup", "Color lookup");
    static PRM_Name soften("soften", "Soften (pixels)");
    static PRM_Name type("type", "Glow type");
    static PRM_Name alpha("alpha", "Alpha");
    static PRM_Name fullglow("fullglow", "Glow within shape");
    // The first string of each pair is the expression itself, the second its label. The cosines
    // count in degrees: at $DIST 0.5 the half cosine gives cos(90) * 0.5 + 0.5 = 0.5.
    static PRM_Name functions[] = {
        PRM_Name("1 - $DIST", "Linear"),
        PRM_Name("cos($DIST * 180) * 0.5 + 0.5", "Half cosine"),
        PRM_Name("cos($DIST * 90)", "Quarter cosine"),
        PRM_Name("sqrt(1 - $DIST * $DIST)", "Quarter circle"),
        PRM_Name()};
    static PRM_Name lookups[] = {PRM_Name("image", "Image relative"),
                                 PRM_Name("matte", "Matte relative"),
                                 PRM_Name("hramp", "Horizontal ramp"),
                                 PRM_Name()};
    static PRM_Name types[] = {PRM_Name("rgb", "RGB glow"),
                               PRM_Name("val", "Value scale"), PRM_Name()};
    static PRM_Name alphas[] = {PRM_Name("glow", "Glow"),
                                PRM_Name("noglow", "No glow"),
                                PRM_Name("genglow", "Generate glow matte"),
                                PRM_Name()};
    static PRM_ChoiceList functionMenu(PRM_CHOICELIST_REPLACE, functions);
    static PRM_ChoiceList lookupMenu(PRM_CHOICELIST_SINGLE, lookups);
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, types);
    static PRM_ChoiceList alphaMenu(PRM_CHOICELIST_SINGLE, alphas);
    static PRM_Default linear(0.0f, "1 - $DIST");
    // Each number is how many parameters the folder takes, in table order. The first three folders
    // use up the 10 entries after the switcher (4 + 1 + 5), so the 3 of "Frame" come from the base
    // chain that follows. A new entry here needs its folder's count raised.
    static PRM_Default folders[4] = {
        PRM_Default(4, "Function"), PRM_Default(1, "Alpha matte"),
        PRM_Default(5, "Color"), PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders),
        PRM_Template(theGlowFilterWord, 1, &filter, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &width, PRMtenDefaults, nullptr, &PRMrange9),
        PRM_Template(PRM_WORD_STRING, 1, &function, &linear, &functionMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &shape, PRMtwoDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_FLOAT, 1, &thresh, PRMoneDefaults, nullptr,
                     &PRMrange23),
        PRM_Template(PRM_WORD_MENU, 1, &lookup, PRMzeroDefaults, &lookupMenu),
        PRM_Template(PRM_WORD_INT, 1, &soften, PRMzeroDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_MENU, 1, &type, PRMzeroDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &alpha, PRMzeroDefaults, &alphaMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fullglow, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// Channel access at either depth.
template <typename P> struct GlowDepth;
template <> struct GlowDepth<UT_RGBA> {
    static constexpr int64_t FULL = 255;
    // Brings alpha times table weight back to the weight's scale, where 32768 would be 1. Alpha
    // 255 with weight 32767 gives 8355585 >> 8 = 32639, a little under full strength.
    static constexpr int SHIFT = 8;
    static UT_RGBA *pixels(IMG_Raster *r) { return r->getRaster(); }
    static const UT_RGBA *pixels(const IMG_Raster *r) { return r->getRaster(); }
};
template <> struct GlowDepth<UT_RGBA16> {
    static constexpr int64_t FULL = 65535;
    static constexpr int SHIFT = 16;
    static UT_RGBA16 *pixels(IMG_Raster *r) { return r->getRaster16(); }
    static const UT_RGBA16 *pixels(const IMG_Raster *r)
    {
        return r->getRaster16();
    }
};

inline int64_t glowClamp(int64_t v, int64_t full)
{
    return v < 0 ? 0 : v > full ? full : v;
}

// The box averages of the colour source that the soften option reads: for
// every pixel the channel sums over the square of half side sw around it,
// clipped to the image, divided by the pixels counted (integer division).
// With a qualifying mask only the pixels whose matte alpha lies in the
// threshold range count, and a square without any gives 0.
template <typename P>
void glowBoxAverage(const IMG_Raster *src, const IMG_Raster *mask, int64_t lo,
                    int sw, std::vector<P> &out, UT_Interrupt *boss)
{
    // Works with running sums: moving the square by one row or column adds the line that enters
    // and subtracts the one that leaves, so the cost per pixel does not grow with sw.
    const int W = src->getXres(), H = src->getYres();
    const P *s = GlowDepth<P>::pixels(src);
    const P *m = mask ? GlowDepth<P>::pixels(mask) : nullptr;
    // The zero fill is the result for squares without a counted pixel, and for rows left over
    // after an interrupt.
    out.assign(size_t(W) * H, P{0, 0, 0, 0});
    // Column sums of the rows within the square of the current row.
    std::vector<int64_t> column(size_t(W) * 5, 0);
    // Adds or removes one row, by sign. Rows outside the image are ignored, which clips the
    // square. The mask test is the same both ways, so a row takes out exactly what it put in. The
    // mask is indexed with the source's width and must have its size.
    auto addRow = [&](int y, int sign) {
        if (y < 0 || y >= H)
            return;
        const P *row = s + size_t(y) * W;
        for (int x = 0; x < W; x++) {
            if (m && int64_t(m[size_t(y) * W + x].a) < lo)
                continue;
            int64_t *c = &column[size_t(x) * 5];
            c[0] += sign * int64_t(row[x].r);
            c[1] += sign * int64_t(row[x].g);
            c[2] += sign * int64_t(row[x].b);
            c[3] += sign * int64_t(row[x].a);
            // The fifth sum counts the pixels and becomes the divisor.
            c[4] += sign;
        }
    };
    // Loads all but the last row of the first square; the main loop adds that one. With sw 1 and
    // three rows, row 0 is loaded here, y = 0 adds row 1, y = 1 adds row 2, and y = 2 removes row
    // 0.
    for (int y = 0; y < std::min(sw, H); y++)
        addRow(y, 1);
    for (int y = 0; y < H; y++) {
        if ((y & 15) == 0 && boss && boss->opInterrupt())
            return;
        addRow(y + sw, 1);
        addRow(y - sw - 1, -1);
        int64_t sum[5] = {0, 0, 0, 0, 0};
        auto addColumn = [&](int x, int sign) {
            if (x < 0 || x >= W)
                return;
            for (int k = 0; k < 5; k++)
                sum[k] += sign * column[size_t(x) * 5 + k];
        };
        // The same sliding scheme across the row, now over column sums; sum starts from zero on
        // each row.
        for (int x = 0; x < std::min(sw, W); x++)
            addColumn(x, 1);
        for (int x = 0; x < W; x++) {
            addColumn(x + sw, 1);
            addColumn(x - sw - 1, -1);
            P &o = out[size_t(y) * W + x];
            // Guards the divisions below against a square in which the mask let nothing count.
            if (sum[4] <= 0)
                continue;
            typedef decltype(o.r) C;
            o.r = C(sum[0] / sum[4]);
            o.g = C(sum[1] / sum[4]);
            o.b = C(sum[2] / sum[4]);
            o.a = C(sum[3] / sum[4]);
        }
    }
}

} // namespace

OP_TemplateChain *COP_GlowEdge::getTemplateChain()
{
    static OP_TemplateChain link = {glowTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_VariableChain *COP_GlowEdge::getVariableChain()
{
    // Makes $DIST known to this node's expressions; the code COP_VAR_DIST comes back as the index
    // in timedVariable. The null entry ends the list.
    static const OP_LocalVariable vars[] = {{"DIST", COP_VAR_DIST, 0},
                                            {nullptr, 0, 0}};
    static OP_VariableChain link = {vars, COP_Node::getBaseVariableChain()};
    return &link;
}

OP_Node *COP_GlowEdge::construct(OP_Network *net, const char *name,
                                 OP_OperatorType *type)
{
    return new COP_GlowEdge(net, name, type);
}

// myRolloff's initializer reads myParmBase, so myParmBase must be declared before it in the class:
// members are initialized in declaration order. A missing "filter" parameter leaves -1, which the
// other methods test for.
COP_GlowEdge::COP_GlowEdge(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_FilterBase(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("filter") : -1),
      myRolloff(this, myParmBase + GLOW_FUNCTION, false)
{
}

float COP_GlowEdge::timedVariable(int index, const OP_Context &request)
{
    // The distance changes from one table entry to the next, so it is asked of myRolloff at the
    // moment the expression needs it.
    if (index == COP_VAR_DIST)
        return myRolloff.getDistance();
    return COP_FilterBase::timedVariable(index, request);
}

void COP_GlowEdge::changed(OP_Node *source, int event, intptr_t data)
{
    // An edited rolloff expression makes the table stale. Without the test for a negative base, -1
    // + 2 would match a change to parameter 1.
    if (event == OP_PARM_CHANGED && myParmBase >= 0 &&
        data == myParmBase + GLOW_FUNCTION)
        myRolloff.invalidate();
    COP_FilterBase::changed(source, event, data);
}

int COP_GlowEdge::getFilterWidth(float time)
{
    return myParmBase < 0 ? 0 : evalInt(myParmBase + GLOW_WIDTH, 0, time);
}

const float *COP_GlowEdge::getFilterKernel(float time)
{
    const int n = getFilterWidth(time);
    // The table has to be built before the kernel is asked for, as getShape and kernel below read
    // the state it leaves in myRolloff.
    if (n <= 0 || !buildTable(n, time, nullptr))
        return nullptr;
    return myRolloff.kernel(n, myRolloff.getShape());
}

float COP_GlowEdge::rolloff(int dx, int dy, int w, float s)
{
    return myRolloff.value(dx, dy, w, s);
}

int COP_GlowEdge::buildTable(int w, float time, UT_Interrupt *interrupt)
{
    if (myParmBase < 0)
        return 0;
    // The shape is evaluated at the cook's time, so an animated shape gives each frame its own
    // table. Weights are scaled to 32767, which the 15-bit shifts in glowPass count on.
    const float s = evalFloat(myParmBase + GLOW_SHAPE, 0, time);
    // A rolloff that fails to evaluate weighs by whatever the evaluator
    // answered for it; the cook goes on without an error.
    return myRolloff.build(std::max(w, 0), s, 32767.0f, false, interrupt);
}

namespace {

// Parameter values taken once per cook, so the pixel loop evaluates no parameters. The width w is
// in pixels of the requested image, after any scaling.
struct GlowSettings {
    int w;
    int lookup, type, alphaMode, fullglow, soften;
    float thresh;
};

// One glow pass at one depth.
template <typename P>
void glowPass(IMG_Raster *image, const IMG_Raster *matte,
              const IMG_Raster *color, const GlowSettings &s,
              const int32_t *table, UT_Interrupt *boss, COP_Node *node)
{
    typedef GlowDepth<P> D;
    const int64_t full = D::FULL;
    const int W = image->getXres(), H = image->getYres();
    // The side of the square weight table, with the zero offset in the middle: width 10 gives 21 x
    // 21 entries and the centre at 10 * 21 + 10 = 220.
    const int n = 2 * s.w + 1;
    const int w = s.w;
    // The threshold becomes the lowest alpha that counts as shape: 0.5 at 8 bits is trunc(127.5) =
    // 127, and 1 is 255, only fully opaque pixels. NaN or infinity gives 0.
    const double tr = std::trunc(double(s.thresh) * double(full));
    const int64_t R = glowClamp(std::isfinite(tr) ? int64_t(tr) : 0, full);

    P *out = D::pixels(image);
    const P *M = D::pixels(matte);
    const P *C = D::pixels(color);
    const int Cw = color->getXres(), Ch = color->getYres();
    // The colour source may differ in size from the image; positions beyond it repeat its border
    // pixels.
    auto colorAt = [&](int x, int y) -> const P & {
        x = std::min(std::max(x, 0), Cw - 1);
        y = std::min(std::max(y, 0), Ch - 1);
        return C[size_t(y) * Cw + x];
    };

    // The box averages the soften option reads, made once.
    std::vector<P> soft;
    // The ramp lookup reads single colours along a row, so softening is ignored for it.
    const bool softened =
        s.soften > 0 && (s.lookup == LOOKUP_IMAGE || s.lookup == LOOKUP_MATTE);
    if (softened) {
        // Counts the two buffers glowBoxAverage allocates, one pixel per colour pixel and five
        // sums per column. Keep the two in step.
        if (!UT_MemoryBudget::allows(double(Cw) * Ch * sizeof(P) +
                                     double(Cw) * 5 * sizeof(int64_t))) {
            UTaddError("COP", COP_ERR_MEMORY, node->getFullPathText());
            return;
        }
        // The matte serves as mask with the colour's indexing, so unequal sizes end the pass here
        // with the image untouched.
        if (s.lookup == LOOKUP_MATTE && (matte->getXres() != Cw ||
                                         matte->getYres() != Ch))
            return;
        // The half side is held to the longer side of the colour image. A larger square would
        // cover no more pixels, and x + sw could overflow.
        glowBoxAverage<P>(color, s.lookup == LOOKUP_MATTE ? matte : nullptr,
                          R, std::min(s.soften, std::max(Cw, Ch)), soft,
                          boss);
    }
    auto softAt = [&](int x, int y) -> const P & {
        x = std::min(std::max(x, 0), Cw - 1);
        y = std::min(std::max(y, 0), Ch - 1);
        return soft[size_t(y) * Cw + x];
    };

    // The nearest shape pixel of every pixel within the width.
    IMG_AlphaSpans spans(matte, int(R), int(full));
    if (!spans.prepareSearch(w))
        return;
    for (int y = 0; y < H; y++) {
        if ((y & 15) == 0 && boss && boss->opInterrupt())
            break;
        P *row = out + size_t(y) * W;
        for (int x = 0; x < W; x++) {
            P &p = row[x];
            int ex, ey;
            float d;
            // No shape within reach: the colour stays, but the alpha is cleared in both modes that
            // write alpha, even where the input was opaque.
            if (!spans.findNearest(x, y, float(w), &ex, &ey, &d, -1.0f)) {
                if (s.alphaMode != ALPHA_NOGLOW)
                    p.a = 0;
                continue;
            }
            // A shape pixel is its own nearest pixel. Unless the glow is wanted within the shape
            // it keeps its colour, and a generated matte gets 0 there.
            if (!s.fullglow && ex == x && ey == y) {
                if (s.alphaMode == ALPHA_GENERATE)
                    p.a = 0;
                continue;
            }
            const int64_t alphaM = M[size_t(ey) * W + ex].a;
            // The offset to the shape pixel, moved by w to start at 0, selects the weight. With w
            // 10, pixel (50, 40) and shape pixel (53, 36) the index is 6 * 21 + 13 = 139. The
            // search radius w keeps both parts within the table.
            const int64_t g =
                (alphaM * table[size_t(ey - y + w) * n + size_t(ex - x + w)]) >>
                D::SHIFT;
            P c;
            switch (s.lookup) {
            case LOOKUP_MATTE:
                // Reads the colour at the shape pixel, so the edge's own colour is carried
                // outward; the image lookup below reads it at the glowing pixel.
                c = softened ? softAt(ex, ey) : colorAt(ex, ey);
                break;
            case LOOKUP_HRAMP: {
                // The glow strength picks the column: weak glow reads near the left end of row 0,
                // strong glow further right, held to the last column.
                int64_t k = (g * W) >> 15;
                k = k < 0 ? 0 : k > Cw - 1 ? Cw - 1 : k;
                c = colorAt(int(k), 0);
                break;
            }
            // Menu values outside the list are treated as the image lookup.
            default:
                c = softened ? softAt(x, y) : colorAt(x, y);
                break;
            }
            typedef decltype(p.r) Ch16;
            if (s.type == TYPE_VALUE) {
                UT_HSVA16 hp, hc;
                hp.setFromRGBA(p);
                hc.setFromRGBA(c);
                // Raises only the value, leaving hue and saturation. The sum is made in 16-bit HSV
                // at either depth, hence the limit 65535 and not full.
                hp.v = (unsigned short)glowClamp(
                    int64_t(hp.v) + ((int64_t(hc.v) * g) >> 15), 65535);
                // The alpha is put back after the conversion, so that only the alpha mode below
                // decides it.
                const auto a = p.a;
                if constexpr (sizeof(P) == sizeof(UT_RGBA))
                    hp.getRGBA(p);
                else
                    hp.getRGBA16(p);
                p.a = a;
            } else {
                // Adds the colour weighted by g / 32768: 100 plus 200 at g 16384 gives 200. The
                // 64-bit sum is limited before it is narrowed, so bright areas saturate instead of
                // wrapping.
                p.r = Ch16(glowClamp(int64_t(p.r) + ((int64_t(c.r) * g) >> 15),
                                     full));
                p.g = Ch16(glowClamp(int64_t(p.g) + ((int64_t(c.g) * g) >> 15),
                                     full));
                p.b = Ch16(glowClamp(int64_t(p.b) + ((int64_t(c.b) * g) >> 15),
                                     full));
            }
            if (s.alphaMode == ALPHA_GLOW)
                p.a = Ch16(glowClamp(int64_t(p.a) + ((int64_t(c.a) * g) >> 15),
                                     full));
            else if (s.alphaMode == ALPHA_GENERATE)
                p.a = Ch16(glowClamp((g * full) >> 15, full));
        }
    }
}

} // namespace

void COP_GlowEdge::processImage(IMG_Raster *image, OP_Context &ctx)
{
    if (myParmBase < 0 || !image || !image->getPixels())
        return;
    const float t = ctx.time;
    GlowSettings s;
    s.w = evalInt(myParmBase + GLOW_WIDTH, 0, t);
    COP_Node *main = copInput(0);
    COP_Node *matteNode = copInput(1);
    COP_Node *colorNode = copInput(2);
    // Without its side inputs the image passes on unchanged.
    if (s.w <= 0 || !main || !matteNode || !colorNode)
        return;
    s.lookup = evalInt(myParmBase + GLOW_LOOKUP, 0, t);
    s.type = evalInt(myParmBase + GLOW_TYPE, 0, t);
    s.alphaMode = evalInt(myParmBase + GLOW_ALPHA, 0, t);
    s.fullglow = evalInt(myParmBase + GLOW_FULLGLOW, 0, t);
    s.soften = std::max(0, evalInt(myParmBase + GLOW_SOFTEN, 0, t));
    s.thresh = evalFloat(myParmBase + GLOW_THRESH, 0, t);

    // The matte and the colour source at the same size, time and depth.
    OP_Context side(ctx);
    side.type = OP_DATA_IMAGE;
    IMG_Raster *images[2] = {nullptr, nullptr};
    COP_Node *nodes[2] = {matteNode, colorNode};
    for (int i = 0; i < 2; i++) {
        // Cooking comes first, since the raster is then looked up in the node's cache with the
        // same context.
        if (nodes[i]->needToCook(side))
            nodes[i]->cook(side);
        images[i] = static_cast<IMG_Raster *>(nodes[i]->findCachedData(side));
        // An animated side input makes this node's result depend on time as well. It is recorded
        // before the raster is tested, so it holds even when the cook ends there.
        if (nodes[i]->flags().timeDependent) {
            ctx.flags |= OP_CONTEXT_TIMEDEP;
            flags().timeDependent = 1;
        }
        if (!images[i] || !images[i]->getPixels())
            return;
    }
    IMG_Raster *matte = images[0], *color = images[1];
    // glowPass indexes the matte with the image's width, so their sizes must match. The colour
    // only has to be non-empty, because its reads are held to its borders.
    if (matte->getXres() != image->getXres() ||
        matte->getYres() != image->getYres() || color->getXres() <= 0 ||
        color->getYres() <= 0)
        return;
    // Both are read at the image's depth.
    std::unique_ptr<IMG_Raster> converted[2];
    for (int i = 0; i < 2; i++) {
        if (images[i]->getDepth() == image->getDepth())
            continue;
        if (!checkRasterBudget(images[i]->getXres(), images[i]->getYres(),
                               image->getDepth()))
            return;
        // The conversion works on a copy because the raster came from the side node's cache.
        // converted owns the copies until the method returns; images holds plain pointers to them.
        converted[i] = std::make_unique<IMG_Raster>(*images[i]);
        converted[i]->setDepth(image->getDepth());
        images[i] = converted[i].get();
    }
    matte = images[0];
    color = images[1];

    // A request narrower or wider than the main input's own image scales
    // the glow width with it.
    OP_Context own(ctx);
    main->getResolution(own);
    // With a main input 1000 wide and a request 500 wide, width 10 becomes 5. The product is made
    // in 64 bits, and the minimum of 1 keeps a thin glow at small sizes.
    if (own.xres > 0 && ctx.xres != own.xres)
        s.w = std::max(1, int(int64_t(ctx.xres) * s.w / own.xres));

    // Called outside a cook, the request may carry no interrupt.
    UT_Interrupt *boss = ctx.interrupt;
    if (boss)
        boss->opStart("Glow edges");
    // Pairs opStart with opEnd on each of the returns below.
    struct End {
        UT_Interrupt *b;
        ~End()
        {
            if (b)
                b->opEnd();
        }
    } end{boss};
    // Must follow the scaling of s.w, as glowPass indexes the table with that width.
    if (!buildTable(s.w, t, ctx.interrupt))
        return;
    if (!UT_MemoryBudget::allows(
            IMG_AlphaSpans::searchBytes(image->getXres(), image->getYres()))) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return;
    }
    // The image's depth alone picks the pixel type; the matte and colour were brought to it above.
    if (image->getDepth() == 1)
        glowPass<UT_RGBA16>(image, matte, color, s, myRolloff.getTable(),
                            boss, this);
    else
        glowPass<UT_RGBA>(image, matte, color, s, myRolloff.getTable(), boss,
                          this);
}
