// The channel curve functions, the "define" and "localVar" types, the string
// expander and the installation of the expression language for channels.
#include "ch/CH_CurveFunctions.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "ch/CH_TensionSpline.h"

#include <new>
#include "expr/EXPR.h"
#include "math/UT_Noise.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"
#include "math/UT_Vector3.h"

namespace {

// Segments shorter than this (in magnitude) are degenerate.
const float theDegenerate = 0.00001f;
const float thePi = 3.14159265358979323846f;

// Dependency bits that eval() passes on from its text to its caller.
const uint32_t theEvalInherited = 0x000F8000u;

// Match sampling: the near and far sample offsets and the slope factor
// 1 / (far - near) in single precision.
const float theMatchNear = 0.0016666667f;
const float theMatchFar = 0.0165f;
const float theMatchScale = 67.415726f;

} // namespace

// ---------------------------------------------------------------------
// Curve shapes.

float
CHcurveLinear(const CH_CurveContext &c)
{
    float len = c.end - c.start;
    if (len > -theDegenerate && len < theDegenerate)
        return (c.out - c.in) * 0.5f + c.in;
    float x = (c.t - c.start) / len;
    return c.in + (c.out - c.in) * x;
}

float
CHcurveHermite(float t, float start, float end, float v0, float v1, float m0,
               float m1)
{
    float len = end - start;
    if (len > -theDegenerate && len < theDegenerate)
        return (v0 + v1) * 0.5f;
    float x = (t - start) / len;
    float d0 = m0 * len;
    float a = (m0 + m1) * len + 2.0f * (v0 - v1);
    float b = v1 - v0 - d0 - a;
    return ((a * x + b) * x + d0) * x + v0;
}

float
CHcurveCubic(const CH_CurveContext &c)
{
    return CHcurveHermite(c.t, c.start, c.end, c.in, c.out, c.s0, c.s1);
}

float
CHcurveQuintic(const CH_CurveContext &c)
{
    float len = c.end - c.start;
    if (len > -theDegenerate && len < theDegenerate)
        return (c.in + c.out) * 0.5f;
    float x = (c.t - c.start) / len;
    float m = c.s0 * len;
    float h = 0.5f * c.a0 * len;
    float d = c.out - (h + m + c.in);
    float e = c.s1 * len - (c.a0 * len + m);
    float f = c.a1 * len - c.a0 * len;
    float g = (f - 6.0f * e + 12.0f * d) * 0.5f;
    float k = (f - 2.0f * e - 10.0f * g) * 0.25f;
    float cube = d - k - g;
    return ((((g * x + k) * x + cube) * x + h) * x + m) * x + c.in;
}

namespace {

// The eased position u in [0, 1] of x for the three ease kinds.
float
easePosition(float x, int kind)
{
    switch (kind) {
    case CH_EASE_IN:
        return 1.0f - std::cos(thePi * x * 0.5f);
    case CH_EASE_OUT:
        return std::sin(thePi * x * 0.5f);
    default:
        return 0.5f - 0.5f * std::cos(thePi * x);
    }
}

} // namespace

float
CHcurveEase(const CH_CurveContext &c, int kind)
{
    if (c.t <= c.start)
        return c.in;
    if (c.t >= c.end)
        return c.out;
    float len = c.end - c.start;
    if (len > -theDegenerate && len < theDegenerate)
        return (c.out - c.in) * 0.5f + c.in;
    float u = easePosition((c.t - c.start) / len, kind);
    return c.in + u * (c.out - c.in);
}

float
CHcurveEasePower(const CH_CurveContext &c, int kind, float power)
{
    if (c.t <= c.start)
        return c.in;
    if (c.t >= c.end)
        return c.out;
    float len = c.end - c.start;
    float u = 0.5f;
    if (!(len > -theDegenerate && len < theDegenerate))
        u = easePosition((c.t - c.start) / len, kind);
    // Powers below the smallest meaningful one (and NaN) shape the curve as
    // the smallest one does: the blend stays between in and out.
    if (!(power >= theDegenerate))
        power = theDegenerate;
    float f;
    if (kind == CH_EASE_OUT) {
        if (power >= 1.0f)
            f = std::pow(u, 1.0f / power);
        else
            f = 1.0f - std::pow(1.0f - u, power);
    } else {
        if (power >= 1.0f)
            f = std::pow(u, power);
        else
            f = 1.0f - std::pow(1.0f - u, 1.0f / power);
    }
    return c.in + f * (c.out - c.in);
}

namespace {

// Unit direction of a key slope in the (time, value) plane.
void
slopeDirection(float s, float &dx, float &dy)
{
    if (std::fabs(s) <= 1.0f) {
        dy = s / std::sqrt(s * s + 1.0f);
        dx = std::sqrt(1.0f - dy * dy);
    } else {
        float r = 1.0f / std::fabs(s);
        dx = r / std::sqrt(r * r + 1.0f);
        dy = s / std::sqrt(s * s + 1.0f);
    }
}

inline float
bezier3(float p0, float p1, float p2, float p3, float u)
{
    float v = 1.0f - u;
    return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 +
           u * u * u * p3;
}

} // namespace

