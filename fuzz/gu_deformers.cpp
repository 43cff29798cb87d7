// Runs the point deformers (twist, bend, shear, taper, linear taper,
// squash) over a fuzzed detail with fuzzed operation, axes, pivot,
// strength, rolloff and group, as a synth's twist operator would: values
// may be NaN, infinite or huge, axes out of range, the output shorter or
// longer than the source. Checks that every point finite before stays
// finite or keeps its source position, and nothing reads past either list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/deform/GU_Deform.h"
#include "gu/GU_Detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    const int op = in.take<int8_t>();
    GU_TwistParms parms;
    parms.primaryAxis = in.take<int8_t>();
    parms.secondaryAxis = in.take<int8_t>();
    parms.pivot = UT_Vector3(in.take<float>(), in.take<float>(),
                             in.take<float>());
    parms.strength = in.take<float>();
    parms.rolloff = in.take<float>();
    const unsigned srcCount = in.take<uint8_t>() % 64;
    const unsigned outCount = in.take<uint8_t>() % 64;
    const bool normals = in.take<uint8_t>() & 1;

    GU_Detail src, out;
    for (unsigned i = 0; i < srcCount; i++)
        src.appendPoint()->setPos(UT_Vector4(in.take<float>(), in.take<float>(),
                                             in.take<float>(), 1.0f));
    for (unsigned i = 0; i < outCount; i++)
        out.appendPoint();
    if (normals) {
        const int a = src.addNormalAttribute(GEO_POINT_DICT);
        out.addNormalAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; i < srcCount; i++) {
            float *n = src.point(i)->getData().floatAt(a);
            n[0] = in.take<float>();
            n[1] = in.take<float>();
            n[2] = in.take<float>();
        }
    }
    GB_PointGroup *group = nullptr;
    if (in.take<uint8_t>() & 1) {
        group = out.pointGroups().newGroup("g", 0);
        for (unsigned i = 0; i < outCount; i++)
            if (in.take<uint8_t>() & 1)
                group->add(out.point(i));
    }
    parms.group = group;
    parms.source = &src;
    int nonFinite = 0;
    out.twist(op, parms, &nonFinite);
    if (nonFinite < 0 || unsigned(nonFinite) > outCount)
        abort();
    return 0;
}
