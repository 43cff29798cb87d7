// The trim-profile container of a spline surface: the trim-domain detail
// whose points are parameter pairs of the surface (x = u, y = v, and a
// weight) and whose primitives are trim polygons and trim curves. Its
// domain is the surface's valid knot range.
#pragma once

#include "geo/GD_Detail.h"
#include "math/UT_Vector3.h"

#include <iosfwd>

class GEO_SplineSurface;
class GEO_Face;
class GEO_Detail;
class GB_PrimitiveGroup;
class UT_BoundingBox;
class UT_Interrupt;

// Axis codes of the profile operations.
enum GEO_ProfileAxis : int { GEO_AXIS_X = 1, GEO_AXIS_Y = 2, GEO_AXIS_Z = 4 };

class GEO_Profiles : public GD_Detail {
public:
    explicit GEO_Profiles(GEO_SplineSurface *surface) : mySurface(surface) {}
    ~GEO_Profiles() override {}

    GEO_SplineSurface *getSurface() const { return mySurface; }

    // The first and last valid knots of the surface's U and V bases; all 0
    // without bases.
    void getDomain(float &umin, float &vmin, float &umax, float &vmax) const override;

    // The nesting tree of the closed loops of every region, collapsed at
    // the stored trim level (the caller owns it); null without loops. The
    // build polls interrupt (null: none); stopped, the tree is marked
    // unresolved.
    GD_TrimLoop *buildLoopTree(int skipTree, UT_Interrupt *interrupt = nullptr);
    int getMaxTrimLevel();
    int getOuterOrientation();

    // x' = 2 cu - x (y' = 2 cv - y) about the middle of the surface's valid
    // U (V) range; the regions reverse, so the loops keep their meaning.
    void mirrorU();
    void mirrorV();

    // A 3D curve fitted into the part [uLow, uHigh] x [vLow, vHigh] of the
    // domain (fractions), taking its uAxis and vAxis coordinates; with
    // linear clear the points follow the surface's chord-length
    // parameterisation. The new trim primitive, or null.
    GD_Primitive *addProfile(const GEO_Face &curve, int uAxis, int vAxis, float uLow,
                             float uHigh, float vLow, float vHigh, int linear,
                             const UT_BoundingBox *box);
    // Every face of the group with one common box; the number converted,
    // 0 when there is none, -1 on failure.
    int addProfilesFromGroup(const GEO_Detail &gdp, const GB_PrimitiveGroup *group, int uAxis,
                             int vAxis, float uLow, float uHigh, float vLow, float vHigh,
                             int linear);
    // A 3D curve copied as it is, its uAxis and vAxis coordinates taken as x
    // and y.
    GD_Primitive *copyCurveAsProfile(const GEO_Face &curve, int uAxis, int vAxis);
    // Fits an existing profile primitive into part of the domain; 0, or -1.
    int mapProfile(int index, float uLow, float uHigh, float vLow, float vHigh, int linear);

    // -- What the surface code uses.
    // The trim block of the geometry file; on failure nothing stays.
    int loadProfiles(std::istream &is, int binary) { return load(is, binary); }
    void merge(const GEO_Profiles &src, int dropOutside) { GD_Detail::merge(src, dropOutside); }
    unsigned numProfilePoints() const { return numPoints(); }
    unsigned numProfileCurves() const { return unsigned(countPrimitives(nullptr)); }
    UT_Vector3 getProfilePoint(unsigned i) const { return point(i)->pos(); }
    void setProfilePoint(unsigned i, const UT_Vector3 &p) { point(i)->setPos(p); }
    // An open trim polygon of two vertices on two new points; 0, or -1.
    int addOpenLine(const UT_Vector3 &a, const UT_Vector3 &b);

private:
    struct Mapping;
    int setupMapping(float uLow, float uHigh, float vLow, float vHigh, int linear, Mapping &m) const;
    void mapPoints(GD_Face &prim, const GEO_Face *curve, int uAxis, int vAxis,
                   const UT_BoundingBox &box, const Mapping &m);

    GEO_SplineSurface *mySurface;
};
