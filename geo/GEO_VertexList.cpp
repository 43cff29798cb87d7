/*
 * Copies points into a detail, position first and then attributes, and with sharing on remembers
 * each copy by its source so that a repeated source yields the same point.
 */
#include "geo/GEO_VertexList.h"
#include "geo/GEO_Detail.h"

// The attribute size is read once, so the point attribute layout must stay unchanged while the
// copier is in use.
GEO_PointCopier::GEO_PointCopier(GEO_Detail &detail, int preserveShared)
    : myDetail(detail), myShared(preserveShared),
      mySize(detail.pointAttribs().getDataSize())
{
}

GEO_Point *
GEO_PointCopier::copyOf(const GEO_Point *src)
{
    if (!src)
        return nullptr;
    if (myShared) {
        auto it = myMade.find(src);
        if (it != myMade.end())
            return it->second;
    }
    GEO_Point *copy = myDetail.appendPoint();
    copy->setPos(src->getPos());
    copy->copyValuesFrom(src, mySize);
    if (myShared)
        myMade[src] = copy;
    return copy;
}
