// Catmull-Clark subdivision of the structure's polygons with semi-sharp
// creases: a face point per face, an edge point per edge, moved old points,
// and one quadrilateral per face corner. Vertex values follow the corners
// through two value blocks per edge, so seams between faces stay.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/select/GU_PrimSelection.h"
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
    GQ_BlockMix(const GB_AttributeDict &dict, int size) : mySize(size)
    {
        // The float walk takes in the vector attributes too: each range
        // is summed once.
        int off = 0;
        for (GB_Attribute *a = dict.firstFloat(off); a; a = dict.nextFloat(off, a))
            myRanges.emplace_back(off, a->getSize() / 4);
    }
    int size() const { return mySize; }

    void start() { myHave = false; }
    void add(const char *block, double w)
    {
        if (!block || mySize <= 0)
            return;
        if (!myHave) {
            myOut.assign(block, block + mySize);
            mySum.assign(size_t(mySize / 4 + 1), 0.0);
            myHave = true;
        }
        for (const auto &r : myRanges)
            for (int c = 0; c < r.second; c++) {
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
    return size_t(e->edgeIndex()) * 2 + (e->rotation() == 2 ? 1 : 0);
}

std::vector<char> &
GQ_Detail::halfEdgeValue(const GQ_QuarterEdge *e)
{
    size_t s = halfEdgeSlot(e);
    if (myHalfEdge.size() <= s)
        myHalfEdge.resize(s + 1);
    return myHalfEdge[s];
}

void
GQ_Detail::initHalfEdgeValues(int edgeCount)
{
    int size = myGdp->vertexAttribs().getAllocSize();
    myHalfEdge.assign(size_t(edgeCount) * 2, {});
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
        myHalfEdge[size_t(i) * 2 + 1] = valueAt(e->rightFace(), e->dest());
    }
}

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
    GU_Poll intr(myInterrupt);
    GQ_BlockMix values(myGdp->pointAttribs(), myGdp->pointAttribs().getAllocSize());
    GQ_BlockMix vvalues(myGdp->vertexAttribs(), myGdp->vertexAttribs().getAllocSize());
    myFaceValues.assign(size_t(faceCount), {});
    // Reused for every face: no allocation per face once they have grown.
    std::vector<GQ_PointRecord *> corners;
    std::vector<GQ_QuarterEdge *> sides;
    for (int i = 0; i < faceCount; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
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
            e = e->lnext();
        } while (e != f->firstEdge && sides.size() <= 2 * myEdges.size());
        GQ_PointRecord *fp = appendPoint(nullptr);
        f->facePoint = fp;
        if (corners.empty())
            continue;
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

void
GQ_Detail::computeEdgePoints(int edgeCount)
{
    GU_Poll intr(myInterrupt);
    GQ_BlockMix values(myGdp->pointAttribs(), myGdp->pointAttribs().getAllocSize());
    GQ_BlockMix vvalues(myGdp->vertexAttribs(), myGdp->vertexAttribs().getAllocSize());
    mySplitValues.assign(size_t(edgeCount) * 2, {});
    // Each edge's value at its edge point, held until every edge has its
    // point: a later edge reads the entry as its successor's corner value.
    std::vector<std::pair<GQ_QuarterEdge *, std::vector<char>>> lefts;
    if (myHasVertexValues)
        lefts.reserve(size_t(std::max(edgeCount, 0)));
    for (int i = 0; i < edgeCount; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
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
            // A weight below 0 counts as smooth: the blend would otherwise
            // push the edge point past the face points, and a synth's large
            // negative weight would send it beyond every finite position.
            w = stored >= 1 ? 1.0f : stored;
            if (!(w > 0))
                w = 0;
        } else {
            w = 1;
            stored = 1;
        }
        double ws = 0.25 + 0.25 * w, wt = 0.25 - 0.25 * w;
        GQ_PosMix pos;
        values.start();
        pos.add(a->point->getPos(), ws);
        pos.add(b->point->getPos(), ws);
        values.add(a->point->getData().data(), ws);
        values.add(b->point->getData().data(), ws);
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
            lefts.emplace_back(e, std::move(left));
        }
    }
    for (auto &l : lefts)
        halfEdgeValue(l.first) = std::move(l.second);
}

void
GQ_Detail::computeVertexPoints(int pointCount)
{
    GU_Poll intr(myInterrupt);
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
        if ((i & 2047) == 0 && intr.opInterrupt())
            return;
        GQ_PointRecord *v = myPoints[size_t(i)].get();
        if (!v || !v->point || !v->firstEdge)
            continue;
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
        if (n == 2) {
            cornerW = 1;
        } else if (c < 2) {
            smoothW = 1;
        } else if (c == 2) {
            creaseW = std::min(s / 2, 1.0);
            smoothW = 1 - creaseW;
        } else {
            cornerW = std::min(s / c, 1.0);
            smoothW = 1 - cornerW;
        }
        GQ_PosMix pos;
        values.start();
        values.add(v->point->getData().data(), cornerW);
        pos.add(v->point->getPos(), cornerW);
        if (std::fabs(smoothW) > 1e-5) {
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
        outValues.resize(at + valueSize);
        bool has = v->point->getData().data() != nullptr;
        if (has)
            values.writeTo(outValues.data() + at);
        out.push_back({v, pos.get(), has});
    }
    for (size_t k = 0; k < out.size(); k++) {
        const Result &r = out[k];
        r.p->point->setPos(r.pos);
        if (r.hasValues && valueSize)
            std::memcpy(r.p->point->getData().data(), outValues.data() + k * valueSize, valueSize);
    }
}

void
GQ_Detail::splitEdges(int edgeCount)
{
    GU_Poll intr(myInterrupt);
    std::vector<float> old(myCreaseWeights);
    old.resize(myEdges.size(), 0.0f);
    auto oldWeight = [&](const GQ_QuarterEdge *q) {
        return q->edgeIndex() < old.size() ? old[q->edgeIndex()] : 0.0f;
    };
    for (int i = 0; i < edgeCount; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
            return;
        GQ_QuarterEdge *e = edge(i);
        if (!e || size_t(i) >= myEdgePoints.size() || !myEdgePoints[size_t(i)])
            continue;
        float w = oldWeight(e);
        float m = 0;
        if (w > 0) {
            GQ_QuarterEdge *q = e->onext();
            while (q != e) {
                if (q->edgeIndex() != e->edgeIndex())
                    m = std::max(m, oldWeight(q));
                q = q->onext();
            }
        }
        GQ_FaceRecord *right = e->rightFace();
        bool rightStarts = right && right->firstEdge == e->sym();
        GQ_QuarterEdge *e2 = splitEdge(e, myEdgePoints[size_t(i)]);
        if (old.size() <= e2->edgeIndex())
            old.resize(size_t(e2->edgeIndex()) + 1, 0.0f);
        old[e2->edgeIndex()] = w;
        float nw = std::max((3 * w + m) * 0.25f - 1, 0.0f);
        weightOf(e) = nw;
        weightOf(e2) = nw;
        if (rightStarts)
            right->firstEdge = e2->sym();
        if (myHasVertexValues) {
            halfEdgeValue(e2) = std::move(mySplitValues[size_t(i) * 2]);
            halfEdgeValue(e2->sym()) = std::move(mySplitValues[size_t(i) * 2 + 1]);
        }
    }
}

