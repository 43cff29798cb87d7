/*
 * Differentiates channels by sample differences, scaled to the node's units, in one to three
 * passes. A whole-clip cook reads neighbours on either side and takes those beyond the ends from
 * the track's extension. A slice cook sees only samples up to the current one, so it carries the
 * last two inputs of each pass in a state per channel, found by track name. Both cooks get their
 * pass count and difference from passesOf, so a change there affects both.
 */
#include "chop/CHOP_Slope.h"

#include <algorithm>
#include <iostream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

enum SlopeParm { SL_TYPE = 0, SL_METHOD = 1 };
enum SlopeType { SL_S_SLOPE = 0, SL_S_ACCEL = 1, SL_S_SLACC = 2 };
// The first three are menu positions; SL_M_SECOND is not in the menu and is chosen only by
// passesOf.
enum SlopeMethod { SL_M_PREV_CUR = 0, SL_M_CUR_NEXT = 1, SL_M_PREV_NEXT = 2, SL_M_SECOND = 3 };
static_assert(SL_S_SLACC == 2 && SL_M_PREV_NEXT == 2, "Slope menus keep their positions");

// The passes and the difference of a type and method: Acceleration from
// both neighbours is one pass of the second difference.
void passesOf(int type, int method, int &passes, int &kind)
{
    // Repeated passes build higher derivatives: one for slope, two for acceleration, three for
    // acceleration of slope. A method outside the menu falls back to the current and next sample.
    passes = type == SL_S_ACCEL ? 2 : type == SL_S_SLACC ? 3 : 1;
    kind = method < SL_M_PREV_CUR || method > SL_M_PREV_NEXT ? SL_M_CUR_NEXT : method;
    if (type == SL_S_ACCEL && method == SL_M_PREV_NEXT) {
        passes = 1;
        kind = SL_M_SECOND;
    }
}

} // namespace

PRM_Template *CHOPgetSlopeTemplates()
{
    static PRM_Name &typeName = CHOPtypeName();
    static PRM_Name methodName("method", "Method");
    static PRM_Name typeItems[] = {PRM_Name("slope", "Slope"),
                                   PRM_Name("accel", "Acceleration"),
                                   PRM_Name("slacc", "Acceleration Of Slope"), PRM_Name()};
    static PRM_Name methodItems[] = {PRM_Name("pc", "Use Previous And Current Sample"),
                                     PRM_Name("cn", "Use Current And Next Sample"),
                                     PRM_Name("pn", "Use Previous And Next Sample"),
                                     PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Slope", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMoneDefaults, &methodMenu)});
    return t;
}

int CHOP_SlopeState::load(std::istream &is, int binary, int version)
{
    // The version is checked before anything is read, so an unknown one consumes nothing from the
    // stream.
    if (version != 1) {
        std::cerr << "CHOP_Slope: Unknown version " << version << "\n";
        return 0;
    }
    // The base state's data precedes the six values here, so it has to be read first. Each array
    // holds one value per possible pass, three at most.
    if (!CHOP_State::load(is, binary, version))
        return 0;
    if (binary)
        return UTread(is, myLast, 3) && UTread(is, myBefore, 3) ? 1 : 0;
    return (is >> myLast[0] >> myLast[1] >> myLast[2] >> myBefore[0] >> myBefore[1] >>
            myBefore[2])
               ? 1
               : 0;
}

CHOP_Slope::CHOP_Slope(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("type") : -1;
}

std::unique_ptr<CHOP_State> CHOP_Slope::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_SlopeState>(name);
}

