/*
 * Replaces a range of samples in each scoped channel with a curve fitted to them, evaluated as
 * Bezier pieces or as cubics built from end slopes. A cook copies the input, has fitTrack turn the
 * range into knots where a fit is due, and has evaluateTrack write the curve over that range. The
 * knots, the track index behind each curve and the range stay in the node between cooks, so stored
 * knots can be evaluated without a new fit. evaluateTrack reads the range fitTrack set, so a fit
 * or a load comes first. loadEntry restores this state from a saved entry.
 */
#include "chop/CHOP_Spline.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "math/UT_CurveFit.h"
#include "math/UT_RootFinder.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

namespace {

// Offsets added to myBase, so they must follow the order of the template table below.
enum SplineParm { SPL_TYPE = 0, SPL_COMPUTE = 1, SPL_RELATIVE = 2, SPL_START = 3, SPL_END = 4,
                  SPL_TOLERANCE = 5 };
enum SplineType { SPL_BEZIER = 0, SPL_CUBIC = 1 };
static_assert(SPL_TOLERANCE == 5, "Spline parameters keep their table order");

struct BezierX {
    const float *x;
    float at;
};

// Gives the solver the curve's x at u minus the wanted x, and its derivative in u; the root is the
// u where the curve passes that x. With x = 0, 1, 2, 3 the value reduces to 3u - at.
void bezierX(float u, float *f, float *df, void *data)
{
    const BezierX &b = *static_cast<const BezierX *>(data);
    const float *x = b.x;
    const float v = 1 - u;
    *f = v * v * v * x[0] + 3 * u * v * v * x[1] + 3 * u * u * v * x[2] + u * u * u * x[3] - b.at;
    *df = 3 * v * v * (x[1] - x[0]) + 6 * u * v * (x[2] - x[1]) + 3 * u * u * (x[3] - x[2]);
}

} // namespace

// The curve gives x and y as functions of u, so y at a given x needs u first: Newton's method
// finds it from x, then the same weights are applied to y.
float CHOPsplineBezier(const float *x, const float *y, float at)
{
    // At either end the knot's own y is returned, without a solve and its rounding.
    if (std::fabs(at - x[0]) < 0.00001f)
        return y[0];
    if (std::fabs(at - x[3]) < 0.00001f)
        return y[3];
    BezierX data{x, at};
    float u = 0.5f;
    UTfindRootNewton(bezierX, &data, 0.0f, 1.0f, 0.0001f, &u, 50);
    const float v = 1 - u;
    return v * v * v * y[0] + 3 * u * v * v * y[1] + 3 * u * u * v * y[2] + u * u * u * y[3];
}

float CHOPsplineCubic(const float *x, const float *y, float at)
{
    const float d = x[3] - x[0];
    // Knots that fall together would divide by zero and give the piece
    // non-finite values; their slope and parameter count as 0.
    const float m0 = x[1] != x[0] ? (y[1] - y[0]) / (x[1] - x[0]) * d : 0.0f;
    const float m1 = x[3] != x[2] ? (y[3] - y[2]) / (x[3] - x[2]) * d : 0.0f;
    // The slopes were multiplied by d because t runs from 0 to 1 over the piece. At t = 1 the
    // slope terms cancel and y[0] + D = y[3] remains, so neighbouring pieces meet.
    const float D = y[3] - y[0];
    const float t = d != 0 ? (at - x[0]) / d : 0.0f;
    return y[0] + m0 * t + (3 * D - 2 * m0 - m1) * t * t + (m0 + m1 - 2 * D) * t * t * t;
}

PRM_Template *CHOPgetSplineTemplates()
{
    static PRM_Name &typeName = CHOPtypeName();
    static PRM_Name computeName("compute", "Compute Knots");
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name tolName("tolerance", "Tolerance");
    // The item order gives the menu values, which must match SplineType.
    static PRM_Name typeItems[] = {PRM_Name("bezier", "Bezier"), PRM_Name("cubic", "Cubic"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_ChoiceList &relMenu = CHOPabsoluteOrRelativeMenu();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Spline", 6}},
        {PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &computeName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &relMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &tolName, PRMtwentiethDefaults)});
    return t;
}

