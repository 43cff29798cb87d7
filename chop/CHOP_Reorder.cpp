/*
 * Rearranges the first input's tracks in the output clip: the cook lists them, pickTracks chooses
 * some in a new order, gatherRemaining collects those not chosen, and the two lists are added one
 * after the other. The steps share a mark per track, set when it is picked, which decides what
 * remains. The lists are members refilled by each cook that gets that far, and they hold pointers
 * to the input's tracks, so their contents count only during the cook that filled them.
 */
#include "chop/CHOP_Reorder.h"

#include <algorithm>
#include <string>

#include "chop/CHOP_ChannelNames.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// Offsets from myBase, so they must follow the order of the templates below.
enum ReorderParm { RO_METHOD = 0, RO_NUMPATTERN = 1, RO_CHARPATTERN = 2, RO_REMPOS = 3,
                   RO_REMORDER = 4 };
// The first four are positions in the Method menu. RO_BY_INPUT has no menu item and is set when a
// second input is connected; a fifth menu item would take its value.
enum ReorderMethod { RO_NUMERIC = 0, RO_CHARACTER = 1, RO_BASENAME = 2, RO_SUFFIX = 3,
                     RO_BY_INPUT = 4 };
// Two menus share this enum: 0 is tested on Remaining Position, 1 on Remaining Order.
enum { RO_AT_BEGINNING = 0, RO_ALPHANUMERIC = 1 };
// "This CHOP has no effect."
constexpr int RO_WARN_NO_EFFECT = 30;
static_assert(RO_REMORDER == 4 && RO_SUFFIX == 3, "Reorder parameters keep their order");

// The channel numbers a numeric pattern selects, each once, in the order
// first selected; a mark per channel keeps the test constant-time, so that
// "*" over many channels stays linear.
struct NumberList {
    std::vector<int> *order;
    std::vector<char> *listed;
};

// Numbers outside the channels and repeats are dropped here: 2, 0, 2, 7 on four channels leaves 2,
// 0.
int collectNumber(int n, int, void *data)
{
    auto *list = static_cast<NumberList *>(data);
    if (n < 0 || (size_t)n >= list->listed->size() || (*list->listed)[(size_t)n])
        return 1;
    (*list->listed)[(size_t)n] = 1;
    list->order->push_back(n);
    return 1;
}

struct SortKey {
    CL_Track *track;
    std::string base;
    std::string suffix;
};

} // namespace

PRM_Template *CHOPgetReorderTemplates()
{
    static PRM_Name methodItems[] = {PRM_Name("numeric", "Numeric Pattern"),
                                     PRM_Name("character", "Character Pattern"),
                                     PRM_Name("basename", "Base Name Sort"),
                                     PRM_Name("numsuffix", "Numeric Suffix Sort"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name posItems[] = {PRM_Name("begin", "At Beginning"),
                                  PRM_Name("end", "At Ending"), PRM_Name()};
    static PRM_ChoiceList posMenu(PRM_CHOICELIST_SINGLE, posItems);
    static PRM_Name orderItems[] = {PRM_Name("input", "Same as Input"),
                                    PRM_Name("alpha", "AlphaNumeric"), PRM_Name()};
    static PRM_ChoiceList orderMenu(PRM_CHOICELIST_SINGLE, orderItems);
    static PRM_Name methodName("method", "Method");
    static PRM_Name numName("numpattern", "Numeric Pattern");
    static PRM_Name charName("charpattern", "Character Pattern");
    static PRM_Name posName("rempos", "Remaining Position");
    static PRM_Name orderName("remorder", "Remaining Order");
    static PRM_Default &star = CHOPstarDefault();
    static PRM_Default empty(0, "");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Reorder", 5}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
         PRM_Template(PRM_WORD_STRING, 1, &numName, &star),
         PRM_Template(PRM_WORD_STRING, 1, &charName, &empty, &CHOPscopeMenuList()),
         PRM_Template(PRM_WORD_MENU, 1, &posName, PRMoneDefaults, &posMenu),
         PRM_Template(PRM_WORD_MENU, 1, &orderName, PRMzeroDefaults, &orderMenu)});
    return t;
}

