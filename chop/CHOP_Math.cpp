/*
 * Combines channels within and across input clips and then applies arithmetic to the result.
 * cookMyChop reads the menus and opens the interrupt operation; cookOperation then prepares each
 * input, merges the prepared clips channel by channel, applies the post operation and ends with
 * the offsets, gain and range mapping in multAdd. Expressions in those last parameters see the
 * current channel, sample and value through member fields, and evaluating them sets flags that
 * tell multAdd whether one value serves a whole track. The interrupt flag stays set for the rest
 * of the cook once raised, so the nested loops and later stages all stop on it.
 */
#include "chop/CHOP_Math.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "ch/CH_Manager.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// These are offsets from myBase, the index of the first parameter, so they must follow the order
// of the templates in CHOPgetMathTemplates. The assertion pins the last number only; swapping two
// templates would still compile and read the wrong parameter.
enum MathParm { PREOP = 0, CHANOP, CHOPOP, POSTOP, MATCH, ALIGN, PREOFF, GAIN,
                POSTOFF, FROMRANGE, TORANGE };
static_assert(TORANGE == 10, "Math parameters keep their table order");
enum MathVar { V_C = 200, V_NC, V_I, V_V };
static_assert(V_V == 203, "Math variables keep their ids");
enum Unary { U_OFF = 0, U_NEG, U_POS, U_ROOT, U_SQUARE, U_INVERSE };
static_assert(U_INVERSE == 5, "unary items keep their menu positions");

// Both ends are included, and a NaN counts as not near zero because its comparisons are false.
bool nearZero(double v) { return v >= -1e-5 && v <= 1e-5; }

} // namespace

// Root works on the magnitude, so -4 gives 2 rather than NaN. Inverse gives 0 for inputs within
// 1e-5 of zero instead of a huge or infinite value. An op outside the list returns its input
// unchanged.
float CHOPmathUnary(int op, float x)
{
    switch (op) {
    case U_NEG: return -x;
    case U_POS: return std::fabs(x);
    case U_ROOT: return std::sqrt(std::fabs(x));
    case U_SQUARE: return x * x;
    case U_INVERSE: return nearZero(x) ? 0.0f : 1.0f / x;
    default: return x;
    }
}