CHOP_Spline::CHOP_Spline(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type), myFitter(std::make_unique<UT_CurveFit>())
{
    // The type parameter is the first of the table; the others are read relative to it.
    myBase = getParmList() ? getParmList()->getParmIndex("type") : -1;
}

CHOP_Spline::~CHOP_Spline() = default;

// Clears the curve before anything can return early, so an error or a range of fewer than two
// samples leaves no segments and evaluateTrack then leaves the track as it is.
void CHOP_Spline::fitTrack(const CL_Track &track, CHOP_SplineCurve &curve, OP_Context &ctx,
                           int type)
{
    curve.x.clear();
    curve.y.clear();
    const int rel = evalInt(myBase + SPL_RELATIVE, 0, 0.0f);
    double s = UTround(getStartIndex(evalFloat(myBase + SPL_START, 0, ctx.time), ctx, rel, 1));
    double e = UTround(getEndIndex(evalFloat(myBase + SPL_END, 0, ctx.time), ctx, rel, 1));
    const float tol = evalFloat(myBase + SPL_TOLERANCE, 0, ctx.time);
    // The fitter is handed the squared tolerance: 0.05 goes in as 0.0025.
    const float tol2 = tol * tol;
    if (severity() >= UT_SEVERITY_ERROR)
        return;
    // A reversed interval covers the same samples as the ordered one.
    if (s > e)
        std::swap(s, e);
    const double start = myClip->getStart();
    const int length = track.getLength();
    // Turns an absolute index into one relative to the clip's start, held to 0 .. length; a bound
    // that is not finite becomes 0. With start 10 and length 5, bounds 12 and 100 become 2 and 5,
    // and the fit then takes samples 2 .. 4.
    auto limit = [&](double v) {
        v = std::isfinite(v) ? v - start : 0.0;
        return (int)std::clamp(v, 0.0, (double)length);
    };
    const int a = limit(s), b = limit(e);
    myStart = a;
    myEnd = b;
    // The fitted samples stop at the track's last one: an end bound equal
    // to the length would read one sample past the track.
    const int n = std::min(b, length - 1) - a + 1;
    if (n <= 1)
        return;
    // Points are x, y pairs, with x as the absolute sample index.
    myPoints.resize((size_t)n * 2);
    for (int i = 0; i < n; i++) {
        myPoints[(size_t)(2 * i)] = (float)(a + i + start);
        myPoints[(size_t)(2 * i + 1)] = track(a + i);
    }
    myFitter->functionMode = type == SPL_CUBIC ? 1 : 0;
    myFitter->fitCurve(myPoints.data(), n, 0, tol2, ctx.interrupt);
    // Neighbouring segments share a knot, so each adds three points and the last sample closes the
    // curve: two segments make 7 points, the second using points 3 .. 6. The points are copied
    // before clearSegments drops the list.
    for (const UT_CurveFitSegment *seg = myFitter->segments; seg; seg = seg->next) {
        curve.x.insert(curve.x.end(), {seg->p0[0], seg->p1[0], seg->p2[0]});
        curve.y.insert(curve.y.end(), {seg->p0[1], seg->p1[1], seg->p2[1]});
    }
    curve.x.push_back(myPoints[(size_t)(2 * (n - 1))]);
    curve.y.push_back(myPoints[(size_t)(2 * (n - 1) + 1)]);
    myFitter->clearSegments();
}

