// End conditions and knot matching of NURB surfaces: clamping to end
// interpolation, unclamping to free ends, inserting a target's knots and
// giving a group of surfaces one knot vector.
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>

namespace {

// Knots nearer than this count as equal in matchBasis and extract. It is an absolute distance in
// parameter units and does not scale with the domain.
const float NC_TOL = 1e-5f;

inline GEO_Vertex &ncVtx(GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

} // namespace

// Hands refine both the vertex and the point offsets, with null standing for a list that has no
// entries.
int
GEO_PrimNURBMesh::insertKnotWithAttributes(int alongU, float u, int count)
{
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    d->vertexAttribs().getFloatOffsets(vl);
    d->pointAttribs().getFloatOffsets(pl);
    const GB_AttribOffsetList *vp = vl.entries() ? &vl : nullptr;
    const GB_AttribOffsetList *pp = pl.entries() ? &pl : nullptr;
    return refine(alongU, u, pp, vp, count);
}

// Raises the knots at both domain ends to full multiplicity by insertion, then strips the control
// lines and knots left outside the domain. A basis already flagged as end-interpolating returns 0
// untouched. A -1 that comes after the first insertion leaves the knots inserted so far in place.
int
GEO_PrimNURBMesh::clamp(int alongU, GB_PointGroup *group)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b)
        return -1;
    if (b->getEndInterpolation())
        return 0;
    int k = b->getOrder(), p = k - 1;
    // A reference to the basis's own knots, not a copy: the steps below rely on seeing the knots
    // that each insertion adds, and their erasures act on the basis directly.
    std::vector<float> &U = b->knots();
    if (int(U.size()) < 2 * k)
        return -1;
    // Knot p, with p = order - 1, opens the valid domain. A simple knot there needs k - 2 more
    // copies to occur p times, and the last copy comes from overwriting U[0] at the end: for order
    // 4 that is 1 + 2 + 1 = 4.
    float uStart = U[size_t(p)];
    if (k > 2 && insertKnotWithAttributes(alongU, uStart, k - 2) < 0)
        return -1;
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    auto lines = [&]() { return alongU ? getNumRows() : getNumCols(); };
    auto count = [&]() { return alongU ? getNumCols() : getNumRows(); };
    if (wrapped) {
        // Rotate the grid and drop leading knots until the start run
        // begins at index 1; the loop stays inside the vector.
        while (U.size() > 2 && U[1] != uStart) {
            // The grid turns by one line for each knot dropped from the front, so that control
            // lines and knots stay in step.
            if (alongU)
                GEO_Hull::cycleU(-1, 0);
            else
                GEO_Hull::cycleV(-1, 0);
            U.erase(U.begin());
        }
        int c = int(U.size());
        if (c - k < 0 || c < 2)
            return -1;
        float uEnd = U[size_t(c - k)];
        // Erases the next-to-last knot until that place holds uEnd; the last knot is kept as a
        // slot and overwritten below.
        while (U.size() > 2 && U[U.size() - 2] != uEnd)
            U.erase(U.begin() + long(U.size() - 2));
        U[0] = uStart;
        U.back() = uEnd;
        b->setEndInterpolation(1);
        return 0;
    }
    // The size is read again because the insertion at the start lengthened U; the old count would
    // point at the wrong knot for uEnd.
    int c = int(U.size());
    float uEnd = U[size_t(c - k)];
    if (k > 2 && insertKnotWithAttributes(alongU, uEnd, k - 2) < 0)
        return -1;
    GEO_Detail *d = getDetail();
    GB_PointGroup *own = nullptr;
    // A caller's group receives the points of the dropped lines and their removal is left to the
    // caller. Without one, a temporary group collects them, and it is emptied of unused points and
    // destroyed before the return.
    if (!group) {
        own = d->pointGroups().newGroup(alongU ? "_clampU_" : "_clampV_", 1);
        group = own;
    }
    auto dropLine = [&](unsigned index) {
        // The points are gathered before the line is deleted, because afterwards its vertices can
        // no longer be reached.
        for (unsigned l = 0; l < lines(); l++)
            if (GEO_Point *pt = ncVtx(*this, alongU, l, index).getPt())
                if (group)
                    group->add(pt);
        return alongU ? GEO_Hull::deleteCol(index) : GEO_Hull::deleteRow(index);
    };
    while (U.size() > 2 && U[1] != uStart && count() > 1) {
        if (dropLine(0) < 0)
            break;
        U.erase(U.begin() + 1);
    }
    // The same from the other end, where knot i goes with line i - p. With 12 knots of order 4
    // there are 8 lines, i starts at 10 and i - p = 7 is the last line. After each erasure i is
    // again the next-to-last index.
    int i = int(U.size()) - 2;
    while (i > p && i < int(U.size()) && U[size_t(i)] != uEnd && i - p < int(count()) &&
           count() > 1) {
        if (dropLine(unsigned(i - p)) < 0)
            break;
        U.erase(U.begin() + i);
        i--;
    }
    U[0] = uStart;
    U.back() = uEnd;
    checkRational(1);
    // The flag was off, or the method would have returned at the top, so toggling it turns it on.
    b->toggleEndInterpolation();
    if (own) {
        d->removeUnusedPoints(own);
        d->destroyPointGroup(own);
    }
    return 0;
}