// Combines n rows of length samples into out. Subtract and divide take the first row as the left
// operand: 5, 3, 1 subtracted gives 1, and 12, 3, 2 divided gives 12 / (3 * 2) = 2. With no rows
// the result is 1 for multiply, divide, minimum and maximum, and 0 for the rest.
void CHOPmathCombine(int op, const float *const *in, int n, float *out,
                     int length)
{
    // Blocks of samples, the inputs one after another over each block: the
    // same double arithmetic in the same order per sample as one sample at
    // a time, in loops the compiler can vectorise.
    if (op == CHOP_COMBINE_ADD && n == 2) {
        // Two floats summed in double and rounded to float round as their
        // float sum does (the double holds the exact sum's rounding); the
        // zero first added keeps -0 + -0 at +0 as the double sum gives.
        const float *a = in[0], *b = in[1];
        for (int i = 0; i < length; i++)
            out[i] = (0.0f + a[i]) + b[i];
        return;
    }
    // The accumulators live on the stack, so the block size bounds their memory whatever the track
    // length: 1200 samples run as blocks of 512, 512 and 176.
    constexpr int theBlock = 512;
    double acc[theBlock];
    for (int base = 0; base < length; base += theBlock) {
        const int m = std::min(theBlock, length - base);
        // Seeds the accumulators from the first row, which is why the loops that follow it begin
        // at row 1. The fallback is used only when there are no rows.
        auto start = [&](double fallback) {
            if (n > 0) {
                const float *a = in[0] + base;
                for (int i = 0; i < m; i++)
                    acc[i] = a[i];
            } else {
                for (int i = 0; i < m; i++)
                    acc[i] = fallback;
            }
        };
        switch (op) {
        case CHOP_COMBINE_ADD:
        case CHOP_COMBINE_AVG:
            for (int i = 0; i < m; i++)
                acc[i] = 0;
            for (int k = 0; k < n; k++) {
                const float *a = in[k] + base;
                for (int i = 0; i < m; i++)
                    acc[i] += a[i];
            }
            // The test on n keeps an average of no rows at 0 instead of dividing 0 by 0.
            if (op == CHOP_COMBINE_AVG && n > 0)
                for (int i = 0; i < m; i++)
                    acc[i] /= n;
            break;
        case CHOP_COMBINE_SUB:
            start(0);
            for (int k = 1; k < n; k++) {
                const float *a = in[k] + base;
                for (int i = 0; i < m; i++)
                    acc[i] -= a[i];
            }
            break;
        case CHOP_COMBINE_MUL:
            for (int i = 0; i < m; i++)
                acc[i] = 1;
            for (int k = 0; k < n; k++) {
                const float *a = in[k] + base;
                for (int i = 0; i < m; i++)
                    acc[i] *= a[i];
            }
            break;
        case CHOP_COMBINE_DIV: {
            // A divisor within 1e-5 of 0 gives the dividend times 1e-10:
            // saved projects rely on this value.
            double d[theBlock];
            // The later rows are multiplied together first, and the near-zero test is made on that
            // product. Divisors of 0.002 and 0.004 give 8e-6 and so count as zero although neither
            // does alone; a dividend of 5 then gives 5e-10.
            for (int i = 0; i < m; i++)
                d[i] = 1;
            for (int k = 1; k < n; k++) {
                const float *a = in[k] + base;
                for (int i = 0; i < m; i++)
                    d[i] *= a[i];
            }
            start(1);
            for (int i = 0; i < m; i++)
                acc[i] = nearZero(d[i]) ? acc[i] * 1e-10 : acc[i] / d[i];
            break;
        }
        case CHOP_COMBINE_MIN:
        case CHOP_COMBINE_MAX:
            start(1);
            for (int k = 1; k < n; k++) {
                const float *a = in[k] + base;
                if (op == CHOP_COMBINE_MIN)
                    for (int i = 0; i < m; i++)
                        acc[i] = std::min<double>(acc[i], a[i]);
                else
                    for (int i = 0; i < m; i++)
                        acc[i] = std::max<double>(acc[i], a[i]);
            }
            break;
        // Rows 3 and 4 give 5, and a single row gives its absolute value. Squaring in double keeps
        // large floats from overflowing: 1e30 squared does not fit a float.
        case CHOP_COMBINE_LEN:
            for (int i = 0; i < m; i++)
                acc[i] = 0;
            for (int k = 0; k < n; k++) {
                const float *a = in[k] + base;
                for (int i = 0; i < m; i++)
                    acc[i] += (double)a[i] * a[i];
            }
            for (int i = 0; i < m; i++)
                acc[i] = std::sqrt(acc[i]);
            break;
        // Off and unknown operations pass the first row through.
        default:
            start(0);
            break;
        }
        float *o = out + base;
        for (int i = 0; i < m; i++)
            o[i] = (float)acc[i];
    }
}

// The ids here are the cases of evalVariableValue, so a new variable needs an entry in both
// places. The entry with a null name ends the table.
const CH_LocalVariable *CHOPgetMathVariables()
{
    static const CH_LocalVariable v[] = {{"C", V_C, 0}, {"NC", V_NC, 0},
                                         {"I", V_I, 0}, {"V", V_V, 0},
                                         {nullptr, 0, 0}};
    return v;
}