float
CHcurveBezier(const CH_CurveContext &c)
{
    if (c.t <= c.start)
        return c.in;
    if (c.t >= c.end)
        return c.out;
    float len = c.end - c.start;
    if (len > -theDegenerate && len < theDegenerate)
        return (c.in + c.out) * 0.5f;

    float dxa, dya, dxb, dyb;
    slopeDirection(c.s0, dxa, dya);
    slopeDirection(c.s1, dxb, dyb);

    float la = std::fabs(c.a0);
    float x1 = c.start + dxa * la;
    if (x1 > c.end) {
        x1 = c.end;
        la = len / dxa;
    }
    float y1 = c.in + dya * la;

    float lb = std::fabs(c.a1);
    float x2 = c.end - dxb * lb;
    if (x2 < c.start) {
        x2 = c.start;
        lb = len / dxb;
    }
    float y2 = c.out - dyb * lb;

    const float t = c.t;
    float u;
    if (std::fabs(c.start - t) < theDegenerate) {
        u = 0.0f;
    } else {
        // Secant method from u = 0 and u = 1.
        float u0 = 0.0f, f0 = c.start - t;
        float u1 = 1.0f, f1 = bezier3(c.start, x1, x2, c.end, u1) - t;
        for (int i = 0; i < 100; i++) {
            if (std::fabs(f1) < theDegenerate)
                break;
            float df = f1 - f0;
            if (std::fabs(df) < theDegenerate)
                break;
            float u2 = u1 - f1 * (u1 - u0) / df;
            float du = u2 - u1;
            u0 = u1;
            f0 = f1;
            u1 = u2;
            f1 = bezier3(c.start, x1, x2, c.end, u1) - t;
            if (std::fabs(du) < theDegenerate)
                break;
        }
        u = u1;
        float miss = t - bezier3(c.start, x1, x2, c.end, u);
        if (!(u >= 0.0f && u <= 1.0f && miss > -0.001f && miss < 0.001f)) {
            // False position on [0, 1]: X(0) - t < 0 < X(1) - t here.
            float lo = 0.0f, hi = 1.0f;
            float flo = c.start - t;
            float fhi = c.end - t;
            if (std::fabs(flo) < theDegenerate) {
                u = 0.0f;
            } else if (std::fabs(fhi) < theDegenerate) {
                u = 1.0f;
            } else {
                u = 0.5f;
                for (int i = 0; i < 60; i++) {
                    float denom = fhi - flo;
                    if (denom == 0.0f)
                        break;
                    u = (lo * fhi - hi * flo) / denom;
                    float fu = bezier3(c.start, x1, x2, c.end, u) - t;
                    if (std::fabs(fu) < theDegenerate)
                        break;
                    if ((fu < 0.0f) == (flo < 0.0f)) {
                        lo = u;
                        flo = fu;
                    } else {
                        hi = u;
                        fhi = fu;
                    }
                    if (hi - lo <= theDegenerate)
                        break;
                }
            }
        }
    }
    return bezier3(c.in, y1, y2, c.out, u);
}

float
CHcurveWrap(float q, float s, float e)
{
    float len = std::fabs(e - s);
    float w;
    if (len <= theDegenerate) {
        w = s;
    } else {
        float r = q / len - std::floor(q / len);
        if (r >= 1.0f - theDegenerate)
            r = 0.0f;
        w = r * len + s;
    }
    if (w - s < -0.00008f)
        return s;
    if (w - e < -0.00008f)
        return w;
    return s;
}

// ---------------------------------------------------------------------
// The evaluation context.

