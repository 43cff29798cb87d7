// Catmull-Clark subdivision of the structure's polygons with semi-sharp
// creases: a face point per face, an edge point per edge, moved old points,
// and one quadrilateral per face corner. Vertex values follow the corners
// through two value blocks per edge, so seams between faces stay.

#include "gu/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

GQ_SubdivideParms::GQ_SubdivideParms() = default;

namespace {

// A weighted sum of attribute blocks: the float and vector attributes of
// dict are sum(w_i * block_i); the other bytes are those of the first block.
class GQ_BlockMix {
public:
    // Records the byte offset and float count of each float and vector attribute, so the sums
    // touch only those bytes. Sizes are divided by 4 because the attributes hold 4-byte floats: a
    // 12-byte vector at offset 8 gives the pair (8, 3).
    GQ_BlockMix(const GB_AttributeDict &dict, int size) : mySize(size)
    {
        int off = 0;
        for (GB_Attribute *a = dict.firstFloat(off); a; a = dict.nextFloat(off, a))
            myRanges.emplace_back(off, a->getSize() / 4);
        for (GB_Attribute *a = dict.firstVector(off); a; a = dict.nextVector(off, a))
            myRanges.emplace_back(off, a->getSize() / 4);
    }
    int size() const { return mySize; }

    // Must be called before each new mix. It only drops the flag; the buffers keep their capacity,
    // so one object can serve a whole loop over faces, edges or points.
    void start() { myHave = false; }
    // Weights are not normalised here, so the caller must pass weights that sum to 1 to get an
    // average. A null block or an empty layout is ignored.
    void add(const char *block, double w)
    {
        if (!block || mySize <= 0)
            return;
        // The first block supplies the bytes that are not summed, even when its weight is 0, so
        // the order of calls decides which element hands on its integer and other attributes.
        if (!myHave) {
            myOut.assign(block, block + mySize);
            mySum.assign(size_t(mySize / 4 + 1), 0.0);
            myHave = true;
        }
        for (const auto &r : myRanges)
            for (int c = 0; c < r.second; c++) {
                // The block is raw bytes with no alignment promise, hence memcpy rather than a
                // float pointer. Sums are kept in double and rounded to float once, in finish().
                float v;
                std::memcpy(&v, block + r.first + 4 * c, 4);
                mySum[size_t(r.first / 4 + c)] += w * v;
            }
    }
    // The mixed block, or empty when nothing was added.
    std::vector<char> result()
    {
        if (!myHave)
            return {};
        finish();
        return myOut;
    }
    // Writes the mixed block over dst (size() bytes); leaves dst as it is
    // when nothing was added.
    void writeTo(char *dst)
    {
        if (!myHave || !dst)
            return;
        finish();
        std::memcpy(dst, myOut.data(), size_t(mySize));
    }

private:
    // Overwrites the float ranges of the copied first block with the sums. The sums themselves
    // stay unchanged, so calling it again gives the same bytes.
    void finish()
    {
        for (const auto &r : myRanges)
            for (int c = 0; c < r.second; c++) {
                float v = float(mySum[size_t(r.first / 4 + c)]);
                std::memcpy(myOut.data() + r.first + 4 * c, &v, 4);
            }
    }

    int mySize;
    std::vector<std::pair<int, int>> myRanges;
    bool myHave = false;
    std::vector<char> myOut;
    std::vector<double> mySum;
};

// A position mix in all four components.
struct GQ_PosMix {
    double p[4] = {0, 0, 0, 0};
    void add(const UT_Vector4 &v, double w)
    {
        for (int c = 0; c < 4; c++)
            p[c] += w * v(c);
    }
    UT_Vector4 get() const { return UT_Vector4(float(p[0]), float(p[1]), float(p[2]), float(p[3])); }
};

// Copies all of src, so dst must have at least that many bytes. An empty src means no value is
// known and leaves dst as it is.
void
setBlock(GB_AttributeData &dst, const std::vector<char> &src)
{
    if (!src.empty() && dst.data())
        std::memcpy(dst.data(), src.data(), src.size());
}

} // namespace

