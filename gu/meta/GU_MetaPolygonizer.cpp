/*
 * Sorts a detail's metaballs into clusters whose boxes are parted, and polygonises metaballs by
 * giving GU_Polygonizer's layer sweep its field and hooks. The constructor gathers the metaballs
 * as records ordered by lowest z. As z rises, layerStart subtracts the records' densities from the
 * samples they reach and chains the records to those samples, so that edge searches, centre tests
 * and attribute blending visit only the records found through myCorners. layerDone hands the
 * chains back to a shared node pool. A sample holds 1 minus the summed density, so positive means
 * outside the metaballs. An object serves one sweep, as its place in the records is not rewound.
 */
#include "gu/meta/GU_MetaPolygonizer.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_MetaKernel.h"
#include "geo/GEO_MetaNode.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "util/UT_Budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

namespace {

// FLAT bounds the weights and box sizes that clusters treat as zero. TINY bounds the densities
// layerStart ignores: such a record is neither subtracted from the sample nor chained to it.
const float FLAT = 0.0000001f;
const float TINY = 0.00001f;

float boxMin(const UT_BoundingBox &b, int axis) { return axis == 0 ? b.xmin : axis == 1 ? b.ymin : b.zmin; }
float boxMax(const UT_BoundingBox &b, int axis) { return axis == 0 ? b.xmax : axis == 1 ? b.ymax : b.zmax; }

// The world box of a metaball's region of influence, its density brought
// up to date first.
int metaBox(const GEO_Primitive *prim, UT_BoundingBox &box, const GEO_MetaLeaf *&density)
{
    // The const is dropped here, so even a source passed as const has its metaballs' densities
    // reconfigured.
    GEO_MetaPrim *meta = const_cast<GEO_Primitive *>(prim)->castToMetaPrim();
    if (!meta)
        return 0;
    meta->configureDensity();
    density = meta->getDensity();
    if (!density)
        return 0;
    box = density->bounds();
    return 1;
}

// A class other than point or vertex falls through to the primitive attributes.
const GB_AttributeDict &dictOf(const GU_Detail &d, int c)
{
    if (c == GEO_POINT_DICT)
        return d.pointAttribs();
    if (c == GEO_VERTEX_DICT)
        return d.vertexAttribs();
    return d.primitiveAttribs();
}

// Adds source's attributes of class c to output (reusing those it has;
// the program's own internal ones stay behind) and lists the (source,
// output) offset of every float of the float and vector attributes.
void mirrorAttributes(const GU_Detail &source, GU_Detail &output, int c,
                  std::vector<std::pair<int, int>> &pairs)
{
    for (const GB_Attribute *a = dictOf(source, c).head(); a; a = a->nextAttrib()) {
        if (!a->getName() || a->getType() == GB_ATTRIB_INTERNAL)
            continue;
        if (c == GEO_POINT_DICT && std::string(a->getName()) == "N")
            continue;
        // Both lookups match name, size and type together, so an output attribute that shares only
        // the name is not reused.
        int src = source.findAttribute(a->getName(), a->getSize(), a->getType(), c);
        int dst = output.findAttribute(a->getName(), a->getSize(), a->getType(), c);
        if (dst < 0)
            dst = output.addAttribute(a->getName(), a->getSize(), a->getType(), a->getDefault(), c);
        // An attribute that is not float has been added to the output by now, but gets no pair, so
        // nothing is blended into it.
        if (src < 0 || dst < 0 || !a->isFloatType())
            continue;
        // Offsets are in bytes. A vector of three floats at source offset 16 and output offset 0
        // gives the pairs (16, 0), (20, 4) and (24, 8).
        for (int k = 0; k < a->getSize() / int(sizeof(float)); k++)
            pairs.emplace_back(src + k * int(sizeof(float)), dst + k * int(sizeof(float)));
    }
}

} // namespace

// -- Clusters ---------------------------------------------------------------------------

GU_MetaClusterList::GU_MetaClusterList(const char *prefix, int internal)
    : myPrefix(prefix ? prefix : "mcluster"), myInternal(internal)
{
}

GU_MetaClusterList::~GU_MetaClusterList() { clear(); }

