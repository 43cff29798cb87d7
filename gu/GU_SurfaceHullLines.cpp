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
    const unsigned how = (surf.isWrappedU() ? unsigned(GEO_HULL_LINES_WRAPU) : 0u) |
                         (surf.isWrappedV() ? unsigned(GEO_HULL_LINES_WRAPV) : 0u) |
                         (unsigned(selection) & GEO_HULL_LINES_SELECTMASK);
    const int r1 = int(surf.getNumRows()) - 1, c1 = int(surf.getNumCols()) - 1;
    // The lines are checked before any goes, so that a removal the bases
    // cannot follow changes nothing.
    std::vector<char> rows, cols;
    if (!surf.fullySelectedLines(flags, 0, r1, 0, c1, how, rows, cols))
        return -1;
    const bool fits =
        bezier ? hullLinesBezierFit(rows, surf.getVOrder(), surf.isWrappedV()) &&
                     hullLinesBezierFit(cols, surf.getUOrder(), surf.isWrappedU())
               : hullLinesNURBFit(rows, surf.getVOrder()) &&
                     hullLinesNURBFit(cols, surf.getUOrder());
    if (!fits || !surf.deleteSelectedLines(flags, 0, r1, 0, c1, how))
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
