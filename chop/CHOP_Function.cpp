/*
 * Applies one chosen math function to each sample of the scoped channels, with an optional second
 * input as the other argument. cookMyChop reads the parameters once into a FunctionArgs, pairs
 * each track with its second track where the function needs one, and calls applyFunction sample by
 * sample. applyFunction knows nothing of the error policy: it reports the kind of error, and
 * cookMyChop then aborts, substitutes a value or repeats the previous output. The error kinds
 * double as indices into the replacement values and message texts, so their numbering has to stay
 * in step with both.
 */
#include "chop/CHOP_Function.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Interrupt.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myBase in the order of the templates in CHOPgetFunctionTemplates.
enum FunctionParm { FN_FUNC = 0, FN_BASE = 1, FN_EXPONENT = 2, FN_ANGLE = 3, FN_MATCH = 4,
                    FN_POLICY = 5, FN_PINF = 6, FN_NINF = 7, FN_DOMAIN = 8, FN_DIVIDE = 9 };
// Positions in the Error Handling menu. cookMyChop tests for replace and previous, and treats
// whatever is left as abort.
enum { FN_POLICY_ABORT = 0, FN_POLICY_REPLACE = 1, FN_POLICY_PREVIOUS = 2 };
// The kinds of error a sample may raise.
enum { FN_ERR_NONE = -1, FN_ERR_PINF = 0, FN_ERR_NINF = 1, FN_ERR_DOMAIN = 2, FN_ERR_DIVIDE = 3 };
// The code passed to UTaddError when a math error aborts the cook.
const int FN_CHOP_ERR_MATH = 83;

// The settings shared by all samples of a cook. u multiplies angles going in and divides angles
// coming out: in degrees sin takes u * 90, about 1.5708, and acos(0) / u gives about 90.
struct FunctionArgs {
    int fn;
    double u;    // angle factor
    double base; // Base Value
    double expo; // Exponent Value
};