void
GU_MetaClusterList::clear()
{
    // Tear the tree down without recursion: a long chain of clusters would
    // otherwise nest one destructor per level.
    std::vector<std::unique_ptr<Node>> pending;
    if (myRoot)
        pending.push_back(std::move(myRoot));
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before n is destroyed at the end of the pass, so its
        // destructor finds only empty pointers.
        for (auto &c : n->children)
            pending.push_back(std::move(c));
    }
    // These are plain pointers into the tree just destroyed, so they must go with it.
    myClusters.clear();
}

GB_PrimitiveGroup *
GU_MetaClusterList::getGroup(int index) const
{
    if (index < 0 || index >= entries())
        return nullptr;
    return myClusters[size_t(index)]->group;
}

const UT_BoundingBox &
GU_MetaClusterList::getBounds(int index) const
{
    static const UT_BoundingBox zero;
    if (index < 0 || index >= entries())
        return zero;
    return myClusters[size_t(index)]->bounds;
}

// Sorts the leaves by their lower side along an axis and cuts wherever the next box begins beyond
// everything before it. The spans [0,2], [1,5], [3,4], [6,7] carry reach through 2, 5, 5 and are
// cut before 6, giving runs of three and one. Only the first axis with a gap is used; build splits
// the children in turn, which tries the other axes. Afterwards a node has leaves or children, not
// both.
void
GU_MetaClusterList::split(Node &node)
{
    if (node.leaves.size() < 2)
        return;
    for (int axis = 0; axis < 3; axis++) {
        std::vector<Leaf> &l = node.leaves;
        std::stable_sort(l.begin(), l.end(), [axis](const Leaf &a, const Leaf &b) {
            return boxMin(a.box, axis) < boxMin(b.box, axis);
        });
        std::vector<std::unique_ptr<Node>> runs;
        size_t start = 0;
        float reach = boxMax(l[0].box, axis);
        for (size_t k = 1; k < l.size(); k++) {
            // The comparison is strict, so boxes that just touch stay in one run.
            if (reach < boxMin(l[k].box, axis)) {
                auto child = std::make_unique<Node>();
                child->leaves.assign(l.begin() + long(start), l.begin() + long(k));
                runs.push_back(std::move(child));
                start = k;
                reach = boxMax(l[k].box, axis);
            } else if (boxMax(l[k].box, axis) > reach) {
                // Sorting by minimum does not order the maxima, so the furthest one must be
                // carried along; comparing with the previous box alone would cut through a long
                // box that spans several short ones.
                reach = boxMax(l[k].box, axis);
            }
        }
        // Runs are stored only at a cut, so an empty list means no gap on this axis. Otherwise the
        // last run is still open and is closed here.
        if (!runs.empty()) {
            auto child = std::make_unique<Node>();
            child->leaves.assign(l.begin() + long(start), l.end());
            runs.push_back(std::move(child));
            node.leaves.clear();
            node.children = std::move(runs);
            return;
        }
    }
}

