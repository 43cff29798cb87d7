// Hole bridging: closed faces (polygons, NURB and Bezier curves) that lie
// flat inside other coplanar closed faces are holes. The nesting is found as a tree (the faces directly
// inside a face are its children; depths alternate between outlines and
// holes), and every outline takes its holes into its own vertex list: a
// bridge runs from the outline's vertex to the hole's closest vertex, around
// the hole against the outline's winding, and back along the same bridge.

#include "gu/GU_Detail.h"
#include "gu/poly/GU_HoleInfo.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using HoleFace = GU_HoleFace;

class HoleTree {
public:
    HoleTree(std::vector<HoleFace> &faces, UT_Interrupt *interrupt)
        : myFaces(faces), myIntr(interrupt)
    {
    }

    // Puts face j under face f when every vertex of j lies inside f (tested
    // with normal n); 1 when it was put anywhere below f, 0 when it is not
    // inside f, -1 when interrupted.
    int insert(int j, int f, const UT_Vector3 &n)
    {
        if (!allInside(j, f, n))
            return myInterrupted ? -1 : 0;
        // Down through the first child that holds j, as deep as the
        // nesting goes: a loop, since a synth may nest thousands of faces.
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (int kid : myFaces[size_t(f)].children) {
                if (allInside(j, kid, n)) {
                    f = kid;
                    deeper = true;
                    break;
                }
                if (myInterrupted)
                    return -1;
            }
        }
        std::vector<int> &kids = myFaces[size_t(f)].children;
        // The children of f that lie inside j move below j.
        std::vector<int> &mine = myFaces[size_t(j)].children;
        for (size_t k = kids.size(); k-- > 0;) {
            int c = kids[k];
            if (c == j)
                continue;
            if (allInside(c, j, n)) {
                mine.push_back(c);
                kids.erase(kids.begin() + long(k));
            } else if (myInterrupted) {
                return -1;
            }
        }
        myFaces[size_t(j)].hole = true;
        kids.push_back(j);
        return 1;
    }

    bool interrupted() const { return myInterrupted; }

private:
    bool allInside(int inner, int outer, const UT_Vector3 &n)
    {
        const GEO_Face &in = *myFaces[size_t(inner)].poly;
        const GEO_Face &out = *myFaces[size_t(outer)].poly;
        for (int v = 0; v < in.getVertexCount(); v++) {
            if ((++myTests & 255) == 0 && myIntr.opInterrupt()) {
                myInterrupted = true;
                return false;
            }
            const UT_Vector4 &p = in.getVertex(unsigned(v)).getPos();
            if (!out.isInside(UT_Vector3(p.x(), p.y(), p.z()), n))
                return false;
        }
        return true;
    }

    std::vector<HoleFace> &myFaces;
    GU_Poll myIntr;
    unsigned myTests = 0;
    bool myInterrupted = false;
};

// A face's box in sweep order.
struct SweepBox {
    float lo[3], hi[3];
};

// The faces' boxes on two axes in a hash grid of square cells, so that the
// faces a box meets are found without scanning every face in its slab.
class HoleGrid {
public:
    HoleGrid(const std::vector<SweepBox> &boxes, int a0, int a1, float pad)
    {
        // Cells about as large as a typical face.
        std::vector<float> ext;
        float lo = 0, hi = 0;
        for (size_t k = 0; k < boxes.size(); k++) {
            const SweepBox &b = boxes[k];
            ext.push_back(std::max(b.hi[a0] - b.lo[a0], b.hi[a1] - b.lo[a1]) + 2 * pad);
            lo = k ? std::min({lo, b.lo[a0], b.lo[a1]}) : std::min(b.lo[a0], b.lo[a1]);
            hi = k ? std::max({hi, b.hi[a0], b.hi[a1]}) : std::max(b.hi[a0], b.hi[a1]);
        }
        if (!ext.empty()) {
            std::nth_element(ext.begin(), ext.begin() + long(ext.size() / 2), ext.end());
            myCell = ext[ext.size() / 2];
        }
        myCell = std::max({myCell, (hi - lo) / 65536.0f, 1e-30f});
        if (!std::isfinite(myCell))
            myCell = 1;
        myOrigin = lo;
        for (size_t k = 0; k < boxes.size(); k++) {
            const SweepBox &b = boxes[k];
            long i0, i1, j0, j1;
            if (!cells(b.lo[a0] - pad, b.hi[a0] + pad, b.lo[a1] - pad, b.hi[a1] + pad, i0, i1, j0,
                       j1)) {
                myBig.push_back(int(k));
                continue;
            }
            for (long i = i0; i <= i1; i++)
                for (long j = j0; j <= j1; j++)
                    myCells[key(i, j)].push_back(int(k));
        }
    }

