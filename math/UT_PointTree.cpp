#include "math/UT_PointTree.h"

namespace {

// Squared distance from p to the box (0 inside), accumulated in double and
// rounded to float as the box class does.
inline float boxDistance2(const float *lo, const float *hi, const float *p)
{
    double sum = 0;
    for (int a = 0; a < 3; a++) {
        float l = lo[a] - p[a], h = p[a] - hi[a];
        double g = double(l > 0 ? l : 0.0f) + (h > 0 ? h : 0.0f);
        sum += g * g;
    }
    return float(sum);
}

inline float pointDistance2(const float *a, const float *b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

inline float centreOf(float lo, float hi)
{
    return (lo + hi) * 0.5f;
}

} // namespace

UT_PointTree::UT_PointTree() : myBounds(0, 0, 0, 0, 0, 0), myLeafSize(0) {}

UT_PointTree::~UT_PointTree()
{
    clear();
}

void UT_PointTree::clear()
{
    std::vector<Node>().swap(myNodes);
    std::vector<Box>().swap(myShrinkBoxes);
    std::vector<void *>().swap(myItems);
    std::vector<Entry>().swap(myPoints);
}

int UT_PointTree::getRootKind() const
{
    return myNodes.empty() ? -1 : myNodes[0].kind;
}

int UT_PointTree::build(const UT_PtrArray &items,
                        const UT_ValArray<UT_Vector3> &points, int leafSize)
{
    clear();
    unsigned n = items.count();
    if (n < 1)
        return -1;
    if (n != points.count())
        return -2;

    myBounds.initBounds(points[0]);
    for (unsigned i = 1; i < n; i++)
        myBounds.enlargeBounds(points[i]);
    myLeafSize = leafSize;

    myItems.resize(n);
    myPoints.resize(n);
    for (unsigned i = 0; i < n; i++) {
        myItems[i] = items[i];
        myPoints[i] = Entry{{points[i].x(), points[i].y(), points[i].z()}};
    }
    Box box{{myBounds.xmin, myBounds.ymin, myBounds.zmin},
            {myBounds.xmax, myBounds.ymax, myBounds.zmax}};
    std::vector<Scratch> scratch;
    myNodes.reserve(size_t(n / (leafSize > 0 ? leafSize : 1)) * 2 + 1);
    buildNode(box, 0, int(n), 0, scratch);
    return 0;
}

// Builds the node for entries first..first+count-1, reordering them in
// place so that every leaf's entries are contiguous and keep their input
// order. Returns the node's index.
int UT_PointTree::buildNode(const Box &box, int first, int count, int shrunk,
                            std::vector<Scratch> &scratch)
{
    int index = int(myNodes.size());
    myNodes.push_back(Node{KIND_LEAF, first, count});
    if (count <= myLeafSize)
        return index;

    // Balance of each axis: the smaller side of the centre split; an axis
    // wins only with a strictly larger balance, and at least 1.
    int bestAxis = -1, bestBalance = 0;
    float centre[3];
    for (int a = 0; a < 3; a++) {
        centre[a] = centreOf(box.lo[a], box.hi[a]);
        int below = 0;
        for (int i = first; i < first + count; i++)
            below += myPoints[i].p[a] < centre[a];
        int balance = below < count - below ? below : count - below;
        if (balance > bestBalance) {
            bestBalance = balance;
            bestAxis = a;
        }
    }

    if (bestAxis < 0) {
        if (shrunk)
            return index; // a leaf of all entries, however many
        Box tight;
        for (int a = 0; a < 3; a++)
            tight.lo[a] = tight.hi[a] = myPoints[first].p[a];
        for (int i = first + 1; i < first + count; i++)
            for (int a = 0; a < 3; a++) {
                float v = myPoints[i].p[a];
                if (v < tight.lo[a])
                    tight.lo[a] = v;
                else if (v > tight.hi[a])
                    tight.hi[a] = v;
            }
        int boxIndex = int(myShrinkBoxes.size());
        myShrinkBoxes.push_back(tight);
        int child = buildNode(tight, first, count, 1, scratch);
        myNodes[index] = Node{KIND_SHRINK, child, boxIndex};
        return index;
    }

    // Stable partition: the entries below the centre move down in order;
    // the others are saved and put back after them in order.
    int a = bestAxis;
    float c = centre[a];
    scratch.clear();
    int w = first;
    for (int i = first; i < first + count; i++) {
        if (myPoints[i].p[a] < c) {
            myPoints[w] = myPoints[i];
            myItems[w] = myItems[i];
            w++;
        } else {
            scratch.push_back(Scratch{myPoints[i], myItems[i]});
        }
    }
    for (size_t k = 0; k < scratch.size(); k++) {
        myPoints[w + int(k)] = scratch[k].point;
        myItems[w + int(k)] = scratch[k].item;
    }

    Box lbox = box, rbox = box;
    lbox.hi[a] = c;
    rbox.lo[a] = c;
    int left = buildNode(lbox, first, w - first, 0, scratch);
    int right = buildNode(rbox, w, first + count - w, 0, scratch);
    myNodes[index] = Node{a, left, right};
    return index;
}

void UT_PointTree::searchClosest(int node, const Box &box, const float *p,
                                 float &limit, Filter filter, void *data,
                                 int &bestIndex) const
{
    const Node &nd = myNodes[node];
    switch (nd.kind) {
    case KIND_LEAF: {
        const Entry *pts = myPoints.data();
        for (int i = nd.a, e = nd.a + nd.b; i < e; i++) {
            float d2 = pointDistance2(pts[i].p, p);
            if (d2 < limit && (!filter || filter(myItems[i], data))) {
                limit = d2;
                bestIndex = i;
            }
        }
        return;
    }
    case KIND_SHRINK: {
        const Box &sb = myShrinkBoxes[nd.b];
        if (boxDistance2(sb.lo, sb.hi, p) < limit)
            searchClosest(nd.a, sb, p, limit, filter, data, bestIndex);
        return;
    }
    default: {
        int a = nd.kind;
        float c = centreOf(box.lo[a], box.hi[a]);
        Box lbox = box, rbox = box;
        lbox.hi[a] = c;
        rbox.lo[a] = c;
        if (p[a] < c) {
            if (boxDistance2(lbox.lo, lbox.hi, p) < limit)
                searchClosest(nd.a, lbox, p, limit, filter, data, bestIndex);
            if (boxDistance2(rbox.lo, rbox.hi, p) < limit)
                searchClosest(nd.b, rbox, p, limit, filter, data, bestIndex);
        } else {
            if (boxDistance2(rbox.lo, rbox.hi, p) < limit)
                searchClosest(nd.b, rbox, p, limit, filter, data, bestIndex);
            if (boxDistance2(lbox.lo, lbox.hi, p) < limit)
                searchClosest(nd.a, lbox, p, limit, filter, data, bestIndex);
        }
        return;
    }
    }
}

void *UT_PointTree::findClosest(const UT_Vector3 &p, float maxDist,
                                Filter filter, void *data, int *found) const
{
    if (found)
        *found = 0;
    if (myNodes.empty())
        return nullptr;
    const float q[3] = {p.x(), p.y(), p.z()};
    float limit = maxDist * maxDist;
    int bestIndex = -1;
    Box box{{myBounds.xmin, myBounds.ymin, myBounds.zmin},
            {myBounds.xmax, myBounds.ymax, myBounds.zmax}};
    // The root is searched without a box test, as every node's children
    // are tested by their parent.
    searchClosest(0, box, q, limit, filter, data, bestIndex);
    if (bestIndex < 0)
        return nullptr;
    if (found)
        *found = 1;
    return myItems[bestIndex];
}

void UT_PointTree::searchAll(int node, const Box &box, const float *p,
                             float limit, UT_PtrArray &out, int &n) const
{
    const Node &nd = myNodes[node];
    switch (nd.kind) {
    case KIND_LEAF:
        for (int i = nd.a, e = nd.a + nd.b; i < e; i++)
            if (pointDistance2(myPoints[i].p, p) < limit) {
                out.append(myItems[i]);
                n++;
            }
        return;
    case KIND_SHRINK: {
        const Box &sb = myShrinkBoxes[nd.b];
        if (boxDistance2(sb.lo, sb.hi, p) < limit)
            searchAll(nd.a, sb, p, limit, out, n);
        return;
    }
    default: {
        int a = nd.kind;
        float c = centreOf(box.lo[a], box.hi[a]);
        Box lbox = box, rbox = box;
        lbox.hi[a] = c;
        rbox.lo[a] = c;
        if (boxDistance2(lbox.lo, lbox.hi, p) < limit)
            searchAll(nd.a, lbox, p, limit, out, n);
        if (boxDistance2(rbox.lo, rbox.hi, p) < limit)
            searchAll(nd.b, rbox, p, limit, out, n);
        return;
    }
    }
}

int UT_PointTree::findAll(const UT_Vector3 &p, float radius,
                          UT_PtrArray &out) const
{
    if (myNodes.empty())
        return 0;
    const float q[3] = {p.x(), p.y(), p.z()};
    int n = 0;
    Box box{{myBounds.xmin, myBounds.ymin, myBounds.zmin},
            {myBounds.xmax, myBounds.ymax, myBounds.zmax}};
    searchAll(0, box, q, radius * radius, out, n);
    return n;
}
