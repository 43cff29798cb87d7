// Refinement, unrefinement, subdivision, cutting and extraction of the
// faces and hulls of a detail at parameter values of their unit domains.
//
// Every operation works on per-call state: the attribute offset lists live
// as long as the call, and the value and primitive lists are the detail's
// kept ones only while no other call holds them, so the operations may
// nest (curve clay refines while it cooks); a failed growth of a list is
// reported instead of doing nothing silently.
#include "gu/GU_Detail.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace gu_surface_edit {

// Type bits of the faces (polygon, NURB and Bezier curve) and of the hulls
// (mesh, NURB and Bezier surface).
enum : unsigned { EDIT_FACE_TYPES = 0x0f, EDIT_HULL_TYPES = 0xf0 };
static_assert(GEOPRIMPOLY == 0x1 && GEOPRIMNURBCURVE == 0x2 && GEOPRIMBEZCURVE == 0x4,
              "face types sit in the low four bits");
static_assert(GEOPRIMMESH == 0x10 && GEOPRIMNURBSURF == 0x20 && GEOPRIMBEZSURF == 0x40,
              "hull types sit in the bits 0xf0");

// Breakpoints within this of a range's ends still belong to it; knots
// within it of a value are that value.
const float theKnotTol = 1e-5f;

// The most values one list may hold: every value is an insertion or a cut
// into every selected primitive, so a synth's list of millions would hold
// the cook and grow every surface past memory.
const int theMaxValues = 1 << 16;

// The largest insertion count: a range refinement splits its longest edge
// once per division and every split walks the whole range, so the work of
// one primitive, which no interrupt poll breaks, grows with the square of
// the count (65536 divisions of one polygon take seconds).
const int theMaxRefineCount = 4096;

// The most points one pass of several knot insertions into a NURB surface
// makes before the interrupt is polled again.
const int theRefinePassPoints = 1 << 16;

bool isFace(const GEO_Primitive *p) { return p && (p->getTypeId() & EDIT_FACE_TYPES); }
bool isHull(const GEO_Primitive *p) { return p && (p->getTypeId() & EDIT_HULL_TYPES); }

// The members of group in group order (an ordered group's own order,
// else list order), or every primitive in list order, into out.
void editSelection(GU_Detail &gdp, const GB_PrimitiveGroup *group,
                   std::vector<GEO_Primitive *> &out)
{
    out.clear();
    if (!group) {
        for (unsigned i = 0; i < gdp.numPrimitives(); i++)
            out.push_back(gdp.primitive(i));
        return;
    }
    const GEO_PrimList &prims = gdp.primitives();
    for (GEO_Primitive *p = prims.head(group); p; p = prims.next(p, group))
        out.push_back(p);
}

std::vector<GEO_Primitive *> editSelection(GU_Detail &gdp, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Primitive *> out;
    editSelection(gdp, group, out);
    return out;
}

// The lists of one call: the detail's kept ones, or lists of the call's
// own while another call on the detail holds those (an edit nested in
// another).
class CallLists {
public:
    explicit CallLists(GU_Detail &gdp) : myKept(gdp.editLists())
    {
        myLists = myKept.busy ? &myOwn : &myKept;
        myLists->busy = true;
    }
    ~CallLists() { myLists->busy = false; }
    GU_Detail::EditLists *operator->() { return myLists; }

private:
    CallLists(const CallLists &) = delete;
    CallLists &operator=(const CallLists &) = delete;

    GU_Detail::EditLists &myKept;
    GU_Detail::EditLists myOwn;
    GU_Detail::EditLists *myLists;
};

// A value list copied into storage of the call: non-finite entries are
// dropped, values past 1 become 1, negative ones are dropped unless they
// are kept (as the cut's marks of a missing bound). false (with a system
// error) when it cannot be held.
bool holdValues(const float *values, int n, std::vector<float> &out, bool keepNegative = false)
{
    out.clear();
    if (n <= 0 || !values)
        return true;
    if (n > theMaxValues) {
        UTaddSystemError("too many parameter values");
        return false;
    }
    try {
        out.reserve(size_t(n));
    } catch (const std::bad_alloc &) {
        UTaddSystemError();
        return false;
    }
    for (int i = 0; i < n; i++) {
        const float v = values[i];
        if (!std::isfinite(v) || (v < 0 && !keepNegative))
            continue;
        out.push_back(v > 1 ? 1.0f : v);
    }
    return true;
}

// The float vertex and point attributes of a detail, carried by
// insertions, removals and new points.
struct Carried {
    GB_AttribOffsetList vertex{GB_DICT_VERTEX, 0};
    GB_AttribOffsetList point{GB_DICT_POINT, 0};

    explicit Carried(const GEO_Detail &gdp)
    {
        gdp.vertexAttribs().getFloatOffsets(vertex);
        gdp.pointAttribs().getFloatOffsets(point);
    }
    const GB_AttribOffsetList *vertexList() const
    {
        return vertex.entries() ? &vertex : nullptr;
    }
    const GB_AttribOffsetList *pointList() const { return point.entries() ? &point : nullptr; }
    // Faces carry their vertex values when there are any, else their
    // points'.
    const GB_AttribOffsetList *faceList() const
    {
        return vertex.entries() ? &vertex : (point.entries() ? &point : nullptr);
    }
};

// One insertion of a value into a face: count copies of a knot on NURB
// curves, a vertex or breakpoint on the others. The index answered.
int insertIntoFace(GEO_Face &f, float r, const GB_AttribOffsetList *list, int count)
{
    if (f.getTypeId() == GEOPRIMNURBCURVE) {
        auto &c = static_cast<GEO_PrimNURBCurve &>(f);
        return list ? c.insertKnotWithAttributes(r, *list, count) : c.insertKnot(r, count);
    }
    return list ? f.insertVertexAtRealWithAttributes(r, *list) : f.insertVertexAtReal(r);
}

int insertIntoHull(GEO_Hull &h, int alongU, float r, const Carried &c, int count)
{
    const GB_AttribOffsetList *pl = c.pointList(), *vl = c.vertexList();
    if (pl || vl)
        return alongU ? h.refineU(r, pl, vl, count) : h.refineV(r, pl, vl, count);
    return alongU ? h.refineU(r, count) : h.refineV(r, count);
}

void mapHull(const GEO_Hull &h, int alongU, const std::vector<float> &unit,
             std::vector<float> &real)
{
    real.resize(unit.size());
    if (unit.empty())
        return;
    if (alongU)
        h.unitToRealSequenceU(unit.data(), real.data(), int(unit.size()));
    else
        h.unitToRealSequenceV(unit.data(), real.data(), int(unit.size()));
}

void mapFace(const GEO_Face &f, const std::vector<float> &unit, std::vector<float> &real)
{
    real.resize(unit.size());
    if (!unit.empty())
        f.unitToRealSequence(unit.data(), real.data(), int(unit.size()));
}

GB_Basis *hullBasis(GEO_Hull &h, int alongU)
{
    auto *s = dynamic_cast<GEO_SplineSurface *>(&h);
    if (!s)
        return nullptr;
    return alongU ? s->getUBasis() : s->getVBasis();
}

