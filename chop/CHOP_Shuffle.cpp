/*
 * Rebuilds a clip by moving samples between channels, with the method menu choosing the
 * rearrangement. The cook copies the input for Off; otherwise it takes over the input's attributes
 * and hands the input to a method that swaps, joins by name, joins by position or splits. Each of
 * these works out the output size, has it approved by fits, sets the track length, then creates
 * tracks through addNamed and fills them. The set of used names lasts for one cook, and the clip's
 * own unique-name checking is off meanwhile, so a new track has to go through addNamed.
 */
#include "chop/CHOP_Shuffle.h"

#include <algorithm>
#include <vector>

#include "chop/CHOP_ChannelNames.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets added to myBase, so they must follow the order of the templates below.
enum ShuffleParm { SF_METHOD = 0, SF_NVAL = 1 };
// Values are positions in methodItems. The cook also depends on the order: SF_SPLIT_EVERY is the
// upper bound of the valid range, and the split methods share the default case of its switch.
enum ShuffleMethod { SF_OFF = 0, SF_SWAP = 1, SF_SEQ_NAME = 2, SF_SEQ_ALL = 3, SF_SEQ_N = 4,
                     SF_SEQ_EVERY = 5, SF_SPLIT_ALL = 6, SF_SPLIT_N = 7, SF_SPLIT_EVERY = 8 };
static_assert(SF_NVAL == 1 && SF_SPLIT_EVERY == 8, "Shuffle parameters keep their order");

} // namespace

PRM_Template *CHOPgetShuffleTemplates()
{
    static PRM_Name methodItems[] = {
        PRM_Name("off", "Off"),
        PRM_Name("swap", "Swap Channels and Samples"),
        PRM_Name("seqname", "Sequence Channels by Name"),
        PRM_Name("seqall", "Sequence All Channels"),
        PRM_Name("seqn", "Sequence N Channels"),
        PRM_Name("seqeveryn", "Sequence Every Nth Channel"),
        PRM_Name("splitall", "Split All Samples"),
        PRM_Name("splitn", "Split N Samples"),
        PRM_Name("spliteveryn", "Split Every Nth Sample"),
        PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name methodName("method", "Method");
    static PRM_Name nName("nval", "N Value");
    static PRM_Range nRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1, PRM_RANGE_UI, 12);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Shuffle", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
         PRM_Template(PRM_WORD_INT, 1, &nName, PRMthreeDefaults, nullptr, &nRange)});
    return t;
}

CHOP_Shuffle::CHOP_Shuffle(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

// Splitting makes a channel per sample: one-sample channels pass the
// sample budget long after their track headers and names would hold far
// more memory than their samples, so the channels are held to what a clip
// load may make as well.
int CHOP_Shuffle::fits(double length, double tracks)
{
    // Both counts arrive as doubles, so a product beyond the int range reaches the checks without
    // wrapping. The channel limit comes first so that its own message is the one reported.
    if (tracks > (double)CL_MAX_LOAD_TRACKS) {
        const std::string text = "The clip would hold more than " +
                                 std::to_string(CL_MAX_LOAD_TRACKS) + " channels.";
        UTaddError(theFamilyName, CHOP_ERR_TEXT, text.c_str());
        return 0;
    }
    return checkSampleBudget(length, tracks);
}

CL_Track *CHOP_Shuffle::addNamed(const std::string &name)
{
    // The clip is asked for a unique form only when the name repeats, which keeps the usual case
    // to one set lookup. The form actually used is recorded, so a later plain name equal to a
    // generated one is caught too.
    const std::string use =
        myNames.count(name) ? myClip->makeUniqueName(name.c_str()) : name;
    myNames.insert(use);
    return myClip->addTrack(use.c_str());
}

int CHOP_Shuffle::cookMyChop(OP_Context &ctx)
{
    const int method = evalInt(myBase + SF_METHOD, 0, 0.0f);
    // n divides in sequenceChannels and splitSamples, so it is held to at least 1. It is evaluated
    // at the cook's time and may be animated, while the method is read at time 0.
    const int n = std::max(1, evalInt(myBase + SF_NVAL, 0, ctx.time));
    if (method <= SF_OFF || method > SF_SPLIT_EVERY) {
        if (!copyInputClip(*myClip, 0, ctx))
            destroyClip();
        return severity();
    }
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in)
        return severity();
    // The names made here are unique by construction (or made so by
    // addNamed): the clip need not search its tracks for every one.
    myNames.clear();
    // The clip's setting is saved here and put back after the switch. The cases store their result
    // instead of returning it, so a refused size restores the setting as well.
    const bool unique = myClip->getUniqueNames();
    myClip->setUniqueNames(false);
    int result;
    switch (method) {
    case SF_SWAP: result = swapChannelsAndSamples(*in, ctx.interrupt); break;
    case SF_SEQ_NAME: result = sequenceByName(*in); break;
    // Joining everything is the N case with a single group as large as the channel count; with no
    // channels the group size becomes 1, which avoids a division by zero.
    case SF_SEQ_ALL: result = sequenceChannels(*in, std::max(1, in->getNumTracks()), 0); break;
    case SF_SEQ_N: result = sequenceChannels(*in, n, 0); break;
    case SF_SEQ_EVERY: result = sequenceChannels(*in, n, 1); break;
    default: result = splitSamples(*in, method, n); break;
    }
    myClip->setUniqueNames(unique);
    myNames.clear();
    return result;
}

