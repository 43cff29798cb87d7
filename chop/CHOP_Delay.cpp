/*
 * Adds up to four delayed and scaled copies of each input channel. cookMyChop handles a whole clip
 * at once and decides by the remainder mode what happens to samples pushed past the end.
 * cookMySlice handles one slice at a time and takes earlier input from the histories in a
 * CHOP_DelayState, one state per channel and one history per copy. Both get their delays and gains
 * from readCopies, which also checks the sample budget. Slices must arrive in order, because each
 * one appends its input for the next to read.
 */
#include "chop/CHOP_Delay.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"

namespace {

// Offsets from "numcopies": remainder, then delay k at 2k and gain k at
// 2k + 1.
enum DelayParm { DL_NUMCOPIES = 0, DL_REMAINDER = 1, DL_DELAY1 = 2 };

// A delay in samples as the integer a loop can index with.
int64_t delaySamples(double d)
{
    // Written as a negated test so that NaN also gives 0, along with zero and negative delays.
    if (!(d > 0))
        return 0;
    // 4e18 lies below the int64_t limit of about 9.2e18, so the cast stays defined. Fractions are
    // cut: 2.7 becomes 2.
    return d > 4e18 ? (int64_t)4e18 : (int64_t)d;
}

} // namespace

PRM_Template *CHOPgetDelayTemplates()
{
    static PRM_Name numName("numcopies", "Number Of Copies");
    static PRM_Name &remName = CHOPremainderName();
    static PRM_Name delayNames[] = {PRM_Name("delay1", "Delay 1"), PRM_Name("delay2", "Delay 2"),
                                    PRM_Name("delay3", "Delay 3"), PRM_Name("delay4", "Delay 4")};
    static PRM_Name gainNames[] = {PRM_Name("gain1", "Gain 1"), PRM_Name("gain2", "Gain 2"),
                                   PRM_Name("gain3", "Gain 3"), PRM_Name("gain4", "Gain 4")};
    static PRM_Range numRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1,
                              PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 4);
    static PRM_Range delayRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 4);
    static PRM_Range gainRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    std::vector<PRM_Template> own = {
        PRM_Template(PRM_WORD_INT, 1, &numName, PRMoneDefaults, nullptr, &numRange),
        PRM_Template(PRM_WORD_MENU, 1, &remName, PRMzeroDefaults, &CHOPremainderMenu())};
    // Delay and gain are pushed in pairs because readCopies finds them at 2k and 2k + 1 past the
    // first delay.
    for (int k = 0; k < 4; k++) {
        own.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &delayNames[k], PRMoneDefaults, nullptr,
                                   &delayRange));
        own.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &gainNames[k], PRMoneDefaults, nullptr,
                                   &gainRange));
    }
    // Built on the first call only; later calls return the same table. The 10 is the two leading
    // parameters plus four pairs.
    static PRM_Template *t = CHOPbuildTemplates({{"Delay", 10}}, own);
    return t;
}

// Each history is a window of samples; its capacity is set from the delay in every slice, so the 2
// given here is only a starting size.
CHOP_DelayState::CHOP_DelayState(const char *name) : CHOP_State(name, -1)
{
    for (auto &h : history)
        h = std::make_unique<CL_SampleBuffer>(CL_SAMPLES_WINDOW, 2);
}

// Returns to the state after construction, index -1 and nothing held, so the next slice starts
// with silence instead of old input.
bool CHOP_DelayState::restart()
{
    setIndex(-1);
    for (int32_t &v : unused)
        v = 0;
    for (auto &h : history)
        h->reset();
    return true;
}

// Reads in a fixed order: the base state, the integers, then the histories. A failure returns 0 at
// once and leaves what was read so far in place.
int CHOP_DelayState::load(std::istream &is, int binary, int version)
{
    if (!CHOP_State::load(is, binary, version))
        return 0;
    // These values play no part in the delay, but they stand ahead of the histories in the stream
    // and must be consumed for the histories to line up.
    for (int32_t &v : unused)
        if (binary ? !UTread(is, &v, 1) : !(is >> v))
            return 0;
    for (auto &h : history)
        if (!h->load(is, binary))
            return 0;
    return 1;
}

CHOP_Delay::CHOP_Delay(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("numcopies") : -1;
}

std::unique_ptr<CHOP_State> CHOP_Delay::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_DelayState>(name);
}

// Fills delay (in samples) and gain for the copies in use and returns their number, 1 to 4. A
// return of 0 therefore can only mean that the budget was refused. Entries past that number are
// not written, so callers clear the arrays first.
int CHOP_Delay::readCopies(float t, int tracks, double delay[4], float gain[4])
{
    const int n = std::min(4, std::max(1, (int)evalInt(myBase + DL_NUMCOPIES, 0, t)));
    double total = 0;
    for (int k = 0; k < n; k++) {
        delay[k] = toSampleLength(evalFloat(myBase + DL_DELAY1 + 2 * k, 0, t));
        gain[k] = evalFloat(myBase + DL_DELAY1 + 2 * k + 1, 0, t);
        if (delay[k] > 0)
            total += std::floor(delay[k] + 0.5);
    }
    return checkSampleBudget(total, tracks) ? n : 0;
}