// The breakpoint index reached by a range-refinement value: the insertion's
// answer on polygons and meshes (0 from a non-zero value is the far end),
// the knot equal to the value on splines (NURB from index 1).
int rangeIndex(GB_Basis *basis, int isNURB, int inserted, float real, float unit, int count)
{
    if (basis)
        return basis->findKnot(real, isNURB ? 1 : 0, theKnotTol);
    if (inserted == 0 && unit != 0.0f)
        return count;
    return inserted;
}

// An operation on the caller's interrupt for the length of a call (none:
// always open, never interrupted).
class Scope {
public:
    Scope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        myOpen = myIntr.opStart(label) != 0;
    }
    ~Scope() { myIntr.opEnd(); }
    bool open() const { return myOpen; }
    bool interrupted() { return myIntr.opInterrupt() != 0; }

private:
    GU_Poll myIntr;
    bool myOpen;
};

// A range refinement by divisions more lines (vertices, knots) between
// breakpoints first and last, step lines at a time with a poll before
// each step. Every step of the primitive's own refinement splits the
// widest span of the range and widens the range by the breakpoint it
// added, so the steps build what one call would; but one call walks the
// whole primitive once per division without a poll, and on a tall mesh
// that runs for minutes and takes gigabytes before the cook's budgets are
// asked. refine(add, first, last) is the primitive's range refinement.
// 1 when interrupted.
template <typename Refine>
int refineRangeInSteps(Refine refine, int divisions, int step, int first, int last,
                       Scope &scope)
{
    if (divisions <= 0 || step < 1 || divisions % step) {
        // A target count, or a count the primitive refuses: its own answer.
        refine(-divisions, first, last);
        return 0;
    }
    for (int done = 0; done < divisions; done += step, last++) {
        if (scope.interrupted())
            return 1;
        if (refine(-step, first, last) < 0)
            return 0;
    }
    return 0;
}

} // namespace gu_surface_edit

using namespace gu_surface_edit;

// -- Refinement -------------------------------------------------------------------

int
GU_Detail::refine(const float *uValues, int nU, const float *vValues, int nV, int countU,
                  int countV, int arcLength, const GB_PrimitiveGroup *group,
                  UT_Interrupt *interrupt)
{
    CallLists lists(*this);
    std::vector<float> &us = lists->us, &vs = lists->vs, &real = lists->real;
    if (!holdValues(uValues, nU, us) || !holdValues(vValues, nV, vs))
        return -1;
    if (us.empty() && vs.empty())
        return 0;
    if (countU > theMaxRefineCount || countV > theMaxRefineCount ||
        countU < -theMaxRefineCount || countV < -theMaxRefineCount) {
        UTaddSystemError("refinement count out of range");
        return -1;
    }
    if (arcLength) {
        // Only the ends of each list count.
        if (us.size() >= 2)
            us = {us.front(), us.back()};
        if (vs.size() >= 2)
            vs = {vs.front(), vs.back()};
    }
    Scope scope("Refining Primitives", interrupt);
    if (!scope.open())
        return 1;
    Carried carried(*this);
    editSelection(*this, group, lists->selection);
    for (GEO_Primitive *p : lists->selection) {
        if (isHull(p)) {
            auto &h = *static_cast<GEO_Hull *>(p);
            for (int alongU = 1; alongU >= 0; alongU--) {
                const std::vector<float> &unit = alongU ? us : vs;
                const int count = alongU ? countU : countV;
                mapHull(h, alongU, unit, real);
                if (!arcLength && h.getTypeId() == GEOPRIMNURBSURF && !real.empty()) {
                    // The values of a direction go into the grid in few
                    // passes, each making at most theRefinePassPoints
                    // points, with a poll before each: so the cook's
                    // budgets stop a tall surface given many values before
                    // it grows by gigabytes.
                    GB_Basis *b = hullBasis(h, alongU);
                    const int across = int(alongU ? h.getNumRows() : h.getNumCols());
                    const int copies = std::max(1, std::min(count, b ? b->getOrder() - 1 : 1));
                    const int chunk =
                        std::max(1, theRefinePassPoints / std::max(1, across * copies));
                    for (size_t at = 0; at < real.size(); at += size_t(chunk)) {
                        if (scope.interrupted())
                            return 1;
                        const int n = int(std::min(real.size() - at, size_t(chunk)));
                        static_cast<GEO_PrimNURBMesh &>(h).refineMany(
                            alongU, real.data() + at, n, carried.pointList(),
                            carried.vertexList(), count);
                    }
                    continue;
                }
                int idx[2] = {-1, -1};
                for (size_t k = 0; k < real.size(); k++) {
                    if (scope.interrupted())
                        return 1;
                    if (!arcLength) {
                        insertIntoHull(h, alongU, real[k], carried, count);
                        continue;
                    }
                    GB_Basis *b = hullBasis(h, alongU);
                    const int nurb = h.getTypeId() == GEOPRIMNURBSURF;
                    int at = -1;
                    // A knot that is there already needs no copy. A value
                    // that is not one is inserted once: with no copy at
                    // all a NURB primitive would have no breakpoint at the
                    // value and the range no end.
                    if (!b || b->findKnot(real[k], nurb ? 1 : 0, theKnotTol) < 0)
                        at = insertIntoHull(h, alongU, real[k], carried, nurb ? 1 : 0);
                    const int lines = int(alongU ? h.getNumCols() : h.getNumRows());
                    idx[k] = rangeIndex(hullBasis(h, alongU), nurb, at, real[k], unit[k], lines);
                }
                if (arcLength && real.size() == 2 && idx[0] >= 0 && idx[1] >= 0 &&
                    idx[0] < idx[1]) {
                    GB_Basis *b = hullBasis(h, alongU);
                    const int step = h.getTypeId() == GEOPRIMBEZSURF && b ? b->getOrder() - 1 : 1;
                    auto lines = [&](int n, int first, int last) {
                        return alongU ? h.refineColumns(n, first, last)
                                      : h.refineRows(n, first, last);
                    };
                    if (refineRangeInSteps(lines, count, step, idx[0], idx[1], scope))
                        return 1;
                }
            }
        } else if (isFace(p)) {
            auto &f = *static_cast<GEO_Face *>(p);
            const GB_AttribOffsetList *list = carried.faceList();
            mapFace(f, us, real);
            int idx[2] = {-1, -1};
            for (size_t k = 0; k < real.size(); k++) {
                if (scope.interrupted())
                    return 1;
                if (!arcLength) {
                    insertIntoFace(f, real[k], list, countU);
                    continue;
                }
                auto *curve = dynamic_cast<GEO_Curve *>(&f);
                GB_Basis *b = curve ? curve->getBasis() : nullptr;
                const int nurb = f.getTypeId() == GEOPRIMNURBCURVE;
                int at = -1;
                // As on hulls: a value that is not a knot yet is inserted
                // once, so that the range has its breakpoint there.
                if (!b || b->findKnot(real[k], nurb ? 1 : 0, theKnotTol) < 0)
                    at = insertIntoFace(f, real[k], list, 1);
                b = curve ? curve->getBasis() : nullptr;
                idx[k] = rangeIndex(b, nurb, at, real[k], us[k], f.getVertexCount());
            }
            if (arcLength && real.size() == 2 && idx[0] >= 0 && idx[1] >= 0 && idx[0] < idx[1]) {
                const int step = f.getTypeId() == GEOPRIMBEZCURVE ? f.getOrder() - 1 : 1;
                auto vertices = [&](int n, int first, int last) {
                    return f.refineToCount(n, first, last);
                };
                if (refineRangeInSteps(vertices, countU, step, idx[0], idx[1], scope))
                    return 1;
            }
        }
    }
    return 0;
}

