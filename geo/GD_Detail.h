// The trim-domain detail: the 2D container of a spline surface's trim
// curves. It holds points (x, y, w), trim polygons and curves, point and
// primitive groups, and an ordered list of trim regions, each naming the
// primitive intervals that make one trim boundary. A subclass gives the
// domain rectangle of the trimmed surface.
#pragma once

#include "geo/GB_Detail.h"
#include "geo/GD_Primitive.h"

#include <iosfwd>
#include <memory>
#include <vector>

class GD_TrimLoop;
class GD_TrimRegion;
#include "math/UT_MatrixFwd.h"
class UT_Vector2;

class GD_Detail : public GB_Detail {
public:
    GD_Detail();
    ~GD_Detail() override;

    void clear() override;
    // Trim details are read only from streams.
    int load(const char *) override { return 0; }
    int load(std::istream &is) override { return load(is, 0); }
    // The stored trim block. The detail is cleared first, and again when
    // the block fails (its trim level put back), so that a failed read
    // leaves nothing of the block behind.
    // 0, or -1.
    int load(std::istream &is, int binary);
    void deletePrimitive(unsigned index, int andPoints) override;
    void deletePrimitive(GB_Primitive *prim, int andPoints) override;
    void deletePrimitives(const GB_PrimitiveGroup &grp, int andPoints) override;
    int getPointBBox(UT_BoundingBox *box, const GB_PointGroup *grp) const override;
    int getPointBoundingSphere(UT_BoundingSphere &s, const GB_PointGroup *grp,
                               int refine) const override;
    GB_Primitive *appendPrimitive(unsigned type) override;
    unsigned getPrimitiveTypeId(const char *name) const override { return GDtypeFromName(name); }
    const char *getPrimitiveTypeName(unsigned type) const override { return GDnameFromType(type); }

    // The domain rectangle of the trimmed surface.
    virtual void getDomain(float &umin, float &vmin, float &umax, float &vmax) const = 0;
    // The domain as xmin, xmax, ymin, ymax.
    void getDomainBox(float box[4]) const
    {
        getDomain(box[0], box[2], box[1], box[3]);
    }

    // A new, unattached primitive of type 1, 2 or 4 owned by the caller
    // until it is appended; null for any other type.
    GD_Primitive *newPrimitive(unsigned type);
    GD_Primitive *appendPrimitive(unsigned type, GD_Primitive *before);
    GD_Primitive *appendPrimitive(GD_Primitive *prim, GD_Primitive *before);
    // A new point (0, 0, 1), or (p.x, p.y, p.z) as (x, y, w).
    GD_Point *appendPoint(GD_Point *before = nullptr);
    GD_Point *appendPoint(const UT_Vector3 &p, GD_Point *before = nullptr);

    GD_Point *point(unsigned i) const { return static_cast<GD_Point *>(pointList().entry(i)); }
    GD_Primitive *primitive(unsigned i) const
    {
        return static_cast<GD_Primitive *>(primitiveList().entry(i));
    }
    const GD_PrimList &prims() const { return static_cast<const GD_PrimList &>(primitiveList()); }

    // -- Regions.
    GD_TrimRegion *newTrimRegion(int natural);
    void deleteTrimRegion(GD_TrimRegion *region);
    void deleteTrimRegion(unsigned index);
    // With deleteCurves, the primitives the regions name go too.
    void deleteTrimRegions(int deleteCurves);
    int getNumTrimRegions() const { return int(myRegions.size()); }
    GD_TrimRegion *getTrimRegion(unsigned i) const
    {
        return i < myRegions.size() ? myRegions[i].get() : nullptr;
    }
    // n regions of the stored form; 0, or -1 at the first that fails
    // (which stays, with the records read before the fault).
    int loadTrimRegions(int n, std::istream &is, int binary);
    int getTrimLevel() const { return myTrimLevel; }
    void setTrimLevel(int level) { myTrimLevel = level; }

    // The trim primitives; insideCount receives how many of them reach the
    // domain rectangle.
    int countPrimitives(int *insideCount) const;
    // 1 when some region holds a computed loop that is up to date.
    int hasValidTrimLoops() const;

    // Appends copies of src's points, primitives, regions and groups. With
    // dropOutside, copied primitives wholly outside the domain go, unless a
    // region also names primitives that stay.
    void merge(const GD_Detail &src, int dropOutside);
    void mergePoints(const GD_Detail &src);

    // x' = m00 x + m10 y + m20, y' = m01 x + m11 y + m21; w kept.
    void transform(const UT_Matrix3 &m, const GB_PrimitiveGroup *prims = nullptr,
                   const GB_PointGroup *points = nullptr);
    void translate(const UT_Vector2 &d, const GB_PrimitiveGroup *prims = nullptr,
                   const GB_PointGroup *points = nullptr);
    void transformPoints(const UT_Matrix3 &m, const GB_PointGroup *points = nullptr);
    void translatePoints(const UT_Vector2 &d, const GB_PointGroup *points = nullptr);

    // A region over a closed polygon around the domain (widened by margin);
    // with reuse an existing such region is answered.
    GD_TrimRegion *addDomainRegion(float margin, int reuse);
    // One natural region per loop of the tree that has pieces.
    void buildRegionsFromLoops(const GD_TrimLoop *tree);
    // The closed loops of every region, as a sibling list (the caller owns
    // it); open natural loops are closed together along the boundary. The
    // regions' crossing searches share one work count: searchWork when
    // given (as GD_TrimRegion::getLoops takes it), else one of their own.
    GD_TrimLoop *getTrimLoops(const float box[4], float tol, long long *searchWork = nullptr);

private:
    int loadBlock(std::istream &is, int binary);
    void removeRegionAt(unsigned index);
    void renumberRegions(unsigned from);
    // Removes the references to prim from every region; regions left
    // without references are deleted.
    void forgetPrimitive(const GB_Primitive *prim);
    void transformOrTranslate(const UT_Matrix3 *m, const UT_Vector2 *d,
                              const GB_PrimitiveGroup *prims, const GB_PointGroup *points,
                              const char *tmpName);

    std::vector<std::unique_ptr<GD_TrimRegion>> myRegions;
    int myTrimLevel = 0;
};
