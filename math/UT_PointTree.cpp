#include "math/UT_PointTree.h"

#include <memory>

namespace {

// Squared distance from p to a point of the tree, in single precision.
inline float pointDistance2(const float *a, const UT_Vector3 &b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The box operations are called by class so that the searches' inner
// loops need no virtual dispatch.
inline float boxDistance2(const UT_BoundingBox &box, const UT_Vector3 &p)
{
    return box.UT_BoundingBox::distance2(p);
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
    std::vector<UT_BoundingBox>().swap(myShrinkBoxes);
    std::vector<void *>().swap(myItems);
    myPoints.reset();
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

    // The tree is built over records of a point and its input index
    // (stable partitions keep input order within every node); they stay as
    // the tree's points, in leaf order, and the items are then copied once
    // in the same order.
    myPoints.reset(new Work[n]);
    std::unique_ptr<Work[]> scratch(new Work[n]);
    for (unsigned i = 0; i < n; i++) {
        const UT_Vector3 &pt = points[i];
        myPoints[i] = Work{{pt.x(), pt.y(), pt.z()}, i};
    }
    BuildState st{myPoints.get(), scratch.get()};
    myNodes.reserve(size_t(n / unsigned(leafSize > 1 ? leafSize : 1)) * 2 + 1);
    buildNode(st, myBounds, 0, int(n), 0);

    myItems.reserve(n);
    for (unsigned i = 0; i < n; i++)
        myItems.push_back(items[myPoints[i].index]);
    return 0;
}

// Builds the node for the working records first .. first+count-1, reordering
// that range so that every leaf's entries are contiguous and keep their
// input order. Returns the node's index.
int UT_PointTree::buildNode(BuildState &st, const UT_BoundingBox &box,
                            int first, int count, int shrunk)
{
    int index = int(myNodes.size());
    myNodes.push_back(Node{KIND_LEAF, first, count});
    if (count <= myLeafSize)
        return index;

    Work *pts = st.work;

    // Balance of each axis: the smaller side of the centre split; an axis
    // wins only with a strictly larger balance, and at least 1.
    float centre[3];
    for (int a = 0; a < 3; a++)
        centre[a] = box.center(a);
    int below[3] = {0, 0, 0};
    for (int i = first, e = first + count; i < e; i++) {
        const float *q = pts[i].p;
        below[0] += q[0] < centre[0];
        below[1] += q[1] < centre[1];
        below[2] += q[2] < centre[2];
    }
    int bestAxis = -1, bestBalance = 0;
    for (int a = 0; a < 3; a++) {
        int balance = below[a] < count - below[a] ? below[a] : count - below[a];
        if (balance > bestBalance) {
            bestBalance = balance;
            bestAxis = a;
        }
    }

    if (bestAxis < 0) {
        if (shrunk)
            return index; // a leaf of all entries, however many
        UT_BoundingBox tight;
        const float *q = pts[first].p;
        tight.UT_BoundingBox::initBounds(q[0], q[1], q[2]);
        for (int i = first + 1; i < first + count; i++) {
            q = pts[i].p;
            tight.UT_BoundingBox::enlargeBounds(q[0], q[1], q[2]);
        }
        int boxIndex = int(myShrinkBoxes.size());
        myShrinkBoxes.push_back(tight);
        int child = buildNode(st, tight, first, count, 1);
        myNodes[size_t(index)] = Node{KIND_SHRINK, child, boxIndex};
        return index;
    }

    // Stable partition: the entries below the centre move down in order;
    // the others are set aside and put back after them in order.
    int a = bestAxis;
    float c = centre[a];
    Work *saved = st.scratch;
    int nSaved = 0;
    int w = first;
    // Both destinations are written and one count moves on, which keeps
    // the loop free of unpredictable branches.
    for (int i = first, e = first + count; i < e; i++) {
        Work k = pts[i];
        int lower = k.p[a] < c;
        pts[w] = k;
        saved[nSaved] = k;
        w += lower;
        nSaved += 1 - lower;
    }
    for (int k = 0; k < nSaved; k++)
        pts[w + k] = saved[k];

    UT_BoundingBox lbox = box, rbox = box;
    lbox.bound(2 * a + 1) = c;
    rbox.bound(2 * a) = c;
    int left = buildNode(st, lbox, first, w - first, 0);
    int right = buildNode(st, rbox, w, first + count - w, 0);
    myNodes[size_t(index)] = Node{a, left, right};
    return index;
}

// box is the box of the node being searched (narrowed while descending and
// put back on the way up).
void UT_PointTree::searchClosest(int node, UT_BoundingBox &box,
                                 const UT_Vector3 &p, float &limit,
                                 Filter filter, void *data,
                                 int &bestIndex) const
{
    const Node &nd = myNodes[node];
    if (nd.kind == KIND_LEAF) {
        const Work *pts = myPoints.get();
        __builtin_prefetch(&pts[nd.a + nd.b - 1]);
        for (int i = nd.a, e = nd.a + nd.b; i < e; i++) {
            float d2 = pointDistance2(pts[i].p, p);
            if (d2 < limit && (!filter || filter(myItems[i], data))) {
                limit = d2;
                bestIndex = i;
            }
        }
        return;
    }
    if (nd.kind == KIND_SHRINK) {
        const UT_BoundingBox &sb = myShrinkBoxes[size_t(nd.b)];
        if (boxDistance2(sb, p) < limit) {
            UT_BoundingBox copy = sb;
            searchClosest(nd.a, copy, p, limit, filter, data, bestIndex);
        }
        return;
    }
    int a = nd.kind;
    float c = box.center(a);
    int nearLeft = p[a] < c;
    // The child on p's side has the same distance from p as this node's
    // box (narrowing the far bound of the axis p lies before changes
    // nothing), and this node was entered only below the limit, which has
    // not changed since; so only the far child needs the test.
    // The far child is read after the near subtree; ask for it now.
    __builtin_prefetch(&myNodes[size_t(nearLeft ? nd.b : nd.a)]);
    {
        float &bound = box.bound(nearLeft ? 2 * a + 1 : 2 * a);
        float old = bound;
        bound = c;
        searchClosest(nearLeft ? nd.a : nd.b, box, p, limit, filter, data,
                      bestIndex);
        bound = old;
    }
    float &bound = box.bound(nearLeft ? 2 * a : 2 * a + 1);
    float old = bound;
    bound = c;
    if (boxDistance2(box, p) < limit)
        searchClosest(nearLeft ? nd.b : nd.a, box, p, limit, filter, data,
                      bestIndex);
    bound = old;
}

void *UT_PointTree::findClosest(const UT_Vector3 &p, float maxDist,
                                Filter filter, void *data, int *found) const
{
    if (found)
        *found = 0;
    if (myNodes.empty())
        return nullptr;
    float limit = maxDist * maxDist;
    int bestIndex = -1;
    UT_BoundingBox box = myBounds;
    // Every node below is entered only when its box is nearer than the
    // limit; the root's box gets the same test unless it is a leaf (whose
    // points are always looked at).
    if (myNodes[0].kind == KIND_LEAF || boxDistance2(box, p) < limit)
        searchClosest(0, box, p, limit, filter, data, bestIndex);
    if (bestIndex < 0)
        return nullptr;
    if (found)
        *found = 1;
    return myItems[bestIndex];
}

void UT_PointTree::searchAll(int node, const UT_BoundingBox &box,
                             const UT_Vector3 &p, float limit,
                             UT_PtrArray &out, int &n) const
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
        const UT_BoundingBox &sb = myShrinkBoxes[size_t(nd.b)];
        if (boxDistance2(sb, p) < limit)
            searchAll(nd.a, sb, p, limit, out, n);
        return;
    }
    default: {
        int a = nd.kind;
        float c = box.center(a);
        UT_BoundingBox lbox = box, rbox = box;
        lbox.bound(2 * a + 1) = c;
        rbox.bound(2 * a) = c;
        if (boxDistance2(lbox, p) < limit)
            searchAll(nd.a, lbox, p, limit, out, n);
        if (boxDistance2(rbox, p) < limit)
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
    int n = 0;
    searchAll(0, myBounds, p, radius * radius, out, n);
    return n;
}