// -- Unrefinement -----------------------------------------------------------------

namespace gu_surface_edit {

// Adds to group the points of the vertices first .. last of one line of n
// vertices (pts) that lie within tol of the line through their kept
// neighbours. 1 when interrupted.
int gatherCollinear(const std::vector<GEO_Point *> &pts, int closed, int first, int last,
                    float tol, int meshRule, GB_PointGroup &group, Scope &scope)
{
    const int n = int(pts.size());
    if (n < 3)
        return 0;
    if (first >= n)
        first = n - 1;
    if (last >= n)
        last = n - 1;
    if (first < 0)
        first = 0;
    if (!closed && first == 0)
        first = 1;
    int prev = first - 1 < 0 ? n - 1 : first - 1;
    for (int i = first; i <= last; i++) {
        if (scope.interrupted())
            return 1;
        int next = i + 1;
        if (next >= n) {
            if (!closed)
                break; // the last vertex of an open line stays
            next = 0;
        }
        const UT_Vector4 &a = pts[size_t(prev)]->getPos();
        const UT_Vector4 &b = pts[size_t(next)]->getPos();
        const UT_Vector4 &c = pts[size_t(i)]->getPos();
        UT_Vector3 dir(b.x() - a.x(), b.y() - a.y(), b.z() - a.z());
        double d;
        if (meshRule && std::fabs(dir.x()) <= 1e-5f && std::fabs(dir.y()) <= 1e-5f &&
            std::fabs(dir.z()) <= 1e-5f)
            d = 0;
        else
            d = UT_Vector3(c.x(), c.y(), c.z()).distanceToLine(UT_Vector3(a.x(), a.y(), a.z()),
                                                               dir);
        if (!(d < tol)) {
            prev = i;
        } else {
            group.add(pts[size_t(i)]);
        }
    }
    return 0;
}

// One unrefinement pass over knots a .. b of a basis: every distinct knot
// strictly inside the valid range is tried once. remove(r) removes the
// knot whose run ends at index r once, answering 1 when it did.
template <typename Remove>
int removalPass(const GB_Basis &b, float a, float bEnd, Remove remove, Scope &scope,
                int &removed)
{
    removed = 0;
    int first, last;
    b.getValidInterval(first, last);
    if (first < 0 || last >= b.getLength() || first > last)
        return 0;
    const float kFirst = b.getKnot(first), kLast = b.getKnot(last);
    float prev = -1;
    bool havePrev = false;
    int i = first;
    while (i <= last && i < b.getLength()) {
        if (scope.interrupted())
            return 1;
        const float k = b.getKnot(i);
        if (k >= kLast || k > bEnd)
            break;
        if (k <= kFirst || k < a || (havePrev && k == prev)) {
            i++;
            continue;
        }
        prev = k;
        havePrev = true;
        int r = i;
        while (r + 1 < b.getLength() && b.getKnot(r + 1) == k)
            r++;
        if (remove(r)) {
            last--;
            removed++;
        } else
            i++;
    }
    return 0;
}

} // namespace gu_surface_edit

int
GU_Detail::unrefine(float uStart, float uEnd, float vStart, float vEnd, int countU, int countV,
                    float tolU, float tolV, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    if (!std::isfinite(uStart) || !std::isfinite(uEnd))
        uStart = -1;
    if (!std::isfinite(vStart) || !std::isfinite(vEnd))
        vStart = -1;
    GB_PointGroup *gathered = pointGroups().newWorkingGroup("_domain_unrefine_", 1);
    if (!gathered)
        return -1;
    Carried carried(*this);
    const GB_AttribOffsetList *list = carried.faceList();
    int result = 0;
    {
        Scope scope("Unrefining Primitives", interrupt);
        if (!scope.open())
            result = 1;
        std::vector<GEO_Primitive *> prims =
            result ? std::vector<GEO_Primitive *>() : editSelection(*this, group);
        for (GEO_Primitive *p : prims) {
            if (scope.interrupted()) {
                result = 1;
                break;
            }
            const unsigned type = p->getTypeId();
            if (type == GEOPRIMPOLY && uStart >= 0) {
                auto &f = *static_cast<GEO_Face *>(p);
                std::vector<GEO_Point *> pts;
                for (int i = 0; i < f.getVertexCount(); i++)
                    pts.push_back(f.getVertex(unsigned(i)).getPt());
                if (pts.size() < 3)
                    continue;
                const float a = f.unitToReal(uStart), b = f.unitToReal(uEnd);
                if (gatherCollinear(pts, f.isClosed(), int(std::ceil(a)), int(std::floor(b)),
                                    tolU, 0, *gathered, scope)) {
                    result = 1;
                    break;
                }
                f.deletePointGroupRefs(*gathered);
            } else if (type == GEOPRIMMESH) {
                auto &h = *static_cast<GEO_Hull *>(p);
                float a0, b0, a1, b1;
                h.unitToRealDomain(std::max(uStart, 0.0f), std::max(vStart, 0.0f), a0, b0);
                h.unitToRealDomain(std::max(uEnd, 0.0f), std::max(vEnd, 0.0f), a1, b1);
                const int R = int(h.getNumRows()), C = int(h.getNumCols());
                bool stop = false;
                if (uStart >= 0)
                    for (int r = 0; r < R && !stop; r++) {
                        std::vector<GEO_Point *> pts;
                        for (int c = 0; c < C; c++)
                            pts.push_back(h(unsigned(r), unsigned(c)).getPt());
                        stop = gatherCollinear(pts, h.isWrappedU(), int(std::ceil(a0)),
                                               int(std::floor(a1)), tolU, 1, *gathered, scope);
                    }
                if (vStart >= 0)
                    for (int c = 0; c < C && !stop; c++) {
                        std::vector<GEO_Point *> pts;
                        for (int r = 0; r < R; r++)
                            pts.push_back(h(unsigned(r), unsigned(c)).getPt());
                        stop = gatherCollinear(pts, h.isWrappedV(), int(std::ceil(b0)),
                                               int(std::floor(b1)), tolV, 1, *gathered, scope);
                    }
                if (stop) {
                    result = 1;
                    break;
                }
                h.deletePointGroupRefs(*gathered);
            } else if (type == GEOPRIMNURBCURVE && uStart >= 0) {
                // Removal works on homogeneous values of rational curves.
                auto &c = *static_cast<GEO_PrimNURBCurve *>(p);
                if (!c.getEndInterpolation())
                    c.clamp(gathered);
                const float a = c.unitToReal(uStart), b = c.unitToReal(uEnd);
                for (int pass = 0; pass < countU && !result; pass++) {
                    GB_Basis *basis = c.getBasis();
                    if (!basis)
                        break;
                    auto remove = [&](int r) {
                        return (list ? c.removeKnotWithAttributes(r, *list, 1, 0, tolU, gathered)
                                     : c.removeKnot(r, 1, 0, tolU, gathered)) > 0;
                    };
                    int removed;
                    result = removalPass(*basis, a, b, remove, scope, removed);
                    // A pass that removes nothing leaves nothing for the next.
                    if (!removed)
                        break;
                }
            } else if (type == GEOPRIMNURBSURF) {
                auto &s = *static_cast<GEO_PrimNURBMesh *>(p);
                for (int alongU = 1; alongU >= 0 && !result; alongU--) {
                    const float start = alongU ? uStart : vStart;
                    if (start < 0)
                        continue;
                    const float end = alongU ? uEnd : vEnd;
                    if (alongU ? !s.isUEndInterpolated() : !s.isVEndInterpolated()) {
                        if (alongU)
                            s.clampU(gathered);
                        else
                            s.clampV(gathered);
                    }
                    float ra, rb, dummy;
                    if (alongU) {
                        s.unitToRealDomain(start, 0, ra, dummy);
                        s.unitToRealDomain(end, 0, rb, dummy);
                    } else {
                        s.unitToRealDomain(0, start, dummy, ra);
                        s.unitToRealDomain(0, end, dummy, rb);
                    }
                    const float tol = alongU ? tolU : tolV;
                    const int passes = alongU ? countU : countV;
                    for (int pass = 0; pass < passes && !result; pass++) {
                        GB_Basis *basis = alongU ? s.getUBasis() : s.getVBasis();
                        if (!basis)
                            break;
                        auto remove = [&](int r) {
                            if (alongU)
                                return (list ? s.unrefineU(r, *list, 0, tol, gathered)
                                             : s.unrefineU(r, 0, tol, gathered)) > 0;
                            return (list ? s.unrefineV(r, *list, 0, tol, gathered)
                                         : s.unrefineV(r, 0, tol, gathered)) > 0;
                        };
                        int removed;
                        result = removalPass(*basis, ra, rb, remove, scope, removed);
                        if (!removed)
                            break;
                    }
                }
            }
            // Bezier curves and surfaces keep their breakpoints.
        }
    }
    removeUnusedPoints(gathered);
    destroyPointGroup(gathered);
    return result;
}

