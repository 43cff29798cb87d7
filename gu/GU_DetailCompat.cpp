// Compatible copies of faces and surfaces for the operators that loft, skin
// and blend several of them; the detail-level ray pick of the viewers; and
// the group inheritance of primitives made from others.
//
// The compatible copies share one primitive type, one order (per
// direction), one openness and, when asked, one vertex (row, column)
// count. They are new primitives in the result group; the sources stay as
// they were. When any step fails, every copy made so far is deleted again
// (with the points nothing else uses), so a failed call leaves the detail
// and the result group as it found them.
#include "gu/GU_Detail.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <vector>

namespace {

// The members of group (every primitive when null) in group order.
std::vector<GEO_Primitive *> gcMembers(const GEO_Detail &gdp, const GB_PrimitiveGroup *group)
{
    // The list is a snapshot. The callers add new primitives to the detail while they loop, and
    // with a null group a live walk could reach those copies as well.
    std::vector<GEO_Primitive *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group))
        out.push_back(static_cast<GEO_Primitive *>(e));
    return out;
}

// The type a caller asked for wins over the analysed one when it is the
// more general kind: anything over polygons (meshes), NURB over Bezier. A
// type of 0 asks for nothing (the pointer only receives the type used). A
// type no conversion can make is not swapped for the analysed one: the
// conversion then fails and the call answers -1, rather than succeeding
// with a kind the caller did not ask for.
unsigned gcChooseType(unsigned analysed, const int *given, unsigned plain, unsigned bezier,
                      unsigned nurb)
{
    // Traced for faces: analysed polygon with NURB asked gives NURB; analysed Bezier with NURB
    // asked gives NURB; analysed NURB with Bezier asked stays NURB; analysed Bezier with polygon
    // asked stays Bezier.
    if (!given || *given == 0 || unsigned(*given) == analysed)
        return analysed;
    unsigned g = unsigned(*given);
    if (analysed == plain || (analysed == bezier && g == nurb))
        return g;
    return analysed;
}

// The primitives made by one compatibility call: deleted again (with
// their points nothing else uses) unless the call succeeds.
class GcMade {
public:
    // Declare one before the first copy is made and call keep() only after the last step that can
    // fail. Each early return in between then runs the destructor, which removes the copies.
    explicit GcMade(GEO_Detail &gdp) : myGdp(gdp) {}
    ~GcMade()
    {
        if (!myKept)
            discard();
    }
    void add(GEO_Primitive *p) { myMade.push_back(p); }
    const std::vector<GEO_Primitive *> &made() const { return myMade; }
    void keep() { myKept = true; }

private:
    void discard()
    {
        if (myMade.empty())
            return;
        // deletePrimitives takes a group, so the copies are gathered in a temporary one, which is
        // destroyed once they are gone.
        GB_PrimitiveGroup *doomed = myGdp.primitiveGroups().newWorkingGroup("__gu_compat_discard__", 1);
        if (!doomed)
            return;
        for (GEO_Primitive *p : myMade)
            doomed->add(p);
        myGdp.deletePrimitives(*doomed, 1);
        myGdp.primitiveGroups().destroyGroup(doomed);
    }

    GEO_Detail &myGdp;
    std::vector<GEO_Primitive *> myMade;
    bool myKept = false;
};

// One operation on the caller's interrupt (none: never stops); the label
// is kept by pointer until it closes.
class GcScope {
public:
    // The callers declare the scope before their GcMade. Locals are destroyed in reverse order, so
    // on failure the copies are discarded while the operation is still open, and it closes
    // afterwards.
    GcScope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        myOpen = myIntr.opStart(label) != 0;
    }
    ~GcScope() { myIntr.opEnd(); }
    bool open() const { return myOpen; }
    bool stop() { return myIntr.opInterrupt() != 0; }

private:
    GU_Poll myIntr;
    bool myOpen;
};

// The copy of a spline surface re-based to the requested kind; null when
// the surface cannot be converted.
GEO_Primitive *gcSplineSurfaceBasis(GEO_Primitive *p, unsigned type, int ku, int kv, int ou,
                                    int ov, int eu, int ev)
{
    // A failed cast and a failed conversion both come back as null, which makeSurfacesCompatible
    // turns into -1.
    auto *surface = dynamic_cast<GU_SplineSurface *>(GUprimitive(p));
    return surface ? surface->convertBasis(type, ku, kv, ou, ov, eu, ev) : nullptr;
}

} // namespace