// -- Half-edge values --------------------------------------------------------------

size_t
GQ_Detail::halfEdgeSlot(const GQ_QuarterEdge *e)
{
    // Each edge owns two slots, one per direction: edge 3 uses slot 6 for the edge itself and slot
    // 7 for its sym. applyHalfEdgeValues() inverts this mapping, so the two must change together.
    return size_t(e->edgeIndex()) * 2 + (e->rotation() == 2 ? 1 : 0);
}

// The value a half-edge carries belongs to the corner at its origin in its left face. The table
// grows on demand, so a reference returned earlier may dangle after a call for a higher slot.
std::vector<char> &
GQ_Detail::halfEdgeValue(const GQ_QuarterEdge *e)
{
    size_t s = halfEdgeSlot(e);
    if (myHalfEdge.size() <= s)
        myHalfEdge.resize(s + 1);
    return myHalfEdge[s];
}

// Loads the table from the polygons' vertices as they are before the first pass. Later passes work
// on the table alone, and the vertices are written again only after the polygons are rebuilt.
void
GQ_Detail::initHalfEdgeValues(int edgeCount)
{
    int size = myGdp->vertexAttribs().getAllocSize();
    myHalfEdge.assign(size_t(edgeCount) * 2, {});
    // Gives an empty block when the face has no polygon, the point is missing or the polygon does
    // not use it; the other steps read empty as no value.
    auto valueAt = [&](GQ_FaceRecord *f, GQ_PointRecord *p) -> std::vector<char> {
        if (!f || !f->poly || !p || !p->point)
            return {};
        int i = f->poly->findVertex(p->point);
        if (i < 0)
            return {};
        const char *d = f->poly->getVertex(unsigned(i)).getData().data();
        return d ? std::vector<char>(d, d + size) : std::vector<char>();
    };
    for (int i = 0; i < edgeCount && size_t(i) < myEdges.size(); i++) {
        GQ_QuarterEdge *e = edge(i);
        if (!e)
            continue;
        myHalfEdge[size_t(i) * 2] = valueAt(e->leftFace(), e->org());
        // The right face's corner at the destination is the sym's corner at its own origin, which
        // is why it goes into the odd slot.
        myHalfEdge[size_t(i) * 2 + 1] = valueAt(e->rightFace(), e->dest());
    }
}

// Needs the rebuilt polygons, because it finds each vertex through the face's poly and the point
// at the half-edge's origin. Slots are walked from high to low, so if two of them reach the same
// vertex the lower slot is written last and stays.
void
GQ_Detail::applyHalfEdgeValues()
{
    for (size_t j = myHalfEdge.size(); j-- > 0;) {
        if (myHalfEdge[j].empty() || j / 2 >= myEdges.size() || !myEdges[j / 2])
            continue;
        GQ_QuarterEdge *e = &myEdges[j / 2]->q[(j & 1) ? 2 : 0];
        GQ_FaceRecord *f = e->leftFace();
        if (!f || !f->poly || !e->org() || !e->org()->point)
            continue;
        int i = f->poly->findVertex(e->org()->point);
        if (i >= 0)
            setBlock(f->poly->getVertex(unsigned(i)).getData(), myHalfEdge[j]);
    }
}

// -- The pass steps --------------------------------------------------------------------