// -- Subdivision ------------------------------------------------------------------

int
GU_Detail::subdivide(const float *uValues, int nU, const float *vValues, int nV, int,
                     const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    CallLists lists(*this);
    std::vector<float> &us = lists->us, &vs = lists->vs, &real = lists->real;
    if (!holdValues(uValues, nU, us) || !holdValues(vValues, nV, vs))
        return -1;
    if (us.empty() && vs.empty())
        return 0;
    Scope scope("Subdividing Primitives", interrupt);
    if (!scope.open())
        return 1;
    Carried carried(*this);
    const GB_AttribOffsetList *list = carried.faceList();
    // Hulls carry both kinds: their new rows and columns get interpolated
    // point values as well as vertex values.
    const GB_AttribOffsetList *pl = carried.pointList(), *vl = carried.vertexList();
    editSelection(*this, group, lists->selection);
    for (GEO_Primitive *p : lists->selection) {
        if (isHull(p)) {
            auto &h = *static_cast<GEO_Hull *>(p);
            for (int alongU = 1; alongU >= 0; alongU--) {
                mapHull(h, alongU, alongU ? us : vs, real);
                for (float r : real) {
                    if (scope.interrupted())
                        return 1;
                    if (alongU)
                        (pl || vl) ? h.subdivideU(r, pl, vl) : h.subdivideU(r);
                    else
                        (pl || vl) ? h.subdivideV(r, pl, vl) : h.subdivideV(r);
                }
            }
        } else if (isFace(p)) {
            auto &f = *static_cast<GEO_Face *>(p);
            mapFace(f, us, real);
            for (float r : real) {
                if (scope.interrupted())
                    return 1;
                list ? f.refine(r, *list) : f.refine(r);
            }
        }
    }
    return 0;
}

// -- Cutting --------------------------------------------------------------------------

namespace gu_surface_edit {

// The working groups of one cut.
struct CutGroups {
    GB_PrimitiveGroup *del = nullptr; // primitives deleted at the end
    GB_PrimitiveGroup *in = nullptr;  // pieces waiting for the V cut
    GB_PrimitiveGroup *out = nullptr; // outside pieces waiting for the V cut
};

// One primitive seen along one direction by the cut: its real domain, the
// piece between two real values, its opening and the join of two pieces.
// Piece indices start negative and are filled in by the call that needs
// them; each piece hands its end index on as the next piece's start.
class Cutter {
public:
    Cutter(GEO_Primitive &prim, int alongU, const Carried &carried)
        : myPrim(prim), myAlongU(alongU), myCarried(carried)
    {
    }

    int isHull() const { return gu_surface_edit::isHull(&myPrim); }
    int closed() const
    {
        if (isHull()) {
            auto &h = static_cast<const GEO_Hull &>(myPrim);
            return myAlongU ? h.isWrappedU() : h.isWrappedV();
        }
        return static_cast<const GEO_Face &>(myPrim).isClosed();
    }
    // The unit values in the real domain, as a sequence inserted in order.
    void map(const std::vector<float> &unit, std::vector<float> &real) const
    {
        if (isHull())
            mapHull(static_cast<const GEO_Hull &>(myPrim), myAlongU, unit, real);
        else
            mapFace(static_cast<const GEO_Face &>(myPrim), unit, real);
    }
    // The real value of unit u in the primitive as it is now.
    float real(float u) const
    {
        if (isHull()) {
            float ru, rv;
            static_cast<const GEO_Hull &>(myPrim).unitToRealDomain(u, u, ru, rv);
            return myAlongU ? ru : rv;
        }
        return static_cast<const GEO_Face &>(myPrim).unitToReal(u);
    }
    void openAt(float r)
    {
        switch (myPrim.getTypeId()) {
        case GEOPRIMPOLY:
            static_cast<GU_PrimPoly &>(myPrim).openAt(r);
            break;
        case GEOPRIMNURBCURVE:
        case GEOPRIMBEZCURVE:
            if (GU_Curve *c = dynamic_cast<GU_Curve *>(GUprimitive(&myPrim)))
                c->setStartParameter(r);
            break;
        case GEOPRIMMESH: {
            auto &m = static_cast<GU_PrimMesh &>(myPrim);
            float uu, uv;
            m.realToUnitDomain(r, r, uu, uv);
            myAlongU ? m.openAtU(uu) : m.openAtV(uv);
            break;
        }
        case GEOPRIMNURBSURF:
        case GEOPRIMBEZSURF:
            if (auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(&myPrim)))
                myAlongU ? s->openAtU(r) : s->openAtV(r);
            break;
        default:
            break;
        }
    }
    GEO_Primitive *piece(float a, float b, int &ia, int &ib, int keep)
    {
        switch (myPrim.getTypeId()) {
        case GEOPRIMPOLY:
            return static_cast<GU_PrimPoly &>(myPrim).extractRange(a, b, &ia, &ib, keep);
        case GEOPRIMNURBCURVE:
        case GEOPRIMBEZCURVE: {
            GU_Curve *c = dynamic_cast<GU_Curve *>(GUprimitive(&myPrim));
            GU_Curve *made = c ? c->extract(a, b, &ia, &ib, keep) : nullptr;
            return made ? made->curve() : nullptr;
        }
        case GEOPRIMMESH: {
            auto &m = static_cast<GU_PrimMesh &>(myPrim);
            if (ia < 0)
                ia = meshIndex(m, a);
            if (ib < 0)
                ib = meshIndex(m, b);
            if (!keep)
                return nullptr;
            return myAlongU ? m.extractU(0, 0, &ia, &ib, 1) : m.extractV(0, 0, &ia, &ib, 1);
        }
        case GEOPRIMNURBSURF:
        case GEOPRIMBEZSURF: {
            auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(&myPrim));
            GU_SplineSurface *made =
                !s ? nullptr : myAlongU ? s->cutU(a, b, &ia, &ib, keep) : s->cutV(a, b, &ia, &ib, keep);
            return made ? made->getPrimitive() : nullptr;
        }
        default:
            return nullptr;
        }
    }
    // The first piece joined onto the end of the last one.
    void join(GEO_Primitive *last, GEO_Primitive *first)
    {
        if (isHull()) {
            auto *h = static_cast<GEO_Hull *>(last);
            myAlongU ? h->attachU(first, 0, 0, 0, 1, nullptr)
                     : h->attachV(first, 0, 0, 0, 1, nullptr);
        } else {
            auto *tail = static_cast<GEO_Face *>(last);
            auto *head = static_cast<GEO_Face *>(first);
            // A polygon's pieces both hold the seam vertex: joined as they
            // are, the seam would become an edge of no length.
            const int n = tail->getVertexCount();
            if (tail->getTypeId() == GEOPRIMPOLY && n > 1 && head->getVertexCount() > 0) {
                const UT_Vector4 &a = tail->getVertex(unsigned(n - 1)).getPos();
                const UT_Vector4 &b = head->getVertex(0).getPos();
                if (a.x() == b.x() && a.y() == b.y() && a.z() == b.z() && a.w() == b.w())
                    tail->deleteVertex(unsigned(n - 1));
            }
            tail->attach(head, 0, 0, 0, nullptr);
        }
    }