// The tab counts 6, 3 and 2 add up to the eleven templates, so adding a parameter means changing a
// count as well as MathParm. The names and menus are static because the templates hold pointers to
// them. An item's position in a menu is the operation number that the cook passes on.
PRM_Template *CHOPgetMathTemplates()
{
    static PRM_Name unaryItems[] = {
        PRM_Name("off", "Off"),       PRM_Name("negate", "Negate"),
        PRM_Name("pos", "Positive"),  PRM_Name("root", "Root"),
        PRM_Name("square", "Square"), PRM_Name("inverse", "Inverse"),
        PRM_Name()};
    static PRM_Name combineItems[] = {
        PRM_Name("off", "Off"),      PRM_Name("add", "Add"),
        PRM_Name("sub", "Subtract"), PRM_Name("mul", "Multiply"),
        PRM_Name("div", "Divide"),   PRM_Name("avg", "Average"),
        PRM_Name("min", "Minimum"),  PRM_Name("max", "Maximum"),
        PRM_Name("len", "Length"),   PRM_Name()};
    static PRM_ChoiceList unary(PRM_CHOICELIST_SINGLE, unaryItems);
    static PRM_ChoiceList combine(PRM_CHOICELIST_SINGLE, combineItems);
    static PRM_Name &match = CHOPmatchName();
    static PRM_Name &align = CHOPalignName();
    static PRM_Name preop("preop", "Channel Pre OP"),
        chanop("chanop", "Combine Channels"), chopop("chopop", "Combine CHOPs"),
        postop("postop", "Channel Post OP"), preoff("preoff", "Pre-Add"),
        gain("gain", "Multiply"), postoff("postoff", "Post-Add"),
        fromrange("fromrange", "From Range"), torange("torange", "To Range");
    static PRM_Range gainRange(PRM_RANGE_UI, -1, PRM_RANGE_UI, 10);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"OP", 6}, {"Mult-Add", 3}, {"Range", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &preop, PRMzeroDefaults, &unary),
         PRM_Template(PRM_WORD_MENU, 1, &chanop, PRMzeroDefaults, &combine),
         PRM_Template(PRM_WORD_MENU, 1, &chopop, PRMzeroDefaults, &combine),
         PRM_Template(PRM_WORD_MENU, 1, &postop, PRMzeroDefaults, &unary),
         PRM_Template(PRM_WORD_MENU, 1, &match, PRMzeroDefaults, &CHOPmatchMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &align, PRMzeroDefaults, &CHOPalignMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &preoff, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &gain, PRMoneDefaults, nullptr, &gainRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &postoff, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 2, &fromrange, PRMyAxisDefaults),
         PRM_Template(PRM_WORD_FLOAT, 2, &torange, PRMyAxisDefaults)});
    return t;
}

CHOP_Math::CHOP_Math(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("preop") : -1;
}