void
GQ_Detail::splitFaces(int faceCount)
{
    GU_Poll intr(myInterrupt);
    // Reused for every face: no allocation per face once they have grown.
    std::vector<GQ_QuarterEdge *> loop, spoke;
    for (int i = 0; i < faceCount; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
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
            GQ_FaceRecord *q = k + 1 == m ? f : appendFace(nullptr);
            q->input = f->input;
            q->index = f->index;
            GQ_QuarterEdge *ek = loop[2 * k], *ek2 = loop[2 * k + 1];
            GQ_QuarterEdge *in = spoke[(k + 1) % m], *out = spoke[k]->sym();
            ek->setLeftFace(q);
            ek2->setLeftFace(q);
            in->setLeftFace(q);
            out->setLeftFace(q);
            q->firstEdge = ek;
            if (faceValues) {
                std::vector<char> atEdgePoint = halfEdgeValue(loop[(2 * k + 2) % loop.size()]);
                halfEdgeValue(in) = std::move(atEdgePoint);
                halfEdgeValue(out) = *faceValues;
            }
        }
        f->facePoint = nullptr;
    }
}

// -- Passes over index arrays ------------------------------------------------------

namespace {

// Quarter-edges by id (edge index * 4 + rotation), as the structure numbers
// them; the rotation steps stay inside the edge's four.
inline unsigned
qRot(unsigned q)
{
    return (q & ~3u) | ((q + 1) & 3u);
}
inline unsigned
qSym(unsigned q)
{
    return (q & ~3u) | ((q + 2) & 3u);
}
inline unsigned
qRotInv(unsigned q)
{
    return (q & ~3u) | ((q + 3) & 3u);
}

const unsigned theNoEdge = ~0u;

} // namespace

// The structure as arrays: per quarter-edge its onext and its datum (the
// origin's point slot on primal ones, the face slot on dual ones, -1 for
// none); per edge its two primal flag words and crease weight; per point
// slot its position, values and first edge; per face slot its first edge,
// source polygon, index and face point. Every pass makes the same splices
// and sums in the same order as the record walk, so the two agree to the
// bit.
struct GQ_FlatMesh {
    std::vector<unsigned> onext;
    std::vector<int> data;
    std::vector<unsigned> flags; // 2 per edge: rotations 0 and 2
    std::vector<char> edgeLive;
    std::vector<float> weights;

    std::vector<UT_Vector4> pos;
    std::vector<char> values; // valueSize bytes per point slot
    size_t valueSize = 0;
    std::vector<unsigned> pointFirst;
    std::vector<char> pointLive;

    std::vector<unsigned> faceFirst;
    std::vector<char> faceLive;
    std::vector<GEO_PrimPoly *> faceInput;
    std::vector<int> faceIndex;
    std::vector<int> facePoint;

    std::vector<int> edgePoint;
    // The corners of the faces the last pass made, 4 per face slot, and
    // which slots they hold.
    std::vector<int> quadCorners;
    std::vector<char> quadMade;
    int liveEdges = 0, liveFaces = 0;
    // Vertex values (hvSize bytes each, with a flag for none): per primal
    // quarter-edge the left face's value at its origin, per face the
    // value at its face point, and per edge the two the split hands on.
    GQ_BlockMix *vmix = nullptr;
    size_t hvSize = 0;
    std::vector<char> hv, hvHas, faceVal, faceValHas, splitVal, splitValHas, leftVal, leftValHas;
    std::vector<char> midLeft, midRight, atEdgePoint;
    // The arrays are sized ahead of each pass; these count what is used.
    size_t nEdges = 0, nPoints = 0, nFaces = 0;

    size_t edges() const { return nEdges; }
    size_t points() const { return nPoints; }
    size_t faces() const { return nFaces; }
    // Room for a pass that adds at most the given numbers.
    void grow(size_t newPoints, size_t newEdges, size_t newFaces)
    {
        size_t e = nEdges + newEdges, p = nPoints + newPoints, f = nFaces + newFaces;
        onext.resize(e * 4);
        data.resize(e * 4);
        flags.resize(e * 2);
        edgeLive.resize(e);
        pos.resize(p);
        values.resize(p * valueSize);
        pointFirst.resize(p);
        pointLive.resize(p);
        faceFirst.resize(f);
        faceLive.resize(f);
        faceInput.resize(f);
        faceIndex.resize(f);
        facePoint.resize(f);
        quadCorners.resize(f * 4);
        quadMade.assign(f, 0);
        if (vmix) {
            hv.resize(e * 2 * hvSize);
            hvHas.resize(e * 2);
        }
    }
    static size_t slotOf(unsigned q) { return size_t(q >> 2) * 2 + ((q & 3u) == 2 ? 1 : 0); }
    char *hvAt(unsigned q) { return hv.data() + slotOf(q) * hvSize; }
    bool hasHv(unsigned q) const { return hvHas[slotOf(q)] != 0; }
    void setHv(unsigned q, const char *src, bool has)
    {
        hvHas[slotOf(q)] = has;
        if (has && src != hvAt(q))
            std::memcpy(hvAt(q), src, hvSize);
    }
    // The mean of a quarter-edge's value and its successor's in the face,
    // or the one of them there is; false when neither is.
    bool mid(unsigned x, std::vector<char> &out)
    {
        unsigned y = lnext(x);
        bool hx = hasHv(x), hy = hasHv(y);
        if (!hx || !hy) {
            if (!hx && !hy)
                return false;
            const char *src = hx ? hvAt(x) : hvAt(y);
            out.assign(src, src + hvSize);
            return true;
        }
        vmix->start();
        vmix->add(hvAt(x), 0.5);
        vmix->add(hvAt(y), 0.5);
        out.resize(hvSize);
        vmix->writeTo(out.data());
        return true;
    }

