#include "cop/COP_Tima.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "cop/COP_Generator.h"
#include "cop/COP_Sequence.h"
#include "cop/COP_TemporalFilter.h"
#include "cop/COP_TimaWarp.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

static_assert(int(COP_TIMA_CLAMP) == int(COP_TEMPORAL_CLAMP) &&
                  int(COP_TIMA_LOOP) == int(COP_TEMPORAL_LOOP) &&
                  int(COP_TIMA_BOUNCE) == int(COP_TEMPORAL_BOUNCE) &&
                  int(COP_TIMA_BLACK) == int(COP_TEMPORAL_PASS),
              "the menu items are the engine's loop modes");

namespace {

// Offsets of the time warp parameters from "fblack".
enum TimaParm {
    TIMA_FBLACK = 0,
    TIMA_FWHITE = 1,
    TIMA_STARTOPT = 2,
    TIMA_ENDOPT = 3
};

PRM_Template *timaTemplates()
{
    static PRM_Name fblack("fblack", "Black pixels");
    static PRM_Name fwhite("fwhite", "White pixels");
    static PRM_Name startopt("startopt", "Start options");
    static PRM_Name endopt("endopt", "End options");
    static PRM_Name ends[] = {PRM_Name("clamp", "Clamp"),
                              PRM_Name("loop", "Loop"),
                              PRM_Name("bounce", "Bounce"),
                              PRM_Name("black", "Black"), PRM_Name()};
    static PRM_ChoiceList endMenu(PRM_CHOICELIST_SINGLE, ends);
    static PRM_Default folders[2] = {PRM_Default(4, "Tima"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default black(0.0f, "$F-10");
    static PRM_Default white(0.0f, "$F+10");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &fblack, &black),
        PRM_Template(PRM_WORD_FLOAT, 1, &fwhite, &white),
        PRM_Template(PRM_WORD_MENU, 1, &startopt, PRMzeroDefaults, &endMenu),
        PRM_Template(PRM_WORD_MENU, 1, &endopt, PRMzeroDefaults, &endMenu),
        PRM_Template()};
    return t;
}

int timaSeverity(COP_Node *node)
{
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

// The cooked image of input 1 (the warp map) for a non-zero selector, of
// input 0 otherwise; null when that input is missing or fails.
IMG_Raster *timaFetch(void *user, int selector, OP_Context &ctx)
{
    COP_Node *node = static_cast<COP_Node *>(user);
    COP_Node *input =
        node ? COPcast(node->getInput(selector ? 1 : 0)) : nullptr;
    if (!input)
        return nullptr;
    OP_Context c(ctx); // no destination
    c.type = OP_DATA_IMAGE;
    // A map with fewer frames shows its nearest one (outside its range a
    // node's image is blank).
    COP_Sequence::clampToInput(input, c);
    if (!input->cook(c))
        return nullptr;
    return static_cast<IMG_Raster *>(input->findCachedData(c));
}

} // namespace

OP_TemplateChain *COP_Tima::getTemplateChain()
{
    static OP_TemplateChain link = {timaTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Tima::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Tima(net, name, type);
}

COP_Tima::COP_Tima(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_Node(parent, name, type), myBlackIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myBlackIndex = pl->getParmIndex("fblack");
}

int COP_Tima::cookMyRaster(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input || !copInput(1) || myBlackIndex < 0) {
        UTaddError("COP", COP_ERR_INPUT_COOK, "Not enough inputs");
        return timaSeverity(this);
    }
    int start = 1, end = 1;
    getFrameRange(start, end);
    const float frameTime = COPtime(std::clamp(COPframe(ctx.time), start, end));
    OP_Context req(ctx);
    req.copyDataFrom(ctx);
    req.time = COPtime(int(COP_Node::mapFrame(ctx.getFloatFrame())));

    // The frames are read as integers: a fraction rounds to the nearest.
    const int black = evalInt(myBlackIndex + TIMA_FBLACK, 0, frameTime);
    const int white = evalInt(myBlackIndex + TIMA_FWHITE, 0, frameTime);
    const int startMode = evalInt(myBlackIndex + TIMA_STARTOPT, 0, frameTime);
    const int endMode = evalInt(myBlackIndex + TIMA_ENDOPT, 0, frameTime);

    int inStart = 1, inEnd = 1;
    input->getFrameRange(inStart, inEnd);
    COP_TimaWarp tima(timaFetch, this, inStart, inEnd, startMode, endMode);
    tima.buildTable(black, white);
    // The input keeps the frames the levels name (at most 511 however far
    // apart the black and white frames are). Sized by the distance from
    // black to white, as a synth sets it, the cache would grow without
    // bound (a million frames apart asks room for a million images), and
    // the warp never fetches a frame no level names.
    input->ensureCacheSize(tima.countFrames() + 1);
    // A warp stopped by the user or by the cook's budget is reported by
    // the cook as such, not as a lack of memory.
    const UT_StopTracker stops(ctx.interrupt);
    IMG_Raster *result = tima.warp(req, black, white);
    if (!result) {
        if (!stops.stopped())
            UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return timaSeverity(this);
    }
    if (input->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    storeCookedRaster(ctx.data ? nullptr : result, ctx);
    return timaSeverity(this);
}
