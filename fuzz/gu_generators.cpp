// Drives the box and grid generators and the particle conversion with
// parameters taken from arbitrary bytes, as a synth's box, grid and
// particle operators would: extents may be NaN, infinite or reversed,
// counts negative or huge, render types any integer. Division and row counts
// are taken modulo small ranges most of the time so that runs stay quick,
// and raw at other times so that the size bounds are crossed. Checks that
// every primitive made refers to points of the detail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "FuzzBytes.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_GridParms.h"
#include "gu/GU_PrimPart.h"

namespace {

struct Reader : FuzzBytes {
    // A count: small most of the time, raw when the top bits ask for it.
    int count()
    {
        int v = take<int>();
        return (v & 0x70000000) == 0x70000000 ? v : v % 24;
    }
};

// A particle system of a fuzzed count with fuzzed size and velocity
// attributes, converted to a fuzzed target or clipped by a fuzzed plane.
void particles(Reader &in, GU_Detail &d)
{
    const float zero[3] = {0, 0, 0};
    unsigned which = in.take<uint8_t>();
    int vel = (which & 1) ? d.addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT) : -1;
    int ps = (which & 2) ? d.addAttribute("pscale", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT) : -1;
    int w = (which & 4) ? d.addAttribute("width", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT) : -1;
    GU_PrimPart *part = GU_PrimPart::build(&d, in.count(), in.take<uint8_t>() & 1);
    if (!part)
        return;
    part->setRadius(in.take<float>());
    part->setVelocityScale(in.take<float>());
    part->setRenderType(in.take<int>());
    for (GEO_Particle *p = part->headLive(); p && in.size > 0; p = p->next()) {
        GEO_Point *pt = p->getPt();
        float x = in.take<float>(), y = in.take<float>(), z = in.take<float>();
        pt->setPos(UT_Vector4(x, y, z, 1));
        if (!pt->getData().data())
            continue;
        if (vel >= 0)
            for (int k = 0; k < 3; k++)
                pt->getData().floatAt(vel)[k] = in.take<float>();
        if (ps >= 0)
            pt->getData().floatAt(ps)[0] = in.take<float>();
        if (w >= 0)
            pt->getData().floatAt(w)[0] = in.take<float>();
    }
    if (which & 8) {
        UT_Vector3 n(in.take<float>(), in.take<float>(), in.take<float>());
        part->clipParticles(n, in.take<float>(), which & 16);
        return;
    }
    GU_ConvertParms parms;
    parms.toType = in.take<int>();
    parms.keepGroups = (which >> 5) & 1;
    if (which & 64)
        d.convert(parms);
    else
        part->convertNew(parms);
}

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
        int what = in.take<uint8_t>() & 3;
        if (what >= 2) {
            particles(in, d);
        } else if (what == 0) {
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