// Folds the group into the least general description that covers every member: the kind, the
// highest order, open if any face is open, and whether end interpolation is needed. An empty group
// succeeds with a closed polygon of order 2. The output pointers may be null and are written only
// on success.
int
GU_Detail::analyzeFaces(const GB_PrimitiveGroup *group, int *type, int *order, int *open,
                        int *endInterp) const
{
    unsigned t = GEOPRIMPOLY;
    int k = 2, o = 0, e = 0;
    const GB_Basis *reference = nullptr;
    for (GEO_Primitive *p : gcMembers(*this, group)) {
        switch (p->getTypeId()) {
        case GEOPRIMPOLY: {
            auto *f = static_cast<GEO_Face *>(p);
            if (!f->isClosed())
                o = 1;
            // Polygons and Bezier curves always demand end interpolation; only a set made up
            // purely of NURB curves can do without it.
            e = 1;
            break;
        }
        case GEOPRIMNURBCURVE: {
            auto *c = static_cast<GEO_PrimNURBCurve *>(p);
            t = GEOPRIMNURBCURVE;
            // Orders only go up: curves of order 3 and 4 give 4, and the starting value of 2 is
            // the floor.
            k = std::max(k, c->getOrder());
            if (!c->isClosed())
                o = 1;
            const GB_NURBBasis *b = c->nurb();
            if (b && b->getEndInterpolation())
                e = 1;
            // Curves without end interpolation can keep that form only if they all share one
            // basis. The first such basis is the reference, and one that differs sets the flag.
            // Two curves with equal bases leave e at 0; a third with another basis makes it 1.
            // Once set, the flag stays set, so further comparison is pointless.
            if (!e && b) {
                if (!reference)
                    reference = b;
                else if (!reference->isEqual(*b))
                    e = 1;
            }
            break;
        }
        case GEOPRIMBEZCURVE: {
            auto *c = static_cast<GEO_Face *>(p);
            // NURB outranks Bezier whatever the order of the members, so a Bezier curve met after
            // a NURB curve must not lower the kind.
            if (t != GEOPRIMNURBCURVE)
                t = GEOPRIMBEZCURVE;
            k = std::max(k, c->getOrder());
            if (!c->isClosed())
                o = 1;
            e = 1;
            break;
        }
        default:
            return -1;
        }
    }
    if (type)
        *type = int(t);
    if (order)
        *order = k;
    if (open)
        *open = o;
    if (endInterp)
        *endInterp = e;
    return 0;
}

// Works in three stages: analyzeFaces finds the common form, each member is converted to a new
// face of that form, and the vertex counts are evened out if asked. The answer is 0 on success and
// -1 on failure or interruption; an empty group succeeds and makes nothing.
int
GU_Detail::makeFacesCompatible(const GB_PrimitiveGroup *group, GB_PrimitiveGroup *result,
                               int forceOpen, int forceEndInterp, int resetWeights, int *type,
                               int sameVertexCount, UT_Interrupt *interrupt)
{
    int analysed, order, open, endInterp;
    if (analyzeFaces(group, &analysed, &order, &open, &endInterp) < 0)
        return -1;
    const unsigned t = gcChooseType(unsigned(analysed), type, GEOPRIMPOLY, GEOPRIMBEZCURVE,
                                    GEOPRIMNURBCURVE);
    // The force flags can only switch a property on. Passing 0 leaves the analysed value in place
    // rather than forcing the faces closed.
    if (forceOpen)
        open = 1;
    if (forceEndInterp)
        endInterp = 1;

    GcScope scope("Making Faces Compatible", interrupt);
    if (!scope.open())
        return -1;
    GcMade made(*this);
    int most = 0;
    for (GEO_Primitive *p : gcMembers(*this, group)) {
        if (scope.stop())
            return -1;
        GEO_Primitive *face = nullptr;
        if (p->getTypeId() == GEOPRIMPOLY) {
            auto *poly = dynamic_cast<GU_PrimPoly *>(p);
            if (!poly)
                return -1;
            face = poly->convertToFace(int(t), order, open, resetWeights);
        } else if (p->getTypeId() & GEOPRIMCURVES) {
            auto *curve = dynamic_cast<GU_Curve *>(GUprimitive(p));
            if (!curve)
                return -1;
            face = curve->convertToFace(t, order, open, endInterp, resetWeights);
        } else {
            continue;
        }
        if (!face)
            return -1;
        // The copy is handed over as soon as it exists, before anything else can fail, so that a
        // later return deletes it too.
        made.add(face);
        if (result)
            result->add(face);
        most = std::max(most, face->getVertexCount());
    }

    // NURB curves go through makeCompatible as one group, since they have bases to reconcile as
    // well. For the other kinds matching counts are enough: copies with 4, 7 and 5 vertices give a
    // most of 7, and only the first and last are refined.
    if (sameVertexCount && !made.made().empty()) {
        if (t == GEOPRIMNURBCURVE) {
            GB_PrimitiveGroup *all = primitiveGroups().newWorkingGroup("__gu_compat_faces__", 1);
            if (!all)
                return -1;
            for (GEO_Primitive *f : made.made())
                all->add(f);
            int ok = GEO_PrimNURBCurve::makeCompatible(*this, all);
            // The working group is destroyed before the result is tested, so it goes away on both
            // paths.
            primitiveGroups().destroyGroup(all);
            if (ok < 0)
                return -1;
        } else {
            for (GEO_Primitive *f : made.made()) {
                auto *face = static_cast<GEO_Face *>(f);
                if (face->getVertexCount() < most && face->refineToCount(most, -1, -1) < 0)
                    return -1;
            }
        }
    }
    // Nothing after this point can fail. From here the copies belong to the detail, and type
    // receives the kind actually used.
    made.keep();
    if (type)
        *type = int(t);
    return 0;
}