private:
    // The column (row) of a mesh at real r, inserted when r falls between
    // two; 0 reached from a non-zero value is the far end of a wrapped mesh.
    int meshIndex(GU_PrimMesh &m, float r)
    {
        int i = insertIntoHull(m, myAlongU, r, myCarried, 0);
        if (i == 0 && r != 0.0f)
            i = int(myAlongU ? m.getNumCols() : m.getNumRows());
        return i;
    }

    GEO_Primitive &myPrim;
    int myAlongU;
    const Carried &myCarried;
};

// Cuts one primitive along one direction at the unit values (ascending).
// single >= 0 is the one value given. uPass: the U cut of a driver that
// files hull pieces for a V cut. 1 when interrupted.
int cutOne(GEO_Primitive &prim, int alongU, const std::vector<float> &unit, float single,
           bool inner, bool outer, bool uPass, CutGroups &g, const Carried &carried,
           Scope &scope, std::vector<float> &real)
{
    Cutter c(prim, alongU, carried);
    const bool hull = c.isHull();
    if (single >= 0 && c.closed()) {
        c.openAt(c.real(single));
        if (hull && alongU && uPass && g.in) {
            // The V pass replaces it by its V pieces.
            g.in->add(&prim);
            g.del->add(&prim);
        } else if (hull && !alongU) {
            // Opened in V, the hull stays: when its U opening marked it for
            // the V pieces, none come, so it is kept opened both ways.
            g.del->remove(&prim);
        }
        return 0;
    }
    c.map(unit, real);
    const int n = int(real.size());
    GEO_Primitive *first = nullptr;
    int prevIndex = -1;
    if (outer && n > 0) {
        int s = -1;
        // From the start of the real domain, which is 0 only when the
        // primitive's parameters start there (a piece of an earlier cut
        // keeps its source's).
        first = c.piece(c.real(0.0f), real[0], s, prevIndex, 1);
        if (first && hull && uPass && g.out && !c.closed())
            g.out->add(first);
    }
    for (int k = 0; k + 1 < n; k++) {
        if (scope.interrupted())
            return 1;
        int e = -1;
        GEO_Primitive *p = c.piece(real[size_t(k)], real[size_t(k + 1)], prevIndex, e, inner);
        if (p && hull && uPass && g.in)
            g.in->add(p);
        prevIndex = e;
    }
    if (outer && n > 0) {
        int e = -1;
        GEO_Primitive *last = c.piece(real[size_t(n - 1)], c.real(1.0f), prevIndex, e, 1);
        if (c.closed() && first && last) {
            c.join(last, first);
            g.del->add(first);
            if (g.out)
                g.out->remove(first);
        }
        if (last && hull && uPass && g.out)
            g.out->add(last);
    }
    g.del->add(&prim);
    return 0;
}

// The single-bound rule: two values one of which is negative stand for one
// bound, the missing one becoming the end of the domain. The single value,
// or -1.
float singleBound(std::vector<float> &values)
{
    if (values.size() == 1)
        return values[0] >= 0 ? values[0] : -1.0f;
    if (values.size() != 2)
        return -1.0f;
    if (values[0] < 0 && values[1] < 0) {
        values.clear();
        return -1.0f;
    }
    if (values[0] < 0) {
        values[0] = 0;
        return values[1];
    }
    if (values[1] < 0) {
        values[1] = 1;
        return values[0];
    }
    return -1.0f;
}

// The breakpoints of prim along one direction inside the unit range
// [lo, hi], in the unit domain: all of them with all, else the first and
// the last. Empty when the range holds none.
std::vector<float> breakpointValues(GEO_Primitive &prim, int alongU, float lo, float hi, int all)
{
    std::vector<float> out;
    const bool hull = gu_surface_edit::isHull(&prim);
    GB_Basis *basis = nullptr;
    if (hull)
        basis = hullBasis(static_cast<GEO_Hull &>(prim), alongU);
    else if (auto *c = dynamic_cast<GEO_Curve *>(&prim))
        basis = c->getBasis();
    float a, b;
    auto toUnit = [&](float r) {
        if (hull) {
            float uu, uv;
            static_cast<GEO_Hull &>(prim).realToUnitDomain(r, r, uu, uv);
            return alongU ? uu : uv;
        }
        return static_cast<GEO_Face &>(prim).realToUnit(r);
    };
    if (hull) {
        float ra, rb, dummy;
        auto &h = static_cast<GEO_Hull &>(prim);
        if (alongU) {
            h.unitToRealDomain(lo, 0, ra, dummy);
            h.unitToRealDomain(hi, 0, rb, dummy);
        } else {
            h.unitToRealDomain(0, lo, dummy, ra);
            h.unitToRealDomain(0, hi, dummy, rb);
        }
        a = ra;
        b = rb;
    } else {
        a = static_cast<GEO_Face &>(prim).unitToReal(lo);
        b = static_cast<GEO_Face &>(prim).unitToReal(hi);
    }
    std::vector<float> bps;
    if (basis) {
        std::vector<float> all_;
        basis->getBreakpoints(all_);
        for (float x : all_)
            if (x >= a - theKnotTol && x <= b + theKnotTol)
                bps.push_back(x);
    } else {
        for (int i = int(std::ceil(a)); i <= int(std::floor(b)); i++)
            bps.push_back(float(i));
    }
    if (bps.empty())
        return out;
    if (!all && bps.size() > 2)
        bps = {bps.front(), bps.back()};
    for (float x : bps)
        out.push_back(toUnit(x));
    return out;
}