void
GU_MetaClusterList::build(GU_Detail *detail, const GB_PrimitiveGroup *filter)
{
    // Must come first, because replacing the root directly would leave myClusters pointing at
    // freed nodes.
    clear();
    myRoot = std::make_unique<Node>();
    if (!detail)
        return;
    for (unsigned i = detail->numPrimitives(); i-- > 0;) {
        GEO_Primitive *p = detail->primitive(i);
        if (filter && !filter->contains(p))
            continue;
        GEO_MetaPrim *meta = p->castToMetaPrim();
        // A weight this near zero adds no density worth clustering, and its box could bridge two
        // clusters that are otherwise apart.
        if (!meta || (meta->getWeight() >= -FLAT && meta->getWeight() <= FLAT))
            continue;
        Leaf leaf{p, UT_BoundingBox()};
        const GEO_MetaLeaf *density;
        if (!metaBox(p, leaf.box, density))
            continue;
        if (leaf.box.xmax - leaf.box.xmin >= FLAT && leaf.box.ymax - leaf.box.ymin >= FLAT &&
            leaf.box.zmax - leaf.box.zmin >= FLAT)
            myRoot->leaves.push_back(leaf);
    }

    // Split every node, children from the last to the first, with a work
    // list in place of recursion.
    std::vector<Node *> work{myRoot.get()};
    while (!work.empty()) {
        Node *n = work.back();
        work.pop_back();
        split(*n);
        for (auto &c : n->children)
            work.push_back(c.get());
        // A node that was split has no leaves left and gets no bounds; only unsplit nodes become
        // clusters.
        if (!n->leaves.empty()) {
            // Seeded with a real leaf's box, so that the default box does not enter the union.
            n->bounds = n->leaves.back().box;
            for (const Leaf &l : n->leaves)
                n->bounds.enlargeBounds(l.box);
        }
    }

    // Name the clusters: the root, then its children from the last to the
    // first, each before its own children.
    int counter = 1;
    std::vector<Node *> order{myRoot.get()};
    while (!order.empty()) {
        Node *n = order.back();
        order.pop_back();
        if (!n->leaves.empty()) {
            char name[512];
            GB_PrimitiveGroupList &groups = detail->primitiveGroups();
            // The counter runs on from cluster to cluster and skips names in use. With mcluster2
            // already in the detail, three clusters become mcluster1, mcluster3 and mcluster4.
            for (;; counter++) {
                std::snprintf(name, sizeof(name), "%s%d", myPrefix.c_str(), counter);
                if (!groups.find(name))
                    break;
            }
            n->group = static_cast<GB_PrimitiveGroup *>(groups.newGroup(name, myInternal));
            if (n->group)
                for (size_t k = n->leaves.size(); k-- > 0;)
                    n->group->add(n->leaves[k].prim);
            // Listed even when no group could be made, so getGroup can return null for an index in
            // range while getBounds still answers.
            myClusters.push_back(n);
        }
        // Pushed first to last so that the last child is visited first.
        for (auto &c : n->children)
            order.push_back(c.get());
    }
}

// -- Polygoniser ------------------------------------------------------------------------

namespace {

// A kept record-chain pool larger than this is let go.
const size_t KEPT_POOL_NODES = 1u << 20;
// The most nodes the pool may hold: chains index them in 32 bits.
const size_t MAX_POOL_NODES = size_t(1) << 31;

} // namespace

// The bounds start inverted, which marks an empty set until the first record replaces them. The
// records point at source's primitives and their densities, so these must stay in place for the
// life of the object, as must kept, which the destructor writes to.
GU_MetaPolygonizer::GU_MetaPolygonizer(GU_Detail *output, const GU_Detail *source,
                                       const GB_PrimitiveGroup *group, Kept *kept)
    : GU_Polygonizer(kept), myFreeNode(0), myNextPending(0), myRecordCount(0), myBounds(1, 1, 1, -1, -1, -1), myStamp(0),
      myCorners{}, myNormalOffset(-1), myVertexDataSize(0), myOriginX(0),
      myOriginY(0), myNx(0), myNy(0)
{
    if (output)
        myNormalOffset = output->findNormalAttribute(GEO_POINT_DICT);
    if (source) {
        for (unsigned i = source->numPrimitives(); i-- > 0;) {
            const GEO_Primitive *p = source->primitive(i);
            if (group && !group->contains(p))
                continue;
            auto r = std::make_unique<Record>();
            r->prim = p;
            r->stamp = 0;
            if (!metaBox(p, r->box, r->density))
                continue;
            // The leaf through a plain pointer: typeid of an expression
            // that calls the record's operator-> would be a side effect.
            const GEO_MetaLeaf *leaf = r->density;
            // The exact type is compared, because layerStart replaces the virtual density call
            // with the quadric formula and a derived class might compute its density differently.
            r->ball = typeid(*leaf) == typeid(GEO_MetaBallDensity)
                          ? static_cast<const GEO_MetaBallDensity *>(leaf)
                          : nullptr;
            if (myRecordCount == 0)
                myBounds = r->box;
            else
                myBounds.enlargeBounds(r->box);
            myRecordCount++;
            myRecords.push_back(std::move(r));
        }
        // layerStart admits records with a cursor that stops at the first one too high, which
        // works only in this order.
        std::stable_sort(myRecords.begin(), myRecords.end(),
                         [](const std::unique_ptr<Record> &a, const std::unique_ptr<Record> &b) {
                             return a->box.zmin < b->box.zmin;
                         });
        // With no records the bounds stay inverted, so that GUmetaDivisions reports nothing to
        // sweep.
        if (myRecordCount > 0)
            myBounds.expandBounds(0.001f, 0.001f);
        if (output) {
            // Mirror the float attributes of each class, point "N" aside
            // (the normals come from the density gradients). Into the
            // source itself (a conversion in place) the attributes are
            // found again and their offsets pair with themselves.
            mirrorAttributes(*source, *output, GEO_POINT_DICT, myPointFloats);
            mirrorAttributes(*source, *output, GEO_VERTEX_DICT, myVertexFloats);
            mirrorAttributes(*source, *output, GEO_PRIMITIVE_DICT, myPrimFloats);
            // Read after the mirroring, which may have enlarged the vertex data.
            myVertexDataSize = output->vertexAttribs().getDataSize();
        }
    }
    if (kept) {
        // Takes over the kept pool's memory; clearing drops the old nodes but leaves the capacity.
        myNodes = std::move(kept->myNodes);
        myNodes.clear();
    }
    myKeptPool = kept;
    // An edge search sums the records of the edge's two ends, and a face centre test those of all
    // eight cell corners. The samples need no evaluation, since layerStart has already filled in
    // their values.
    setFunctions([this](const UT_Vector3 &p) { return field(p, 2); },
                 [this](const UT_Vector3 &p) { return field(p, 8); },
                 [](GU_PolygonizerSample &s) { return s.value; });
}

