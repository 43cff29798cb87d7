#include "gu/poly/GU_LODMeshCache.h"

#include <algorithm>
#include <deque>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolyReduce.h"
#include "math/UT_BoundingSphere.h"
#include "util/UT_Budget.h"

namespace GU_LODWork {

// A level that no node has reached yet.
const int UNREACHED = 2000000000;

// One id of the replay: an input point, or the point a collapse made.
struct Node {
    float pos[3] = {0, 0, 0};
    int parent = -1; // the id it was merged into
    int level = UNREACHED;
    int point = -1;  // the input point it stands for
};

// The id that id was last merged into. Chains are shortened on the way,
// which keeps later look-ups short and leaves every answer the same.
int ancestor(std::vector<Node> &nodes, int id)
{
    int root = id;
    while (nodes[size_t(root)].parent >= 0)
        root = nodes[size_t(root)].parent;
    while (nodes[size_t(id)].parent >= 0) {
        const int next = nodes[size_t(id)].parent;
        if (next != root)
            nodes[size_t(id)].parent = root;
        id = next;
    }
    return root;
}

bool isTriangle(const GEO_Primitive *prim)
{
    return prim && prim->getTypeId() == GEOPRIMPOLY && prim->getVertexCount() == 3 &&
           static_cast<const GEO_PrimPoly *>(prim)->isClosed();
}

bool distinct(const GU_LODTriangle &t)
{
    return t.p[0] != t.p[1] && t.p[1] != t.p[2] && t.p[0] != t.p[2];
}

bool contains(const GU_LODTriangle &t, int a)
{
    return t.p[0] == a || t.p[1] == a || t.p[2] == a;
}

// The corner of t that is neither a nor b (t holds both and is not
// degenerate).
int third(const GU_LODTriangle &t, int a, int b)
{
    for (int k = 0; k < 3; k++)
        if (t.p[k] != a && t.p[k] != b)
            return t.p[k];
    return -1;
}

// The triangles of one level grouped by the points they use.
class Stripper {
public:
    Stripper(const std::vector<GU_LODTriangle> &tris, int points, const GU_Detail &gdp,
             int matOffset)
        : myTris(tris), myUsed(tris.size(), 0), myMat(tris.size(), 0)
    {
        myStart.assign(size_t(points) + 1, 0);
        for (const GU_LODTriangle &t : tris)
            for (int k = 0; k < 3; k++)
                if (t.p[k] >= 0 && t.p[k] < points)
                    myStart[size_t(t.p[k]) + 1]++;
        for (size_t i = 1; i < myStart.size(); i++)
            myStart[i] += myStart[i - 1];
        myList.assign(size_t(myStart.back()), 0);
        std::vector<int> fill(myStart.begin(), myStart.end() - 1);
        for (size_t ti = 0; ti < tris.size(); ti++) {
            const GU_LODTriangle &t = tris[ti];
            for (int k = 0; k < 3; k++)
                // A point used twice by a degenerate triangle lists it once.
                if (t.p[k] >= 0 && t.p[k] < points && (k == 0 || t.p[k] != t.p[0]) &&
                    (k < 2 || t.p[2] != t.p[1]))
                    myList[size_t(fill[size_t(t.p[k])]++)] = int(ti);
            if (matOffset >= 0 && t.prim >= 0 && unsigned(t.prim) < gdp.numPrimitives())
                myMat[ti] = *gdp.primitive(unsigned(t.prim))->getData().intAt(matOffset);
        }
        // fill now holds the end of each point's list.
        myEnd = std::move(fill);
    }

    // An unused triangle of point a that holds the edge (a, b) and has the
    // material mat; -1 when none.
    int find(int a, int b, int mat) const
    {
        if (a < 0 || size_t(a) >= myEnd.size())
            return -1;
        for (int i = myStart[size_t(a)]; i < myEnd[size_t(a)]; i++) {
            const int ti = myList[size_t(i)];
            const GU_LODTriangle &t = myTris[size_t(ti)];
            if (!myUsed[size_t(ti)] && myMat[size_t(ti)] == mat && distinct(t) && contains(t, b))
                return ti;
        }
        return -1;
    }

