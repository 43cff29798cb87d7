// Exact leaves of spline primitives: one per span of a Bezier or NURB curve
// and one per patch of a Bezier or NURB surface, each holding the piece as
// a Bezier hull (gu/ray/GU_BezierHull.h) whose searches answer the queries.
// Surface against surface traces intersection curves into the record.
#pragma once

#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_RayLeaf.h"

#include <memory>
#include <vector>

// Common body of the two curve-span leaves.
class GU_RayCurveSpanLeaf : public GU_RayLeaf {
public:
    using GU_RayLeaf::GU_RayLeaf;
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    int intersect(GU_RayLeaf &other, GU_RayInfo &info) override;
    int minDistance(GU_RayLeaf &other, GU_RayMinInfo &info) override;
    int minDistance(const UT_Vector3 &p, GU_RayMinInfo &info) override;
    virtual GU_CurveHull &getHull() = 0;
};

// One span of a Bezier curve; the hull is made from the span's control
// points on first use.
class GU_RayBezierCurveLeaf : public GU_RayCurveSpanLeaf {
public:
    GU_RayBezierCurveLeaf(const GEO_Primitive *prim, int span, std::vector<UT_Vector4> cvs,
                          float u0, float u1, int rational);
    GU_CurveHull &getHull() override;
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::BezierCurve; }
    int span() const { return mySpan; }

private:
    int mySpan;
    std::vector<UT_Vector4> myCvs;
    float myU0, myU1;
    int myRational;
    std::unique_ptr<GU_CurveHull> myHull;
};

// One span of a NURB curve with its hull filled by the builder.
class GU_RayNURBCurveLeaf : public GU_RayCurveSpanLeaf {
public:
    explicit GU_RayNURBCurveLeaf(const GEO_Primitive *prim) : GU_RayCurveSpanLeaf(prim) {}
    GU_CurveHull &getHull() override { return myHull; }
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::NURBCurve; }
    // Takes the hull's box as the leaf's.
    void hullChanged() { myBox = myHull.box; }

private:
    GU_CurveHull myHull;
};

// Common body of the two surface-patch leaves.
class GU_RaySurfacePatchLeaf : public GU_RayLeaf {
public:
    using GU_RayLeaf::GU_RayLeaf;
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override;
    int intersect(GU_RayLeaf &other, GU_RayInfo &info) override;
    int minDistance(GU_RayLeaf &other, GU_RayMinInfo &info) override;
    int minDistance(const UT_Vector3 &p, GU_RayMinInfo &info) override;
    virtual GU_PatchHull &getPatch() = 0;
};

class GU_RayBezierSurfaceLeaf : public GU_RaySurfacePatchLeaf {
public:
    GU_RayBezierSurfaceLeaf(const GEO_Primitive *prim, int uSpan, int vSpan)
        : GU_RaySurfacePatchLeaf(prim), myUSpan(uSpan), myVSpan(vSpan),
          myPatch(std::make_unique<GU_PatchHull>())
    {
    }
    GU_PatchHull &getPatch() override { return *myPatch; }
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::BezierSurface; }
    int uSpan() const { return myUSpan; }
    int vSpan() const { return myVSpan; }
    void patchChanged() { myBox = myPatch->box; }

private:
    int myUSpan, myVSpan;
    std::unique_ptr<GU_PatchHull> myPatch;
};

class GU_RayNURBSurfaceLeaf : public GU_RaySurfacePatchLeaf {
public:
    explicit GU_RayNURBSurfaceLeaf(const GEO_Primitive *prim) : GU_RaySurfacePatchLeaf(prim) {}
    // 1 when the patch kept any hit, else 0 (the Bezier leaf answers the
    // number it kept).
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) override
    {
        return GU_RaySurfacePatchLeaf::sendRay(org, dir, info) > 0 ? 1 : 0;
    }
    GU_PatchHull &getPatch() override { return myPatch; }
    GU_RayLeafKind kind() const override { return GU_RayLeafKind::NURBSurface; }
    void patchChanged() { myBox = myPatch.box; }

private:
    GU_PatchHull myPatch;
};
