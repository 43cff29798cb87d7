/*
 * Skins triangles between pairs of ordered point rows, taken from two point groups or from a chain
 * of faces. Both entry points fuse near points on request, then collect the rows, close them if
 * asked and pass each pair to GUloftRows, which may align the pair before stitching it. Fusing has
 * to come first because it can delete points, and a row holds bare pointers to them. A closed row
 * repeats its first point at the end; rotation, seam search and stitching rely on that form.
 */
#include "gu/poly/GU_Loft.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/poly/GU_Consolidate.h"
#include "gu/GU_PrimPoly.h"

namespace GU_LoftWork {

const char *const CONSOLIDATE_GROUP = "__gu_loft_consolidate__";
const char *const FACES_GROUP = "__gu_loft_faces__";

// The comparison is exact, with no tolerance: points a hair apart are different here, and only the
// fuse brings them together.
int samePoint(const GEO_Point *p, const GEO_Point *q, int components = 3)
{
    if (p == q)
        return 1;
    const UT_Vector4 &a = p->getPos(), &b = q->getPos();
    for (int i = 0; i < components; i++)
        if (a(i) != b(i))
            return 0;
    return 1;
}

// A single point counts as closed and an empty row as open, which decides the branch GUmatchRows
// takes.
int isClosed(const GU_LoftRow &r)
{
    return r.size() == 1 || (r.size() > 1 && samePoint(r.front(), r.back()));
}

float distance(const GEO_Point *p, const GEO_Point *q)
{
    const UT_Vector4 &a = p->getPos(), &b = q->getPos();
    const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The closed row without its repeated last point, started at index k and
// closed again.
GU_LoftRow rotated(const GU_LoftRow &r, size_t k)
{
    // Needs at least two entries. For A B C A and k = 1 the repeated A is left out, the walk gives
    // B C A, and the new first point is added again: B C A B.
    const size_t n = r.size() - 1;
    GU_LoftRow out;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; i++)
        out.push_back(r[(i + k) % n]);
    out.push_back(out.front());
    return out;
}

// The index of the closed row's inner point most evenly distant from the
// open row's two ends (0 when none beats the first point).
size_t evenSeam(const GU_LoftRow &closed, const GU_LoftRow &open)
{
    // The score is the larger distance over the smaller, so distances 2 and 6 give 3 and an even
    // point gives 1. A point lying on just one end would divide by zero and gets the worst score
    // instead.
    auto ratio = [&](size_t k) {
        const float d1 = distance(closed[k], open.front());
        const float d2 = distance(closed[k], open.back());
        const float lo = std::min(d1, d2), hi = std::max(d1, d2);
        if (lo == 0)
            return hi == 0 ? 0.0f : FLT_MAX;
        return hi / lo;
    };
    size_t best = 0;
    float bestRatio = ratio(0);
    for (size_t k = 1; k + 1 < closed.size(); k++) {
        const float r = ratio(k);
        if (r < bestRatio) {
            bestRatio = r;
            best = k;
        }
    }
    return best;
}

// Drops only a repeat of the point just added. A return to an earlier position stays, so a row
// that already ends where it began keeps its closing point.
void addRowPoint(GU_LoftRow &row, GEO_Point *p)
{
    if (row.empty() || !samePoint(row.back(), p))
        row.push_back(p);
}

// Fuses the close points that gather puts into the working group, through
// the detail's fast fusing; loose row points stay (only fused ones go).
// The rows are loose points until the loft joins them: deleting every
// point no primitive uses, as a plain fuse ends, would leave nothing to
// loft.
template <typename F> void fuse(GU_Detail &gdp, float dist, UT_Interrupt *interrupt, F gather)
{
    GB_PointGroup *g = gdp.pointGroups().newGroup(CONSOLIDATE_GROUP, 1);
    if (!g)
        return;
    gather(g);
    if (g->entries() >= 2)
        GUfusePointsKeepingLoose(gdp, dist, g, interrupt);
    gdp.pointGroups().destroyGroup(g);
}

} // namespace GU_LoftWork

