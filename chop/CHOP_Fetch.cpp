/*
 * Gathers channels from other nodes by path pattern and samples them into one clip. The cook runs
 * in phases that depend on each other: the words of the Channels parameter fill three lists
 * (animation channels, parameter components, tracks of other clips), the lists then settle the
 * rate, the rate settles the sample range, and the range settles the clip's length before any
 * sample is written. Words are handled from left to right and share one allowance of steps. Each
 * list has its own sampling loop, and an interrupt seen in one of them ends the later ones too.
 */
#include "chop/CHOP_Fetch.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Paths.h"
#include "clip/CL_Clip.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_NodeChannelCollection.h"
#include "op/OP_ParmChannel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

namespace {

// The steps (nodes reached, channels and parameters looked at) the walks
// of all words of one cook take together, some 0.15 s; one word alone
// keeps the bound of a single walk.
const size_t theMaxWordSteps = 80 * size_t(OP_DEFAULT_NODE_BUDGET);

// These are offsets from myBase, so each value must match the place of its parameter in the table
// that CHOPgetFetchTemplates builds; F_RATE, for one, reads parameter myBase + 11.
enum FetchParm {
    F_EDITOR = 0, F_NET, F_NODE, F_PATH, F_DATA, F_SELECT, F_NAMEFORMAT,
    F_RANGE, F_START, F_END, F_SAMPLE, F_RATE
};
static_assert(F_RATE == 11, "Fetch parameters keep their table order");

enum FetchData { FD_CONTROL = 0, FD_DATA = 1 };
enum FetchSelect { FS_ALL = 0, FS_CREATED = 1, FS_NONCONST = 2 };
enum FetchNames { FN_CHANNEL = 0, FN_OP = 1, FN_PATH = 2 };
enum FetchRange { FR_FULL = 0, FR_FRAME = 1, FR_USER = 2 };
enum FetchSample { FM_OVERRIDE = 0, FM_MAX = 1, FM_MIN = 2 };
static_assert(FN_PATH == 2 && FR_USER == 2 && FM_MIN == 2 && FS_NONCONST == 2,
              "Fetch menus keep their positions");

// One parameter component gathered by the cook, with its value at the
// cook time.
struct ParmSource {
    // Used for the whole length when the full range is fetched; the other ranges evaluate the
    // parameter anew for each sample.
    float value;
    std::string name;
    OP_Node *node;
    int parm;
    int component;
};

// A channel knows its collection, and the cast finds a node only when that collection belongs to
// one; otherwise the result is null, which fetchPath and fetchName turn into an empty string.
OP_Node *fetchOwner(const CH_Channel *ch)
{
    auto *c = dynamic_cast<OP_NodeChannelCollection *>(ch->getCollection());
    return c ? c->getOwner() : nullptr;
}

std::string fetchPath(const OP_Node *node)
{
    UT_String p;
    if (node)
        node->getFullPath(p);
    return p.buffer() ? p.buffer() : "";
}

const char *fetchName(const OP_Node *node)
{
    return node && node->getName().buffer() ? node->getName().buffer() : "";
}

// The name of a fetched channel by the effective name format.
std::string fetchTrackName(int format, OP_Node *node, const std::string &channel)
{
    if (format == FN_OP)
        return std::string(fetchName(node)) + ":" + channel;
    if (format == FN_PATH) {
        std::string prefix;
        // The walk goes up to, but leaves out, the node without a parent, putting each name in
        // front: tx of /obj/geo1 becomes obj:geo1:tx, where the shorter format gives geo1:tx.
        for (OP_Node *n = node; n && n->getParent(); n = n->getParent())
            prefix = std::string(fetchName(n)) + ":" + prefix;
        return prefix + channel;
    }
    return channel;
}

} // namespace