    int org(unsigned q) const { return data[q]; }
    int leftFace(unsigned q) const { return data[qRotInv(q)]; }
    int rightFace(unsigned q) const { return data[qRot(q)]; }
    unsigned lnext(unsigned q) const { return qRot(onext[qRotInv(q)]); }
    unsigned oprev(unsigned q) const { return qRot(onext[qRot(q)]); }
    unsigned rnext(unsigned q) const { return qRotInv(onext[qRot(q)]); }
    int dest(unsigned q) const
    {
        int d = data[qSym(q)];
        if (d >= 0)
            return d;
        d = data[lnext(q)];
        if (d >= 0)
            return d;
        return data[rnext(q)];
    }
    bool isLinked(unsigned q) const
    {
        return org(q) == org(oprev(q)) && data[qSym(q)] == org(lnext(q));
    }
    void splice(unsigned a, unsigned b)
    {
        unsigned alpha = qRot(onext[a]), beta = qRot(onext[b]);
        unsigned t1 = onext[b], t2 = onext[a], t3 = onext[beta], t4 = onext[alpha];
        onext[a] = t1;
        onext[b] = t2;
        onext[alpha] = t3;
        onext[beta] = t4;
    }
    // A lone edge: each end alone, the dual halves each other's next.
    unsigned appendEdge()
    {
        size_t i = nEdges++;
        unsigned q = unsigned(i) * 4;
        onext[q] = q;
        onext[q + 1] = q + 3;
        onext[q + 2] = q + 2;
        onext[q + 3] = q + 1;
        data[q] = data[q + 1] = data[q + 2] = data[q + 3] = -1;
        flags[i * 2] = flags[i * 2 + 1] = 0;
        edgeLive[i] = 1;
        if (vmix)
            hvHas[i * 2] = hvHas[i * 2 + 1] = 0;
        liveEdges++;
        return q;
    }
    int appendPoint()
    {
        size_t i = nPoints++;
        pos[i] = UT_Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        pointFirst[i] = theNoEdge;
        pointLive[i] = 1;
        return int(i);
    }
    int appendFace()
    {
        size_t i = nFaces++;
        faceFirst[i] = theNoEdge;
        faceLive[i] = 1;
        faceInput[i] = nullptr;
        faceIndex[i] = 0;
        facePoint[i] = -1;
        liveFaces++;
        return int(i);
    }
    const char *valuesOf(int p) const
    {
        return valueSize ? values.data() + size_t(p) * valueSize : nullptr;
    }
    char *valuesOf(int p) { return valueSize ? values.data() + size_t(p) * valueSize : nullptr; }
    // The corners of a face's loop, bounded as the record walk bounds it.
    int loopLength(unsigned first) const
    {
        int n = 0;
        unsigned e = first;
        do {
            n++;
            e = lnext(e);
        } while (e != first && n < (1 << 30));
        return n;
    }

    bool facePoints(int nf, const GU_Poll &intr, GQ_BlockMix &mix);
    bool edgePoints(int ne, const GU_Poll &intr, GQ_BlockMix &mix);
    bool vertexPoints(int np, const GU_Poll &intr, GQ_BlockMix &mix,
                      std::vector<UT_Vector4> &outPos, std::vector<char> &outValues);
    bool splitEdges(int ne, const GU_Poll &intr, std::vector<float> &old);
    bool splitFaces(int nf, const GU_Poll &intr, std::vector<unsigned> &loop,
                    std::vector<unsigned> &spoke);
};

bool
GQ_FlatMesh::facePoints(int nf, const GU_Poll &intr, GQ_BlockMix &mix)
{
    std::vector<int> corners;
    std::vector<unsigned> sides;
    if (vmix) {
        faceVal.assign(size_t(nf) * hvSize, 0);
        faceValHas.assign(size_t(nf), 0);
    }
    for (int i = 0; i < nf; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
            return false;
        if (!faceLive[size_t(i)] || faceFirst[size_t(i)] == theNoEdge)
            continue;
        faceIndex[size_t(i)] = i;
        unsigned first = faceFirst[size_t(i)];
        corners.clear();
        sides.clear();
        unsigned e = first;
        do {
            if (org(e) >= 0) {
                corners.push_back(org(e));
                sides.push_back(e);
            }
            e = lnext(e);
        } while (e != first && corners.size() <= 2 * edges());
        int fp = appendPoint();
        facePoint[size_t(i)] = fp;
        if (corners.empty())
            continue;
        double w = 1.0 / double(corners.size());
        GQ_PosMix p;
        mix.start();
        for (int c : corners) {
            p.add(pos[size_t(c)], w);
            mix.add(valuesOf(c), w);
        }
        pos[size_t(fp)] = p.get();
        mix.writeTo(valuesOf(fp));
        if (vmix) {
            vmix->start();
            bool any = false;
            for (unsigned x : sides)
                if (hasHv(x)) {
                    vmix->add(hvAt(x), w);
                    any = true;
                }
            if (any) {
                vmix->writeTo(faceVal.data() + size_t(i) * hvSize);
                faceValHas[size_t(i)] = 1;
            }
        }
    }
    return true;
}

