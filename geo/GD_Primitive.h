// Points, vertices and primitive bases of the trim domain: the 2D detail
// that holds the trim curves of a spline surface. Points carry (x, y, w);
// a face is an ordered list of vertices, open or closed, that the polygon
// and the spline curves of the domain share.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GB_Primitive.h"
#include "math/UT_Vector3.h"

#include <iosfwd>
#include <vector>

class GD_Detail;
class GD_TrimLoop;

// Type identifiers of the trim primitives; the stored block names them
// "Poly", "NURBCurve" and "BezierCurve".
enum GD_PrimTypeId : unsigned {
    GD_PRIMPOLY = 1,
    GD_PRIMNURBCURVE = 2,
    GD_PRIMBEZCURVE = 4,
    GD_PRIMALL = 15,
};
static_assert(GD_PRIMALL == (GD_PRIMPOLY | GD_PRIMNURBCURVE | GD_PRIMBEZCURVE | 8u),
              "mask of every trim primitive");

// 1, 2 or 4 for the exact (case-sensitive) name, else 0.
unsigned GDtypeFromName(const char *name);
// The name of a type identifier, or null.
const char *GDnameFromType(unsigned type);

// The smallest weight a point keeps: lighter weights are raised to it.
const float GD_MIN_WEIGHT = 1e-5f;

class GD_Point : public GB_Element {
public:
    explicit GD_Point(unsigned maskWords = 0) : GB_Element(maskWords) {}
    int isElement3D() const override { return 0; }

    // x, y, w as three numbers (text) or three big-endian floats. 0, or -1
    // on a failed stream or a value that is not finite.
    int load(std::istream &is, int binary);

    UT_Vector3 pos() const { return UT_Vector3(x, y, w); }
    void setPos(const UT_Vector3 &p)
    {
        x = p.x();
        y = p.y();
        w = p.z();
    }

    float x = 0, y = 0, w = 1;
};

class GD_Vertex : public GB_Vertex {
public:
    GD_Vertex() {}
    explicit GD_Vertex(GD_Point *p) { setBasePt(p); }
    GD_Point *getPt() const { return static_cast<GD_Point *>(getBasePt()); }
    void setPt(GD_Point *p) { setBasePt(p); }
};

class GD_PointList : public GB_ElementList {};

// The primitive list with typed walks: only primitives whose type shares a
// bit with the mask are visited, in index order.
class GD_PrimList : public GB_ElementList {
public:
    class GD_Primitive *head(unsigned mask = GD_PRIMALL) const;
    class GD_Primitive *tail(unsigned mask = GD_PRIMALL) const;
    class GD_Primitive *next(const GB_Element *p, unsigned mask = GD_PRIMALL) const;
    class GD_Primitive *prev(const GB_Element *p, unsigned mask = GD_PRIMALL) const;
};

class GD_Primitive : public GB_Primitive {
public:
    explicit GD_Primitive(GD_Detail *owner);
    ~GD_Primitive() override {}

    GD_Detail *getDetail() const;
    int isElement3D() const override { return 0; }

    // -- The base's operations, with the defaults of a primitive without
    // vertices; the face overrides them.
    int isDegenerate() const override { return 0; }
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &) const override {}
    UT_Vector3 baryCenter() const override { return UT_Vector3(0, 0, 0); }
    UT_Vector3 computeNormal() const override { return UT_Vector3(0, 0, 1); }
    void reverse() override {}
    void addPointRefToGroup(GB_PointGroup &) const override {}
    void replacePointRef(GB_Element *, GB_Element *) override {}
    int deletePointGroupRefs(const GB_PointGroup &) override { return 0; }
    int usesPoint(const GB_Element *) const override { return 0; }
    int getVertexCount() const override { return 0; }
    int forEachVertex(int (*)(GB_Vertex &, void *), void *) override { return 0; }
    void deleteAllPointRefs(GB_Element *) override {}
    int classFlag(int) const override { return 0; }

    // -- Trim-domain operations.
    // Takes src's vertices, their points renumbered by pointOffset in this
    // primitive's detail. 0, or -1 when src is not a trim primitive or
    // names a point the detail does not have (and then changes nothing: a
    // vertex without a point would reach per-vertex operations that do not
    // look for a missing one).
    virtual int copyFrom(const GD_Primitive &src, int pointOffset) = 0;
    // A duplicate with points of its own; null when none can be made.
    virtual GD_Primitive *copy(int sharePoints) const;
    // 2 inside the domain rectangle, 1 overlapping it, 0 outside.
    virtual int classifyInDomain() const { return 0; }
    virtual int findPointInDomain(float &, float &) const { return 0; }
    // xmin, xmax, ymin, ymax of the vertices.
    virtual void getBBox2D(float box[4]) const { box[0] = box[1] = box[2] = box[3] = 0; }
    // The loop of pieces from parameter u0 to u1 (backwards when u1 < u0);
    // null when there is none. The caller owns it.
    virtual GD_TrimLoop *makeTrimLoop(float u0, float u1) { (void)u0, (void)u1; return nullptr; }
    virtual float getParameterStart() const { return 0; }
    virtual float getParameterEnd() const { return 0; }
};

// An ordered list of vertices, open or closed.
class GD_Face : public GD_Primitive {
public:
    enum Flag : unsigned { FACE_CLOSED = 1 };
    static_assert(FACE_CLOSED == 1u, "closed flag is bit 0");

    explicit GD_Face(GD_Detail *owner) : GD_Primitive(owner) {}
    ~GD_Face() override {}

