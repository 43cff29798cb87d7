// The kd-tree index of a density tree's leaves for ray queries.
#include "geo/GEO_MetaNode.h"

namespace {

const int MAX_DEPTH = 15;
const float THIN = 0.001f;
// Leaves straddling splits are listed in both halves; over this many
// references per leaf (plus a little) the cells stop splitting, so that a
// crowd of overlapping leaves cannot multiply the index's size (bounded by
// depth alone, one leaf could be listed 2^15 times).
const long BUDGET_PER_LEAF = 16;
const long BUDGET_EXTRA = 4096;

float lowOf(const UT_BoundingBox &b, int a) { return b.bound(2 * a); }
float highOf(const UT_BoundingBox &b, int a) { return b.bound(2 * a + 1); }

} // namespace

// -- Cells ------------------------------------------------------------------------------------

GEO_MetaKdNode::~GEO_MetaKdNode()
{
    // Tear the halves down without deep recursion.
    std::vector<std::unique_ptr<GEO_MetaKdNode>> pending;
    if (left)
        pending.push_back(std::move(left));
    if (right)
        pending.push_back(std::move(right));
    while (!pending.empty()) {
        std::unique_ptr<GEO_MetaKdNode> n = std::move(pending.back());
        pending.pop_back();
        if (n->left)
            pending.push_back(std::move(n->left));
        if (n->right)
            pending.push_back(std::move(n->right));
    }
}

int
GEO_MetaKdNode::chooseAxis(const UT_BoundingBox &box, const std::vector<GEO_MetaLeaf *> &items,
                           unsigned minCount)
{
    float extent[3];
    int thin = 0;
    for (int a = 0; a < 3; a++) {
        extent[a] = highOf(box, a) - lowOf(box, a);
        if (extent[a] < THIN) {
            extent[a] = 0;
            thin++;
        }
    }
    if (thin == 3)
        return 666;
    unsigned count[3];
    float score[3];
    for (int a = 0; a < 3; a++) {
        float mid = (highOf(box, a) + lowOf(box, a)) * 0.5f;
        count[a] = 0;
        for (const GEO_MetaLeaf *l : items)
            if (lowOf(l->bounds(), a) > mid || highOf(l->bounds(), a) < mid)
                count[a]++;
        score[a] = float(count[a]) * extent[a];
    }
    int best = score[0] <= score[1] ? 1 : 0;
    if (score[2] > score[best])
        best = 2;
    return count[best] < minCount ? 666 : best;
}

void
GEO_MetaKdNode::build(GEO_MetaKdNode *node, const std::vector<GEO_MetaLeaf *> &items,
                      unsigned minCount, int depth, long &budget)
{
    int axis = 666;
    if (items.size() > minCount && depth < MAX_DEPTH && budget > long(items.size()))
        axis = chooseAxis(node->box, items, minCount);
    if (axis > 2) {
        node->items = items;
        node->axis = 666;
        budget -= long(items.size());
        return;
    }
    node->axis = axis;
    node->split = (lowOf(node->box, axis) + highOf(node->box, axis)) * 0.5f;
    node->left = std::make_unique<GEO_MetaKdNode>();
    node->right = std::make_unique<GEO_MetaKdNode>();
    node->left->box = node->box;
    node->right->box = node->box;
    node->left->box.bound(2 * axis + 1) = node->split;
    node->right->box.bound(2 * axis) = node->split;
    std::vector<GEO_MetaLeaf *> low, high;
    for (GEO_MetaLeaf *l : items) {
        if (lowOf(l->bounds(), axis) <= node->split)
            low.push_back(l);
        if (highOf(l->bounds(), axis) >= node->split)
            high.push_back(l);
    }
    build(node->left.get(), low, minCount, depth + 1, budget);
    build(node->right.get(), high, minCount, depth + 1, budget);
}

// -- Index ------------------------------------------------------------------------------------

GEO_MetaIndex::GEO_MetaIndex() : myMinCount(15)
{
    myStack.reserve(16);
}