// Returns 0 when an interrupt stops it; samples not reached keep what the track held.
int CHOP_Spline::evaluateTrack(const CHOP_SplineCurve &curve, CL_Track &track, int type,
                               UT_Interrupt *interrupt)
{
    const int segments = curve.segments();
    if (segments < 1)
        return 1;
    const int last = track.getLength() - 1;
    // The range may come from a loaded entry or an earlier, longer input, so it is held to this
    // track again.
    const int from = std::clamp(myStart, 0, std::max(last, 0));
    const int to = std::clamp(myEnd, 0, std::max(last, 0));
    const double start = myClip->getStart();
    int seg = 0;
    for (int i = from; i <= to; i++) {
        // Must be formed as in fitTrack, so that float rounding gives a sample and its knot the
        // same x.
        const float x = (float)(i + start);
        // x only rises, so the search never goes back. A sample on a joint stays in the earlier
        // segment: with joints at 0, 4 and 9, sample 4 uses segment 0 and sample 5 segment 1.
        while (seg < segments && curve.x[(size_t)(3 * seg + 3)] < x)
            seg++;
        float v = 0;
        // Kept: past the last segment the value is 0.
        if (seg < segments) {
            const float *px = &curve.x[(size_t)(3 * seg)];
            const float *py = &curve.y[(size_t)(3 * seg)];
            v = type == SPL_CUBIC ? CHOPsplineCubic(px, py, x) : CHOPsplineBezier(px, py, x);
        }
        track(i) = v;
        if (interrupt->opInterrupt())
            return 0;
    }
    return 1;
}

