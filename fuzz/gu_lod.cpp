// Builds the level-of-detail cache over triangle soups described by
// arbitrary bytes, as synth geometry reaches it: shared, repeated and
// degenerate corners, coordinates small or raw (NaN, infinities, huge),
// other polygons beside the triangles, primitive materials or colours, and
// any step, minimum and weights. Every level must index points of the
// detail, shrink from the one before, and stay within the level bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzBytes.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_LODMeshCache.h"
#include "gu/GU_PrimPoly.h"

namespace {

struct SoupReader : FuzzBytes {
    float coord()
    {
        const uint8_t k = take<uint8_t>();
        if (k < 3)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    // A number of the build request: mostly in range, sometimes raw.
    float knob(float scale)
    {
        const uint8_t k = take<uint8_t>();
        if (k < 8)
            return take<float>();
        return float(k) * scale;
    }
};

// Up to 160 points and 700 polygons, mostly closed triangles: enough for
// levels past the 100 triangles where reduction stops.
void soup(SoupReader &r, GU_Detail &d)
{
    const int np = 1 + r.take<uint8_t>() % 160;
    for (int i = 0; i < np; i++)
        d.appendPoint()->setPos(UT_Vector4(r.coord(), r.coord(), r.coord(), 1));
    const int polys = r.take<uint16_t>() % 701;
    for (int i = 0; i < polys && r.size; i++) {
        const uint8_t kind = r.take<uint8_t>();
        const int n = kind < 220 ? 3 : kind % 6;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, kind % 31 == 0, 0);
        for (int k = 0; k < n; k++)
            p->getVertex(unsigned(k)).setPt(d.point(r.take<uint8_t>() % unsigned(np)));
    }
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SoupReader r{{data, size}};
    GU_Detail d;
    soup(r, d);
    const uint8_t flags = r.take<uint8_t>();
    if (flags & 1) {
        const int mat = d.addMaterialAttribute(GEO_PRIMITIVE_DICT);
        for (unsigned i = 0; i < d.numPrimitives() && mat >= 0; i++)
            *d.primitive(i)->getData().intAt(mat) = r.take<uint8_t>() % 3;
    }
    if (flags & 2)
        d.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
    GU_LODParms parms;
    parms.gdp = &d;
    parms.stepPercent = r.knob(0.5f);
    parms.minPercent = r.knob(0.25f);
    parms.distance = r.knob(1.0f);
    parms.borderWeight = float(r.take<uint8_t>()) / 255.0f;
    parms.lengthWeight = float(r.take<uint8_t>()) / 255.0f;
    parms.noPadding = (flags >> 2) & 1;

    GU_LODMeshCache cache;
    cache.build(parms);
    if (flags & 8)
        cache.buildStrips();
    cache.releaseDetail();

    const int levels = cache.getLevelCount();
    check(levels <= 1 + GU_LODMeshCache::MAX_REDUCED_LEVELS + GU_LODMeshCache::MAX_PADDING_STEPS);
    const unsigned points = d.numPoints(), prims = d.numPrimitives();
    int previous = -1;
    for (int i = 0; i < levels; i++) {
        const GU_LODLevel &l = *cache.getLevel(i);
        const GU_LODLevel &own = l.pieces();
        check(previous < 0 || l.count <= previous);
        previous = l.count;
        for (const GU_LODTriangle &t : own.triangles) {
            for (int k = 0; k < 3; k++)
                check(t.p[k] >= 0 && unsigned(t.p[k]) < points);
            check(t.prim >= 0 && unsigned(t.prim) < prims);
        }
        for (const GU_LODStrip &s : own.strips) {
            check(s.points.size() >= 3);
            for (int32_t p : s.points)
                check(p >= 0 && unsigned(p) < points);
        }
    }
    return 0;
}
