// Trim profiles of spline surfaces and breakpoint references.
#include "geo/GB_Read.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_SplineSurface.h"

#include <cmath>
#include <istream>

// The caller owns the returned object; profiles() hands it straight to the surface's smart
// pointer.
GEO_Profiles *
GEO_SplineSurface::newProfiles()
{
    return new GEO_Profiles(this);
}

// A container without curves counts as no profiles. A true answer also means that myProfiles is
// not null, which the copying and appending below rely on.
int
GEO_SplineSurface::hasProfiles() const
{
    return myProfiles && myProfiles->numProfileCurves() > 0 ? 1 : 0;
}

// Creates the container on first use when asked to; with create zero the result may be null. The
// surface keeps ownership, so callers must not delete the pointer.
GEO_Profiles *
GEO_SplineSurface::profiles(int create)
{
    if (!myProfiles && create)
        myProfiles.reset(newProfiles());
    return myProfiles.get();
}

// The profile extraction's trim lines: the surface's own straight trim
// lines, overshooting the other direction's domain by margin.
int
GEO_SplineSurface::addUIsoProfile(float realU, float margin)
{
    return addTrimLineU(realU, margin);
}

int
GEO_SplineSurface::addVIsoProfile(float realV, float margin)
{
    return addTrimLineV(realV, margin);
}

// Adds the source's curves to those already here, whereas copySplineData clears the old ones
// first. Merging a surface with itself is refused.
void
GEO_SplineSurface::copyProfiles(const GEO_SplineSurface &src, int flag)
{
    if (!src.hasProfiles() || &src == this)
        return;
    if (GEO_Profiles *p = profiles(1))
        p->merge(*src.myProfiles, flag);
}

void
GEO_SplineSurface::appendProfilesU(const GEO_SplineSurface &src)
{
    appendProfiles(1, src);
}

void
GEO_SplineSurface::appendProfilesV(const GEO_SplineSurface &src)
{
    appendProfiles(0, src);
}

// Merges the source's profiles and moves them along U or V so that the end of the source's knots
// meets the end of this surface's. That places them correctly once this basis has the source's
// spans at its end.
void
GEO_SplineSurface::appendProfiles(int alongU, const GEO_SplineSurface &src)
{
    if (!src.hasProfiles() || &src == this)
        return;
    const GB_Basis *mine = alongU ? myUBasis.get() : myVBasis.get();
    const GB_Basis *theirs = alongU ? src.myUBasis.get() : src.myVBasis.get();
    if (!mine || !theirs || !mine->getLength() || !theirs->getLength())
        return;
    // If this basis ends at 7 and the source's at 3, delta is 4, and a profile point at 0.5 moves
    // to 4.5.
    float delta = mine->getKnot(mine->getLength() - 1) - theirs->getKnot(theirs->getLength() - 1);
    // Counted before the merge, so that the loop below shifts only the points the merge has added
    // and leaves the earlier ones in place.
    unsigned n0 = hasProfiles() ? myProfiles->numProfilePoints() : 0;
    GEO_Profiles *p = profiles(1);
    if (!p)
        return;
    p->merge(*src.myProfiles, 0);
    for (unsigned i = p->numProfilePoints(); i-- > n0;) {
        UT_Vector3 q = p->getProfilePoint(i);
        if (alongU)
            q.x() += delta;
        else
            q.y() += delta;
        p->setProfilePoint(i, q);
    }
}

int
GEO_SplineSurface::mapUDomain(float start, float length)
{
    return mapDomain(1, start, length);
}

int
GEO_SplineSurface::mapVDomain(float start, float length)
{
    return mapDomain(0, start, length);
}

// Moves the knots of one direction onto start and length, and the profile points with them, so
// that the trims stay on the same part of the surface.
int
GEO_SplineSurface::mapDomain(int alongU, float start, float length)
{
    GB_Basis *b = alongU ? myUBasis.get() : myVBasis.get();
    if (!b || b->getLength() < 2)
        return -1;
    // The old extent is read before mapKnots overwrites it, as the profile points are scaled from
    // it.
    float k0 = b->getKnot(0), kN = b->getKnot(b->getLength() - 1);
    // A knot vector without extent cannot be mapped onto a length.
    if (kN - k0 == 0 || length == 0)
        return -1;
    if (myProfiles)
        for (unsigned i = myProfiles->numProfilePoints(); i-- > 0;) {
            UT_Vector3 q = myProfiles->getProfilePoint(i);
            float &x = alongU ? q.x() : q.y();
            // With knots from 0 to 4, start 10 and length 2, a point at 1 becomes 1 / 4 * 2 + 10 =
            // 10.5.
            x = (x - k0) / (kN - k0) * length + start;
            myProfiles->setProfilePoint(i, q);
        }
    b->mapKnots(b->knots(), length, &start);
    return 0;
}

int
GEO_SplineSurface::addTrimLineU(float u, float margin)
{
    return addTrimLine(1, u, margin);
}

int
GEO_SplineSurface::addTrimLineV(float v, float margin)
{
    return addTrimLine(0, v, margin);
}