int
GEO_PrimNURBMesh::clampU(GB_PointGroup *group)
{
    return clamp(1, group);
}

int
GEO_PrimNURBMesh::clampV(GB_PointGroup *group)
{
    return clamp(0, group);
}

// Spreads the repeated end knots apart. An open direction also has its end control lines
// recomputed, by running the knot-insertion blend backwards; a wrapped one only gets new trailing
// knots. Nothing is reported: a missing basis, one that is not end-interpolating or a knot count
// that does not fit returns silently.
void
GEO_PrimNURBMesh::unclamp(int alongU)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b || !b->getEndInterpolation())
        return;
    int k = b->getOrder(), p = k - 1;
    std::vector<float> &U = b->knots();
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    if (wrapped) {
        size_t c = U.size();
        if (c < 2)
            return;
        // Replaces the last knot and appends p - 1 more, one unit apart, with the final one
        // doubled. For p = 3, 10 knots and s = 5, the size becomes 12 and the last three knots
        // read 6, 7, 7.
        float s = U[c - 2];
        U.resize(c + size_t(std::max(p - 1, 0)));
        for (int i = 1; i <= p - 1; i++)
            U[c - 2 + size_t(i)] = s + float(i);
        U.back() = U[U.size() - 2];
        b->setEndInterpolation(0);
        return;
    }
    // n is the index of the last control line. The loops below address knots up to n + p + 1,
    // which exists only when the knot count is exactly lines plus order.
    int n = int(alongU ? getNumCols() : getNumRows()) - 1;
    if (n < 1 || int(U.size()) != n + 1 + k)
        return;
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    d->vertexAttribs().getFloatOffsets(vl);
    d->pointAttribs().getFloatOffsets(pl);
    // Only one list is carried: the vertex values if there are any, otherwise the point values,
    // otherwise none.
    const GB_AttribOffsetList *list = vl.entries() ? &vl : (pl.entries() ? &pl : nullptr);
    unsigned lines = alongU ? getNumRows() : getNumCols();
    const float third = 0.33333334f;
    // P[j] = (P[j] - a P[o]) / s on positions and the listed values.
    auto combine = [&](unsigned l, int j, int o, float a, float s) {
        GEO_Vertex &vj = ncVtx(*this, alongU, l, unsigned(j));
        GEO_Vertex &vo = ncVtx(*this, alongU, l, unsigned(o));
        // A zero divisor leaves the line as it was instead of filling it with infinities.
        if (s == 0)
            return;
        if (vj.getPt() && vo.getPt()) {
            UT_Vector4 &P = vj.getPt()->getPos();
            const UT_Vector4 &Q = vo.getPt()->getPos();
            // Undoes a blend old = a * Q + s * new. For old = 4, Q = 2 and a = s = .5 the result
            // is (4 - 1) / .5 = 6, and .5 * 2 + .5 * 6 is 4 again.
            for (int q = 0; q < 4; q++)
                P[q] = (P[q] - a * Q[q]) / s;
        }
        if (!list)
            return;
        GB_AttributeData *dj, *dout;
        if (list->isVertexList()) {
            dj = &vj.getData();
            dout = &vo.getData();
        } else {
            // Two vertices on the same point have no second value to separate from the first, so
            // their point values are left alone.
            if (!vj.getPt() || !vo.getPt() || vj.getPt() == vo.getPt())
                return;
            dj = &vj.getPt()->getData();
            dout = &vo.getPt()->getData();
        }
        if (!dj->data() || !dout->data())
            return;
        for (int e = 0; e < list->entries(); e++) {
            float *x = dj->floatAt((*list)(e));
            *x = (*x - a * *dout->floatAt((*list)(e))) / s;
        }
    };
    for (int i = 0; i <= p - 2; i++) {
        // Each new knot lies below its neighbour by a third of the matching span at the far end: a
        // last span of 1.5 puts U[p - 1] about .5 below U[p]. The knot must be set before the
        // inner loop, which reads it through q when j reaches 0.
        U[size_t(p - 1 - i)] =
            U[size_t(p - i)] - (U[size_t(n + 1 - i)] - U[size_t(n - i)]) * third;
        int q = p - 1;
        // j runs downwards because line j is corrected with line j + 1, which must already hold
        // this pass's value.
        for (int j = i; j >= 0; j--, q--) {
            float den = U[size_t(p + j + 1)] - U[size_t(q)];
            float a = den != 0 ? (U[size_t(p)] - U[size_t(q)]) / den : 0;
            for (unsigned l = 0; l < lines; l++)
                combine(l, j, j + 1, a, 1 - a);
        }
    }
    // The loop above stops at U[1], so the outermost knot is set here as a repeat of it.
    U[0] = U[1];
    // The mirror image at the far end, with the spacing taken from the first spans. The start loop
    // wrote only knots below index p, so the spans read here are still the original ones. The
    // neighbour's share is now 1 - a and the divisor is a.
    for (int i = 0; i <= p - 2; i++) {
        U[size_t(n + 2 + i)] =
            U[size_t(n + 1 + i)] + (U[size_t(p + 1 + i)] - U[size_t(p + i)]) * third;
        for (int j = i; j >= 0; j--) {
            float den = U[size_t(n - j + i + 2)] - U[size_t(n - j)];
            float a = den != 0 ? (U[size_t(n + 1)] - U[size_t(n - j)]) / den : 0;
            for (unsigned l = 0; l < lines; l++)
                combine(l, n - j, n - j - 1, 1 - a, a);
        }
    }
    U[size_t(n + p + 1)] = U[size_t(n + p)];
    b->setEndInterpolation(0);
}