using namespace GU_LoftWork;

void GUaddLoftTriangle(GEO_Point *p0, GEO_Point *p1, GEO_Point *p2, GU_Detail *gdp,
                       GB_PrimitiveGroup *out)
{
    const UT_Vector4 &a = p0->getPos(), &b = p1->getPos(), &c = p2->getPos();
    const float u[3] = {c.x() - b.x(), c.y() - b.y(), c.z() - b.z()};
    const float v[3] = {b.x() - a.x(), b.y() - a.y(), b.z() - a.z()};
    const float x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2],
                z = u[0] * v[1] - u[1] * v[0];
    // This is the squared length of the cross product, which is twice the area, against an
    // absolute limit. A right triangle with legs of 0.05 gives 0.0025 squared, 6.25e-6, and is
    // dropped; legs of 0.1 give 1e-4 and it is kept.
    if (x * x + y * y + z * z <= 1e-5f)
        return;
    GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, 3, 0, 0);
    poly->getVertex(0).setPt(p2);
    poly->getVertex(1).setPt(p1);
    poly->getVertex(2).setPt(p0);
    if (out)
        out->add(poly);
}

// Sums a term for each edge, the modulo supplying the one from last to first; a repeated closing
// point adds zero. A unit square running counterclockwise seen from +z sums to z = 2 and comes out
// as -1. A row without area gives the zero vector.
void GUrowNormal(float n[3], const GU_LoftRow &row)
{
    n[0] = n[1] = n[2] = 0;
    const size_t count = row.size();
    for (size_t i = 0; i < count; i++) {
        const UT_Vector4 &p = row[i]->getPos(), &q = row[(i + 1) % count]->getPos();
        n[0] += (p.y() - q.y()) * (p.z() + q.z());
        n[1] += (p.z() - q.z()) * (p.x() + q.x());
        n[2] += (p.x() - q.x()) * (p.y() + q.y());
    }
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; i++)
        n[i] = len > 0 ? -n[i] / len : 0.0f;
}