    void build(std::vector<GU_LODStrip> &strips)
    {
        std::deque<int32_t> s;
        for (size_t ti = 0; ti < myTris.size(); ti++) {
            if (myUsed[ti])
                continue;
            const GU_LODTriangle &t = myTris[ti];
            const int mat = myMat[ti];
            myUsed[ti] = 1;
            s.assign({t.p[0], t.p[2], t.p[1]});
            if (distinct(t)) {
                // The first edge that has a neighbour becomes the strip's
                // last two points, so that the forward walk crosses it. The
                // start is rotated by r + 2, r, r + 1: the rotation by
                // 2 - r, 3 - r, 4 - r leaves another edge last, so the walk
                // would miss the neighbour (a quad would give two strips).
                for (int r = 0; r < 3; r++)
                    if (find(s[size_t(r)], s[size_t((r + 1) % 3)], mat) >= 0) {
                        const int32_t a = s[size_t((r + 2) % 3)], b = s[size_t(r)],
                                      c = s[size_t((r + 1) % 3)];
                        s.assign({a, b, c});
                        break;
                    }
                // Backwards from the front edge.
                int inserted = 0;
                for (int u; (u = find(s[1], s[0], mat)) >= 0; inserted++) {
                    myUsed[size_t(u)] = 1;
                    s.push_front(third(myTris[size_t(u)], s[0], s[1]));
                }
                // An odd number of points in front would turn the rest over.
                if (inserted % 2)
                    s.push_front(s[0]);
                // Forwards from the back edge.
                for (size_t k = s.size() - 2;; k++) {
                    const int u = find(s[k], s[k + 1], mat);
                    if (u < 0)
                        break;
                    myUsed[size_t(u)] = 1;
                    s.push_back(third(myTris[size_t(u)], s[k], s[k + 1]));
                }
            }
            strips.emplace_back();
            strips.back().prim = t.prim;
            strips.back().points.assign(s.begin(), s.end());
        }
        // Each new strip went to the head of the list.
        std::reverse(strips.begin(), strips.end());
    }

private:
    const std::vector<GU_LODTriangle> &myTris;
    std::vector<char> myUsed;
    std::vector<int> myMat;
    std::vector<int> myStart, myEnd, myList;
};

} // namespace GU_LODWork

using namespace GU_LODWork;

double GU_LODMeshCache::buildBytes(double points, double triangles)
{
    // Every collapse removes a point, so there are at most as many records
    // and merged nodes as points.
    return (1.0 + MAX_REDUCED_LEVELS) * triangles * sizeof(GU_LODTriangle) +
           2.0 * points * sizeof(Node) + points * sizeof(GU_PRCollapse);
}

void GU_LODMeshCache::dropLevels()
{
    myLevels.clear();
    setCurrentLevel(-1);
}