// One sample's result; kind receives the error it raised.
double applyFunction(const FunctionArgs &a, double x, double y, int &kind)
{
    kind = FN_ERR_NONE;
    switch (a.fn) {
    case CHOP_FN_SQRT:
        // A negative x skips std::sqrt, which would return NaN.
        if (x < 0)
            kind = FN_ERR_DOMAIN;
        return kind == FN_ERR_NONE ? std::sqrt(x) : 0.0;
    case CHOP_FN_ABS: return std::fabs(x);
    // Values within 1e-5 of zero count as zero, so 0.000005 gives 0 and not 1.
    case CHOP_FN_SIGN: return (x >= -1e-5 && x <= 1e-5) ? 0.0 : (x > 0 ? 1.0 : -1.0);
    case CHOP_FN_COS: return std::cos(a.u * x);
    case CHOP_FN_SIN: return std::sin(a.u * x);
    case CHOP_FN_TAN: {
        const double r = std::fmod(a.u * x, (double)6.2831855f);
        if (r == M_PI / 2)
            kind = FN_ERR_PINF;
        else if (r == 3 * M_PI / 2)
            kind = FN_ERR_NINF;
        return std::tan(r);
    }
    case CHOP_FN_ACOS:
    case CHOP_FN_ASIN:
        // Outside -1 to 1 the library functions would return NaN, so the range is tested first.
        if (x > 1 || x < -1) {
            kind = FN_ERR_DOMAIN;
            return 0.0;
        }
        return (a.fn == CHOP_FN_ACOS ? std::acos(x) : std::asin(x)) / a.u;
    case CHOP_FN_ATAN: return std::atan(x) / a.u;
    // The first input is the numerator: x 1 and y 1 give 45 in degrees, and x 1 with y 0 gives 90
    // without a division.
    case CHOP_FN_ATAN2: return std::atan2(x, y) / a.u;
    case CHOP_FN_COSH: {
        // cosh is never negative, so an overflow can only be the positive infinity.
        const double r = std::cosh(a.u * x);
        if (r == HUGE_VAL)
            kind = FN_ERR_PINF;
        return r;
    }
    case CHOP_FN_SINH: {
        // A negative overflow is -HUGE_VAL: it counts as one too (negative
        // infinity), else it would reach the output unhandled by the policy.
        const double r = std::sinh(a.u * x);
        // u is positive for every angle unit, so the sign of x is the sign of the overflow.
        if (r == HUGE_VAL || r == -HUGE_VAL)
            kind = x > 0 ? FN_ERR_PINF : FN_ERR_NINF;
        return r;
    }
    case CHOP_FN_TANH: return std::tanh(a.u * x);
    case CHOP_FN_LOG10:
    case CHOP_FN_LOGN:
    case CHOP_FN_LN: {
        // Zero counts as a domain error too, though its logarithm tends to negative infinity; it
        // therefore takes the domain replacement value.
        if (x <= 0) {
            kind = FN_ERR_DOMAIN;
            return 0.0;
        }
        if (a.fn == CHOP_FN_LOG10)
            return std::log10(x);
        if (a.fn == CHOP_FN_LN)
            return std::log(x);
        // Log base N takes a base of -2 as 2 and a base of 0 as 10. A base of exactly 1 becomes
        // 1.0001, because log(1) is 0 and would be the divisor below. Base 2 with x 8 gives 3.
        double b = a.base;
        if (b < 0)
            b = -b;
        else if (b == 0)
            b = 10;
        else if (b == 1)
            b = 1.0001;
        return std::log(x) / std::log(b);
    }
    case CHOP_FN_POW10: return std::pow(10.0, x);
    case CHOP_FN_EXP: return std::exp(x);
    case CHOP_FN_POWE:
        // A zero base gives 0 for any exponent, including 0 and the negative ones, where std::pow
        // would give 1 or infinity.
        if (a.base == 0)
            return 0.0;
        // The sign is taken off the base and put back on the result, so fractional exponents stay
        // real. It follows the base and not the exponent: base -2 gives -8 for x 3 and -4 for x 2.
        return (a.base < 0 ? -1.0 : 1.0) * std::pow(std::fabs(a.base), x);
    case CHOP_FN_POWB:
        // Mirrors the curve around zero: x 2 with exponent 2 gives 4, x -2 gives -4. A zero x
        // gives 0 whatever the exponent, and raises no error even for a negative one.
        if (x > 0)
            return std::pow(x, a.expo);
        return x == 0 ? 0.0 : -std::pow(-x, a.expo);
    case CHOP_FN_POW:
        if (x > 0)
            return std::pow(x, y);
        if (x < 0)
            return -std::pow(-x, y);
        // A zero raised to a negative power is a division by zero; with any other y it gives 0, so
        // 0 to the power 0 is 0 here.
        if (y < 0)
            kind = FN_ERR_DIVIDE;
        return 0.0;
    // An unknown function passes the first input through.
    default: return x;
    }
}

} // namespace

