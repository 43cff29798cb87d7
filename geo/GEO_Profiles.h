// The trim-profile container of a spline surface: a 2D detail whose points
// are parameter pairs of the surface (x = u, y = v, and a weight) and whose
// primitives are trim polygons and trim curves.
//
// The trim-domain detail fills this interface; the surface code uses only
// the operations below, so it works with any container that gives them.
#pragma once

#include "geo/GB_Detail.h"
#include "math/UT_Vector3.h"

#include <iosfwd>

class GEO_SplineSurface;

class GEO_Profiles : public GB_Detail {
public:
    GEO_Profiles(GEO_SplineSurface *surface, GB_ElementList *points, GB_ElementList *prims)
        : GB_Detail(points, prims), mySurface(surface)
    {
    }
    ~GEO_Profiles() override {}

    GEO_SplineSurface *getSurface() const { return mySurface; }

    // One trim-domain detail record in the form of the enclosing file;
    // negative on failure.
    virtual int loadProfiles(std::istream &is, int binary) = 0;
    // Appends copies of src's points and primitives after its own; the
    // appended points take the indices from the old point count upwards.
    virtual void merge(const GEO_Profiles &src, int flag) = 0;
    // Mirrors u (v) of every profile point about the middle of the
    // surface's valid U (V) domain and reverses every trim curve.
    virtual void mirrorU() = 0;
    virtual void mirrorV() = 0;
    // The number of profile points and of trim primitives.
    virtual unsigned numProfilePoints() const = 0;
    virtual unsigned numProfileCurves() const = 0;
    // Point i as (u, v, weight).
    virtual UT_Vector3 getProfilePoint(unsigned i) const = 0;
    virtual void setProfilePoint(unsigned i, const UT_Vector3 &p) = 0;
    // An open trim polygon of two vertices on two new points; 0, or -1
    // when it cannot be made.
    virtual int addOpenLine(const UT_Vector3 &a, const UT_Vector3 &b) = 0;

private:
    GEO_SplineSurface *mySurface;
};