GU_LODBuildResult GU_LODMeshCache::build(const GU_LODParms &parms)
{
    if (!isDirty())
        return GU_LOD_BUILT;
    dropLevels();
    myDetail = parms.gdp;
    myNoPadding = parms.noPadding;
    distanceScale = parms.distance * parms.distance;
    center = UT_Vector3(0, 0, 0);
    radius = 0.0f;
    myFlags &= ~0xfu;
    if (!myDetail)
        return GU_LOD_BUILT;
    GU_Detail &gdp = *myDetail;
    const int npoints = int(gdp.numPoints());

    // The first level: every closed triangle in primitive order.
    std::vector<int32_t> triPrims;
    for (unsigned i = 0; i < gdp.numPrimitives(); i++)
        if (isTriangle(gdp.primitive(i)))
            triPrims.push_back(int32_t(i));
    const int total = int(triPrims.size());
    const double bytes = buildBytes(npoints, total);
    if (!UT_MemoryBudget::allows(bytes))
        return GU_LOD_OVER_BUDGET;

    GU_PRHistory history;
    GU_PolyReduceParms reduce;
    reduce.interrupt = parms.interrupt;
    reduce.usePercentage = 1;
    reduce.percentage = parms.minPercent;
    reduce.preventInversion = 1;
    reduce.borderWeight = parms.borderWeight;
    reduce.lengthWeight = parms.lengthWeight;
    reduce.keepEdges = 0;
    reduce.useOriginalPoints = 1;
    reduce.modifyDetail = 0;
    reduce.history = &history;
    gdp.polyReduce(reduce, nullptr);

    const int nodeCount = std::max(reduce.outNextId, npoints);
    std::vector<Node> nodes(static_cast<size_t>(nodeCount));
    // The sphere grows point by point, in point order: the drawing code
    // measures its viewing distance from this sphere.
    UT_BoundingSphere sphere;
    sphere.reset(0);
    for (int i = 0; i < npoints; i++) {
        Node &n = nodes[size_t(i)];
        const UT_Vector4 &p = gdp.point(unsigned(i))->getPos();
        n.pos[0] = p.x();
        n.pos[1] = p.y();
        n.pos[2] = p.z();
        n.level = 0;
        n.point = i;
        sphere.addPoint(UT_Vector3(p.x(), p.y(), p.z()));
    }
    if (npoints > 0) {
        center = sphere.center;
        radius = std::max(sphere.radius, 0.0f);
    }

    auto first = std::make_unique<GU_LODLevel>();
    first->percentage = 100.0f;
    first->triangles.resize(size_t(total));
    for (int ti = 0; ti < total; ti++) {
        GU_LODTriangle &t = first->triangles[size_t(ti)];
        const GEO_Primitive *prim = gdp.primitive(unsigned(triPrims[size_t(ti)]));
        for (int k = 0; k < 3; k++)
            t.p[k] = int32_t(prim->getVertex(unsigned(k)).getPt()->getNum());
        t.prim = triPrims[size_t(ti)];
    }
    first->count = total;
    myLevels.push_back(std::move(first));

    // Replay the collapses, cutting a level each time the live count falls
    // below the step's share of the level before.
    size_t h = 0;
    int live = total;
    for (int L = 0; h < history.size() && myLevels.back()->percentage > parms.minPercent &&
                    live > MIN_LIVE_TRIANGLES && L < MAX_REDUCED_LEVELS;
         L++) {
        const GU_LODLevel &cur = *myLevels.back();
        const double share = double(cur.percentage) * parms.stepPercent * 0.01;
        while (h < history.size()) {
            const GU_PRCollapse &c = history[h++];
            // Ids come fresh and in order; a record that breaks that (or
            // names a point outside the detail) is passed over.
            if (c.idNew >= nodeCount || c.idA < 0 || c.idB < 0 || c.idA >= c.idNew ||
                c.idB >= c.idNew || c.targetPoint < 0 || c.targetPoint >= npoints ||
                nodes[size_t(c.idA)].point < 0 || nodes[size_t(c.idB)].point < 0)
                continue;
            Node &m = nodes[size_t(c.idNew)];
            std::copy(c.pos, c.pos + 3, m.pos);
            m.level = L + 1;
            m.point = c.targetPoint;
            nodes[size_t(c.idA)].parent = c.idNew;
            nodes[size_t(c.idB)].parent = c.idNew;
            live -= c.removed;
            if (double(live) * 100.0 / total < share)
                break;
        }
        auto next = std::make_unique<GU_LODLevel>();
        next->percentage = float(double(live) * 100.0 / total);
        next->triangles.reserve(cur.triangles.size());
        for (const GU_LODTriangle &t : cur.triangles) {
            GU_LODTriangle m = t;
            bool changed = false;
            for (int k = 0; k < 3; k++) {
                m.p[k] = ancestor(nodes, t.p[k]);
                changed = changed || m.p[k] != t.p[k];
            }
            if (!changed || distinct(m))
                next->triangles.push_back(m);
        }
        next->count = int32_t(next->triangles.size());
        myLevels.push_back(std::move(next));
    }

    // Every level in input point numbers.
    for (size_t i = 1; i < myLevels.size(); i++)
        for (GU_LODTriangle &t : myLevels[i]->triangles)
            for (int k = 0; k < 3; k++)
                t.p[k] = nodes[size_t(t.p[k])].point;

    if (!myNoPadding) {
        size_t i = 0;
        for (int k = 0; k < MAX_PADDING_STEPS && myLevels[i]->percentage > parms.minPercent; k++) {
            if (i + 1 == myLevels.size()) {
                const GU_LODLevel &last = *myLevels[i];
                auto pad = std::make_unique<GU_LODLevel>();
                pad->percentage = parms.stepPercent * last.percentage * 0.01f;
                pad->count = last.count;
                pad->shared = &last.pieces();
                myLevels.push_back(std::move(pad));
            }
            i++;
        }
    }
    return GU_LOD_BUILT;
}

void GU_LODMeshCache::buildStrips()
{
    if (!myDetail || myDetail->findDiffuseAttribute(GEO_PRIMITIVE_DICT) >= 0)
        return;
    const GU_Detail &gdp = *myDetail;
    const int mat = gdp.findMaterialAttribute(GEO_PRIMITIVE_DICT);
    for (std::unique_ptr<GU_LODLevel> &level : myLevels) {
        if (level->shared)
            continue;
        level->strips.clear();
        Stripper(level->triangles, int(gdp.numPoints()), gdp, mat).build(level->strips);
        // From now on the level is drawn from its strips.
        level->triangles.clear();
        level->triangles.shrink_to_fit();
    }
}
