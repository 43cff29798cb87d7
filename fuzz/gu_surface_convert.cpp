// Converts the spline surfaces of a detail read from arbitrary bytes to
// meshes and polygons, with conversion parameters taken from the front of
// the input as a synth's convert operator would give them: levels of
// detail may be NaN, negative or huge and division counts anything. Then
// takes isoparms at fuzzed parameters and turns every trim profile into
// curves on the surface and into a face, and draws each surface's display
// cache: its trimmed strips and its wire lines and loops.
// Levels are kept small most of the time so that runs stay quick, and raw
// at other times so that the sample budget is crossed. Checks that every
// primitive made refers to points of the detail.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzBytes.h"
#include "gu_fuzz_common.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/cache/GU_SurfaceCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    GU_ConvertParms parms;
    uint8_t flags = in.take<uint8_t>();
    parms.toType = (flags & 3) == 0 ? 0x1 : (flags & 3) == 1 ? 0x10 : (flags & 3) == 2 ? 0x11 : 0x2;
    parms.hull = (flags >> 2) & 1;
    parms.useDivisions = (flags >> 3) & 1;
    parms.keepGroups = (flags >> 4) & 1;
    int raw = (flags >> 5) == 7;
    GU_RefineValue *levels[3] = {&parms.lodU, &parms.lodV, &parms.lodTrim};
    for (GU_RefineValue *l : levels) {
        if (parms.useDivisions) {
            int v = in.take<int>();
            l->divisions = raw ? v : v % 16;
        } else {
            l->lod = raw ? in.take<float>() : float(in.take<uint8_t>() % 8) * 0.25f;
        }
    }
    float iso = in.take<float>();
    uint8_t extract = in.take<uint8_t>();
    int divisions = raw ? in.take<int>() : in.take<uint8_t>() % 8;
    std::string text(reinterpret_cast<const char *>(in.data), in.size);
    std::istringstream is(text);
    GU_Detail d;
    if (d.load(is) != 0)
        return 0;
    unsigned n = d.numPrimitives();
    for (unsigned i = 0; i < n && i < 4; i++) {
        auto *hull = dynamic_cast<GEO_Hull *>(d.primitive(i));
        if (!hull || !(hull->getTypeId() & (GEOPRIMNURBSURF | GEOPRIMBEZSURF)))
            continue;
        GU_SplineSurface s(hull);
        GU_ConvertParms p = parms;
        s.convertNew(p);
        {
            GU_SplineCacheSurface view(hull);
            GU_SurfaceCache cache;
            GU_DisplayCacheParms cp;
            cp.lod = float(divisions % 4);
            cp.mode = 1;
            cache.update(view, cp);
            cache.getTrimStrips();
            if (GU_TrimCache *trim = cache.getTrimCache()) {
                if (GU_TrimTessellator *t = trim->tessellator.get()) {
                    int sample = 0, inside = 0;
                    for (int a = 0; a <= t->getCellsA() && a < 64; a++) {
                        if (!t->beginLineA(a))
                            continue;
                        t->firstLineSample(&inside);
                        while (t->nextLineSample(&sample)) {
                        }
                    }
                    t->beginLoops();
                    while (t->nextLoop())
                        while (t->nextLoopSample(&sample)) {
                        }
                }
            }
        }
        s.extractUIsoparm(iso, nullptr);
        s.extractVIsoparm(iso, nullptr);
        auto *spline = dynamic_cast<GEO_SplineSurface *>(hull);
        if (!spline || !spline->hasProfiles())
            continue;
        GEO_Profiles *profiles = spline->profiles(0);
        unsigned count = profiles->numPrimitives();
        for (unsigned k = 0; k < count && k < 8; k++) {
            GD_Primitive *prof = profiles->primitive(k);
            s.extractProfile(prof, extract & 1, divisions, 0.01f, (extract >> 1) & 1,
                             2 + (extract >> 2) % 4, (extract >> 4) & 1, nullptr);
            s.profileToFace(prof, iso);
        }
    }
    guFuzzCheckPoints(d);
    return 0;
}
