#include "chop/CHOP_Select.h"

#include "op/OP_NodeMenus.h"
#include "op/OP_Network.h"

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Rename.h"
#include "clip/CL_Clip.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Budget.h"
#include "util/UT_BudgetShare.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cstring>

namespace {

enum SelectParm { S_NET = 0, S_CHOP, S_PATH, S_FROM, S_TO };
static_assert(S_TO == 4, "Select parameters keep their table order");

std::string selectText(const UT_String &s) { return s.buffer() ? s.buffer() : ""; }

// Whether a word of the channel patterns names one channel exactly: no
// wildcard, no separator and no exclusion, so that a channel matches it
// only by having that name.
bool namesOneChannel(const char *word)
{
    return *word && *word != '^' && !std::strpbrk(word, "*?[, ");
}

// Whether the clip's channels carry these names, in this order.
bool sameNames(const CL_Clip &clip, const std::vector<std::string> &names)
{
    if ((size_t)clip.getNumTracks() != names.size())
        return false;
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] != clip.getTrack((int)i)->getName())
            return false;
    return true;
}

// Counts n comparisons against the cook's budget (none outside a cook);
// false once the budget is used up.
bool chargeMatches(UT_FrameBudget *budget, int64_t n)
{
    return !budget || budget->charge(n);
}

} // namespace

PRM_Template *CHOPgetSelectTemplates()
{
    static PRM_Name netName("net", "CHOP Net");
    // The CHOP parameter also answers to the name "node".
    static PRM_Name chopName("__ chop node", "CHOP");
    static PRM_Name pathName("path", "Channel Names");
    static PRM_Name fromName("renamefrom", "Rename From");
    static PRM_Name toName("renameto", "Rename To");
    static PRM_Default panel(0, "panel"), out(0, "out"), empty(0, "");
    static PRM_Default &star = CHOPstarDefault();
    static PRM_ChoiceList channels(PRM_CHOICELIST_WILD, CHOPselectChannelMenu);
    static PRM_ChoiceList nets(PRM_CHOICELIST_SINGLE, CHOPselectNetMenu);
    static PRM_ChoiceList chops(PRM_CHOICELIST_SINGLE, CHOPselectChopMenu);
    static char chRoot[] = "/ch";
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Select", 5}},
        {PRM_Template(PRM_WORD_STRING, 1, &netName, &panel, &nets),
         PRM_Template(PRM_WORD_STRING, 6, 1, &chopName, &out, &chops, nullptr, nullptr,
                      chRoot),
         PRM_Template(PRM_WORD_STRING, 1, &pathName, &star, &channels),
         PRM_Template(PRM_WORD_STRING, 1, &fromName, &star, &channels),
         PRM_Template(PRM_WORD_STRING, 1, &toName, &empty, &channels)});
    return t;
}

namespace {

// The root's channel network, "ch", or null.
OP_Network *
selChannelRoot()
{
    OP_Node *root = OPgetRootNode();
    return dynamic_cast<OP_Network *>(root ? root->findChild("ch") : nullptr);
}

// The children of net as menu items, or an empty menu without net.
void
selChildMenu(OP_Network *net, PRM_Name *items, int max)
{
    if (!items || max <= 0)
        return;
    if (net)
        OPbuildChildMenu(net, items, max, nullptr, 0, nullptr);
    else
        items[0] = PRM_Name();
}

} // namespace

void CHOPselectNetMenu(void *, PRM_Name *items, int max, int, int)
{
    selChildMenu(selChannelRoot(), items, max);
}

void CHOPselectChopMenu(void *owner, PRM_Name *items, int max, int, int)
{
    auto *node = dynamic_cast<CHOP_Select *>(static_cast<OP_Node *>(owner));
    OP_Network *ch = selChannelRoot();
    OP_Network *net = nullptr;
    if (node && ch) {
        // The network the CHOP Net parameter names at time 0.
        UT_String name;
        node->evalString(name, "net", 0, 0.0f);
        if (name.buffer())
            net = dynamic_cast<OP_Network *>(ch->findChild(name.buffer()));
    }
    selChildMenu(net, items, max);
}

void CHOPselectChannelMenu(void *owner, PRM_Name *items, int max, int, int)
{
    auto *node = dynamic_cast<CHOP_Select *>(static_cast<OP_Node *>(owner));
    std::vector<std::string> names;
    OP_Context ctx(node ? node->evalTimeNow() : 0.0f);
    OP_Node *source = nullptr;
    const CL_Clip *clip = node ? node->findSource(ctx, source, false) : nullptr;
    if (!clip) {
        if (items && max > 0)
            items[0] = PRM_Name();
        return;
    }
    for (int i = 0; i < clip->getNumTracks(); i++)
        names.emplace_back(clip->getTrack(i)->getName());
    CHOPfillChannelMenu(items, max, names);
}

