/*
 * Fades pixels that lie near fully transparent ones, by a factor that depends on the offset to the
 * nearest of them. processImage has myRolloff build a table of factors from the width, shape and
 * edge function, searches the image's transparent pixels and scales the masked channels in place.
 * The edge function is a typed expression whose $DIST variable is answered by timedVariable from
 * myRolloff. The kernel methods offer the same falloff through getFilterWidth and getFilterKernel.
 */
#include "cop/COP_SoftEdge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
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
enum SoftEdgeParm {
    SOFT_FILTER = 0,
    SOFT_WIDTH = 1,
    SOFT_FUNCTION = 2,
    SOFT_SHAPE = 3,
    SOFT_MASK = 4
};

PRM_Template *softEdgeTemplates()
{
    static PRM_Name filter("filter", "");
    static PRM_Name width("width", "Width (pixels)");
    static PRM_Name function("function", "Edge function");
    static PRM_Name shape("shape", "Shape");
    static PRM_Name mask("mask", "Channel mask");
    // The first string of each pair is the expression put into the parameter, the second its
    // label. Angles are in degrees, and each expression runs from 0 at $DIST = 0 to 1 at $DIST =
    // 1; the half cosine goes from cos(-180) * 0.5 + 0.5 = 0 to cos(0) * 0.5 + 0.5 = 1.
    static PRM_Name functions[] = {
        PRM_Name("cos($DIST * 180 - 180) * 0.5 + 0.5", "Half cosine"),
        PRM_Name("sin($DIST * 90)", "Quarter sine"),
        PRM_Name("$DIST", "Linear"),
        PRM_Name("sqrt(1 - ($DIST-1) * ($DIST-1))", "Quarter circle"),
        PRM_Name()};
    static PRM_Name channels[] = {PRM_Name("red", "Red"),
                                  PRM_Name("green", "Green"),
                                  PRM_Name("blue", "Blue"),
                                  PRM_Name("alpha", "Alpha"), PRM_Name()};
    static PRM_ChoiceList functionMenu(PRM_CHOICELIST_REPLACE, functions);
    static PRM_ChoiceList channelMenu(PRM_CHOICELIST_TOGGLE, channels);
    static PRM_Default five(5.0f);
    // Red, green and blue, 1 + 2 + 4 as softScale tests them; alpha is left alone by default.
    static PRM_Default seven(7.0f);
    static PRM_Default halfCosine(0.0f, "cos($DIST * 180 - 180) * 0.5 + 0.5");
    static PRM_Default folders[2] = {PRM_Default(5, "Soften Edge"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_INT, 1, &filter, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &width, &five, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_STRING, 1, &function, &halfCosine,
                     &functionMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &shape, PRMoneDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_MENU | PRM_TYPE_BITMASK, 1, &mask, &seven,
                     &channelMenu),
        PRM_Template()};
    return t;
}

} // namespace

