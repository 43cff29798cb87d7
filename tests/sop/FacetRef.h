// facet_ref.py over a detail's points and polygons: point normals from
// numpy, polygon areas and convexity from shapely.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"

namespace soptest {

// areas and convex run parallel, one entry per "area" line. total remains -1 if the script fails
// or prints no total, which tells a failed run from a detail without polygons.
struct FacetRef {
    std::vector<std::vector<double>> normals;
    std::vector<double> areas;
    std::vector<int> convex;
    double total = -1;
};

inline FacetRef
facetReference(const GU_Detail &d)
{
    std::ostringstream in;
    in.precision(9);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        in << "point " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        // Skipped primitives leave no gap in the input: with a sphere as primitive 0 and a polygon
        // as primitive 1, the polygon is the script's first.
        if (p->getTypeId() != GEOPRIMPOLY)
            continue;
        in << "poly";
        // A polygon is written as point numbers, which refer to the point lines above in their
        // order.
        for (int k = 0; k < p->getVertexCount(); k++)
            in << " " << p->getVertex(unsigned(k)).getPt()->getNum();
        in << "\n";
    }
    FacetRef r;
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("facet.txt"), in.str()) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/facet_ref.py' '" + dir.file("facet.txt") + "'",
                           &out) != 0)
        return r;
    std::istringstream rs(out);
    std::string word;
    while (rs >> word) {
        if (word == "normal") {
            int i;
            std::vector<double> n(3);
            // The index is read only to get past it. Rows are stored in the order they are
            // printed, so normals[i] is point i only if the script prints them in ascending order.
            rs >> i >> n[0] >> n[1] >> n[2];
            r.normals.push_back(n);
        } else if (word == "area") {
            int k, c;
            double a;
            rs >> k >> a >> c;
            r.areas.push_back(a);
            r.convex.push_back(c);
        } else if (word == "total") {
            rs >> r.total;
        }
    }
    return r;
}

} // namespace soptest
