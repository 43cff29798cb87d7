// Giving shared points back to their vertices: every vertex that refers to
// a point another vertex also uses gets a point of its own.
#include "gu/GU_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PointRef.h"
#include "gu/GU_Poll.h"
#include "util/UT_Interrupt.h"

void
GU_Detail::uniquePoints(const GB_PointGroup *group, int onlyMarked, UT_Interrupt *interrupt)
{
    const unsigned count = numPoints();
    if (!count)
        return;
    GEO_PointRefTable refs(*this, group);
    int marker = onlyMarked ? findAttribute("_unique_", 4, GB_ATTRIB_INT, GEO_POINT_DICT) : -1;
    GU_Poll intr(interrupt);
    bool open = intr.opStart("Finding Unique Points") != 0;
    unsigned made = 0;
    for (unsigned i = count; open && i-- > 0;) {
        GEO_Point *pt = point(i);
        if (group && !group->contains(pt))
            continue;
        if (marker >= 0 && (!pt->getData().data() || !*pt->getData().intAt(marker)))
            continue;
        GB_PointRef *r = refs(int(i));
        // The first registered vertex keeps the point.
        for (r = r ? r->next : nullptr; r; r = r->next) {
            if ((made & 255u) == 0 && made && intr.opInterrupt()) {
                open = false;
                break;
            }
            GEO_Point *copy = appendPoint(pt->getPos(), pt->getData(), 0);
            static_cast<GEO_Vertex *>(r->vtx)->setPt(copy);
            made++;
        }
    }
    intr.opEnd();
    if (marker >= 0)
        destroyAttribute("_unique_", 4, GB_ATTRIB_INT, GEO_POINT_DICT);
}