GU_MetaPolygonizer::~GU_MetaPolygonizer()
{
    // The layers' last layerDone has let go of every record chain.
    myNodes.clear();
    if (myKeptPool && myNodes.capacity() <= KEPT_POOL_NODES)
        myKeptPool->myNodes = std::move(myNodes);
}

// The plain sum, so the surface lies at 1 here, whereas field puts it at 0 with the sign turned.
float
GU_MetaPolygonizer::totalDensity(const UT_Vector3 &p) const
{
    float sum = 0;
    for (const auto &r : myRecords)
        sum += r->density->density(p);
    return sum;
}

// Gives 1 minus the summed density at p, matching the sample values: densities 0.75 and 0.5 give
// -0.25, a point within the metaballs. Only records chained to the given corners count. The fresh
// stamp makes a record shared by several corners count once.
float
GU_MetaPolygonizer::field(const UT_Vector3 &p, int corners)
{
    myStamp++;
    float sum = -1.0f;
    for (int c = corners - 1; c >= 0; c--)
        forEachRecord(myCorners[c], [&](Record *r) {
            if (r->stamp == myStamp)
                return;
            r->stamp = myStamp;
            sum += r->density->density(p);
        });
    return -sum;
}

void
GU_MetaPolygonizer::beginEdge(GU_PolygonizerSample *s0, GU_PolygonizerSample *s1, int)
{
    // Fills only the two slots that field reads during an edge search and that pointCreated and
    // setPointData read after it. The other six are not valid until beginCell sets them all.
    myCorners[0] = s0;
    myCorners[1] = s1;
}

void
GU_MetaPolygonizer::beginCell(GU_PolygonizerSample **corners)
{
    for (int k = 0; k < 8; k++)
        myCorners[k] = corners[k];
}

