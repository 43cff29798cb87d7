#include "chop/CHOP_Interpolate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// One input's contribution to a channel: its track over [start, end]
// (absolute sample indices).
struct InterpSegment {
    const CL_Clip *clip;
    const CL_Track *track;
    double start;
    double end;
};

// The fills poll the interrupt once per this many samples.
const int thePollStride = 65536;

int truncToInt(double v)
{
    if (!(v > -2e9))
        return v > 0 ? 2000000000 : -2000000000;
    return v > 2e9 ? 2000000000 : (int)v;
}

} // namespace

PRM_ChoiceList &CHOPblendShapeMenu()
{
    static PRM_Name items[] = {PRM_Name("lin", "Linear"), PRM_Name("ei", "Ease in"),
                               PRM_Name("eo", "Ease out"), PRM_Name("cos", "Ease in Ease out"),
                               PRM_Name("cub", "Cubic"), PRM_Name("add", "Add"), PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

PRM_Template *CHOPgetInterpolateTemplates()
{
    static PRM_Name &shapeName = CHOPblendFuncName();
    static PRM_Name overlapName("overlap", "Overlap Priority");
    static PRM_Name &matchName = CHOPmatchName();
    static PRM_Name overlapItems[] = {PRM_Name("avg", "Average Overlaps"),
                                      PRM_Name("first", "First Segment has Priority"),
                                      PRM_Name("last", "Last Segment has Priority"),
                                      PRM_Name()};
    static PRM_ChoiceList overlapMenu(PRM_CHOICELIST_SINGLE, overlapItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Interpolate", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &shapeName, PRMthreeDefaults, &CHOPblendShapeMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &overlapName, PRMoneDefaults, &overlapMenu),
         PRM_Template(PRM_WORD_MENU, 1, &matchName, PRMzeroDefaults, &CHOPmatchMenu())});
    return t;
}

CHOP_Interpolate::CHOP_Interpolate(OP_Network *parent, const char *name,
                                   OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("blendfunc") : -1;
}

namespace {

// Joins the segments of one channel into out (length L, first index S).
// False when interrupted.
bool interpolateChannel(std::vector<InterpSegment> segs, float *out, int L, double S,
                        int shape, int overlap, UT_Interrupt *boss)
{
    std::stable_sort(segs.begin(), segs.end(),
                     [](const InterpSegment &a, const InterpSegment &b) { return a.start < b.start; });
    for (size_t i = 0; i < segs.size(); i++) {
        size_t last = i;
        while (last + 1 < segs.size() && segs[last + 1].start <= segs[i].end)
            last++;
        if (last == i || overlap == CHOP_OVERLAP_AVERAGE)
            continue;
        if (overlap == CHOP_OVERLAP_FIRST) {
            for (size_t j = i + 1; j <= last; j++) {
                if (segs[j].end < segs[i].end)
                    segs[j].end = segs[i].end;
                segs[j].start = segs[i].end + 1;
            }
        } else {
            size_t m = i + 1;
            for (size_t j = i + 1; j <= last; j++)
                if (segs[j].start > segs[m].start)
                    m = j;
            // Every other overlapping segment ends where m starts, even one
            // that ended sooner: its track is then read past its own end.
            for (size_t j = i; j <= last; j++)
                if (j != m)
                    segs[j].end = segs[m].start - 1;
        }
    }
    std::vector<float> acc((size_t)L, 0.0f);
    std::vector<int> count((size_t)L, 0);
    std::vector<float> buf;
    for (const InterpSegment &s : segs) {
        if (s.start > s.end)
            continue;
        const int n = truncToInt(s.end - s.start + 1.5);
        const int at = truncToInt(s.start - S + 0.5);
        if (n <= 0 || at >= L || at + (int64_t)n <= 0)
            continue;
        buf.assign((size_t)n, 0.0f);
        s.clip->evaluate(*s.track, (float)s.start, (float)s.end, buf.data(), n);
        for (int k = 0; k < n; k++) {
            const int p = at + k;
            if (p < 0 || p >= L)
                continue;
            acc[(size_t)p] += buf[(size_t)k];
            count[(size_t)p]++;
        }
        if (boss->opInterrupt())
            return false;
    }
    // Overlaps are averaged before the gaps read their neighbours, so a
    // gap next to an overlap starts from the mean, not the sum.
    for (int p = 0; p < L; p++)
        if (count[(size_t)p] > 1)
            acc[(size_t)p] /= (float)count[(size_t)p];
    // The fills run in pieces that end at multiples of thePollStride, with
    // a poll at each: one long gap is polled as often as many short ones.
    std::vector<float> w;
    float prevSlope = 0;
    bool firstGap = true;
    for (int p = 0; p < L;) {
        if (count[(size_t)p] != 0) {
            p++;
            if (p % thePollStride == 0 && boss->opInterrupt())
                return false;
            continue;
        }
        const int g0 = p;
        int g1 = p;
        while (g1 < L && count[(size_t)g1] == 0)
            g1++;
        const int n = g1 - g0;
        // A gap with nothing after it (the span's end) holds the value
        // before it; one with nothing before it holds the value after.
        const bool hasBefore = g0 > 0, hasAfter = g1 < L;
        const float pv = hasBefore ? acc[(size_t)g0 - 1] : hasAfter ? acc[(size_t)g1] : 0.0f;
        const float qv = hasAfter ? acc[(size_t)g1] : pv;
        // The slope after the gap: its first two samples, when the second
        // comes from a segment too.
        const float b = g1 + 1 < L && count[(size_t)g1 + 1] > 0
                            ? acc[(size_t)g1 + 1] - acc[(size_t)g1]
                            : 0.0f;
        float a = 0;
        if (hasBefore && hasAfter && shape == CL_SHAPE_CUBIC) {
            if (firstGap)
                a = g0 >= 2 ? acc[(size_t)g0 - 1] - acc[(size_t)g0 - 2] : 0.0f;
            else
                a = prevSlope;
        }
        const bool weighted = hasBefore && hasAfter && shape != CL_SHAPE_ADD &&
                              shape != CL_SHAPE_CUBIC;
        if (weighted)
            w.assign((size_t)std::min(n, thePollStride), 0.0f);
        for (int c0 = g0; c0 < g1;) {
            const int c1 = std::min(g1, (c0 / thePollStride + 1) * thePollStride);
            const int m = c1 - c0;
            float *at = acc.data() + c0;
            if (!hasBefore || !hasAfter)
                std::fill(at, at + m, hasAfter ? qv : pv);
            else if (shape == CL_SHAPE_ADD)
                std::fill(at, at + m, qv + pv);
            else if (shape == CL_SHAPE_CUBIC)
                CLcubicFillPart(c0 - g0, m, at, 0.0f, pv, a, (float)(n + 1), qv, b);
            else {
                CLblendWeightsPart(n, c0 - g0, m, w.data(), 0.5f, shape);
                for (int k = 0; k < m; k++)
                    at[k] = qv * w[(size_t)k] + (1 - w[(size_t)k]) * pv;
            }
            std::fill(count.begin() + c0, count.begin() + c1, 1);
            c0 = c1;
            if (c0 % thePollStride == 0 && boss->opInterrupt())
                return false;
        }
        // A gap with a side missing is still a gap of the channel: the
        // next cubic gap starts with its slope after.
        prevSlope = b;
        firstGap = false;
        p = g1;
    }
    std::copy(acc.begin(), acc.end(), out);
    return !boss->opInterrupt();
}

} // namespace

int CHOP_Interpolate::cookMyChop(OP_Context &ctx)
{
    const int match = evalInt(myBase + 2, 0, 0.0f);
    const int shape = evalInt(myBase, 0, 0.0f);
    const int overlap = evalInt(myBase + 1, 0, 0.0f);
    CL_Clip *first = copyInputAttributes(1, ctx);
    if (severity() >= UT_SEVERITY_ERROR || !first)
        return severity();
    std::vector<CL_Clip *> clips;
    for (int i = 0; i < nInputs(); i++)
        clips.push_back(getInputClip(i, ctx));
    double S = 0, E = 0;
    bool have = false;
    for (const CL_Clip *c : clips) {
        if (!c)
            continue;
        const double s = c->getStart(), e = s + c->getTrackLength() - 1;
        S = have ? std::min(S, s) : s;
        E = have ? std::max(E, e) : e;
        have = true;
    }
    const double length = std::floor(E - S + 1.5);
    if (!checkSampleBudget(length, first->getNumTracks()))
        return severity();
    const int L = std::max(0, (int)length);
    myClip->setStart((float)S);
    myClip->setTrackLength(L);
    UT_Interrupt *boss = ctx.interrupt;
    std::vector<InterpSegment> segs;
    for (int k = 0; k < first->getNumTracks(); k++) {
        segs.clear();
        for (size_t i = 0; i < clips.size(); i++) {
            const CL_Clip *c = clips[i];
            if (!c || c->getNumTracks() == 0)
                continue;
            const CL_Track *tr = nullptr;
            if (match == 0) {
                for (int j = k % c->getNumTracks(); j < c->getNumTracks() && !tr; j++)
                    if (isTrackScoped(c->getTrack(j)))
                        tr = c->getTrack(j);
            } else if (i == 0) {
                tr = c->getTrack(k);
            } else {
                tr = c->getTrack(first->getTrack(k)->getName());
                if (tr && !isTrackScoped(tr))
                    tr = nullptr;
            }
            if (tr)
                segs.push_back({c, tr, c->getStart(),
                                (double)c->getStart() + c->getTrackLength() - 1});
        }
        if (segs.empty())
            continue;
        // Each channel is an operation of its own: one that cannot start
        // (the cook was interrupted already) makes no track and ends the cook.
        int depth = -1;
        if (!boss->opStart("Interpolating Between Channels", 0, 0, &depth)) {
            boss->opEnd(depth);
            break;
        }
        CL_Track *out = myClip->addTrack(*segs[0].track, 0, segs[0].track->getName());
        const bool done = interpolateChannel(segs, out->getData(), L, S, shape, overlap, boss);
        boss->opEnd(depth);
        if (!done)
            break;
    }
    myClip->copyRotations(*first, 1);
    return severity();
}
