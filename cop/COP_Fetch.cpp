/*
 * Resolves two name parameters to a COP under "comp" and answers resolution, frame range and cook
 * requests from it. Resolution and frame range walk a whole chain of fetches in a loop and mark
 * each one passed; the marks must be released once the end node has answered. Cooking takes a
 * single step instead and cooks the direct source. Frame ranges are stored per fetch and hold
 * while chainGeneration returns the same value.
 */
#include "cop/COP_Fetch.h"

#include <cmath>

#include "img/IMG_Raster.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

const char *const theMissingSource =
    "Missing or invalid Composite network name or COP name";

// The root's "comp" network, or null.
OP_Network *compNetwork()
{
    auto *root = dynamic_cast<OP_Network *>(OPgetRootNode());
    return root ? dynamic_cast<OP_Network *>(root->findChild("comp"))
                : nullptr;
}

// A null buffer becomes an empty string, since building a std::string from null is undefined;
// callers then need to test for empty only.
std::string fetchText(UT_String &s) { return s.buffer() ? s.buffer() : ""; }

void childMenu(OP_Network *net, PRM_Name *items, int max)
{
    COPbuildChildNameMenu(net, items, max);
}

void networkMenu(void *, PRM_Name *items, int max, int, int)
{
    childMenu(compNetwork(), items, max);
}

void copMenu(void *owner, PRM_Name *items, int max, int, int)
{
    auto *self = static_cast<COP_Fetch *>(owner);
    OP_Network *net = nullptr;
    if (self && self->getParmBase() >= 0) {
        UT_String name;
        self->evalString(name, self->getParmBase(), 0, 0.0f);
        OP_Network *comp = compNetwork();
        const std::string n = fetchText(name);
        if (comp && !n.empty())
            net = dynamic_cast<OP_Network *>(comp->findChild(n.c_str()));
    }
    childMenu(net, items, max);
}

// copname has to stay directly after compname, because findSource reads it at myNetworkIndex + 1.
PRM_Template *fetchTemplates()
{
    static PRM_Name compname("compname", "COP Network");
    static PRM_Name copname("copname", "COP Name");
    static PRM_Default empty(0, "");
    static PRM_Default folders[2] = {PRM_Default(2, "COP Source"),
                                     PRM_Default(3, "Frame")};
    static PRM_ChoiceList networks(PRM_CHOICELIST_SINGLE, networkMenu);
    static PRM_ChoiceList cops(PRM_CHOICELIST_SINGLE, copMenu);
    static char compSpare[] = "/comp";
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_STRING, 1, &compname, &empty, &networks),
        PRM_Template(PRM_WORD_STRING, 6, 1, &copname, &empty, &cops, nullptr,
                     nullptr, compSpare),
        PRM_Template()};
    return t;
}

} // namespace

void COPbuildChildNameMenu(OP_Network *net, PRM_Name *items, int max)
{
    if (!items || max <= 0)
        return;
    // "none", the separator and the closing empty entry need three places; with one or two the
    // menu is just the closing entry.
    if (max < 3) {
        items[0] = PRM_Name();
        return;
    }
    items[0] = PRM_Name("", "none");
    items[1] = PRM_Name("_separator_", "");
    if (net)
        OPbuildChildMenu(net, items, max, nullptr, 2, nullptr);
    else
        items[2] = PRM_Name();
}

