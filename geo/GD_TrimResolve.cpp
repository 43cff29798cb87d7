// Resolving two crossing closed loops into the outlines of their union and
// their overlap (or, for loops of opposite orientation, their difference).
#include "geo/GD_TrimLoop.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

struct GdPortion {
    std::unique_ptr<GD_TrimLoop> loop;
    int from = 0, to = 0; // crossing indices
    int klass = -1;       // 1 inside the other loop, 0 outside, -1 undecided
    int used = 0;
};

// The first and last control points of a portion become the crossing
// points (the weight of a rational piece is kept).
void gdSnapEnds(GD_TrimLoop &l, const UT_Vector2 &a, const UT_Vector2 &b)
{
    if (!l.first)
        return;
    UT_Vector3 &s = l.first->points.front();
    float ws = l.first->rational ? s.z() : 1.0f;
    s = UT_Vector3(a.x() * ws, a.y() * ws, l.first->rational ? ws : s.z());
    UT_Vector3 &e = l.last->points.back();
    float we = l.last->rational ? e.z() : 1.0f;
    e = UT_Vector3(b.x() * we, b.y() * we, l.last->rational ? we : e.z());
    l.first->computeBBox();
    l.last->computeBBox();
    // The loop's box stays the union of its pieces' boxes: appending to a
    // loop only grows the box, so a stale one would carry into the walk.
    std::copy(l.first->box, l.first->box + 4, l.bounds);
    for (const GD_TrimPiece *p = l.first->next; p; p = p->next) {
        l.bounds[0] = std::min(l.bounds[0], p->box[0]);
        l.bounds[1] = std::max(l.bounds[1], p->box[1]);
        l.bounds[2] = std::min(l.bounds[2], p->box[2]);
        l.bounds[3] = std::max(l.bounds[3], p->box[3]);
    }
}

} // namespace

GD_TrimLoop *
GD_TrimLoop::resolveCrossings(GD_TrimLoop *a, GD_TrimLoop *b, GD_TrimWork *work)
{
    if (!a || !b || a == b || a->id == b->id || !a->isClosed() || !b->isClosed())
        return nullptr;
    GD_TrimHitArray hits;
    if (a->intersectLoops(*b, hits, 1e-4f, work) < 2)
        return nullptr;
    const int m = int(hits.size());
    // Every crossing copies a stretch of each loop: loops crossing each
    // other this often (synth profiles) are left as they are.
    if (double(m) * double(a->pieceCount() + b->pieceCount()) > double(1 << 16))
        return nullptr;
    // The portions hold every piece of both loops and split one at each
    // crossing on either loop: more than the build may still make, and the
    // loops stay as they are with the build's work spent.
    if (work && 2.0 * m + a->pieceCount() + b->pieceCount() > double(work->pieces)) {
        work->spent = work->budget + 1;
        return nullptr;
    }
    // Crossings are numbered in the order of t on A.
    std::vector<UT_Vector2> at(static_cast<size_t>(m));
    for (int c = 0; c < m; c++)
        a->evaluateAt(hits[size_t(c)].t, at[size_t(c)]);
    std::vector<int> byS(static_cast<size_t>(m));
    std::iota(byS.begin(), byS.end(), 0);
    std::sort(byS.begin(), byS.end(),
              [&hits](int x, int y) { return hits[size_t(x)].s < hits[size_t(y)].s; });

    std::vector<GdPortion> pa(static_cast<size_t>(m)), pb(static_cast<size_t>(m));
    for (int i = 0; i < m; i++) {
        int c0 = i, c1 = (i + 1) % m;
        pa[size_t(i)].loop.reset(a->extract(hits[size_t(c0)].t, hits[size_t(c1)].t));
        pa[size_t(i)].from = c0;
        pa[size_t(i)].to = c1;
        gdSnapEnds(*pa[size_t(i)].loop, at[size_t(c0)], at[size_t(c1)]);
        int d0 = byS[size_t(i)], d1 = byS[size_t((i + 1) % m)];
        pb[size_t(i)].loop.reset(b->extract(hits[size_t(d0)].s, hits[size_t(d1)].s));
        pb[size_t(i)].from = d0;
        pb[size_t(i)].to = d1;
        gdSnapEnds(*pb[size_t(i)].loop, at[size_t(d0)], at[size_t(d1)]);
    }
    int known = -1, changes = 0;
    // Classifying the portions is charged to the work; once it is spent
    // the loops are left as they are.
    for (GdPortion &p : pa) {
        p.klass = b->contains(*p.loop, 1e-5f, work);
        if (work && work->over())
            return nullptr;
        if (p.klass < 0)
            continue;
        if (known >= 0 && p.klass != known)
            changes = 1;
        known = p.klass;
    }
    if (!changes)
        return nullptr;
    for (GdPortion &p : pb) {
        p.klass = a->contains(*p.loop, 1e-5f, work);
        if (work && work->over())
            return nullptr;
    }

    // The portions leaving each crossing.
    std::vector<int> leaveA(size_t(m), -1), leaveB(size_t(m), -1);
    for (int i = 0; i < m; i++) {
        leaveA[size_t(pa[size_t(i)].from)] = i;
        leaveB[size_t(pb[size_t(i)].from)] = i;
    }
    const int same = a->isClockwise() == b->isClockwise();
    GD_TrimLoop *result = nullptr;
    for (int c = m - 1; c >= 0; c--) {
        GdPortion *startP = nullptr;
        if (!pa[size_t(leaveA[size_t(c)])].used)
            startP = &pa[size_t(leaveA[size_t(c)])];
        else if (!pb[size_t(leaveB[size_t(c)])].used)
            startP = &pb[size_t(leaveB[size_t(c)])];
        if (!startP)
            continue;
        const int startOutside = startP->klass == 0;
        GD_TrimLoop *walk = startP->loop.release();
        startP->used = 1;
        int at_c = startP->to;
        // Every portion is used once: the walk ends after at most 2m steps.
        for (int guard = 0; at_c != c && guard < 2 * m; guard++) {
            GdPortion &qa = pa[size_t(leaveA[size_t(at_c)])];
            GdPortion &qb = pb[size_t(leaveB[size_t(at_c)])];
            GdPortion *take = nullptr;
            if (qa.used && qb.used)
                break;
            if (qa.used)
                take = &qb;
            else if (qb.used)
                take = &qa;
            else {
                const int aOut = qa.klass == 0, bOut = qb.klass == 0;
                const int aUnd = qa.klass < 0, bUnd = qb.klass < 0;
                int useA;
                if (same)
                    useA = startOutside ? aOut : bOut;
                else if (startOutside)
                    useA = bOut || (aOut && bUnd);
                else
                    useA = !(aOut || (bOut && aUnd));
                take = useA ? &qa : &qb;
            }
            take->used = 1;
            walk->append(take->loop.release(), 0, 1, 0);
            at_c = take->to;
        }
        walk->flags &= ~unsigned(LOOP_CLOSED);
        walk->close(0);
        walk->next = result;
        result = walk;
    }
    return removeShortPieces(result, 1e-4f);
}