// Adds a straight open profile at a constant parameter, running across the whole domain of the
// other direction. Both bases are needed for that reason. A value on the edge of the domain is
// accepted, one beyond it gives -1.
int
GEO_SplineSurface::addTrimLine(int alongU, float x, float margin)
{
    float u0, u1, v0, v1;
    if (!myUBasis || !myVBasis)
        return -1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    float lo = alongU ? u0 : v0, hi = alongU ? u1 : v1;
    // A value that is not finite lies in no domain: it would put points
    // without a place into the profiles.
    if (!std::isfinite(x) || !std::isfinite(margin) || x < lo || x > hi)
        return -1;
    GEO_Profiles *p = profiles(1);
    if (!p)
        return -1;
    // For a V domain of 0 to 1 and a margin of 0.1, the line at u = x runs from v = -0.1 to v =
    // 1.1.
    if (alongU)
        return p->addOpenLine(UT_Vector3(x, v0 - margin, 1.0f), UT_Vector3(x, v1 + margin, 1.0f));
    return p->addOpenLine(UT_Vector3(u0 - margin, x, 1.0f), UT_Vector3(u1 + margin, x, 1.0f));
}

// -- Breakpoint references ------------------------------------------------------------------

int
GEO_Breakpoint::evaluate(UT_Vector4 &pos) const
{
    if (!prim)
        return -1;
    // The type is tested as bits, so one mask can stand for several kinds of surface. The cast
    // that follows still guards against an object of another class.
    unsigned t = prim->getTypeId();
    // A curve answers with its own breakpoint evaluation: the NURB curve
    // evaluates at the breakpoint's knot value, the Bezier curve takes the
    // control point that ends the span.
    if (t & GEOPRIMNURBCURVE) {
        auto *c = dynamic_cast<const GEO_PrimNURBCurve *>(prim);
        return c ? c->evaluateBreakpoint(uIndex, pos) : -1;
    }
    if (t & GEOPRIMBEZCURVE) {
        auto *c = dynamic_cast<const GEO_PrimBezierCurve *>(prim);
        return c ? c->evaluateBreakpoint(uIndex, pos) : -1;
    }
    if (t & GEOPRIMSPLINESURFS) {
        auto *s = dynamic_cast<const GEO_Hull *>(prim);
        return s ? s->evaluateBreakpoint(uIndex, vIndex, pos) : -1;
    }
    return -1;
}

// Calls fn for the points of the control vertices that belong to the breakpoint and returns the
// sum of its results. A point can be visited more than once if several vertices share it. Anything
// missing gives 0.
int
GEO_Breakpoint::forEachPoint(void *data, int (*fn)(void *, GEO_Point *)) const
{
    int sum = 0;
    if (!prim || uIndex < 0 || !fn)
        return 0;
    unsigned t = prim->getTypeId();
    if (t & (GEOPRIMNURBCURVE | GEOPRIMBEZCURVE)) {
        auto *c = dynamic_cast<GEO_Curve *>(prim);
        if (!c || !c->getBasis() || !c->getVertexCount())
            return 0;
        int first, last, n = c->getVertexCount();
        c->getBasis()->getBreakpointVertexRange(uIndex, first, last);
        // The range may run past either end of the vertices, and % keeps the sign in C++, so n is
        // added before the second remainder. With n = 5, index -1 becomes 4 and index 5 becomes 0.
        for (int i = first; i <= last; i++)
            if (GEO_Point *p = c->getVertex(unsigned(((i % n) + n) % n)).getPt())
                sum += fn(data, p);
        return sum;
    }
    if (t & GEOPRIMSPLINESURFS) {
        auto *s = dynamic_cast<GEO_SplineSurface *>(prim);
        if (!s || vIndex < 0 || !s->getUBasis() || !s->getVBasis())
            return 0;
        int rows = int(s->getNumRows()), cols = int(s->getNumCols());
        if (!rows || !cols)
            return 0;
        int c0, c1, r0, r1;
        // uIndex selects a range of columns and vIndex a range of rows; the points visited are the
        // block where they cross, wrapped in both directions as for curves.
        s->getUBasis()->getBreakpointVertexRange(uIndex, c0, c1);
        s->getVBasis()->getBreakpointVertexRange(vIndex, r0, r1);
        for (int r = r0; r <= r1; r++)
            for (int c = c0; c <= c1; c++)
                if (GEO_Point *p = (*s)(unsigned(((r % rows) + rows) % rows),
                                        unsigned(((c % cols) + cols) % cols))
                                       .getPt())
                    sum += fn(data, p);
    }
    return sum;
}

// Reads a primitive index and the two breakpoint indices, as three 32-bit integers or as text. The
// members are set only after all checks have passed, so a failed read leaves the reference as it
// was.
int
GEO_Breakpoint::read(std::istream &is, int binary, GEO_Detail &detail)
{
    int index, u, v;
    if (binary) {
        int32_t a[3];
        if (!GBreadI32s(is, a, 3))
            return -1;
        index = a[0];
        u = a[1];
        v = a[2];
    } else {
        // In text, each number must be followed by one more character after optional space, the
        // last number included. That character is consumed without checking which one it is.
        if (!GBreadInt(is, index) || GBskipSpace(is) == EOF || GBget(is) == EOF ||
            !GBreadInt(is, u) || GBskipSpace(is) == EOF || GBget(is) == EOF ||
            !GBreadInt(is, v) || GBskipSpace(is) == EOF || GBget(is) == EOF)
            return -1;
    }
    if (is.fail() || is.bad())
        return -1;
    if (index >= 0 && unsigned(index) >= detail.numPrimitives())
        return -1;
    // A negative index stands for no primitive and is not an error; evaluate then returns -1 and
    // forEachPoint 0.
    prim = index < 0 ? nullptr : detail.primitive(unsigned(index));
    uIndex = u;
    vIndex = v;
    return 0;
}