CHOP_Reorder::CHOP_Reorder(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

// Appends the chosen tracks to picked and marks them in used. The two go together: a track picked
// but not marked would be added again with the remaining ones, and one marked but not picked would
// be lost. Numbers, patterns and the second input pass over tracks out of scope, which so end up
// among the remaining.
int CHOP_Reorder::pickTracks(OP_Context &ctx, std::vector<char> &used,
                             const std::vector<CL_Track *> &all,
                             std::vector<CL_Track *> &picked)
{
    const int n = (int)all.size();
    int method = evalInt(myBase + RO_METHOD, 0, 0.0f);
    if (getInput(1))
        method = RO_BY_INPUT;
    switch (method) {
    case RO_NUMERIC: {
        UT_String text;
        evalString(text, myBase + RO_NUMPATTERN, 0, ctx.time);
        std::vector<int> &order = myOrder;
        order.clear();
        myListed.assign((size_t)n, 0);
        NumberList list{&order, &myListed};
        const int words = myNumPatterns.expand(text.buffer(), nullptr);
        for (int w = 0; w < words; w++) {
            UT_String word(myNumPatterns.getName(w));
            word.traversePattern(n, &list, collectNumber, nullptr);
        }
        for (int k : order)
            if (k >= 0 && k < n && !used[(size_t)k] && isTrackScoped(all[(size_t)k])) {
                picked.push_back(all[(size_t)k]);
                used[(size_t)k] = 1;
            }
        break;
    }
    case RO_CHARACTER: {
        UT_String text;
        evalString(text, myBase + RO_CHARPATTERN, 0, ctx.time);
        const int words = myCharPatterns.expand(text.buffer(), nullptr);
        // The words form the outer loop, so the order follows the pattern first and the input
        // second: a1, b1, a2 with "b* a*" gives b1, a1, a2. A track that two words match goes with
        // the first.
        for (int w = 0; w < words; w++) {
            const char *word = myCharPatterns.getName(w);
            for (int i = 0; i < n; i++)
                if (!used[(size_t)i] && isTrackScoped(all[(size_t)i]) &&
                    matchesNamePattern(all[(size_t)i]->getName(), word)) {
                    picked.push_back(all[(size_t)i]);
                    used[(size_t)i] = 1;
                }
        }
        break;
    }
    case RO_BY_INPUT: {
        const CL_Clip *order = getInputClip(1, ctx);
        if (!order)
            return severity();
        // The marks are not tested here, so a name listed twice yields its channel twice. The
        // search stops at the first track in scope with that name; a second track so named stays
        // among the remaining.
        for (int k = 0; k < order->getNumTracks(); k++) {
            const std::string want = order->getTrack(k)->name();
            for (int i = 0; i < n; i++)
                if (all[(size_t)i]->name() == want && isTrackScoped(all[(size_t)i])) {
                    picked.push_back(all[(size_t)i]);
                    used[(size_t)i] = 1;
                    break;
                }
        }
        break;
    }
    case RO_BASENAME:
    case RO_SUFFIX: {
        // The suffix is kept as its digits and compared by value, rather
        // than taken from the track's suffix value, which stops at
        // CL_SUFFIX_MAX: longer digit runs still sort by their numbers.
        std::vector<SortKey> keys;
        // Every track enters the sort whatever the scope, and all are marked used below, so none
        // remain for the other list.
        for (CL_Track *t : all)
            keys.push_back({t, CHOPnameBase(t->name()), CHOPnameSuffix(t->name())});
        const bool baseFirst = method == RO_BASENAME;
        // The second key settles ties in the first, and the stable sort keeps input order when
        // both are equal. From b2, a10, a2, Base Name Sort gives a2, a10, b2 and Numeric Suffix
        // Sort gives a2, b2, a10.
        std::stable_sort(keys.begin(), keys.end(), [baseFirst](const SortKey &a, const SortKey &b) {
            const int byBase = a.base.compare(b.base);
            const int bySuffix = CHOPcompareSuffix(a.suffix, b.suffix);
            const int first = baseFirst ? byBase : bySuffix;
            return first ? first < 0 : (baseFirst ? bySuffix : byBase) < 0;
        });
        for (const SortKey &k : keys)
            picked.push_back(k.track);
        std::fill(used.begin(), used.end(), 1);
        break;
    }
    default:
        break;
    }
    return severity();
}

void CHOP_Reorder::gatherRemaining(const std::vector<char> &used,
                                   const std::vector<CL_Track *> &all,
                                   std::vector<CL_Track *> &remaining, int alphanumeric)
{
    for (size_t i = 0; i < all.size(); i++)
        if (!used[i])
            remaining.push_back(all[i]);
    // Without the sort the list keeps the input order it was gathered in; the stable sort keeps
    // that order among names that compare equal.
    if (alphanumeric)
        std::stable_sort(remaining.begin(), remaining.end(), [](CL_Track *a, CL_Track *b) {
            return UTnumericCompare(a->getName(), b->getName()) < 0;
        });
}

int CHOP_Reorder::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Kept between cooks: a cook of as many channels makes no heap call.
    std::vector<CL_Track *> &all = myAll, &picked = myPicked, &remaining = myRemaining;
    all.clear();
    picked.clear();
    remaining.clear();
    in->getTracks(all);
    std::vector<char> &used = myUsed;
    used.assign(all.size(), 0);
    const int position = evalInt(myBase + RO_REMPOS, 0, 0.0f);
    const int order = evalInt(myBase + RO_REMORDER, 0, 0.0f);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    int result = pickTracks(ctx, used, all, picked);
    // The second input may name one channel several times, so the count
    // picked can reach the count of channels while some were never picked:
    // those still follow (gathering finds none when all are used).
    gatherRemaining(used, all, remaining, order == RO_ALPHANUMERIC);
    // Position 0 puts the remaining tracks ahead of the picked ones, any other value after them.
    const std::vector<CL_Track *> &first = position == RO_AT_BEGINNING ? remaining : picked;
    const std::vector<CL_Track *> &second = position == RO_AT_BEGINNING ? picked : remaining;
    for (const std::vector<CL_Track *> *list : {&first, &second})
        for (const CL_Track *t : *list)
            myClip->addTrack(*t, 1, t->getName());
    // With nothing picked and the rest unsorted, the output has the input's order. Sorting the
    // rest may still change it, so there is no warning then.
    if (picked.empty() && order != RO_ALPHANUMERIC)
        UTaddWarning(theFamilyName, RO_WARN_NO_EFFECT);
    // Rename passes 0 here to go by position; these tracks may have moved, so positions no longer
    // pair them with the input's.
    myClip->copyRotations(*in, 1);
    return std::max(result, severity());
}
