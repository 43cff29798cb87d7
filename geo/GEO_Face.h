// The base of primitives that are an ordered list of vertices (polygons and
// spline curves): the vertex list, the closed flag, and the operations that
// depend only on the vertex order and a linear parametrisation.
#pragma once

#include "geo/GEO_Primitive.h"
#include "geo/GEO_VertexList.h"
#include "math/UT_Vector3.h"
#include "util/UT_ValArray.h"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class GB_MemBuf;
class GD_Detail;
class GD_Primitive;

// The integer cell of a real parameter: i = floor(r) (at most last),
// j = i + 1 (past last: 0 when closed, last when open). Returns r - i.
float GEOsplitRealParameter(float r, int &i, int &j, int last, int closed);
// 1 when the x, y or z positions of the two points differ by more than tol.
int GEOpointsDiffer(const GEO_Point *a, const GEO_Point *b, float tol);

// Multiplies (multiply set) or divides the positions of the points of
// vertices start..end (wrapping) by their w once each, with the attributes
// of list; dividing attributes divides them by w when divideAttributes is
// set, else multiplies them by 1/w.
void GEOhomogenizeVertices(GEO_Detail *d, UT_ValArray<GEO_Vertex> &vertices,
                           int start, int end, int multiply,
                           const GB_AttribOffsetList *list,
                           bool divideAttributes);
void GEOhomogenizeVertices(GEO_Detail *d, GEO_VertexArray &vertices, int start, int end,
                           int multiply, const GB_AttribOffsetList *list,
                           bool divideAttributes);
// The same over count records side by side.
void GEOhomogenizeVertices(GEO_Detail *d, GEO_Vertex *vertices, unsigned count, int start,
                           int end, int multiply, const GB_AttribOffsetList *list,
                           bool divideAttributes);

class GEO_Face : public GEO_Primitive {
public:
    explicit GEO_Face(GEO_Detail *owner);
    // Inline, so that the destructor of a face type frees its vertex values
    // without a further call (a detail tears down millions of faces); the
    // records need not be cleared first.
    ~GEO_Face() override
    {
        const unsigned state = elementBits();
        GEO_Vertex *v = myVertices.data(state);
        for (unsigned i = GEO_FaceVertexArray::count(state); i-- > 0;)
            v[i].release();
        myVertices.release(state);
    }