void
GEO_PrimNURBMesh::unclampU()
{
    unclamp(1);
}

void
GEO_PrimNURBMesh::unclampV()
{
    unclamp(0);
}

// Walks both knot vectors from index p and inserts each knot of T that this surface lacks. It only
// adds, so it relies on this surface having no knot that T lacks; unifyBases ensures that by
// merging all the bases first. A failed insertion returns -1 with the earlier ones kept.
int
GEO_PrimNURBMesh::matchBasis(int alongU, const GB_NURBBasis &T)
{
    GB_NURBBasis *B = alongU ? uNURB() : vNURB();
    if (!B || B->getOrder() != T.getOrder())
        return -1;
    int k = B->getOrder(), p = k - 1;
    int cB = B->getLength(), cT = T.getLength();
    if (cB < 2 * k || cT < 2 * k)
        return -1;
    if (B->getKnot(p) - T.getKnot(p) > NC_TOL || B->getKnot(cB - k) - T.getKnot(cT - k) > NC_TOL)
        return -1;
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    d->vertexAttribs().getFloatOffsets(vl);
    d->pointAttribs().getFloatOffsets(pl);
    const GB_AttribOffsetList *list = vl.entries() ? &vl : (pl.entries() ? &pl : nullptr);
    auto insert = [&](float x) {
        if (list)
            return alongU ? refineU(x, *list, 1) : refineV(x, *list, 1);
        return alongU ? refineU(x, 1) : refineV(x, 1);
    };
    int i = p, j = p;
    while (i < cT) {
        if (j >= B->getLength()) {
            if (insert(T.getKnot(i)) < 0)
                return -1;
            i++;
            continue;
        }
        float diff = B->getKnot(j) - T.getKnot(i);
        // An inserted knot lands at position j, so both indices advance whether or not one was
        // added. For 0 0 0 0 1 1 1 1 against 0 0 0 0 .5 1 1 1 1, index 4 compares 1 with .5,
        // inserts .5, and the walk goes on with 1 against 1.
        if (std::fabs(diff) > NC_TOL && insert(T.getKnot(i)) < 0)
            return -1;
        i++;
        j++;
    }
    return 0;
}