int CHOP_Slope::cookMyChop(OP_Context &ctx)
{
    CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // The input's tracks without their samples: each track's samples are
    // written once below, differentiated or copied.
    myClip->copyFrom(*in, 0, 1);
    int passes = 1, kind = SL_M_CUR_NEXT;
    passesOf(evalInt(myBase + SL_TYPE, 0, 0.0f), evalInt(myBase + SL_METHOD, 0, 0.0f), passes,
             kind);
    const int n = myClip->getTrackLength();
    const int tracks = myClip->getNumTracks();
    // A track left as the input has it.
    auto copyTrack = [&](int c) {
        const CL_Track *src = c < in->getNumTracks() ? in->getTrack(c) : nullptr;
        if (src && src->getLength() == n)
            std::copy(src->getData(), src->getData() + n, myClip->getTrack(c)->getData());
    };
    auto copyRest = [&](int from) {
        for (int c = from; c < tracks; c++)
            copyTrack(c);
    };
    // With an error already raised, the clip's tracks still have no samples of their own, so the
    // input's are copied in before returning.
    if (severity() >= UT_SEVERITY_ERROR) {
        copyRest(0);
        return severity();
    }
    // A difference per sample in the node's units (per unit squared for
    // the second difference).
    double scale = toSampleLength(1);
    if (kind == SL_M_SECOND)
        scale *= scale;
    const bool back = kind != SL_M_CUR_NEXT;
    const bool ahead = kind != SL_M_PREV_CUR;
    // Every pass of a one-sided difference uses one neighbour past the end
    // it looks to; the second difference one on each side.
    const int before = back ? (kind == SL_M_SECOND ? 1 : passes) : 0;
    const int after = ahead ? (kind == SL_M_SECOND ? 1 : passes) : 0;
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Finding Slopes")) {
        // Refused, the scope is open all the same.
        interrupt->opEnd();
        copyRest(0);
        return severity();
    }
    for (int c = 0; c < tracks; c++) {
        // A stop copies this track and those after it from the input, so the result mixes finished
        // slopes with unchanged channels, and no track is left unwritten on that account.
        if (interrupt->opInterrupt(c * 100 / tracks)) {
            copyRest(c);
            break;
        }
        CL_Track &out = *myClip->getTrack(c);
        const CL_Track *src = c < in->getNumTracks() ? in->getTrack(c) : nullptr;
        // The formulas below read d[1] and d[n - 2], so they need at least two samples and a
        // source as long as the output. Tracks that fail this, or are out of scope, go to
        // copyTrack.
        if (!src || n < 2 || !isTrackScoped(&out) || src->getLength() != n) {
            copyTrack(c);
            continue;
        }
        const float *d = src->getData();
        float *o = out.getData();
        if (passes == 1) {
            // One pass straight from the input into the output: the same
            // arithmetic as the passes below, the neighbours past the
            // ends read from the track's extension.
            const float lo = before ? src->evaluateSingle(-1.0f) : 0.0f;
            const float hi = after ? src->evaluateSingle((float)n) : 0.0f;
            // The end samples are written apart from the loops because one of their neighbours is
            // lo or hi rather than an element of d. For samples 1, 4, 9 and a scale of 1, previous
            // and current gives 3 and 5 for the last two, and current and next gives 3 and 5 for
            // the first two.
            if (kind == SL_M_PREV_CUR) {
                o[0] = (float)((d[0] - lo) * scale);
                for (int i = 1; i < n; i++)
                    o[i] = (float)((d[i] - d[i - 1]) * scale);
            } else if (kind == SL_M_CUR_NEXT) {
                for (int i = 0; i + 1 < n; i++)
                    o[i] = (float)((d[i + 1] - d[i]) * scale);
                o[n - 1] = (float)((hi - d[n - 1]) * scale);
            } else if (kind == SL_M_SECOND) {
                // For samples 1, 4, 9 the middle value is 9 - 8 + 1 = 2, times the squared scale.
                o[0] = (float)((d[1] - 2 * d[0] + lo) * scale);
                for (int i = 1; i + 1 < n; i++)
                    o[i] = (float)((d[i + 1] - 2 * d[i] + d[i - 1]) * scale);
                o[n - 1] = (float)((hi - 2 * d[n - 1] + d[n - 2]) * scale);
            } else {
                // The two neighbours lie two samples apart, so half their difference is the slope
                // per sample.
                o[0] = (float)((d[1] - lo) * 0.5 * scale);
                for (int i = 1; i + 1 < n; i++)
                    o[i] = (float)((d[i + 1] - d[i - 1]) * 0.5 * scale);
                o[n - 1] = (float)((hi - d[n - 2]) * 0.5 * scale);
            }
            continue;
        }
        // The buffer is a member so that its storage is reused across tracks and cooks. Its size
        // may change per track without clearing, since the three fills below write all of it.
        std::vector<float> &w = myWork;
        w.resize((size_t)(before + n + after));
        for (int i = 0; i < before; i++)
            w[(size_t)i] = src->evaluateSingle((float)(i - before));
        std::copy(d, d + n, w.begin() + before);
        for (int i = 0; i < after; i++)
            w[(size_t)(before + n + i)] = src->evaluateSingle((float)(n + i));
        // Each pass differentiates in place; the values it still needs
        // lie ahead of the sample it writes or are kept in prev.
        int lo = 0, hi = before + n + after - 1;
        for (int p = 0; p < passes; p++) {
            float prev = w[(size_t)lo];
            if (kind == SL_M_PREV_CUR) {
                for (int i = lo + 1; i <= hi; i++) {
                    const float v = w[(size_t)i];
                    w[(size_t)i] = (float)((v - prev) * scale);
                    prev = v;
                }
                lo++;
            } else if (kind == SL_M_CUR_NEXT) {
                // Running upward lets this write in place without a saved value: sample i needs
                // only itself and i + 1, which has not been overwritten yet.
                for (int i = lo; i < hi; i++)
                    w[(size_t)i] = (float)((w[(size_t)i + 1] - w[(size_t)i]) * scale);
                hi--;
            } else {
                for (int i = lo + 1; i < hi; i++) {
                    const float v = w[(size_t)i];
                    w[(size_t)i] = kind == SL_M_SECOND
                                       ? (float)((w[(size_t)i + 1] - 2 * v + prev) * scale)
                                       : (float)((w[(size_t)i + 1] - prev) * 0.5 * scale);
                    prev = v;
                }
                lo++;
                hi--;
            }
        }
        std::copy(w.begin() + before, w.begin() + before + n, o);
    }
    interrupt->opEnd();
    return severity();
}

