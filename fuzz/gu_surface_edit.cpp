// Refines, unrefines, subdivides, cuts, extracts, resamples and raises the
// orders of small details described by arbitrary bytes, as synth geometry
// and parameters would reach them: polygons, NURB and Bezier curves,
// meshes and NURB surfaces (open or wrapped, knot vectors taken raw:
// repeated, reversed, NaN), with float point values, vertex values, both
// or none, and value lists of any count and content.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/poly/GU_Resample.h"
#include "util/UT_ErrorManager.h"

namespace {

struct EditReader : FuzzBytes {
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    // A unit value: mostly inside 0 .. 1, sometimes raw or negative.
    float unit()
    {
        // Selectors 0 to 7 take a raw float, 8 to 15 give -1, and 16 to 255 spread evenly over 0
        // .. 1 with both ends reachable: 16 gives 0 and 255 gives 1.
        uint8_t k = take<uint8_t>();
        if (k < 8)
            return take<float>();
        if (k < 16)
            return -1.0f;
        return float(k - 16) / 239.0f;
    }
    // Gives 0 to 6 values, unsorted and possibly repeated. An empty list is a valid result, so
    // callers must pass the size along with data().
    std::vector<float> values()
    {
        std::vector<float> v(take<uint8_t>() % 7);
        for (float &x : v)
            x = unit();
        return v;
    }
    void place(GEO_Point *pt) { pt->setPos(UT_Vector4(coord(), coord(), coord(), 1)); }
    // Knots taken raw or from small steps, into an existing basis.
    void knots(GB_Basis *b)
    {
        // A null basis returns before any byte is used; with a basis, an even byte keeps the knots
        // the builder made.
        if (!b || !(take<uint8_t>() & 1))
            return;
        float k = 0;
        for (float &x : b->knots()) {
            uint8_t s = take<uint8_t>();
            // Steps add 0 to 3 to the previous knot, so selectors 5, 8, 7 give 1, 1, 4, with a
            // repeated knot. A raw value becomes the new base: a low one makes the vector
            // decrease, and a NaN carries through later steps until the next raw read.
            k = s < 4 ? take<float>() : k + float(s % 4);
            x = k;
        }
    }
};

// Appends one to four primitives, fewer if the bytes run out, with one byte picking the kind of
// each. A failed build skips only its own positions and knots.
void
buildDetail(EditReader &r, GU_Detail &d)
{
    int prims = 1 + r.take<uint8_t>() % 4;
    for (int i = 0; i < prims && r.size; i++) {
        switch (r.take<uint8_t>() % 5) {
        case 0: {
            // Zero is allowed and asks for a polygon without vertices.
            int n = r.take<uint8_t>() % 9;
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, r.take<uint8_t>() & 1, 1);
            for (int k = 0; p && k < n; k++)
                r.place(p->getVertex(unsigned(k)).getPt());
            break;
        }
        case 1: {
            int order = 2 + r.take<uint8_t>() % 4;
            // At least as many points as the order, up to five more.
            int n = order + r.take<uint8_t>() % 6;
            GU_PrimNURBCurve *c =
                GU_PrimNURBCurve::build(&d, n, order, r.take<uint8_t>() & 1, 1, 1);
            for (int k = 0; c && k < c->getVertexCount(); k++)
                r.place(c->getVertex(unsigned(k)).getPt());
            if (c)
                r.knots(c->getBasis());
            break;
        }
        case 2: {
            int order = 2 + r.take<uint8_t>() % 3;
            int spans = 1 + r.take<uint8_t>() % 3;
            // Neighbouring spans share an end point, so the count must be spans * (order - 1) + 1:
            // two spans of order 4 need 7 points, not 8.
            GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, spans * (order - 1) + 1,
                                                              order, 0, 1);
            for (int k = 0; c && k < c->getVertexCount(); k++)
                r.place(c->getVertex(unsigned(k)).getPt());
            break;
        }
        case 3: {
            int rows = 1 + r.take<uint8_t>() % 4, cols = 1 + r.take<uint8_t>() % 4;
            uint8_t w = r.take<uint8_t>();
            GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, 4, w & 1, (w >> 1) & 1, 1);
            for (int k = 0; m && k < rows * cols; k++)
                r.place(m->getVertex(unsigned(k)).getPt());
            break;
        }
        default: {
            int uo = 2 + r.take<uint8_t>() % 3, vo = 2 + r.take<uint8_t>() % 3;
            // Rows go with the V order and columns with the U order, each count being the order
            // plus 0 to 2; swapping them would ask for grids smaller than their order.
            int rows = vo + r.take<uint8_t>() % 3, cols = uo + r.take<uint8_t>() % 3;
            uint8_t w = r.take<uint8_t>();
            GU_PrimNURBMesh *s =
                GU_PrimNURBMesh::build(&d, rows, cols, uo, vo, w & 1, (w >> 1) & 1);
            for (int k = 0; s && k < rows * cols; k++)
                r.place(s->getVertex(unsigned(k)).getPt());
            if (s) {
                r.knots(s->getUBasis());
                r.knots(s->getVBasis());
            }
            break;
        }
        }
    }
}