int CHOP_Shuffle::swapChannelsAndSamples(const CL_Clip &in, UT_Interrupt *interrupt)
{
    const int channels = in.getNumTracks(), length = in.getTrackLength();
    if (channels == 0)
        return severity();
    // The roles are exchanged: 3 channels of 100 samples become 100 channels of 3 samples, so the
    // length passed is the channel count.
    if (!fits(channels, length))
        return severity();
    myClip->setTrackLength(channels, 0);
    const std::string base = CHOPnameBase(in.getTrack(0)->name());
    if (interrupt->opStart("Swapping Channels and Samples")) {
        for (int i = 0; i < length; i++) {
            float *out = addNamed(base + std::to_string(i))->getData();
            for (int j = 0; j < channels; j++)
                out[j] = (*in.getTrack(j))(i);
            // Polled once per 1024 output channels to keep the check cheap. The long long factor
            // widens the percentage product before the division. A stop keeps the channels made so
            // far and still reaches opEnd.
            if ((i & 1023) == 0 && interrupt->opInterrupt((int)(i * 100LL / length)))
                break;
        }
    }
    interrupt->opEnd();
    return severity();
}

int CHOP_Shuffle::sequenceByName(const CL_Clip &in)
{
    const int length = in.getTrackLength();
    // A name without trailing digits orders before every numbered one
    // (as if its number were -1), so "a" comes before "a0".
    struct Member {
        const CL_Track *track;
        bool numbered;
        std::string suffix;
    };
    auto compare = [](const Member &a, const Member &b) {
        if (a.numbered != b.numbered)
            return a.numbered ? 1 : -1;
        return CHOPcompareSuffix(a.suffix, b.suffix);
    };
    std::vector<std::string> bases;
    std::vector<std::vector<Member>> groups;
    size_t largest = 0;
    // bases and groups run in parallel, and a base takes its place when first met, so output
    // channels follow the input's order of first appearance. Channels out of scope are left out of
    // the result.
    for (int i = 0; i < in.getNumTracks(); i++) {
        const CL_Track *t = in.getTrack(i);
        if (!isTrackScoped(t))
            continue;
        const std::string base = CHOPnameBase(t->name());
        const size_t g = (size_t)(std::find(bases.begin(), bases.end(), base) - bases.begin());
        if (g == bases.size()) {
            bases.push_back(base);
            groups.emplace_back();
        }
        const std::string &name = t->name();
        const bool numbered = !name.empty() && name.back() >= '0' && name.back() <= '9';
        groups[g].push_back({t, numbered, CHOPnameSuffix(name)});
        largest = std::max(largest, groups[g].size());
    }
    if (!fits((double)largest * length, (double)groups.size()))
        return severity();
    // Samples past a shorter group's end stay 0.
    myClip->setTrackLength((int)std::max<size_t>(largest * (size_t)length, 1), 0);
    for (size_t g = 0; g < groups.size(); g++) {
        CL_Track *out = addNamed(bases[g]);
        out->constant(0.0f);
        const Member *previous = nullptr;
        for (size_t step = 0; step < groups[g].size(); step++) {
            // The channel with the smallest suffix above the previous one's;
            // the previous again when none is left.
            const Member *next = nullptr;
            // On the first step previous is null, so any member qualifies and the smallest is
            // found. Groups are never empty, hence previous is set before the copy below reads it.
            for (const Member &m : groups[g])
                if ((!previous || compare(m, *previous) > 0) && (!next || compare(m, *next) < 0))
                    next = &m;
            if (next)
                previous = next;
            std::copy(previous->track->getData(), previous->track->getData() + length,
                      out->getData() + step * (size_t)length);
        }
    }
    return severity();
}

