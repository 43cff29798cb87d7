// Spatial tree over a fixed set of points, each paired with an opaque
// pointer-sized item: the nearest item to a query point (within a distance
// and subject to a filter) and every item within a radius.
//
// Split nodes halve their box at its centre on one axis (the box of every
// node is derived while descending); a shrink node replaces the box by the
// tight bounds of its points; leaves hold copies of the items and points in
// input order. The tree keeps copies, so the input arrays may change after
// build.
#pragma once

#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"
#include "util/UT_PtrArray.h"
#include "util/UT_ValArray.h"

#include <memory>
#include <vector>

class UT_PointTree {
public:
    typedef int (*Filter)(void *item, void *data);

    UT_PointTree();
    virtual ~UT_PointTree();
    UT_PointTree(const UT_PointTree &) = delete;
    UT_PointTree &operator=(const UT_PointTree &) = delete;

    // Replaces the tree; point i belongs to item i. 0 on success, -1 when
    // there are no items, -2 when the arrays differ in length (the old tree
    // is gone either way).
    int build(const UT_PtrArray &items, const UT_ValArray<UT_Vector3> &points,
              int leafSize);

    // The item whose point is nearest to p at a distance strictly below
    // maxDist and that filter accepts (every item when filter is null).
    // Among equal distances the point met first wins. Null when nothing
    // qualifies; since an item may itself be null (point number 0), found,
    // when given, receives 1 when an item was found and 0 otherwise.
    void *findClosest(const UT_Vector3 &p, float maxDist, Filter filter,
                      void *data, int *found = nullptr) const;

    // Appends every item whose point lies strictly within radius of p, in
    // tree order; returns how many were appended.
    int findAll(const UT_Vector3 &p, float radius, UT_PtrArray &out) const;

    // Frees all nodes; the tree becomes empty.
    void clear();

    int isEmpty() const { return myNodes.empty(); }
    const UT_BoundingBox &getBounds() const { return myBounds; }
    int getLeafSize() const { return myLeafSize; }

    // Shape of the built tree, for checks: the kind of the root (0, 1, 2
    // split axis, 4 shrink, 5 leaf; -1 when empty) and the number of nodes.
    int getRootKind() const;
    int getNodeCount() const { return int(myNodes.size()); }

    enum { KIND_SPLIT_X = 0, KIND_SPLIT_Y = 1, KIND_SPLIT_Z = 2,
           KIND_SHRINK = 4, KIND_LEAF = 5 };

private:
    // kind as above. Split: a = left child, b = right child. Shrink: a =
    // child, b = index into myShrinkBoxes. Leaf: a = first entry, b = count.
    struct Node {
        int kind;
        int a;
        int b;
    };

    struct Work {
        float p[3];
        unsigned index;
    };
    struct BuildState {
        Work *work;
        Work *scratch;
    };

    int buildNode(BuildState &st, const UT_BoundingBox &box, int first,
                  int count, int shrunk);
    void searchClosest(int node, UT_BoundingBox &box, const UT_Vector3 &p,
                       float &limit, Filter filter, void *data,
                       int &bestIndex) const;
    void searchAll(int node, const UT_BoundingBox &box, const UT_Vector3 &p,
                   float limit, UT_PtrArray &out, int &n) const;

    std::vector<Node> myNodes;
    std::vector<UT_BoundingBox> myShrinkBoxes;
    // Items and points in leaf order; leaves address ranges of these.
    std::vector<void *> myItems;
    // Points in leaf order, each with its input index.
    std::unique_ptr<Work[]> myPoints;
    UT_BoundingBox myBounds;
    int myLeafSize;
};
