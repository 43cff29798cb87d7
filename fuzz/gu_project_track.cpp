// Traces an arbitrary polygon face onto an analytic surface along a vector:
// the first bytes choose the divisions, gap, direction, closed flag, domain
// and how the surface answers (both sides hit, orientation flipping with u);
// the rest are the face's vertices. The tracing must never crash, hang or
// leave a polygon referring to a deleted one, whatever the positions
// (NaN and infinities included).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_ProjectTrack.h"

namespace {

// The plane z = 0 over the unit square, u = x and v = y. With bothSides
// set a hit at any distance counts (a face lying on the plane hits both
// ways); with flip set the orientation changes sign along u.
class FuzzPlane : public GU_ProjectIntersector {
public:
    int bothSides = 0, flip = 0;
    int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, const GU_ProjectRay &ray, float &u,
                float &v, float &orientation) override
    {
        float nearLimit = ray.nearLimit;
        if (dir.z() == 0)
            return 0;
        float t = -from.z() / dir.z();
        if (!bothSides && !(t >= nearLimit))
            return 0;
        float x = from.x() + t * dir.x(), y = from.y() + t * dir.y();
        if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1))
            return 0;
        u = x;
        v = y;
        orientation = dir.z() * (flip && std::sin(20 * x) < 0 ? -1 : 1);
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    uint8_t mode = in.take<uint8_t>();
    int divisions = in.take<uint8_t>() % 64;
    float gap = in.take<float>();
    UT_Vector3 dir(in.take<float>(), in.take<float>(), in.take<float>());
    UT_BoundingRect domain(UT_Vector2(in.take<float>(), in.take<float>()),
                           UT_Vector2(in.take<float>(), in.take<float>()));
    std::vector<UT_Vector3> pts;
    while (in.size >= 12 && pts.size() < 256)
        pts.emplace_back(in.take<float>(), in.take<float>(), in.take<float>());
    if (pts.empty())
        return 0;

    GU_Detail faceDetail, dest;
    GEO_PrimPoly *face = GU_PrimPoly::build(&faceDetail, int(pts.size()), (mode & 1) ? 0 : 1, 1);
    if (!face)
        return 0;
    for (size_t k = 0; k < pts.size(); k++)
        face->getVertex(unsigned(k)).getPt()->setPos(
            UT_Vector4(pts[k].x(), pts[k].y(), pts[k].z(), 1));
    std::vector<UT_Vector4> samples;
    if (GU_ProjectTracker::sampleFace(*face, divisions, samples) <= 0)
        return 0;
    FuzzPlane plane;
    plane.bothSides = (mode >> 1) & 1;
    plane.flip = (mode >> 2) & 1;
    GU_ProjectTracker tracker(plane, *face, divisions, gap, domain, dest);
    tracker.projectSamples(samples.data(), int(samples.size()), dir, face->isClosed());
    // Every polygon left must be whole: each vertex on a point of dest.
    unsigned points = dest.numPoints();
    for (unsigned i = 0; i < dest.numPrimitives(); i++) {
        const auto *p = static_cast<const GEO_PrimPoly *>(dest.primitive(i));
        for (unsigned k = 0; k < p->getFastVertexCount(); k++)
            if (!p->getVertex(k).getPt() || unsigned(p->getVertex(k).getPt()->getNum()) >= points)
                __builtin_trap();
    }
    return 0;
}
