// The ray tree's leaves for flat pieces (triangles, polygons, filled
// curves), four-cornered pieces (quads and mesh cells, tessellated surface
// cells), quadrics (circles, spheres, tubes), the metaballs of a detail and
// runs of polygon edges taken as a curve. Positions are copied when a leaf
// is made: a changed detail needs a new tree.
#pragma once

#include "gu/ray/GU_RayLeaf.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

#include <vector>

class GEO_MetaNode;

// Bilinear patch X(s, r) = (1-s)(1-r) q0 + s(1-r) q1 + s r q2 + (1-s) r q3
// against a ray. 1 when the hit lies inside the patch; otherwise 0 with t,
// s, r at the nearest patch point found (s, r clamped into [0, 1]) and
// miss2 its squared distance from the ray (1e17 when no solution exists).
int GUrayIntersectQuad(const UT_Vector3 &org, const UT_Vector3 &dir, const UT_Vector3 &q0,
                       const UT_Vector3 &q1, const UT_Vector3 &q2, const UT_Vector3 &q3,
                       const UT_Vector3 &nml, float &t, float &s, float &r, float &miss2);

// A closed polygon of three vertices (barycentric test, u and v the weights
// of the second and third point).
class GU_RayTriangleLeaf : public GU_RayLeaf {
public:
    GU_RayTriangleLeaf(const GEO_Primitive *prim, const UT_Vector3 &p0, const UT_Vector3 &p1,
                       const UT_Vector3 &p2);
    // A triangle from the values a leaf of this class computed (kept by
    // the tree in its packed records), taken as they are.
    GU_RayTriangleLeaf(const GEO_Primitive *prim, const UT_Vector3 p[3], const UT_Vector3 &nml,
                       float planeD, int axisA, int axisB, const GU_RayBox &box);
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Triangle; }

    // The hit test of a triangle given by its corners, unit normal, plane
    // offset and projection axes: the leaf and the tree's packed copies of
    // the leaf both answer through it, so their hits agree bit for bit.
    static int hit(const UT_Vector3 p[3], const UT_Vector3 &nml, float planeD, int axisA,
                   int axisB, const GEO_Primitive *prim, const UT_Vector3 &org,
                   const UT_Vector3 &dir, GU_RayInfo &info);

    UT_Vector3 myP[3];
    UT_Vector3 myNml;
    float myPlaneD = 0;
    int myAxisA = 0, myAxisB = 1;
};

// A flat outline hit by the crossing-number rule: closed polygons of five
// or more vertices and curves tessellated into a filled face. Only the two
// projected coordinates of the outline are kept. The plane passes through
// planePoint (a filled curve's first vertex, which its samples need not
// pass through), or through the outline's first point when it is null.
class GU_RayOutlineLeaf : public GU_RayLeaf {
public:
    GU_RayOutlineLeaf(const GEO_Primitive *prim, const std::vector<UT_Vector3> &outline,
                      const UT_Vector3 &nml, const UT_Vector3 *planePoint = nullptr);
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    // 1 when (pa, pb) lies inside the projected outline; a point on a
    // vertex, or an outline flat on the scan line, is outside.
    int isInside2D(float pa, float pb) const;

    UT_Vector3 myNml;
    float myPlaneD = 0;
    int myAxisA = 0, myAxisB = 1;
    std::vector<float> myA, myB;
};

class GU_RayPolygonLeaf : public GU_RayOutlineLeaf {
public:
    using GU_RayOutlineLeaf::GU_RayOutlineLeaf;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Polygon; }
};

class GU_RayFaceLeaf : public GU_RayOutlineLeaf {
public:
    using GU_RayOutlineLeaf::GU_RayOutlineLeaf;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Face; }
};

