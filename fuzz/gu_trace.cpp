// Drives the image tracer with an image and settings taken from arbitrary
// bytes, as a synth's image and trace operator would: any size up to
// 96 x 96 (the first row and column of every byte pattern included), any
// threshold, step, corner and border width (NaN, infinite, negative or
// huge), resampling and smoothing in any combination, then the curve
// fitting and the texture coordinates over the result, inside a cook with
// a frame budget of its own as the operator's trace runs. Checks that every
// primitive refers to points of the detail and that no point leaves the
// box the image is scaled into.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzBytes.h"
#include "gu_fuzz_common.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_Trace.h"
#include "math/UT_Raster.h"
#include "tests/support/KvCookBudget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    const int w = in.take<uint8_t>() % 97;
    const int h = in.take<uint8_t>() % 97;
    GU_TraceParms parms;
    parms.threshold = in.take<int>();
    if (!(in.take<uint8_t>() & 0x80))
        parms.threshold &= 0xff;
    const uint8_t flags = in.take<uint8_t>();
    parms.resample = (flags & 1) ? 1 : 0;
    parms.smooth = (flags & 2) ? 1 : 0;
    parms.deleteBorder = (flags & 4) ? 1 : 0;
    parms.step = in.take<float>();
    parms.corner = in.take<float>();
    parms.borderWidth = in.take<int>();
    const float tolerance = in.take<float>();

    UT_Raster raster;
    raster.setDepth(0);
    if (w > 0 && h > 0)
        raster.size(short(w), short(h));
    if (raster.getRaster()) {
        unsigned char *p = reinterpret_cast<unsigned char *>(raster.getRaster());
        // The pixels repeat what is left of the input.
        const size_t bytes = size_t(w) * size_t(h) * 4;
        for (size_t i = 0; i < bytes; i++)
            p[i] = in.size ? in.data[i % in.size] : 0;
    }
    parms.raster = &raster;
    // The operator's cook polls its frame's budget: a fine resampling of a
    // long straight run costs far more than a frame.
    GU_Detail traced;
    float scale;
    {
        KvCookBudget cook(0, 0.05);
        parms.interrupt = &cook.interrupt;
        scale = traced.traceImage(&parms);
    }
    guFuzzCheckPoints(traced);
    for (unsigned i = 0; i < traced.numPoints(); i++) {
        const UT_Vector4 &q = traced.point(i)->getPos();
        if (!(std::fabs(q.x()) <= 0.5f) || !(std::fabs(q.y()) <= 0.5f))
            std::abort();
    }
    GU_Detail fitted;
    fitted.fitTracedPolygons(traced, tolerance, nullptr, nullptr);
    guFuzzCheckPoints(fitted);
    traced.addTraceTexture(float(w), float(h), scale);
    return 0;
}