CHOP_Select::CHOP_Select(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("net") : -1;
}

void CHOP_Select::clearMatchCache()
{
    mySourceNames.clear();
    myOutNames.clear();
    mySelected.clear();
    myPassThrough = 0;
}

CL_Clip *CHOP_Select::findSource(OP_Context &ctx, OP_Node *&node, bool report)
{
    node = nInputs() > 0 ? getInput(0) : nullptr;
    if (node)
        if (CL_Clip *in = getInputClip(0, ctx))
            return in;
    UT_String net, chop;
    evalString(net, myBase + S_NET, 0, 0.0f);
    evalString(chop, myBase + S_CHOP, 0, 0.0f);
    OP_Node *root = OPgetRootNode();
    OP_Node *ch = root ? root->findChild("ch") : nullptr;
    OP_Node *network = ch && net.buffer() ? ch->findChild(net.buffer()) : nullptr;
    node = network && chop.buffer() ? network->findChild(chop.buffer()) : nullptr;
    CL_Clip *clip = nullptr;
    if (node == this)
        node = nullptr;
    if (node) {
        if (auto *c = dynamic_cast<CHOP_Node *>(node))
            clip = c->getCookedClip(&ctx);
    }
    if (!report)
        return clip;
    if (node) {
        addExtraInput(network, OP_DEP_NAME);
        addExtraInput(node, OP_DEP_NAME);
        addExtraInput(node, OP_DEP_DATA);
    }
    if (!clip) {
        UTaddWarning(theFamilyName, CHOP_ERR_BAD_PATH,
                     (selectText(net) + "/" + selectText(chop)).c_str());
        myFlags.timeDependent = 1;
    }
    return clip;
}

void CHOP_Select::shareInputClip(OP_Node *node, OP_Context *ctx)
{
    if (!node) {
        myPathText.clear();
        myFromText.clear();
        myToText.clear();
        clearMatchCache();
        mySourceId = -1;
    }
    CHOP_Node::shareInputClip(node, ctx);
}

OP_Node *CHOP_Select::getReferenceInput(int)
{
    OP_Context ctx = cookRequestAt(evalTimeNow());
    OP_Node *node = nullptr;
    findSource(ctx, node);
    return node;
}

int CHOP_Select::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    OP_Node *node = nullptr;
    CL_Clip *src = findSource(ctx, node);
    UT_String path, from, to;
    evalString(path, myBase + S_PATH, 0, t);
    evalString(from, myBase + S_FROM, 0, t);
    evalString(to, myBase + S_TO, 0, t);
    if (!src) {
        shareInputClip(nullptr, nullptr);
        destroyClip();
        if (node)
            addExtraInput(node, OP_DEP_DATA);
        return severity();
    }
    const bool same = node && node->getUniqueId() == mySourceId &&
                      selectText(path) == myPathText && selectText(from) == myFromText &&
                      selectText(to) == myToText;
    if (!same || (int)mySourceNames.size() != src->getNumTracks())
        clearMatchCache();
    if (!myRefusal.empty()) {
        // The same patterns over the same channels that took the whole
        // frame's budget before are refused again at once, not matched a
        // frame's worth every frame.
        if (same && sameNames(*src, myRefusedNames)) {
            destroyClip();
            UTaddError(theFamilyName, CHOP_ERR_TEXT, myRefusal.c_str());
            return severity();
        }
        myRefusal.clear();
        myRefusedNames.clear();
    }
    if (node && myPassThrough && same) {
        shareInputClip(node, &ctx);
        addExtraInput(node, OP_DEP_DATA);
        return severity();
    }
    // Back to the own clip (a shared clip is copied first), keeping the
    // caches.
    CHOP_Node::shareInputClip(nullptr, nullptr);
    mySourceId = node ? node->getUniqueId() : -1;
    if (!same) {
        myPathText = selectText(path);
        myFromText = selectText(from);
        myToText = selectText(to);
    }
    UT_FrameBudget *budget = UTcookingBudget(ctx.interrupt);
    const UT_BudgetShare share(budget);
    if (!buildFromSource(*src, budget)) {
        // Stopped by the frame's budget: nothing half-selected is kept.
        // The refusal is remembered when the matching itself took nearly
        // the whole budget; one that the frame's other cooks had left
        // little of is tried again in the next frame.
        const std::string refusal = budget ? budget->refusal() : std::string("Stopped.");
        clearMatchCache();
        destroyClip();
        if (node && share.stopIsOwn()) {
            myRefusal = refusal;
            for (int i = 0; i < src->getNumTracks(); i++)
                myRefusedNames.emplace_back(src->getTrack(i)->getName());
        }
        UTaddError(theFamilyName, CHOP_ERR_TEXT, refusal.c_str());
        return severity();
    }
    if (node) {
        // Depend on the owners of the parameters behind the selected
        // channels (control panels) where the source names them.
        OP_ExtraInput *link = nullptr;
        auto *chop = dynamic_cast<CHOP_Node *>(node);
        for (size_t k = mySelected.size(); chop && k-- > 0;) {
            int parm = -1;
            if (OP_Node *owner = chop->getPanelSource(mySelected[k], parm)) {
                link = addExtraInput(owner, OP_DEP_DATA);
                if (link)
                    link->addParmMark(parm);
            }
        }
        if (!link)
            addExtraInput(node, OP_DEP_DATA);
    }
    return severity();
}