// A quad or mesh cell as a bilinear patch: corners A, B, C, D in cyclic
// order; u = uStart + s uScale along A-D, v = vStart + r vScale along A-B.
// One collapsed edge makes a triangle, two opposite ones drop the leaf.
class GU_RayQuadLeaf : public GU_RayLeaf {
public:
    GU_RayQuadLeaf(const GEO_Primitive *prim, const UT_Vector3 &a, const UT_Vector3 &b,
                   const UT_Vector3 &c, const UT_Vector3 &d, float uStart, float uScale,
                   float vStart, float vScale);
    // A quad from the values a leaf of this class computed (kept by the
    // tree in its packed records), taken as they are; uv holds the start
    // and scale of u, then of v.
    GU_RayQuadLeaf(const GEO_Primitive *prim, const UT_Vector3 c[4], const UT_Vector3 &nml,
                   const GU_RayBox &box, const float uv[4], bool triangle);
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Quad; }
    bool isTriangle() const { return subclassFlag(); }

    // The hit test of a quad that is not degenerate, given by its corners,
    // unit normal, box and parameter ranges (start, scale of u, then of
    // v): the leaf and the tree's packed copies answer through it.
    static int hit(const UT_Vector3 c[4], const UT_Vector3 &nml, const GU_RayBox &box,
                   const float uv[4], const GEO_Primitive *prim, const UT_Vector3 &org,
                   const UT_Vector3 &dir, GU_RayInfo &info);

    UT_Vector3 myC[4];
    UT_Vector3 myNml;
    float myPlaneD = 0;
    int myAxisA = 0, myAxisB = 1;
    float myUStart, myUScale, myVStart, myVScale;
};

// A cell of a tessellated surface, split into triangles (A, B, C) and
// (A, C, D). uv holds the surface parameters of the corners (uA, vA, uB,
// vB, ...); a hit answers them interpolated over its triangle, so that the
// surface's trims can be asked about the place it lies.
class GU_RayGridLeaf : public GU_RayLeaf {
public:
    GU_RayGridLeaf(const GEO_Primitive *prim, const UT_Vector4 &a, const UT_Vector4 &b,
                   const UT_Vector4 &c, const UT_Vector4 &d, const float uv[8]);
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Grid; }
    bool isTriangle() const { return subclassFlag(); }

    UT_Vector3 myC[4];
    float myUV[4][2];
    UT_Vector3 myNml;
    float myPlaneD = 0;
    int myAxisA = 0, myAxisB = 1;
};

// A circle, sphere or tube: the unit shape placed by the primitive's
// transform. Hits report t through the local ray's scale.
class GU_RayQuadricLeaf : public GU_RayLeaf {
public:
    explicit GU_RayQuadricLeaf(const GEO_Primitive *prim);
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Quadric; }

    UT_Matrix4 myWorldToLocal;
    UT_Matrix3 myNormalXform;
    unsigned myType = 0;
    float myTaper = 1;
    int myCaps = 0;

private:
    int circle(const GU_LocalRay &r, GU_RayInfo &info, UT_Vector3 &n) const;
    int sphere(const GU_LocalRay &r, GU_RayInfo &info, UT_Vector3 &n) const;
    int tube(const GU_LocalRay &r, GU_RayInfo &info, UT_Vector3 &n) const;
    bool inBox(const GU_LocalRay &r, float t, const GU_RayInfo &info) const;
};

// All metaballs of a detail through their density tree; hits carry no
// primitive and u = v = 0.
class GU_RayMetaLeaf : public GU_RayLeaf {
public:
    // density is held by one reference for the leaf's life.
    explicit GU_RayMetaLeaf(GEO_MetaNode *density);
    ~GU_RayMetaLeaf() override;
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Meta; }

private:
    GEO_MetaNode *myDensity;
};

// A run of up to ten consecutive polygon edges taken as a curve: hit where
// a ray passes within the query's tolerance. u is the vertex index of the
// edge's first point plus the fraction along the edge.
class GU_RayPolylineLeaf : public GU_RayLeaf {
public:
    // points: the run's edgeCount + 1 positions, in order.
    GU_RayPolylineLeaf(const GEO_Primitive *prim, int startVertex,
                       const std::vector<UT_Vector3> &points);
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    int intersect(GU_RayLeaf &other, GU_RayInfo &info) override;
    int minDistance(GU_RayLeaf &other, GU_RayMinInfo &info) override;
    int minDistance(const UT_Vector3 &p, GU_RayMinInfo &info) override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::Polyline; }

    int edgeCount() const { return int(myPts.size()) - 1; }
    int startVertex() const { return myStart; }
    const std::vector<UT_Vector3> &points() const { return myPts; }

    static constexpr int theMaxEdges = 10;

private:
    int myStart;
    std::vector<UT_Vector3> myPts;
};
