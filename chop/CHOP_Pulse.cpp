/*
 * Builds the parameter pages and cooks the channels of a pulse train. A cook settles rate and
 * range first, from the input or the parameters, checks the size, then fixes one pulse spacing for
 * all channels. Each channel evaluates its own heights, derives a slope per pulse, writes pulses
 * and the gaps before them from left to right, closes the cycle and clamps at the end. The members
 * myChannel and myChannelCount feed evalVariableValue meanwhile, so an expression can give each
 * channel different heights.
 */
#include "chop/CHOP_Pulse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from the index of "number", which the constructor keeps in myBase. The order has to
// match the template list: the 32 heights take 7 to 38 and the channel page starts at 39.
enum PulseParm {
    PU_NUMBER = 0, PU_INTERP = 1, PU_WIDTH = 2, PU_LIMIT = 3, PU_MIN = 4, PU_MAX = 5, PU_LASTPULSE = 6,
    PU_PULSE0 = 7, PU_NAME = 39, PU_START = 40, PU_END = 41, PU_RATE = 42, PU_LEFT = 43, PU_RIGHT = 44,
    PU_DEFVAL = 45
};
static_assert(PU_PULSE0 + CHOP_Pulse::MAX_PULSES == PU_NAME && PU_DEFVAL == 45,
              "Pulse parameters keep their table order");

enum PulseInterp { PU_P_OFF = 0, PU_P_LINEAR, PU_P_EASEIN, PU_P_EASEOUT, PU_P_EASEINOUT, PU_P_CUBIC };
static_assert(PU_P_CUBIC == 5, "interpolation items keep their menu positions");

enum PulseVar { PU_V_C = 200, PU_V_NC = 201 };

} // namespace

const CH_LocalVariable *CHOPgetPulseVariables()
{
    static const CH_LocalVariable v[] = {{"C", PU_V_C, 0}, {"NC", PU_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetPulseTemplates()
{
    static PRM_Name numberName("number", "Number of Pulses");
    static PRM_Name interpName("interp", "Interpolate");
    static PRM_Name widthName("width", "Pulse Width");
    static PRM_Name limitName("limit", "Limit Type");
    static PRM_Name minName("min", "Minimum");
    static PRM_Name maxName("max", "Maximum");
    static PRM_Name lastName("lastpulse", "Last Pulse at Last Sample");
    static PRM_Name interpItems[] = {
        PRM_Name("nointerp", "Off"),    PRM_Name("linear", "Linear"),
        PRM_Name("easein", "Ease in"),  PRM_Name("easeout", "Ease out"),
        PRM_Name("cosine", "Ease in Ease out"), PRM_Name("cubic", "Cubic"), PRM_Name()};
    static PRM_ChoiceList interpMenu(PRM_CHOICELIST_SINGLE, interpItems);
    static PRM_Name limitItems[] = {PRM_Name("nolimit", "Off"), PRM_Name("clamp", "Clamp"),
                                    PRM_Name()};
    static PRM_ChoiceList limitMenu(PRM_CHOICELIST_SINGLE, limitItems);
    static PRM_Default eight(8);
    static PRM_Range numberRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1,
                                 PRM_RANGE_RESTRICTED | PRM_RANGE_UI, CHOP_Pulse::MAX_PULSES);
    static std::vector<PRM_Name> pulseNames = [] {
        std::vector<PRM_Name> v;
        v.reserve(CHOP_Pulse::MAX_PULSES);
        for (int i = 0; i < CHOP_Pulse::MAX_PULSES; i++) {
            const std::string token = "pulse" + std::to_string(i);
            const std::string label = "Pulse " + std::to_string(i);
            v.emplace_back(token.c_str(), label.c_str());
            // The token and label strings die with this pass of the loop, so the name has to
            // become the owner of its texts before the pass ends.
            v.back().makeOwned();
        }
        return v;
    }();
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_INT, 1, &numberName, &eight, nullptr, &numberRange),
            PRM_Template(PRM_WORD_MENU, 1, &interpName, PRMzeroDefaults, &interpMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &widthName, PRMzeroDefaults, nullptr, &PRMrange28),
            PRM_Template(PRM_WORD_MENU, 1, &limitName, PRMzeroDefaults, &limitMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &minName, PRMzeroDefaults, nullptr, &PRMrange20),
            PRM_Template(PRM_WORD_FLOAT, 1, &maxName, PRMoneDefaults, nullptr, &PRMrange20),
            PRM_Template(PRM_WORD_TOGGLE, 1, &lastName, PRMzeroDefaults)};
        for (PRM_Name &n : pulseNames)
            own.emplace_back(PRM_WORD_FLOAT, 1, &n, PRMoneDefaults);
        CHOPappendChannelPage(own, CL_EXTEND_HOLD);
        // The page sizes have to add up to the whole list: 7 + 4 * 8 + 7 = 46 parameters, which is
        // PU_DEFVAL + 1.
        return CHOPbuildTemplates(
            {{"Pulse", 7}, {"0", 8}, {"8", 8}, {"16", 8}, {"24", 8}, {"Channel", 7}}, own);
    }();
    return t;
}