bool CHOP_Select::buildFromSource(const CL_Clip &src, UT_FrameBudget *budget)
{
    const bool renaming = !myFromText.empty() && !myToText.empty();
    destroyClip();
    myClip->copyAttributes(src);
    const int nf = myFrom.expand(myFromText.c_str(), nullptr);
    const int nt = myTo.expand(myToText.c_str(), nullptr);
    const int pairs = nf < nt ? nf : nt;

    if (!sameNames(src, mySourceNames))
        clearMatchCache();
    if (mySourceNames.empty())
        for (int i = 0; i < src.getNumTracks(); i++)
            mySourceNames.emplace_back(src.getTrack(i)->getName());

    int changed = 0;
    const int np = myPatterns.expand(myPathText.c_str(), &changed);
    if (changed || mySelected.empty()) {
        mySelected.clear();
        // A word naming one channel is looked up among the channels sorted
        // by name (a range of a quarter of a million names is not compared
        // with every channel); any other word is compared with each
        // channel, every comparison counted against the frame's budget.
        const int tracks = src.getNumTracks();
        std::vector<int> &byName = myByName;
        byName.clear();
        auto nameOf = [&src](int i) { return src.getTrack(i)->getName(); };
        auto before = [&](int a, int b) {
            const int c = std::strcmp(nameOf(a), nameOf(b));
            return c < 0 || (c == 0 && a < b);
        };
        for (int p = 0; p < np; p++) {
            const char *word = myPatterns.getName(p);
            if (namesOneChannel(word)) {
                if (!chargeMatches(budget, 1))
                    return false;
                if (byName.empty() && tracks > 0) {
                    for (int i = 0; i < tracks; i++)
                        byName.push_back(i);
                    std::sort(byName.begin(), byName.end(), before);
                }
                auto at = std::lower_bound(byName.begin(), byName.end(), word,
                                           [&](int i, const char *w) {
                                               return std::strcmp(nameOf(i), w) < 0;
                                           });
                for (; at != byName.end() && std::strcmp(nameOf(*at), word) == 0; ++at)
                    mySelected.push_back(*at);
                continue;
            }
            if (!chargeMatches(budget, tracks))
                return false;
            // A wildcard word compares up to its length times the name's:
            // the characters are charged too.
            for (int i = 0; i < tracks; i++) {
                const int hit = UTbudgetedMultiMatch(nameOf(i), word, 1, ", ", budget);
                if (hit < 0)
                    return false;
                if (hit)
                    mySelected.push_back(i);
            }
        }
    }
    int differs = (int)mySelected.size() != src.getNumTracks();
    int cursor = 0;
    for (size_t k = 0; k < mySelected.size(); k++) {
        const int i = mySelected[k];
        const CL_Track &track = *src.getTrack(i);
        if (i != (int)k)
            differs = 1;
        std::string name;
        bool have = false;
        if (k < myOutNames.size()) {
            name = myOutNames[k];
            have = true;
        } else if (renaming && nt > 0 && pairs > 0) {
            if (!chargeMatches(budget, nt))
                return false;
            for (int m = 0; m < nt; m++) {
                const char *fromWord = myFrom.getName((cursor + m) % pairs);
                const int hit = UTbudgetedMultiMatch(track.getName(), fromWord, 1, ", ", budget);
                if (hit < 0)
                    return false;
                if (!hit)
                    continue;
                std::string candidate = myTo.getName((cursor + m) % nt);
                if (CHOPsubstituteName(candidate, track.getName(), fromWord)) {
                    name = candidate;
                    have = true;
                    cursor++;
                    break;
                }
            }
        }
        if (!differs && have && name != track.getName())
            differs = 1;
        CL_Track *added = myClip->addTrack(track, 1, have ? name.c_str() : nullptr);
        if (myOutNames.size() < k + 1)
            myOutNames.emplace_back(added->getName());
    }
    myPassThrough = myClip->getNumTracks() == src.getNumTracks() && !differs;
    return true;
}
