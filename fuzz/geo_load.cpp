// Geometry files in the text form and both binary forms: any bytes must
// load or fail cleanly, and a failed load must leave the detail alone.
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimMetaBall.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_TransformPrim.h"
#include "geo/GEO_Tri.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

class FuzzDetail : public GEO_Detail {
public:
    ~FuzzDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (GEO_Primitive *p = takeStashedPrimitive(typeId))
            return p;
        switch (typeId) {
        case GEOPRIMPOLY:
            return new GEO_PrimPoly(this);
        case GEOPRIMNURBCURVE:
            return new GEO_PrimNURBCurve(this);
        case GEOPRIMBEZCURVE:
            return new GEO_PrimBezierCurve(this);
        case GEOPRIMMESH:
            return new GEO_PrimMesh(this);
        case GEOPRIMNURBSURF:
            return new GEO_PrimNURBMesh(this);
        case GEOPRIMBEZSURF:
            return new GEO_PrimBezierMesh(this);
        case GEOPRIMCIRCLE:
            return new GEO_PrimCircle(this);
        case GEOPRIMSPHERE:
            return new GEO_PrimSphere(this);
        case GEOPRIMTUBE:
            return new GEO_PrimTube(this);
        case GEOPRIMMETABALL:
            return new GEO_PrimMetaBall(this);
        case GEOPRIMMETASQUAD:
            return new GEO_PrimMetaSQuad(this);
        case GEOPRIMPART:
            return new GEO_PrimPart(this);
        case GEOPRIMTRIFAN:
            return new GEO_PrimTriFan(this);
        case GEOPRIMTRISTRIP:
            return new GEO_PrimTriStrip(this);
        default:
            return nullptr;
        }
    }
};

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    FuzzDetail d;
    GEO_Point *p = d.appendPoint();
    p->setPos(UT_Vector4(1, 2, 3, 1));
    unsigned before = d.numPoints();
    std::istringstream is(bytes);
    if (d.load(is) < 0) {
        if (d.numPoints() != before || d.point(0) != p)
            std::abort();
        return 0;
    }
    // Whatever loaded must be walkable.
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        GEO_Primitive *prim = d.primitive(i);
        prim->computeNormal();
        for (int k = 0; k < prim->getVertexCount(); k++)
            if (!prim->getVertex(unsigned(k)).getPt())
                std::abort();
        // A loaded NURB curve evaluates: in bulk, per span and at its
        // breakpoints.
        if (auto *c = dynamic_cast<GEO_PrimNURBCurve *>(prim)) {
            UT_Vector4 out[64];
            c->evaluateWhole(64, out, 0);
            c->evaluateWhole(64, out, 1);
            int s, e;
            c->getBasis()->getValidInterval(s, e);
            if (e - s < 8)
                c->evaluateSamples(s, e, 5, out, 0);
            c->evaluateBreakpoint(0, out[0]);
        }
        // So does a loaded Bezier curve.
        if (auto *c = dynamic_cast<GEO_PrimBezierCurve *>(prim)) {
            UT_Vector4 out[64];
            c->evaluateWhole(64, out, 0);
            c->evaluateUniform(-1, 1, 64, out, 1);
            if (c->getBreakCount() < 8)
                c->evaluateSamples(0, c->getBreakCount() - 1, 5, out, 0);
        }
        // A loaded Bezier surface evaluates: on a grid (differenced), at
        // its breakpoints and along its isoparms.
        if (auto *m = dynamic_cast<GEO_PrimBezierMesh *>(prim)) {
            UT_Vector4 out[40 * 40];
            m->evaluateDomain(40, 40, out);
            m->evaluateBreakpoint(m->getLastUBreakpoint(), m->getLastVBreakpoint(), out[0]);
            int spans = -1;
            if (m->getLastUBreakpoint() < 8 && m->getLastVBreakpoint() < 8)
                m->evaluateUIsoparms(0, m->getLastUBreakpoint(), 0, m->getLastVBreakpoint(), 3,
                                     out, spans);
        }
    }
    // Read again into the same detail, its elements stashed for the reader
    // to take back as the File operator does: the same result as the
    // first read, element for element.
    const unsigned points = d.numPoints(), prims = d.numPrimitives();
    std::vector<unsigned> types(prims);
    for (unsigned i = 0; i < prims; i++)
        types[i] = d.primitive(i)->getTypeId();
    d.stashAll();
    std::istringstream again(bytes);
    if (d.load(again) < 0)
        std::abort();
    d.destroyStashed();
    if (d.numPoints() != points || d.numPrimitives() != prims)
        std::abort();
    for (unsigned i = 0; i < prims; i++) {
        GEO_Primitive *prim = d.primitive(i);
        if (prim->getTypeId() != types[i] || prim->getParent() != &d)
            std::abort();
        for (int k = 0; k < prim->getVertexCount(); k++) {
            const GB_Element *pt = prim->getVertex(unsigned(k)).getPt();
            if (!pt || unsigned(pt->getNum()) >= points || d.point(unsigned(pt->getNum())) != pt)
                std::abort();
        }
    }
    // And once more over that with a file cut short: a failed read into
    // a stashed detail leaves it empty.
    if (size > 1) {
        d.stashAll();
        std::istringstream cut(bytes.substr(0, size / 2));
        if (d.load(cut) < 0 && (d.numPoints() || d.numPrimitives()))
            std::abort();
        d.destroyStashed();
    }
    return 0;
}