void
GQ_Detail::computeFacePoints(int faceCount)
{
    UT_Interrupt *intr = UTgetInterrupt();
    GQ_BlockMix values(myGdp->pointAttribs(), myGdp->pointAttribs().getAllocSize());
    GQ_BlockMix vvalues(myGdp->vertexAttribs(), myGdp->vertexAttribs().getAllocSize());
    myFaceValues.assign(size_t(faceCount), {});
    // Reused for every face: no allocation per face once they have grown.
    std::vector<GQ_PointRecord *> corners;
    std::vector<GQ_QuarterEdge *> sides;
    for (int i = 0; i < faceCount; i++) {
        // The interrupt is polled once every 2048 elements to keep its cost low. An early return
        // leaves the step half done, so subdivide() polls again before it starts the next step.
        if ((i & 2047) == 0 && intr->opInterrupt())
            return;
        GQ_FaceRecord *f = face(i);
        if (!f || !f->firstEdge)
            continue;
        f->index = i;
        corners.clear();
        sides.clear();
        GQ_QuarterEdge *e = f->firstEdge;
        do {
            if (e->org() && e->org()->point) {
                corners.push_back(e->org());
                sides.push_back(e);
            }
            // The walk stops at the first edge, and the size test bounds it should a damaged ring
            // never come back there.
            e = e->lnext();
        } while (e != f->firstEdge && sides.size() <= 2 * myEdges.size());
        GQ_PointRecord *fp = appendPoint(nullptr);
        f->facePoint = fp;
        if (corners.empty())
            continue;
        // Equal weights that sum to 1: a triangle gives each corner one third, a quadrilateral one
        // quarter.
        double w = 1.0 / double(corners.size());
        GQ_PosMix pos;
        values.start();
        vvalues.start();
        for (size_t k = 0; k < corners.size(); k++) {
            pos.add(corners[k]->point->getPos(), w);
            values.add(corners[k]->point->getData().data(), w);
            if (myHasVertexValues) {
                const std::vector<char> &hv = halfEdgeValue(sides[k]);
                if (!hv.empty())
                    vvalues.add(hv.data(), w);
            }
        }
        fp->point->setPos(pos.get());
        values.writeTo(fp->point->getData().data());
        if (myHasVertexValues)
            myFaceValues[size_t(i)] = vvalues.result();
    }
}

// Makes the point each edge will be split at, and prepares the vertex values for both halves. It
// must come before computeVertexPoints(), which relies on the weight of 1 stored here for border
// edges.
void
GQ_Detail::computeEdgePoints(int edgeCount)
{
    UT_Interrupt *intr = UTgetInterrupt();
    GQ_BlockMix values(myGdp->pointAttribs(), myGdp->pointAttribs().getAllocSize());
    GQ_BlockMix vvalues(myGdp->vertexAttribs(), myGdp->vertexAttribs().getAllocSize());
    mySplitValues.assign(size_t(edgeCount) * 2, {});
    for (int i = 0; i < edgeCount; i++) {
        if ((i & 2047) == 0 && intr->opInterrupt())
            return;
        GQ_QuarterEdge *e = edge(i);
        if (!e)
            continue;
        GQ_PointRecord *a = e->org(), *b = e->dest();
        if (!a || !b || !a->point || !b->point)
            continue;
        GQ_FaceRecord *l = e->leftFace(), *r = e->rightFace();
        float &stored = weightOf(e);
        float w;
        if (e->isLinked() && !e->isBridge() && l && r) {
            // The sharpness may exceed 1 so that it lasts several passes, but the blend needs 0 to
            // 1. Only the local copy is clamped, and the negated test also turns a NaN into 0.
            w = stored >= 1 ? 1.0f : stored;
            if (!(w > 0))
                w = 0;
        } else {
            // An edge without two linked faces counts as fully sharp. Storing the 1 makes the
            // vertex rule treat a border as a crease, so the border follows only its own points.
            w = 1;
            stored = 1;
        }
        // The four weights sum to 1 for any w. A smooth edge (w = 0) takes a quarter of each end
        // and each face point, w = 0.5 takes 0.375 per end and 0.125 per face point, and w = 1 is
        // the plain midpoint.
        double ws = 0.25 + 0.25 * w, wt = 0.25 - 0.25 * w;
        GQ_PosMix pos;
        values.start();
        pos.add(a->point->getPos(), ws);
        pos.add(b->point->getPos(), ws);
        values.add(a->point->getData().data(), ws);
        values.add(b->point->getData().data(), ws);
        // When the face points are missing or have no weight, the ends stand in for them. Each end
        // then gets ws + wt = 0.5, which is the midpoint whatever w is.
        bool faces = std::fabs(w - 1) >= 1e-5f && l && r && l->facePoint && r->facePoint;
        GQ_PointRecord *t0 = faces ? l->facePoint : a, *t1 = faces ? r->facePoint : b;
        pos.add(t0->point->getPos(), wt);
        pos.add(t1->point->getPos(), wt);
        values.add(t0->point->getData().data(), wt);
        values.add(t1->point->getData().data(), wt);
        GQ_PointRecord *ep = appendPoint(a);
        ep->point->setPos(pos.get());
        values.writeTo(ep->point->getData().data());
        if (myEdgePoints.size() <= size_t(i))
            myEdgePoints.resize(size_t(i) + 1, nullptr);
        myEdgePoints[size_t(i)] = ep;

        if (myHasVertexValues) {
            auto mid = [&](GQ_QuarterEdge *x) -> std::vector<char> {
                std::vector<char> v0 = halfEdgeValue(x);
                std::vector<char> v1 = halfEdgeValue(x->lnext());
                if (v0.empty() || v1.empty())
                    return v0.empty() ? v1 : v0;
                vvalues.start();
                vvalues.add(v0.data(), 0.5);
                vvalues.add(v1.data(), 0.5);
                return vvalues.result();
            };
            std::vector<char> left = l ? mid(e) : std::vector<char>();
            std::vector<char> right = r ? mid(e->sym()) : std::vector<char>();
            // The new edge (old origin to edge point) takes the old value at
            // the origin and the right face's value at the edge point.
            mySplitValues[size_t(i) * 2] = halfEdgeValue(e);
            mySplitValues[size_t(i) * 2 + 1] = right;
            halfEdgeValue(e) = left;
        }
    }
}