// Negative values left after the single-bound rule mark nothing.
void dropNegative(std::vector<float> &values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](float v) { return v < 0; }),
                 values.end());
}

} // namespace gu_surface_edit

int
GU_Detail::cut(const float *uValues, int nU, const float *vValues, int nV,
               const GB_PrimitiveGroup *group, int keepIn, int keepOut, int atBreakpoints,
               int allUBreakpoints, int allVBreakpoints, UT_Interrupt *interrupt)
{
    CallLists lists(*this);
    std::vector<float> &us = lists->us, &vs = lists->vs, &sorted = lists->sorted;
    if (!holdValues(uValues, nU, us, true) || !holdValues(vValues, nV, vs, true))
        return -1;
    if (us.empty() && vs.empty())
        return 0;
    CutGroups g;
    g.del = primitiveGroups().newWorkingGroup("__CUT_DEL__", 1);
    if (!g.del)
        return -1;
    int result = 0;
    Carried carried(*this);
    {
        Scope scope("Cutting Primitives", interrupt);
        if (!scope.open())
            result = 1;
        float vSingle = -1, uSingle = -1;
        if (!atBreakpoints) {
            vSingle = singleBound(vs);
            uSingle = singleBound(us);
        }
        dropNegative(vs);
        dropNegative(us);
        if ((keepIn || keepOut) && !vs.empty()) {
            g.in = primitiveGroups().newWorkingGroup("__CUT_IN__", 1);
            if (keepOut)
                g.out = primitiveGroups().newWorkingGroup("__CUT_OUT__", 1);
        }
        const bool vFollows = !vs.empty() && (keepIn || keepOut);
        const bool inner = keepIn || (keepOut && vFollows);
        // Each pass cuts at the sorted values, or at the breakpoints in
        // their range.
        std::vector<float> &values = lists->values;
        if (!result && !us.empty()) {
            sorted.assign(us.begin(), us.end());
            std::sort(sorted.begin(), sorted.end());
            std::vector<GEO_Primitive *> &prims = lists->selection;
            editSelection(*this, group, prims);
            for (GEO_Primitive *p : prims) {
                if (scope.interrupted()) {
                    result = 1;
                    break;
                }
                if (!isFace(p) && !isHull(p))
                    continue;
                if (atBreakpoints) {
                    if (us.size() != 2)
                        break;
                    values = breakpointValues(*p, 1, std::min(us[0], us[1]),
                                              std::max(us[0], us[1]), allUBreakpoints);
                    if (values.empty())
                        continue;
                }
                if (cutOne(*p, 1, atBreakpoints ? values : sorted, uSingle, inner, keepOut, true,
                           g, carried, scope, lists->real)) {
                    result = 1;
                    break;
                }
            }
        }
        if (!result && vFollows) {
            if (us.empty()) {
                editSelection(*this, group, lists->selection);
                for (GEO_Primitive *p : lists->selection)
                    g.in->add(p);
            }
            sorted.assign(vs.begin(), vs.end());
            std::sort(sorted.begin(), sorted.end());
            GB_PrimitiveGroup *passes[2] = {g.in, g.out};
            for (int run = 0; run < 2 && !result; run++) {
                if (!passes[run])
                    continue;
                const bool in = run == 0 ? keepIn : true;
                const bool out = run == 0 ? keepOut : true;
                const float single = run == 0 ? vSingle : -1.0f;
                std::vector<GEO_Primitive *> &members = lists->members;
                members.clear();
                for (unsigned i = 0; i < numPrimitives(); i++)
                    if (passes[run]->contains(primitive(i)))
                        members.push_back(primitive(i));
                for (GEO_Primitive *p : members) {
                    if (scope.interrupted()) {
                        result = 1;
                        break;
                    }
                    if (!isHull(p))
                        continue;
                    if (atBreakpoints) {
                        if (vs.size() != 2)
                            break;
                        values = breakpointValues(*p, 0, std::min(vs[0], vs[1]),
                                                  std::max(vs[0], vs[1]), allVBreakpoints);
                        if (values.empty())
                            continue;
                    }
                    if (cutOne(*p, 0, atBreakpoints ? values : sorted, single, in, out, false,
                               g, carried, scope, lists->real)) {
                        result = 1;
                        break;
                    }
                }
            }
        }
    }
    if (g.del->entries())
        deletePrimitives(*g.del, 1);
    primitiveGroups().destroyGroup(g.del);
    if (g.in)
        primitiveGroups().destroyGroup(g.in);
    if (g.out)
        primitiveGroups().destroyGroup(g.out);
    return result;
}

// -- Extraction ---------------------------------------------------------------------

namespace gu_surface_edit {

enum GU_ExtractType { EXTRACT_ISOPARMS = 0, EXTRACT_POINTS = 1, EXTRACT_PROFILES = 2 };

// What one extraction makes and collects.
struct Extraction {
    GU_Detail &gdp;
    GB_PointGroup *points;
    // The new primitives and a list of values (lists of the call's).
    std::vector<GEO_Primitive *> &made;
    std::vector<float> &values;
    const GB_AttribOffsetList *pointList;
    UT_Interrupt *interrupt = nullptr;
};

// A new point evaluated on a face at real r or on a hull at real (u, v).
void pointOnFace(Extraction &x, const GEO_Face &f, float r)
{
    GEO_Point *pt = x.gdp.appendPoint();
    if (!pt)
        return;
    UT_Vector4 p;
    if (x.pointList)
        f.evaluateAtWithAttributes(r, p, pt->getData(), *x.pointList, 0);
    else
        f.evaluateAt(r, p, 0);
    pt->setPos(p);
    x.points->add(pt);
}

// A new point evaluated on a hull or another primitive that is not a face
// at unit (u, v). With withNormal, on a spline surface the point's "N",
// when the detail has one, is the surface's own normal there.
void pointOnSurface(Extraction &x, const GEO_Primitive &prim, float u, float v, bool withNormal)
{
    GEO_Point *pt = x.gdp.appendPoint();
    if (!pt)
        return;
    // A primitive that cannot evaluate leaves its point at the origin.
    UT_Vector4 p(0, 0, 0, 1);
    if (x.pointList)
        prim.evaluateWithAttributes(p, pt->getData(), *x.pointList, u, v, 0, 0);
    else
        prim.evaluate(p, u, v, 0, 0);
    pt->setPos(p);
    x.points->add(pt);
    const int normal = withNormal ? x.gdp.findNormalAttribute(GEO_POINT_DICT) : -1;
    const auto *surf = dynamic_cast<const GEO_SplineSurface *>(&prim);
    if (normal >= 0 && surf && pt->getData().data()) {
        float ru, rv;
        surf->unitToRealDomain(u, v, ru, rv);
        UT_Vector3 n;
        if (surf->evaluateSmoothNormal(ru, rv, n) >= 0) {
            float *to = pt->getData().floatAt(normal);
            to[0] = n.x();
            to[1] = n.y();
            to[2] = n.z();
        }
    }
}

// A new point copying the point of a vertex: position and point values.
void copiedPoint(Extraction &x, const GEO_Vertex &v)
{
    const GEO_Point *src = v.getPt();
    if (!src)
        return;
    UT_Vector4 pos = src->getPos();
    GEO_Point *pt = x.gdp.appendPoint(pos, const_cast<GEO_Point *>(src)->getData(), 0);
    if (pt)
        x.points->add(pt);
}

void madeIsoparm(Extraction &x, GEO_Primitive *p)
{
    if (p)
        x.made.push_back(p);
}

// The isoparm of a hull at unit u (alongU) or v.
void isoparmAt(Extraction &x, GEO_Primitive &prim, int alongU, float t)
{
    if (prim.getTypeId() == GEOPRIMMESH) {
        auto &m = static_cast<GU_PrimMesh &>(prim);
        madeIsoparm(x, alongU ? m.isoparmU(t, nullptr) : m.isoparmV(t, nullptr));
    } else if (auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(&prim))) {
        madeIsoparm(x, alongU ? s->extractUIsoparm(t, nullptr) : s->extractVIsoparm(t, nullptr));
    }
}