bool
GQ_FlatMesh::edgePoints(int ne, const GU_Poll &intr, GQ_BlockMix &mix)
{
    if (vmix) {
        splitVal.assign(size_t(ne) * 2 * hvSize, 0);
        splitValHas.assign(size_t(ne) * 2, 0);
        leftVal.assign(size_t(ne) * hvSize, 0);
        leftValHas.assign(size_t(ne), 0);
    }
    for (int i = 0; i < ne; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
            return false;
        if (!edgeLive[size_t(i)])
            continue;
        unsigned e = unsigned(i) * 4;
        int a = org(e), b = dest(e);
        if (a < 0 || b < 0)
            continue;
        int l = leftFace(e), r = rightFace(e);
        float &stored = weights[size_t(i)];
        float w;
        if (isLinked(e) && !(flags[size_t(i) * 2] & GQ_BRIDGE) && l >= 0 && r >= 0) {
            // A weight below 0 counts as smooth: the blend would otherwise
            // push the edge point past the face points, and a synth's large
            // negative weight would send it beyond every finite position.
            w = stored >= 1 ? 1.0f : stored;
            if (!(w > 0))
                w = 0;
        } else {
            w = 1;
            stored = 1;
        }
        double ws = 0.25 + 0.25 * w, wt = 0.25 - 0.25 * w;
        GQ_PosMix p;
        mix.start();
        p.add(pos[size_t(a)], ws);
        p.add(pos[size_t(b)], ws);
        mix.add(valuesOf(a), ws);
        mix.add(valuesOf(b), ws);
        bool faces = std::fabs(w - 1) >= 1e-5f && l >= 0 && r >= 0 && facePoint[size_t(l)] >= 0 &&
                     facePoint[size_t(r)] >= 0;
        int t0 = faces ? facePoint[size_t(l)] : a, t1 = faces ? facePoint[size_t(r)] : b;
        p.add(pos[size_t(t0)], wt);
        p.add(pos[size_t(t1)], wt);
        mix.add(valuesOf(t0), wt);
        mix.add(valuesOf(t1), wt);
        int ep = appendPoint();
        pos[size_t(ep)] = p.get();
        mix.writeTo(valuesOf(ep));
        edgePoint[size_t(i)] = ep;
        if (vmix) {
            // The new edge (old origin to edge point) takes the old value at
            // the origin and the right face's value at the edge point.
            bool hl = l >= 0 && mid(e, midLeft);
            bool hr = r >= 0 && mid(qSym(e), midRight);
            splitValHas[size_t(i) * 2] = hasHv(e);
            if (hasHv(e))
                std::memcpy(splitVal.data() + size_t(i) * 2 * hvSize, hvAt(e), hvSize);
            splitValHas[size_t(i) * 2 + 1] = hr;
            if (hr)
                std::memcpy(splitVal.data() + (size_t(i) * 2 + 1) * hvSize, midRight.data(), hvSize);
            // Held until every edge has its point: a later edge reads this
            // entry as its successor's value at the face's corner.
            leftValHas[size_t(i)] = hl;
            if (hl)
                std::memcpy(leftVal.data() + size_t(i) * hvSize, midLeft.data(), hvSize);
        }
    }
    if (vmix)
        for (int i = 0; i < ne; i++)
            if (edgeLive[size_t(i)] && edgePoint[size_t(i)] >= 0)
                setHv(unsigned(i) * 4, leftVal.data() + size_t(i) * hvSize,
                      leftValHas[size_t(i)] != 0);
    return true;
}

bool
GQ_FlatMesh::vertexPoints(int np, const GU_Poll &intr, GQ_BlockMix &mix,
                          std::vector<UT_Vector4> &outPos, std::vector<char> &outValues)
{
    // Written once every point is computed: each reads its neighbours' old
    // positions and values.
    outPos.assign(size_t(np), UT_Vector4(0, 0, 0, 1));
    outValues.assign(size_t(np) * valueSize, 0);
    for (int i = 0; i < np; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
            return false;
        unsigned first = pointFirst[size_t(i)];
        if (!pointLive[size_t(i)] || first == theNoEdge) {
            outPos[size_t(i)] = pos[size_t(i)];
            if (valueSize)
                std::memcpy(outValues.data() + size_t(i) * valueSize, valuesOf(i), valueSize);
            continue;
        }
        int n = 0, c = 0;
        double s = 0;
        unsigned e = first;
        do {
            n++;
            float w = weights[e >> 2];
            if (w > 0) {
                c++;
                s += w;
            }
            e = onext[e];
        } while (e != first && n <= int(2 * edges()));
        double smoothW = 0, creaseW = 0, cornerW = 0;
        if (n == 2) {
            cornerW = 1;
        } else if (c < 2) {
            smoothW = 1;
        } else if (c == 2) {
            creaseW = std::min(s / 2, 1.0);
            smoothW = 1 - creaseW;
        } else {
            cornerW = std::min(s / c, 1.0);
            smoothW = 1 - cornerW;
        }
        const UT_Vector4 &v = pos[size_t(i)];
        const char *vv = valuesOf(i);
        GQ_PosMix p;
        mix.start();
        mix.add(vv, cornerW);
        p.add(v, cornerW);
        if (std::fabs(smoothW) > 1e-5) {
            double k = smoothW / (double(n) * n);
            p.add(v, smoothW * (n - 2) / n);
            mix.add(vv, smoothW * (n - 2) / n);
            e = first;
            do {
                int d = dest(e);
                if (d >= 0) {
                    p.add(pos[size_t(d)], k);
                    mix.add(valuesOf(d), k);
                }
                int f = leftFace(e);
                if (f >= 0 && facePoint[size_t(f)] >= 0) {
                    p.add(pos[size_t(facePoint[size_t(f)])], k);
                    mix.add(valuesOf(facePoint[size_t(f)]), k);
                }
                e = onext[e];
            } while (e != first);
        }
        if (creaseW != 0) {
            p.add(v, creaseW * 6 / 8);
            mix.add(vv, creaseW * 6 / 8);
            e = first;
            do {
                int d = dest(e);
                if (weights[e >> 2] > 0 && d >= 0) {
                    p.add(pos[size_t(d)], creaseW / 8);
                    mix.add(valuesOf(d), creaseW / 8);
                }
                e = onext[e];
            } while (e != first);
        }
        outPos[size_t(i)] = p.get();
        if (valueSize)
            mix.writeTo(outValues.data() + size_t(i) * valueSize);
    }
    std::copy(outPos.begin(), outPos.end(), pos.begin());
    if (valueSize)
        std::memcpy(values.data(), outValues.data(), outValues.size());
    return true;
}

