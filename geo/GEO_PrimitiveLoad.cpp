/*
 * Reads what follows a primitive's own data, with attribute values before the line end.
 */
#include "geo/GEO_PrimitiveLoad.h"

#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Primitive.h"

bool GEOloadPrimitiveRecordEnd(std::istream &is, GEO_Primitive &prim, int binary,
                               size_t restOfLine)
{
    GEO_Detail *d = prim.getDetail();
    // Without primitive attributes, prim.getData() is not called.
    if (d->primitiveAttribs().head() &&
        d->primitiveAttribs().loadValues(is, prim.getData(), binary) < 0)
        return false;
    if (!binary)
        GBskipLine(is, restOfLine);
    return !(is.fail() || is.bad());
}