PRM_Template *CHOPgetFetchTemplates()
{
    static PRM_Name editorName("editor", "OP Type");
    static PRM_Name netName("net", "OP Net");
    static PRM_Name nodeName("node", "OP");
    static PRM_Name pathName("path", "Channels");
    static PRM_Name dataName("data", "Fetch");
    static PRM_Name selectName("select", "Select");
    static PRM_Name formatName("nameformat", "Channel Names");
    static PRM_Name rangeName("range", "Channel Range");
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name sampleName("sample", "Sampling Method");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name dataItems[] = {PRM_Name("control", "OP Control Channels"),
                                   PRM_Name("data", "CHOP Data Channels"),
                                   PRM_Name()};
    static PRM_Name selectItems[] = {PRM_Name("all", "All Channels"),
                                     PRM_Name("created", "Created Channels"),
                                     PRM_Name("nonconst", "Non-Constant Channels"),
                                     PRM_Name()};
    static PRM_Name formatItems[] = {PRM_Name("channel", "Channel Name"),
                                     PRM_Name("op", "OP and Channel Names"),
                                     PRM_Name("path", "Full Path Name"),
                                     PRM_Name()};
    static PRM_Name rangeItems[] = {PRM_Name("full", "Use Full Animation Range"),
                                    PRM_Name("frame", "Use Current Frame"),
                                    PRM_Name("user", "Use Start/End"),
                                    PRM_Name()};
    static PRM_Name sampleItems[] = {
        PRM_Name("override", "New Rate (Same Index Range)"),
        PRM_Name("max", "Resample From Maximum Rate"),
        PRM_Name("min", "Resample From Minimum Rate"), PRM_Name()};
    static PRM_ChoiceList dataMenu(PRM_CHOICELIST_SINGLE, dataItems);
    static PRM_ChoiceList selectMenu(PRM_CHOICELIST_SINGLE, selectItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, formatItems);
    static PRM_ChoiceList rangeMenu(PRM_CHOICELIST_SINGLE, rangeItems);
    static PRM_ChoiceList sampleMenu(PRM_CHOICELIST_SINGLE, sampleItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Default obj(0, "obj"), obj1(0, "obj1"), none(0, "none");
    static PRM_Default &star = CHOPstarDefault();
    static PRM_Range &tenRange = CHOPtenRange();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    // The Source group takes the first six parameters and Channel the last six, so moving or
    // adding one means changing these counts as well as FetchParm.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Source", 6}, {"Channel", 6}},
        {PRM_Template(PRM_WORD_STRING, 1, &editorName, &obj, &CHOPopMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &netName, &obj1, &CHOPnetMenuList()),
         PRM_Template(PRM_WORD_STRING, 6, 1, &nodeName, &none, &CHOPnodeMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &pathName, &star),
         PRM_Template(PRM_WORD_MENU, 1, &dataName, PRMzeroDefaults, &dataMenu),
         PRM_Template(PRM_WORD_MENU, 1, &selectName, PRMzeroDefaults, &selectMenu),
         PRM_Template(PRM_WORD_MENU, 1, &formatName, PRMzeroDefaults, &formatMenu),
         PRM_Template(PRM_WORD_MENU, 1, &rangeName, PRMzeroDefaults, &rangeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMtenDefaults, nullptr, &tenRange),
         PRM_Template(PRM_WORD_MENU, 1, &sampleName, PRMtwoDefaults, &sampleMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange)});
    return t;
}

CHOP_Fetch::CHOP_Fetch(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("editor") : -1;
}

void CHOP_Fetch::getNodePathMenuRoot(UT_String &out)
{
    evalString(out, myBase + F_EDITOR, 0, 0.0f);
}

void CHOP_Fetch::getParmPathMenuRoot(UT_String &out)
{
    evalString(out, myBase + F_NET, 0, 0.0f);
}