// Runs straight after the edge search, while myCorners still holds the edge's ends, and blends
// attributes and sums gradients in one pass. The blended values are not divided by a total, since
// the densities at a crossing add up to about 1.
void
GU_MetaPolygonizer::pointCreated(GEO_Point *point)
{
    if (myNormalOffset < 0 && myPointFloats.empty())
        return;
    GB_AttributeData &data = point->getData();
    if (!data.data())
        return;
    myStamp++;
    UT_Vector3 n(0, 0, 0);
    for (const auto &f : myPointFloats)
        *data.floatAt(f.second) = 0;
    UT_Vector3 p(point->getPos().x(), point->getPos().y(), point->getPos().z());
    for (int c = 1; c >= 0; c--) {
        forEachRecord(myCorners[c], [&](Record *r) {
            if (r->stamp == myStamp)
                return;
            r->stamp = myStamp;
            UT_Vector3 g;
            float d = r->density->densityGradient(p, g);
            const GEO_Point *src = r->prim->getVertex(0).getPt();
            if (GEO_MetaCache::blendContribution(data.data(),
                                                 src ? src->getData().data() : nullptr,
                                                 myPointFloats, d))
                n += g;
        });
    }
    if (myNormalOffset >= 0) {
        double len2 = n.length2();
        // A gradient sum too short to invert, below the smallest normal float, is left as it is
        // rather than divided by almost zero.
        if (len2 > 1.1754944e-38 && len2 != 1.0)
            n *= float(1.0 / std::sqrt(len2));
        float *N = data.floatAt(myNormalOffset);
        // The gradient points towards rising density, into the surface, so it is negated to face
        // outwards. A sum of (0, 3, 4) is scaled to (0, 0.6, 0.8) and stored as (0, -0.6, -0.8).
        N[0] = -n.x();
        N[1] = -n.y();
        N[2] = -n.z();
    }
}

// Fills the edge's slot in the layer, which buildCellPolygons later copies into each vertex placed
// on that crossing, so the blend is worked out once per crossing.
void
GU_MetaPolygonizer::setPointData(GEO_Point *point, unsigned char *data)
{
    if (!point || !data || myVertexFloats.empty())
        return;
    UT_Vector3 at(point->getPos().x(), point->getPos().y(), point->getPos().z());
    myStamp++;
    float *out = reinterpret_cast<float *>(data);
    // The pairs hold byte offsets while out counts floats: offset 8 is out[2].
    for (const auto &f : myVertexFloats)
        out[f.second / int(sizeof(float))] = 0;
    for (int c = 1; c >= 0; c--) {
        forEachRecord(myCorners[c], [&](Record *r) {
            if (r->stamp == myStamp)
                return;
            r->stamp = myStamp;
            GEO_MetaCache::blendContribution(reinterpret_cast<char *>(data),
                                             r->prim->getVertex(0).getData().data(),
                                             myVertexFloats, r->density->density(at));
        });
    }
}

// Blends the primitive attributes at the average of the polygon's vertices. That spot generally
// lies off the surface, where the densities need not add up to 1, so their total is kept and
// divided out at the end.
void
GU_MetaPolygonizer::polygonDone(GEO_PrimPoly *poly)
{
    int n = poly->getVertexCount();
    GB_AttributeData &data = poly->getData();
    if (myPrimFloats.empty() || n == 0 || !data.data())
        return;
    UT_Vector3 centroid(0, 0, 0);
    for (int k = 0; k < n; k++) {
        const UT_Vector4 &p = poly->getVertex(unsigned(k)).getPt()->getPos();
        centroid += UT_Vector3(p.x(), p.y(), p.z());
    }
    centroid *= 1.0f / float(n);
    myStamp++;
    for (const auto &f : myPrimFloats)
        *data.floatAt(f.second) = 0;
    float total = 0;
    for (int c = 7; c >= 0; c--) {
        forEachRecord(myCorners[c], [&](Record *r) {
            if (r->stamp == myStamp)
                return;
            r->stamp = myStamp;
            float d = r->density->density(centroid);
            total += d;
            GEO_MetaCache::blendContribution(data.data(), r->prim->getData().data(),
                                             myPrimFloats, d);
        });
    }
    // Densities that cancel at the centroid leave the values unscaled.
    if (total != 0)
        for (const auto &f : myPrimFloats)
            *data.floatAt(f.second) *= 1 / total;
}