int
GEO_PrimNURBMesh::matchUBasis(const GB_NURBBasis &target)
{
    return matchBasis(1, target);
}

int
GEO_PrimNURBMesh::matchVBasis(const GB_NURBBasis &target)
{
    return matchBasis(0, target);
}

// Works in two passes: the knots of all surfaces are merged into one basis, then each surface is
// matched to it. Nothing is altered until the merge has succeeded, but a failure in the second
// pass can leave earlier surfaces already refined. A null or empty group is a success with nothing
// to do.
int
GEO_PrimNURBMesh::unifyBases(int alongU, GEO_Detail &detail, const GB_PrimitiveGroup *group)
{
    if (!group)
        return 0;
    // The group's own order: its first surface gives the others its domain.
    std::vector<GEO_PrimNURBMesh *> surfaces;
    for (GEO_Primitive *prim = detail.primitives().head(group); prim;
         prim = detail.primitives().next(prim, group)) {
        auto *s = dynamic_cast<GEO_PrimNURBMesh *>(prim);
        // One member that is not a NURB surface, or that lacks a basis, refuses the whole group.
        if (!s || !(alongU ? s->uNURB() : s->vNURB()))
            return -1;
        surfaces.push_back(s);
    }
    if (surfaces.empty())
        return 0;
    const GB_NURBBasis *first = alongU ? surfaces[0]->uNURB() : surfaces[0]->vNURB();
    // A separate basis collects the knots, since merging into the first surface's own would add
    // knots without the control lines that go with them.
    GB_NURBBasis merged(first->getLength(), first->getOrder());
    if (merged.copy(*first, 0) < 0)
        return -1;
    for (size_t i = 1; i < surfaces.size(); i++) {
        GB_NURBBasis *b = alongU ? surfaces[i]->uNURB() : surfaces[i]->vNURB();
        if (b->getOrder() != merged.getOrder() || merged.merge(*b) < 0)
            return -1;
    }
    for (GEO_PrimNURBMesh *s : surfaces) {
        if (s->matchBasis(alongU, merged) < 0)
            return -1;
        const GB_NURBBasis *b = alongU ? s->uNURB() : s->vNURB();
        // An equal length confirms that the walk added just the knots the surface was short of.
        if (b->getLength() != merged.getLength())
            return -1;
    }
    return 0;
}

int
GEO_PrimNURBMesh::unifyUBases(GEO_Detail &detail, const GB_PrimitiveGroup *group)
{
    return unifyBases(1, detail, group);
}

int
GEO_PrimNURBMesh::unifyVBases(GEO_Detail &detail, const GB_PrimitiveGroup *group)
{
    return unifyBases(0, detail, group);
}

// -- Transposition and extraction ------------------------------------------------------------

void
GEO_PrimNURBMesh::transpose()
{
    // Grid and bases must turn together: when 3 rows by 5 columns become 5 by 3, the basis that
    // served the 5 columns has to serve the 5 rows.
    GEO_Hull::transpose();
    myUBasis.swap(myVBasis);
}

