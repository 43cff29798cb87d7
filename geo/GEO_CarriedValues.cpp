/*
 * Settles which float values travel with a spline edit: both constructors hand their lists to
 * choose, which keeps plain pointers, so a list passed in must outlive this object.
 */
#include "geo/GEO_CarriedValues.h"

#include "geo/GEO_Detail.h"

GEO_CarriedValues::GEO_CarriedValues(const GEO_Detail *d, const GB_AttribOffsetList *list)
{
    const bool vertexKind = list && list->isVertexList();
    choose(d, vertexKind ? nullptr : list, vertexKind ? list : nullptr);
}

GEO_CarriedValues::GEO_CarriedValues(const GEO_Detail *d, const GB_AttribOffsetList *pointList,
                                     const GB_AttribOffsetList *vertexList)
{
    choose(d, pointList, vertexList);
}

void
GEO_CarriedValues::choose(const GEO_Detail *d, const GB_AttribOffsetList *pointList,
                          const GB_AttribOffsetList *vertexList)
{
    myVertices = vertexList && vertexList->entries() ? vertexList : nullptr;
    myPoints = pointList && pointList->entries() ? pointList : nullptr;
    if (myVertices && !pointList && d) {
        // The offsets go into a member because myPoints may go on pointing at them for as long as
        // this object lives.
        d->pointAttribs().getFloatOffsets(myDetailPoints);
        if (myDetailPoints.entries())
            myPoints = &myDetailPoints;
    }
}