void
GU_MetaPolygonizer::layerStart(int nx, int ny, float z, GU_PolygonizerSample *layer)
{
    myNx = nx;
    myNy = ny;
    myOriginX = layer[0].pos[0];
    myOriginY = layer[0].pos[1];
    const int row = nx + 1;
    // 1 is the value of empty space; the densities are subtracted from it below.
    for (int k = 0; k < row * (ny + 1); k++)
        layer[k].value = 1.0f;
    // Records are let in one layer early, and dropped below one layer late, so that rounding in
    // the accumulated z cannot lose one at the ends of its box.
    while (myNextPending < myRecords.size() && myRecords[myNextPending]->box.zmin <= z + myDz)
        myActive.push_back(myRecords[myNextPending++].get());
    size_t keep = 0;
    for (size_t a = 0; a < myActive.size(); a++) {
        Record *r = myActive[a];
        if (r->box.zmax < z - myDz)
            continue; // passed for good
        // Survivors are moved down in place; the resize at the end cuts off the rest. Dropping a
        // record for good is sound because z only rises during a sweep.
        myActive[keep++] = r;
        // The sample columns and rows the record's box reaches, one more
        // on the low side and two on the high.
        auto span = [](float lo, float hi, float origin, float step, int n, int &a0, int &a1) {
            double f0 = step != 0 ? (lo - origin) / step : 0, f1 = step != 0 ? (hi - origin) / step : 0;
            // Clamped while still double, because converting a value outside int's range is
            // undefined.
            f0 = std::max(-2.0, std::min(double(n) + 2, f0));
            f1 = std::max(-2.0, std::min(double(n) + 2, f1));
            // With origin 0, step 0.5 and n 10, a box from 1.2 to 2.6 gives 2.4 and 5.2, hence
            // samples 1 to 7.
            a0 = std::max(0, std::min(n, int(f0) - 1));
            a1 = std::max(0, std::min(n, int(f1) + 2));
        };
        int i0, i1, j0, j1;
        span(r->box.xmin, r->box.xmax, myOriginX, myDx, nx, i0, i1);
        span(r->box.ymin, r->box.ymax, myOriginY, myDy, ny, j0, j1);
        if (const GEO_MetaBallDensity *ball = r->ball) {
            // A metaball's density is weight * k(Q(p)); along a row only x
            // changes, so the quadric's other terms are found once a row,
            // each as the quadric evaluates it and added in its order.
            if (!ball->isPlaced())
                continue; // nothing anywhere
            const GEO_MetaQuadric &q = ball->getQuadric();
            const float weight = ball->getWeight();
            float (*const kernel)(float) = ball->getKernel().value;
            for (int j = j0; j <= j1; j++) {
                GU_PolygonizerSample *samples = layer + j * row;
                const double y = samples[i0].pos[1], sz = samples[i0].pos[2];
                // The quadric is a x² + b y² + c z² + d xy + e xz + f yz + g x + h y + i z + j;
                // xTerm gathers the factors that multiply x once, to which the loop adds a x.
                const double xTerm = q.d * y + q.e * sz + q.g;
                const double yTerm = (q.b * y + q.f * sz + q.h) * y;
                const double zTerm = (q.c * sz + q.i) * sz;
                for (int i = i0; i <= i1; i++) {
                    GU_PolygonizerSample &s = samples[i];
                    const double x = s.pos[0];
                    const float d =
                        weight * kernel(float((xTerm + q.a * x) * x + yTerm + zTerm + q.j));
                    if (d > -TINY && d < TINY)
                        continue;
                    // On failure pushRecord has refused the sweep, so the half-filled layer can be
                    // abandoned: polygonize makes no crossings from it.
                    if (!pushRecord(s, r))
                        return;
                    s.value -= d;
                }
            }
            continue;
        }
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                GU_PolygonizerSample &s = layer[j * row + i];
                float d = r->density->density(s.position());
                if (d > -TINY && d < TINY)
                    continue;
                if (!pushRecord(s, r))
                    return;
                s.value -= d;
            }
    }
    myActive.resize(keep);
}