namespace {

// The collection and channel being evaluated; false without a current
// channel (every segment function then gives 0).
bool
currentChannel(const EXPR_Context &ctx, CH_Collection *&collection,
               CH_Channel *&channel)
{
    collection = CHevalContext(ctx).collection;
    channel = collection ? collection->getCurrentChannel() : nullptr;
    return channel != nullptr;
}

// Fills the curve context of the current segment; false without a current
// channel. Without a current segment the slopes and accelerations are 0.
bool
curveContext(const EXPR_Context &ctx, CH_CurveContext &c, bool slopes)
{
    CH_Collection *collection;
    CH_Channel *channel;
    if (!currentChannel(ctx, collection, channel))
        return false;
    c.t = c.start = c.end = c.in = c.out = 0.0f;
    c.s0 = c.s1 = c.a0 = c.a1 = 0.0f;
    collection->getCurveContext(&c.t, &c.start, &c.end, &c.in, &c.out);
    if (slopes && channel->getCurrentSegment())
        collection->getCurrentSlopes(&c.s0, &c.s1, &c.a0, &c.a1);
    return true;
}

inline void
setFloat(EXPR_Value *result, float value)
{
    result->data.f = value;
}

void
fnConstant(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
           const EXPR_Context &ctx)
{
    CH_Collection *collection;
    CH_Channel *channel;
    float value = 0.0f;
    if (currentChannel(ctx, collection, channel) && channel->getCurrentSegment())
        value = collection->getCurrentInValue();
    setFloat(result, value);
}

void
fnLinear(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
         const EXPR_Context &ctx)
{
    CH_CurveContext c;
    setFloat(result, curveContext(ctx, c, false) ? CHcurveLinear(c) : 0.0f);
}

void
fnCubic(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
        const EXPR_Context &ctx)
{
    CH_CurveContext c;
    setFloat(result, curveContext(ctx, c, true) ? CHcurveCubic(c) : 0.0f);
}

void
fnQuintic(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
          const EXPR_Context &ctx)
{
    CH_CurveContext c;
    setFloat(result, curveContext(ctx, c, true) ? CHcurveQuintic(c) : 0.0f);
}

// ease, easein, easeout: the ease of one kind.
template <int Kind>
void
fnEaseForm(EXPR_Function *, EXPR_Value *result, EXPR_Value **, const EXPR_Context &ctx)
{
    CH_CurveContext c;
    setFloat(result, curveContext(ctx, c, false) ? CHcurveEase(c, Kind) : 0.0f);
}

// easep, easeinp, easeoutp: the same with the power as the argument.
template <int Kind>
void
fnEasePowerForm(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
                const EXPR_Context &ctx)
{
    CH_CurveContext c;
    setFloat(result, curveContext(ctx, c, false)
                         ? CHcurveEasePower(c, Kind, args[0]->data.f)
                         : 0.0f);
}

void
fnBezier(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
         const EXPR_Context &ctx)
{
    CH_CurveContext c;
    setFloat(result, curveContext(ctx, c, true) ? CHcurveBezier(c) : 0.0f);
}

// ---------------------------------------------------------------------
// Spline.

// Fits are kept per run of spline segments (on the run's first segment)
// and reused while the run's keys stay identical bit for bit; the fit is a
// pure function of the keys, the tension and the slope switch, which never
// change here. Bumping the generation makes every kept fit stale.
std::atomic<unsigned> theFitGeneration{1};
std::atomic<unsigned> theFitsDone{0};

// The points of the run being evaluated. Each thread has its own: threads
// cooking networks of their own evaluate spline channels at once.
CH_TensionSpline *
splinePoints()
{
    thread_local CH_TensionSpline spline;
    return &spline;
}

// Collects the keys of the run of spline segments around the current
// segment into the spline; returns how many points it holds. Times are
// kept increasing across the wrap of a cycling channel by moving the keys
// beyond it by the channel's length.
int
collectSplineRun(CH_TensionSpline *spline, CH_Channel *channel,
                 CH_Segment *current, CH_Segment *&runStart)
{
    spline->myCount = 0;
    const float length = channel->getLength();

    CH_Segment *first = current;
    float offset = 0.0f;
    for (;;) {
        CH_Segment *prev = first->getPrev();
        if (!prev || !prev->isSpline() || prev == current)
            break;
        // Only a ring steps back from the first segment to the last one;
        // comparing start times would take a held key (a segment of
        // length 0) for the wrap.
        if (first == channel->getFirstSegment())
            offset -= length;  // stepped back over the wrap
        first = prev;
    }

    runStart = first;
    CH_Segment *seg = first;
    int n = 0;
    for (;;) {
        if (n >= CH_SPLINE_MAX_POINTS)
            break;
        spline->myPoints[n].x = seg->getStart() + offset;
        spline->myPoints[n].y = seg->getInValue();
        n++;
        CH_Segment *next = seg->getNext();
        if (next && next->isSpline() && next != first) {
            if (seg == channel->getLastSegment())
                offset += length;  // stepped forward over the wrap
            seg = next;
            continue;
        }
        if (n < CH_SPLINE_MAX_POINTS) {
            spline->myPoints[n].x = seg->getEnd() + offset;
            spline->myPoints[n].y = seg->getOutValue();
            n++;
        }
        break;
    }
    spline->myCount = n;
    return n;
}

void
fnSpline(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
         const EXPR_Context &ctx)
{
    CH_Collection *collection;
    CH_Channel *channel;
    setFloat(result, 0.0f);
    if (!currentChannel(ctx, collection, channel))
        return;
    CH_TensionSpline *spline = splinePoints();
    spline->myCount = 0;
    CH_Segment *current = channel->getCurrentSegment();
    if (!current)
        return;
    CH_Segment *runStart = nullptr;
    if (collectSplineRun(spline, channel, current, runStart) == 0)
        return;
    const float t = channel->getLocalTime();
    CH_SplineFit *fit = runStart->getSplineFit();
    if (fit && fit->matches(*spline, theFitGeneration)) {
        setFloat(result, fit->evaluate(t));
        return;
    }
    spline->mySlopeSwitch = 0;
    spline->myTension = 1.0f;
    spline->fit();
    theFitsDone++;
    if (!fit) {
        fit = new (std::nothrow) CH_SplineFit();
        runStart->setSplineFit(fit);
    }
    if (fit)
        fit->store(*spline, theFitGeneration);
    setFloat(result, spline->evaluate(t));
}

// ---------------------------------------------------------------------
// Match curves.

// Segments whose match function is sampling its neighbours right now. Such
// a segment is curve dependent even before its first evaluation has
// finished and set its flags, so a neighbour's match function never samples
// it back (which would recurse).
const int theMaxSampling = 64;
thread_local const CH_Segment *theSampling[theMaxSampling];
thread_local int theSamplingDepth = 0;

bool
isSampling(const CH_Segment *seg)
{
    for (int i = 0; i < theSamplingDepth; i++)
        if (theSampling[i] == seg)
            return true;
    return false;
}

// A neighbour that can be sampled: it exists, does not itself read its
// neighbours and is long enough to hold both sample times.
bool
usableNeighbour(CH_Segment *seg)
{
    if (!seg || isSampling(seg))
        return false;
    if (seg->getLength() < theMatchFar)
        return false;
    if (seg->isRaw())
        return true;
    // Settles the neighbour's dependency flags when it was never evaluated.
    seg->usesValues();
    return !seg->isCurveDependent();
}

struct MatchSides {
    float sp, sn;  // measured slopes
    float vp, vn;  // base values
};

enum { MATCH_PREV = 1, MATCH_NEXT = 2 };

void
sampleNeighbours(const CH_CurveContext &c, CH_Collection *collection,
                 CH_Channel *channel, int sides, MatchSides &m)
{
    m.sp = m.sn = 0.0f;
    m.vp = c.in;
    m.vn = c.out;
    CH_Segment *seg = channel->getCurrentSegment();
    if (!seg)
        return;
    if (theSamplingDepth >= theMaxSampling)
        return;
    CH_Collection *owner = channel->getCollection();
    if (!owner)
        owner = collection;
    // The sample times are channel-local; the channel is evaluated at
    // absolute times.
    const float cs = channel->getStart();
    CH_Segment *prev = seg->getPrev();
    CH_Segment *next = seg->getNext();

    theSampling[theSamplingDepth++] = seg;
    if ((sides & MATCH_PREV) && usableNeighbour(prev)) {
        float vNear = owner->evalChannel(channel, c.start - theMatchNear + cs);
        float vFar = owner->evalChannel(channel, c.start - theMatchFar + cs);
        m.sp = (vNear - vFar) * theMatchScale;
        m.vp = vNear;
    }
    if ((sides & MATCH_NEXT) && usableNeighbour(next)) {
        float vNear = owner->evalChannel(channel, c.end + theMatchNear + cs);
        float vFar = owner->evalChannel(channel, c.end + theMatchFar + cs);
        m.sn = (vFar - vNear) * theMatchScale;
        m.vn = vNear;
    }
    theSamplingDepth--;
}

// kind: 0 in, 1 out, 2 both; values: true for the v-forms (key values as
// the base).
void
matchCurve(const EXPR_Context &ctx, EXPR_Value *result, int kind,
           bool values)
{
    CH_Collection *collection;
    CH_Channel *channel;
    CH_CurveContext c;
    setFloat(result, 0.0f);
    if (!curveContext(ctx, c, false))
        return;
    currentChannel(ctx, collection, channel);
    MatchSides m;
    float value;
    if (kind == 0) {
        sampleNeighbours(c, collection, channel, MATCH_PREV, m);
        value = (values ? c.in : m.vp) + m.sp * (c.t - c.start);
    } else if (kind == 1) {
        sampleNeighbours(c, collection, channel, MATCH_NEXT, m);
        value = (values ? c.out : m.vn) - m.sn * (c.end - c.t);
    } else {
        float len = c.end - c.start;
        if (len < 0.001f) {
            value = (c.in + c.out) * 0.5f;
        } else {
            sampleNeighbours(c, collection, channel, MATCH_PREV | MATCH_NEXT,
                             m);
            float v0 = values ? c.in : m.vp;
            float v1 = values ? c.out : m.vn;
            value = CHcurveHermite(c.t, c.start, c.end, v0, v1, m.sp, m.sn);
        }
    }
    setFloat(result, value);
}

// The six match functions: matchCurve of one kind and base.
template <int Kind, bool Values>
void
fnMatchForm(EXPR_Function *, EXPR_Value *result, EXPR_Value **, const EXPR_Context &ctx)
{
    matchCurve(ctx, result, Kind, Values);
}

// ---------------------------------------------------------------------
// Repeat.

// s and e are channel-local.
void
repeatRange(const EXPR_Context &ctx, EXPR_Value *result, float s, float e,
            float cs,
            CH_Collection *collection, CH_Channel *channel)
{
    CH_CurveContext c;
    curveContext(ctx, c, false);
    float t = c.t;
    if (t - s >= -theDegenerate && t - e < -theDegenerate) {
        setFloat(result, 0.0f);
        return;
    }
    float w = CHcurveWrap(t - c.start, s, e);
    CH_Collection *owner = channel->getCollection();
    if (!owner)
        owner = collection;
    setFloat(result, owner->evalChannel(channel, w + cs));
}

void
fnRepeat(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
         const EXPR_Context &ctx)
{
    CH_Collection *collection;
    CH_Channel *channel;
    setFloat(result, 0.0f);
    if (!currentChannel(ctx, collection, channel))
        return;
    CH_Manager *mgr = CHevalContext(ctx).manager;
    float fps = mgr ? mgr->getFramesPerSecond() : 24.0f;
    float cs = channel->getStart();
    float s = (args[0]->data.f - 1.0f) / fps - cs;
    float e = (args[1]->data.f - 1.0f) / fps - cs;
    repeatRange(ctx, result, s, e, cs, collection, channel);
}

void
fnRepeatT(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
          const EXPR_Context &ctx)
{
    CH_Collection *collection;
    CH_Channel *channel;
    setFloat(result, 0.0f);
    if (!currentChannel(ctx, collection, channel))
        return;
    float cs = channel->getStart();
    repeatRange(ctx, result, args[0]->data.f - cs, args[1]->data.f - cs, cs,
                collection, channel);
}

// ---------------------------------------------------------------------
// eval, evals.

void
fnEval(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
       const EXPR_Context &ctx)
{
    const char *text = args[0]->data.s;
    CH_Expression expr(text ? text : "");
    self->flags &= ~theEvalInherited;
    float value = expr.evaluate(ctx);
    self->flags |= expr.getFlags() & theEvalInherited;
    setFloat(result, value);
}

void
fnEvals(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
        const EXPR_Context &ctx)
{
    const char *text = args[0]->data.s;
    CH_Expression expr(text ? text : "");
    char *value = expr.evaluateString(ctx);
    EXPRadoptString(result, value);
}

// ---------------------------------------------------------------------
// Noise.

UT_Noise *theNoise[2] = {nullptr, nullptr};

UT_Noise *
noiseGenerator(int which)
{
    if (!theNoise[which]) {
        theNoise[which] = new UT_Noise(0);
        theNoise[which]->setType(which);
    }
    return theNoise[which];
}

unsigned
octaveCount(float depth)
{
    double d = UTround(depth);
    if (!(d >= 0.0))  // negative or NaN
        return 0;
    if (d > 10.0)
        return 10;
    return (unsigned)d;
}

void
noiseValue(EXPR_Value *result, EXPR_Value **args, int which, unsigned octaves)
{
    UT_Vector3 p(args[0]->data.f, args[1]->data.f, args[2]->data.f);
    setFloat(result, noiseGenerator(which)->turbulence(p, octaves, 0.5f, 1.0f));
}

void
fnNoise(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    noiseValue(result, args, 0, 0);
}

void
fnTurb(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    noiseValue(result, args, 0, octaveCount(args[3]->data.f));
}

void
fnSNoise(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    noiseValue(result, args, 1, 0);
}

void
fnSTurb(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    noiseValue(result, args, 1, octaveCount(args[3]->data.f));
}

// ---------------------------------------------------------------------
// param, raw.

void
fnParam(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
        const EXPR_Context &ctx)
{
    const CH_EvalContext &c = CHevalContext(ctx);
    CH_Manager *mgr = c.manager;
    const char *name = args[0]->data.s;
    float def = args[1]->data.f;
    // The collection evaluating depends on the variable from now on.
    setFloat(result, mgr ? mgr->getVariable(name ? name : "", def, c.collection) : def);
}

void
fnRaw(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    setFloat(result, 0.0f);
}

// ---------------------------------------------------------------------
// The function table.

const int theArgs4Float[] = {EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT,
                             EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT};
const int theArgString[] = {EXPR_TYPE_STRING};
const int theArgsParam[] = {EXPR_TYPE_STRING, EXPR_TYPE_FLOAT};

EXPR_Function theFunctions[] = {
    {0x00020000u, "constant", 0, EXPR_TYPE_FLOAT, nullptr, fnConstant},
    {0x00020000u, "linear", 0, EXPR_TYPE_FLOAT, nullptr, fnLinear},
    {0x00060000u, "cubic", 0, EXPR_TYPE_FLOAT, nullptr, fnCubic},
    {0x00020000u, "spline", 0, EXPR_TYPE_FLOAT, nullptr, fnSpline},
    {0x000E0000u, "quintic", 0, EXPR_TYPE_FLOAT, nullptr, fnQuintic},
    {0x00020000u, "ease", 0, EXPR_TYPE_FLOAT, nullptr, fnEaseForm<CH_EASE_INOUT>},
    {0x00020000u, "easep", 1, EXPR_TYPE_FLOAT, theArgs4Float, fnEasePowerForm<CH_EASE_INOUT>},
    {0x00020000u, "easein", 0, EXPR_TYPE_FLOAT, nullptr, fnEaseForm<CH_EASE_IN>},
    {0x00020000u, "easeinp", 1, EXPR_TYPE_FLOAT, theArgs4Float, fnEasePowerForm<CH_EASE_IN>},
    {0x00020000u, "easeout", 0, EXPR_TYPE_FLOAT, nullptr, fnEaseForm<CH_EASE_OUT>},
    {0x00020000u, "easeoutp", 1, EXPR_TYPE_FLOAT, theArgs4Float, fnEasePowerForm<CH_EASE_OUT>},
    {0x000E0000u, "bezier", 0, EXPR_TYPE_FLOAT, nullptr, fnBezier},
    {0x00800000u, "matchin", 0, EXPR_TYPE_FLOAT, nullptr, fnMatchForm<0, false>},
    {0x00800000u, "matchout", 0, EXPR_TYPE_FLOAT, nullptr, fnMatchForm<1, false>},
    {0x00800000u, "match", 0, EXPR_TYPE_FLOAT, nullptr, fnMatchForm<2, false>},
    {0x00820000u, "vmatchin", 0, EXPR_TYPE_FLOAT, nullptr, fnMatchForm<0, true>},
    {0x00820000u, "vmatchout", 0, EXPR_TYPE_FLOAT, nullptr, fnMatchForm<1, true>},
    {0x00820000u, "vmatch", 0, EXPR_TYPE_FLOAT, nullptr, fnMatchForm<2, true>},
    {0, "repeat", 2, EXPR_TYPE_FLOAT, theArgs4Float, fnRepeat},
    {0, "repeatt", 2, EXPR_TYPE_FLOAT, theArgs4Float, fnRepeatT},
    {0, "eval", 1, EXPR_TYPE_FLOAT, theArgString, fnEval},
    {0, "evals", 1, EXPR_TYPE_STRING, theArgString, fnEvals},
    {0, "noise", 3, EXPR_TYPE_FLOAT, theArgs4Float, fnNoise},
    {0, "turb", 4, EXPR_TYPE_FLOAT, theArgs4Float, fnTurb},
    {0, "snoise", 3, EXPR_TYPE_FLOAT, theArgs4Float, fnSNoise},
    {0, "sturb", 4, EXPR_TYPE_FLOAT, theArgs4Float, fnSTurb},
    {0, "param", 2, EXPR_TYPE_FLOAT, theArgsParam, fnParam},
    {0x00200000u, "raw", 0, EXPR_TYPE_FLOAT, nullptr, fnRaw},
    {0, nullptr, 0, 0, nullptr, nullptr}};

// ---------------------------------------------------------------------
// The "define" value type.

UT_SymbolTable *theDefines = nullptr;

EXPR_Value *
defineFromText(const char *text)
{
    CH_Define *def = CHfindDefine(text);
    if (!def)
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_DEFINE);
    cell->data.f = def->value;
    cell->flags |= EXPR_FLAG_BUILTIN;
    return cell;
}