    // -- GEO_Primitive ---------------------------------------------------
    int isDegenerate() const override;
    int load(std::istream &is, int binary) override;
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    UT_Vector3 baryCenter() const override;
    UT_Vector3 computeNormal() const override;
    void reverse() override;
    void addPointRefToGroup(GB_PointGroup &grp) const override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    int testPointDeletion(const GB_Element *pt) const override;
    int deletePointRefs(GB_Element *pt, int all) override;
    int deletePointGroupRefs(const GB_PointGroup &grp) override;
    int usesPoint(const GB_Element *pt) const override;
    int getVertexCount() const override { return int(vertexCount()); }
    int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) override;
    void deleteAllPointRefs(GB_Element *pt) override { deletePointRefs(pt, 1); }
    int classFlag(int) const override { return 1; }
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    void realToUnitPair(float u, float v, float &uo, float &vo) const override;
    int evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const override;
    int evaluateWithAttributes(UT_Vector4 &out, GB_AttributeData &values,
                               const GB_AttribOffsetList &list, float u, float v, int du,
                               int dv) const override;
    int evaluateNormal(UT_Vector3 &n, float u, float v) const override;
    int hasEdge(const GEO_Edge &e) const override;
    int hasEdgeBetween(const GEO_Point *a, const GEO_Point *b) const override;
    int forEachEdge(int (*fn)(GEO_Point *, GEO_Point *, void *), void *data) override;
    const GEO_Vertex &getVertex(unsigned i) const override;
    GEO_Vertex &getVertex(unsigned i) override;
    // Makes the vertex at index refer to pt; an index at or past the
    // vertex count changes nothing.
    void setVertexPoint(unsigned index, GEO_Point *pt);
    float parametricDistance(float ua, float va, float ub, float vb) const override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;

    // -- The face's own operations ---------------------------------------
    virtual int getOrder() const = 0;
    virtual int evaluateAt(float r, UT_Vector4 &out, int du = 0, int ignored = 0) const;
    virtual int evaluateAtWithAttributes(float r, UT_Vector4 &out, GB_AttributeData &values,
                                         const GB_AttribOffsetList &list, int du = 0) const;
    virtual int evaluateFrame(UT_Vector3 &pos, UT_Vector3 &tangent, UT_Vector3 &normal,
                              UT_Vector3 &binormal, float r, int useCurvature) const;
    virtual int evaluateSamples(int start, int end, int divisions, UT_Vector4 *out,
                                int du = 0) const;
    virtual int evaluateSamplesWithAttributes(int start, int end, int divisions,
                                              UT_Vector4 *out, GB_AttributeData *values,
                                              const GB_AttribOffsetList &list,
                                              int du = 0) const;
    // The points of the whole domain, its spans each cut into divisions + 1
    // equal parameter steps: from the start of the domain to its end, the
    // end itself left out on a closed face (it is the start again). Returns
    // the count (out holds that many points), negative on failure.
    int evaluateDivisions(int divisions, std::vector<UT_Vector4> &out) const;
    virtual int getVertexPosition(int i, UT_Vector4 &out) const = 0;
    virtual float sampleParameter(int segment, int ignored, int divisions, int k) const;
    virtual int removeRepeatedPoints(int keepMultiplicity = 0);
    virtual int removeRepeatedPointsTol(float tol, int keepMultiplicity = 0);
    virtual unsigned insertVertex(GEO_Point *pt, unsigned where);
    virtual unsigned appendVertex(GEO_Point *pt);
    virtual int deleteVertex(unsigned i);
    virtual int deleteVertex(GEO_Vertex *record);
    virtual int unwrap(int newPoint = 0);
    virtual int refineToCount(int target, int start, int end) = 0;
    virtual int refine(float r) { return insertVertexAtReal(r); }
    virtual int refine(float r, const GB_AttribOffsetList &list)
    {
        return insertVertexAtRealWithAttributes(r, list);
    }
    virtual int translateAt(float r, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                            float insert) = 0;
    // The same with a bias sharing the move between the vertices around r
    // (below 0: by their parameters); faces that have no use for a bias
    // ignore it. Negative on failure.
    virtual int translateAt(float r, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                            float insert, float /*bias*/)
    {
        return translateAt(r, delta, list, insert);
    }
    virtual int attach(GEO_Face *other, int blend, float bias, float cut,
                       GB_PointGroup *leftovers) = 0;
    virtual GD_Primitive *buildTrimCurve(GD_Detail *trim, int copyPositions) const = 0;
    virtual float unitToReal(float u) const;
    virtual float realToUnit(float r) const;
    virtual void unitToRealSequence(const float *unit, float *real, int n) const;
    virtual int getDomain(int &start, int &end) const;
    virtual int getDomain(float &start, float &end) const;
    virtual void close() { setClosedFlag(1); }
    virtual void open() { setClosedFlag(0); }
    virtual int shift(int offset);
    virtual int findEdge(const GEO_Edge &e, int &i0, int &i1) const;
    virtual int findEdge(const GEO_Point *a, const GEO_Point *b, int &i0, int &i1) const;
    virtual int insertVertexAtReal(float r);
    virtual int insertVertexAtRealWithAttributes(float r, const GB_AttribOffsetList &list);
    virtual int isInside(const UT_Vector3 &p, const UT_Vector3 &normal) const;
    virtual void updateHook() {}
    virtual int getBreakCount() const = 0;
    virtual int loadExtra(std::istream &is, int binary) = 0;
    virtual int validateLoad() const { return 1; }

    // -- Non-virtual -----------------------------------------------------
    int isClosed() const { return (elementBits() & theClosedBit) != 0; }
    unsigned getFastVertexCount() const { return vertexCount(); }
    // Vertex i, below getFastVertexCount(), without the virtual call or the
    // range check: for passes over every face of a large detail.
    const GEO_Vertex &getFastVertex(unsigned i) const { return vertexData()[i]; }
    // The records of the vertices, getFastVertexCount() of them side by
    // side, for the same passes.
    const GEO_Vertex *getFastVertices() const { return vertexData(); }
    // The values of vertex i, below getFastVertexCount(), to write: unlike
    // the writable vertex, not a change of the vertex list.
    GB_AttributeData &fastVertexValues(unsigned i) { return vertexData()[i].getData(); }
    // A binary record taken straight from the reader's memory, for a face
    // whose type stores nothing past its point references, in a detail
    // without vertex or primitive values: the vertex count, the closed
    // mark, the references. 0 or -1.
    int loadPlainBinary(std::istream &is, GB_MemBuf &mb);
    void setSize(unsigned n);
    // Gives the face n vertex records that refer to no point, closed or
    // open, for a builder that gives every record its point next
    // (GEO_Detail::appendPolygons); vertexValues says whether the detail
    // has vertex values, which the records are then set up for. A face that
    // already holds n records inside itself, in a detail without vertex
    // values (a rebuild of the same faces), only has them cleared. The
    // change of the vertex list is the caller's to note in the detail, once
    // for all the faces it builds. 0 when the records cannot be had.
    int resetVertices(unsigned n, int closed, bool vertexValues)
    {
        const unsigned state = elementBits();
        if (vertexValues || n > GEO_FaceVertexArray::theInline ||
            (state & GEO_FaceVertexArray::theStateBits) != n)
            return resetVerticesResized(n, closed, vertexValues);
        GEO_Vertex *v = myVertices.data(state);
        for (unsigned i = 0; i < n; i++)
            v[i].release();
        // Records without a record of their own are their point's
        // reference: zero refers to none.
        std::memset(static_cast<void *>(v), 0, n * sizeof(GEO_Vertex));
        setElementBits(closed ? (state | theClosedBit) : (state & ~theClosedBit));
        return 1;
    }
    // Gives the face n vertices, closed or open, referring to the points
    // whose references (GBpoolRefOf) are refs[0] ... refs[n - 1], in a
    // detail without vertex values, for a builder that writes the same
    // lists into face after face (the copies of one source): a face that
    // holds them already is only read. Below theInline vertices refs holds
    // zeros up to theInline words: a face's inline records past its count
    // read as zero, so its whole inline block is compared at once. Whether
    // anything changed, which the caller notes in the detail, once for all
    // the faces it builds.
    bool setPointRefs(unsigned n, int closed, const uint32_t *refs)
    {
        if (n > GEO_FaceVertexArray::theInline)
            return setPointRefsResized(n, closed, refs);
        uint64_t give[2];
        std::memcpy(give, refs, sizeof(give));
        return setInlinePointRefs(inlineState(n, closed), give[0], give[1]);
    }
    // The state word of a face of n vertices, at most theInline (held
    // inline), closed or open: what setInlinePointRefs compares the face's
    // own with, worked out once for every face given the same list.
    static unsigned inlineState(unsigned n, int closed)
    {
        return n | (closed ? theClosedBit : 0u);
    }
    // setPointRefs of a face of at most theInline vertices whose state
    // word is want (inlineState), the four words of references (zeros past
    // the count) given as the two halves of their bytes, as a copy of the
    // words into two 64-bit words lays them (first the half of refs[0]
    // and refs[1]).
    bool setInlinePointRefs(unsigned want, uint64_t low, uint64_t high)
    {
        const unsigned state = elementBits();
        if ((state & (GEO_FaceVertexArray::theStateBits | theClosedBit)) != want) {
            uint32_t refs[GEO_FaceVertexArray::theInline];
            splitRefs(low, high, refs);
            return setPointRefsResized(GEO_FaceVertexArray::count(want),
                                       (want & theClosedBit) != 0, refs);
        }
        // The records are inline: a vertex record is its point's
        // reference unless it has a record of its own (the top bit), which
        // then differs from every reference and is set below.
        static_assert(sizeof(GEO_Vertex) == sizeof(uint32_t) &&
                          GEO_FaceVertexArray::theInline * sizeof(uint32_t) == 2 * sizeof(uint64_t),
                      "the inline records are four words");
        GEO_Vertex *v = myVertices.inlineRecords();
        uint64_t have[2];
        std::memcpy(have, static_cast<const void *>(v), sizeof(have));
        if (((have[0] ^ low) | (have[1] ^ high)) == 0)
            return false;
        // With no record of its own among them, every record is its
        // point's reference (zero past the count, as given): the block is
        // written whole.
        constexpr uint64_t ownBits =
            (uint64_t(GB_Vertex::theOwnRecord) << 32) | uint64_t(GB_Vertex::theOwnRecord);
        if (((have[0] | have[1]) & ownBits) == 0) {
            const uint64_t give[2] = {low, high};
            std::memcpy(static_cast<void *>(v), give, sizeof(give));
            return true;
        }
        // Records of their own (vertices with values) are compared one by
        // one: only a vertex given another point is a change.
        uint32_t refs[GEO_FaceVertexArray::theInline];
        splitRefs(low, high, refs);
        bool any = false;
        for (unsigned i = 0, n = GEO_FaceVertexArray::count(want); i < n; i++)
            any |= v[i].setBasePtRef(refs[i]);
        return any;
    }
    // Whether the face's state word is want (inlineState): its records
    // are then inline and as many, and setInlinePointRefs only compares
    // and writes them (it cannot fail).
    bool hasInlineState(unsigned want) const
    {
        return (elementBits() & (GEO_FaceVertexArray::theStateBits | theClosedBit)) == want;
    }
    // Whether the face holds what setInlinePointRefs(want, low, high)
    // would give it already (its state word and its inline block), read
    // alone: the quick test of a builder whose faces mostly hold their
    // lists from the last run.
    bool holdsInlinePointRefs(unsigned want, uint64_t low, uint64_t high) const
    {
        if ((elementBits() & (GEO_FaceVertexArray::theStateBits | theClosedBit)) != want)
            return false;
        uint64_t have[2];
        std::memcpy(have, static_cast<const void *>(myVertices.inlineRecords()), sizeof(have));
        return ((have[0] ^ low) | (have[1] ^ high)) == 0;
    }
    // The same test with the four words of references as they lie in
    // memory (refs[0] first), compared in one go where the processor
    // compares four words at once.
    bool holdsInlinePointRefs(unsigned want, const uint32_t (&refs)[GEO_FaceVertexArray::theInline]) const
    {
        if ((elementBits() & (GEO_FaceVertexArray::theStateBits | theClosedBit)) != want)
            return false;
#if defined(__SSE2__)
        const __m128i have =
            _mm_loadu_si128(static_cast<const __m128i *>(static_cast<const void *>(myVertices.inlineRecords())));
        const __m128i give = _mm_loadu_si128(static_cast<const __m128i *>(static_cast<const void *>(refs)));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(have, give)) == 0xffff;
