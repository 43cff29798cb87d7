/*
 * Splits each input track into words by running two counters over its samples, one for the length
 * of the current stretch and one for the silence at its end. cookMyChop reads the settings, scans
 * the tracks one after another and hands each finished word to addWord. addWord appends a channel
 * and lengthens the clip when the word is longer than those before it. The position in the name
 * list carries over from track to track, and a failed budget check stops the whole scan.
 */
#include "chop/CHOP_VoiceSplit.h"

#include <algorithm>
#include <cmath>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "math/UT_Floor.h"
#include "op/OP_Context.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Offsets from myBase, in the order of the template table.
enum VoiceSplitParm { VSP_SILLEVEL = 0, VSP_MINPAUSE, VSP_MINWORD, VSP_NAMES };
static_assert(VSP_NAMES == 3, "Voice Split parameters keep their table order");


} // namespace

PRM_Template *CHOPgetVoiceSplitTemplates()
{
    static PRM_Name names[] = {PRM_Name("sillevel", "Silence Level"),
                               PRM_Name("minpause", "Min Pause Length"),
                               PRM_Name("minword", "Min Word Length"),
                               PRM_Name("names", "Channel Names")};
    static PRM_Default level(0.02f), chan(0, "chan1");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Voice Split", 4}},
        {PRM_Template(PRM_WORD_FLOAT, 1, &names[0], &level, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMpointOneDefaults, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMpointOneDefaults, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_STRING, 1, &names[3], &chan)});
    return t;
}

CHOP_VoiceSplit::CHOP_VoiceSplit(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("sillevel") : -1;
}

CHOP_VoiceSplit::~CHOP_VoiceSplit() = default;

bool CHOP_VoiceSplit::addWord(int a, int b, const float *data, int &nextName,
                              const UT_PatternList &names, int nameCount)
{
    const int n = b - a + 1;
    // An empty word is skipped with true, since false tells the caller to stop scanning.
    if (n < 1 || nameCount < 1)
        return true;
    // Every word channel is as long as the longest word: one long word and
    // many short ones make far more samples than the input holds.
    if (!checkSampleBudget(std::max(n, myClip->getTrackLength()),
                           myClip->getNumTracks() + 1.0))
        return false;
    if (n > myClip->getTrackLength())
        myClip->setTrackLength(n, 1);
    CL_Track *track = myClip->addTrack(names.getName(nextName));
    if (track) {
        float *out = track->getData();
        const int L = track->getLength();
        std::copy(data + a, data + a + std::min(n, L), out);
        // A word shorter than the clip is padded with zeros up to the track's end.
        std::fill(out + std::min(n, L), out + L, 0.0f);
    }
    // Names wrap around: with three names the fourth word takes the first name again.
    if (++nextName >= nameCount)
        nextName = 0;
    return true;
}

int CHOP_VoiceSplit::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const CL_Clip *in = getInputClip(0, ctx);
    const float level = evalFloat(myBase + VSP_SILLEVEL, 0, t);
    destroyClip();
    if (in) {
        UT_String pattern;
        evalString(pattern, myBase + VSP_NAMES, 0, 0.0f);
        const int count =
            std::min(myNames.expand(pattern.buffer(), nullptr), CHOP_VOICESPLIT_MAX_NAMES);
        if (count > 0) {
            myClip->setStart(in->getStart());
            myClip->setRate(in->getRate());
            // One sample is the starting length; addWord raises it as longer words arrive.
            myClip->setTrackLength(1);
            const int P = UTtruncInt(toSampleLength(evalFloat(myBase + VSP_MINPAUSE, 0, t)));
            const int W = UTtruncInt(toSampleLength(evalFloat(myBase + VSP_MINWORD, 0, t)));
            stealGlobalErrors();
            if (severity() < UT_SEVERITY_ERROR) {
                int nextName = 0;
                bool fits = true;
                for (int i = 0; i < in->getNumTracks() && fits; i++) {
                    const CL_Track *track = in->getTrack(i);
                    const float *x = track->getData();
                    const int len = track->getLength();
                    if (!x || len < 1)
                        continue;
                    // c counts the samples of the current stretch, short pauses included, and s
                    // the silent samples since the last loud one.
                    long long c = 0, s = 0;
                    for (int k = 0; k < len; k++) {
                        if (std::fabs(x[k]) >= level) {
                            c++;
                            s = 0;
                            continue;
                        }
                        s++;
                        // A pause shorter than P stays part of the word. Silence shorter than P at
                        // the very start of a track is likewise kept in front of its first word.
                        if (s < P) {
                            c++;
                            continue;
                        }
                        // The silent sample that completes the pause is not in c. With P = 3,
                        // sound at 0..3 and silence at 4..6, k = 6 finds c = 6 and s = 3, so the
                        // word is 0..3. The test compares last minus first sample with W, here 3.
                        if (c - s >= W && c > 0 &&
                            !addWord((int)(k - c), (int)(k - s), x, nextName, myNames, count)) {
                            fits = false;
                            break;
                        }
                        // With c at zero, further silence adds nothing, and the next loud sample
                        // starts a new word.
                        c = 0;
                    }
                    // A track can end before its last pause reaches P. Here c includes all s
                    // silent samples: with len = 10, c = 5 and s = 2 the word is 5..7. After a
                    // full pause c is 0 and nothing is added.
                    if (fits && (len - 1 - s) - (len - c) >= W && c > 0)
                        fits = addWord((int)(len - c), (int)(len - 1 - s), x, nextName, myNames,
                                       count);
                }
            }
        }
    }
    stealGlobalErrors();
    return severity();
}