// A float colour on the points and a float uv on the vertices, either,
// both or none, their values taken from the bytes.
void
addValues(EditReader &r, GU_Detail &d)
{
    const uint8_t kinds = r.take<uint8_t>();
    const float zero[3] = {0, 0, 0};
    // -1 marks a value that was not added, and the loops below test for it before using it as an
    // offset. The size of 12 bytes is three floats, which is why they write components 0 to 2.
    const int cd = (kinds & 1) ? d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT)
                               : -1;
    const int uv = (kinds & 2) ? d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT)
                               : -1;
    for (unsigned i = 0; cd >= 0 && i < d.numPoints(); i++)
        if (GB_AttributeData &a = d.point(i)->getData(); a.data())
            for (int k = 0; k < 3; k++)
                a.floatAt(cd)[k] = r.coord();
    for (unsigned i = 0; uv >= 0 && i < d.numPrimitives(); i++) {
        GEO_Primitive *p = d.primitive(i);
        for (int k = 0; k < p->getVertexCount(); k++)
            if (GB_AttributeData &a = p->getVertex(unsigned(k)).getData(); a.data())
                for (int c = 0; c < 3; c++)
                    a.floatAt(uv)[c] = r.coord();
    }
}

// Every spline raised to an order from the bytes (beyond 11 at times).
void
raiseOrders(EditReader &r, GU_Detail &d)
{
    // The count is taken before the loop, so primitives appended meanwhile would not be visited.
    for (unsigned i = 0, n = d.numPrimitives(); i < n && r.size; i++) {
        // The order is 2 to 13, and its byte is used up even when the primitive is no spline.
        const int order = 2 + r.take<uint8_t>() % 12;
        GU_Primitive *g = GUprimitive(d.primitive(i));
        if (auto *c = dynamic_cast<GU_Curve *>(g))
            c->raiseOrder(order);
        else if (auto *s = dynamic_cast<GU_SplineSurface *>(g))
            (order & 1) ? s->raiseOrderU(order) : s->raiseOrderV(order);
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EditReader r{{data, size}};
    GU_Detail d;
    buildDetail(r, d);
    // Must follow buildDetail, since it fills values only on points and vertices that already
    // exist.
    addValues(r, d);
    // Up to three operations run on the same detail, so each one after the first works on what the
    // previous one left.
    for (int step = 0; step < 3 && r.size; step++) {
        // Both lists are read before the operation is known, even for those that ignore them, so
        // the operation byte comes after them in the input.
        std::vector<float> us = r.values(), vs = r.values();
        uint8_t op = r.take<uint8_t>();
        // The remainder picks the operation while bits 3 to 7 of the same byte serve as its flags,
        // so the two are linked: 7 and 14 both refine, but only 14 has bit 3 set. A different
        // modulus would change what stored inputs do.
        switch (op % 7) {
        case 0:
            d.refine(us.data(), int(us.size()), vs.data(), int(vs.size()),
                     r.take<uint8_t>() % 4, r.take<uint8_t>() % 4, (op >> 3) & 1, nullptr, nullptr);
            break;
        case 1:
            d.unrefine(r.unit(), r.unit(), r.unit(), r.unit(), r.take<uint8_t>() % 4,
                       r.take<uint8_t>() % 4, r.coord(), r.coord(), nullptr, nullptr);
            break;
        case 2:
            d.subdivide(us.data(), int(us.size()), vs.data(), int(vs.size()), 0, nullptr, nullptr);
            break;
        case 3:
            // All five flags come from bits 3 to 7; 255 leaves remainder 3 and so cuts with every
            // flag on.
            d.cut(us.data(), int(us.size()), vs.data(), int(vs.size()), nullptr, (op >> 3) & 1,
                  (op >> 4) & 1, (op >> 5) & 1, (op >> 6) & 1, (op >> 7) & 1, nullptr);
            break;
        case 4:
            d.extract(us.data(), int(us.size()), vs.data(), int(vs.size()), nullptr, nullptr,
                      (op >> 3) % 3, (op >> 5) & 1, (op >> 6) & 1, nullptr);
            break;
        case 5:
            raiseOrders(r, d);
            break;
        default: {
            GU_ResampleParms parms;
            parms.chord = (op >> 3) & 1;
            parms.method = (op >> 4) & 3;
            // Signed, so counts run from -128 to 127, zero and negative ones included.
            parms.segments = int(int8_t(r.take<uint8_t>()));
            parms.keepLast = (op >> 6) & 1;
            parms.length = r.coord();
            // The bound is the count before resampling, and the primitive is looked up again by
            // index at each step.
            for (unsigned i = 0, n = d.numPrimitives(); i < n; i++)
                if (d.primitive(i)->getTypeId() == GEOPRIMPOLY) {
                    // The type id test above is what makes this unchecked cast valid; other
                    // primitives are left alone.
                    auto *p = static_cast<GEO_PrimPoly *>(d.primitive(i));
                    (op >> 7) ? parms.resampleEdges(*p, nullptr) : parms.resample(*p, nullptr);
                }
            break;
        }
        }
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