// Moves the points that existed before the pass; pointCount is taken before any are appended, so
// face and edge points are left out. It needs the face points and must run before splitEdges(),
// while each edge still leads to an old neighbour.
void
GQ_Detail::computeVertexPoints(int pointCount)
{
    UT_Interrupt *intr = UTgetInterrupt();
    GQ_BlockMix values(myGdp->pointAttribs(), myGdp->pointAttribs().getAllocSize());
    // The new positions and values are written once every point is
    // computed, since each reads its neighbours' old ones.
    struct Result {
        GQ_PointRecord *p;
        UT_Vector4 pos;
        bool hasValues;
    };
    std::vector<Result> out;
    std::vector<char> outValues;
    size_t valueSize = size_t(std::max(values.size(), 0));
    out.reserve(size_t(std::max(pointCount, 0)));
    outValues.reserve(valueSize * size_t(std::max(pointCount, 0)));
    for (int i = 0; i < pointCount && size_t(i) < myPoints.size(); i++) {
        if ((i & 2047) == 0 && intr->opInterrupt())
            return;
        GQ_PointRecord *v = myPoints[size_t(i)].get();
        if (!v || !v->point || !v->firstEdge)
            continue;
        // One turn round the point: n counts its edges, c those with a positive weight, and s sums
        // these weights.
        int n = 0, c = 0;
        double s = 0;
        GQ_QuarterEdge *e = v->firstEdge;
        do {
            n++;
            float w = weightOf(e);
            if (w > 0) {
                c++;
                s += w;
            }
            e = e->onext();
        } while (e != v->firstEdge && n <= int(2 * myEdges.size()));
        double smoothW = 0, creaseW = 0, cornerW = 0;
        // The three weights sum to 1 and choose the rule. A point with two edges, such as the
        // corner of a lone quadrilateral, stays in place. Fewer than two sharp edges is smooth,
        // exactly two is a crease, and more pin the point as a corner.
        if (n == 2) {
            cornerW = 1;
        } else if (c < 2) {
            smoothW = 1;
        } else if (c == 2) {
            // The mean sharpness of the two edges, limited to 1, fades between the rules: weights
            // 0.5 and 0.7 give 0.6 crease and 0.4 smooth.
            creaseW = std::min(s / 2, 1.0);
            smoothW = 1 - creaseW;
        } else {
            cornerW = std::min(s / c, 1.0);
            smoothW = 1 - cornerW;
        }
        GQ_PosMix pos;
        values.start();
        // Added even when cornerW is 0, so that the point's own block is the first one and its
        // attributes that are not summed survive the move.
        values.add(v->point->getData().data(), cornerW);
        pos.add(v->point->getPos(), cornerW);
        if (std::fabs(smoothW) > 1e-5) {
            // The smooth rule weighs the point by (n - 2) / n and each neighbour and face point by
            // 1 / n². With n = 4 that is 0.5 + 4/16 + 4/16 = 1. The product is formed in double,
            // so n * n cannot overflow an int.
            double k = smoothW / (double(n) * n);
            pos.add(v->point->getPos(), smoothW * (n - 2) / n);
            values.add(v->point->getData().data(), smoothW * (n - 2) / n);
            e = v->firstEdge;
            do {
                if (GQ_PointRecord *d = e->dest()) {
                    pos.add(d->point->getPos(), k);
                    values.add(d->point->getData().data(), k);
                }
                GQ_FaceRecord *f = e->leftFace();
                if (f && f->facePoint) {
                    pos.add(f->facePoint->point->getPos(), k);
                    values.add(f->facePoint->point->getData().data(), k);
                }
                e = e->onext();
            } while (e != v->firstEdge);
        }
        // The crease rule looks only along the two sharp edges: 6/8 of the point plus 1/8 of each
        // far end. creaseW is nonzero only when c is 2, so these weights sum to creaseW.
        if (creaseW != 0) {
            pos.add(v->point->getPos(), creaseW * 6 / 8);
            values.add(v->point->getData().data(), creaseW * 6 / 8);
            e = v->firstEdge;
            do {
                GQ_PointRecord *d = e->dest();
                if (weightOf(e) > 0 && d) {
                    pos.add(d->point->getPos(), creaseW / 8);
                    values.add(d->point->getData().data(), creaseW / 8);
                }
                e = e->onext();
            } while (e != v->firstEdge);
        }
        size_t at = outValues.size();
        // Each result takes exactly valueSize bytes, even for a point without data, so that result
        // k can be found at k * valueSize when it is written back.
        outValues.resize(at + valueSize);
        bool has = v->point->getData().data() != nullptr;
        if (has)
            values.writeTo(outValues.data() + at);
        out.push_back({v, pos.get(), has});
    }
    // Reached only when every point was computed; an interrupt above returns with all old
    // positions still in place.
    for (size_t k = 0; k < out.size(); k++) {
        const Result &r = out[k];
        r.p->point->setPos(r.pos);
        if (r.hasValues && valueSize)
            std::memcpy(r.p->point->getData().data(), outValues.data() + k * valueSize, valueSize);
    }
}

