// Loads arbitrary bytes as the stream form of every selection kind, text
// and binary, over a small detail of polygons, a Bezier curve and a NURB
// surface: counts, point and primitive numbers and group records all come
// from the input. Then the selection's closures are rebuilt and its
// members walked, so that any record pointing outside the detail shows up.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_GroupSelection.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "math/UT_BoundingBox.h"

namespace {

void
buildDetail(GU_Detail &d)
{
    for (int i = 0; i < 3; i++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
        for (int k = 0; k < 4; k++)
            p->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(float(k & 1), float(k >> 1),
                                                                 float(i), 1));
    }
    GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    GU_SplineSurface::buildGrid(s, 4, 4, GEO_HULL_QUAD, 0, 0, 1);
    const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    s->setUBasis(new GB_NURBBasis(k, 8, 4));
    s->setVBasis(new GB_NURBBasis(k, 8, 4));
    d.pointGroups().newGroup("visible")->add(d.point(0));
}

std::unique_ptr<GU_Selection>
makeKind(GU_Detail &d, int kind)
{
    switch (kind) {
    case GU_SELECT_POINT:
        return std::make_unique<GU_PointSelection>(&d, "g", 0, "sel");
    case GU_SELECT_EDGE:
        return std::make_unique<GU_EdgeSelection>(&d, "sel");
    case GU_SELECT_BREAKPOINT:
        return std::make_unique<GU_BreakpointSelection>(&d, "sel");
    case GU_SELECT_PRIM:
        return std::make_unique<GU_PrimSelection>(&d, "g", 0, "sel");
    case GU_SELECT_POINT_GROUP:
        return std::make_unique<GU_PointGroupSelection>(&d, "g", 0, "sel");
    default:
        return std::make_unique<GU_PrimGroupSelection>(&d, "g", 0, "sel");
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int kind = data[0] % 6, binary = (data[0] >> 3) & 1;
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    GU_Detail d;
    buildDetail(d);
    std::unique_ptr<GU_Selection> s = makeKind(d, kind);
    std::istringstream is(bytes);
    s->load(is, binary);
    s->updateClosures();
    UT_BoundingBox box;
    s->getBBox(box);
    s->savePositions();
    s->restorePositions();
    GU_PickElement first;
    s->selectNext(first, GU_MODE_ADD, 0, 0);
    s->toggleAll();
    std::unique_ptr<GU_Detail> out = s->extractDetail();
    std::ostringstream info;
    d.printInfo(info);
    return 0;
}