OP_TemplateChain *COP_SoftEdge::getTemplateChain()
{
    static OP_TemplateChain link = {softEdgeTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_VariableChain *COP_SoftEdge::getVariableChain()
{
    static const OP_LocalVariable vars[] = {{"DIST", COP_VAR_DIST, 0},
                                            {nullptr, 0, 0}};
    static OP_VariableChain link = {vars, COP_Node::getBaseVariableChain()};
    return &link;
}

OP_Node *COP_SoftEdge::construct(OP_Network *net, const char *name,
                                 OP_OperatorType *type)
{
    return new COP_SoftEdge(net, name, type);
}

// myRolloff is given an index computed from myParmBase, so myParmBase must be declared before it
// in the class: members are initialised in the order of declaration, not of this list.
COP_SoftEdge::COP_SoftEdge(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_FilterBase(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("filter") : -1),
      myRolloff(this, myParmBase + SOFT_FUNCTION)
{
}

float COP_SoftEdge::timedVariable(int index, const OP_Context &request)
{
    if (index == COP_VAR_DIST)
        return myRolloff.getDistance();
    return COP_FilterBase::timedVariable(index, request);
}

// Only a new function text has to invalidate the rolloff here; width and shape are passed along
// with each kernel, value or build call.
void COP_SoftEdge::changed(OP_Node *source, int event, intptr_t data)
{
    if (event == OP_PARM_CHANGED && myParmBase >= 0 &&
        data == myParmBase + SOFT_FUNCTION)
        myRolloff.invalidate();
    COP_FilterBase::changed(source, event, data);
}

int COP_SoftEdge::getFilterWidth(float time)
{
    return myParmBase < 0 ? 0 : evalInt(myParmBase + SOFT_WIDTH, 0, time);
}

const float *COP_SoftEdge::getFilterKernel(float time)
{
    if (myParmBase < 0)
        return nullptr;
    return myRolloff.kernel(getFilterWidth(time),
                            evalFloat(myParmBase + SOFT_SHAPE, 0, time));
}

// A transparent pixel is its own nearest one, so the centre is 0 whatever the function gives
// there.
float COP_SoftEdge::edgeValue(int dx, int dy, int w, float shape)
{
    if (dx == 0 && dy == 0)
        return 0.0f;
    return myRolloff.value(dx, dy, w, shape);
}

int COP_SoftEdge::buildTable(const OP_Context &ctx)
{
    if (myParmBase < 0)
        return 0;
    const int w = evalInt(myParmBase + SOFT_WIDTH, 0, ctx.time);
    const float s = evalFloat(myParmBase + SOFT_SHAPE, 0, ctx.time);
    // A negative width is built as 0. The factor 65535 suits softScale, which divides by 65536.
    return myRolloff.build(std::max(w, 0), s, 65535.0f, true, ctx.interrupt);
}

namespace {

// Every masked channel of a pixel scaled by f / 65536, rounded and kept
// within 0..full.
template <typename P>
inline void softScale(P &p, int64_t f, int mask, int64_t full)
{
    typedef std::remove_reference_t<decltype(p.r)> Channel;
    auto scale = [&](Channel &c) {
        // Half of 200 is (200 * 32768 + 32767) >> 16 = 100; an exact half goes down, so 201 also
        // gives 100. The product needs 64 bits because a 16-bit channel times 65535 does not fit a
        // signed 32-bit integer.
        const int64_t v = (int64_t(c) * f + 32767) >> 16;
        c = Channel(v < 0 ? 0 : v > full ? full : v);
    };
    if (mask & 1)
        scale(p.r);
    if (mask & 2)
        scale(p.g);
    if (mask & 4)
        scale(p.b);
    if (mask & 8)
        scale(p.a);
}

} // namespace

void COP_SoftEdge::processImage(IMG_Raster *image, OP_Context &ctx)
{
    if (myParmBase < 0 || !image || !image->getPixels())
        return;
    const int w = evalInt(myParmBase + SOFT_WIDTH, 0, ctx.time);
    const int mask = evalInt(myParmBase + SOFT_MASK, 0, ctx.time);
    if (w < 1)
        return;
    // Called outside a cook, the request may carry no interrupt.
    UT_Interrupt *boss = ctx.interrupt;
    if (boss)
        boss->opStart("Soften edge");
    // Closes the operation on every way out of the method, including the early returns below, so
    // that opStart and opEnd stay paired.
    struct End {
        UT_Interrupt *b;
        ~End()
        {
            if (b)
                b->opEnd();
        }
    } end{boss};
    if (!buildTable(ctx))
        return;
    const int W = image->getXres(), H = image->getYres();
    // The search's memory is checked before spans is created; on refusal the image stays as it
    // was.
    if (!UT_MemoryBudget::allows(IMG_AlphaSpans::searchBytes(W, H))) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return;
    }
    // The fully transparent pixels, and for every pixel the nearest of
    // them within the width; a transparent pixel finds itself.
    IMG_AlphaSpans spans(image, 0, 0);
    if (!spans.prepareSearch(w))
        return;
    const int n = myRolloff.getSide();
    const int32_t *table = myRolloff.getTable();
    const bool deep = image->getDepth() == 1;
    for (int y = 0; y < H; y++) {
        // Asked once every 16 rows to keep the cost low. After an interrupt the rows already done
        // stay softened and the rest are unchanged.
        if ((y & 15) == 0 && boss && boss->opInterrupt())
            break;
        for (int x = 0; x < W; x++) {
            int ex, ey;
            float d;
            // No transparent pixel lies within the width, so this pixel keeps its value.
            if (!spans.findNearest(x, y, float(w), &ex, &ey, &d, -1.0f))
                continue;
            // The table is row-major with offset (0, 0) at row w, column w. With w = 5 and a side
            // of 11, a nearest pixel 3 columns before and 1 row after is found at 6 * 11 + 2 = 68.
            const int64_t f =
                table[size_t(ey - y + w) * n + size_t(ex - x + w)];
            const size_t i = size_t(y) * W + size_t(x);
            // The depth decides both the pixel type and the full value; reading the pixels as the
            // other type would misplace the index.
            if (deep)
                softScale(image->getRaster16()[i], f, mask, 65535);
            else
                softScale(image->getRaster()[i], f, mask, 255);
        }
    }
}