bool
GQ_FlatMesh::splitEdges(int ne, const GU_Poll &intr, std::vector<float> &old)
{
    old.assign(weights.begin(), weights.end());
    old.resize(edges(), 0.0f);
    auto oldWeight = [&](unsigned q) {
        return (q >> 2) < old.size() ? old[q >> 2] : 0.0f;
    };
    for (int i = 0; i < ne; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
            return false;
        if (!edgeLive[size_t(i)] || edgePoint[size_t(i)] < 0)
            continue;
        unsigned e = unsigned(i) * 4;
        float w = oldWeight(e);
        float m = 0;
        if (w > 0) {
            for (unsigned q = onext[e]; q != e; q = onext[q])
                if ((q >> 2) != (e >> 2))
                    m = std::max(m, oldWeight(q));
        }
        int right = rightFace(e);
        bool rightStarts = right >= 0 && faceFirst[size_t(right)] == qSym(e);
        // The split: e keeps the half from the edge point to its end, a new
        // edge e2 takes its place at the origin and ends at the edge point.
        int mid = edgePoint[size_t(i)];
        int origin = org(e);
        unsigned oldNext = onext[e];
        unsigned prevInRing = oprev(e);
        unsigned e2 = appendEdge();
        splice(e, oprev(e));
        data[e] = mid;
        pointFirst[size_t(mid)] = e;
        data[e2] = origin;
        data[qSym(e2)] = mid;
        if (oldNext != e)
            splice(e2, prevInRing);
        splice(qSym(e2), e);
        data[qRotInv(e2)] = leftFace(e);
        data[qRot(e2)] = rightFace(e);
        if (origin >= 0)
            pointFirst[size_t(origin)] = e2;
        flags[size_t(e2 >> 2) * 2] = flags[size_t(i) * 2];
        flags[size_t(e2 >> 2) * 2 + 1] = flags[size_t(i) * 2 + 1];

        if (old.size() <= (e2 >> 2))
            old.resize(size_t(e2 >> 2) + 1, 0.0f);
        old[e2 >> 2] = w;
        float nw = std::max((3 * w + m) * 0.25f - 1, 0.0f);
        weights[size_t(i)] = nw;
        weights[e2 >> 2] = nw;
        if (rightStarts)
            faceFirst[size_t(right)] = qSym(e2);
        if (vmix) {
            setHv(e2, splitVal.data() + size_t(i) * 2 * hvSize, splitValHas[size_t(i) * 2] != 0);
            setHv(qSym(e2), splitVal.data() + (size_t(i) * 2 + 1) * hvSize,
                  splitValHas[size_t(i) * 2 + 1] != 0);
        }
    }
    return true;
}

bool
GQ_FlatMesh::splitFaces(int nf, const GU_Poll &intr, std::vector<unsigned> &loop,
                        std::vector<unsigned> &spoke)
{
    for (int i = 0; i < nf; i++) {
        if ((i & 2047) == 0 && intr.opInterrupt())
            return false;
        if (!faceLive[size_t(i)] || faceFirst[size_t(i)] == theNoEdge || facePoint[size_t(i)] < 0)
            continue;
        int p = facePoint[size_t(i)];
        unsigned first = faceFirst[size_t(i)];
        loop.clear();
        unsigned e = first;
        do {
            loop.push_back(e);
            e = lnext(e);
        } while (e != first && loop.size() <= 2 * edges());
        size_t m = loop.size() / 2;
        if (m < 1 || loop.size() % 2)
            continue;
        // Spokes from every edge point to the face point, spliced in the
        // face's corner at the edge point and in ring order at the face point.
        spoke.assign(m, 0);
        for (size_t k = 0; k < m; k++) {
            unsigned ek = loop[2 * k];
            unsigned x = appendEdge();
            data[x] = org(ek);
            data[qSym(x)] = p;
            splice(x, ek);
            if (k == 0)
                pointFirst[size_t(p)] = qSym(x);
            else
                splice(qSym(x), qSym(spoke[k - 1]));
            spoke[k] = x;
        }
        for (size_t k = 0; k < m; k++) {
            int q = k + 1 == m ? i : appendFace();
            faceInput[size_t(q)] = faceInput[size_t(i)];
            faceIndex[size_t(q)] = faceIndex[size_t(i)];
            unsigned ek = loop[2 * k], ek2 = loop[2 * k + 1];
            unsigned in = spoke[(k + 1) % m], out = qSym(spoke[k]);
            data[qRotInv(ek)] = q;
            data[qRotInv(ek2)] = q;
            data[qRotInv(in)] = q;
            data[qRotInv(out)] = q;
            faceFirst[size_t(q)] = ek;
            int *c = &quadCorners[size_t(q) * 4];
            c[0] = org(ek);
            c[1] = org(ek2);
            c[2] = org(in);
            c[3] = p;
            quadMade[size_t(q)] = 1;
            if (vmix) {
                unsigned at = loop[(2 * k + 2) % loop.size()];
                bool has = hasHv(at);
                if (has)
                    atEdgePoint.assign(hvAt(at), hvAt(at) + hvSize);
                setHv(in, has ? atEdgePoint.data() : nullptr, has);
                setHv(out, faceVal.data() + size_t(i) * hvSize, faceValHas[size_t(i)] != 0);
            }
        }
        facePoint[size_t(i)] = -1;
    }
    return true;
}