#else
        uint64_t give[2];
        std::memcpy(give, refs, sizeof(give));
        return holdsInlinePointRefs(want, give[0], give[1]);
#endif
    }
    // The records of the vertices to give points, for the builder of
    // resetVertices.
    GEO_Vertex *vertexRecords() { return vertexData(); }
    unsigned insertVertices(unsigned where, unsigned n, int newPoints);
    int findVertex(const GEO_Point *pt) const;
    // Moves the face at r by its unit normal times distance (translateAt);
    // its answer, negative on failure.
    int translateAlongNormal(float r, float distance, const GB_AttribOffsetList *list,
                             float insert, float bias = -1.0f);
    void homogenize(int start = 0, int end = -1);
    void dehomogenize(int start = 0, int end = -1);
    void homogenize(const GB_AttribOffsetList &list, int start = 0, int end = -1);
    void dehomogenize(const GB_AttribOffsetList &list, int start = 0, int end = -1);

protected:
    // Lets every record go of its point and values, keeping the records
    // and their block, for a face kept for reuse (a curve: polygons are
    // not kept, their slots go back to the pool for the next polygons).
    void emptyRecords();
    GEO_Vertex &rec(unsigned i) { return vertexData()[i]; }
    const GEO_Vertex &rec(unsigned i) const { return vertexData()[i]; }
    int realLength() const { return int(vertexCount()) - 1 + (isClosed() ? 1 : 0); }
    // The value block of a vertex (list of vertex kind) or of its point.
    const GB_AttributeData &valuesOf(unsigned i, const GB_AttribOffsetList &list) const;
    GB_AttributeData &valuesOf(unsigned i, const GB_AttribOffsetList &list);
    int valueSize(const GB_AttribOffsetList &list) const;
    void homogenizeWorker(int start, int end, int multiply, const GB_AttribOffsetList *list);
    void setClosedFlag(int closed)
    {
        if ((closed != 0) != (isClosed() != 0))
            noteVertexChange();
        if (closed)
            setElementBits(elementBits() | theClosedBit);
        else
            setElementBits(elementBits() & ~theClosedBit);
    }

    // The vertex records, kept by the array with the count among the
    // face's flags.
    unsigned vertexCount() const { return GEO_FaceVertexArray::count(elementBits()); }
    GEO_Vertex *vertexData() { return myVertices.data(elementBits()); }
    const GEO_Vertex *vertexData() const { return myVertices.data(elementBits()); }
    unsigned vertexCapacity() const { return myVertices.capacity(elementBits()); }
    bool verticesInline() const { return GEO_FaceVertexArray::recordsInline(elementBits()); }
    int setVertexCapacity(uint64_t n)
    {
        unsigned state = elementBits();
        const int r = myVertices.resize(state, n);
        setElementBits(state);
        return r;
    }
    int insertEmptyVertex(unsigned index)
    {
        unsigned state = elementBits();
        const int r = myVertices.insertEmpty(state, index);
        setElementBits(state);
        return r;
    }
    int removeVertexRecord(unsigned index)
    {
        unsigned state = elementBits();
        const int r = myVertices.removeIndex(state, index);
        setElementBits(state);
        return r;
    }
    void cycleVertices(int n) { myVertices.cycle(elementBits(), n); }
    // Deletes every vertex that drop answers true for in one pass (as
    // deleteVertex would one by one, with no basis to follow): the others
    // keep their order and their values. Returns how many went.
    template <typename Drop>
    unsigned deleteVerticesWhere(Drop &&drop)
    {
        unsigned state = elementBits();
        const unsigned gone = myVertices.keepIf(state, [&](GEO_Vertex &v) {
            if (!drop(static_cast<const GEO_Vertex &>(v)))
                return true;
            v.release();
            return false;
        });
        setElementBits(state);
        if (gone)
            noteVertexChange();
        return gone;
    }
    // The vertex list as the list operations of GEO_VertexList.h take it.
    class VertexList {
    public:
        explicit VertexList(GEO_Face &f) : myFace(f) {}
        unsigned count() const { return myFace.vertexCount(); }
        GEO_Vertex *data() { return myFace.vertexData(); }
        GEO_Vertex &operator[](unsigned i) { return myFace.vertexData()[i]; }
        const GEO_Vertex &operator[](unsigned i) const { return myFace.vertexData()[i]; }
        int removeIndex(unsigned i) { return myFace.removeVertexRecord(i); }

    private:
        GEO_Face &myFace;
    };
    VertexList vertexList() { return VertexList(*this); }
    VertexList vertexList() const { return VertexList(const_cast<GEO_Face &>(*this)); }
    void setInlineVertexCount(unsigned n)
    {
        unsigned state = elementBits();
        GEO_FaceVertexArray::setInlineCount(state, n);
        setElementBits(state);
    }