    // The positions of the faces whose cells meet the box, each once
    // (stamp marks the ones taken with tag); false when the box covers too
    // many cells to ask.
    bool query(float lo0, float hi0, float lo1, float hi1, std::vector<int> &out,
               std::vector<unsigned> &stamp, unsigned tag) const
    {
        long i0, i1, j0, j1;
        if (!cells(lo0, hi0, lo1, hi1, i0, i1, j0, j1))
            return false;
        auto take = [&](int k) {
            if (stamp[size_t(k)] != tag) {
                stamp[size_t(k)] = tag;
                out.push_back(k);
            }
        };
        for (int k : myBig)
            take(k);
        for (long i = i0; i <= i1; i++)
            for (long j = j0; j <= j1; j++) {
                auto it = myCells.find(key(i, j));
                if (it != myCells.end())
                    for (int k : it->second)
                        take(k);
            }
        return true;
    }

private:
    // The cell range of a box; false past 256 cells.
    bool cells(float lo0, float hi0, float lo1, float hi1, long &i0, long &i1, long &j0,
               long &j1) const
    {
        auto at = [&](float v) {
            double c = std::floor((double(v) - myOrigin) / myCell);
            return long(std::max(-1e9, std::min(1e9, c)));
        };
        i0 = at(lo0);
        i1 = at(hi0);
        j0 = at(lo1);
        j1 = at(hi1);
        return i1 >= i0 && j1 >= j0 && double(i1 - i0 + 1) * double(j1 - j0 + 1) <= 256;
    }
    static unsigned long long key(long i, long j)
    {
        return (static_cast<unsigned long long>(i) << 32) ^
               static_cast<unsigned long long>(static_cast<unsigned>(j));
    }

    float myCell = 0;
    float myOrigin = 0;
    std::unordered_map<unsigned long long, std::vector<int>> myCells;
    std::vector<int> myBig;
};

// Projection axes of the closest-pair search: the two that follow, in
// cyclic order, the axis of the normal's largest component.
void
bridgeAxes(const UT_Vector3 &n, int &a0, int &a1)
{
    float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    int big = 0;
    if (ay > ax)
        big = 1;
    if (az > std::max(ax, ay))
        big = 2;
    a0 = (big + 1) % 3;
    a1 = (big + 2) % 3;
}

// A vertex to be written: its point and a copy of its vertex values.
struct BridgeVertex {
    GEO_Point *pt;
    std::vector<char> values;
};

BridgeVertex
bridgeVertex(const GEO_Vertex &v, int size)
{
    BridgeVertex b{v.getPt(), {}};
    if (size > 0 && v.getData().data())
        b.values.assign(v.getData().data(), v.getData().data() + size);
    return b;
}

// The order of a face: 2 for polygons, the basis order of curves.
int
holeFaceOrder(const GEO_Face &f)
{
    if (f.getTypeId() == GEOPRIMPOLY)
        return 2;
    const GB_Basis *b = static_cast<const GEO_Curve &>(f).getBasis();
    return b ? b->getOrder() : 2;
}

// Vertex v of a face can end a bridge: every vertex of a polygon, the
// breakpoints of a Bezier curve, none of a NURB curve.
bool
holeBridgeVertex(const GEO_Face &f, int v)
{
    switch (f.getTypeId()) {
    case GEOPRIMPOLY:
        return true;
    case GEOPRIMBEZCURVE:
        return v % (holeFaceOrder(f) - 1) == 0;
    default:
        return false;
    }
}