// Once opStart has been called, each early return has to call opEnd first, and a new exit must do
// the same.
int CHOP_Fetch::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const int range = evalInt(myBase + F_RANGE, 0, 0.0f);
    // A single frame follows the cook time, so the output has to be made again when time moves.
    if (range == FR_FRAME)
        myFlags.timeDependent = 1;
    destroyClip();
    UT_String op, net, node, words;
    evalString(op, myBase + F_EDITOR, 0, 0.0f);
    evalString(net, myBase + F_NET, 0, 0.0f);
    evalString(node, myBase + F_NODE, 0, 0.0f);
    std::string &source = mySource;
    CHOPbuildNodePath(source, this, op.buffer(), net.buffer(), node.buffer());
    evalString(words, myBase + F_PATH, 0, t);
    const int nwords = myWords.expand(words.buffer() ? words.buffer() : "", nullptr);
    const int select = evalInt(myBase + F_SELECT, 0, 0.0f);
    const int sample = evalInt(myBase + F_SAMPLE, 0, 0.0f);
    const int data = evalInt(myBase + F_DATA, 0, 0.0f);
    const float rate = evalFloat(myBase + F_RATE, 0, t);
    // The rate divides sample indices to get times further down, so zero, or a value within
    // 0.00001 of it, cannot be used.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f))
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();

    std::vector<CH_Channel *> &animated = myAnimated;
    animated.clear();
    std::vector<ParmSource> parms;
    std::vector<CHOP_TrackRef> &tracks = myTracks;
    tracks.clear();
    UT_Interrupt *boss = ctx.interrupt;
    // A scope refused because the interrupt is raised is opened all the
    // same: it is closed, and nothing is fetched.
    if (!boss->opStart("Fetching Channels")) {
        boss->opEnd();
        UTaddWarning(theFamilyName, CHOP_ERR_BAD_PATH, words.buffer() ? words.buffer() : "");
        return severity();
    }
    // The walks of all words share one bound of steps: a synth's Path may
    // expand to 2^18 words, each walking every node the source reaches (or
    // comparing every track of the operators it reaches), and each word
    // that removes compares everything gathered so far.
    size_t steps = theMaxWordSteps;
    for (int w = 0; w < nwords && steps > 0; w++) {
        const char *word = myWords.getName(w);
        if (word[0] != '^') {
            std::string &full = myFull;
            full.assign(source).append(word);
            if (data == FD_CONTROL) {
                UT_PtrArray found;
                findChannels(full.c_str(), found, this, &steps);
                for (unsigned i = 0; i < found.count(); i++)
                    animated.push_back(static_cast<CH_Channel *>(found[i]));
                // Created Channels stops at channels that exist as animation; the other choices
                // also take parameter components, whose value at the cook time is read here.
                if (select != FS_CREATED) {
                    // The node's own search of parameter components: the
                    // parameters found become references of this node.
                    std::vector<OP_ParmChannel> refs;
                    findParmChannels(full.c_str(), 0, refs, this, 0, &steps);
                    for (const OP_ParmChannel &r : refs) {
                        // A node that finds its own parameters must not list itself as an extra
                        // input, or it would depend on itself.
                        if (r.node != this)
                            addExtraInput(r.node, OP_DEP_PARM);
                        parms.push_back({r.node->evalFloat(r.parm, r.component, t),
                                         r.name, r.node, r.parm, r.component});
                    }
                }
            } else {
                CHOPfindTracksByPath(this, full, t, tracks, myNodes, myNodePath,
                                     &steps);
            }
            continue;
        }
        // A caret word removes what earlier words gathered, one comparison
        // for each.
        const size_t gathered = animated.size() + parms.size() + tracks.size();
        // Too little is left to pay for this comparison, so the rest is given up at once; zero
        // ends the search and brings up the warning below.
        if (gathered > steps) {
            steps = 0;
            break;
        }
        steps -= gathered;
        // The caret is skipped and the rest gets the same prefix as an adding word. Order matters:
        // "* ^t*" gathers all and then drops the names starting with t, while "^t* *" has nothing
        // to remove yet and keeps them.
        const std::string full = source + (word + 1);
        // The path pattern compares up to its length times a path's: the
        // matches are charged to the frame's budget.
        auto matches = [&](OP_Node *owner, const char *name) {
            const std::string p = fetchPath(owner) + "/" + name;
            return matchesNamePattern(p.c_str(), full.c_str(), nullptr) != 0;
        };
        animated.erase(std::remove_if(animated.begin(), animated.end(),
                                      [&](CH_Channel *ch) {
                                          return matches(fetchOwner(ch), ch->getName().buffer());
                                      }),
                       animated.end());
        parms.erase(std::remove_if(parms.begin(), parms.end(),
                                   [&](const ParmSource &p) {
                                       return matches(p.node, p.name.c_str());
                                   }),
                    parms.end());
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [&](const CHOP_TrackRef &r) {
                                        // An operator that has lost its clip has no track name to
                                        // compare, so its tracks are dropped as well.
                                        CL_Clip *c = r.node->getClip();
                                        return !c || matches(r.node, c->getTrack(r.track)->getName());
                                    }),
                     tracks.end());
    }
    if (steps == 0)
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                     "Channels names more than the nodes can be searched "
                     "for; the words past the search's end are left out");
    // Components with an animation channel are covered by that channel.
    parms.erase(std::remove_if(parms.begin(), parms.end(),
                               [](const ParmSource &p) {
                                   return p.node->getChannel(p.name.c_str()) != nullptr;
                               }),
                parms.end());

    // The output rate.
    float outRate = rate;
    if (sample == FM_MAX || sample == FM_MIN) {
        bool any = false;
        float best = 0;
        // The first candidate is taken whatever its value; otherwise the starting 0 would win the
        // search for a minimum.
        auto consider = [&](float c) {
            if (!any || (sample == FM_MAX ? c > best : c < best))
                best = c;
            any = true;
        };
        // Sampled-data segments offer their sample rate.
        for (CH_Channel *ch : animated)
            for (unsigned k = 0; k < ch->getNSegments(); k++) {
                const CH_Segment *seg = ch->getSegment(k);
                // The samples span one step fewer than their number: 61 samples over 2 seconds
                // give a rate of 30. A lone sample or a zero length gives no usable rate and is
                // passed over.
                if (seg && seg->getKind() == CH_Segment::KIND_RAW &&
                    seg->getNumSamples() > 1 && seg->getLength() > 0)
                    consider((float)((seg->getNumSamples() - 1) / (double)seg->getLength()));
            }
        for (const CHOP_TrackRef &r : tracks)
            consider(r.node->getClip() ? r.node->getClip()->getRate() : 0);
        // With no candidate, or a best that is not positive, the Rate parameter stands.
        if (any && best > 0)
            outRate = best;
    }
    myClip->setRate(outRate);

    // The range as sample indices at the output rate.
    double s = 0, e = 0;
    // The full range is the union of what the channels and tracks cover. Parameter components have
    // no extent of their own, so when they are all there is, s and e stay 0 and the clip gets one
    // sample.
    if (range == FR_FULL) {
        bool any = false;
        auto widen = [&](double a, double b) {
            if (!any || a < s)
                s = a;
            if (!any || b > e)
                e = b;
            any = true;
        };
        for (CH_Channel *ch : animated)
            widen(toSampleIndex(ch->getStart(), CHOP_UNITS_SECONDS, 0),
                  toSampleIndex(ch->getStart() + ch->getLength(), CHOP_UNITS_SECONDS, 0));
        // The last sample of a track sits at start + length - 1: five samples from index 10 end at
        // 14, not 15.
        for (const CHOP_TrackRef &r : tracks)
            if (CL_Clip *c = r.node->getClip())
                widen(c->getStart(), c->getStart() + c->getTrackLength() - 1);
    } else if (range == FR_FRAME) {
        s = e = toSampleIndex(t, CHOP_UNITS_SECONDS, 0);
    } else {
        s = toSampleIndex(evalFloat(myBase + F_START, 0, t), -1, 0);
        e = toSampleIndex(evalFloat(myBase + F_END, 0, t), -1, 1);
        if (e < s)
            std::swap(s, e);
    }
    // Checked before the indices are turned into an int length, since converting an infinite or
    // undefined value to int has no defined result.
    if (!std::isfinite(s) || !std::isfinite(e)) {
        boss->opEnd();
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
        return severity();
    }

    // More than one place of origin asks for the node's name in front.
    int format = evalInt(myBase + F_NAMEFORMAT, 0, 0.0f);
    if (format == FN_CHANNEL) {
        // Each entry is compared with the first, which is enough to tell whether they differ; an
        // empty list never enters the loop, so front() is not called on it.
        auto several = [](auto &list, auto key) {
            for (const auto &x : list)
                if (key(x) != key(list.front()))
                    return true;
            return false;
        };
        // Two nodes may both have a tx, so the plain format gives way to node and channel name as
        // soon as the sources differ.
        if (several(parms, [](const ParmSource &p) { return p.node; }) ||
            several(animated, [](CH_Channel *ch) { return ch->getCollection(); }) ||
            several(tracks, [](const CHOP_TrackRef &r) { return r.node; }) ||
            (!parms.empty() && !animated.empty() &&
             std::string(fetchName(parms.front().node)) != fetchName(fetchOwner(animated.front()))))
            format = FN_OP;
    }

    // Rounded to the nearest whole count with both ends included: from 0 to 59.4 gives 60 samples,
    // to 59.6 gives 61. It stays a double until the budget check has passed, as a wide range might
    // not fit an int.
    const double span = std::floor(e - s + 1.0 + 0.5);
    const size_t sources = animated.size() + parms.size() + tracks.size();
    if (!checkSampleBudget(span, sources > 0 ? (double)sources : 1.0)) {
        boss->opEnd();
        return severity();
    }
    const int length = (int)span;
    myClip->setStart((float)s);
    myClip->setTrackLength(length, 0);
    if (!tracks.empty()) {
        getFullPath(myPath);
        std::cerr << "Warning. " << (myPath.buffer() ? myPath.buffer() : "")
                  << " using Fetch CHOP to fetch CHOP channels\n";
    }

    bool stop = false;
    // Animation channels are evaluated over seconds, clip tracks over sample indices, so the two
    // loops take different bounds for the same range.
    const float t0 = (float)(s / outRate), t1 = (float)(e / outRate);
    for (size_t i = 0; !stop && i < animated.size(); i++) {
        CH_Channel *ch = animated[i];
        CL_Track *track = myClip->addTrack(
            fetchTrackName(format, fetchOwner(ch), ch->getName().buffer()).c_str());
        ch->evaluateArray(t0, t1, track->getData(), length);
        stop = boss->opInterrupt() != 0;
    }
    for (size_t i = 0; !stop && i < tracks.size(); i++) {
        // Looked up again because the clip may have changed since the search; a missing clip or a
        // track number past its end is skipped.
        CL_Clip *src = tracks[i].node->getClip();
        if (!src || tracks[i].track >= src->getNumTracks())
            continue;
        const CL_Track &from = *src->getTrack(tracks[i].track);
        CL_Track *track = myClip->addTrack(
            from, 0, fetchTrackName(format, tracks[i].node, from.getName()).c_str());
        src->evaluate(from, (float)s, (float)e, track->getData(), length);
        stop = boss->opInterrupt() != 0;
    }
    // Counted over all parameters rather than restarted for each, so short clips are polled too:
    // at 100 samples each, the first poll comes in the 656th parameter.
    long long polled = 0;
    for (size_t i = 0; !stop && i < parms.size() && severity() < UT_SEVERITY_ERROR; i++) {
        const ParmSource &p = parms[i];
        CL_Track *track =
            myClip->addTrack(fetchTrackName(format, p.node, p.name).c_str());
        float *x = track->getData();
        for (int k = 0; k < length && !stop; k++) {
            if (range == FR_FULL) {
                x[k] = p.value;
            } else if (!chargeFrameBudget(1)) {
                // Each sample cooks the parameter's node and evaluates the
                // parameter: the frame's evaluations bound them.
                stop = true;
            } else {
                // Sample 5 of a range starting at index 10 lies at 15 / 30 = 0.5 second when the
                // rate is 30.
                const float at = (float)((k + s) / outRate);
                OP_Context here = ctx.at(at);
                // The node is brought up to that time before its parameter is read; cooking this
                // node from here would re-enter the cook that is running.
                if (p.node != this)
                    p.node->cook(here);
                x[k] = p.node->evalFloat(p.parm, p.component, at);
                if (severity() >= UT_SEVERITY_ERROR)
                    stop = true;
            }
            if ((++polled & 0xffff) == 0)
                stop = stop || boss->opInterrupt() != 0;
        }
    }
    // Runs from the last track to the first, so that a removal does not shift the numbers of
    // tracks still to be looked at. A one-frame fetch is exempt, as its single sample cannot show
    // a change.
    if (select == FS_NONCONST && range != FR_FRAME)
        for (int i = myClip->getNumTracks(); i-- > 0;)
            if (!myClip->getTrack(i)->isAnimated())
                myClip->removeTrack(i);
    boss->opEnd();
    // Tests the gathered lists, not the clip, so tracks removed as constant do not bring up the
    // warning.
    if (animated.empty() && parms.empty() && tracks.empty())
        UTaddWarning(theFamilyName, CHOP_ERR_BAD_PATH, words.buffer() ? words.buffer() : "");
    return severity();
}