// Runs makeFacesCompatible once per group and carries the kind across in t. Only the kind crosses
// over: order, openness, end interpolation and vertex count are settled within each group
// separately.
int
GU_Detail::makeFaceGroupsCompatible(const GB_PrimitiveGroup *group1,
                                    const GB_PrimitiveGroup *group2, GB_PrimitiveGroup *result1,
                                    GB_PrimitiveGroup *result2, int forceOpen,
                                    int forceEndInterp, int resetWeights, int *type,
                                    int sameVertexCount, UT_Interrupt *interrupt)
{
    // The second group is scanned first so that its kind can raise the first group's. With
    // polygons in group1 and NURB curves in group2, t is NURB and the first pass already makes
    // NURB curves. The other way round, t starts as polygon, the first pass keeps its own NURB
    // kind, and the second pass is then asked for NURB.
    unsigned second = GEOPRIMPOLY;
    for (GEO_Primitive *p : gcMembers(*this, group2)) {
        if (p->getTypeId() == GEOPRIMNURBCURVE)
            second = GEOPRIMNURBCURVE;
        else if (p->getTypeId() == GEOPRIMBEZCURVE && second != GEOPRIMNURBCURVE)
            second = GEOPRIMBEZCURVE;
    }
    int t = int(gcChooseType(second, type, GEOPRIMPOLY, GEOPRIMBEZCURVE, GEOPRIMNURBCURVE));
    // The first pass writes the groups' common kind into its own result;
    // the second follows the first face it made.
    GB_PrimitiveGroup *first = result1;
    GB_PrimitiveGroup *scratch = nullptr;
    // The kind is read back from a face made by the first pass, so a group to find it in is needed
    // even when the caller wants no result1.
    if (!first) {
        scratch = primitiveGroups().newWorkingGroup("__gu_compat_first__", 1);
        if (!scratch)
            return -1;
        first = scratch;
    }
    int rc = makeFacesCompatible(group1, first, forceOpen, forceEndInterp, resetWeights, &t,
                                 sameVertexCount, interrupt);
    // The head must be fetched before the scratch group is destroyed; destroying the group does
    // not remove the face, which the detail still owns.
    GEO_Primitive *head = rc < 0 ? nullptr : static_cast<GEO_Primitive *>(primitives().head(first));
    if (scratch)
        primitiveGroups().destroyGroup(scratch);
    if (rc < 0)
        return -1;
    // If the first pass made no face there is no kind to follow, so the call succeeds without
    // converting group2 and leaves type untouched.
    if (!head)
        return 0;
    t = int(head->getTypeId());
    if (makeFacesCompatible(group2, result2, forceOpen, forceEndInterp, resetWeights, &t,
                            sameVertexCount, interrupt) < 0)
        return -1;
    if (type)
        *type = t;
    return 0;
}