// Cuts a copy down to the given range and returns it, leaving this surface unchanged. The copy
// lives in the same detail, so a failed cut has to delete it there before returning null.
GEO_PrimNURBMesh *
GEO_PrimNURBMesh::extract(float uStart, float uEnd, float vStart, float vEnd) const
{
    float uMin, uMax, vMin, vMax;
    if (!uNURB() || !vNURB())
        return nullptr;
    getUDomain(uMin, uMax);
    getVDomain(vMin, vMax);
    // Written as a negated conjunction so that a NaN bound is refused too, as are empty or
    // reversed ranges.
    if (!(uStart < uEnd && uMin <= uStart && uEnd <= uMax && vStart < vEnd && vMin <= vStart &&
          vEnd <= vMax))
        return nullptr;
    auto *S = dynamic_cast<GEO_PrimNURBMesh *>(copy(0));
    if (!S)
        return nullptr;
    GEO_Detail *d = getDetail();
    if (S->isWrappedU() && std::fabs(uEnd - uMax) <= NC_TOL)
        S->unrollU(1);
    if (S->isWrappedV() && std::fabs(vEnd - vMax) <= NC_TOL)
        S->unrollV(1);
    // The range is the whole domain of a surface that is already open and clamped, so the copy
    // needs no cutting.
    if (S->getUEndInterpolation() && S->getVEndInterpolation() && !S->isWrappedU() &&
        !S->isWrappedV() && std::fabs(uStart - uMin) <= NC_TOL &&
        std::fabs(uEnd - uMax) <= NC_TOL && std::fabs(vStart - vMin) <= NC_TOL &&
        std::fabs(vEnd - vMax) <= NC_TOL)
        return S;
    GB_PointGroup *group = d->pointGroups().newWorkingGroup("_geo_surface_extract_", 1);
    // The cuts carry the float values along: the vertex values when there
    // are any, else the point values.
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    d->vertexAttribs().getFloatOffsets(vl);
    d->pointAttribs().getFloatOffsets(pl);
    const GB_AttribOffsetList *list = vl.entries() ? &vl : (pl.entries() ? &pl : nullptr);
    auto subdivide = [&](int alongU, float x) {
        if (list)
            return alongU ? S->subdivideU(x, *list) : S->subdivideV(x, *list);
        return alongU ? S->subdivideU(x) : S->subdivideV(x);
    };
    auto cut = [&](int alongU, float a0, float a1) {
        // Both cuts come before any index is looked up, because each one inserts knots and shifts
        // those after it.
        if (subdivide(alongU, a0) < 0 || subdivide(alongU, a1) < 0)
            return -1;
        GB_NURBBasis *B = alongU ? S->uNURB() : S->vNURB();
        int k = B->getOrder();
        int i0 = B->findSpan(a0, 0);
        if (i0 < 0)
            return -1;
        int i1 = i0 + 1;
        while (i1 < B->getLength() && B->getKnot(i1) < a1 - NC_TOL)
            i1++;
        // Room for k copies of a0, the i1 - i0 - 1 knots strictly between the cuts, and k copies
        // of a1. For order 4 with i0 = 6 and i1 = 9 that is 4 + 2 + 4 = 10 knots, and entries 1 to
        // 8 are copied from knots 4 to 11.
        int n = 2 * k + i1 - i0 - 1;
        if (n < 2 * k || i1 >= B->getLength())
            return -1;
        std::vector<float> knots(static_cast<size_t>(n), 0.0f);
        knots[0] = a0;
        knots[size_t(n - 1)] = a1;
        for (int j = 1; j < n - 1; j++) {
            int src = j + i0 + 1 - k;
            if (src < 0 || src >= B->getLength())
                return -1;
            knots[size_t(j)] = B->getKnot(src);
        }
        auto lines = [&]() { return alongU ? S->getNumRows() : S->getNumCols(); };
        auto count = [&]() { return int(alongU ? S->getNumCols() : S->getNumRows()); };
        auto drop = [&](unsigned index) {
            for (unsigned l = 0; l < lines(); l++)
                if (GEO_Point *pt = ncVtx(*S, alongU, l, index).getPt())
                    group->add(pt);
            return alongU ? S->GEO_Hull::deleteCol(index) : S->GEO_Hull::deleteRow(index);
        };
        if (alongU)
            S->GEO_Hull::openU();
        else
            S->GEO_Hull::openV();
        while (count() > i1)
            if (drop(unsigned(count() - 1)) < 0)
                return -1;
        for (int j = 0; j < i0 + 1 - k && count() > 0; j++)
            if (drop(0) < 0)
                return -1;
        auto *nb = new GB_NURBBasis(knots.data(), n, k, 1);
        // The new basis is checked against the remaining line count before it is handed to S;
        // until then it belongs to this function, which must delete it.
        if (!nb->isValid(count(), 0)) {
            delete nb;
            return -1;
        }
        if (alongU)
            S->setUBasis(nb);
        else
            S->setVBasis(nb);
        return 0;
    };
    // The second cut runs only if the first succeeded. Both outcomes delete the collected points
    // and destroy the working group.
    if (cut(1, uStart, uEnd) < 0 || cut(0, vStart, vEnd) < 0) {
        d->deletePoints(*group, 1);
        d->destroyPointGroup(group);
        d->deletePrimitive(S, 1);
        return nullptr;
    }
    d->deletePoints(*group, 1);
    d->destroyPointGroup(group);
    return S;
}

// -- Closest parameters -----------------------------------------------------------------------