// Works on a stretch of samples as it arrives, with no access to the one that follows. Consecutive
// slices join without a seam because each pass resumes from the inputs it last saw.
int CHOP_Slope::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    int passes = 1, kind = SL_M_CUR_NEXT;
    passesOf(evalInt(myBase + SL_TYPE, 0, 0.0f), evalInt(myBase + SL_METHOD, 0, 0.0f), passes,
             kind);
    double scale = toSampleLength(1);
    fillClipFromInput(in, start, end);
    createMissingStates();
    // start becomes an index into the track's data below, so it may not be negative; last is
    // likewise held to the track's end.
    if (start < 0)
        start = 0;
    for (int c = 0; c < myClip->getNumTracks(); c++) {
        CL_Track &out = *myClip->getTrack(c);
        auto *state = dynamic_cast<CHOP_SlopeState *>(findState(out.getName()));
        const int last = std::min(end, out.getLength() - 1);
        // A track without a slope state, or one the slice does not reach, keeps what
        // fillClipFromInput gave it.
        if (!state || start > last)
            continue;
        float *v = out.getData() + start;
        const int n = last - start + 1;
        for (int p = 0; p < passes; p++) {
            float lastValue = state->myLast[p], beforeValue = state->myBefore[p];
            // The state keeps what this pass saw for the next slice.
            if (n >= 2) {
                state->myLast[p] = v[n - 1];
                state->myBefore[p] = v[n - 2];
            } else {
                state->myBefore[p] = state->myLast[p];
                state->myLast[p] = v[0];
            }
            // x is the newest sample, lastValue the one before and beforeValue two back. The
            // centred and second differences therefore describe the previous sample and come out
            // one sample late, and the current and next method uses the same backward difference
            // as previous and current. The output of this pass is the input of the next, which has
            // its own pair of kept values.
            for (int i = 0; i < n; i++) {
                const float x = v[i];
                double d;
                if (kind == SL_M_PREV_NEXT)
                    d = (x - beforeValue) * 0.5 * scale;
                else if (kind == SL_M_SECOND)
                    d = (x - 2 * lastValue + beforeValue) * scale * scale;
                else
                    d = (x - lastValue) * scale;
                v[i] = (float)d;
                beforeValue = lastValue;
                lastValue = x;
            }
        }
    }
    return severity();
}
