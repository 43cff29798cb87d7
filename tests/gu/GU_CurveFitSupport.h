// Helpers shared by the curve fitting tests: building a NURB curve from
// control points and knots, distances, and the scipy reference script.
#pragma once

#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace gufit {

inline GU_PrimNURBCurve *newCurve(GU_Detail &d)
{
    return dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
}

// An open NURB curve on new points with the given knots (end-interpolated
// flag set) and order.
inline GU_PrimNURBCurve *makeCurve(GU_Detail &d, const std::vector<UT_Vector4> &pts,
                                   const std::vector<float> &knots, int order)
{
    GU_PrimNURBCurve *c = newCurve(d);
    for (const UT_Vector4 &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        c->GEO_Face::insertVertex(pt, unsigned(c->getVertexCount()));
    }
    c->setBasis(new GB_NURBBasis(knots.data(), int(knots.size()), order, 1));
    return c;
}

inline float dist3(const UT_Vector4 &a, const UT_Vector4 &b)
{
    float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline UT_Vector4 eval(const GEO_PrimNURBCurve &c, float u, int du = 0)
{
    UT_Vector4 out;
    c.evaluateAt(u, out, du);
    return out;
}

// Runs the reference script tests/gu/<script> on the requests; the answer
// rows.
inline std::vector<std::vector<double>> runReference(const std::string &requests,
                                                     const char *script = "curve_fit_ref.py")
{
    kvtest::ScratchDir dir;
    EXPECT_TRUE(kvtest::writeFile(dir.file("req.txt"), requests));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/" + script + "' '" + dir.file("req.txt") + "'",
                                 &out),
              0);
    std::vector<std::vector<double>> rows;
    std::istringstream is(out);
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::vector<double> r;
        double v;
        while (ls >> v)
            r.push_back(v);
        if (!r.empty())
            rows.push_back(r);
    }
    return rows;
}

} // namespace gufit