// Writes value into a fresh cell of a float, string or vector type;
// -1 for any other type.
int
numberTo(EXPR_Value *dest, float value, bool matrix)
{
    switch (EXPRtypeId(dest)) {
    case EXPR_TYPE_FLOAT:
        dest->data.f = value;
        return 0;
    case EXPR_TYPE_STRING: {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%g", (double)value);
        EXPRsetString(dest, buf);
        return 0;
    }
    case EXPR_TYPE_VECTOR:
        if (!dest->data.v)
            dest->data.v = new EXPR_Vector;
        dest->data.v->setSize(1);
        dest->data.v->set(0, value);
        return 0;
    case EXPR_TYPE_MATRIX:
        if (!matrix)
            return -1;
        if (!dest->data.m)
            dest->data.m = new EXPR_Matrix;
        dest->data.m->reset();
        dest->data.m->set(0, 0, value);
        return 0;
    default:
        return -1;
    }
}

int
defineConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    return numberTo(dest, src->data.f, false);
}

EXPR_Type theDefineType = {EXPR_TYPE_DEFINE, "define", nullptr, nullptr,
                           defineFromText, defineConvertTo, nullptr, nullptr,
                           nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------
// The "localVar" variable type.

void
localVarInit(EXPR_Value *cell)
{
    cell->data.p = std::calloc(1, sizeof(CH_LocalVarRecord));
}

void
localVarDestroy(EXPR_Value *cell)
{
    if (cell->data.p)
        std::free(((CH_LocalVarRecord *)cell->data.p)->name);
    std::free(cell->data.p);
    cell->data.p = nullptr;
}

EXPR_Value *
localVarFromText(const char *name)
{
    CH_Manager *mgr = CHgetManager();
    if (!mgr || !name)
        return nullptr;
    CH_Collection *context = mgr->getEvalCollection();
    const CH_LocalVariable *var = nullptr;
    int table = 0;
    if (!context) {
        for (const CH_LocalVariable *v = CH_Manager::getGlobalVariableTable();
             v && v->name; v++) {
            if (std::strcmp(v->name, name) == 0) {
                var = v;
                break;
            }
        }
    } else {
        var = context->findVariable(name, &table);
    }
    if (!var)
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_LOCALVAR);
    CH_LocalVarRecord *rec = (CH_LocalVarRecord *)cell->data.p;
    if (!rec) {
        // No record could be had: the variable cannot be read.
        EXPRfreeValue(cell);
        return nullptr;
    }
    rec->name = EXPRstrdup(name);
    if (!rec->name) {
        EXPRfreeValue(cell);
        return nullptr;
    }
    rec->table = table;
    rec->id = var->id;
    rec->context = context;
    if (var->flags & CH_VAR_TIME)
        cell->flags |= EXPR_FLAG_TIME;
    if (var->flags & CH_VAR_VALUES)
        cell->flags |= EXPR_FLAG_VALUES;
    if (var->flags & CH_VAR_SLOPES)
        cell->flags |= EXPR_FLAG_SLOPES;
    if (var->flags & CH_VAR_ACCELS)
        cell->flags |= EXPR_FLAG_ACCELS;
    return cell;
}

