#include "cop/COP_Field.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

PRM_Name theAverage("average", "Average");
PRM_Name theFieldOrder("fieldorder", "Field order");
PRM_Name theOrderItems[] = {PRM_Name("oddeven", "Odd, Even"),
                            PRM_Name("evenodd", "Even, Odd"), PRM_Name()};
PRM_ChoiceList theOrderMenu(PRM_CHOICELIST_SINGLE, theOrderItems);

PRM_Template *evenTemplates()
{
    // The toggle's stored default 0.7 reads as off.
    static PRM_Default average(0.7f);
    static PRM_Default folders[2] = {PRM_Default(1, "Even"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_TOGGLE, 1, &theAverage, &average),
        PRM_Template()};
    return t;
}

PRM_Template *splitTemplates()
{
    static PRM_Default folders[2] = {PRM_Default(2, "Split"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &theFieldOrder, PRMzeroDefaults,
                     &theOrderMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &theAverage, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

PRM_Template *mergeTemplates()
{
    static PRM_Default folders[2] = {PRM_Default(1, "Merge"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &theFieldOrder, PRMzeroDefaults,
                     &theOrderMenu),
        PRM_Template()};
    return t;
}

int parmIndex(COP_Node *node, const char *token)
{
    PRM_ParmList *pl = node->getParmList();
    return pl ? pl->getParmIndex(token) : -1;
}

// The field filter over the whole image: kind 7 rebuilds rows 0, 2, 4 ...
// counted from the image's top, kind 6 rows 1, 3, 5 ...; amount 0 clears
// them, otherwise they become the mean of their neighbours.
void fieldFilter(IMG_Raster *image, int kind, int amount,
                 UT_Interrupt *interrupt)
{
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image->applyFilter(kind, float(amount), 0, 0, 0, 0, params);
}

// The rows of the full image that the band's top row starts: a band with
// an odd count of rows above it starts on an odd row.
bool bandStartsOdd(const OP_Context &ctx) { return COProwsAbove(ctx) & 1; }

} // namespace

// even -------------------------------------------------------------------------

OP_TemplateChain *COP_Even::getTemplateChain()
{
    static OP_TemplateChain link = {evenTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Even::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Even(net, name, type);
}

COP_Even::COP_Even(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myParm(parmIndex(this, "average"))
{
}

void COP_Even::processImage(IMG_Raster *image, OP_Context &ctx)
{
    // The odd rows of the full image: the band's rows 1, 3 ... from its
    // top, or rows 0, 2 ... when the band starts on an odd row.
    const int kind = bandStartsOdd(ctx) ? IMG_FILTER_FIELD_LAST
                                        : IMG_FILTER_FIELD_SKIP_LAST;
    fieldFilter(image, kind, evalInt(myParm, 0, ctx), ctx.interrupt);
}

// fsplit -----------------------------------------------------------------------

OP_TemplateChain *COP_Split::getTemplateChain()
{
    static OP_TemplateChain link = {splitTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Split::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Split(net, name, type);
}

COP_Split::COP_Split(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myParm(parmIndex(this, "fieldorder"))
{
}

float COP_Split::mapFrame(float frame)
{
    const int s = getStartFrame();
    const int t = int(std::floor(COP_Node::mapFrame(frame)));
    int x = t - s + 1;
    if (x > 0)
        x = x + 1;
    x = x / 2;
    return float(x + s - 1);
}

void COP_Split::updateTimeDependence(OP_Context &)
{
    flags().timeDependent = 1;
}

void COP_Split::processImage(IMG_Raster *image, OP_Context &ctx)
{
    // The request's frame rounded to the nearest whole frame: a request
    // between frames takes the field of the nearer one.
    // In 64 bits: the frame saturates at the int range for a request far
    // outside it, and the start frame is the input's, unbounded.
    const int parity = int((int64_t(ctx.getFrame()) - int64_t(getStartFrame())) & 1);
    const int order = evalInt(myParm, 0, ctx);
    const bool v = bandStartsOdd(ctx) ? order != 0 : order == 0;
    const bool odd = v ? parity != 0 : parity == 0;
    fieldFilter(image,
                odd ? IMG_FILTER_FIELD_SKIP_LAST : IMG_FILTER_FIELD_LAST,
                evalInt(myParm + 1, 0, ctx), ctx.interrupt);
}

// fmerge -----------------------------------------------------------------------

OP_TemplateChain *COP_Merge::getTemplateChain()
{
    static OP_TemplateChain link = {mergeTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Merge::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Merge(net, name, type);
}

COP_Merge::COP_Merge(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myParm(parmIndex(this, "fieldorder"))
{
}

float COP_Merge::mapFrame(float frame)
{
    const float t = std::floor(COP_Node::mapFrame(frame));
    return 2.0f * t - float(getStartFrame());
}

void COP_Merge::updateTimeDependence(OP_Context &)
{
    flags().timeDependent = 1;
}

int COP_Merge::cookMyRaster(OP_Context &ctx)
{
    auto done = [this]() {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    };
    COP_Node *input = copInput(0);
    if (!input)
        return done();
    auto inputFailed = [input]() {
        UTaddError("COP", COP_ERR_INPUT_COOK,
                   input->getName().buffer() ? input->getName().buffer()
                                             : "");
    };

    // Copies carry no destination; the first takes the request's.
    OP_Context first(ctx), second(ctx);
    first.copyDataFrom(ctx);
    first.type = ctx.type;
    const int F = COPframeOf(mapFrame(float(COPframe(ctx.time))));
    int order = evalInt(myParm, 0, ctx);
    if (COProwsAbove(ctx) & 1)
        order = !order;
    first.time = COPtime(order == 0 ? F : F + 1);
    second.time = COPtime(order == 0 ? F + 1 : F);

    // Without a destination the input cooks at its own depth; the first
    // field is converted below.
    IMG_Raster *dest = static_cast<IMG_Raster *>(first.data);
    if (dest)
        first.deep = dest->getDepth() == 1 ? 1 : 0;
    else if (first.deep == 1)
        first.deep = -1;
    if (second.deep == 1)
        second.deep = -1;

    if (!input->cook(first)) {
        inputFailed();
        return done();
    }
    IMG_Raster *a = dest;
    if (!a) {
        void *found = input->findCachedData(first);
        a = found ? static_cast<IMG_Raster *>(input->stealCookedData(found))
                  : nullptr;
        if (!a) {
            inputFailed();
            return done();
        }
        a->setDepth(ctx.deep != 0 ? 1 : 0);
    }
    IMG_Raster *b = nullptr;
    if (input->cook(second))
        b = static_cast<IMG_Raster *>(input->findCachedData(second));
    if (!b) {
        if (a != dest)
            deleteRaster(a);
        inputFailed();
        return done();
    }
    if (input->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;

    // Rows 0, 2, 4 ... of the overlap from its top come from the second
    // field; the others keep the first's.
    a->setCompositeOp(IMG_COMP_FIELD_MERGE);
    IMG_CompositeParams params;
    params.interrupt = ctx.interrupt;
    a->composite(b, 0, 0, params);
    storeCookedRaster(dest ? nullptr : a, ctx);
    return done();
}