void
GEO_PrimNURBMesh::findClosestParameters(const UT_Vector4 &point, float &u, float &v,
                                        float pointTolerance, float cosineTolerance,
                                        int maxIterations) const
{
    const GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    if (!ub || !vb || isDegenerate())
        return;
    float u0, u1, v0, v1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    // Open directions clamp to their ends; wrapped ones come round.
    auto bring = [](float x, float lo, float hi, int wrapped) {
        // In a wrapped direction on 0..4, 5 becomes 1, and -1 becomes 3 through the extra len, as
        // fmod keeps the sign of its argument. The upper end itself maps to lo.
        float len = hi - lo;
        if (wrapped && len > 0) {
            x = lo + std::fmod(x - lo, len);
            if (x < lo)
                x += len;
            return x;
        }
        return std::max(lo, std::min(x, hi));
    };
    u = bring(u, u0, u1, isWrappedU());
    v = bring(v, v0, v1, isWrappedV());
    auto dot = [](const UT_Vector4 &a, const UT_Vector4 &b) {
        return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
    };
    UT_MatrixF J(1, 2, 1, 2);
    UT_IntVector perm(1, 2);
    UT_VectorF rhs(1, 2);
    for (int it = 0; it < maxIterations; it++) {
        int su = ub->findSpanHinted(u, -1), sv = vb->findSpanHinted(v, -1);
        UT_Vector4 S, Su, Sv, Suv, Suu, Svv;
        if (evaluateSpline(u, v, S, 0, 0, su, sv) < 0 ||
            evaluateSpline(u, v, Su, 1, 0, su, sv) < 0 ||
            evaluateSpline(u, v, Sv, 0, 1, su, sv) < 0 ||
            evaluateSpline(u, v, Suv, 1, 1, su, sv) < 0 ||
            evaluateSpline(u, v, Suu, 2, 0, su, sv) < 0 ||
            evaluateSpline(u, v, Svv, 0, 2, su, sv) < 0)
            return;
        UT_Vector4 r(S.x() - point.x(), S.y() - point.y(), S.z() - point.z(), 0);
        float rl = std::sqrt(dot(r, r));
        float sul = std::sqrt(dot(Su, Su)), svl = std::sqrt(dot(Sv, Sv));
        // Tested before the cosines, which divide by rl; a zero-length tangent likewise skips its
        // own division below.
        if (rl < pointTolerance)
            return;
        // Converged only when r is square to both tangents: one alone
        // would stop a search that has not moved in the other direction.
        if ((sul == 0 || std::fabs(dot(Su, r)) / (sul * rl) < cosineTolerance) &&
            (svl == 0 || std::fabs(dot(Sv, r)) / (svl * rl) < cosineTolerance))
            return;
        // The step solves J (du, dv) = -(Su . r, Sv . r) by LU
        // decomposition; a pivot the decomposition cannot use ends the
        // search where it is.
        float b = dot(Su, Sv) + dot(r, Suv);
        // J holds the second derivatives of half the squared distance, so it is symmetric and b
        // fills both corners. On a flat patch with perpendicular unit tangents it is the identity,
        // and one step reaches the foot point. It is refilled on each pass because the
        // decomposition works in its storage.
        J(1, 1) = dot(Su, Su) + dot(r, Suu);
        J(1, 2) = b;
        J(2, 1) = b;
        J(2, 2) = dot(Sv, Sv) + dot(r, Svv);
        float parity;
        if (UTluDecompose(J, perm, &parity, 1e-20f) != 1)
            return;
        rhs(1) = -dot(Su, r);
        rhs(2) = -dot(Sv, r);
        UTluBackSubstitute(J, perm, rhs);
        float du = rhs(1), dv = rhs(2);
        if (!std::isfinite(du) || !std::isfinite(dv))
            return;
        u = bring(u + du, u0, u1, isWrappedU());
        v = bring(v + dv, v0, v1, isWrappedV());
        // The step is measured as a length in space, so pointTolerance does not depend on the
        // parameter scale: du = .01 along a tangent of length 100 counts as 1.
        UT_Vector4 step(du * Su.x() + dv * Sv.x(), du * Su.y() + dv * Sv.y(),
                        du * Su.z() + dv * Sv.z(), 0);
        if (std::sqrt(dot(step, step)) < pointTolerance)
            return;
    }
}
