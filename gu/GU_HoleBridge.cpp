// Hole bridging: closed polygons that lie flat inside other coplanar closed
// polygons are holes. The nesting is found as a tree (the faces directly
// inside a face are its children; depths alternate between outlines and
// holes), and every outline takes its holes into its own vertex list: a
// bridge runs from the outline's vertex to the hole's closest vertex, around
// the hole against the outline's winding, and back along the same bridge.

#include "gu/GU_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One face of the hole tree.
struct HoleFace {
    GEO_PrimPoly *poly = nullptr;
    UT_Vector3 normal{0, 0, 0};
    UT_BoundingBox box;
    std::vector<int> children; // indices of the faces directly inside
    bool hole = false;
    bool spliced = false;
    int order = 0; // the primitive's place in the detail's list
};

class HoleTree {
public:
    explicit HoleTree(std::vector<HoleFace> &faces) : myFaces(faces) {}

    // Puts face j under face f when every vertex of j lies inside f (tested
    // with normal n); 1 when it was put anywhere below f, 0 when it is not
    // inside f, -1 when interrupted.
    int insert(int j, int f, const UT_Vector3 &n)
    {
        if (!allInside(j, f, n))
            return myInterrupted ? -1 : 0;
        std::vector<int> &kids = myFaces[size_t(f)].children;
        for (size_t k = 0; k < kids.size(); k++) {
            int r = insert(j, kids[k], n);
            if (r != 0)
                return r;
        }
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
        const GEO_PrimPoly &in = *myFaces[size_t(inner)].poly;
        const GEO_PrimPoly &out = *myFaces[size_t(outer)].poly;
        for (int v = 0; v < in.getVertexCount(); v++) {
            if ((++myTests & 255) == 0 && UTgetInterrupt()->opInterrupt()) {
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
    unsigned myTests = 0;
    bool myInterrupted = false;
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

} // namespace

int
GU_Detail::buildHoleBridges(float distance, float angle, const GB_PrimitiveGroup *grp, int snap)
{
    UT_Interrupt *intr = UTgetInterrupt();
    if (!intr->opStart("Building bridges")) {
        intr->opEnd();
        return 0;
    }
    const double cosTol = std::cos(double(angle) * 3.14159265358979323846 / 180.0);
    const float d = distance;

    // The candidates, cleaned of repeated vertices; degenerate ones go.
    std::vector<HoleFace> faces;
    std::vector<GEO_Primitive *> degenerate;
    bool interrupted = false;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        if ((i & 255) == 0 && intr->opInterrupt()) {
            interrupted = true;
            break;
        }
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (grp && !grp->contains(prim)))
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (!poly->isClosed())
            continue;
        poly->removeRepeatedPoints();
        if (poly->getVertexCount() < 3 || poly->isDegenerate()) {
            degenerate.push_back(poly);
            continue;
        }
        HoleFace f;
        f.poly = poly;
        f.normal = poly->computeNormal();
        poly->getBBox(&f.box);
        f.order = int(i);
        faces.push_back(std::move(f));
    }
    if (!degenerate.empty()) {
        GB_PrimitiveGroupList &groups = primitiveGroups();
        if (GB_PrimitiveGroup *g = groups.newGroup("__gu_hole_degenerate", 1)) {
            for (GEO_Primitive *p : degenerate)
                g->add(p);
            deletePrimitives(*g, 0);
            groups.destroyGroup(g);
        }
    }
    if (interrupted || faces.empty()) {
        intr->opEnd();
        return 0;
    }

    // The nesting, by a sweep along x over the faces sorted by their start.
    std::vector<int> byX(faces.size());
    for (size_t k = 0; k < faces.size(); k++)
        byX[k] = int(k);
    std::stable_sort(byX.begin(), byX.end(), [&](int a, int b) {
        return faces[size_t(a)].box.xmin < faces[size_t(b)].box.xmin;
    });
    HoleTree tree(faces);
    size_t start = 0;
    for (size_t si = 0; si < byX.size() && !interrupted; si++) {
        if (intr->opInterrupt()) {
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
        while (start < byX.size() && faces[size_t(byX[start])].box.xmax < fi.box.xmin - d)
            start++;
        const UT_Vector4 &pi = fi.poly->getVertex(0).getPos();
        for (size_t sj = start; sj < byX.size(); sj++) {
            int j = byX[sj];
            const HoleFace &fj = faces[size_t(j)];
            if (fj.box.xmin > fi.box.xmax + d)
                break;
            if (j == byX[si] || fj.hole)
                continue;
            if (fj.box.bound(2 * a0) > fi.box.bound(2 * a0 + 1) + d ||
                fi.box.bound(2 * a0) > fj.box.bound(2 * a0 + 1) + d ||
                fj.box.bound(2 * a1) > fi.box.bound(2 * a1 + 1) + d ||
                fi.box.bound(2 * a1) > fj.box.bound(2 * a1 + 1) + d)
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
        intr->opEnd();
        return 0;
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

    // Every outline takes its holes, the closest first; a point that ends a
    // bridge is not used by another.
    const int vsize = vertexAttribs().getDataSize();
    std::vector<char> bridged(numPoints(), 0);
    std::vector<int> byOrder(faces.size());
    for (size_t k = 0; k < faces.size(); k++)
        byOrder[k] = int(k);
    std::sort(byOrder.begin(), byOrder.end(),
              [&](int a, int b) { return faces[size_t(a)].order > faces[size_t(b)].order; });
    for (size_t oi = 0; oi < byOrder.size(); oi++) {
        if ((oi & 255) == 0 && intr->opInterrupt()) {
            interrupted = true;
            break;
        }
        HoleFace &face = faces[size_t(byOrder[oi])];
        if (face.hole)
            continue;
        int a0, a1;
        bridgeAxes(face.normal, a0, a1);
        while (!face.children.empty()) {
            GEO_PrimPoly &outer = *face.poly;
            int bestF = -1, bestH = -1, bestChild = -1;
            double bestD = 0;
            for (int fv = outer.getVertexCount() - 1; fv >= 0; fv--) {
                const GEO_Point *fp = outer.getVertex(unsigned(fv)).getPt();
                if (bridged[fp->getNum()])
                    continue;
                const UT_Vector4 &p = fp->getPos();
                for (int ci = int(face.children.size()) - 1; ci >= 0; ci--) {
                    const GEO_PrimPoly &hole = *faces[size_t(face.children[size_t(ci)])].poly;
                    for (int hv = hole.getVertexCount() - 1; hv >= 0; hv--) {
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
            if (bestF < 0) {
                UTaddCommonWarning(UT_ERR_TEXT, "Unable to find closest vertex to build a hole");
                break;
            }
            HoleFace &hf = faces[size_t(face.children[size_t(bestChild)])];
            face.children.erase(face.children.begin() + bestChild);
            hf.spliced = true;
            GEO_PrimPoly &hole = *hf.poly;
            int hn = hole.getVertexCount();
            // Against the outline's winding: backwards through a hole that
            // winds the same way.
            int step = dot(face.normal, hf.normal) >= 0 ? -1 : 1;
            std::vector<BridgeVertex> inserted;
            for (int k = 0; k <= hn; k++) {
                int hv = ((bestH + step * k) % hn + hn) % hn;
                inserted.push_back(bridgeVertex(hole.getVertex(unsigned(hv)), vsize));
            }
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

    // Holes that were taken, and those that found no bridge, leave; after
    // an interrupt only those taken.
    std::vector<GEO_PrimPoly *> doomed;
    for (const HoleFace &f : faces)
        if (f.hole && (f.spliced || !interrupted))
            doomed.push_back(f.poly);
    if (!doomed.empty()) {
        GB_PrimitiveGroupList &groups = primitiveGroups();
        if (GB_PrimitiveGroup *g = groups.newGroup("_holeDestructGroup_", 1)) {
            for (GEO_PrimPoly *p : doomed)
                g->add(p);
            deletePrimitives(*g, 0);
            groups.destroyGroup(g);
        }
    }
    removeUnusedPoints();
    intr->opEnd();
    return 0;
}
