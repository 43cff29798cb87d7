// Runs the NURB and Bezier surface operations of the utility layer on
// surfaces built from fuzzed parameters and on surfaces (and meshes) loaded
// from arbitrary bytes: the first 16 bytes choose the parameters (sizes,
// orders, wraps, conversion targets, cut and opening parameters), the
// rest is a geometry file. Builders must refuse what does not fit before
// reserving anything; conversions, re-basing, cuts, opening, patches and
// the unwrapping before conversion must fail cleanly on anything, never
// crash, hang or reserve memory by the input's say.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"

namespace {

// A size from one knob byte: small (0..31, or negative), or with the top
// bit and the next one set, a million or more.
int
sizeFrom(uint8_t v)
{
    if ((v & 0xc0) == 0xc0)
        return (1 << 20) + (v & 0x3f);
    return int(int8_t(v)) % 32;
}

// The spline surface's own operations, kept to grids a fuzz run can
// afford.
// Deletes the hull lines of a knob-chosen selection (rows and columns whose
// index bits are set in two knob bytes, less one vertex), then evaluates
// what is left: the bases must still fit the grid.
template <typename Surface>
void
deleteHullLines(Surface &s, const FuzzKnobs &k)
{
    GB_PointGroup *g = s.getDetail()->pointGroups().newGroup("__fuzz_hull_lines");
    if (!g)
        return;
    for (unsigned r = 0; r < s.getNumRows(); r++)
        for (unsigned c = 0; c < s.getNumCols(); c++)
            if ((((k.b[7] >> (r % 8)) | (k.b[8] >> (c % 8))) & 1) &&
                !(r == unsigned(k.b[9] >> 4) && c == unsigned(k.b[10] >> 4)))
                g->add(s(r, c).getPt());
    if (s.deleteSelectedHullLines(k.i(3), g) == 0) {
        UT_Vector4 pos;
        s.evaluate(pos, 0.5f, 0.5f, 0, 0);
    }
    s.getDetail()->pointGroups().destroyGroup(g);
}

void
exercise(GEO_Primitive *prim, const FuzzKnobs &k)
{
    auto *hull = dynamic_cast<GEO_Hull *>(prim);
    if (!hull || hull->getNumRows() * hull->getNumCols() > 4096)
        return;
    GU_ConvertParms parms;
    parms.toType = (k.b[0] & 1) ? GEOPRIMBEZSURF : GEOPRIMNURBSURF;
    if (k.b[0] & 2)
        parms.toType |= GEOPRIMMESH;
    parms.orderU = k.i(1) % 13;
    parms.orderV = k.i(2) % 13;
    parms.keepGroups = 1;
    unsigned basisType = (k.b[3] & 1) ? GEOPRIMBEZSURF : (k.b[3] & 2) ? 0x10u : GEOPRIMNURBSURF;
    if (auto *n = dynamic_cast<GU_PrimNURBMesh *>(prim)) {
        n->convertNew(parms);
        n->toBezier(nullptr, nullptr);
        n->convertBasis(basisType, k.i(4) % 13, k.i(5) % 13, k.b[6] & 1, k.b[6] & 2, k.b[6] & 4,
                        k.b[6] & 8);
        UT_Vector4 pos;
        n->evaluateBreakpoint(k.i(7), k.i(8), pos);
        n->makeUCurve(k.b[9] & 1, nullptr);
        n->makeVCurve(k.b[9] & 2, nullptr);
        int a = -1, b = -1;
        n->cutU(k.f(0), k.f(1), &a, &b, k.b[9] & 4);
        a = b = -1;
        n->cutV(k.f(2), k.f(3), &a, &b, k.b[9] & 8);
        n->openAtU(k.f(1));
        n->openAtV(k.f(2));
        n->unwrapForConversion(k.b[10] | (unsigned(k.b[11] & 1) << 8));
        n->toBezier(nullptr, nullptr);
        deleteHullLines(*n, k);
    } else if (auto *z = dynamic_cast<GU_PrimBezierMesh *>(prim)) {
        z->convertNew(parms);
        z->toNURB();
        z->convertBasis(basisType, k.i(4) % 13, k.i(5) % 13, k.b[6] & 1, k.b[6] & 2, 0, 0);
        z->makeUCurve(k.b[9] & 1, nullptr);
        z->makeVCurve(k.b[9] & 2, nullptr);
        int a = -1, b = -1;
        z->cutU(k.f(0), k.f(1), &a, &b, k.b[9] & 4);
        a = b = -1;
        z->cutV(k.f(2), k.f(3), &a, &b, k.b[9] & 8);
        z->openAtU(k.f(1));
        z->openAtV(k.f(2));
        if (z->getNumRows() * z->getNumCols() <= 1024)
            z->splitIntoPatches(k.b[12] & 1, 1, nullptr);
        z->unwrapForConversion(k.b[10] | (unsigned(k.b[11] & 1) << 8));
        z->toNURB();
        deleteHullLines(*z, k);
    } else if (auto *m = dynamic_cast<GU_PrimMesh *>(prim)) {
        m->convertToHull(basisType, k.i(4) % 13, k.i(5) % 13, k.b[6] & 1, k.b[6] & 2);
        m->convertNew(parms);
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzKnobs k;
    size_t head = k.fill(data, size);

    // Surfaces built from the knobs alone.
    {
        GU_Detail d;
        // Huge sizes come in pairs, far beyond the element limit: a grid
        // below the limit is built, and one of millions of points would
        // only be slow.
        int rows = sizeFrom(k.b[12]), cols = sizeFrom(k.b[13]);
        if (rows >= (1 << 20) || cols >= (1 << 20))
            rows = cols = std::max(rows, cols);
        GEO_Primitive *s;
        if (k.b[14] & 1)
            s = GU_PrimBezierMesh::build(&d, rows, cols, k.i(1) % 13, k.i(2) % 13, k.b[14] & 2,
                                         k.b[14] & 4, k.b[15] % 7, 1);
        else
            s = GU_PrimNURBMesh::build(&d, rows, cols, k.i(1) % 13, k.i(2) % 13, k.b[14] & 2,
                                       k.b[14] & 4, k.b[14] & 8, k.b[14] & 16, k.b[15] % 7, 1);
        if (s) {
            auto *h = static_cast<GEO_Hull *>(s);
            for (unsigned r = 0; r < h->getNumRows(); r++)
                for (unsigned c = 0; c < h->getNumCols(); c++)
                    if (GEO_Point *p = (*h)(r, c).getPt())
                        p->setPos(UT_Vector4(float(c), float(r), float((r * 7 + c * 3) % 5), 1));
            exercise(s, k);
        }
    }

    // Surfaces and meshes read from the rest.
    std::string bytes(reinterpret_cast<const char *>(data + head), size - head);
    GU_Detail d;
    std::istringstream is(bytes);
    if (d.load(is) < 0)
        return 0;
    unsigned n = d.numPrimitives();
    for (unsigned i = 0; i < n && i < 8; i++) {
        exercise(d.primitive(i), k);
        n = std::min(n, d.numPrimitives());
    }
    return 0;
}