// The surface counterpart of analyzeFaces, with order, openness and end interpolation kept
// separately for U and V. An empty group reports a mesh of order 2, closed both ways. A member
// that is not a hull, or is a hull of another type, gives -1 before any output is written.
int
GU_Detail::analyzeSurfaces(const GB_PrimitiveGroup *group, int *type, int *orderU, int *orderV,
                           int *openU, int *openV, int *endInterpU, int *endInterpV) const
{
    unsigned t = GEOPRIMMESH;
    int ku = 2, kv = 2, ou = 0, ov = 0, eu = 0, ev = 0;
    const GB_Basis *refU = nullptr, *refV = nullptr;
    for (GEO_Primitive *p : gcMembers(*this, group)) {
        auto *hull = dynamic_cast<GEO_Hull *>(p);
        if (!hull)
            return -1;
        // Openness comes from the wrap flags, so a tube-like surface wrapped in U only reports
        // openU 0 and openV 1.
        if (!hull->isWrappedU())
            ou = 1;
        if (!hull->isWrappedV())
            ov = 1;
        switch (p->getTypeId()) {
        case GEOPRIMNURBSURF: {
            auto *s = static_cast<GEO_PrimNURBMesh *>(p);
            t = GEOPRIMNURBSURF;
            ku = std::max(ku, s->getUOrder());
            kv = std::max(kv, s->getVOrder());
            // The reference basis and the flag are passed by reference, so one rule serves both
            // directions while each keeps its own state. Surfaces may differ in V and still share
            // a basis in U; that sets ev and leaves eu at 0.
            auto direction = [](const GB_NURBBasis *b, const GB_Basis *&ref, int &flag) {
                if (!b)
                    return;
                if (b->getEndInterpolation())
                    flag = 1;
                if (!flag) {
                    if (!ref)
                        ref = b;
                    else if (!ref->isEqual(*b))
                        flag = 1;
                }
            };
            direction(s->uNURB(), refU, eu);
            direction(s->vNURB(), refV, ev);
            break;
        }
        case GEOPRIMBEZSURF: {
            auto *s = static_cast<GEO_PrimBezierMesh *>(p);
            if (t != GEOPRIMNURBSURF)
                t = GEOPRIMBEZSURF;
            ku = std::max(ku, s->getUOrder());
            kv = std::max(kv, s->getVOrder());
            // As with faces, Bezier surfaces and meshes require end interpolation, here in both
            // directions at once.
            eu = ev = 1;
            break;
        }
        case GEOPRIMMESH:
            eu = ev = 1;
            break;
        default:
            return -1;
        }
    }
    if (type)
        *type = int(t);
    if (orderU)
        *orderU = ku;
    if (orderV)
        *orderV = kv;
    if (openU)
        *openU = ou;
    if (openV)
        *openV = ov;
    if (endInterpU)
        *endInterpU = eu;
    if (endInterpV)
        *endInterpV = ev;
    return 0;
}

// Follows the same stages and failure rule as makeFacesCompatible, but rows and columns can be
// evened out independently of each other.
int
GU_Detail::makeSurfacesCompatible(const GB_PrimitiveGroup *group, GB_PrimitiveGroup *result,
                                  int forceOpenU, int forceOpenV, int forceEndInterpU,
                                  int forceEndInterpV, int sameColumns, int sameRows, int *type,
                                  UT_Interrupt *interrupt)
{
    int analysed, ku, kv, ou, ov, eu, ev;
    if (analyzeSurfaces(group, &analysed, &ku, &kv, &ou, &ov, &eu, &ev) < 0)
        return -1;
    const unsigned t =
        gcChooseType(unsigned(analysed), type, GEOPRIMMESH, GEOPRIMBEZSURF, GEOPRIMNURBSURF);
    if (forceOpenU)
        ou = 1;
    if (forceOpenV)
        ov = 1;
    if (forceEndInterpU)
        eu = 1;
    if (forceEndInterpV)
        ev = 1;

    GcScope scope("Making Surfaces Compatible", interrupt);
    if (!scope.open())
        return -1;
    GcMade made(*this);
    unsigned mostRows = 0, mostCols = 0;
    for (GEO_Primitive *p : gcMembers(*this, group)) {
        if (scope.stop())
            return -1;
        GEO_Primitive *surface = nullptr;
        if (p->getTypeId() == GEOPRIMMESH) {
            auto *mesh = dynamic_cast<GU_PrimMesh *>(p);
            if (!mesh)
                return -1;
            surface = mesh->convertToHull(t, ku, kv, ou, ov);
        } else if (p->getTypeId() & GEOPRIMSPLINESURFS) {
            surface = gcSplineSurfaceBasis(p, t, ku, kv, ou, ov, eu, ev);
        } else {
            continue;
        }
        if (!surface)
            return -1;
        made.add(surface);
        if (result)
            result->add(surface);
        auto *hull = static_cast<GEO_Hull *>(surface);
        // The maxima are taken separately and may come from different surfaces: 4 rows by 6
        // columns and 5 rows by 3 columns give 5 rows and 6 columns.
        mostRows = std::max(mostRows, hull->getNumRows());
        mostCols = std::max(mostCols, hull->getNumCols());
    }

    if ((sameColumns || sameRows) && !made.made().empty()) {
        if (t == GEOPRIMNURBSURF) {
            GB_PrimitiveGroup *all = primitiveGroups().newWorkingGroup("__gu_compat_surfaces__", 1);
            if (!all)
                return -1;
            for (GEO_Primitive *s : made.made())
                all->add(s);
            // Columns correspond to the U basis and rows to the V basis. V is attempted only if U
            // did not fail, and one test after the group is destroyed covers both.
            int ok = 0;
            if (sameColumns)
                ok = GEO_PrimNURBMesh::unifyUBases(*this, all);
            if (ok >= 0 && sameRows)
                ok = GEO_PrimNURBMesh::unifyVBases(*this, all);
            primitiveGroups().destroyGroup(all);
            if (ok < 0)
                return -1;
        } else {
            // Each surface is refined only in a direction where it falls short, so the largest one
            // is left alone. Any refusal discards all the copies.
            for (GEO_Primitive *s : made.made()) {
                auto *hull = static_cast<GEO_Hull *>(s);
                if (sameColumns && hull->getNumCols() < mostCols &&
                    hull->refineColumns(int(mostCols), -1, -1) < 0)
                    return -1;
                if (sameRows && hull->getNumRows() < mostRows &&
                    hull->refineRows(int(mostRows), -1, -1) < 0)
                    return -1;
            }
        }
    }
    made.keep();
    if (type)
        *type = int(t);
    return 0;
}