int
localVarConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    const CH_LocalVarRecord *rec = (const CH_LocalVarRecord *)src->data.p;
    if (!rec)
        return -1;
    const int type = EXPRtypeId(dest);
    if (rec->table != 0) {
        if (!rec->context)
            return -1;
        if (type == EXPR_TYPE_FLOAT) {
            dest->data.f = rec->context->getVariableValue(rec->table, rec->id);
            return 0;
        }
        if (type == EXPR_TYPE_STRING) {
            UT_String text;
            rec->context->getVariableString(rec->table, rec->id, text);
            const char *s = text.buffer();
            EXPRsetString(dest, s ? s : "");
            return 0;
        }
        return -1;
    }
    CH_Manager *mgr = CHgetManager();
    if (!mgr)
        return -1;
    if (type == EXPR_TYPE_STRING) {
        UT_String text;
        mgr->getGlobalValueText(rec->id, text);
        const char *s = text.buffer();
        EXPRsetString(dest, s ? s : "");
        return 0;
    }
    return numberTo(dest, mgr->getGlobalValue(rec->id), true);
}

// The channel context an evaluation runs for, or null for a plain one.
const CH_EvalContext *
channelContext(const EXPR_Context &ctx)
{
    return ctx.kind == EXPR_Context::CHANNEL
               ? static_cast<const CH_EvalContext *>(&ctx)
               : nullptr;
}