// Builds the parameters on two pages of five. The menu positions are the values cookMyChop reads,
// so the function items must keep the order of the CHOP_FN constants, and the error items that of
// the FN_POLICY ones.
PRM_Template *CHOPgetFunctionTemplates()
{
    static PRM_Name funcItems[] = {
        PRM_Name("sqrt", "sqrt(x)         Square Root"),
        PRM_Name("abs", "abs(x)         Absolute Value"),
        PRM_Name("sign", "sign(x)         Sign"),
        PRM_Name("cos", "cos(x)         Cosine"),
        PRM_Name("sin", "sin(x)          Sine"),
        PRM_Name("tan", "tan(x)         Tangent"),
        PRM_Name("acos", "acos(x)       Arccosine"),
        PRM_Name("asin", "asin(x)        Arcsine"),
        PRM_Name("atan", "atan(x)        Arctan( Input1 )"),
        PRM_Name("atan2", "atan2(x,y)   Arctan( Input1 / Input2 )"),
        PRM_Name("cosh", "cosh(x)       Hyperbolic Cosine"),
        PRM_Name("sinh", "sinh(x)        Hyperbolic Sine"),
        PRM_Name("tanh", "tanh(x)        Hyperbolic Tangent"),
        PRM_Name("log", "log10(x)       Log base 10"),
        PRM_Name("logb", "logN(x)         Log base N"),
        PRM_Name("ln", "ln(x)            Natural Log"),
        PRM_Name("pow10", "pow(10,x)    10 ^ Input1"),
        PRM_Name("exp", "exp(x)          e ^ Input1"),
        PRM_Name("powe", "pow(x)         Base ^ Input1"),
        PRM_Name("powb", "pow(x)         Input1 ^ Exponent"),
        PRM_Name("pow", "pow(x,y)      Input1 ^ Input2"),
        PRM_Name()};
    static PRM_Name angleItems[] = {PRM_Name("deg", "Degrees"), PRM_Name("rad", "Radians"),
                                    PRM_Name("cycle", "Cycles"), PRM_Name()};
    static PRM_Name errorItems[] = {
        PRM_Name("abort", "Abort With Error Message"),
        PRM_Name("replace", "Replace With Specified Values"),
        PRM_Name("useprev", "Use The Previous Value"), PRM_Name()};
    static PRM_ChoiceList funcMenu(PRM_CHOICELIST_SINGLE, funcItems);
    static PRM_ChoiceList angleMenu(PRM_CHOICELIST_SINGLE, angleItems);
    static PRM_ChoiceList errorMenu(PRM_CHOICELIST_SINGLE, errorItems);
    static PRM_Name funcName("func", "Function");
    static PRM_Name baseName("baseval", "Base Value");
    static PRM_Name expName("expval", "Exponent Value");
    static PRM_Name angleName("angunit", "Angle Units");
    static PRM_Name &matchName = CHOPmatchName();
    static PRM_Name errorName("error", "Error Handling");
    static PRM_Name pinfName("pinfval", "+ Infinity Value");
    static PRM_Name ninfName("ninfval", "- Infinity Value");
    static PRM_Name domName("domval", "Domain Error Value");
    static PRM_Name divName("divval", "Divide Error Value");
    // Finite defaults, so that the replace policy puts ordinary numbers where an infinity was
    // found.
    static PRM_Default pinf(1e8f), ninf(-1e8f);
    static PRM_Range &tenRange = CHOPtenRange();
    static PRM_Range &unitRange = CHOPunitRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Function", 5}, {"Error", 5}},
        {PRM_Template(PRM_WORD_MENU, 1, &funcName, PRMzeroDefaults, &funcMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &baseName, PRMtwoDefaults, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &expName, PRMtwoDefaults, nullptr, &tenRange),
         PRM_Template(PRM_WORD_MENU, 1, &angleName, PRMzeroDefaults, &angleMenu),
         PRM_Template(PRM_WORD_MENU, 1, &matchName, PRMzeroDefaults, &CHOPmatchMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &errorName, PRMzeroDefaults, &errorMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &pinfName, &pinf, nullptr, &unitRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &ninfName, &ninf, nullptr, &unitRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &domName, PRMzeroDefaults, nullptr, &unitRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &divName, PRMoneDefaults, nullptr, &unitRange)});
    return t;
}

CHOP_Function::CHOP_Function(OP_Network *parent, const char *name,
                             OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("func") : -1;
}

