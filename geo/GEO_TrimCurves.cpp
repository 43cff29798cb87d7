// The trim curves that 3D NURB and Bezier curves make in a trim-domain
// detail: a curve of the same kind, order, closed state and knots, on new
// points that take x, y and the weight of the control points when asked.
#include "geo/GD_Curve.h"
#include "geo/GD_Detail.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBCurve.h"

namespace {

void geoCopyTrimPositions(const GEO_Curve &src, GD_Curve &dst, int copyPositions)
{
    if (copyPositions)
        for (int i = 0; i < src.getVertexCount() && i < dst.getVertexCount(); i++) {
            const UT_Vector4 &q = src.getVertex(unsigned(i)).getPos();
            dst.getPoint(unsigned(i))->setPos(UT_Vector3(q.x(), q.y(), q.w()));
        }
    dst.setRational(1);
}

} // namespace

GD_Primitive *
GEO_PrimNURBCurve::buildTrimCurve(GD_Detail *trim, int copyPositions) const
{
    const GB_Basis *b = getBasis();
    if (!trim || !b)
        return nullptr;
    GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(trim, getVertexCount(), b->getOrder(),
                                                  isClosed(), getEndInterpolation(), 1);
    if (!c)
        return nullptr;
    if (c->getBasis()->getLength() == b->getLength())
        c->getBasis()->knots() = b->knots();
    geoCopyTrimPositions(*this, *c, copyPositions);
    return c;
}

GD_Primitive *
GEO_PrimBezierCurve::buildTrimCurve(GD_Detail *trim, int copyPositions) const
{
    const GB_Basis *b = getBasis();
    if (!trim || !b)
        return nullptr;
    GD_PrimBezierCurve *c =
        GD_PrimBezierCurve::build(trim, getVertexCount(), b->getOrder(), isClosed(), 1);
    if (!c)
        return nullptr;
    if (c->getBasis()->getLength() == b->getLength())
        c->getBasis()->knots() = b->knots();
    geoCopyTrimPositions(*this, *c, copyPositions);
    return c;
}
