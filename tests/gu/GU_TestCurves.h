// Helpers of the curve tests: curves placed on given control points and the
// distance between two curves' shapes.
#pragma once

#include "geo/GEO_Curve.h"
#include "geo/GEO_Point.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Moves the face's vertex points onto pts (as many as both have).
inline void
GUplaceCurvePoints(GEO_Face *c, const std::vector<UT_Vector3> &pts)
{
    for (size_t i = 0; i < pts.size() && int(i) < c->getVertexCount(); i++)
        c->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
}

// The largest coordinate difference between the two curves sampled at the
// same unit parameters.
inline float
GUcurveShapeGap(const GEO_Curve *a, const GEO_Curve *b, int samples = 60)
{
    float worst = 0;
    for (int i = 0; i <= samples; i++) {
        float t = float(i) / float(samples);
        UT_Vector4 pa, pb;
        a->evaluate(pa, t, 0, 0, 0);
        b->evaluate(pb, t, 0, 0, 0);
        for (int c = 0; c < 3; c++)
            worst = std::max(worst, std::fabs(pa[c] - pb[c]));
    }
    return worst;
}