// Keeps the nearest hit by tightening the limit as it goes. Without a distance pointer it is a
// plain yes-or-no pick that stops at the first primitive hit. On a miss it returns null and leaves
// distance, position and normal unwritten.
GEO_Primitive *
GU_Detail::intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float maxDistance,
                        float tolerance, float *distance, UT_Vector3 *position,
                        UT_Vector3 *normal, int accurate, float *u, float *v, int extra,
                        UT_Interrupt *interrupt)
{
    // Shown while the pick runs; a pick is short and is not stopped.
    GcScope scope("Intersect Ray", interrupt);
    GEO_Primitive *best = nullptr;
    float limit = maxDistance, bestT = 0;
    UT_Vector3 bestPos(0, 0, 0), bestNml(0, 0, 0);
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *p = primitive(i);
        GU_Primitive *g = GUprimitive(p);
        if (!g)
            continue;
        // t starts at the current limit, and the hit results go to locals so that a primitive that
        // misses cannot disturb the best hit so far.
        float t = limit;
        UT_Vector3 hitPos(0, 0, 0), hitNml(0, 0, 0);
        if (!g->intersectRay(origin, direction, limit, tolerance, &t, &hitPos, &hitNml, accurate,
                             u, v, extra))
            continue;
        // This return follows primitive order, not nearness, and does not fill position or normal.
        if (!distance)
            return p;
        best = p;
        bestT = t;
        bestPos = hitPos;
        bestNml = hitNml;
        // Later primitives have to beat this hit. After one at 8 and then one at 5, the next is
        // searched only up to 5, so a surface at 6 is out of range.
        limit = t;
    }
    if (best) {
        *distance = bestT;
        if (position)
            *position = bestPos;
        if (normal)
            *normal = bestNml;
    }
    return best;
}

// Adds target to each group that holds source. Memberships are only added: groups that hold target
// but not source stay as they are.
void
GU_Detail::copyPrimitiveGroups(const GEO_Primitive &source, const GEO_Primitive &target,
                               UT_Interrupt *interrupt)
{
    GB_Group *g = primitiveGroups().head();
    if (!g)
        return;
    // Both primitives are looked up again by number in this detail, which also yields the
    // non-const pointer that adding to a group needs.
    const GEO_Primitive *from = primitive(unsigned(source.getNum()));
    GEO_Primitive *to = primitive(unsigned(target.getNum()));
    if (!from || !to)
        return;
    GcScope scope("Preserving Primitive Groups", interrupt);
    if (!scope.open())
        return;
    for (unsigned i = 0; g; g = GB_GroupList::following(g), i++) {
        // Polls at the first group and then at every 256th. A stop keeps the memberships already
        // added.
        if ((i & 255) == 0 && scope.stop())
            return;
        if (g->contains(from) && !g->contains(to))
            g->add(to);
    }
}
