// Runs the polygon boolean over two closed objects whose point positions
// come from arbitrary bytes, as synth geometry would reach it: the shape of
// each object (a box of quads, a box of triangles, an octahedron, a box
// with a doubled face) stays closed whatever the positions are, so that
// the splitting and the tracing of the curves meet folded, flat, touching
// and coincident surfaces, not only the closedness check. Coordinates are
// small steps (so that points, edges and faces often coincide) or raw
// floats (NaN, infinities, huge); point values are added on request.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/poly/GQ_Detail.h"
#include "util/UT_ErrorManager.h"

namespace {

struct Shape {
    int points;
    std::vector<std::vector<int>> faces;
};

const Shape theShapes[] = {
    {8, {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}}},
    {8,
     {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4}, {2, 3, 7}, {2, 7, 6},
      {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}}},
    {6,
     {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}}},
    {8,
     {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3},
      {4, 5, 6, 7}, {4, 7, 6, 5}}},
};
// Corners of the unit box and of the octahedron the positions start from.
const float theBox[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const float theOcta[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

float
coord(FuzzBytes &r, float base)
{
    const uint8_t k = r.take<uint8_t>();
    if (k < 8)
        return r.take<float>();
    // Moves of up to two units in sixteenths.
    return base + float(int8_t(r.take<uint8_t>())) / 64.0f;
}

void
object(FuzzBytes &r, GU_Detail &d)
{
    const uint8_t what = r.take<uint8_t>();
    const Shape &s = theShapes[what % 4];
    const bool octa = s.points == 6;
    std::vector<GEO_Point *> pts;
    for (int i = 0; i < s.points; i++) {
        const float *b = octa ? theOcta[i] : theBox[i];
        pts.push_back(d.appendPoint());
        pts.back()->setPos(UT_Vector4(coord(r, b[0]), coord(r, b[1]), coord(r, b[2]), 1));
    }
    for (const auto &f : s.faces) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(f.size()), 0, 0);
        for (size_t k = 0; k < f.size(); k++)
            p->getVertex(unsigned(k)).setPt(pts[size_t(f[k])]);
    }
    if (what & 0x10) {
        const float zero[3] = {0, 0, 0};
        const int off = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        for (unsigned i = 0; off >= 0 && i < d.numPoints(); i++) {
            float *v = d.point(i)->getData().floatAt(off);
            v[0] = float(i);
            v[1] = d.point(i)->getPos().x();
            v[2] = d.point(i)->getPos().z();
        }
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes r{data, size};
    const uint8_t knobs = r.take<uint8_t>();
    GU_Detail a, b;
    object(r, a);
    object(r, b);
    GU_Detail out;
    GQ_Detail gq(&out, nullptr, 1e-6f);
    gq.boolean(&a, &b, knobs % 6, (knobs >> 3) & 1, "ga", "gb", (knobs >> 4) & 1,
               1 + (knobs >> 5) % 5);
    UTgetErrorManager()->clearErrors();
    return 0;
}