// A global variable at the context's time, kept in the context's cell for
// the float programs that read it there.
float
globalFor(int id, const CH_EvalContext &c)
{
    // A context without cells is the manager's own state: the value goes
    // where the process keeps it.
    if (!c.cells)
        return c.manager->getGlobalValueFor(id, c.time);
    float value = c.manager->getGlobalValueAt(id, c.time);
    if (id >= 0 && id < CH_EVAL_GLOBALS)
        c.cells[id] = value;
    return value;
}

// localVarConvertTo for an evaluation: a channel context's collection,
// channel, manager and time stand for the evaluation state of the current
// manager. A collection other than the one that found the variable reads
// its own variable of that name (the one that found it when it has none).
int
localVarConvertFor(EXPR_Value *dest, EXPR_Value *src, const EXPR_Context &ctx)
{
    const CH_EvalContext *c = channelContext(ctx);
    const CH_LocalVarRecord *rec = (const CH_LocalVarRecord *)src->data.p;
    if (!c || !rec)
        return localVarConvertTo(dest, src);
    int table = rec->table;
    int id = rec->id;
    CH_Collection *owner = rec->context;
    if (table != 0 && c->collection && c->collection != owner) {
        int found = 0;
        const CH_LocalVariable *var =
            c->collection->findVariable(rec->name, &found);
        if (var) {
            owner = c->collection;
            table = found;
            id = var->id;
        }
    }
    const int type = EXPRtypeId(dest);
    if (table != 0) {
        if (!owner)
            return -1;
        if (type == EXPR_TYPE_FLOAT) {
            dest->data.f = owner->variableValueFor(table, id, *c);
            return 0;
        }
        if (type == EXPR_TYPE_STRING) {
            UT_String text;
            owner->variableStringFor(table, id, text, *c);
            const char *s = text.buffer();
            EXPRsetString(dest, s ? s : "");
            return 0;
        }
        return -1;
    }
    if (!c->manager)
        return localVarConvertTo(dest, src);
    if (type == EXPR_TYPE_STRING) {
        UT_String text;
        c->manager->getGlobalValueTextAt(id, c->time, text);
        const char *s = text.buffer();
        EXPRsetString(dest, s ? s : "");
        return 0;
    }
    return numberTo(dest, globalFor(id, *c), true);
}

