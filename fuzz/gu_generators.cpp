// Drives the box, grid, circle and tube generators, the end caps and the
// particle conversion with parameters taken from arbitrary bytes, as a
// synth's operators would: extents, angles and tapers may be NaN, infinite
// or reversed, counts and orders negative or huge, render types any
// integer. Division and row counts
// are taken modulo small ranges most of the time so that runs stay quick,
// and raw at other times so that the size bounds are crossed. Checks that
// every primitive made refers to points of the detail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzBytes.h"
#include "gu_fuzz_common.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/GU_PrimPart.h"
// -- Circles, tubes and end caps --
#include "gu/GU_ConvertParms.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimTube.h"
// --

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

// -- Circles, tubes and end caps --
// A placement: a scale on each axis and a translation, sometimes not
// finite.
UT_Matrix4 quadricPlacement(Reader &in)
{
    UT_Matrix4 m;
    m.identity();
    for (int i = 0; i < 3; i++)
        m(i, i) = in.take<float>();
    for (int j = 0; j < 3; j++)
        m(3, j) = in.take<float>();
    if (in.take<uint8_t>() & 1)
        m(0, 1) = in.take<float>();
    return m;
}

GU_CapParms quadricCaps(Reader &in)
{
    GU_CapParms caps;
    for (int s = 0; s < 4; s++) {
        caps.type[s] = in.take<uint8_t>() % 6;
        caps.divisions[s] = in.count();
        caps.scale[s] = in.take<float>();
    }
    caps.preserveShapeU = in.take<uint8_t>() & 1;
    caps.preserveShapeV = in.take<uint8_t>() & 1;
    return caps;
}

// A ray against what was made and, sometimes, its conversion.
void quadricConvertAndRay(Reader &in, GEO_Primitive *made)
{
    GU_Primitive *g = made ? GUprimitive(made) : nullptr;
    if (!g)
        return;
    UT_Vector3 o(in.take<float>(), in.take<float>(), in.take<float>());
    UT_Vector3 dir(in.take<float>(), in.take<float>(), in.take<float>());
    float t = 0;
    UT_Vector3 pos, nml;
    g->intersectRay(o, dir, in.take<float>(), 0, &t, &pos, &nml);
    // Only the circle and tube primitives convert here: the conversions of
    // the curves and hulls the builders make have targets of their own.
    const unsigned id = made->getTypeId();
    if (!(in.take<uint8_t>() & 1) || (id != GEOPRIMCIRCLE && id != GEOPRIMTUBE))
        return;
    static const int targets[] = {GEOPRIMPOLY, GEOPRIMNURBCURVE, GEOPRIMBEZCURVE, GEOPRIMMESH,
                                  GEOPRIMNURBSURF, GEOPRIMBEZSURF, 0x8};
    GU_ConvertParms cp;
    cp.toType = targets[in.take<uint8_t>() % 7];
    cp.useDivisions = in.take<uint8_t>() & 1;
    if (cp.useDivisions) {
        cp.lodU.divisions = in.count();
        cp.lodV.divisions = in.count();
    } else {
        cp.lodU.lod = in.take<float>();
        cp.lodV.lod = in.take<float>();
    }
    cp.orderU = in.take<int8_t>();
    cp.orderV = in.take<int8_t>();
    cp.surfaceType = in.take<int8_t>();
    cp.keepGroups = in.take<uint8_t>() & 1;
    if (in.take<uint8_t>() & 1)
        g->convert(cp, nullptr);
    else
        g->convertNew(cp);
}

// Circles (what bit 1 clear) or tubes with their caps, then the face caps
// of what was made when it is a face.
void driveQuadrics(Reader &in, GU_Detail &d, int what)
{
    GEO_Primitive *made = nullptr;
    if (!(what & 2)) {
        static const int types[] = {GEOPRIMCIRCLE, GEOPRIMPOLY, GEOPRIMNURBCURVE,
                                    GEOPRIMBEZCURVE, GEOPRIMMESH};
        GU_CircleParms p;
        p.detail = &d;
        p.transform = quadricPlacement(in);
        p.divisions = in.count();
        p.beginAngle = in.take<float>();
        p.endAngle = in.take<float>();
        p.arcType = in.take<int8_t>() % 5;
        p.order = in.take<int8_t>();
        p.imperfect = in.take<uint8_t>() & 1;
        p.addTexture = in.take<uint8_t>() & 1;
        made = GU_PrimCircle::build(p, types[in.take<uint8_t>() % 5]);
    } else {
        static const int types[] = {GEOPRIMTUBE, GEOPRIMMESH, GEOPRIMPOLY, GEOPRIMNURBSURF,
                                    GEOPRIMBEZSURF, GEOPRIMCIRCLE};
        GU_TubeParms p;
        p.detail = &d;
        p.transform = quadricPlacement(in);
        if (in.take<uint8_t>() & 1) {
            UT_Vector4 a(in.take<float>(), in.take<float>(), in.take<float>(), 1);
            UT_Vector4 b(in.take<float>(), in.take<float>(), in.take<float>(), 1);
            p.setEndPoints(a, b, in.take<float>());
        }
        p.rows = in.count();
        p.cols = in.count();
        p.orderU = in.take<int8_t>();
        p.orderV = in.take<int8_t>();
        p.imperfect = in.take<uint8_t>() & 1;
        p.taper = in.take<float>();
        p.surfaceType = in.take<int8_t>();
        p.addTexture = in.take<uint8_t>() & 1;
        GU_CapParms caps = quadricCaps(in);
        made = GU_PrimTube::build(p, caps, types[in.take<uint8_t>() % 6]);
    }
    if (made && (what & 4))
        d.buildFaceCaps(made, quadricCaps(in), nullptr);
    else if (made && (what & 8))
        d.buildEndCaps(made, quadricCaps(in), nullptr);
    quadricConvertAndRay(in, made);
}
// --

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{{data, size}};
    GU_Detail d;
    while (in.size > 0) {
        int what = in.take<uint8_t>();
        if (what & 0x80) {
            driveQuadrics(in, d, what);
        } else if ((what & 3) >= 2) {
            particles(in, d);
        } else if ((what & 3) == 0) {
            float e[6];
            for (float &f : e)
                f = in.take<float>();
            int xd = in.count(), yd = in.count(), zd = in.count();
            int bars = in.take<uint8_t>(), cons = in.take<uint8_t>() & 1;
            int tex = in.take<uint8_t>() % 4;
            d.box(e[0], e[1], e[2], e[3], e[4], e[5], xd, yd, zd, bars & 1, cons, tex, nullptr);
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
    guFuzzCheckPoints(d);
    return 0;
}
