#include "cop/COP_Shift.h"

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

// Offsets of the shift parameters from "reference".
enum ShiftParm { SHIFT_REFERENCE = 0, SHIFT_SHIFT = 1, SHIFT_SCROLL = 2 };
// Items of the "reference" menu.
enum ShiftReference { SHIFT_RELATIVE = 0, SHIFT_ABSOLUTE = 1 };

PRM_Template *shiftTemplates()
{
    static PRM_Name reference("reference", "Reference");
    static PRM_Name shift("shift", "Shift");
    static PRM_Name scroll("scroll", "Scroll");
    static PRM_Name references[] = {PRM_Name("relative", "Relative"),
                                    PRM_Name("absolute", "Absolute"),
                                    PRM_Name()};
    static PRM_ChoiceList referenceMenu(PRM_CHOICELIST_SINGLE, references);
    static PRM_Default folders[2] = {PRM_Default(3, "Shift"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &reference, PRMzeroDefaults, &referenceMenu),
        PRM_Template(PRM_WORD_INT, 1, &shift, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &scroll, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

int boundFrame(int64_t f)
{
    return int(std::clamp<int64_t>(f, -COP_MOST_FRAME, COP_MOST_FRAME));
}

} // namespace

OP_TemplateChain *COP_Shift::getTemplateChain()
{
    static OP_TemplateChain link = {shiftTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Shift::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Shift(net, name, type);
}

COP_Shift::COP_Shift(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myReferenceIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myReferenceIndex = pl->getParmIndex("reference");
}

int COP_Shift::updateRange(float time)
{
    COP_Node *in = copInput(0);
    if (!in || myReferenceIndex < 0)
        return 0;
    int s = 0, e = 0;
    in->getFrameRange(s, e);
    const int reference = evalInt(myReferenceIndex + SHIFT_REFERENCE, 0, 0.0f);
    // An integer parameter: an expression's value is read as the nearest
    // integer (halves up), as the panel shows it and as scroll is read.
    const int64_t shift = evalInt(myReferenceIndex + SHIFT_SHIFT, 0, time);
    const int64_t start =
        reference == SHIFT_ABSOLUTE ? shift : int64_t(s) + shift;
    // Frames stay within the bounds every range keeps.
    myRangeStart = boundFrame(start);
    myRangeEnd = boundFrame(int64_t(myRangeStart) + (int64_t(e) - s));
    return 1;
}

int COP_Shift::getStartFrame()
{
    updateRange(evalTimeNow());
    return myRangeStart;
}

int COP_Shift::getEndFrame()
{
    updateRange(evalTimeNow());
    return myRangeEnd;
}

int COP_Shift::inputFrame(int f, int s, int e, int start, int scroll)
{
    int64_t g = int64_t(f) + s - start;
    // Scrolling wraps within the input's own frames, forwards or back, so
    // that each loop shows every input frame once whatever the shift
    // (wrapping into the shifted range would send frames past the input's
    // end, and a remainder of the dividend's sign would repeat its first).
    const int64_t n = int64_t(e) - s + 1;
    if (scroll != 0 && n > 0 && g >= s && g <= e) {
        int64_t r = (g - s + scroll) % n;
        if (r < 0)
            r += n;
        g = r + s;
    }
    return boundFrame(g);
}

int COP_Shift::cookMyRaster(OP_Context &ctx)
{
    COP_Node *in = copInput(0);
    if (!in || !updateRange(ctx.time))
        return COP_Sequence::missingInput(this);
    int s = 0, e = 0;
    in->getFrameRange(s, e);
    const int scroll = evalInt(myReferenceIndex + SHIFT_SCROLL, 0, ctx.time);
    const int frame =
        inputFrame(COPframe(ctx.time), s, e, myRangeStart, scroll);
    return COP_Sequence::passInputFrame(this, in, ctx, frame);
}
