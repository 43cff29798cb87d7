#include "gu/GU_PrimBezierCurve.h"

#include "geo/GB_Basis.h"
#include "gu/GU_Detail.h"

GEO_PrimBezierCurve *
GU_PrimBezierCurve::build(GU_Detail *detail, int nvertices, int order, int closed,
                          int appendPoints)
{
    if (!detail || nvertices < 2 || order < 2 || order > 11)
        return nullptr;
    int d = order - 1;
    if (order > 2 && nvertices % d != (closed ? 0 : 1))
        return nullptr;
    auto *c = dynamic_cast<GEO_PrimBezierCurve *>(detail->appendPrimitive(GEOPRIMBEZCURVE));
    if (!c)
        return nullptr;
    c->setSize(unsigned(nvertices));
    if (closed)
        c->GEO_Face::close();
    else
        c->GEO_Face::open();
    // One breakpoint per segment end: 0, 1, ..., segments.
    int segments = closed ? nvertices / d : (nvertices - 1) / d;
    c->setBasis(new GB_BezierBasis(0.0f, 1.0f, segments + 1, order));
    if (appendPoints)
        for (int i = 0; i < nvertices; i++)
            c->getVertex(unsigned(i)).setPt(detail->appendPoint());
    return c;
}