GEO_MetaIndex::GEO_MetaIndex(GEO_MetaNode &n) : myMinCount(1)
{
    myStack.reserve(16);
    n.gatherLeaves(myLeaves);
    if (myLeaves.empty())
        return;
    myBounds = myLeaves[0]->bounds();
    for (size_t k = 1; k < myLeaves.size(); k++)
        myBounds.enlargeBounds(myLeaves[k]->bounds());
    rebuild();
}

GEO_MetaIndex::~GEO_MetaIndex() = default;

GEO_MetaNode *
GEO_MetaIndex::clone() const
{
    // The same leaves and the same cell size, with a kd-tree of its own.
    // Not an index built over this index: that one would list this index
    // as its only leaf, without holding a reference to it, and would read
    // freed memory once this index is destroyed (the node's next
    // buildIndex, or the node itself going away).
    auto *copy = new GEO_MetaIndex;
    copy->myMinCount = myMinCount;
    copy->myLeaves = myLeaves;
    copy->myBounds = myBounds;
    copy->rebuild();
    return copy;
}

void
GEO_MetaIndex::addLeaf(GEO_MetaLeaf *leaf)
{
    if (!leaf)
        return;
    if (myLeaves.empty())
        myBounds = leaf->bounds();
    else
        myBounds.enlargeBounds(leaf->bounds());
    myLeaves.push_back(leaf);
}

int
GEO_MetaIndex::rebuild()
{
    if (myLeaves.empty())
        return 0;
    myRoot = std::make_unique<GEO_MetaKdNode>();
    myRoot->box = myBounds;
    long budget = long(myLeaves.size()) * BUDGET_PER_LEAF + BUDGET_EXTRA;
    GEO_MetaKdNode::build(myRoot.get(), myLeaves, myMinCount, 0, budget);
    return 1;
}

void
GEO_MetaIndex::collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events)
{
    if (!myRoot && !rebuild())
        return;
    UT_Vector2 clip;
    if (!GEO_MetaRay::boxInterval(ray, myRoot->box, clip))
        return;
    float inv[3];
    for (int a = 0; a < 3; a++)
        inv[a] = 1.0f / ray.direction[a];
    float tnear = clip.x(), tfar = clip.y();
    GEO_MetaKdNode *node = myRoot.get();
    myStack.clear();
    myStack.push_back({nullptr, 0, 0});
    while (node) {
        // Front to back: the near half first, the far half stacked when
        // the stretch crosses the split.
        while (node->left) {
            int a = node->axis;
            float d = node->split - ray.origin[a];
            if (d == 0) {
                node = inv[a] <= 0 ? node->left.get() : node->right.get();
                continue;
            }
            float ts = d * inv[a];
            if (ts <= 0 || ts > tfar) {
                node = d >= 0 ? node->left.get() : node->right.get();
            } else if (ts < tnear) {
                node = d < 0 ? node->left.get() : node->right.get();
            } else {
                // The stack grows in steps of 8 records.
                if (myStack.size() == myStack.capacity())
                    myStack.reserve(myStack.capacity() + 8);
                if (d <= 0) {
                    myStack.push_back({node->left.get(), ts, tfar});
                    node = node->right.get();
                } else {
                    myStack.push_back({node->right.get(), ts, tfar});
                    node = node->left.get();
                }
                tfar = ts;
            }
        }
        // The stretch's box; each leaf overlapping it adds its events once
        // per ray.
        UT_Vector3 p0 = ray.origin + ray.direction * tnear;
        UT_Vector3 p1 = ray.origin + ray.direction * tfar;
        UT_BoundingBox stretch(p0, p0);
        stretch.enlargeBounds(p1);
        for (size_t k = node->items.size(); k-- > 0;) {
            GEO_MetaLeaf *item = node->items[k];
            if (item->visitedBy(ray))
                continue;
            const UT_BoundingBox &b = item->bounds();
            if (b.xmin <= stretch.xmax && stretch.xmin <= b.xmax && b.ymin <= stretch.ymax &&
                stretch.ymin <= b.ymax && b.zmin <= stretch.zmax && stretch.zmin <= b.zmax) {
                item->markVisited(ray);
                item->collectRayEvents(ray, events);
            }
        }
        StackEntry top = myStack.back();
        myStack.pop_back();
        node = top.node;
        tnear = top.tnear;
        tfar = top.tfar;
    }
}
