/*
 * Lays the inputs' frame ranges end to end and answers each request from the input whose stretch
 * holds the frame. cookMyRaster turns the time into an offset from the start, walks the inputs to
 * find the owner and leaves the cook and the storing to passInputFrame. That helper and
 * missingInput are static and take the node as an argument; both end by handing the global errors
 * to that node and returning its severity.
 */
#include "cop/COP_Sequence.h"

#include <algorithm>
#include <cstdint>

#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

PRM_Template *sequenceTemplates()
{
    static PRM_Default folders[2] = {PRM_Default(0, "Sequence"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template()};
    return t;
}

int sequenceSeverity(COP_Node *node)
{
    // UTaddError leaves its errors in the global list, so the node takes them before its severity
    // is read; in the other order a fresh failure would be missed.
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

} // namespace

OP_TemplateChain *COP_Sequence::getTemplateChain()
{
    static OP_TemplateChain link = {sequenceTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Sequence::construct(OP_Network *net, const char *name,
                                 OP_OperatorType *type)
{
    return new COP_Sequence(net, name, type);
}

COP_Sequence::COP_Sequence(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_Node(parent, name, type)
{
}

int COP_Sequence::getEndFrame()
{
    const int64_t start = getStartFrame();
    int64_t length = 0;
    for (int i = 0; i < nInputs(); i++) {
        COP_Node *in = COPcast(getInput(i));
        if (!in)
            continue;
        int s = 0, e = 0;
        in->getFrameRange(s, e);
        // Both ends count, hence the + 1: ranges 1..10 and 5..8 add 10 and 4, so a start of 1
        // gives an end of 14.
        length += int64_t(e) - s + 1;
    }
    // Without an input the range keeps its first frame.
    const int64_t end = start + (length > 0 ? length : 1) - 1;
    return COPboundFrame(int(end > COP_MOST_FRAME ? COP_MOST_FRAME : end));
}

void COP_Sequence::updateTimeDependence(OP_Context &ctx)
{
    COP_Node::updateTimeDependence(ctx);
    // Which input shows depends on the frame, so even two still images in sequence vary with time.
    if (nConnectedInputs() > 1)
        flags().timeDependent = 1;
}

int COP_Sequence::cookMyRaster(OP_Context &ctx)
{
    int64_t o = int64_t(COPframe(ctx.time)) - getStartFrame();
    int last = -1;
    for (int i = 0; i < nInputs(); i++) {
        last = i;
        COP_Node *in = COPcast(getInput(i));
        if (!in)
            continue;
        int s = 0, e = 0;
        in->getFrameRange(s, e);
        const int64_t length = int64_t(e) - s + 1;
        // With inputs 1..10 and 5..8 and a start of 1, frame 12 gives o = 11; the first input
        // takes off 10 and the second is asked for 5 + 1 = 6. A frame before the start leaves o
        // negative, and clampToInput then raises the frame to the input's first.
        if (o < length)
            return passInputFrame(this, in, ctx, int(s + o));
        o -= length;
    }
    // No input took the frame: the last slot is asked for what is left.
    COP_Node *in = last >= 0 ? COPcast(getInput(last)) : nullptr;
    if (!in)
        return missingInput(this);
    return passInputFrame(this, in, ctx, COPboundFrame(int(o)));
}

int COP_Sequence::missingInput(COP_Node *node)
{
    UTaddError("COP", COP_ERR_INPUT_COOK, "Missing input");
    return sequenceSeverity(node);
}

void COP_Sequence::clampToInput(COP_Node *input, OP_Context &ctx)
{
    int s = 1, e = 1;
    input->getFrameRange(s, e);
    ctx.time = COPtime(std::clamp(COPframe(ctx.time), s, e));
}

int COP_Sequence::passInputFrame(COP_Node *node, COP_Node *input,
                                 OP_Context &ctx, int frame)
{
    // The input gets its own request, so ctx keeps the time under which this node stores the
    // result.
    OP_Context req(ctx);
    req.copyDataFrom(ctx);
    req.time = COPtime(frame);
    clampToInput(input, req);
    const std::string name =
        input->getName().buffer() ? input->getName().buffer() : "";
    if (!input->cook(req)) {
        UTaddError("COP", COP_ERR_INPUT_COOK, name.c_str());
        return sequenceSeverity(node);
    }
    if (input->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    if (ctx.data) {
        // The input cooked into the destination.
        node->storeCookedRaster(nullptr, ctx);
        return sequenceSeverity(node);
    }
    IMG_Raster *image = static_cast<IMG_Raster *>(
        input->copyCookedData(input->findCachedData(req)));
    if (!image) {
        UTaddError("COP", COP_ERR_INPUT_COOK, name.c_str());
        return sequenceSeverity(node);
    }
    node->storeCookedRaster(image, ctx);
    return sequenceSeverity(node);
}