// The manager's global variables convert to the current manager's
// getGlobalValue, which also leaves the value where compiled float
// expressions read it directly. Reading $F, $FF or $T marks the expression
// being evaluated as time dependent; a direct read does not, but the cell
// carries the time flag, which marks the expression all the same, so only
// cells with that flag are read directly.
const float *
localVarAddress(const EXPR_Value *cell)
{
    const CH_LocalVarRecord *rec = (const CH_LocalVarRecord *)cell->data.p;
    if (!rec || rec->table != 0)
        return nullptr;
    if ((rec->id == CH_GLOBAL_F || rec->id == CH_GLOBAL_FF ||
         rec->id == CH_GLOBAL_T) &&
        !(cell->flags & EXPR_FLAG_TIME))
        return nullptr;
    return CH_Manager::getGlobalValueCell(rec->id);
}

// A channel context with a manager reads the variable's value in its own
// cells (the index of the variable in the manager's table).
int
localVarCell(const EXPR_Value *cell)
{
    return localVarAddress(cell) ? ((const CH_LocalVarRecord *)cell->data.p)->id
                                 : -1;
}

// What localVarConvertFor gives a float cell, for the cells that have an
// address (the manager's global variables).
float
localVarRead(const EXPR_Value *cell, const EXPR_Context &ctx)
{
    const CH_LocalVarRecord *rec = (const CH_LocalVarRecord *)cell->data.p;
    if (!rec || rec->table != 0)
        return NAN;
    const CH_EvalContext *c = channelContext(ctx);
    if (c && c->manager)
        return globalFor(rec->id, *c);
    CH_Manager *mgr = CHgetManager();
    if (!mgr)
        return NAN;
    return mgr->getGlobalValue(rec->id);
}

