#include "chop/CHOP_Export.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <strings.h>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Paths.h"
#include "clip/CL_Clip.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_ParmChannel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Pattern.h"
#include "util/UT_PtrArray.h"

namespace {

enum ExportParm { CHANNELS = 0, EDITOR = 1, NET = 2, NODE = 3, PATH = 4 };
static_assert(PATH == 4, "Export parameters keep their table order");

// The most word-to-track comparisons one cook makes (about a tenth of a
// second), which also bounds the picked-track list to 16 MB.
const size_t theMaxTrackMatches = size_t(1) << 22;
// The characters those comparisons may compare in all: a wildcard word
// against a track's name compares up to the product of their lengths.
const size_t theMaxTrackCompares = theMaxTrackMatches * OP_PATH_CHARS_PER_STEP;

// The steps (nodes reached, parameters looked at) the walks of all Path
// words of one cook take together, some 0.15 s: a synth's Path may expand
// to 2^18 words, each walking every node the target path reaches. One
// word alone keeps the bound of a single walk.
const size_t theMaxPathSteps = 80 * size_t(OP_DEFAULT_NODE_BUDGET);

} // namespace

// The bindings as the export table reads them: per track, its targets.
// A binding that a later one overrides (same component) is left out, so
// the table ends as if the bindings were applied in their own order. The
// live bindings are kept in track order, so each question about a track
// is a binary search, not a walk of every binding: the table asks once per
// track and once per target, and a synth's Path can bind many thousands.
class CHOP_Export::List : public OP_ExportList {
public:
    explicit List(const CHOP_Export &node) : myNode(node) {}
    int getKind(int track) const override
    {
        const auto r = range(track);
        return r.first != r.second ? 1 : 0;
    }
    void resolveTargets(int, OP_Node *) override {}
    int getTargetCount(int track) const override
    {
        const auto r = range(track);
        return int(r.second - r.first);
    }
    int getEnableTrack(int) const override
    {
        const CL_Clip *clip = myNode.getClip();
        return myNode.hasEnableTrack() && clip ? clip->getNumTracks() : -1;
    }
    OP_ExportTarget getTarget(int track, int k) const override
    {
        const auto r = range(track);
        if (k < 0 || k >= r.second - r.first)
            return {nullptr, -1, -1};
        const Binding &b = myNode.myBindings[r.first[k]];
        return {OP_Node::lookupNode(b.nodeId), b.parm, b.component};
    }

private:
    // The live bindings of track, in binding order.
    std::pair<const size_t *, const size_t *> range(int track) const
    {
        const std::vector<size_t> &live = myNode.myByTrack;
        const std::vector<Binding> &all = myNode.myBindings;
        const size_t *first = live.data(), *last = live.data() + live.size();
        const size_t *lo = std::lower_bound(
            first, last, track, [&](size_t i, int t) { return all[i].track < t; });
        const size_t *hi = std::upper_bound(
            lo, last, track, [&](int t, size_t i) { return t < all[i].track; });
        return {lo, hi};
    }

    const CHOP_Export &myNode;
};

PRM_Template *CHOPgetExportTemplates()
{
    static PRM_Name channelsName("channels", "Channels");
    static PRM_Name editorName("editor", "OP");
    static PRM_Name netName("net", "Net");
    static PRM_Name nodeName("node", "Node");
    static PRM_Name pathName("path", "Path");
    static PRM_Default &all = CHOPstarDefault();
    static PRM_Default obj(0, "obj"), geo1(0, "geo1"), none(0, "none"), tx(0, "tx");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Export", 5}},
        {PRM_Template(PRM_WORD_STRING, 1, &channelsName, &all, &CHOPscopeMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &editorName, &obj, &CHOPopMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &netName, &geo1, &CHOPnetMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &nodeName, &none, &CHOPnodeMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &pathName, &tx)});
    return t;
}

CHOP_Export::CHOP_Export(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type), myList(std::make_unique<List>(*this))
{
    myBase = getParmList() ? getParmList()->getParmIndex("channels") : -1;
}

CHOP_Export::~CHOP_Export() { myBindings.clear(); }

const CL_Track *CHOP_Export::getExportEnableTrack()
{
    const CL_Clip *in = nInputs() > 1 && getInput(1) ? getPresentInputClip(1) : nullptr;
    return in && in->getNumTracks() > 0 ? in->getTrack(0) : nullptr;
}

OP_ExportList *CHOP_Export::hasOwnExportMap() { return myList.get(); }

void CHOP_Export::getNodePathMenuRoot(UT_String &out)
{
    evalString(out, myBase + EDITOR, 0, 0.0f);
}