// A closed Bezier curve's basis made again for its vertex count, with
// unit spans.
void
holeRebuildBezierBasis(GEO_Face &f)
{
    auto &curve = static_cast<GEO_Curve &>(f);
    const int order = holeFaceOrder(f), d = order - 1, n = f.getVertexCount();
    const int breaks = std::max(2, n / d + (n > 2 || order == 2 ? 1 : 0));
    curve.setBasis(new GB_BezierBasis(0.0f, 1.0f, breaks, order));
}

} // namespace

int
GU_HoleInfo::build(GU_Detail &gdp, float distance, float angle, const GB_PrimitiveGroup *grp,
                   UT_Interrupt *interrupt)
{
    myFaces.clear();
    myInterrupted = false;
    GU_Poll intr(interrupt);
    // The tree is built in an operation of its own, also inside bridging's.
    if (!intr.opStart("Building Holes")) {
        intr.opEnd();
        myInterrupted = true;
        return -1;
    }
    const int result = buildTree(gdp, distance, angle, grp, intr);
    intr.opEnd();
    return result;
}

int
GU_HoleInfo::buildTree(GU_Detail &gdp, float distance, float angle, const GB_PrimitiveGroup *grp,
                       const GU_Poll &intr)
{
    UT_Interrupt *interrupt = intr.get();
    const double cosTol = std::cos(double(angle) * 3.14159265358979323846 / 180.0);
    const float d = distance;

    // The faces' normals are their "N" values where the detail has them,
    // else computed from the vertices. An "N" of no length (the value of a
    // face made after the attribute, which nobody set) names no plane: the
    // face's own normal stands in, as it would nest with nothing.
    const int normalOffset = gdp.findNormalAttribute(GEO_PRIMITIVE_DICT);

    // The candidates, cleaned of repeated vertices; degenerate ones go.
    std::vector<HoleFace> &faces = myFaces;
    std::vector<GEO_Primitive *> degenerate;
    bool interrupted = false;
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        if ((i & 255) == 0 && intr.opInterrupt()) {
            interrupted = true;
            break;
        }
        GEO_Primitive *prim = gdp.primitive(i);
        const unsigned type = prim->getTypeId();
        if (!(type & (GEOPRIMPOLY | GEOPRIMCURVES)) || (grp && !grp->contains(prim)))
            continue;
        auto *poly = static_cast<GEO_Face *>(prim);
        // An open curve has no inside: it is nobody's hole and holds none.
        // Counted, it would be spliced into its outline's vertex list (a
        // hole bounded by an edge the curve does not have) and deleted, and
        // a hole lying within its closing chord would become an island.
        if (!poly->isClosed())
            continue;
        // Curves keep the repeated points their segments need.
        poly->removeRepeatedPoints(type == GEOPRIMPOLY ? 0 : 1);
        if (poly->isDegenerate()) {
            degenerate.push_back(poly);
            continue;
        }
        HoleFace f;
        f.poly = poly;
        if (normalOffset >= 0 && poly->getData().data()) {
            const float *n = poly->getData().floatAt(normalOffset);
            f.normal = UT_Vector3(n[0], n[1], n[2]);
        }
        if (!(f.normal.length2() > 0))
            f.normal = poly->computeNormal();
        poly->getBBox(&f.box);
        // A face off every finite position nests with nothing.
        bool finite = std::isfinite(f.normal.x()) && std::isfinite(f.normal.y()) &&
                      std::isfinite(f.normal.z());
        for (int a = 0; a < 6; a++)
            finite = finite && std::isfinite(f.box.bound(a));
        if (!finite)
            continue;
        f.order = int(i);
        faces.push_back(std::move(f));
    }
    if (!degenerate.empty()) {
        GB_PrimitiveGroupList &groups = gdp.primitiveGroups();
        if (GB_PrimitiveGroup *g = groups.newWorkingGroup("__gu_hole_degenerate", 1)) {
            for (GEO_Primitive *p : degenerate)
                g->add(p);
            gdp.deletePrimitives(*g, 0);
            groups.destroyGroup(g);
        }
    }
    if (interrupted || faces.empty()) {
        myInterrupted = interrupted;
        faces.clear();
        return -1;
    }

    // The nesting, by a sweep along x over the faces sorted by their start.
    std::vector<int> byX(faces.size());
    for (size_t k = 0; k < faces.size(); k++)
        byX[k] = int(k);
    std::stable_sort(byX.begin(), byX.end(), [&](int a, int b) {
        return faces[size_t(a)].box.xmin < faces[size_t(b)].box.xmin;
    });
    // The boxes in sweep order, side by side.
    std::vector<SweepBox> sweep(byX.size());
    for (size_t k = 0; k < byX.size(); k++) {
        const UT_BoundingBox &b = faces[size_t(byX[k])].box;
        for (int a = 0; a < 3; a++) {
            sweep[k].lo[a] = b.bound(2 * a);
            sweep[k].hi[a] = b.bound(2 * a + 1);
        }
    }
    // The faces a sweep step meets on its two projection axes come from a
    // grid of those axes, in sweep order: the same faces, in the same
    // order, as a scan of the step's whole slab.
    const int pairAxes[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    std::vector<std::unique_ptr<HoleGrid>> grids(3);
    std::vector<unsigned> stamp(sweep.size(), 0);
    std::vector<int> found;
    HoleTree tree(faces, interrupt);
    size_t start = 0;
    for (size_t si = 0; si < byX.size() && !interrupted; si++) {
        if (intr.opInterrupt()) {
            interrupted = true;
            break;
        }
        const HoleFace &fi = faces[size_t(byX[si])];
        const UT_Vector3 &ni = fi.normal;
        int a0, a1;
        float ax = std::fabs(ni.x()), ay = std::fabs(ni.y()), az = std::fabs(ni.z());
        if (az >= ax && az >= ay) {
            a0 = 0;
            a1 = 1;
        } else if (ax >= ay) {
            a0 = 1;
            a1 = 2;
        } else {
            a0 = 0;
            a1 = 2;
        }
        while (start < byX.size() && sweep[start].hi[0] < fi.box.xmin - d)
            start++;
        const UT_Vector4 &pi = fi.poly->getVertex(0).getPos();
        const float xEnd = fi.box.xmax + d;
        const float lo0 = fi.box.bound(2 * a0) - d, hi0 = fi.box.bound(2 * a0 + 1) + d;
        const float lo1 = fi.box.bound(2 * a1) - d, hi1 = fi.box.bound(2 * a1 + 1) + d;
        int g = a0 == 0 ? (a1 == 1 ? 0 : 2) : 1;
        if (!grids[size_t(g)])
            grids[size_t(g)] = std::make_unique<HoleGrid>(sweep, pairAxes[g][0], pairAxes[g][1], d);
        found.clear();
        bool listed = grids[size_t(g)]->query(lo0, hi0, lo1, hi1, found, stamp, unsigned(si + 1));
        if (listed)
            std::sort(found.begin(), found.end());
        size_t fk = 0;
        for (size_t sj = start; sj < byX.size(); sj++) {
            if (listed) {
                // The next listed face at or after sj.
                while (fk < found.size() && size_t(found[fk]) < sj)
                    fk++;
                if (fk == found.size())
                    break;
                sj = size_t(found[fk]);
            }
            const SweepBox &bj = sweep[sj];
            if (bj.lo[0] > xEnd)
                break;
            if (sj == si || bj.lo[a0] > hi0 || lo0 > bj.hi[a0] || bj.lo[a1] > hi1 ||
                lo1 > bj.hi[a1])
                continue;
            int j = byX[sj];
            const HoleFace &fj = faces[size_t(j)];
            // Coplanarity needs three vertices on both faces: a valid
            // curve of two nests with nothing.
            if (fj.hole || fi.poly->getVertexCount() < 3 || fj.poly->getVertexCount() < 3)
                continue;
            if (std::fabs(dot(ni, fj.normal)) < cosTol)
                continue;
            const UT_Vector4 &pj = fj.poly->getVertex(0).getPos();
            UT_Vector3 diff(pi.x() - pj.x(), pi.y() - pj.y(), pi.z() - pj.z());
            if (std::fabs(dot(ni, diff)) > d)
                continue;
            if (tree.insert(j, byX[si], ni) < 0) {
                interrupted = true;
                break;
            }
        }
    }
    if (interrupted) {
        myInterrupted = true;
        faces.clear();
        return -1;
    }

    // Depths alternate: the children of an outline are holes, their
    // children outlines again, and so on.
    std::vector<int> stack;
    for (size_t k = 0; k < faces.size(); k++) {
        if (faces[k].hole)
            continue;
        stack.assign(faces[k].children.begin(), faces[k].children.end());
        std::vector<int> depth(stack.size(), 1);
        while (!stack.empty()) {
            int c = stack.back(), dc = depth.back();
            stack.pop_back();
            depth.pop_back();
            faces[size_t(c)].hole = (dc & 1) != 0;
            for (int g : faces[size_t(c)].children) {
                stack.push_back(g);
                depth.push_back(dc + 1);
            }
        }
    }

    return 0;
}