int CHOP_Spline::cookMyChop(OP_Context &ctx)
{
    CL_Clip *in = copyInputClip(*myClip, 0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    UT_Interrupt *interrupt = ctx.interrupt;
    size_t used = 0;
    // An interrupted cook leaves the curves of the slots it did not reach
    // as they were, and a fit it cut short is redone by the next cook:
    // with Compute Knots off the stored curves are the node's data.
    bool stopped = !interrupt->opStart("Computing Curve");
    if (!stopped) {
        const int type = evalInt(myBase + SPL_TYPE, 0, 0.0f);
        const int compute = evalInt(myBase + SPL_COMPUTE, 0, 0.0f);
        for (int i = 0; i < in->getNumTracks(); i++) {
            const CL_Track *src = in->getTrack(i);
            CL_Track *out = myClip->getTrack(src->getName());
            if (!out || !isTrackScoped(src))
                continue;
            // Slots number only the tracks that are processed: with track 1 of three out of scope,
            // slots 0 and 1 hold tracks 0 and 2. Bringing track 1 into scope puts it in slot 1 and
            // track 2 in slot 2, and both are fitted anew.
            const size_t slot = used++;
            bool fresh = false;
            if (myCurves.size() <= slot) {
                myCurves.resize(slot + 1);
                fresh = true;
            }
            if (mySlots.size() <= slot)
                mySlots.resize(slot + 1, -1);
            if (mySlots[slot] != i) {
                mySlots[slot] = i;
                fresh = true;
            }
            if (compute || fresh) {
                fitTrack(*src, myCurves[slot], ctx, type);
                if (interrupt->opInterrupt()) {
                    // No track has index -1, so the next cook finds a mismatch and fits this slot
                    // again.
                    mySlots[slot] = -1;
                    stopped = true;
                    break;
                }
            }
            if (!evaluateTrack(myCurves[slot], *out, type, interrupt)) {
                stopped = true;
                break;
            }
        }
    }
    interrupt->opEnd();
    // Surplus curves go only after a full pass, since used is too low when stopped. mySlots may
    // stay longer: a dropped curve's slot counts as fresh when it returns.
    if (!stopped && myCurves.size() > used)
        myCurves.resize(used);
    return severity();
}

int CHOP_Spline::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                           const char *member)
{
    if (!entry || std::string(entry) != (binary ? "bspline" : "spline"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // The entry's body gets its own stream, so the size checks measure what is left of this entry
    // alone.
    std::istringstream in(readEntryBody(is, size));
    auto fail = [&](const char *what) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, (std::string("CHOP_Spline: ") + what).c_str());
        return severity();
    };
    auto readInt = [&](int32_t &v) { return binary ? (bool)UTread(in, &v, 1) : (bool)(in >> v); };
    auto readFloat = [&](float &v) { return binary ? (bool)UTread(in, &v, 1) : (bool)(in >> v); };
    // Counts are checked against what the entry still holds: 4 bytes a
    // value in binary, at least 2 characters as text.
    auto fits = [&](int32_t count, int values) {
        // The product is taken in the stream offset type, beyond the range of int32_t. With 100
        // bytes left in binary, at most 12 points of two values fit.
        return count >= 0 && count <= CHOP_SAMPLE_BUDGET &&
               (std::streamoff)count * values <= CHOPbytesLeft(in) / (binary ? 4 : 2);
    };
    // A curve takes a record of two lists however short its text, and its
    // points four bytes a value: what the entry would make is asked of the
    // memory budget before it is made, the points added curve by curve.
    double asked = 0;
    auto allowed = [&](double bytes) {
        asked += bytes;
        if (UT_MemoryBudget::allows(asked))
            return true;
        fail(UT_MemoryBudget::refusal(asked).c_str());
        return false;
    };
    // Tells a budget refusal, which allowed has already reported, from a short read that still
    // needs its message.
    bool refused = false;
    auto readCurve = [&](CHOP_SplineCurve &c) {
        int32_t n = 0;
        if (!readInt(n) || !fits(n, 2))
            return false;
        if (!allowed(double(n) * 2.0 * double(sizeof(float)))) {
            refused = true;
            return false;
        }
        c.x.resize((size_t)n);
        c.y.resize((size_t)n);
        for (int32_t k = 0; k < n; k++)
            if (!readFloat(c.x[(size_t)k]) || !readFloat(c.y[(size_t)k]))
                return false;
        return true;
    };
    // Loading starts from no curves, even when the entry is cut short
    // before its version; versions from 3 on hold a list of curves, and
    // version 4 the slot list after it.
    myCurves.clear();
    mySlots.clear();
    int32_t version = 0;
    if (!readInt(version))
        return fail("Truncated entry");
    if (version < 1) {
        std::cerr << "CHOP_Spline: Unknown version " << version << "\n";
        return severity();
    }
    // A curve the budget refuses leaves no curves (their room given back).
    auto failCurves = [&]() {
        if (!refused)
            return fail("Truncated entry");
        // Swapping with an empty vector releases the storage; clear would keep the capacity.
        std::vector<CHOP_SplineCurve>().swap(myCurves);
        return severity();
    };
    if (version == 1) {
        myCurves.emplace_back();
        if (!readCurve(myCurves.back()))
            return failCurves();
    } else if (version >= 3) {
        int32_t count = 0;
        if (!readInt(count) || !fits(count, 1))
            return fail("Bad curve count");
        if (!allowed(double(count) * double(sizeof(CHOP_SplineCurve))))
            return severity();
        myCurves.resize((size_t)count);
        for (CHOP_SplineCurve &c : myCurves)
            if (!readCurve(c))
                return failCurves();
        if (version == 4) {
            int32_t slots = 0;
            if (!readInt(slots) || !fits(slots, 1))
                return fail("Bad slot count");
            mySlots.resize((size_t)slots);
            for (int &s : mySlots) {
                int32_t v = 0;
                if (!readInt(v))
                    return fail("Truncated entry");
                s = v;
            }
        }
    }
    // Version 2 holds no clip, only the range read below.
    if (version != 2) {
        takeBackOwnClip();
        myOwnClip->setLoadBudget(CHOP_SAMPLE_BUDGET);
        if (myOwnClip->load(in, binary, "spline") != 0)
            return fail("Bad clip");
    }
    // The range is stored as read; evaluateTrack limits it to the track.
    if (version >= 2) {
        int32_t s = 0, e = 0;
        if (!readInt(s) || !readInt(e))
            return fail("Truncated entry");
        myStart = s;
        myEnd = e;
    }
    return severity();
}