private:
    void initVertex(GEO_Vertex &v);
    int resetVerticesResized(unsigned n, int closed, bool vertexValues);
    bool setPointRefsResized(unsigned n, int closed, const uint32_t *refs);
    // The four words of references setInlinePointRefs was given.
    static void splitRefs(uint64_t low, uint64_t high, uint32_t *refs)
    {
        std::memcpy(refs, &low, sizeof(low));
        std::memcpy(refs + 2, &high, sizeof(high));
    }
    // The vertex count and closed mark of a binary record in memory, the
    // count checked against the bytes left and the vertex records made.
    int beginPlainBinary(std::istream &is, GB_MemBuf &mb, GEO_Detail &d);
    int deleteRun(int k, int run, int allowed);
    // Where refining at real parameter r goes: the vertex that already
    // stands there (within the tolerance; -1 without vertices), or -2 with
    // the cell i .. j and the fraction t at which a new vertex is needed.
    int locateRefinement(float r, int &i, int &j, float &t) const;
    // Appends a point blended between the points of vertices i and j at t
    // and inserts a vertex on it after vertex i.
    void insertBlendedVertex(int i, int j, float t);

    // The closed flag lives in the element's spare bits past the vertex
    // array's state, so that a face with its inline vertex records fits a
    // pool slot without padding.
    static constexpr unsigned theClosedBit = GEO_FaceVertexArray::theInBlock << 1;
    static_assert(theClosedBit < theElementBits, "the face's flags fit the element's");

    GEO_FaceVertexArray myVertices;
};