    int isClosed() const { return (myFlags & FACE_CLOSED) != 0; }

    // -- Base operations.
    int isDegenerate() const override;
    int load(std::istream &is, int binary) override;
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    // The mean of the vertices' x and y; (0, 0, 0) without vertices.
    UT_Vector3 baryCenter() const override;
    void reverse() override;
    void addPointRefToGroup(GB_PointGroup &grp) const override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    int testPointDeletion(const GB_Element *pt) const override { return getPointUsage(pt); }
    int deletePointRefs(GB_Element *pt, int all) override;
    int deletePointGroupRefs(const GB_PointGroup &grp) override;
    int usesPoint(const GB_Element *pt) const override;
    int getVertexCount() const override { return int(myVertices.size()); }
    int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) override;
    void deleteAllPointRefs(GB_Element *pt) override { deletePointRefs(pt, 1); }
    int classFlag(int) const override { return 1; }

    // 0 when no vertex refers to pt; 1 with more than 2 vertices, 2 with
    // exactly 2, 3 with 1.
    virtual int getPointUsage(const GB_Element *pt) const;

    int copyFrom(const GD_Primitive &src, int pointOffset) override;
    GD_Primitive *copy(int sharePoints) const override;
    int classifyInDomain() const override;
    int findPointInDomain(float &x, float &y) const override;
    void getBBox2D(float box[4]) const override;
    float getParameterStart() const override;
    float getParameterEnd() const override;

    // -- Face operations.
    // Position (deriv 0) or rate of change at u. 0 on success.
    virtual int evaluate(float u, UT_Vector3 &out, int deriv = 0, int hint = -1) const = 0;
    virtual int getOrder() const = 0;
    // With keepMultiplicity, runs of one point longer than order - 1 are
    // cut to order - 1; else to one. A closed linear face whose last
    // vertex repeats the first loses the last. Answers the count removed.
    virtual int removeRepeatedPoints(int keepMultiplicity);
    // Inserts before index; at or past the end the vertices up to index - 1
    // are empty and the point becomes the last. A null point fails (-1) and
    // changes nothing. Answers the index.
    virtual int insertVertex(GD_Point *pt, unsigned index);
    virtual int appendVertex(GD_Point *pt);
    virtual int deleteVertex(unsigned index);
    int deleteVertex(const GD_Vertex *v);
    virtual void close(int addPoints = 0, int smooth = 0);
    virtual void open(int removePoints = 0, int keep = 0);
    // The last shift mod n vertices move to the front. Answers 1.
    virtual int cycle(int shift);
    // u0 = 0; u1 = n - 1 open, n closed. Answers u1.
    virtual int getParameterRange(int &u0, int &u1) const;
    virtual void getParameterRange(float &u0, float &u1) const;
    // The points of the spans start .. end - 1, each span divided into
    // divisions + 1 steps, written from out; the end point follows unless
    // the face is closed and end reaches the vertex count. Answers the
    // number written; out holds room for (end - start)(divisions + 1) + 1.
    virtual int evaluatePoints(int start, int end, int divisions, UT_Vector3 *out, int deriv);
    virtual int getSpanCount() const = 0;
    virtual void setRational(int) {}
    virtual int loadBasis(std::istream &, int) = 0;
    virtual int validate() const { return 1; }

    // Vertex count n: vertices past n go, new ones are empty.
    void setSize(unsigned n);
    // Opens count empty vertices before index; at or past the end the face
    // grows to index + count vertices, those added empty. With makePoints
    // each of the count new vertices gets a new point. Answers index, or -1
    // when the face would pass the detail's element limit.
    int insertVertices(unsigned index, unsigned count, int makePoints);
    // Vertex i; the first vertex past the end (null for an empty face).
    GD_Vertex *getVertex(unsigned index);
    const GD_Vertex *getVertex(unsigned index) const;
    GD_Point *getPoint(unsigned index) const
    {
        return index < myVertices.size() ? myVertices[index].getPt() : nullptr;
    }
    int findVertex(const GB_Element *pt) const;
    // n new points evenly spaced on the segment from the last vertex to the
    // first, appended.
    void appendClosingPoints(int n);
    // 1 for a clockwise (or empty, or zero-area) face. This is also the
    // answer wherever a face is asked whether it runs counter-clockwise:
    // the trimmed-plane conversions store a region as (t1, t0) when it is
    // 1, so that every trim loop runs counter-clockwise and keeps the
    // inside (read the other way, a plane trimmed by its own outline would
    // lose everything).
    int isClockwise() const;
    void homogenize(int start, int end);
    void dehomogenize(int start, int end);
    // Samples into (x, y, 0) records; see the source for the two modes.
    int sample(int n, std::vector<UT_Vector3> &out, int perSpan);
    // The parameter interval of the part of the face inside the domain
    // rectangle: 2 wholly inside, 1 partly, 0 outside.
    int clipToDomain(float &u0, float &u1, float tol);

protected:
    void setClosedFlag(int on)
    {
        if (on)
            myFlags |= FACE_CLOSED;
        else
            myFlags &= ~unsigned(FACE_CLOSED);
    }
    // The points of every vertex are present (after a load or a copy).
    int allVerticesHavePoints() const;
    // Changes x and y of the run's points by the factor function, each
    // point once.
    void scaleRun(int start, int end, int divide);

    std::vector<GD_Vertex> myVertices;
    unsigned myFlags = 0;
    // The vertex count of the record being loaded, for the basis reader.
    int myLoadCount = 0;
};