void CHOP_Export::getParmPathMenuRoot(UT_String &out)
{
    evalString(out, myBase + NET, 0, 0.0f);
}

int CHOP_Export::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    myBindings.clear();
    myByTrack.clear();
    shareInputClip(getInput(0), &ctx);
    const CL_Clip *enable = nInputs() > 1 && getInput(1) ? getInputClip(1, ctx) : nullptr;
    myHasEnable = enable && enable->getNumTracks() > 0;
    UT_String channels, path, op, net, node;
    evalString(channels, myBase + CHANNELS, 0, t);
    evalString(path, myBase + PATH, 0, t);
    evalString(op, myBase + EDITOR, 0, 0.0f);
    evalString(net, myBase + NET, 0, 0.0f);
    evalString(node, myBase + NODE, 0, 0.0f);

    // The target path from the three words; the networks and nodes it
    // names become dependencies.
    std::string &target = myTarget;
    CHOPbuildNodePath(target, this, op.buffer(), net.buffer(), node.buffer());
    const char *chText = channels.buffer();
    const char *pathText = path.buffer();
    if (chText && *chText && pathText && *pathText && myClip) {
        // The tracks each Channels word picks, in word order; a track that
        // several words pick is listed once for each.
        std::vector<int> &tracks = myTracks;
        tracks.clear();
        const int nch = myChannels.expand(chText, nullptr);
        // Every word is matched against every track, and a synth's Channels
        // may expand to 2^18 words: against a thousand tracks that took
        // seconds a cook, and the list could outgrow memory. The words past
        // theMaxTrackMatches comparisons are left out, with a warning.
        const size_t perWord = size_t(myClip->getNumTracks());
        size_t matched = 0;
        size_t compareLeft = theMaxTrackCompares;
        for (int w = 0; w < nch; w++) {
            if (perWord && matched + perWord > theMaxTrackMatches) {
                UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                             "Channels names more words than the tracks can "
                             "be matched with; the later words are left out");
                break;
            }
            matched += perWord;
            myClip->getTrackIndices(tracks, myChannels.getName(w), &compareLeft);
            if (compareLeft == 0) {
                UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                             "Channels compares more of the tracks' names than "
                             "a cook may; the later tracks and words are left out");
                break;
            }
        }
        // The float parameter components each Path word names below the
        // target; the parameters found become references of this node.
        const int nparm = myParms.expand(pathText, nullptr);
        size_t k = 0;
        size_t steps = theMaxPathSteps;
        for (int w = 0; w < nparm && !tracks.empty(); w++) {
            std::vector<OP_ParmChannel> &refs = myRefs;
            refs.clear();
            std::string &full = myFullPath;
            full.assign(target);
            if (const char *word = myParms.getName(w))
                full += word;
            findParmChannels(full.c_str(), 0, refs, this, 0, &steps);
            for (const OP_ParmChannel &r : refs) {
                myBindings.push_back({r.nodeId, tracks[k % tracks.size()],
                                      r.parm, r.component, 1});
                k++;
                if (r.node != this)
                    r.node->addExtraInput(this, OP_DEP_DATA);
            }
            if (steps == 0) {
                UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                             "Path names more than the nodes can be searched "
                             "for; the words past the search's end are left out");
                break;
            }
        }
        markOverriddenBindings();
    }
    return severity();
}

// Bindings take effect one after another, so of several naming the same
// component the last holds it. The export table walks the bindings track
// by track; marking the earlier ones keeps the last one's track whatever
// the track order. The live ones are then listed by track for the table.
void CHOP_Export::markOverriddenBindings()
{
    std::vector<size_t> &order = myOrder;
    order.resize(myBindings.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    auto key = [this](size_t i) {
        const Binding &b = myBindings[i];
        return std::make_tuple(b.nodeId, b.parm, b.component, i);
    };
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return key(a) < key(b); });
    for (size_t j = 0; j + 1 < order.size(); j++) {
        const Binding &a = myBindings[order[j]], &b = myBindings[order[j + 1]];
        if (a.nodeId == b.nodeId && a.parm == b.parm && a.component == b.component)
            myBindings[order[j]].live = 0;
    }
    std::vector<size_t> &live = myByTrack;
    live.clear();
    for (size_t i = 0; i < myBindings.size(); i++)
        if (myBindings[i].live)
            live.push_back(i);
    std::sort(live.begin(), live.end(), [this](size_t a, size_t b) {
        return std::make_pair(myBindings[a].track, a) <
               std::make_pair(myBindings[b].track, b);
    });
}