// Splits each edge at its edge point and hands the reduced sharpness to both halves. Afterwards
// every face loop alternates between edge points and old corners, the form that splitFaces()
// expects.
void
GQ_Detail::splitEdges(int edgeCount)
{
    UT_Interrupt *intr = UTgetInterrupt();
    // Weights are overwritten edge by edge below, yet each new one depends on its neighbours'
    // values from before the pass, so those are read from this copy.
    std::vector<float> old(myCreaseWeights);
    old.resize(myEdges.size(), 0.0f);
    auto oldWeight = [&](const GQ_QuarterEdge *q) {
        return q->edgeIndex() < old.size() ? old[q->edgeIndex()] : 0.0f;
    };
    for (int i = 0; i < edgeCount; i++) {
        if ((i & 2047) == 0 && intr->opInterrupt())
            return;
        GQ_QuarterEdge *e = edge(i);
        if (!e || size_t(i) >= myEdgePoints.size() || !myEdgePoints[size_t(i)])
            continue;
        float w = oldWeight(e);
        float m = 0;
        if (w > 0) {
            // m is the largest old weight among the other edges at the origin. The index test
            // keeps an edge that returns to its own origin from counting itself.
            GQ_QuarterEdge *q = e->onext();
            while (q != e) {
                if (q->edgeIndex() != e->edgeIndex())
                    m = std::max(m, oldWeight(q));
                q = q->onext();
            }
        }
        GQ_FaceRecord *right = e->rightFace();
        // Noted before the split, because the split changes which half touches which point.
        bool rightStarts = right && right->firstEdge == e->sym();
        GQ_QuarterEdge *e2 = splitEdge(e, myEdgePoints[size_t(i)]);
        if (old.size() <= e2->edgeIndex())
            old.resize(size_t(e2->edgeIndex()) + 1, 0.0f);
        // The half at the old origin is now e2, so it needs the old weight too; edges round that
        // point that are split later will meet e2 instead of e.
        old[e2->edgeIndex()] = w;
        // Three parts own weight and one part neighbour, less 1 for the pass, never below 0. With
        // w = 3 and m = 1 this is 10/4 - 1 = 1.5.
        float nw = std::max((3 * w + m) * 0.25f - 1, 0.0f);
        weightOf(e) = nw;
        weightOf(e2) = nw;
        // splitFaces() needs firstEdge to begin at an edge point. After the split e begins there,
        // which suits the left face, but e's sym begins at an old corner, so a right face that
        // started with it is moved on to e2's sym.
        if (rightStarts)
            right->firstEdge = e2->sym();
        if (myHasVertexValues) {
            halfEdgeValue(e2) = std::move(mySplitValues[size_t(i) * 2]);
            halfEdgeValue(e2->sym()) = std::move(mySplitValues[size_t(i) * 2 + 1]);
        }
    }
}