// Takes the shape of the first input and fills myClip track by track from it. The function, units,
// match mode and error settings are evaluated at time 0; only the base and exponent values follow
// the cook's time.
int CHOP_Function::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->copyFrom(*in, 0, 1);
    const CL_Clip *second = getInputClip(1, ctx);
    FunctionArgs a;
    a.fn = evalInt(myBase + FN_FUNC, 0, 0.0f);
    // Only these two functions read y; the others cook without a second input.
    const bool twoInputs = a.fn == CHOP_FN_ATAN2 || a.fn == CHOP_FN_POW;
    const int match = evalInt(myBase + FN_MATCH, 0, 0.0f);
    // Matching by number takes the second track modulo the second input's
    // track count, which an input without tracks cannot give: that fails as
    // a missing input does. By name such an input matches no track.
    if (twoInputs && (!second || (match == 0 && second->getNumTracks() == 0))) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int angle = evalInt(myBase + FN_ANGLE, 0, 0.0f);
    // Factors to radians: 90 degrees, 1.5708 radians and 0.25 cycles all come to about 1.5708.
    a.u = angle == 1 ? 1.0 : angle == 2 ? (double)6.2831855f : (double)0.017453292f;
    a.base = evalFloat(myBase + FN_BASE, 0, t);
    a.expo = evalFloat(myBase + FN_EXPONENT, 0, t);
    const int policy = evalInt(myBase + FN_POLICY, 0, 0.0f);
    // Indexed by the error kind, so the order is that of FN_ERR_PINF to FN_ERR_DIVIDE.
    const float replace[4] = {evalFloat(myBase + FN_PINF, 0, 0.0f),
                              evalFloat(myBase + FN_NINF, 0, 0.0f),
                              evalFloat(myBase + FN_DOMAIN, 0, 0.0f),
                              evalFloat(myBase + FN_DIVIDE, 0, 0.0f)};
    const int length = myClip->getTrackLength();
    std::vector<float> ys;
    if (twoInputs)
        ys.resize((size_t)length);

    CL_InterruptScope scope("Computing Function Values", ctx.interrupt);
    if (!scope.started())
        return severity();
    // The break at an error leaves only the sample loop; this flag ends the track loop as well.
    bool aborted = false;
    for (int k = 0; k < myClip->getNumTracks() && !aborted; k++) {
        CL_Track &out = *myClip->getTrack(k);
        const CL_Track &src = *in->getTrack(k);
        // Tracks out of scope still need their samples copied from the input, unchanged.
        if (!isTrackScoped(&out)) {
            out.copyFrom(src, 1, 0);
            continue;
        }
        if (twoInputs) {
            const CL_Track *y = nullptr;
            if (match == 0) {
                // Wraps around when the second input has fewer tracks: with 3 of them, track 4 is
                // paired with track 1. The check above keeps the divisor from being zero.
                y = second->getTrack(k % second->getNumTracks());
            } else {
                // The last of several equally named tracks.
                for (int j = second->getNumTracks(); j-- > 0 && !y;)
                    if (second->getTrack(j)->name() == out.name())
                        y = second->getTrack(j);
            }
            if (!y) {
                // No second argument: the track holds zeros, as a fresh
                // copy without samples does, not what an earlier cook left.
                for (int i = 0; i < length; i++)
                    out(i) = 0.0f;
                continue;
            }
            // Reads y over the positions that myClip covers, one value per sample, so both
            // arguments belong to the same moment even when the second input starts elsewhere.
            second->evaluate(*y, myClip->getStart(),
                             myClip->getStart() + length - 1, ys.data(), length);
        }
        for (int i = 0; i < length; i++) {
            // At the first sample of every channel and every 65536th after
            // it: once raised, each later channel stops at its first.
            if ((i & 0xffff) == 0 && scope.pollNow(int(i * 100LL / length)))
                break;
            int kind = FN_ERR_NONE;
            // x comes from the input and not from the output, so a replaced or repeated value
            // never feeds into a later sample's calculation.
            const double r = applyFunction(a, src(i), twoInputs ? ys[(size_t)i] : 0.0, kind);
            if (kind == FN_ERR_NONE) {
                out(i) = (float)r;
                continue;
            }
            if (policy == FN_POLICY_REPLACE) {
                out(i) = replace[kind];
            } else if (policy == FN_POLICY_PREVIOUS) {
                // The sample before is already output, so a run of errors holds the last good
                // value: 3, error, error becomes 3, 3, 3. An error at the first sample gives 0.
                out(i) = i > 0 ? out(i - 1) : 0.0f;
            } else {
                // In the order of the error kinds. The number shown is the index within the track,
                // counted from 0, and does not include the clip's start.
                static const char *const texts[] = {
                    "Positive infinite value at sample %d.",
                    "Negative infinite value at sample %d.",
                    "Sample %d is not in the domain of the function.",
                    "Divide by zero at sample %d."};
                char text[96];
                std::snprintf(text, sizeof(text), texts[kind], i);
                UTaddError(theFamilyName, FN_CHOP_ERR_MATH, text);
                // Samples already computed stay in the track; the tracks after this one are not
                // processed.
                aborted = true;
                break;
            }
        }
    }
    return severity();
}
