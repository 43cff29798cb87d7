// Deleting the selected hull lines of NURB and Bezier surfaces: the rows and
// columns whose vertices are all selected go, and the surface stays valid
// (NURB knots trimmed with each line, Bezier lines only in whole spans).

#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"

#include <vector>

namespace {

// Whether removing the marked lines of one direction (n lines, order k)
// leaves a valid NURB direction: at least k lines, the least its knots
// can be trimmed to.
bool
hullLinesNURBFit(const std::vector<char> &gone, int k)
{
    int left = 0;
    for (char g : gone)
        left += !g;
    return left == int(gone.size()) || left >= k;
}

// Whether the marked lines of one Bezier direction (order k) are whole
// spans: every run of marked lines is a multiple of k - 1 long and starts
// at line 0 or just after a breakpoint line (index a multiple of k - 1), so
// that the kept lines still fall into spans of k - 1; at least one span
// (k lines open, k - 1 closed) stays.
bool
hullLinesBezierFit(const std::vector<char> &gone, int k, int wrapped)
{
    const int n = int(gone.size()), step = k - 1;
    if (step < 1)
        return false;
    int left = 0;
    for (int a = 0; a < n;) {
        if (!gone[size_t(a)]) {
            left++;
            a++;
            continue;
        }
        int b = a;
        while (b + 1 < n && gone[size_t(b + 1)])
            b++;
        if ((b - a + 1) % step || (a > 0 && (a - 1) % step))
            return false;
        a = b + 1;
    }
    return left == n || left >= (wrapped ? step : k);
}

// Whether the bases can follow the removal of the marked rows and columns.
bool
hullLinesFit(const GEO_SplineSurface &surf, int bezier, const std::vector<char> &rows,
             const std::vector<char> &cols)
{
    if (bezier)
        return hullLinesBezierFit(rows, surf.getVOrder(), surf.isWrappedV()) &&
               hullLinesBezierFit(cols, surf.getUOrder(), surf.isWrappedU());
    return hullLinesNURBFit(rows, surf.getVOrder()) && hullLinesNURBFit(cols, surf.getUOrder());
}

// The flags word of the removal: the surface's wrap bits and the caller's
// selection bits.
unsigned
hullLinesHow(const GEO_SplineSurface &surf, int selection)
{
    return (surf.isWrappedU() ? unsigned(GEO_HULL_LINES_WRAPU) : 0u) |
           (surf.isWrappedV() ? unsigned(GEO_HULL_LINES_WRAPV) : 0u) |
           (unsigned(selection) & GEO_HULL_LINES_SELECTMASK);
}

// Point deletion on a spline surface: the hull's rule (whole lines only,
// any other selected vertex refuses with -1, every vertex -2), with the
// removal refused as well when the bases could not follow it, so that the
// surface never keeps a basis that does not fit its grid.
int
hullLinesDeletePoints(GEO_SplineSurface &surf, GU_SplineSurface &caches, int bezier,
                      const GB_PointGroup &points)
{
    if (!surf.getUBasis() || !surf.getVBasis())
        return -1;
    std::vector<unsigned char> flags;
    const int selected = surf.selectVertices(points, flags);
    if (selected == surf.getVertexCount())
        return -2;
    if (!selected)
        return 0;
    const unsigned how = hullLinesHow(surf, 0);
    const int r1 = int(surf.getNumRows()) - 1, c1 = int(surf.getNumCols()) - 1;
    std::vector<char> rows, cols;
    surf.fullySelectedLines(flags, 0, r1, 0, c1, how, rows, cols);
    const size_t nc = cols.size();
    for (size_t i = 0; i < flags.size(); i++)
        if (flags[i] && !rows[i / nc] && !cols[i % nc])
            return -1;
    if (!hullLinesFit(surf, bezier, rows, cols) ||
        !surf.deleteSelectedLines(flags, 0, r1, 0, c1, how))
        return -1;
    caches.notify(GU_CACHE_DISPLAY | GU_CACHE_RAY);
    return 0;
}

// The shared body of both surface classes; bezier chooses the span rule.
int
hullLinesDelete(GEO_SplineSurface &surf, GU_SplineSurface &caches, int bezier, int selection,
                GB_Group *group)
{
    if (!surf.getUBasis() || !surf.getVBasis())
        return -1;
    std::vector<unsigned char> flags;
    const int selected = group ? surf.selectVertices(*group, flags) : 0;
    if (selected == surf.getVertexCount())
        return -2;
    if (!selected)
        return 0;
    const unsigned how = hullLinesHow(surf, selection);
    const int r1 = int(surf.getNumRows()) - 1, c1 = int(surf.getNumCols()) - 1;
    // The lines are checked before any goes, so that a removal the bases
    // cannot follow changes nothing.
    std::vector<char> rows, cols;
    if (!surf.fullySelectedLines(flags, 0, r1, 0, c1, how, rows, cols))
        return -1;
    if (!hullLinesFit(surf, bezier, rows, cols) ||
        !surf.deleteSelectedLines(flags, 0, r1, 0, c1, how))
        return -1;
    // The grid changed: cached samples and ray data are stale.
    caches.notify(GU_CACHE_DISPLAY | GU_CACHE_RAY);
    surf.updateGroupFromSelection(flags, *group);
    return 0;
}

} // namespace

int
GU_PrimNURBMesh::deleteSelectedHullLines(int selection, GB_Group *group)
{
    return hullLinesDelete(*this, *this, 0, selection, group);
}

int
GU_PrimBezierMesh::deleteSelectedHullLines(int selection, GB_Group *group)
{
    return hullLinesDelete(*this, *this, 1, selection, group);
}

int
GU_PrimNURBMesh::deletePointGroupRefs(const GB_PointGroup &points)
{
    return hullLinesDeletePoints(*this, *this, 0, points);
}

int
GU_PrimBezierMesh::deletePointGroupRefs(const GB_PointGroup &points)
{
    return hullLinesDeletePoints(*this, *this, 1, points);
}