// Cuts each face into one quadrilateral per corner around its face point. A triangle has a loop of
// 6 half-edges after splitEdges(), so m = 3 and it gives 3 quadrilaterals.
void
GQ_Detail::splitFaces(int faceCount)
{
    UT_Interrupt *intr = UTgetInterrupt();
    // Reused for every face: no allocation per face once they have grown.
    std::vector<GQ_QuarterEdge *> loop, spoke;
    for (int i = 0; i < faceCount; i++) {
        if ((i & 2047) == 0 && intr->opInterrupt())
            return;
        GQ_FaceRecord *f = face(i);
        if (!f || !f->firstEdge || !f->facePoint)
            continue;
        GQ_PointRecord *p = f->facePoint;
        loop.clear();
        GQ_QuarterEdge *e = f->firstEdge;
        do {
            loop.push_back(e);
            e = e->lnext();
        } while (e != f->firstEdge && loop.size() <= 2 * myEdges.size());
        // Even entries of the loop run from an edge point to a corner, odd ones from that corner
        // to the next edge point. An odd count breaks this pairing, so such a face is skipped and
        // keeps its facePoint.
        size_t m = loop.size() / 2;
        if (m < 1 || loop.size() % 2)
            continue;
        // Spokes from every edge point to the face point, spliced in the
        // face's corner at the edge point and in ring order at the face point.
        spoke.assign(m, nullptr);
        for (size_t k = 0; k < m; k++) {
            GQ_QuarterEdge *ek = loop[2 * k];
            GQ_QuarterEdge *x = appendEdge();
            x->setOrg(ek->org());
            x->sym()->setOrg(p);
            GQ_QuarterEdge::splice(x, ek);
            if (k == 0)
                p->firstEdge = x->sym();
            else
                GQ_QuarterEdge::splice(x->sym(), spoke[k - 1]->sym());
            spoke[k] = x;
        }
        const std::vector<char> *faceValues =
            myHasVertexValues && size_t(i) < myFaceValues.size() ? &myFaceValues[size_t(i)] : nullptr;
        for (size_t k = 0; k < m; k++) {
            // The last quadrilateral reuses the record of f, so m corners append only m - 1
            // records. All take over input and index, through which the attributes of the source
            // polygon are found later.
            GQ_FaceRecord *q = k + 1 == m ? f : appendFace(nullptr);
            q->input = f->input;
            q->index = f->index;
            GQ_QuarterEdge *ek = loop[2 * k], *ek2 = loop[2 * k + 1];
            // Quadrilateral k runs edge point k, corner, edge point k + 1, face point. The spoke
            // of the next edge point leads in and the sym of its own spoke leads back out; the
            // modulo closes the ring at the last corner.
            GQ_QuarterEdge *in = spoke[(k + 1) % m], *out = spoke[k]->sym();
            ek->setLeftFace(q);
            ek2->setLeftFace(q);
            in->setLeftFace(q);
            out->setLeftFace(q);
            q->firstEdge = ek;
            if (faceValues) {
                // Copied before the new edge's slot is looked up, because that lookup can grow the
                // table and move its entries. The source is the same face's value at the same edge
                // point.
                std::vector<char> atEdgePoint = halfEdgeValue(loop[(2 * k + 2) % loop.size()]);
                halfEdgeValue(in) = std::move(atEdgePoint);
                halfEdgeValue(out) = *faceValues;
            }
        }
        // A null facePoint marks the face as split; subdivide() relies on it when it tallies the
        // corners.
        f->facePoint = nullptr;
    }
}

