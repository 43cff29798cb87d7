// Unholing: a closed Bezier outline that was bridged to its holes runs
// along each bridge there and back. Such an outline is split where a
// segment repeats (the same two end points at another place) into the
// closed curves on either side, which are split again in turn.
#include "gu/GU_Detail.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierCurve.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

// The vertex ranges of the two curves a closed curve of n vertices splits
// into at segments i < j (steps of order - 1), or false when it does not
// split there.
bool
unholeSplit(const GEO_Face &curve, int step, int &i, int &j)
{
    const int n = curve.getVertexCount();
    if (step < 1 || n < 2 * step || n % step)
        return false;
    const int segments = n / step;
    // Segment keys: the smaller and larger end point numbers.
    std::map<std::pair<int, int>, int> seen;
    for (int s = 0; s < segments; s++) {
        const int a = curve.getVertex(unsigned(s * step)).getPt()->getNum();
        const int b = curve.getVertex(unsigned(((s + 1) * step) % n)).getPt()->getNum();
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto it = seen.find(key);
        if (it != seen.end()) {
            i = it->second;
            j = s;
            return true;
        }
        seen.emplace(key, s);
    }
    return false;
}

} // namespace

void
GU_Detail::unHole(const GB_PrimitiveGroup *grp, UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    intr.opStart("Building UnHoles");
    // The curves in list order, the next one to unhole last: a split
    // curve's two pieces are unholed before the curves after it, the first
    // piece first.
    std::vector<GEO_Face *> work;
    for (unsigned k = numPrimitives(); k-- > 0;) {
        GEO_Primitive *prim = primitive(k);
        if (prim->getTypeId() == GEOPRIMBEZCURVE && (!grp || grp->contains(prim)))
            work.push_back(static_cast<GEO_Face *>(prim));
    }
    const int vsize = vertexAttribs().getDataSize();
    std::vector<GEO_Primitive *> doomed;
    while (!work.empty()) {
        if (intr.opInterrupt())
            break;
        GEO_Face *curve = work.back();
        work.pop_back();
        if (!curve->isClosed())
            continue;
        const int order = static_cast<GEO_Curve *>(curve)->getBasis()
                              ? static_cast<GEO_Curve *>(curve)->getBasis()->getOrder()
                              : 2;
        const int step = order - 1, n = curve->getVertexCount();
        int i = 0, j = 0;
        if (!unholeSplit(*curve, step, i, j))
            continue;
        // The vertices strictly between the two occurrences, each way.
        const int ranges[2][2] = {{(i + 1) * step, (j - i - 1) * step},
                                  {(j + 1) * step, n - (j - i + 1) * step}};
        std::vector<GEO_Face *> pieces;
        for (const auto &r : ranges) {
            if (r[1] < step)
                continue;
            GEO_Face *piece = GU_PrimBezierCurve::build(this, r[1], order, 1, 0);
            if (!piece)
                continue;
            piece->copyAttributes(*curve);
            for (int v = 0; v < r[1]; v++) {
                const GEO_Vertex &src = curve->getVertex(unsigned((r[0] + v) % n));
                GEO_Vertex &dst = piece->getVertex(unsigned(v));
                dst.setPt(src.getPt());
                if (vsize > 0)
                    dst.getData().copy(src.getData(), vsize);
            }
            pieces.push_back(piece);
        }
        work.insert(work.end(), pieces.rbegin(), pieces.rend());
        doomed.push_back(curve);
    }
    if (!doomed.empty()) {
        GB_PrimitiveGroupList &groups = primitiveGroups();
        if (GB_PrimitiveGroup *g = groups.newWorkingGroup("_bezUnHoleGroup_", 1)) {
            for (GEO_Primitive *p : doomed)
                g->add(p);
            deletePrimitives(*g, 0);
            groups.destroyGroup(g);
        }
    }
    intr.opEnd();
}