OP_TemplateChain *COP_Fetch::getTemplateChain()
{
    static OP_TemplateChain link = {fetchTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Fetch::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Fetch(net, name, type);
}

COP_Fetch::COP_Fetch(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myNetworkIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myNetworkIndex = pl->getParmIndex("compname");
}

COP_Node *COP_Fetch::findSource()
{
    if (myNetworkIndex < 0)
        return nullptr;
    UT_String netName, copName;
    evalString(netName, myNetworkIndex, 0, 0.0f);
    evalString(copName, myNetworkIndex + 1, 0, 0.0f);
    const std::string n = fetchText(netName), c = fetchText(copName);
    OP_Network *comp = compNetwork();
    if (!comp || n.empty() || c.empty())
        return nullptr;
    auto *net = dynamic_cast<OP_Network *>(comp->findChild(n.c_str()));
    if (!net)
        return nullptr;
    // Recorded before the COP is looked up, so the dependency on the network is there even when
    // the COP name finds nothing.
    addExtraInput(net, OP_DEP_NAME);
    COP_Node *cop = COPcast(net->findChild(c.c_str()));
    if (!cop)
        return nullptr;
    addExtraInput(cop, OP_DEP_DATA);
    addExtraInput(cop, OP_DEP_NAME);
    return cop == this ? nullptr : cop;
}

// If fetch A names fetch B and B names a file COP, passed holds A and B, and the file COP is
// returned with both flags false. If B names A instead, A is found marked and is returned with
// both flags true.
COP_Node *COP_Fetch::followChain(std::vector<COP_Fetch *> &passed,
                                  bool *own, bool *turned)
{
    passed.clear();
    *own = *turned = false;
    // A nested query came back to this fetch. passed stays empty, so the nested query's
    // releaseChain leaves the outer query's marks alone.
    if (myFollowing) {
        *own = *turned = true;
        return this;
    }
    COP_Fetch *f = this;
    for (;;) {
        f->myFollowing = true;
        passed.push_back(f);
        COP_Node *src = f->findSource();
        if (!src) {
            *own = true;
            return f;
        }
        auto *next = dynamic_cast<COP_Fetch *>(src);
        if (!next)
            return src;
        if (next->myFollowing) {
            *own = *turned = true;
            return next;
        }
        f = next;
    }
}

void COP_Fetch::releaseChain(const std::vector<COP_Fetch *> &passed)
{
    for (COP_Fetch *f : passed)
        f->myFollowing = false;
}

void COP_Fetch::computeResolution(OP_Context &ctx)
{
    std::vector<COP_Fetch *> passed;
    bool own = false, turned = false;
    COP_Node *end = followChain(passed, &own, &turned);
    if (own) {
        ctx.xres = 100;
        ctx.yres = 100;
    } else {
        // The marks are still set while the end node answers, so a request that leads back to one
        // of these fetches is stopped by followChain.
        end->computeResolution(ctx);
    }
    releaseChain(passed);
}

void COP_Fetch::frameRange(int &start, int &end)
{
    // Read before the chain is asked: if the generation moves while the chain answers, the
    // comparison below fails and the range is not stored.
    const uint64_t now = chainGeneration();
    if (myRangeStamp == now && !myFollowing) {
        start = myRangeStart;
        end = myRangeEnd;
        return;
    }
    std::vector<COP_Fetch *> passed;
    bool own = false, turned = false;
    COP_Node *last = followChain(passed, &own, &turned);
    if (own) {
        // The qualified call skips virtual dispatch. last is a fetch here, and its own
        // getStartFrame would enter frameRange again, find the mark and recurse without end.
        start = last->COP_Node::getStartFrame();
        end = last->COP_Node::getEndFrame();
    } else {
        start = last->getStartFrame();
        end = last->getEndFrame();
    }
    releaseChain(passed);
    // Every fetch passed ends in the same node; a chain cut short by a
    // query already asking is this query's answer only.
    if (!turned && chainGeneration() == now)
        for (COP_Fetch *f : passed) {
            // With A naming B and B naming a file COP, one query stamps both fetches, so asking B
            // next needs no walk.
            f->myRangeStamp = now;
            f->myRangeStart = start;
            f->myRangeEnd = end;
        }
}

int COP_Fetch::getStartFrame()
{
    int start = 1, end = 1;
    frameRange(start, end);
    return start;
}

int COP_Fetch::getEndFrame()
{
    int start = 1, end = 1;
    frameRange(start, end);
    return end;
}

float COP_Fetch::mapFrame(float frame)
{
    // The default clamps into the node's range, which is the fetched
    // COP's.
    return COP_Node::mapFrame(frame);
}

int COP_Fetch::cookMyRaster(OP_Context &ctx)
{
    OP_Context request(ctx);
    COP_Node *src = findSource();
    if (!src) {
        UTaddError("COP", COP_ERR_INPUT_COOK, theMissingSource);
        // Errors go to the global manager first, so they have to be moved to this node before its
        // severity is read.
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    request.flags |= OP_CONTEXT_TIMEDEP;
    request.time = COPtime(COPframeOf(mapFrame(ctx.getFloatFrame())));
    // A copied context carries no destination, so the caller's raster is handed over here for the
    // source to fill.
    request.copyDataFrom(ctx);
    // A destination's depth decides when there is one. Without it, a request for depth 1 becomes
    // -1, so that the source cooks at its own depth and the image is converted afterwards.
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    if (dest)
        request.deep = dest->getDepth() == 1 ? 1 : 0;
    else if (request.deep == 1)
        request.deep = -1;
    const std::string srcName =
        src->getName().buffer() ? src->getName().buffer() : "";
    if (!src->cook(request)) {
        UTaddError("COP", COP_ERR_INPUT_COOK, srcName.c_str());
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The request had the time-dependent flag forced on, so what the caller is told comes from the
    // source's own flag after its cook.
    myFlags.timeDependent = src->flags().timeDependent;
    if (myFlags.timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    else
        ctx.flags &= ~OP_CONTEXT_TIMEDEP;
    if (!dest) {
        // The lookup needs the request that was cooked, since ctx may stand at a frame outside the
        // source's range. The raster is taken out of the source's cache, so this node may convert
        // it and store it under ctx.
        IMG_Raster *image = static_cast<IMG_Raster *>(
            src->stealCookedData(src->findCachedData(request)));
        if (!image) {
            UTaddError("COP", COP_ERR_INPUT_COOK, srcName.c_str());
        } else {
            image->setDepth(ctx.deep != 0 ? 1 : 0);
            storeCookedRaster(image, ctx);
        }
    } else {
        storeCookedRaster(nullptr, ctx);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