int CHOP_Delay::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const int mode = evalInt(myBase + DL_REMAINDER, 0, 0.0f);
    CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    destroyClip();
    myClip->copyAttributes(*in);
    double delay[4] = {0, 0, 0, 0};
    float gain[4] = {0, 0, 0, 0};
    const int n = readCopies(t, in->getNumTracks(), delay, gain);
    if (n == 0)
        return severity();
    const int inLength = in->getTrackLength();
    int64_t L = inLength;
    // The clip grows by the longest delay only: 100 samples with delays of 10 and 30 give 130.
    // Rounding here and cutting in delaySamples means the extension is never shorter than the
    // shift.
    if (mode == CHOP_DELAY_EXTEND) {
        int64_t M = 0;
        for (int k = 0; k < n; k++)
            M = std::max(M, delaySamples(std::floor(delay[k] + 0.5)));
        L += M;
        if (!checkSampleBudget((double)L, in->getNumTracks()))
            return severity();
    }
    // The cast to int comes after the budget check on the 64-bit length.
    myClip->setTrackLength((int)L);
    for (int i = 0; i < in->getNumTracks(); i++) {
        const CL_Track &src = *in->getTrack(i);
        // A new track starts at zero.
        CL_Track *out = myClip->addTrack(src, 0, src.getName());
        float *o = out->getData();
        const float *x = src.getData();
        for (int k = 0; k < n; k++) {
            const int64_t d = delaySamples(delay[k]);
            const float g = gain[k];
            if (mode == CHOP_DELAY_MIX) {
                // What runs past the end wraps to the start, as often as
                // the delay makes it.
                const int64_t shift = L > 0 ? d % L : 0;
                // For 100 samples delayed by 130 the shift is 30 and head is 70: samples 0 to 69
                // land at 30 to 99, and 70 to 99 wrap to 0 to 29.
                const int64_t head = std::min<int64_t>(inLength, L - shift);
                for (int64_t j = 0; j < head; j++)
                    o[shift + j] += g * x[j];
                for (int64_t j = head; j < inLength; j++)
                    o[shift + j - L] += g * x[j];
            } else {
                // The part that still fits. With 100 samples and a delay of 30 all 100 fit when
                // the clip was extended to 130, otherwise 70 do and the tail is dropped. A delay
                // of L or more gives 0.
                const int64_t m = std::min<int64_t>(inLength, L - std::min<int64_t>(d, L));
                // A delay past the end keeps the pointer at the start of the data, since merely
                // forming one beyond the buffer is undefined; m is 0 then, so nothing is written.
                float *to = o + (d < L ? d : 0);
                for (int64_t j = 0; j < m; j++)
                    to[j] += g * x[j];
            }
        }
    }
    return severity();
}

// Writes samples start to end, both included, of every output channel. Histories hold the input
// before gain, so a changed gain applies at once to samples already held.
int CHOP_Delay::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    double delay[4] = {0, 0, 0, 0};
    float gain[4] = {0, 0, 0, 0};
    const int n = readCopies(t, in->getNumTracks(), delay, gain);
    if (n == 0)
        return severity();
    const double r = myClip->getRate();
    // Converts output sample indices to input ones. At 60 output and 30 input samples per second
    // it is 0.5, so output index 120 is input index 60; if the input starts at 50, that is its
    // sample 10.
    const double scale = r != 0 ? in->getRate() / r : 0.0;
    std::vector<float> &x = mySliceInput;
    for (int i = 0; i < in->getNumTracks(); i++) {
        const CL_Track &src = *in->getTrack(i);
        CL_Track *out = myClip->getTrack(src.getName());
        if (!out)
            continue;
        auto *state = dynamic_cast<CHOP_DelayState *>(findState(src.getName()));
        if (!state)
            state = dynamic_cast<CHOP_DelayState *>(addState(src.getName(), out, t));
        if (!state)
            continue;
        // Keeps the slice within the track; with end inclusive, 4 to 9 is 6 samples.
        const int first = std::max(0, start);
        const int count = std::min(end + 1, out->getLength()) - first;
        if (count <= 0)
            continue;
        float *o = out->getData() + first;
        // The copies below are added in, so the slice has to begin at zero.
        std::fill(o, o + count, 0.0f);
        // The slice's input samples at the output's times.
        if (!reserveForSlice(x, count))
            return severity();
        x.resize((size_t)count);
        for (int j = 0; j < count; j++) {
            const double index = (double)myClip->getStart() + first + j;
            x[(size_t)j] = src.evaluateSingle((float)(index * scale - in->getStart()));
        }
        // Each copy has its own history because each needs a different length. Histories of copies
        // not in use are left untouched.
        for (int k = 0; k < n; k++) {
            CL_SampleBuffer &h = *state->history[k];
            const int64_t d = delaySamples(delay[k]);
            const float g = gain[k];
            // The history is as long as the delay: a delay of 0 keeps
            // nothing, so a delay that comes back starts silent rather than
            // replaying what was held before. A history that cannot be
            // resized keeps its old length (and said so) and delays by it.
            h.setCapacity((int)std::min<int64_t>(d, CL_SAMPLE_BUFFER_MAX), 1);
            if (d <= 0) {
                for (int j = 0; j < count; j++)
                    o[j] += g * x[(size_t)j];
                continue;
            }
            // Sample j takes the value d samples back: from the history
            // (a window not yet full is silent before what it holds), then
            // from this slice itself.
            const int cap = h.getCapacity();
            // The capacity is read back rather than assumed to be d, and held is capped by it, so
            // silent cannot go negative.
            const int held = std::min(h.getStart(), cap);
            const int silent = cap - held;
            // With a capacity of 5, 3 samples held and a slice of 8, samples 0 and 1 are silent, 2
            // to 4 take slots 0 to 2, and 5 to 7 take this slice's own first three inputs.
            for (int j = 0; j < count; j++) {
                float v;
                if (j < silent)
                    v = 0.0f;
                else if (j < cap)
                    v = h.getSlot(j - silent);
                else
                    v = x[(size_t)(j - cap)];
                o[j] += g * v;
            }
            // Appending must follow the reads: done earlier, it would push out the old samples
            // this slice still needs.
            h.append(count, x.data());
        }
    }
    return severity();
}
