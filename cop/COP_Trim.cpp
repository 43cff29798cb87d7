/*
 * Reports a shortened or replaced frame range and passes the input's frames through under their
 * own numbers. updateRange() works the range out from the input's range and the three parameters
 * and keeps it in myRangeStart and myRangeEnd. Both range getters and the cook call it first, so
 * the stored values are refreshed before use; with no input they keep their last values, at first
 * 1 to 1.
 */
#include "cop/COP_Trim.h"

#include <algorithm>
#include <cstdint>

#include "cop/COP_Generator.h"
#include "cop/COP_Sequence.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

// Offsets of the trim parameters from "reference".
enum TrimParm { TRIM_REFERENCE = 0, TRIM_START = 1, TRIM_END = 2 };
// Items of the "reference" menu.
enum TrimReference { TRIM_RELATIVE = 0, TRIM_ABSOLUTE = 1 };

// The three parameters must stay in the order of TrimParm, as they are read by offset from
// "reference". The "Frame" folder is filled from the base chain linked behind.
PRM_Template *trimTemplates()
{
    static PRM_Name reference("reference", "Reference");
    static PRM_Name start("start", "Start");
    static PRM_Name end("end", "End");
    static PRM_Name references[] = {PRM_Name("relative", "Relative"),
                                    PRM_Name("absolute", "Absolute"),
                                    PRM_Name()};
    static PRM_ChoiceList referenceMenu(PRM_CHOICELIST_SINGLE, references);
    static PRM_Default folders[2] = {PRM_Default(3, "Trim"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &reference, PRMzeroDefaults, &referenceMenu),
        PRM_Template(PRM_WORD_INT, 1, &start, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &end, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// Takes 64 bits so that sums of a frame and a parameter cannot overflow before they are limited.
int boundFrame(int64_t f)
{
    return int(std::clamp<int64_t>(f, -COP_MOST_FRAME, COP_MOST_FRAME));
}

} // namespace

OP_TemplateChain *COP_Trim::getTemplateChain()
{
    static OP_TemplateChain link = {trimTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Trim::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Trim(net, name, type);
}

COP_Trim::COP_Trim(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_Node(parent, name, type), myReferenceIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myReferenceIndex = pl->getParmIndex("reference");
}

int COP_Trim::updateRange(float time)
{
    COP_Node *in = copInput(0);
    if (!in || myReferenceIndex < 0)
        return 0;
    int s = 0, e = 0;
    in->getFrameRange(s, e);
    // Read at time 0, so the mode is the same for the whole range, while start and end are read at
    // the given time.
    const int reference = evalInt(myReferenceIndex + TRIM_REFERENCE, 0, 0.0f);
    // Integer parameters: an expression's value is read as the nearest
    // integer (halves up), as the panel shows it.
    const int64_t a = evalInt(myReferenceIndex + TRIM_START, 0, time);
    const int64_t b = evalInt(myReferenceIndex + TRIM_END, 0, time);
    if (reference == TRIM_ABSOLUTE) {
        myRangeStart = boundFrame(a);
        myRangeEnd = boundFrame(b);
    } else {
        // The end value counts frames to cut, so it is subtracted: input 1 to 100 with start 5 and
        // end 10 gives 6 to 90. With 60 and 60 it would be 61 to 40, which ends as 61 to 61.
        myRangeStart = boundFrame(s + a);
        myRangeEnd = boundFrame(e - b);
    }
    // Cutting more than there is leaves the first frame.
    myRangeEnd = std::max(myRangeEnd, myRangeStart);
    return 1;
}

int COP_Trim::getStartFrame()
{
    updateRange(evalTimeNow());
    return myRangeStart;
}

int COP_Trim::getEndFrame()
{
    updateRange(evalTimeNow());
    return myRangeEnd;
}

int COP_Trim::cookMyRaster(OP_Context &ctx)
{
    COP_Node *in = copInput(0);
    if (!in || !updateRange(ctx.time))
        return COP_Sequence::missingInput(this);
    // The frame asked for is the node's own, with no shift by the start value.
    return COP_Sequence::passInputFrame(this, in, ctx, COPframe(ctx.time));
}