// The records as arrays (with the vertex values when mesh has a mixer for
// them) and the number of face corners; false when the structure holds
// what only the record walk handles.
bool
GQ_Detail::loadFlatMesh(GQ_FlatMesh &mesh, double &corners)
{
    size_t valueSize = size_t(std::max(myGdp->pointAttribs().getAllocSize(), 0));
    mesh.valueSize = valueSize;
    const size_t ne0 = myEdges.size(), np0 = myPoints.size(), nf0 = myFaces.size();
    if (ne0 * 4 >= size_t(INT32_MAX) || np0 >= size_t(INT32_MAX) || nf0 >= size_t(INT32_MAX))
        return false;

    // The records as arrays; anything the arrays do not number stays with
    // the record walk.
    mesh.pos.resize(np0);
    mesh.values.resize(np0 * valueSize);
    mesh.pointFirst.assign(np0, theNoEdge);
    mesh.pointLive.assign(np0, 0);
    for (size_t i = 0; i < np0; i++) {
        GQ_PointRecord *p = myPoints[i].get();
        if (!p)
            continue;
        if (!p->point || p->index != int(i) || (valueSize && !p->point->getData().data()))
            return false;
        mesh.pointLive[i] = 1;
        mesh.pos[i] = p->point->getPos();
        if (valueSize)
            std::memcpy(mesh.values.data() + i * valueSize, p->point->getData().data(), valueSize);
        if (p->firstEdge) {
            if ((p->firstEdge->id() >> 2) >= ne0 || !myEdges[p->firstEdge->id() >> 2])
                return false;
            mesh.pointFirst[i] = p->firstEdge->id();
        }
    }
    mesh.faceFirst.assign(nf0, theNoEdge);
    mesh.faceLive.assign(nf0, 0);
    mesh.faceInput.assign(nf0, nullptr);
    mesh.faceIndex.assign(nf0, 0);
    mesh.facePoint.assign(nf0, -1);
    for (size_t i = 0; i < nf0; i++) {
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f)
            continue;
        if (f->slot != int(i) || f->facePoint)
            return false;
        mesh.faceLive[i] = 1;
        mesh.liveFaces++;
        mesh.faceInput[i] = f->input;
        mesh.faceIndex[i] = f->index;
        if (f->firstEdge) {
            if ((f->firstEdge->id() >> 2) >= ne0 || !myEdges[f->firstEdge->id() >> 2])
                return false;
            mesh.faceFirst[i] = f->firstEdge->id();
        }
    }
    auto pointSlot = [&](const GQ_PointRecord *p) -> int {
        if (!p)
            return -1;
        return p->index >= 0 && size_t(p->index) < np0 && myPoints[size_t(p->index)].get() == p
                   ? p->index
                   : -2;
    };
    auto faceSlot = [&](const GQ_FaceRecord *f) -> int {
        if (!f)
            return -1;
        return f->slot >= 0 && size_t(f->slot) < nf0 && myFaces[size_t(f->slot)].get() == f ? f->slot
                                                                                             : -2;
    };
    mesh.onext.resize(ne0 * 4);
    mesh.data.assign(ne0 * 4, -1);
    mesh.flags.assign(ne0 * 2, 0);
    mesh.edgeLive.assign(ne0, 0);
    for (size_t i = 0; i < ne0; i++) {
        GQ_EdgeBlock *b = myEdges[i];
        if (!b) {
            for (unsigned k = 0; k < 4; k++)
                mesh.onext[i * 4 + k] = unsigned(i * 4 + k);
            continue;
        }
        for (unsigned k = 0; k < 4; k++) {
            const GQ_QuarterEdge &q = b->q[k];
            unsigned next = q.onext()->id();
            if (q.id() != i * 4 + k || (next >> 2) >= ne0 || !myEdges[next >> 2] ||
                &myEdges[next >> 2]->q[next & 3] != q.onext())
                return false;
            mesh.onext[i * 4 + k] = next;
            int d = (k & 1) ? faceSlot(q.face()) : pointSlot(q.org());
            if (d < -1)
                return false;
            mesh.data[i * 4 + k] = d;
        }
        mesh.flags[i * 2] = b->q[0].flags();
        mesh.flags[i * 2 + 1] = b->q[2].flags();
        mesh.edgeLive[i] = 1;
        mesh.liveEdges++;
    }
    // Every live edge has both ends and every face loop its corners: then
    // every pass makes a point per face and per edge, as the arrays assume.
    for (size_t i = 0; i < ne0; i++)
        if (mesh.edgeLive[i] && (mesh.org(unsigned(i * 4)) < 0 || mesh.dest(unsigned(i * 4)) < 0))
            return false;
    corners = 0;
    for (size_t i = 0; i < nf0; i++) {
        if (!mesh.faceLive[i] || mesh.faceFirst[i] == theNoEdge)
            continue;
        unsigned first = mesh.faceFirst[i], e = first;
        int n = 0;
        do {
            if (mesh.org(e) < 0)
                return false;
            n++;
            e = mesh.lnext(e);
        } while (e != first && n < (1 << 30));
        corners += n;
    }
    mesh.nEdges = ne0;
    mesh.nPoints = np0;
    mesh.nFaces = nf0;
    mesh.weights = myCreaseWeights;
    if (mesh.weights.size() < ne0)
        mesh.weights.resize(ne0, 0.0f);
    // Vertex values: each primal quarter-edge starts with its left face's
    // polygon's value at its origin.
    if (mesh.vmix) {
        mesh.hv.assign(ne0 * 2 * mesh.hvSize, 0);
        mesh.hvHas.assign(ne0 * 2, 0);
        for (size_t i = 0; i < ne0; i++) {
            if (!mesh.edgeLive[i])
                continue;
            for (unsigned half = 0; half < 2; half++) {
                unsigned q = unsigned(i * 4 + half * 2);
                int f = mesh.leftFace(q);
                int pt = half ? mesh.dest(unsigned(i * 4)) : mesh.org(q);
                GQ_FaceRecord *face = f >= 0 ? myFaces[size_t(f)].get() : nullptr;
                if (!face || !face->poly || pt < 0)
                    continue;
                int v = face->poly->findVertex(myPoints[size_t(pt)]->point);
                if (v < 0)
                    continue;
                const char *d = face->poly->getVertex(unsigned(v)).getData().data();
                if (d)
                    mesh.setHv(q, d, true);
            }
        }
    }

    return true;
}

// Up to parms.iterations passes over the arrays, each refused when its
// output would pass the detail's element limit; passes counts those made.
void
GQ_Detail::runFlatPasses(GQ_FlatMesh &mesh, const GQ_SubdivideParms &parms, double corners,
                         int &passes, bool &interrupted)
{
    GU_Poll intr(myInterrupt);
    GQ_BlockMix mix(myGdp->pointAttribs(), myGdp->pointAttribs().getAllocSize());
    const size_t np0 = mesh.nPoints;
    std::vector<UT_Vector4> outPos;
    std::vector<char> outValues;
    std::vector<float> old;
    std::vector<unsigned> loop, spoke;
    double gdpPoints = double(myGdp->numPoints());
    passes = 0;
    interrupted = false;
    for (int it = 0; it < parms.iterations; it++) {
        int nf = int(mesh.faces()), ne = int(mesh.edges()), np = int(mesh.points());
        // A pass adds a point per face and per edge, one edge per edge and one
        // per face corner, and one face per corner: refuse a pass whose
        // output would pass the detail's element limit.
        if (gdpPoints + double(np - int(np0)) + mesh.liveFaces + mesh.liveEdges >
                GB_Detail::theMaxElements ||
            corners > GB_Detail::theMaxElements || 2.0 * ne + corners > GB_Detail::theMaxElements)
            break;
        mesh.weights.resize(size_t(ne) * 2, 0.0f);
        mesh.edgePoint.assign(size_t(ne), -1);
        // Room for this pass's points, edges and faces: the arrays do not
        // move while a pass reads them.
        mesh.grow(size_t(nf) + size_t(ne), size_t(ne) + size_t(corners), size_t(corners));
        if ((interrupted = !mesh.facePoints(nf, intr, mix) || intr.opInterrupt() != 0))
            break;
        if ((interrupted = !mesh.edgePoints(ne, intr, mix) || intr.opInterrupt() != 0))
            break;
        if ((interrupted = !mesh.vertexPoints(np, intr, mix, outPos, outValues) ||
                           intr.opInterrupt() != 0))
            break;
        if ((interrupted = !mesh.splitEdges(ne, intr, old) || intr.opInterrupt() != 0))
            break;
        if ((interrupted = !mesh.splitFaces(nf, intr, loop, spoke) || intr.opInterrupt() != 0))
            break;
        // The edges that join edge points to face points are smooth.
        mesh.weights.resize(mesh.edges(), 0.0f);
        for (size_t k = size_t(ne) * 2; k < mesh.weights.size(); k++)
            mesh.weights[k] = 0;
        corners = 4.0 * double(mesh.faces() - size_t(nf));
        for (int i = 0; i < nf; i++)
            if (mesh.faceLive[size_t(i)])
                corners += mesh.facePoint[size_t(i)] >= 0 ? mesh.loopLength(mesh.faceFirst[size_t(i)])
                           : mesh.faceFirst[size_t(i)] != theNoEdge ? 4
                                                                     : 0;
        passes++;
    }
}