void
GU_HoleInfo::markHoleOrientation()
{
    // Each child of an outline or island is flipped when its normal agrees
    // with its parent's (reversed when the parent is flipped itself).
    std::vector<char> isChild(myFaces.size(), 0);
    for (const GU_HoleFace &f : myFaces)
        for (int c : f.children)
            isChild[size_t(c)] = 1;
    std::vector<int> stack;
    for (size_t k = 0; k < myFaces.size(); k++) {
        if (isChild[k] || myFaces[k].children.empty())
            continue;
        stack.assign(1, int(k));
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const GU_HoleFace &parent = myFaces[size_t(p)];
            const float sign = parent.flipped ? -1.0f : 1.0f;
            for (int c : parent.children) {
                GU_HoleFace &child = myFaces[size_t(c)];
                child.flipped = dot(parent.normal, child.normal) * sign > 0;
                if (!child.children.empty())
                    stack.push_back(c);
            }
        }
    }
}

int
GU_Detail::buildBridges(float distance, float angle, int snap, const GB_PrimitiveGroup *grp,
                        UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (!intr.opStart("Building bridges")) {
        intr.opEnd();
        return 0;
    }
    GU_HoleInfo info;
    if (info.build(*this, distance, angle, grp, interrupt) < 0) {
        intr.opEnd();
        return 0;
    }
    std::vector<HoleFace> &faces = info.faces();
    bool interrupted = false;
    info.unifyHoleTypes(*this);

    // Every outline takes its holes, the closest first; a point that ends a
    // bridge is not used by another.
    const int vsize = vertexAttribs().getDataSize();
    std::vector<char> bridged(numPoints(), 0);
    std::vector<int> byOrder(faces.size());
    for (size_t k = 0; k < faces.size(); k++)
        byOrder[k] = int(k);
    std::sort(byOrder.begin(), byOrder.end(),
              [&](int a, int b) { return faces[size_t(a)].order > faces[size_t(b)].order; });
    unsigned searchPolls = 0;
    for (size_t oi = 0; oi < byOrder.size() && !interrupted; oi++) {
        if ((oi & 255) == 0 && intr.opInterrupt()) {
            interrupted = true;
            break;
        }
        HoleFace &face = faces[size_t(byOrder[oi])];
        if (face.hole)
            continue;
        int a0, a1;
        bridgeAxes(face.normal, a0, a1);
        bool spliced = false;
        while (!face.children.empty() && !interrupted) {
            GEO_Face &outer = *face.poly;
            int bestF = -1, bestH = -1, bestChild = -1;
            double bestD = 0;
            for (int fv = outer.getVertexCount() - 1; fv >= 0; fv--) {
                // Each outline vertex is weighed against every vertex of
                // every hole left, once per hole taken: an outline with
                // thousands of holes is polled as the search goes.
                if ((++searchPolls & 15) == 0 && intr.opInterrupt()) {
                    interrupted = true;
                    break;
                }
                const GEO_Point *fp = outer.getVertex(unsigned(fv)).getPt();
                if (bridged[fp->getNum()] || !holeBridgeVertex(outer, fv))
                    continue;
                const UT_Vector4 &p = fp->getPos();
                for (int ci = int(face.children.size()) - 1; ci >= 0; ci--) {
                    const GEO_Face &hole = *faces[size_t(face.children[size_t(ci)])].poly;
                    // Only a hole of the outline's own type and order can
                    // join it (one whose conversion failed cannot).
                    if (hole.getTypeId() != outer.getTypeId() ||
                        holeFaceOrder(hole) != holeFaceOrder(outer))
                        continue;
                    for (int hv = hole.getVertexCount() - 1; hv >= 0; hv--) {
                        if (!holeBridgeVertex(hole, hv))
                            continue;
                        const UT_Vector4 &q = hole.getVertex(unsigned(hv)).getPos();
                        double dx = double(p(a0)) - q(a0), dy = double(p(a1)) - q(a1);
                        double d2 = dx * dx + dy * dy;
                        if (bestF < 0 || d2 < bestD) {
                            bestD = d2;
                            bestF = fv;
                            bestH = hv;
                            bestChild = ci;
                        }
                    }
                }
            }
            if (interrupted)
                break;
            if (bestF < 0) {
                // The holes left stay faces of their own.
                UTaddCommonWarning(UT_ERR_TEXT, "Unable to find closest vertex to build a hole");
                break;
            }
            HoleFace &hf = faces[size_t(face.children[size_t(bestChild)])];
            face.children.erase(face.children.begin() + bestChild);
            hf.spliced = true;
            spliced = true;
            GEO_Face &hole = *hf.poly;
            const int hn = hole.getVertexCount();
            // Bezier bridges run straight: each corner is repeated so that
            // it fills a whole segment.
            const int repeats = holeFaceOrder(outer) - 2;
            // Against the outline's winding: backwards through a hole that
            // winds the same way.
            int step = dot(face.normal, hf.normal) >= 0 ? -1 : 1;
            std::vector<BridgeVertex> inserted;
            for (int k = 0; k < repeats; k++)
                inserted.push_back(bridgeVertex(hole.getVertex(unsigned(bestH)), vsize));
            for (int k = 0; k <= hn; k++) {
                int hv = ((bestH + step * k) % hn + hn) % hn;
                inserted.push_back(bridgeVertex(hole.getVertex(unsigned(hv)), vsize));
            }
            for (int k = 0; k <= repeats; k++)
                inserted.push_back(bridgeVertex(outer.getVertex(unsigned(bestF)), vsize));
            bridged[outer.getVertex(unsigned(bestF)).getPt()->getNum()] = 1;
            bridged[hole.getVertex(unsigned(bestH)).getPt()->getNum()] = 1;
            unsigned at = unsigned(bestF) + 1;
            for (size_t k = 0; k < inserted.size(); k++) {
                unsigned idx = outer.insertVertex(inserted[k].pt, at + unsigned(k));
                GEO_Vertex &v = outer.getVertex(idx);
                if (!inserted[k].values.empty() && v.getData().data())
                    std::memcpy(v.getData().data(), inserted[k].values.data(),
                                inserted[k].values.size());
            }
        }
        if (spliced && face.poly->getTypeId() == GEOPRIMBEZCURVE)
            holeRebuildBezierBasis(*face.poly);
    }

    if (snap && !interrupted) {
        // Outlines are flattened onto the plane through their first point.
        for (HoleFace &f : faces) {
            if (f.hole)
                continue;
            UT_Vector3 n = f.normal;
            double l = n.length();
            if (!(l > 0))
                continue;
            n *= float(1.0 / l);
            const UT_Vector4 o = f.poly->getVertex(0).getPos();
            for (int v = 0; v < f.poly->getVertexCount(); v++) {
                UT_Vector4 &p = f.poly->getVertex(unsigned(v)).getPt()->getPos();
                float s = n.x() * (p.x() - o.x()) + n.y() * (p.y() - o.y()) +
                          n.z() * (p.z() - o.z());
                p = UT_Vector4(p.x() - s * n.x(), p.y() - s * n.y(), p.z() - s * n.z(), p.w());
            }
        }
    }

    // Only the holes taken into an outline leave; those that found no
    // bridge (or were not reached before an interrupt) stay as faces.
    // Deleting every face marked a hole would drop the unbridged ones from
    // the result altogether: their outline would show filled, the hole lost.
    std::vector<GEO_Face *> doomed;
    for (const HoleFace &f : faces)
        if (f.hole && f.spliced)
            doomed.push_back(f.poly);
    if (!doomed.empty()) {
        GB_PrimitiveGroupList &groups = primitiveGroups();
        if (GB_PrimitiveGroup *g = groups.newWorkingGroup("_holeDestructGroup_", 1)) {
            for (GEO_Face *p : doomed)
                g->add(p);
            deletePrimitives(*g, 0);
            groups.destroyGroup(g);
        }
    }
    removeUnusedPoints();
    intr.opEnd();
    return 0;
}