// A trim profile of constant real u (alongU) or v across the surface's
// domain; the surface refuses values outside its domain.
void profileAt(GEO_SplineSurface &s, int alongU, float r)
{
    if (alongU)
        s.addUIsoProfile(r);
    else
        s.addVIsoProfile(r);
}

// The breakpoints (real) of a basis inside [a - tol, b + tol], and the
// indices of the first and last of them among all breakpoints.
std::vector<float> breakpointWindow(const GB_Basis &basis, float a, float b, int &firstIndex,
                                    int &lastIndex, int &count)
{
    std::vector<float> all, out;
    basis.getBreakpoints(all);
    count = int(all.size());
    firstIndex = lastIndex = -1;
    for (int i = 0; i < count; i++)
        if (all[size_t(i)] >= a - theKnotTol && all[size_t(i)] <= b + theKnotTol) {
            if (firstIndex < 0)
                firstIndex = i;
            lastIndex = i;
            out.push_back(all[size_t(i)]);
        }
    return out;
}

// The real values of a direction's breakpoints in the unit range of a
// list of two, the seam of a wrapped direction dropped when the window
// runs over every breakpoint (dropSeam).
std::vector<float> splineBreakpoints(GEO_Primitive &prim, int alongU, const std::vector<float> &range,
                                     bool dropSeam)
{
    std::vector<float> out;
    if (range.size() != 2)
        return out;
    GB_Basis *basis = nullptr;
    int wrapped;
    float a, b;
    if (gu_surface_edit::isHull(&prim)) {
        auto &h = static_cast<GEO_Hull &>(prim);
        basis = hullBasis(h, alongU);
        wrapped = alongU ? h.isWrappedU() : h.isWrappedV();
        float dummy;
        if (alongU) {
            h.unitToRealDomain(range[0], 0, a, dummy);
            h.unitToRealDomain(range[1], 0, b, dummy);
        } else {
            h.unitToRealDomain(0, range[0], dummy, a);
            h.unitToRealDomain(0, range[1], dummy, b);
        }
    } else {
        auto *c = dynamic_cast<GEO_Curve *>(&prim);
        if (!c)
            return out;
        basis = c->getBasis();
        wrapped = c->isClosed();
        a = c->unitToReal(range[0]);
        b = c->unitToReal(range[1]);
    }
    if (!basis)
        return out;
    int first, last, count;
    out = breakpointWindow(*basis, a, b, first, last, count);
    if (dropSeam && wrapped && first == 0 && last == count - 1 && !out.empty())
        out.pop_back();
    return out;
}

// The whole-number indices from ceil(a) to floor(b) of a direction of n
// lines, taken modulo n; a wrapped range from 0 reaching n stops one
// earlier.
std::vector<int> indexWindow(float a, float b, int n, int wrapped)
{
    std::vector<int> out;
    if (n <= 0 || !std::isfinite(a) || !std::isfinite(b))
        return out;
    int lo = int(std::ceil(a)), hi = int(std::floor(b));
    if (wrapped && lo == 0 && hi >= n)
        hi = n - 1;
    for (int i = lo; i <= hi && int(out.size()) <= n; i++)
        out.push_back(((i % n) + n) % n);
    return out;
}

int pointWorker(Extraction &x, const std::vector<GEO_Primitive *> &prims,
                const std::vector<float> &us, const std::vector<float> &vs, int atBreakpoints)
{
    Scope scope(atBreakpoints ? "Extracting Points At Breakpoints" : "Extracting Points",
                x.interrupt);
    if (!scope.open())
        return 1;
    for (GEO_Primitive *p : prims) {
        const unsigned type = p->getTypeId();
        if (!atBreakpoints) {
            if (isFace(p) || type == GEOPRIMPART) {
                for (float u : us) {
                    if (scope.interrupted())
                        return 1;
                    GEO_Point *pt = x.gdp.appendPoint();
                    if (!pt)
                        return 0;
                    UT_Vector4 pos;
                    if (x.pointList)
                        p->evaluateWithAttributes(pos, pt->getData(), *x.pointList, u, 0, 0, 0);
                    else
                        p->evaluate(pos, u, 0, 0, 0);
                    pt->setPos(pos);
                    x.points->add(pt);
                }
            } else {
                for (float u : us)
                    for (float v : vs) {
                        if (scope.interrupted())
                            return 1;
                        pointOnSurface(x, *p, u, v, true);
                    }
            }
            continue;
        }
        if (type == GEOPRIMPOLY) {
            if (us.size() != 2)
                continue;
            auto &f = *static_cast<GEO_Face *>(p);
            const int n = f.getVertexCount();
            int lo = int(std::ceil(f.unitToReal(us[0]))), hi = int(std::floor(f.unitToReal(us[1])));
            bool seam = false;
            if (f.isClosed() && hi >= n) {
                hi = n - 1;
                seam = true;
            }
            for (int i = std::max(lo, 0); i <= hi && i < n; i++) {
                if (scope.interrupted())
                    return 1;
                copiedPoint(x, f.getVertex(unsigned(i)));
            }
            if (seam && n > 0)
                copiedPoint(x, f.getVertex(0));
        } else if (type == GEOPRIMMESH) {
            if (us.size() != 2 || vs.size() != 2)
                continue;
            auto &h = *static_cast<GEO_Hull *>(p);
            float a0, b0, a1, b1;
            h.unitToRealDomain(us[0], vs[0], a0, b0);
            h.unitToRealDomain(us[1], vs[1], a1, b1);
            for (int r : indexWindow(b0, b1, int(h.getNumRows()), h.isWrappedV()))
                for (int c : indexWindow(a0, a1, int(h.getNumCols()), h.isWrappedU())) {
                    if (scope.interrupted())
                        return 1;
                    copiedPoint(x, h(unsigned(r), unsigned(c)));
                }
        } else if (type == GEOPRIMNURBCURVE || type == GEOPRIMBEZCURVE) {
            auto &f = *static_cast<GEO_Face *>(p);
            for (float r : splineBreakpoints(*p, 1, us, true)) {
                if (scope.interrupted())
                    return 1;
                pointOnFace(x, f, r);
            }
        } else if (type == GEOPRIMNURBSURF || type == GEOPRIMBEZSURF) {
            auto &h = *static_cast<GEO_Hull *>(p);
            std::vector<float> ub = splineBreakpoints(*p, 1, us, true);
            std::vector<float> vb = splineBreakpoints(*p, 0, vs, true);
            for (float u : ub)
                for (float v : vb) {
                    if (scope.interrupted())
                        return 1;
                    float uu, uv;
                    h.realToUnitDomain(u, v, uu, uv);
                    pointOnSurface(x, h, uu, uv, false);
                }
        }
    }
    return 0;
}