CHOP_Pulse::CHOP_Pulse(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("number") : -1;
}

float CHOP_Pulse::evalVariableValue(int index)
{
    switch (index) {
    // Inside the channel loop of the cook this is the channel being filled, so a height given as
    // the variable C is 0, 1 and 2 on the first three channels.
    case PU_V_C: return (float)myChannel;
    case PU_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

int CHOP_Pulse::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    const CL_Clip *in = nInputs() > 0 && getInput(0) ? getInputClip(0, ctx) : nullptr;
    const float rate = in ? in->getRate() : evalFloat(myBase + PU_RATE, 0, t);
    // NaN fails both comparisons and would pass as a rate, hence the separate finite test. Rates
    // within 0.00001 of zero on either side count as zero.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->setRate(rate);
    UT_String names;
    evalString(names, myBase + PU_NAME, 0, t);
    myChannelCount = myNames.expand(names.buffer() ? names.buffer() : "", nullptr);

    double start, end;
    if (in) {
        // Both ends are inclusive: an input that starts at 10 with 5 samples covers 10 to 14, and
        // span below comes back to 5.
        start = in->getStart();
        end = start + in->getTrackLength() - 1;
    } else {
        start = toSampleIndex(evalFloat(myBase + PU_START, 0, t), -1, 0);
        end = toSampleIndex(evalFloat(myBase + PU_END, 0, t), -1, 1);
        if (!std::isfinite(start) || !std::isfinite(end)) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
            return severity();
        }
        if (end <= start)
            std::swap(start, end);
        // Rounds to the nearest sample with halves going up, so 2.5 becomes 3 and -2.5 becomes -2.
        // As the ends are in order by now, span is at least 1.
        start = std::floor(start + 0.5);
        end = std::floor(end + 0.5);
    }
    const double span = end - start + 1;
    // Has to come before the cast to int below, which a huge span would overflow. A name pattern
    // without channels is counted as one channel.
    if (!checkSampleBudget(span, myChannelCount > 0 ? myChannelCount : 1))
        return severity();
    const int length = (int)span;
    const int left = evalInt(myBase + PU_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + PU_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + PU_DEFVAL, 0, t);
    myClip->setTrackLength(length);
    myClip->setStart((float)start);

    // An item number the menu does not have (a synth's) is read as its
    // default, Off.
    int interp = evalInt(myBase + PU_INTERP, 0, 0.0f);
    if (interp < PU_P_OFF || interp > PU_P_CUBIC)
        interp = PU_P_OFF;
    const int lastPulse = evalInt(myBase + PU_LASTPULSE, 0, 0.0f);
    const bool clamp = evalInt(myBase + PU_LIMIT, 0, 0.0f) != 0;
    float lo = evalFloat(myBase + PU_MIN, 0, t), hi = evalFloat(myBase + PU_MAX, 0, t);
    // std::clamp is undefined when its lower bound exceeds the upper one, so limits entered the
    // wrong way round are exchanged.
    if (hi < lo)
        std::swap(lo, hi);
    const double width = toSampleLength(evalFloat(myBase + PU_WIDTH, 0, t));
    const int n = std::clamp(evalInt(myBase + PU_NUMBER, 0, t), 1, MAX_PULSES);
    // With 10 samples and 4 pulses the spacing is 10 / 4 = 2.5, which puts the pulses on samples
    // 0, 2, 5 and 7 after truncation. With the last pulse on the last sample it is 9 / 3 = 3,
    // giving 0, 3, 6 and 9. A single pulse takes the first form, as n - 1 would be a division by
    // zero.
    const double spacing =
        lastPulse && n > 1 ? (end - start) / (n - 1) : (end - start + 1) / n;

    float v[MAX_PULSES], m[MAX_PULSES];
    std::vector<float> &weights = myWeights;
    for (myChannel = 0; myChannel < myChannelCount; myChannel++) {
        CL_Track *track = myClip->addTrack(myNames.getName(myChannel));
        CHOPsetTrackExtend(*track, left, right, defval);
        track->constant(0);
        float *out = track->getData();
        for (int k = 0; k < n; k++) {
            v[k] = evalFloat(myBase + PU_PULSE0 + k, 0, t);
            if (clamp)
                v[k] = std::clamp(v[k], lo, hi);
        }
        for (int k = 0; k < n; k++) {
            // The slope at a pulse is the height difference of its neighbours over two spacings.
            // An end pulse is its own neighbour on one side, so its difference spans one spacing
            // and is doubled: heights 0, 1, 4 at spacing 2 give slopes 0.5, 1 and 1.5.
            const int p = std::max(k - 1, 0), q = std::min(k + 1, n - 1);
            m[k] = (float)((v[q] - v[p]) / (2 * spacing));
            if (k == 0 || k == n - 1)
                m[k] *= 2;
        }
        // Writes the count samples from first on as a blend from the
        // value from toward to, by the interpolation's shape.
        auto blend = [&](int first, int count, float from, float to) {
            // Pulses closer than two samples leave no gap. With 8 pulses in 4 samples the spacing
            // is 0.5, pulses 0 and 1 both fall on sample 0, and count arrives as -1.
            if (count < 1)
                return;
            count = std::min(count, length - first);
            if (count < 1)
                return;
            weights.resize((size_t)count);
            // The subtraction turns the menu position into a shape number, 0 for linear up to 3
            // for easing at both ends. Off and cubic do not reach this call.
            CLblendWeights(count, weights.data(), 0.5f, interp - PU_P_LINEAR);
            for (int i = 0; i < count; i++)
                out[first + i] = (1 - weights[(size_t)i]) * from + weights[(size_t)i] * to;
        };
        // The cubic's samples, clipped to the track's end.
        auto cubic = [&](int first, int count, double x0, float y0, float s0, double x1,
                         float y1, float s1) {
            count = std::min(count, length - first);
            if (count < 1)
                return;
            // Abscissas from x0, so that float coefficients keep their
            // precision far along the track.
            CLcubicFill(count, out + first, 0.0f, y0, s0, (float)(x1 - x0), y1, s1);
        };
        int b = 0;
        for (int k = 0; k < n; k++) {
            const double xk = k * spacing;
            const double xp = k > 0 ? (k - 1) * spacing : 0.0;
            // The same truncation gave the preceding pulse its b, so out[a] holds that pulse's
            // height.
            const int a = k > 0 ? (int)xp : 0;
            b = (int)xk;
            if (b >= length)
                break;
            if (interp == PU_P_OFF) {
                // Sample b is followed by the samples up to xk + width: at xk = 2.5 a width of 0
                // fills sample 2 alone, a width of 1 fills 2 and 3. A later pulse overwrites the
                // tail of an earlier one.
                for (int j = b; j <= xk + width && j < length; j++)
                    out[j] = v[k];
                continue;
            }
            if (k > 0) {
                // The cubic's count takes in sample b and the blend's stops one short of it; the
                // assignment below puts the pulse's own height there in both cases.
                if (interp == PU_P_CUBIC)
                    cubic(a + 1, b - a, xp, out[a], m[k - 1], xk, v[k], m[k]);
                else
                    blend(a + 1, b - a - 1, out[a], v[k]);
            }
            out[b] = v[k];
        }
        if (interp != PU_P_OFF && !lastPulse && b < length) {
            // The samples after the last pulse close the cycle back toward
            // sample 0; the cubic ends one spacing after the last pulse on
            // sample 0's value with the first pulse's slope.
            const int last = n - 1;
            const double xl = last * spacing;
            if (interp == PU_P_CUBIC)
                cubic(b + 1, length - 1 - b, xl, v[last], m[last], n * spacing, out[0], m[0]);
            else
                blend(b + 1, length - 1 - b, out[b], out[0]);
        }
        // The heights are within the limits already, but a cubic can swing past them between
        // pulses. Gaps are clamped as well: with interpolation off and limits of 0.5 and 1, the
        // zeros between pulses become 0.5.
        if (clamp)
            for (int i = 0; i < length; i++)
                out[i] = std::clamp(out[i], lo, hi);
    }
    // The loop leaves myChannel equal to the channel count, so it is set back for variables
    // evaluated outside a cook.
    myChannel = 0;
    return severity();
}