// Both layouts go through the same loop. With 7 channels and n = 3, every = 0 gives 3 outputs
// joining channels 0-2, 3-5 and 6, while every = 1 gives 3 outputs joining 0, 3, 6, then 1, 4,
// then 2, 5. Each output is named after its first channel.
int CHOP_Shuffle::sequenceChannels(const CL_Clip &in, int n, int every)
{
    const int channels = in.getNumTracks(), length = in.getTrackLength();
    // Joined per output channel, and output channels.
    const int per = every ? (channels - 1) / n + 1 : n;
    const int outputs = channels == 0 ? 0 : every ? std::min(n, channels) : (channels - 1) / n + 1;
    if (!fits((double)per * length, outputs))
        return severity();
    // The int product is formed only after fits has judged it as a double. A length of at least 1
    // is set even when there is nothing to join.
    myClip->setTrackLength(std::max(per * length, 1), 0);
    for (int g = 0; g < outputs; g++) {
        const int first = every ? g : g * n;
        CL_Track *out = addNamed(in.getTrack(first)->name());
        out->constant(0.0f);
        for (int k = 0; k < per; k++) {
            const int c = every ? g + k * n : first + k;
            // The last outputs may have fewer channels than per; stopping here leaves the zeros
            // written by constant in the remainder, as with channel 6 in the example above.
            if (c >= channels || (!every && c >= first + n))
                break;
            const float *src = in.getTrack(c)->getData();
            std::copy(src, src + length, out->getData() + (size_t)k * length);
        }
    }
    return severity();
}

// With 10 samples and n = 3, runs of N give 4 pieces of 3 samples, the last one starting at sample
// 9, and every Nth gives 3 pieces of 4 samples, piece 1 reading samples 1, 4, 7 and 10. Both
// counts round up, so a piece may read past the end, where the track's evaluation supplies the
// value.
int CHOP_Shuffle::splitSamples(const CL_Clip &in, int method, int n)
{
    const int channels = in.getNumTracks(), length = in.getTrackLength();
    int pieceLength, pieces;
    if (method == SF_SPLIT_ALL) {
        pieceLength = 1;
        pieces = length;
    } else if (method == SF_SPLIT_N) {
        pieceLength = n;
        pieces = (length + n - 1) / n;
    } else {
        pieceLength = (length - 1) / n + 1;
        pieces = n;
    }
    if (!fits(pieceLength, (double)pieces * channels))
        return severity();
    myClip->setTrackLength(pieceLength, 0);
    const double start = in.getStart();
    for (int c = 0; c < channels; c++) {
        const CL_Track &source = *in.getTrack(c);
        for (int p = 0; p < pieces; p++) {
            CL_Track *out = addNamed(source.name() + std::to_string(p));
            out->copyFrom(source, 0, 0);
            float *data = out->getData();
            // The two reads count differently: evaluateSingle takes an index from the track's
            // first sample, while the clip's evaluate takes positions that include the clip's
            // start, which is why start is added for the runs.
            if (method == SF_SPLIT_EVERY) {
                for (int k = 0; k < pieceLength; k++)
                    data[k] = source.evaluateSingle((float)p + (float)k * n);
            } else {
                const double from = start + (double)p * pieceLength;
                in.evaluate(source, (float)from, (float)(from + pieceLength - 1), data,
                            pieceLength);
            }
        }
    }
    return severity();
}