// The arrays written back: points moved and appended, faces and edges
// appended, every ring and datum set, and the polygons rebuilt.
void
GQ_Detail::storeFlatMesh(GQ_FlatMesh &mesh)
{
    // The arrays each step has written go as it is done with them, to keep
    // the peak low.
    std::vector<int>().swap(mesh.edgePoint);
    const size_t ne0 = myEdges.size(), np0 = myPoints.size(), nf0 = myFaces.size();
    const size_t valueSize = mesh.valueSize;

    // The points: the old ones moved, the new ones appended in slot order.
    myPoints.reserve(mesh.points());
    myFaces.reserve(mesh.faces());
    myEdges.reserve(mesh.edges());
    std::vector<GEO_Point *> geoPoints(mesh.points(), nullptr);
    for (size_t i = 0; i < mesh.points(); i++) {
        GQ_PointRecord *rec;
        if (i < np0) {
            rec = myPoints[i].get();
            if (!rec)
                continue;
        } else {
            GQ_PointSlot made = newPointRecord();
            made->point = myGdp->appendPoint();
            made->index = int(i);
            rec = made.get();
            myPoints.push_back(std::move(made));
        }
        geoPoints[i] = rec->point;
        rec->point->setPos(mesh.pos[i]);
        if (valueSize)
            std::memcpy(rec->point->getData().data(), mesh.values.data() + i * valueSize, valueSize);
    }
    std::vector<UT_Vector4>().swap(mesh.pos);
    std::vector<char>().swap(mesh.values);
    // The faces: the old records keep their slots, the new ones follow.
    for (size_t i = nf0; i < mesh.faces(); i++)
        appendFace(nullptr);
    // The edges: new blocks in index order, then every quarter-edge's ring
    // and datum.
    // The new blocks lie side by side in one piece of storage, so a
    // quarter-edge of a new edge is found from its index alone.
    GQ_EdgeBlock *made = reserveEdgeBlocks(mesh.edges() - ne0);
    auto quarter = [&](unsigned q) {
        size_t b = q >> 2;
        return b >= ne0 ? &made[b - ne0].q[q & 3] : &myEdges[b]->q[q & 3];
    };
    for (size_t i = 0; i < mesh.edges(); i++) {
        if (!mesh.edgeLive[i])
            continue;
        GQ_EdgeBlock *b;
        if (i >= ne0) {
            GQ_QuarterEdge *e = appendEdge();
            e->setFlags(mesh.flags[i * 2]);
            e->sym()->setFlags(mesh.flags[i * 2 + 1]);
            b = &made[i - ne0];
        } else {
            b = myEdges[i];
        }
        for (unsigned k = 0; k < 4; k++) {
            unsigned q = unsigned(i * 4 + k);
            b->q[k].setOnext(quarter(mesh.onext[q]));
            int d = mesh.data[q];
            if (k & 1)
                b->q[k].setFace(d >= 0 ? myFaces[size_t(d)].get() : nullptr);
            else
                b->q[k].setOrg(d >= 0 ? myPoints[size_t(d)].get() : nullptr);
        }
    }
    for (size_t i = 0; i < mesh.points(); i++)
        if (GQ_PointRecord *p = myPoints[i].get())
            p->firstEdge = mesh.pointFirst[i] != theNoEdge ? quarter(mesh.pointFirst[i]) : nullptr;
    std::vector<unsigned>().swap(mesh.pointFirst);
    // The polygons, one per face in slot order, from the face's first
    // corner round its loop.
    for (size_t i = 0; i < mesh.faces(); i++) {
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f)
            continue;
        unsigned first = mesh.faceFirst[i];
        f->firstEdge = first != theNoEdge ? quarter(first) : nullptr;
        f->input = mesh.faceInput[i];
        f->index = mesh.faceIndex[i];
        f->facePoint = mesh.facePoint[i] >= 0 ? myPoints[size_t(mesh.facePoint[i])].get() : nullptr;
        if (first == theNoEdge)
            continue;
        GEO_PrimPoly *np = static_cast<GEO_PrimPoly *>(myGdp->appendPrimitive(GEOPRIMPOLY));
        // Every corner has a point (checked above): the polygon is sized
        // once and its vertices set in loop order, as the last pass
        // recorded them for the quadrilaterals it made.
        if (mesh.quadMade[i]) {
            np->setSize(4);
            for (unsigned k = 0; k < 4; k++)
                np->getVertex(k).setPt(geoPoints[size_t(mesh.quadCorners[i * 4 + k])]);
        } else {
            np->setSize(unsigned(mesh.loopLength(first)));
            unsigned e = first, k = 0;
            do {
                np->getVertex(k++).setPt(geoPoints[size_t(mesh.org(e))]);
                e = mesh.lnext(e);
            } while (e != first);
        }
        np->close();
        f->poly = np;
    }
    // Each quarter-edge's value goes to its left face's polygon at its
    // origin, the last edges first.
    if (mesh.vmix) {
        for (size_t j = mesh.edges() * 2; j-- > 0;) {
            if (!mesh.hvHas[j] || !mesh.edgeLive[j / 2])
                continue;
            unsigned q = unsigned(j / 2) * 4 + ((j & 1) ? 2 : 0);
            int f = mesh.leftFace(q), pt = mesh.org(q);
            GQ_FaceRecord *face = f >= 0 ? myFaces[size_t(f)].get() : nullptr;
            if (!face || !face->poly || pt < 0)
                continue;
            int v = face->poly->findVertex(geoPoints[size_t(pt)]);
            if (v < 0)
                continue;
            GB_AttributeData &dst = face->poly->getVertex(unsigned(v)).getData();
            if (dst.data())
                std::memcpy(dst.data(), mesh.hv.data() + j * mesh.hvSize, mesh.hvSize);
        }
    }
    myCreaseWeights = std::move(mesh.weights);
    myEdgePoints.assign(myEdges.size(), nullptr);
    chargeHeld();
}

