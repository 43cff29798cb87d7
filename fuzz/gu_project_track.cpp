// Traces an arbitrary polygon face onto an analytic surface along a vector
// or by minimum distance: the first bytes choose the divisions, gap,
// direction, closed flag, domain and how the surface answers (both sides
// hit, orientation flipping with u); the rest are the face's vertices. With
// mode bit 4 the face goes the whole way through a unit NURB patch's
// projectFace (tracing, fit and copy into the trim profiles), with the fit
// order, tolerance and option and the side taken from the bytes after the
// domain. Nothing may crash, hang or leave a polygon referring to a
// deleted one, whatever the positions (NaN and infinities included).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_ProjectParms.h"
#include "gu/spline/GU_ProjectTrack.h"

#include <algorithm>
#include <memory>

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

// Closest points of the same plane's unit square (clamped).
class FuzzSquare : public GU_ProjectNearest {
public:
    int closestPoint(const UT_Vector3 &p, float, float &u, float &v) override
    {
        u = std::min(std::max(p.x(), 0.0f), 1.0f);
        v = std::min(std::max(p.y(), 0.0f), 1.0f);
        return 1;
    }
};

// Every polygon left must be whole: each vertex on a point of dest.
void fuzzCheckPolygons(const GU_Detail &dest)
{
    unsigned points = dest.numPoints();
    for (unsigned i = 0; i < dest.numPrimitives(); i++) {
        const auto *p = static_cast<const GEO_PrimPoly *>(dest.primitive(i));
        for (unsigned k = 0; k < p->getFastVertexCount(); k++)
            if (!p->getVertex(k).getPt() || unsigned(p->getVertex(k).getPt()->getNum()) >= points)
                __builtin_trap();
    }
}

// The face cast through the unit patch's projectFace; profiles only ever
// grow, and the answer is 0 or -1.
void fuzzProjectFace(GU_Detail &faceDetail, GEO_Face &face, const GU_ProjectParms &parms,
                     FuzzPlane &plane)
{
    auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(faceDetail.appendPrimitive(GEOPRIMNURBSURF));
    if (!mesh || GU_SplineSurface::buildGrid(mesh, 2, 2, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return;
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            (*mesh)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    const float k[] = {0, 0, 1, 1};
    mesh->setUBasis(new GB_NURBBasis(k, 4, 2));
    mesh->setVBasis(new GB_NURBBasis(k, 4, 2));
    GU_SplineSurface surface(mesh);
    FuzzSquare square;
    int r = surface.projectFace(&face, parms, &plane, &square);
    if (r != 0 && r != -1)
        __builtin_trap();
}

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
    // The rest of the projection's parameters, for the whole way through.
    GU_ProjectParms parms;
    if (mode & 16) {
        parms.method = GU_PROJECT_ALONG_VECTOR;
        parms.fitOrder = in.take<uint8_t>() % 16;
        parms.fitTolerance = in.take<float>();
        parms.fitOption = in.take<uint8_t>() & 1;
        parms.side = int(in.take<int8_t>());
        parms.divisions = divisions % 16;
        parms.gapTolerance = gap;
        parms.direction = dir;
        parms.useFaceNormal = (mode >> 5) & 1;
    }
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
    FuzzPlane plane;
    plane.bothSides = (mode >> 1) & 1;
    plane.flip = (mode >> 2) & 1;
    if (mode & 16) {
        fuzzProjectFace(faceDetail, *face, parms, plane);
        return 0;
    }
    std::vector<UT_Vector4> samples;
    if (GU_ProjectTracker::sampleFace(*face, divisions, samples) <= 0)
        return 0;
    if (mode & 8) {
        FuzzSquare square;
        int n = GU_ProjectTracker::projectMinimumDistance(square, samples.data(),
                                                          int(samples.size()), face->isClosed(),
                                                          gap, domain, dest);
        if (n != int(dest.numPoints()))
            __builtin_trap();
    } else {
        GU_ProjectTracker tracker(plane, *face, divisions, gap, domain, dest);
        tracker.projectSamples(samples.data(), int(samples.size()), dir, face->isClosed());
    }
    fuzzCheckPolygons(dest);
    return 0;
}