bool
GU_MetaPolygonizer::pushRecord(GU_PolygonizerSample &s, Record *r)
{
    uint32_t i;
    // Nodes are named by index plus one, which leaves 0 to end a chain, and indices stay good when
    // the pool is reallocated. The free chain is advanced before the node is overwritten, since
    // both use its next field.
    if (myFreeNode) {
        i = myFreeNode;
        myFreeNode = myNodes[i - 1].next;
        myNodes[i - 1] = {r, head(&s)};
    } else {
        // Many metaballs over one spot reach every sample of a layer: the
        // pool grows by samples times metaballs, and asks first.
        if (myNodes.size() == myNodes.capacity()) {
            // Capacity goes 0, 1024, 2048 and so on. It is worked out in double so that the limits
            // can be tested before anything overflows, and the budget is asked for the whole new
            // array.
            const double grown = std::max(2.0 * double(myNodes.capacity()), 1024.0);
            if (grown > double(MAX_POOL_NODES) ||
                !UT_MemoryBudget::allows(grown * double(sizeof(ListNode)))) {
                refuseSweep();
                return false;
            }
            myNodes.reserve(size_t(grown));
        }
        myNodes.push_back({r, head(&s)});
        i = uint32_t(myNodes.size());
    }
    // The pointer field merely carries the index as a number, read back by head, and must not be
    // dereferenced.
    s.user = reinterpret_cast<void *>(uintptr_t(i));
    return true;
}

void
GU_MetaPolygonizer::layerDone(int nx, int ny, GU_PolygonizerSample *layer)
{
    // Each chain goes back whole onto the free chain.
    for (int k = 0; k < (nx + 1) * (ny + 1); k++) {
        uint32_t first = head(&layer[k]);
        if (first) {
            uint32_t last = first;
            // Finds the tail so the chain can be joined in front of the free one: 5, 3, 1 ahead of
            // a free chain starting at 7 becomes 5, 3, 1, 7.
            while (myNodes[last - 1].next)
                last = myNodes[last - 1].next;
            myNodes[last - 1].next = myFreeNode;
            myFreeNode = first;
        }
        // Leaves the sample with an empty chain for its next layerStart, and makes a second call
        // on the same layer do nothing, as happens when polygonize hands back both layers at the
        // end.
        layer[k].user = nullptr;
    }
    // The corners point into layers whose chains may be gone; forEachRecord passes over null.
    for (GU_PolygonizerSample *&c : myCorners)
        c = nullptr;
}

// -- Detail entry points ----------------------------------------------------------------

bool
GU_Detail::polygonizeMetaballs(const GU_Detail *source, float lod, const GB_PrimitiveGroup *group,
                               UT_Interrupt *interrupt)
{
    return GUpolygonizeMetaballs(*this, source, lod, group, nullptr, interrupt);
}

bool
GUpolygonizeMetaballs(GU_Detail &into, const GU_Detail *source, float lod,
                      const GB_PrimitiveGroup *group, GU_MetaPolygonizer::Kept *kept,
                      UT_Interrupt *interrupt)
{
    GU_MetaPolygonizer poly(&into, source, group, kept);
    const UT_BoundingBox &b = poly.bounds();
    int n[3];
    // Having no metaballs counts as success, since nothing was stopped.
    if (!GUmetaDivisions(b, lod, n))
        return true;
    poly.polygonize(&into, b, n[0], n[1], n[2], interrupt);
    return !poly.stopped();
}

bool
GUmetaDivisions(const UT_BoundingBox &b, float lod, int divisions[3])
{
    const float size[3] = {b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin};
    // Written as a negation so that a size that is not a number is turned away too, along with the
    // inverted bounds of an empty set.
    if (!(size[0] > 0))
        return false;
    float m = std::min(size[0], std::min(size[1], size[2]));
    if (m < 0.001f)
        m = 0.001f;
    for (int k = 0; k < 3; k++) {
        // A box of 4 by 2 by 1 at lod 1 gives 40, 20 and 10 cells; at lod 10 it gives 256, 200 and
        // 100, the first cut from 400.
        double n = double(size[k]) / m * lod * 10;
        divisions[k] = n >= 256 ? 256 : n > 0 ? int(n) : 0;
    }
    return true;
}

void
GU_Detail::polygonizeMetaballs(const GU_Detail *source, int nx, int ny, int nz,
                               const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    // Explicit counts below 3 make nothing here, unlike the lod form, whose low counts reach
    // polygonize and are raised to 3.
    if (nx < 3 || ny < 3 || nz < 3)
        return;
    GU_MetaPolygonizer poly(this, source, group);
    if (poly.recordCount() > 0)
        poly.polygonize(this, poly.bounds(), nx, ny, nz, interrupt);
}