int isoparmWorker(Extraction &x, const std::vector<GEO_Primitive *> &prims,
                  const std::vector<float> &us, const std::vector<float> &vs, int atBreakpoints)
{
    Scope scope(atBreakpoints ? "Extracting Isoparms At Breakpoints" : "Extracting Isoparms",
                x.interrupt);
    if (!scope.open())
        return 1;
    for (GEO_Primitive *p : prims) {
        auto &h = *static_cast<GEO_Hull *>(p);
        for (int alongU = 1; alongU >= 0; alongU--) {
            const std::vector<float> &list = alongU ? us : vs;
            // The values themselves, or the breakpoints in their range.
            std::vector<float> &units = x.values;
            units.clear();
            if (list.size() == 2 && atBreakpoints) {
                if (p->getTypeId() == GEOPRIMMESH) {
                    float a0, b0, a1, b1;
                    h.unitToRealDomain(alongU ? list[0] : 0, alongU ? 0 : list[0], a0, b0);
                    h.unitToRealDomain(alongU ? list[1] : 0, alongU ? 0 : list[1], a1, b1);
                    const int n = int(alongU ? h.getNumCols() : h.getNumRows());
                    const int w = alongU ? h.isWrappedU() : h.isWrappedV();
                    for (int i : indexWindow(alongU ? a0 : b0, alongU ? a1 : b1, n, w)) {
                        float uu, uv;
                        h.realToUnitDomain(float(i), float(i), uu, uv);
                        units.push_back(alongU ? uu : uv);
                    }
                } else {
                    for (float r : splineBreakpoints(*p, alongU, list, true)) {
                        float uu, uv;
                        h.realToUnitDomain(r, r, uu, uv);
                        units.push_back(alongU ? uu : uv);
                    }
                }
            }
            for (float t : atBreakpoints ? units : list) {
                if (scope.interrupted())
                    return 1;
                isoparmAt(x, *p, alongU, t);
            }
        }
    }
    return 0;
}

int profileWorker(Extraction &x, const std::vector<GEO_Primitive *> &prims,
                  const std::vector<float> &us, const std::vector<float> &vs, int atBreakpoints)
{
    Scope scope(atBreakpoints ? "Extracting Profiles At Breakpoints" : "Extracting Profiles",
                x.interrupt);
    if (!scope.open())
        return 1;
    for (GEO_Primitive *p : prims) {
        auto *s = dynamic_cast<GEO_SplineSurface *>(p);
        if (!s)
            continue;
        for (int alongU = 1; alongU >= 0; alongU--) {
            const std::vector<float> &list = alongU ? us : vs;
            std::vector<float> reals;
            if (!atBreakpoints) {
                for (float t : list) {
                    float ru, rv;
                    s->unitToRealDomain(t, t, ru, rv);
                    reals.push_back(alongU ? ru : rv);
                }
            } else if (list.size() == 2) {
                reals = splineBreakpoints(*p, alongU, list, false);
                // The seam of a wrapped direction is dropped only when the
                // real range runs exactly from 0 to the breakpoint count
                // less one.
                GB_Basis *b = hullBasis(*s, alongU);
                const int wrapped = alongU ? s->isWrappedU() : s->isWrappedV();
                if (b && wrapped && !reals.empty()) {
                    float a0, b0, a1, b1;
                    s->unitToRealDomain(list[0], list[0], a0, b0);
                    s->unitToRealDomain(list[1], list[1], a1, b1);
                    const float lo = alongU ? a0 : b0, hi = alongU ? a1 : b1;
                    if (lo == 0.0f && hi == float(b->getNumBreakpoints() - 1))
                        reals.pop_back();
                }
            }
            for (float r : reals) {
                if (scope.interrupted())
                    return 1;
                profileAt(*s, alongU, r);
            }
        }
    }
    return 0;
}

} // namespace gu_surface_edit

int
GU_Detail::extract(const float *uValues, int nU, const float *vValues, int nV,
                   const GB_PrimitiveGroup *group, GB_PointGroup *pointsOut, int extractType,
                   int keepOriginal, int atBreakpoints, UT_Interrupt *interrupt)
{
    CallLists lists(*this);
    std::vector<float> &us = lists->us, &vs = lists->vs;
    if (!holdValues(uValues, nU, us) || !holdValues(vValues, nV, vs))
        return -1;
    GB_PointGroup *npts = pointGroups().newWorkingGroup("__XTRACT_NPTS__", 1);
    if (!npts)
        return -1;
    Carried carried(*this);
    lists->made.clear();
    Extraction x{*this, npts, lists->made, lists->values, carried.pointList()};
    x.interrupt = interrupt;

    std::vector<GEO_Primitive *> &ptPrims = lists->points, &isoPrims = lists->isoparms,
                                 &profPrims = lists->profiles;
    ptPrims.clear();
    isoPrims.clear();
    profPrims.clear();
    std::vector<GEO_Primitive *> &sources = lists->selection;
    editSelection(*this, group, sources);
    for (GEO_Primitive *p : sources) {
        const unsigned type = p->getTypeId();
        if (extractType == EXTRACT_POINTS || !(type & EDIT_HULL_TYPES))
            ptPrims.push_back(p);
        else if (extractType == EXTRACT_ISOPARMS || type == GEOPRIMMESH)
            isoPrims.push_back(p);
        else if (extractType == EXTRACT_PROFILES &&
                 (type == GEOPRIMNURBSURF || type == GEOPRIMBEZSURF))
            profPrims.push_back(p);
    }
    int result = 0;
    result |= pointWorker(x, ptPrims, us, vs, atBreakpoints);
    result |= isoparmWorker(x, isoPrims, us, vs, atBreakpoints);
    result |= profileWorker(x, profPrims, us, vs, atBreakpoints);

    if (pointsOut)
        for (unsigned i = 0; i < numPoints(); i++)
            if (npts->contains(point(i)))
                pointsOut->add(point(i));
    // Surfaces asked for profiles keep every source, whether or not a
    // profile could be made on them.
    if (!keepOriginal && profPrims.empty()) {
        GB_PrimitiveGroup *old = primitiveGroups().newWorkingGroup("__XTRACT_OLD__", 1);
        if (old) {
            if (group) {
                for (GEO_Primitive *p : sources)
                    old->add(p);
                deletePrimitives(*old, 1);
            } else {
                // Only the new points and the points of the new primitives
                // remain.
                for (GEO_Primitive *p : x.made)
                    p->addPointRefToGroup(*npts);
                for (GEO_Primitive *p : sources)
                    old->add(p);
                deletePrimitives(*old, 0);
                GB_PointGroup *rest = pointGroups().newWorkingGroup("__XTRACT_REST__", 1);
                if (rest) {
                    for (unsigned i = 0; i < numPoints(); i++)
                        if (!npts->contains(point(i)))
                            rest->add(point(i));
                    deletePoints(*rest, 1);
                    destroyPointGroup(rest);
                }
            }
            primitiveGroups().destroyGroup(old);
        }
    }
    destroyPointGroup(npts);
    return result ? 1 : 0;
}
