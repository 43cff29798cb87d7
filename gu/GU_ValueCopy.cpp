/*
 * Copies positions and attribute values element by element between two details of matching
 * structure, finding each target through the caller's pointer arrays and each source in src's own
 * lists, points first and then polygons with their vertices.
 */
#include "gu/GU_ValueCopy.h"

#include <cstring>

#include "geo/GB_Attribute.h"
#include "geo/GB_ElementWalk.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"

bool
GUcopyValuesInto(GEO_Detail &dst, const GEO_Detail &src, void *const *points,
                 void *const *prims, bool pointsOnly)
{
    const unsigned npts = src.numPoints(), nprims = src.numPrimitives();
    // These tests run before anything is written, so a mismatch found here leaves dst untouched;
    // the later returns do not.
    if (npts != dst.numPoints() || nprims != dst.numPrimitives() || dst.attribs().head() ||
        src.attribs().head() || !dst.pointAttribs().beginsWithLayout(src.pointAttribs()) ||
        !dst.vertexAttribs().beginsWithLayout(src.vertexAttribs()) ||
        !dst.primitiveAttribs().beginsWithLayout(src.primitiveAttribs()) || !points ||
        (!pointsOnly && !prims))
        return false;
    // The sizes come from src, so bytes that dst's blocks hold beyond them keep their values. A
    // size of 0 skips that class of values and its null checks.
    const int ps = src.pointAttribs().getDataSize(), vs = src.vertexAttribs().getDataSize(),
              rs = src.primitiveAttribs().getDataSize();
    void *const *srcPoints = src.pointList().array().data();
    for (unsigned i = 0; i < npts; i++) {
        GBaskAhead(srcPoints, npts, i + theGBwalkAhead);
        GBaskAhead(points, npts, i + theGBwalkAhead);
        auto *t = static_cast<GEO_Point *>(points[i]);
        const auto *s = static_cast<const GEO_Point *>(srcPoints[i]);
        // The position is written before the value blocks are tested, so a failure at point 5
        // leaves points 0 to 5 moved.
        t->setPos(s->getPos());
        if (ps > 0) {
            if (!t->getData().data() || !s->getData().data())
                return false;
            GBcopyValueBytes(t->getData().data(), s->getData().data(), ps);
        }
    }
    if (pointsOnly)
        return true;
    void *const *srcPrims = src.primitiveList().array().data();
    for (unsigned j = 0; j < nprims; j++) {
        GBaskAhead(srcPrims, nprims, j + theGBwalkAhead);
        GBaskAhead(prims, nprims, j + theGBwalkAhead);
        const auto *sp = static_cast<const GEO_Primitive *>(srcPrims[j]);
        auto *tp = static_cast<GEO_Primitive *>(prims[j]);
        // The type test must precede the casts to GEO_Face below. By now every point has been
        // written.
        if (sp->getTypeId() != GEOPRIMPOLY || tp->getTypeId() != GEOPRIMPOLY)
            return false;
        const auto *s = static_cast<const GEO_Face *>(sp);
        auto *t = static_cast<GEO_Face *>(tp);
        const unsigned n = s->getFastVertexCount();
        // Equal counts keep v in range on both faces. Closed flags compare as truth values, so 1
        // and 2 would match.
        if (n != t->getFastVertexCount() || (s->isClosed() != 0) != (t->isClosed() != 0))
            return false;
        if (rs > 0) {
            if (!t->getData().data() || !s->getData().data())
                return false;
            GBcopyValueBytes(t->getData().data(), s->getData().data(), rs);
        }
        // With no vertex values the loop never starts; with 12 bytes each, a quad copies 4 blocks,
        // 48 bytes.
        for (unsigned v = 0; vs > 0 && v < n; v++) {
            char *to = t->fastVertexValues(v).data();
            const char *from = s->getFastVertex(v).getData().data();
            if (!to || !from)
                return false;
            GBcopyValueBytes(to, from, vs);
        }
    }
    return true;
}
