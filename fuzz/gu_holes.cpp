// Hole bridging and unholing over small sets of coplanar faces described
// by arbitrary bytes: polygons, NURB and Bezier curves of orders 2 to 5,
// nested or overlapping, either winding, in the plane z = 0 or slightly off
// it (coordinates small or raw: NaN, infinities, huge), some carrying a
// primitive "N" of any value. Bridging, then
// unholing, must leave every primitive on the detail's own points and
// every Bezier curve with a basis that fits its vertices.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Primitive.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu_fuzz_common.h"

namespace {

struct HoleReader : FuzzBytes {
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 3)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 8.0f;
    }
};

void
checkCurves(const GU_Detail &d)
{
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const auto *c = dynamic_cast<const GEO_Curve *>(d.primitive(i));
        if (!c || c->getTypeId() != GEOPRIMBEZCURVE)
            continue;
        const GB_Basis *b = c->getBasis();
        if (!b || !b->checkValid(c->getVertexCount(), b->getLength(), c->isClosed()))
            std::abort();
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HoleReader r{{data, size}};
    GU_Detail d;
    const int faces = r.take<uint8_t>() % 8;
    for (int f = 0; f < faces && r.size; f++) {
        const uint8_t kind = r.take<uint8_t>() % 3;
        const int order = 2 + r.take<uint8_t>() % 4;
        const int corners = 3 + r.take<uint8_t>() % 6;
        const float cx = r.coord(), cy = r.coord(), rad = r.coord();
        const float z = (r.take<uint8_t>() % 4 == 0) ? r.coord() : 0.0f;
        const bool cw = r.take<uint8_t>() & 1;
        GEO_Face *face = nullptr;
        int per = 1;
        if (kind == 0) {
            face = GU_PrimPoly::build(&d, corners, 0, 0);
        } else if (kind == 1) {
            per = order - 1;
            face = GU_PrimBezierCurve::build(&d, corners * per, order, 1, 0);
        } else {
            face = dynamic_cast<GEO_Face *>(
                GU_PrimNURBCurve::build(&d, std::max(corners, order), order, 1, 0, 0));
        }
        if (!face)
            continue;
        const int n = face->getVertexCount();
        std::vector<GEO_Point *> pts;
        for (int k = 0; k < n; k++) {
            const int c = k / per;
            const double t = 6.283185307 * c / corners * (cw ? -1 : 1);
            if (k % per == 0 || pts.empty()) {
                GEO_Point *p = d.appendPoint();
                p->setPos(UT_Vector4(float(cx + rad * std::cos(t)),
                                     float(cy + rad * std::sin(t)), z, 1));
                pts.push_back(p);
            }
            face->getVertex(unsigned(k)).setPt(pts.back());
        }
    }
    const uint8_t how = r.take<uint8_t>();
    if (how & 4) {
        const int n = d.addNormalAttribute(GEO_PRIMITIVE_DICT);
        for (unsigned i = 0; n >= 0 && i < d.numPrimitives(); i++) {
            GEO_Primitive *p = d.primitive(i);
            if (!p->getData().data())
                continue;
            float *v = p->getData().floatAt(n);
            for (int k = 0; k < 3; k++)
                v[k] = r.coord();
        }
    }
    d.buildBridges(float(r.take<uint8_t>()) / 64.0f, float(r.take<uint8_t>() % 91),
                   how & 1, nullptr, nullptr);
    guFuzzCheckPoints(d);
    checkCurves(d);
    d.unHole(nullptr, nullptr);
    guFuzzCheckPoints(d);
    checkCurves(d);
    if (how & 2) {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.splitBridges(0);
    }
    guFuzzCheckPoints(d);
    return 0;
}