bool GUmatchRows(const GU_LoftRow &a, const GU_LoftRow &b, GU_LoftRow &aOut, GU_LoftRow &bOut,
                 UT_Interrupt *interrupt)
{
    aOut = a;
    bOut = b;
    const int ca = isClosed(a), cb = isClosed(b);
    if (ca && !cb) {
        const size_t k = evenSeam(a, b);
        if (k > 0)
            aOut = rotated(a, k);
    } else if (!ca && cb) {
        const size_t k = evenSeam(b, a);
        if (k > 0)
            bOut = rotated(b, k);
    } else if (ca && cb) {
        float na[3], nb[3];
        GUrowNormal(na, a);
        GUrowNormal(nb, b);
        // Opposed normals mean the loops run in opposite directions. Reversing a closed row leaves
        // its first and last points equal, so it stays closed.
        if (na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] < 0)
            std::reverse(bOut.begin(), bOut.end());
        if (a.size() < 2 || bOut.size() < 2)
            return true;
        // Both rows are made to start at their closest pair of points; on a tie the first pair
        // found wins.
        size_t bi = 0, bj = 0;
        float best = FLT_MAX;
        const GU_Poll intr(interrupt);
        for (size_t i = 0; i + 1 < a.size(); i++) {
            if ((i & 15) == 15 && intr.opInterrupt())
                return false;
            for (size_t j = 0; j + 1 < bOut.size(); j++) {
                const float d = distance(a[i], bOut[j]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        if (bi > 0)
            aOut = rotated(a, bi);
        // The index was found in bOut, which may be reversed, so the rotation must start from bOut
        // and not from b.
        if (bj > 0)
            bOut = rotated(bOut, bj);
    } else if (!a.empty() && !b.empty()) {
        if (distance(b.front(), a.front()) > distance(b.back(), a.front()))
            std::reverse(bOut.begin(), bOut.end());
    }
    return true;
}

// Each step moves on along one row and adds one triangle. With a at x = 0, 1, 2 and b at x = 0, 2
// one unit above, the diagonals 2.24 and 1.41 advance a, then 1.41 and 2.24 advance b, and the
// last triangle fans from b's end. The argument orders give neighbouring triangles the same
// winding.
void GUstitchRows(const GU_LoftRow &a, const GU_LoftRow &b, GU_Detail *gdp, int mode,
                  GB_PrimitiveGroup *out)
{
    const size_t na = a.size(), nb = b.size();
    if (!na || !nb)
        return;
    size_t i = 0, j = 0;
    GEO_Point *s = nullptr;
    for (;;) {
        if (!samePoint(a[i], b[j])) {
            // The rows have just parted from a common point, so one triangle from that point
            // closes the wedge between them.
            if (s) {
                GUaddLoftTriangle(s, a[i], b[j], gdp, out);
                s = nullptr;
            }
            if (i == na - 1) {
                for (size_t k = j + 1; k < nb; k++)
                    GUaddLoftTriangle(a[i], b[k], b[k - 1], gdp, out);
                return;
            }
            if (j == nb - 1) {
                for (size_t k = i + 1; k < na; k++)
                    GUaddLoftTriangle(b[j], a[k - 1], a[k], gdp, out);
                return;
            }
            // d1 is the diagonal made by advancing b, d2 the one made by advancing a. The edge
            // from a[i] to b[j] belongs to both candidates, so with the row edge added mode 1
            // compares whole perimeters. A tie advances a.
            const float d1 = distance(a[i], b[j + 1]);
            const float d2 = distance(b[j], a[i + 1]);
            float c1 = d1, c2 = d2;
            if (mode == 1) {
                c1 += distance(b[j], b[j + 1]);
                c2 += distance(a[i], a[i + 1]);
            }
            if (c2 <= c1) {
                // At zero distance the triangle would have no area; the index still moves, and the
                // next pass finds the coinciding pair.
                if (d2 != 0)
                    GUaddLoftTriangle(b[j], a[i], a[i + 1], gdp, out);
                i++;
            } else {
                if (d1 != 0)
                    GUaddLoftTriangle(a[i], b[j + 1], b[j], gdp, out);
                j++;
            }
        } else {
            s = a[i];
            if (i == na - 1) {
                // Starts at j + 2 because b[j] lies on s, so a triangle with b[j] and b[j + 1]
                // would be flat.
                for (size_t k = j + 2; k < nb; k++)
                    GUaddLoftTriangle(s, b[k], b[k - 1], gdp, out);
                return;
            }
            if (j == nb - 1) {
                for (size_t k = i + 2; k < na; k++)
                    GUaddLoftTriangle(s, a[k - 1], a[k], gdp, out);
                return;
            }
            i++;
            j++;
        }
    }
}

int GUloftRows(GU_LoftRow &a, GU_LoftRow &b, GU_Detail *gdp, int match, int mode,
               GB_PrimitiveGroup *out, UT_Interrupt *interrupt)
{
    if (a.empty() || b.empty())
        return 0;
    if (a.size() == 1 && b.size() == 1) {
        GEO_PrimPoly *line = GU_PrimPoly::build(gdp, 2, 1, 0);
        line->getVertex(0).setPt(a[0]);
        line->getVertex(1).setPt(b[0]);
        if (out)
            out->add(line);
        return 0;
    }
    // Matching works on copies, so a row rotated or reversed for one pair meets its next partner
    // in its own order. An interrupted match adds nothing, and the result is still 0.
    if (match) {
        GU_LoftRow ma, mb;
        if (GUmatchRows(a, b, ma, mb, interrupt))
            GUstitchRows(ma, mb, gdp, mode, out);
    } else {
        GUstitchRows(a, b, gdp, mode, out);
    }
    return 0;
}

int GU_Detail::loftPoints(const GU_LoftParms &parms, const GB_PointGroup *group1,
                          const GB_PointGroup *group2)
{
    if (parms.consolidate && group1 && group2)
        fuse(*this, parms.distance, parms.interrupt, [&](GB_PointGroup *g) {
            for (unsigned i = 0; i < numPoints(); i++) {
                GEO_Point *p = point(i);
                if (group1->contains(p) || group2->contains(p))
                    g->add(p);
            }
        });
    // Tested after the fuse, which can remove points; the code below takes front() and back() of
    // both rows and needs them filled.
    if (!group1 || !group2 || group1->isEmpty() || group2->isEmpty())
        return 0;
    GU_LoftRow a, b;
    for (GB_Element *e = points().head(group1); e; e = points().next(e, group1))
        addRowPoint(a, static_cast<GEO_Point *>(e));
    for (GB_Element *e = points().head(group2); e; e = points().next(e, group2))
        addRowPoint(b, static_cast<GEO_Point *>(e));
    if (parms.close == 1) {
        if (!samePoint(a.front(), a.back()))
            a.push_back(a.front());
        if (!samePoint(b.front(), b.back(), 4))
            b.push_back(b.front());
    }
    return GUloftRows(a, b, this, parms.match, parms.mode, parms.outputGroup,
                      parms.interrupt);
}

int GU_Detail::loftFaces(const GU_LoftParms &parms, const GB_PrimitiveGroup *group)
{
    GB_PrimitiveGroup *faces = primitiveGroups().newGroup(FACES_GROUP, 1);
    // The working group admits only polygons and curves, which is what allows the casts to
    // GEO_Face below.
    for (GB_Element *e = primitives().head(group); e; e = primitives().next(e, group)) {
        auto *prim = static_cast<GEO_Primitive *>(e);
        if (prim->getTypeId() & (GEOPRIMPOLY | GEOPRIMCURVES))
            faces->add(prim, 1);
    }
    if (faces->entries() >= 2 && parms.consolidate)
        fuse(*this, parms.distance, parms.interrupt, [&](GB_PointGroup *g) {
            for (GB_Element *e = primitives().head(faces); e; e = primitives().next(e, faces)) {
                const auto *face = static_cast<const GEO_Face *>(e);
                for (int k = 0; k < face->getVertexCount(); k++)
                    g->add(face->getVertex(unsigned(k)).getPt());
            }
        });
    if (faces->entries() >= 2) {
        std::vector<GEO_Face *> list;
        for (GB_Element *e = primitives().head(faces); e; e = primitives().next(e, faces))
            list.push_back(static_cast<GEO_Face *>(e));
        // Runs after the fuse, so points that now coincide collapse into one row entry. The
        // emptiness test must precede front() and back().
        auto rowOf = [&](const GEO_Face *face) {
            GU_LoftRow row;
            for (int k = 0; k < face->getVertexCount(); k++)
                addRowPoint(row, face->getVertex(unsigned(k)).getPt());
            if (!row.empty() && (parms.close == 1 || (parms.close == 2 && face->isClosed())) &&
                !samePoint(row.front(), row.back()))
                row.push_back(row.front());
            return row;
        };
        GU_LoftRow first = rowOf(list[0]), prev = first;
        for (size_t f = 1; f < list.size(); f++) {
            GU_LoftRow row = rowOf(list[f]);
            GUloftRows(prev, row, this, parms.match, parms.mode, parms.outputGroup,
                      parms.interrupt);
            prev = std::move(row);
        }
        // Three faces give the strips 0-1 and 1-2, and wrapping adds 2-0; first is kept from the
        // start for this.
        if (parms.wrap == 1 || (parms.wrap == 2 && list[0]->isClosed()))
            GUloftRows(prev, first, this, parms.match, parms.mode, parms.outputGroup,
                      parms.interrupt);
    }
    // The sources may go only now, since list[0] is still read for the wrap test above.
    if (!parms.keep)
        deletePrimitives(*faces, 0);
    primitiveGroups().destroyGroup(faces);
    return 0;
}
