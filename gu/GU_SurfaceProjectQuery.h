// Ray and closest-point queries against one spline surface for casting
// faces onto it: the surface is sampled into a grid of triangles (a few
// per span), a query finds its answer on the triangles, and Newton steps
// on the surface itself carry that answer onto the spline. Answers are as
// good as the steps converge; where they do not, the triangles' answer
// stands.
#pragma once

#include "gu/GU_ProjectTrack.h"

#include <vector>

class GEO_SplineSurface;

class GU_SurfaceProjectQuery : public GU_ProjectIntersector, public GU_ProjectNearest {
public:
    // Samples the surface with samplesPerSpan triangles' rows per span,
    // at most theMaxSamples per direction.
    explicit GU_SurfaceProjectQuery(const GEO_SplineSurface &surface, int samplesPerSpan = 4);

    // The surface could be sampled.
    bool isValid() const { return myValid; }

    int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, const GU_ProjectRay &ray,
                float &u, float &v, float &orientation) override;
    int closestPoint(const UT_Vector3 &p, float maxDist, float &u, float &v) override;

    static constexpr int theMaxSamples = 129;

private:
    struct D3 {
        double x, y, z;
    };
    // Position and first rates of change at (u, v) of the knot domain.
    bool evaluate(double u, double v, D3 &pos, D3 &su, D3 &sv) const;
    void clampToDomain(double &u, double &v) const;
    // Newton steps from (u, v, t) on S(u, v) = from + t dir.
    bool refineRay(const D3 &from, const D3 &dir, double &u, double &v, double &t) const;
    // Steps from (u, v) towards the surface point closest to p.
    void refineClosest(const D3 &p, double &u, double &v) const;

    const GEO_SplineSurface &mySurface;
    std::vector<double> myUs, myVs;   // sample parameters
    std::vector<D3> myGrid;           // sample (i along U, j along V) at j * nu + i
    std::vector<D3> myCellLo, myCellHi; // box of cell (i, j) at j * (nu - 1) + i
    double myU0 = 0, myU1 = 0, myV0 = 0, myV1 = 0;
    double myScale = 1;               // size of the sampled box, for tolerances
    bool myValid = false;
};
