// Triangle strips over small closed meshes described by arbitrary bytes:
// polygons of up to 8 vertices on shared points (repeated points, either
// winding, vertexless ones), some in a group, with vertex and primitive
// values; stripped with and without a length bound, half of the inputs
// through a scratch kept from input to input (as an operator keeps it from
// cook to cook). The strips must use the detail's own points and carry the
// values of the polygons they replace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/poly/GU_TriStrip.h"
#include "gu_fuzz_common.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes r{data, size};
    GU_Detail d;
    const int tag = d.addAttribute("tag", 4, GB_ATTRIB_INT, nullptr, GEO_PRIMITIVE_DICT);
    const int val = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
    const int np = 1 + r.take<uint8_t>() % 32;
    for (int i = 0; i < np; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i % 6), float(i / 6), 0, 1));
    GB_PrimitiveGroup *grp = d.primitiveGroups().newGroup("g");
    const int polys = r.take<uint8_t>() % 48;
    for (int i = 0; i < polys && r.size; i++) {
        const int n = r.take<uint8_t>() % 9;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, r.take<uint8_t>() % 7 == 0, 0);
        if (!p)
            continue;
        for (int k = 0; k < n; k++) {
            p->getVertex(unsigned(k)).setPt(d.point(r.take<uint8_t>() % unsigned(np)));
            *p->getVertex(unsigned(k)).getData().floatAt(val) = 7;
        }
        *p->getData().intAt(tag) = 5;
        if (r.take<uint8_t>() & 1)
            grp->add(p);
    }
    const uint8_t how = r.take<uint8_t>();
    GU_TriStripParms parms;
    parms.constrainLength = how & 1;
    parms.maxLength = int(int8_t(r.take<uint8_t>()));
    parms.group = (how & 2) ? grp : nullptr;
    static GU_TriStripScratch kept;
    parms.scratch = (how & 4) ? &kept : nullptr;
    d.triStrip(parms);
    if (parms.maxLength < 3)
        std::abort();
    guFuzzCheckPoints(d);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() != GEOPRIMTRISTRIP)
            continue;
        if (*p->getData().intAt(tag) != 5 || (parms.constrainLength &&
                                              p->getVertexCount() > parms.maxLength))
            std::abort();
        for (int k = 0; k < p->getVertexCount(); k++)
            if (*p->getVertex(unsigned(k)).getData().floatAt(val) != 7)
                std::abort();
    }
    return 0;
}