float CHOP_Math::evalVariableValue(int index)
{
    switch (index) {
    case V_C: myPerChannel = true; return (float)myChannel;
    case V_NC: return (float)myChannelCount;
    case V_I: myPerSample = true; return (float)mySample;
    case V_V: myPerSample = true; return myValue;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

float CHOP_Math::evalTracked(int offset, int component, float t,
                             bool &perSample)
{
    myPerSample = false;
    const float v = evalFloat(myBase + offset, component, t);
    perSample = myPerSample;
    return v;
}

// Applies the pre operation to one input's scoped channels and, if asked, combines them into a
// single channel. Without combining, the unscoped channels are carried over unchanged; with
// combining they are dropped, and an input with none scoped yields no channels.
void CHOP_Math::prepare(const CL_Clip &in, CL_Clip &out, int preop,
                        int chanop)
{
    out.copyAttributes(in);
    std::vector<const CL_Track *> scoped;
    for (int i = 0; i < in.getNumTracks(); i++)
        if (isTrackScoped(in.getTrack(i)))
            scoped.push_back(in.getTrack(i));
    // A lone channel is never combined, whatever the operation: Length would otherwise turn it
    // into its absolute value.
    if (chanop == CHOP_COMBINE_OFF || in.getNumTracks() == 1) {
        for (int i = 0; i < in.getNumTracks(); i++) {
            const CL_Track *src = in.getTrack(i);
            CL_Track *dst = out.addTrack(*src, 1, src->getName());
            if (preop != U_OFF && isTrackScoped(src))
                for (int k = 0; k < dst->getLength() && !stopAt(k); k++)
                    (*dst)(k) = CHOPmathUnary(preop, (*dst)(k));
        }
        return;
    }
    if (scoped.empty())
        return;
    const int n = in.getTrackLength();
    // The outer vector gets its full size here because rows keeps pointers into the inner ones.
    // Without a pre operation the rows point straight at the input's data and the buffers stay
    // empty.
    std::vector<std::vector<float>> buffers(scoped.size());
    std::vector<const float *> rows;
    for (size_t k = 0; k < scoped.size(); k++) {
        if (preop == U_OFF) {
            rows.push_back(scoped[k]->getData());
            continue;
        }
        buffers[k].resize((size_t)n);
        for (int i = 0; i < n && !stopAt(i); i++)
            buffers[k][(size_t)i] = CHOPmathUnary(preop, (*scoped[k])(i));
        rows.push_back(buffers[k].data());
    }
    CL_Track *dst = out.addTrack(*scoped[0], 0, scoped[0]->getName());
    combinePolled(chanop, rows.data(), (int)rows.size(), dst->getData(), n);
}

// Runs CHOPmathCombine in spans so that a long track can be interrupted between them: 150000
// samples run as 65536, 65536 and 18928. After an interrupt the rest of out keeps what it held.
void CHOP_Math::combinePolled(int op, const float *const *rows, int n,
                              float *out, int length)
{
    constexpr int thePollSpan = 65536;
    if (length <= thePollSpan) {
        if (length > 0 && !stopAt(0))
            CHOPmathCombine(op, rows, n, out, length);
        return;
    }
    // The span's rows live in a list the operator keeps, so that a warm
    // cook of long tracks makes no heap call.
    std::vector<const float *> &part = mySpanRows;
    part.resize((size_t)n);
    for (int base = 0; base < length && !stopAt(0); base += thePollSpan) {
        for (int k = 0; k < n; k++)
            part[(size_t)k] = rows[k] + base;
        CHOPmathCombine(op, part.data(), n, out + base,
                        std::min(thePollSpan, length - base));
    }
}

// Applies ((x + preoff) * gain + postoff - f0) * s + t0 to a track, where s is the ratio of the
// two ranges. Returns false only when all seven values are constant over the track and together
// change nothing; cookOperation uses that to skip the remaining channels.
bool CHOP_Math::multAdd(CL_Track &track, float t)
{
    bool perPre, perGain, perPost, perF0, perF1, perT0, perT1;
    float preoff = evalTracked(PREOFF, 0, t, perPre);
    float gain = evalTracked(GAIN, 0, t, perGain);
    float postoff = evalTracked(POSTOFF, 0, t, perPost);
    float f0 = evalTracked(FROMRANGE, 0, t, perF0);
    float f1 = evalTracked(FROMRANGE, 1, t, perF1);
    float t0 = evalTracked(TORANGE, 0, t, perT0);
    float t1 = evalTracked(TORANGE, 1, t, perT1);
    float *x = track.getData();
    const int n = track.getLength();
    // A from range of no width gives a ratio of 1, so the mapping only shifts by b0 - a0 and no
    // division by zero occurs.
    auto scale = [](double a0, double a1, double b0, double b1) {
        return nearZero(a1 - a0) ? 1.0 : (b1 - b0) / (a1 - a0);
    };
    if (!(perPre || perGain || perPost || perF0 || perF1 || perT0 || perT1)) {
        // With no per-sample value the whole chain folds into k * x + b. Pre-add 1, gain 2,
        // post-add 0, from 0..1 and to 0..10 give s = 10, k = 20 and b = 20, so x = 3 becomes 80,
        // the same as (3 + 1) * 2 mapped to the new range.
        const double s = scale(f0, f1, t0, t1);
        const double k = s * gain;
        const double b = t0 - s * f0 + s * ((double)preoff * gain + postoff);
        // A gain within 1e-5 of 1 or an offset within 1e-5 of 0 is taken
        // as exactly that.
        const bool unit = nearZero(k - 1), noShift = nearZero(b);
        if (unit && noShift)
            return false;
        // A slope this close to zero writes b to every sample without using the input: gain 0 with
        // a post-add of 3 gives a flat 3.
        const bool fill = nearZero(k);
        for (int i = 0; i < n && !stopAt(i); i++)
            x[i] = fill      ? (float)b
                   : unit    ? (float)(x[i] + b)
                   : noShift ? (float)(k * x[i])
                             : (float)(k * x[i] + b);
        return true;
    }
    // Each stage finishes the whole track before the next begins, so V in a later parameter reads
    // the result of the earlier ones. With x = 3, a pre-add of 1 and a gain of V, the gain stage
    // sees 4 and gives 16. The sample and value fields must be set before the evaluation, which
    // reads them. Samples run from last to first, so the poll is given the number done rather than
    // the index.
    auto stage = [&](int offset, int component, bool per, float fixed,
                     auto apply) {
        for (int i = n - 1; i >= 0 && !stopAt(n - 1 - i); i--) {
            mySample = i;
            myValue = x[i];
            const float v = per ? evalFloat(myBase + offset, component, t) : fixed;
            x[i] = apply(x[i], v);
        }
    };
    if (!nearZero(preoff) || perPre)
        stage(PREOFF, 0, perPre, preoff, [](float a, float v) { return a + v; });
    if (!nearZero(gain - 1) || perGain)
        stage(GAIN, 0, perGain, gain, [](float a, float v) { return a * v; });
    if (!nearZero(postoff) || perPost)
        stage(POSTOFF, 0, perPost, postoff, [](float a, float v) { return a + v; });
    // The stage is skipped only when both ranges are fixed and equal. All four ends are evaluated
    // before x[i] changes, so V means the same value in each of them.
    if (!nearZero(f0 - t0) || !nearZero(f1 - t1) || perF0 || perF1 || perT0 ||
        perT1) {
        for (int i = n - 1; i >= 0 && !stopAt(n - 1 - i); i--) {
            mySample = i;
            myValue = x[i];
            const float a0 = perF0 ? evalFloat(myBase + FROMRANGE, 0, t) : f0;
            const float a1 = perF1 ? evalFloat(myBase + FROMRANGE, 1, t) : f1;
            const float b0 = perT0 ? evalFloat(myBase + TORANGE, 0, t) : t0;
            const float b1 = perT1 ? evalFloat(myBase + TORANGE, 1, t) : t1;
            x[i] = (float)((x[i] - a0) * scale(a0, a1, b0, b1) + b0);
        }
    }
    return true;
}

// Asks the interrupt only when the low 16 bits of done are zero, that is at 0, 65536, 131072 and
// so on, which keeps the call cheap in per-sample loops. Once raised, the flag is returned without
// asking again. With no interrupt object nothing is polled.
bool CHOP_Math::stopAt(int done)
{
    if ((done & 0xffff) == 0 && !myInterrupted && myInterrupt &&
        myInterrupt->opInterrupt())
        myInterrupted = true;
    return myInterrupted;
}

// Passing 0 makes a poll happen on each call until the flag is raised.
bool CHOP_Math::interrupted()
{
    return stopAt(0);
}

int CHOP_Math::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // The output's channels are not known yet, so NC reads 1 in the evaluations below rather than
    // the count left by the last cook.
    myChannelCount = 1;
    const int chanop = evalInt(myBase + CHANOP, 0, 0.0f);
    const int chopop = evalInt(myBase + CHOPOP, 0, 0.0f);
    const int preop = evalInt(myBase + PREOP, 0, 0.0f);
    const int postop = evalInt(myBase + POSTOP, 0, 0.0f);
    const int match = evalInt(myBase + MATCH, 0, 0.0f);
    // Align is read at time 1, as saved projects expect.
    const int align = evalInt(myBase + ALIGN, 0, 1.0f);
    // The offsets, gain and ranges are read once so that the cook depends
    // on what they read even when no channel is scoped.
    for (int p : {PREOFF, GAIN, POSTOFF})
        evalFloat(myBase + p, 0, t);
    for (int c = 0; c < 2; c++) {
        evalFloat(myBase + FROMRANGE, c, t);
        evalFloat(myBase + TORANGE, c, t);
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // The work runs under one operation of the cook's interrupt; refused,
    // the node keeps what it had.
    myInterrupt = ctx.interrupt;
    // A refused start raises the flag at once, and cookOperation then returns before it touches
    // the output.
    myInterrupted = myInterrupt && !myInterrupt->opStart("Performing Math Operation(s)");
    cookOperation(ctx, chanop, chopop, preop, postop, match, align);
    if (myInterrupt)
        myInterrupt->opEnd();
    // The pointer belongs to this cook's context and must not outlive it. The channel goes back to
    // 0 so that C does not keep the last loop's value between cooks.
    myInterrupt = nullptr;
    myChannel = 0;
    return severity();
}

void CHOP_Math::cookOperation(OP_Context &ctx, int chanop, int chopop,
                              int preop, int postop, int match, int align)
{
    if (myInterrupted)
        return;
    const float t = ctx.time;
    const bool pass = preop == U_OFF && chanop == CHOP_COMBINE_OFF;
    // The lists and scratch clips are kept between cooks, so that a warm
    // cook of unchanged size allocates nothing.
    std::vector<CL_Clip *> &inputs = myInputs;
    inputs.clear();
    int onlyInput = -1;
    // Unconnected inputs are left out, so "first" below means the first input that gave a clip.
    // onlyInput ends as the index of the last one found and is used only when there is exactly
    // one.
    for (int i = 0; i < nInputs(); i++)
        if (CL_Clip *c = getInputClip(i, ctx)) {
            inputs.push_back(c);
            onlyInput = i;
        }
    // With nothing done per input, a single input is copied whole: its
    // names (repeated ones too), extend rules and rotation triples.
    const bool copied = pass && inputs.size() == 1;
    if (copied)
        copyInputClip(*myClip, onlyInput, ctx);
    else
        destroyClip();
    // The prepared clips: the inputs themselves when nothing is done per
    // input, else scratch clips.
    std::vector<std::unique_ptr<CL_Clip>> &scratch = myScratch;
    std::vector<const CL_Clip *> &clips = myClips;
    clips.clear();
    size_t used = 0;
    for (CL_Clip *in : inputs) {
        if (pass) {
            clips.push_back(in);
            continue;
        }
        // Scratch clips are held by pointer, so growing the list does not move those already
        // stored in clips.
        if (used == scratch.size())
            scratch.push_back(std::make_unique<CL_Clip>(1));
        CL_Clip &prepared = *scratch[used++];
        prepared.recycleTracks();
        prepare(*in, prepared, preop, chanop);
        clips.push_back(&prepared);
        if (myInterrupted)
            break;
    }
    // Drops clips left from a cook with more inputs. The entries in clips all lie below used, so
    // they stay valid.
    scratch.resize(used);
    // An interrupt while preparing the inputs leaves the output as it is.
    if (myInterrupted)
        return;
    const float rate = getOutputRate();
    // Holds one entry per output track, in track order. Each branch that adds a track must add its
    // entry too, because the post operation and the multAdd loop index both lists together.
    std::vector<char> &scopedBytes = myScopedBytes;
    scopedBytes.clear();
    if (copied) {
        for (int i = 0; i < myClip->getNumTracks(); i++)
            scopedBytes.push_back((char)isTrackScoped(myClip->getTrack(i)));
    } else if (clips.size() == 1) {
        const CL_Clip &c = *clips[0];
        myClip->copyAttributes(c);
        for (int i = 0; i < c.getNumTracks(); i++) {
            CL_Track *dst = myClip->addTrack(*c.getTrack(i), 1,
                                             c.getTrack(i)->getName());
            scopedBytes.push_back((char)isTrackScoped(dst));
        }
    } else if (clips.size() > 1) {
        int n = 0;
        // Matching by number makes as many passes as the largest clip has channels; matching by
        // name makes one per channel of the first clip. Clips of 2 and 5 channels give 5 passes by
        // number and 2 by name.
        for (const CL_Clip *c : clips)
            n = match == 0 ? std::max(n, c->getNumTracks()) : n;
        if (match != 0)
            n = clips[0]->getNumTracks();
        std::vector<const CL_Track *> &firsts = myFirsts;
        firsts.clear();
        for (const CL_Clip *c : clips)
            if (c->getNumTracks() > 0)
                firsts.push_back(c->getTrack(0));
        CL_ClipMerge &fitter = myFitter;
        float start = 0, end = 0;
        // One range, taken from the first channel of each clip that has any, is passed to every
        // merge below, so the output channels are fitted alike.
        fitter.computeRange(firsts, align, start, end, t);
        const bool fit = fitter.needsFit(rate);
        for (int i = 0; i < n; i++) {
            std::vector<const CL_Track *> &gathered = myGathered;
            gathered.clear();
            const char *name = nullptr;
            for (size_t ci = 0; ci < clips.size(); ci++) {
                const CL_Clip *c = clips[ci];
                if (c->getNumTracks() == 0)
                    continue;
                const CL_Track *tr = nullptr;
                // A clip with fewer channels repeats them: pass 3 takes channel 1 of a two-channel
                // clip. By name, the first clip's channel sets the name that the later clips are
                // searched for.
                if (match == 0)
                    tr = c->getTrack(i % c->getNumTracks());
                else if (ci == 0)
                    tr = c->getTrack(i);
                else if (name)
                    tr = c->getTrack(name);
                if (!tr)
                    continue;
                // Combined, the later inputs give only their scoped
                // channels; the first input's channel always counts (a
                // later input stays a later one when the first has none).
                if (chopop != CHOP_COMBINE_OFF && ci != 0 && !isTrackScoped(tr))
                    continue;
                if (!name)
                    name = tr->getName();
                gathered.push_back(tr);
            }
            if (gathered.empty())
                continue;
            CL_Clip &fitted = myFitted;
            std::vector<const CL_Track *> &use = myUse;
            // Without fitting, the gathered input tracks are used directly. With it, they are
            // replaced by tracks of one clip shared by all passes, so they must be copied or
            // combined before the next merge.
            use = gathered;
            if (fit) {
                if (!fitter.merge(gathered, fitted, align, rate, t, &start, &end,
                                  CHOP_SAMPLE_BUDGET, ctx.interrupt)) {
                    checkSampleBudget(HUGE_VAL, 1);
                    return;
                }
                use.clear();
                for (int k = 0; k < fitted.getNumTracks(); k++)
                    use.push_back(fitted.getTrack(k));
            }
            // The second test covers a first pass that gathered nothing: the attributes then come
            // from the first pass that does give tracks.
            if (i == 0 || myClip->getNumTracks() == 0) {
                myClip->copyAttributes(fit ? fitted : *use[0]->getClip());
            }
            // Inputs that cycle their channels against a long one can ask
            // for many more samples than they hold: the output so far and
            // this channel's tracks are checked before they are added.
            const size_t adding = chopop == CHOP_COMBINE_OFF ? use.size() : 1;
            if (!checkSampleBudget(myClip->getTrackLength(),
                                   double(myClip->getNumTracks() + adding)))
                return;
            if (chopop == CHOP_COMBINE_OFF) {
                for (const CL_Track *tr : use) {
                    myClip->addTrack(*tr, 1, tr->getName());
                    scopedBytes.push_back((char)isTrackScoped(tr));
                }
            } else {
                std::vector<const float *> &rows = myRows;
                rows.clear();
                for (const CL_Track *tr : use)
                    rows.push_back(tr->getData());
                // The combination writes every sample when the first
                // input covers the clip's length.
                CL_Track *dst =
                    use[0]->getLength() >= myClip->getTrackLength()
                        ? myClip->addTrackForWrite(name)
                        : myClip->addTrack(name);
                dst->copyFrom(*use[0], 0, 0);
                combinePolled(chopop, rows.data(), (int)rows.size(),
                              dst->getData(),
                              std::min(dst->getLength(), use[0]->getLength()));
                // Scope is judged on the input's own channel, not on its fitted copy.
                scopedBytes.push_back((char)isTrackScoped(gathered[0]));
            }
            if (interrupted())
                return;
        }
        // The range is in time and the clip's start in samples: a start of 2 at rate 30 becomes
        // 60.
        if (!fit)
            myClip->setStart(start * myClip->getRate());
    }
    if (postop != U_OFF)
        for (int i = 0; i < myClip->getNumTracks(); i++) {
            if (scopedBytes[(size_t)i]) {
                CL_Track *tr = myClip->getTrack(i);
                for (int k = 0; k < tr->getLength() && !stopAt(k); k++)
                    (*tr)(k) = CHOPmathUnary(postop, (*tr)(k));
            }
            if (interrupted())
                return;
        }
    // From here NC reads the real channel count. The loop counts with the member itself so that C
    // reads the channel being worked on.
    myChannelCount = myClip->getNumTracks();
    for (myChannel = 0; myChannel < myChannelCount && !myInterrupted; myChannel++) {
        myPerChannel = false;
        // If a scoped channel was left unchanged and no expression read C, the remaining channels
        // would be left unchanged too, so the loop ends. The per-channel flag is tested last
        // because multAdd is what sets it. Unscoped channels are passed over without ending the
        // loop.
        if (scopedBytes[(size_t)myChannel] &&
            !multAdd(*myClip->getTrack(myChannel), t) && !myPerChannel)
            break;
    }
    // Rotations are taken from input 0 alone; if it is unconnected none are copied, even when a
    // later input supplied the channels.
    if (!inputs.empty() && nInputs() > 0 && getInputClip(0, ctx))
        myClip->copyRotations(*getInputClip(0, ctx), 1);
}
