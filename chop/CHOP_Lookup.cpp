/*
 * Treats the samples of one clip as positions into the channels of another and writes the values
 * read there. The cook orders the index range, turns it into an offset and a scale, and hands each
 * pairing of an index channel with a table channel to lookUpTrack. When one index channel drives
 * one table channel, the output starts as a copy of the table clip and is overwritten channel by
 * channel; otherwise it is cleared and built by adding tracks. An interrupt ends the cook with the
 * samples written so far.
 */
#include "chop/CHOP_Lookup.h"

#include <cmath>
#include <string>
#include <utility>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Interrupt.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

enum { LOOKUP_ONE_TO_ONE = 0, LOOKUP_ONE_TO_MANY = 1 };
enum { LOOKUP_MATCH_NUMBER = 0, LOOKUP_MATCH_NAME = 1 };

// out[i] = table read at (index[i] - i0) x scale; false when interrupted.
bool lookUpTrack(const CL_Track &table, const CL_Track &index, CL_Track &out,
            float i0, float scale, CL_InterruptScope &scope)
{
    // The shorter length bounds both the reads and the writes; output samples beyond it keep what
    // they held.
    const int n = std::min(index.getLength(), out.getLength());
    for (int i = 0; i < n; i++) {
        if (scope.poll(-1))
            return false;
        out(i) = table.evaluateSingle((index(i) - i0) * scale);
    }
    return true;
}

} // namespace

PRM_Template *CHOPgetLookupTemplates()
{
    static PRM_Name indexName("index", "Index Range");
    static PRM_Name chanName("chanmatch", "Per Index Channel");
    static PRM_Name &matchName = CHOPmatchName();
    static PRM_Name chanItems[] = {
        PRM_Name("onetoone", "One Lookup Table Channel"),
        PRM_Name("onetomany", "All Lookup Table Channels"), PRM_Name()};
    static PRM_ChoiceList chanMenu(PRM_CHOICELIST_SINGLE, chanItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Lookup", 3}},
        {PRM_Template(PRM_WORD_FLOAT, 2, &indexName, PRMyAxisDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &chanName, PRMzeroDefaults, &chanMenu),
         PRM_Template(PRM_WORD_MENU, 1, &matchName, PRMzeroDefaults, &CHOPmatchMenu())});
    return t;
}

CHOP_Lookup::CHOP_Lookup(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // The cook reads the other parameters as offsets from this index (1 for the channel mode, 2
    // for matching), so the template order must stay as it is.
    myBase = getParmList() ? getParmList()->getParmIndex("index") : -1;
}

int CHOP_Lookup::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    float i0 = evalFloat(myBase, 0, t);
    float i1 = evalFloat(myBase, 1, t);
    // A reversed range reads the same as an ordered one: 1 to 0 becomes 0 to 1, not a backwards
    // lookup.
    if (i0 > i1)
        std::swap(i0, i1);
    const int mode = evalInt(myBase + 1, 0, 0.0f);
    CL_Clip *index = getInputClip(0, ctx);
    CL_Clip *table = nullptr;
    if (mode == LOOKUP_ONE_TO_MANY) {
        destroyClip();
        table = getInputClip(1, ctx);
    } else {
        table = getInputClip(1, ctx);
        if (table) {
            myClip->copyFrom(*table, 0, 1);
        }
    }
    if (severity() >= UT_SEVERITY_ERROR || !index || !table ||
        table->getNumTracks() == 0 ||
        (mode == LOOKUP_ONE_TO_MANY && index->getNumTracks() == 0))
        return severity();

    // The output holds one channel per table channel (per index and table
    // channel for all of them) at the index clip's length: a product of
    // two inputs that each fit, checked before it is allocated.
    const double channels =
        mode == LOOKUP_ONE_TO_MANY
            ? double(index->getNumTracks()) * table->getNumTracks()
            : double(table->getNumTracks());
    if (!checkSampleBudget(index->getTrackLength(), channels))
        return severity();
    const int length = table->getTrackLength();
    const float span = i1 - i0;
    // With a range of 0 to 1 and a table of 100 samples the scale is 100, so an index value of
    // 0.25 reads position 25. A range narrower than 1e-5 gives scale 0, which avoids the division
    // and makes every lookup read position 0.
    const float scale = std::fabs(span) < 1e-5f ? 0.0f : float(length) / span;
    myClip->setTrackLength(index->getTrackLength());
    myClip->setStart(index->getStart());
    myClip->setRate(index->getRate());

    CL_InterruptScope scope("Performing Table Lookup", ctx.interrupt);
    if (mode == LOOKUP_ONE_TO_MANY) {
        for (int a = 0; a < index->getNumTracks(); a++) {
            const CL_Track &ia = *index->getTrack(a);
            for (int b = 0; b < table->getNumTracks(); b++) {
                const CL_Track &tb = *table->getTrack(b);
                // Names are joined index first: index channel "a" and table channel "b" give "ab".
                // Two index and three table channels give six outputs, grouped by index channel.
                CL_Track *out =
                    myClip->addTrack((std::string(ia.getName()) + tb.getName()).c_str());
                if (!out || !lookUpTrack(tb, ia, *out, i0, scale, scope))
                    return severity();
            }
        }
        return severity();
    }
    const int match = evalInt(myBase + 2, 0, 0.0f);
    int next = 0;
    for (int k = 0; k < table->getNumTracks() && k < myClip->getNumTracks(); k++) {
        const CL_Track &tk = *table->getTrack(k);
        CL_Track &out = *myClip->getTrack(k);
        const CL_Track *ik = nullptr;
        if (match == LOOKUP_MATCH_NAME) {
            ik = index->getTrack(tk.getName());
        } else if (index->getNumTracks() > 0) {
            // Index channels are reused in turn when the table has more: two of them drive five
            // table channels as 0, 1, 0, 1, 0.
            ik = index->getTrack(next);
            next = next + 1 < index->getNumTracks() ? next + 1 : 0;
        }
        if (!ik || ik->getLength() == 0) {
            // The table channel itself, at the index clip's length.
            out.copyFrom(tk, 1, 0);
            continue;
        }
        if (!lookUpTrack(tk, *ik, out, i0, scale, scope))
            break;
    }
    return severity();
}
