// Trim-domain blocks in the text form (first byte 0) and the binary form
// (any other first byte): any bytes must load or fail cleanly, a failed
// load must leave the detail empty, and whatever loads must evaluate,
// build its loop tree and answer point queries.
#include "geo/GB_Read.h"
#include "geo/GD_Curve.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class FuzzTrimDetail : public GD_Detail {
public:
    void getDomain(float &umin, float &vmin, float &umax, float &vmax) const override
    {
        umin = vmin = 0;
        umax = vmax = 1;
    }
};

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int binary = data[0] != 0;
    GB_MemBuf buf(reinterpret_cast<const char *>(data + 1), size - 1);
    std::istream is(&buf);
    FuzzTrimDetail d;
    if (d.load(is, binary) < 0) {
        if (d.numPoints() || d.numPrimitives() || d.getNumTrimRegions())
            std::abort();
        return 0;
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        auto *f = static_cast<GD_Face *>(d.primitive(i));
        for (int v = 0; v < f->getVertexCount(); v++)
            if (!f->getPoint(unsigned(v)))
                std::abort();
        float u0, u1;
        f->getParameterRange(u0, u1);
        UT_Vector3 p;
        f->evaluate(0.5f * (u0 + u1), p, 0, -1);
        f->evaluate(0.5f * (u0 + u1), p, 1, -1);
        // Sampled per span (forward-differenced past the order) and
        // uniformly, as trim drawing and projection ask for it.
        std::vector<UT_Vector3> samples;
        f->sample(40, samples, 1);
        f->sample(8, samples, 0);
    }
    // Tree building is quadratic in loops and pieces: small blocks only.
    if (d.numPrimitives() > 32 || d.getNumTrimRegions() > 32)
        return 0;
    float box[4];
    d.getDomainBox(box);
    GD_TrimLoop *loops = d.getTrimLoops(box, 1e-4f);
    if (!loops)
        return 0;
    std::unique_ptr<GD_TrimLoop> tree(loops->buildTree(0, d.getTrimLevel(), nullptr, nullptr));
    if (!tree)
        return 0;
    for (float x : {0.1f, 0.5f, 0.9f})
        tree->isInsideTree(x, 0.37f, 0);
    float x, y;
    if (tree->beginWalk(0.1f, 0.003f, 0.006f, x, y))
        for (int n = 0; n < 100000 && tree->nextPoint(x, y); n++) {
        }
    return 0;
}