int
GU_HoleInfo::unifyHoleTypes(GU_Detail &gdp)
{
    // Each face with children and its children form a set; sets are
    // visited from the outlines down, so that an island's set sees its
    // hole already converted.
    std::vector<char> isChild(myFaces.size(), 0);
    for (const GU_HoleFace &f : myFaces)
        for (int c : f.children)
            isChild[size_t(c)] = 1;
    std::vector<int> stack;
    for (size_t k = 0; k < myFaces.size(); k++)
        if (!isChild[k])
            stack.push_back(int(k));
    std::vector<GEO_Primitive *> replaced;
    int result = 0;
    while (!stack.empty()) {
        const int f = stack.back();
        stack.pop_back();
        std::vector<int> set(1, f);
        set.insert(set.end(), myFaces[size_t(f)].children.begin(),
                   myFaces[size_t(f)].children.end());
        for (int c : myFaces[size_t(f)].children)
            stack.push_back(c);
        unsigned types = 0;
        int highest = 2;
        bool orders = false;
        for (int k : set) {
            const GEO_Face &face = *myFaces[size_t(k)].poly;
            types |= face.getTypeId();
            const int order = holeFaceOrder(face);
            if (face.getTypeId() == GEOPRIMBEZCURVE && order != holeFaceOrder(*myFaces[size_t(f)].poly))
                orders = true;
            highest = std::max(highest, order);
        }
        const bool mixed = (types & (types - 1)) != 0;
        if (!(types & GEOPRIMNURBCURVE) && !mixed && !orders)
            continue;
        for (int k : set) {
            GU_HoleFace &rec = myFaces[size_t(k)];
            GEO_Face &face = *rec.poly;
            if (face.getTypeId() == GEOPRIMBEZCURVE && holeFaceOrder(face) == highest)
                continue;
            GEO_Primitive *made = nullptr;
            if (face.getTypeId() == GEOPRIMPOLY) {
                if (auto *poly = dynamic_cast<GU_PrimPoly *>(&face))
                    made = poly->convertToFace(GEOPRIMBEZCURVE, highest, 0, 0);
            } else if (auto *curve = dynamic_cast<GU_Curve *>(GUprimitive(&face))) {
                made = curve->convertToFace(GEOPRIMBEZCURVE, highest, 0, 1, 0);
            }
            if (!made) {
                result = -1;
                continue;
            }
            made->copyAttributes(face);
            gdp.copyPrimitiveGroups(face, *made);
            replaced.push_back(&face);
            rec.poly = static_cast<GEO_Face *>(made);
        }
    }
    if (!replaced.empty()) {
        GB_PrimitiveGroupList &groups = gdp.primitiveGroups();
        if (GB_PrimitiveGroup *g = groups.newWorkingGroup("_hole_primitive_group_", 1)) {
            for (GEO_Primitive *p : replaced)
                g->add(p);
            gdp.deletePrimitives(*g, 0);
            groups.destroyGroup(g);
        }
    }
    return result;
}