// -- The whole operation -------------------------------------------------------------

int
GQ_Detail::subdivide(const GQ_SubdivideParms &parms, GB_PrimitiveGroup *nonSub)
{
    if (parms.iterations < 1 || !myGdp)
        return 0;
    myHasVertexValues = myGdp->vertexAttribs().getDataSize() != 0;
    initEdgeData();
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *del = groups.newGroup("__gq_deletegroup", 1);
    if (!del)
        return 0;
    for (auto &f : myFaces)
        if (f && f->poly) {
            // The input stays known through every pass, since splitFaces() hands it on. It is both
            // the source of the attributes and the polygon to return to when the work is
            // interrupted.
            f->input = f->poly;
            del->add(f->poly);
        }
    // The border pairs: open edges of the subdivided polygons whose two
    // points the unsubdivided primitives also use.
    std::vector<GQ_PointRecord *> pairs;
    bool cracks = (parms.pullCracks || parms.stitchCracks) && nonSub;
    if (cracks) {
        // Indexed by point number, so it must be filled and read before any pass appends points.
        std::vector<char> shared(myGdp->numPoints(), 0);
        for (unsigned i = 0; i < myGdp->numPrimitives(); i++) {
            GEO_Primitive *prim = myGdp->primitive(i);
            if (!nonSub->contains(prim))
                continue;
            for (int v = 0; v < prim->getVertexCount(); v++)
                if (GEO_Point *pt = prim->getVertex(unsigned(v)).getPt())
                    shared[size_t(pt->getNum())] = 1;
        }
        auto isShared = [&](GQ_PointRecord *r) {
            return r && r->point && size_t(r->point->getNum()) < shared.size() &&
                   shared[size_t(r->point->getNum())];
        };
        for (size_t i = myEdges.size(); i-- > 0;) {
            GQ_QuarterEdge *e = edge(int(i));
            if (!e || !e->isOpen() || e->isBridge())
                continue;
            // Turns the open edge so that its face is on the left, which gives both points of
            // every pair a consistent order. Two consecutive entries of pairs form one edge.
            if (!e->leftFace())
                e = e->sym();
            if (isShared(e->dest()) && isShared(e->sym()->dest())) {
                pairs.push_back(e->org());
                pairs.push_back(e->dest());
            }
        }
    }
    if (myHasVertexValues)
        initHalfEdgeValues(int(myEdges.size()));

    UT_Interrupt *intr = UTgetInterrupt();
    bool interrupted = false;
    int passes = 0;
    // The face corners of the structure: walked once, then tallied by each
    // pass from what it split.
    double corners = 0;
    for (auto &f : myFaces)
        if (f)
            corners += f->edgeCount();
    for (int it = 0; it < parms.iterations && !interrupted; it++) {
        int nf = int(myFaces.size()), ne = int(myEdges.size()), np = int(myPoints.size());
        // A pass adds a point per face and per edge, one edge per edge and one
        // per face corner, and one face per corner: refuse a pass whose
        // output would pass the detail's element limit.
        if (double(myGdp->numPoints()) + faceCount() + edgeCount() > GB_Detail::theMaxElements ||
            corners > GB_Detail::theMaxElements || 2.0 * ne + corners > GB_Detail::theMaxElements)
            break;
        // Leaves room for the second half of each edge, which splitEdges() appends.
        myCreaseWeights.resize(size_t(ne) * 2, 0.0f);
        myEdgePoints.assign(size_t(ne) * 2, nullptr);
        computeFacePoints(nf);
        if ((interrupted = intr->opInterrupt() != 0))
            break;
        computeEdgePoints(ne);
        if ((interrupted = intr->opInterrupt() != 0))
            break;
        computeVertexPoints(np);
        if ((interrupted = intr->opInterrupt() != 0))
            break;
        splitEdges(ne);
        if ((interrupted = intr->opInterrupt() != 0))
            break;
        splitFaces(nf);
        if ((interrupted = intr->opInterrupt() != 0))
            break;
        // The edges that join edge points to face points are smooth.
        myCreaseWeights.resize(myEdges.size(), 0.0f);
        for (size_t k = size_t(ne) * 2; k < myCreaseWeights.size(); k++)
            myCreaseWeights[k] = 0;
        // Cleared so that the next pass cannot split an edge at a point from this one.
        myEdgePoints.assign(myEdges.size(), nullptr);
        // A split face left quadrilaterals only (its record is the last of
        // them, its face point cleared); the new records are quadrilaterals.
        corners = 4.0 * double(myFaces.size() - size_t(nf));
        for (int i = 0; i < nf; i++)
            if (GQ_FaceRecord *f = face(i))
                corners += f->facePoint ? f->edgeCount() : f->firstEdge ? 4 : 0;
        passes++;
    }
    if (!interrupted && passes > 0) {
        // The vertex values can only be applied once the new polygons exist.
        rebuildPolygons();
        if (myHasVertexValues)
            applyHalfEdgeValues();
    }
    for (size_t i = myFaces.size(); i-- > 0;) {
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f || !f->poly || !f->input || f->poly == f->input)
            continue;
        // Records that have no polygon of their own, or still hold their input, are skipped above,
        // so a polygon is never copied onto itself.
        f->poly->getData().copy(f->input->getData(), myGdp->primitiveAttribs().getDataSize());
        for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g))
            if (!g->isInternal() && g->contains(f->input))
                g->add(f->poly);
        // f->poly was appended after del was filled, so del never holds it.
    }
    // The inputs go only after their attributes and groups were copied. Without a finished result
    // they stay, and each record points back at its input.
    if (passes > 0 && !interrupted)
        myGdp->deletePrimitives(*del, 1);
    else
        for (auto &f : myFaces)
            if (f && f->input)
                f->poly = f->input;
    groups.destroyGroup(del);
    myHalfEdge.clear();
    myFaceValues.clear();
    mySplitValues.clear();
    if (cracks && !pairs.empty())
        closeCracks(pairs, nonSub, parms);
    return passes;
}
