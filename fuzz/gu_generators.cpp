// Drives the box and grid generators with parameters taken from arbitrary
// bytes, as a synth's box and grid operators would: extents may be NaN,
// infinite or reversed, counts negative or huge. Division and row counts
// are taken modulo small ranges most of the time so that runs stay quick,
// and raw at other times so that the size bounds are crossed. Checks that
// every primitive made refers to points of the detail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "FuzzBytes.h"
#include "gu/GU_Detail.h"
#include "gu/GU_GridParms.h"

namespace {

struct Reader : FuzzBytes {
    // A count: small most of the time, raw when the top bits ask for it.
    int count()
    {
        int v = take<int>();
        return (v & 0x70000000) == 0x70000000 ? v : v % 24;
    }
};

void check(const GU_Detail &d)
{
    std::set<const GEO_Point *> points;
    for (unsigned i = 0; i < d.numPoints(); i++)
        points.insert(d.point(i));
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        for (int v = 0; v < p->getVertexCount(); v++) {
            const GEO_Point *pt = p->getVertex(unsigned(v)).getPt();
            if (pt && !points.count(pt))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{{data, size}};
    GU_Detail d;
    while (in.size > 0) {
        int what = in.take<uint8_t>() & 1;
        if (what == 0) {
            float e[6];
            for (float &f : e)
                f = in.take<float>();
            int xd = in.count(), yd = in.count(), zd = in.count();
            int bars = in.take<uint8_t>(), cons = in.take<uint8_t>() & 1;
            int tex = in.take<uint8_t>() % 4;
            d.box(e[0], e[1], e[2], e[3], e[4], e[5], xd, yd, zd, bars & 1, cons, tex);
        } else {
            GU_GridParms p;
            p.rows = in.count();
            p.cols = in.count();
            p.xsize = in.take<float>();
            p.ysize = in.take<float>();
            p.xcenter = in.take<float>();
            p.ycenter = in.take<float>();
            p.zcenter = in.take<float>();
            p.orientation = in.take<int8_t>();
            p.connectivity = in.take<int8_t>();
            p.texture = in.take<uint8_t>() & 1;
            d.buildGrid(p, in.take<int8_t>());
        }
        if (d.numPoints() > 200000)
            break;
    }
    check(d);
    return 0;
}