EXPR_Type theLocalVarType = {EXPR_TYPE_LOCALVAR, "localVar", localVarInit,
                             localVarDestroy, localVarFromText,
                             localVarConvertTo, nullptr, nullptr, nullptr,
                             nullptr, nullptr, localVarAddress,
                             localVarRead, localVarCell, localVarConvertFor};

} // namespace

// ---------------------------------------------------------------------
// Public entry points.

void
CHaddDefine(CH_Define *define)
{
    if (!define || !define->name)
        return;
    if (!theDefines) {
        theDefines = new UT_SymbolTable(256);
        theDefines->addSymbol(define->name, define);
        return;
    }
    void *found = nullptr;
    if (theDefines->findSymbol(define->name, found)) {
        const CH_Define *old = (const CH_Define *)found;
        if (old->value != define->value)
            UTprintError("WARNING: Symbol conflict for define %s\n",
                         define->name);
        return;
    }
    theDefines->addSymbol(define->name, define);
}

CH_Define *
CHfindDefine(const char *name)
{
    if (!theDefines || !name)
        return nullptr;
    void *found = nullptr;
    if (!theDefines->findSymbol(name, found))
        return nullptr;
    return (CH_Define *)found;
}

void
CHinitExpressionLanguage()
{
    EXPRinitStandard();
    EXPRsetStringExpander(static_cast<EXPR_StringExpander>(CHexpandExpressionString));
    EXPRsetEnvironmentLookup(CHlookupEnvironment);
}

char *
CHexpandExpressionString(const char *text, const EXPR_Context &ctx)
{
    if (ctx.kind != EXPR_Context::CHANNEL)
        return CHexpandExpressionString(text);
    const CH_EvalContext &channel = static_cast<const CH_EvalContext &>(ctx);
    CH_Manager *mgr = channel.manager ? channel.manager : CHgetManager();
    if (!mgr || !text)
        return EXPRstrdup(text ? text : "");
    UT_String out;
    int flags = mgr->expandString(text, out, channel);
    if (flags & CH_EXPAND_TIME_DEPENDENT)
        CH_Expression::markTimeDependent();
    const char *s = out.buffer();
    return EXPRstrdup(s ? s : "");
}

char *
CHexpandExpressionString(const char *text)
{
    return CHexpandExpressionString(text, CHcurrentEvalContext());
}

EXPR_Function *
CHgetCurveFunctionTable()
{
    return theFunctions;
}

EXPR_Type *
CHgetDefineType()
{
    return &theDefineType;
}

EXPR_Type *
CHgetLocalVarType()
{
    return &theLocalVarType;
}

CH_TensionSpline *
CHgetSplinePoints()
{
    return splinePoints();
}

unsigned
CHgetSplineFitCount()
{
    return theFitsDone;
}

void
CHinvalidateSplineFit()
{
    if (++theFitGeneration == 0)
        ++theFitGeneration;
}

void
CHinstallFunctions()
{
    CHinitExpressionLanguage();
    EXPRaddValueType(&theDefineType);
    // Installing again keeps the lookup order: the command language puts
    // its own type behind this one.
    if (!EXPRhasVariableType(&theLocalVarType))
        EXPRaddVariableType(&theLocalVarType, 0);
    for (EXPR_Function *fn = theFunctions; fn->name; fn++)
        EXPRaddFunction(fn);
}