bool
GQ_Detail::subdivideFlat(const GQ_SubdivideParms &parms, int &passes, bool &interrupted)
{
    if (!myGdp)
        return false;
    GQ_FlatMesh mesh;
    GQ_BlockMix vmix(myGdp->vertexAttribs(), myGdp->vertexAttribs().getAllocSize());
    if (myHasVertexValues) {
        mesh.vmix = &vmix;
        mesh.hvSize = size_t(std::max(myGdp->vertexAttribs().getAllocSize(), 0));
    }
    double corners = 0;
    if (!loadFlatMesh(mesh, corners))
        return false;
    // The passes' scratch goes before the records are made.
    runFlatPasses(mesh, parms, corners, passes, interrupted);
    // Interrupted or refused at once: the structure and the detail are as
    // they were, and no pass counts as made.
    if (interrupted)
        passes = 0;
    if (interrupted || passes == 0)
        return true;

    storeFlatMesh(mesh);
    return true;
}

// -- The whole operation -------------------------------------------------------------

void
GQ_Detail::subdivideRecords(const GQ_SubdivideParms &parms, int &passes, bool &interrupted)
{
    if (myHasVertexValues)
        initHalfEdgeValues(int(myEdges.size()));
    GU_Poll intr(myInterrupt);
    passes = 0;
    interrupted = false;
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
        myCreaseWeights.resize(size_t(ne) * 2, 0.0f);
        myEdgePoints.assign(size_t(ne) * 2, nullptr);
        computeFacePoints(nf);
        if ((interrupted = intr.opInterrupt() != 0))
            break;
        computeEdgePoints(ne);
        if ((interrupted = intr.opInterrupt() != 0))
            break;
        computeVertexPoints(np);
        if ((interrupted = intr.opInterrupt() != 0))
            break;
        splitEdges(ne);
        if ((interrupted = intr.opInterrupt() != 0))
            break;
        splitFaces(nf);
        if ((interrupted = intr.opInterrupt() != 0))
            break;
        // The edges that join edge points to face points are smooth.
        myCreaseWeights.resize(myEdges.size(), 0.0f);
        for (size_t k = size_t(ne) * 2; k < myCreaseWeights.size(); k++)
            myCreaseWeights[k] = 0;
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
        rebuildPolygons();
        if (myHasVertexValues)
            applyHalfEdgeValues();
    }
}

int
GQ_Detail::subdivide(const GQ_SubdivideParms &parms, GB_PrimitiveGroup *nonSub)
{
    if (parms.iterations < 1 || !myGdp)
        return 0;
    myHasVertexValues = myGdp->vertexAttribs().getDataSize() != 0;
    initEdgeData();
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *del = groups.newWorkingGroup("__gq_deletegroup", 1);
    if (!del)
        return 0;
    for (auto &f : myFaces)
        if (f && f->poly) {
            f->input = f->poly;
            del->add(f->poly);
        }
    // The border pairs: open edges of the subdivided polygons whose two
    // points the unsubdivided primitives also use.
    std::vector<GQ_PointRecord *> pairs;
    bool cracks = (parms.pullCracks || parms.stitchCracks) && nonSub;
    if (cracks) {
        // The points of the unsubdivided primitives: the point closure of a
        // primitive selection over their group, copied into a group of its
        // own while the edges are visited (a working group: one of the
        // geometry's that bears the name is neither taken nor destroyed).
        GB_PointGroupList &pointGroups = myGdp->pointGroups();
        GB_PointGroup *shared = pointGroups.newWorkingGroup("__gqnonsubdivpts__", 1);
        {
            GU_PrimSelection sel(myGdp, nonSub, "__gqconvertselgroup__");
            GB_PointGroup *closure = sel.findPointGroup();
            if (shared && closure)
                pointGroups.copyGroup(*shared, *closure);
        }
        auto isShared = [&](GQ_PointRecord *r) {
            return r && r->point && shared && shared->contains(r->point);
        };
        for (size_t i = myEdges.size(); i-- > 0;) {
            GQ_QuarterEdge *e = edge(int(i));
            if (!e || !e->isOpen() || e->isBridge())
                continue;
            if (!e->leftFace())
                e = e->sym();
            if (isShared(e->dest()) && isShared(e->sym()->dest())) {
                pairs.push_back(e->org());
                pairs.push_back(e->dest());
            }
        }
        if (shared)
            pointGroups.destroyGroup(shared);
    }
    bool interrupted = false;
    int passes = 0;
    const size_t inputFaces = myFaces.size(), inputPoints = myPoints.size();
    const bool flat = subdivideFlat(parms, passes, interrupted);
    if (!flat)
        subdivideRecords(parms, passes, interrupted);
    // The new polygons take their source's values and every group of it
    // (the caller's internal ones too), except the group of polygons to
    // delete.
    const int primSize = myGdp->primitiveAttribs().getDataSize();
    for (size_t i = myFaces.size(); i-- > 0;) {
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f || !f->poly || !f->input || f->poly == f->input)
            continue;
        if (primSize > 0)
            f->poly->getData().copy(f->input->getData(), primSize);
        myGdp->copyPrimitiveGroups(*f->input, *f->poly);
        del->remove(f->poly);
    }
    if (passes > 0 && !interrupted) {
        // The points of the removed polygons that no corner of the new ones
        // uses go with them. After the array passes every point of the
        // structure is such a corner: when the removed polygons use no
        // other, the search of the kept polygons for them is skipped.
        int andPoints = 1;
        if (flat) {
            std::vector<char> other(myGdp->numPoints(), 0);
            for (size_t i = 0; i < inputFaces && i < myFaces.size(); i++)
                if (GQ_FaceRecord *f = myFaces[i].get())
                    if (GEO_PrimPoly *in = f->input)
                        for (int v = 0; v < in->getVertexCount(); v++)
                            if (GEO_Point *pt = in->getVertex(unsigned(v)).getPt())
                                if (size_t(pt->getNum()) < other.size())
                                    other[size_t(pt->getNum())] = 1;
            // The removed polygons can only use points the structure had
            // before the passes.
            for (size_t i = 0; i < inputPoints && i < myPoints.size(); i++) {
                const GQ_PointRecord *p = myPoints[i].get();
                if (p && p->point && p->firstEdge && size_t(p->point->getNum()) < other.size())
                    other[size_t(p->point->getNum())] = 0;
            }
            if (std::find(other.begin(), other.end(), char(1)) == other.end())
                andPoints = 0;
        }
        myGdp->deletePrimitives(*del, andPoints);
    }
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
