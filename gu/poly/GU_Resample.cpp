#include "gu/poly/GU_Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Floor.h"

namespace {

const float theResampleTol = 1e-5f;

// The extent of d by the method: its 3D length or one coordinate's size.
float extent(const UT_Vector4 &d, int method)
{
    switch (method) {
    case GU_RESAMPLE_X:
        return std::fabs(d.x());
    case GU_RESAMPLE_Y:
        return std::fabs(d.y());
    case GU_RESAMPLE_Z:
        return std::fabs(d.z());
    default:
        return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
    }
}

UT_Vector4 minus(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return UT_Vector4(a.x() - b.x(), a.y() - b.y(), a.z() - b.z(), a.w() - b.w());
}

// The float point and vertex attributes a resample interpolates.
struct ResampleLists {
    GB_AttribOffsetList point{GB_DICT_POINT, 0};
    GB_AttribOffsetList vertex{GB_DICT_VERTEX, 0};
    explicit ResampleLists(const GEO_Detail &gdp)
    {
        gdp.pointAttribs().getFloatOffsets(point);
        gdp.vertexAttribs().getFloatOffsets(vertex);
    }
};

// One vertex of a resampled polygon: face vertex a interpolated towards
// face vertex b at f, at pos when it has one (else where the blend puts it).
struct Placement {
    int a, b;
    float f;
    bool hasPos;
    UT_Vector4 pos;
};

// The polygon of the placements on new points, built at its final size (a
// polygon grown vertex by vertex would copy its vertices over and over).
GEO_PrimPoly *buildPlaced(GU_Detail &gdp, const GEO_Face &face,
                          const std::vector<Placement> &placed, int closed)
{
    GEO_PrimPoly *poly = GU_PrimPoly::build(&gdp, int(placed.size()), closed ? 0 : 1, 1);
    if (!poly)
        return nullptr;
    ResampleLists lists(gdp);
    for (size_t i = 0; i < placed.size(); i++) {
        const Placement &p = placed[i];
        GEO_Vertex &v = poly->getVertex(unsigned(i));
        gdp.copyVertex(&v, &face.getVertex(unsigned(p.a)), 0);
        if (p.f > 0)
            gdp.lerpVertex(&v, &face.getVertex(unsigned(p.b)), 1 - p.f,
                           lists.point.entries() ? &lists.point : nullptr,
                           lists.vertex.entries() ? &lists.vertex : nullptr);
        if (p.hasPos && v.getPt())
            v.getPt()->setPos(UT_Vector4(p.pos.x(), p.pos.y(), p.pos.z(), 1));
    }
    return poly;
}

// A degenerate result joins the deletion group; a sound one takes the
// face's groups and primitive values.
GEO_PrimPoly *finish(GU_Detail &gdp, GEO_Face &face, GEO_PrimPoly *poly,
                     GB_PrimitiveGroup *deleteGroup)
{
    if (poly->isDegenerate() && deleteGroup) {
        deleteGroup->add(poly);
        return poly;
    }
    gdp.copyPrimitiveGroups(face, *poly);
    poly->copyAttributes(face);
    return poly;
}

} // namespace

float
GUresampleDistance2(const UT_Vector4 &a, const UT_Vector4 &b)
{
    const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return dx * dx + dy * dy + dz * dz;
}

int
GUresampleSegments(float m, float length, int limit)
{
    // The quotient is taken in float, the type of the measure and the
    // length: an edge of 0.7 at a length of 0.1 makes 7 pieces, where the
    // quotient of the same floats in double falls just short of 7.
    int count = UTtruncInt(m / length);
    if (limit >= 1 && count > limit)
        count = limit;
    return count < 1 ? 1 : count;
}

int
GUresampleStep(UT_Vector4 &cur, float &r, const UT_Vector4 &a, const UT_Vector4 &b,
               UT_Vector4 &out, int method, int alongFace, float &f)
{
    const UT_Vector4 d = minus(b, a);
    const float dlen = extent(d, GU_RESAMPLE_DIST);
    if (dlen <= theResampleTol)
        return 0;
    if (alongFace) {
        const float m = extent(d, method);
        if (m - r < -theResampleTol) {
            cur = b;
            r -= m;
            return 0;
        }
        f = r / m;
        out = UT_Vector4(a.x() + d.x() * f, a.y() + d.y() * f, a.z() + d.z() * f, 1);
        return 1;
    }
    // The points of the line a + s d at distance r from cur.
    double s0, s1;
    const UT_Vector4 c = minus(cur, a);
    if (method == GU_RESAMPLE_DIST) {
        const double dd = double(dlen) * dlen;
        const double t = (double(c.x()) * d.x() + double(c.y()) * d.y() + double(c.z()) * d.z()) / dd;
        const double hx = c.x() - t * d.x(), hy = c.y() - t * d.y(), hz = c.z() - t * d.z();
        const double disc = double(r) * r - (hx * hx + hy * hy + hz * hz);
        if (disc < 0)
            return 0;
        const double w = std::sqrt(disc) / dlen;
        s0 = t - w;
        s1 = t + w;
    } else {
        const int axis = method - 1;
        const double da = d[axis];
        if (std::fabs(da) <= theResampleTol)
            return 0;
        s0 = (double(c[axis]) - r) / da;
        s1 = (double(c[axis]) + r) / da;
        if (s0 > s1)
            std::swap(s0, s1);
    }
    auto on = [](double s) { return s >= -theResampleTol && s <= 1 + theResampleTol; };
    double s;
    if (on(s0) && s0 < s1 - theResampleTol)
        s = s0;
    else if (on(s1) && s0 < -theResampleTol)
        s = s1;
    else
        return 0;
    f = float(s);
    out = UT_Vector4(float(a.x() + s * d.x()), float(a.y() + s * d.y()),
                     float(a.z() + s * d.z()), 1);
    return 1;
}

float
GU_ResampleParms::measure(const GEO_Face &face) const
{
    const int n = face.getVertexCount();
    if (n < 2)
        return 0;
    const int edges = face.isClosed() ? n : n - 1;
    double sum = 0;
    for (int k = 0; k < edges; k++)
        sum += extent(minus(face.getVertex(unsigned((k + 1) % n)).getPos(),
                            face.getVertex(unsigned(k)).getPos()),
                      method);
    return float(sum);
}

GEO_PrimPoly *
GU_ResampleParms::resample(GEO_Face &face, GB_PrimitiveGroup *deleteGroup,
                           bool *refused) const
{
    if (refused)
        *refused = false;
    auto *gdp = dynamic_cast<GU_Detail *>(face.getDetail());
    const int n = face.getVertexCount();
    const int closed = face.isClosed();
    int limit = segments;
    if (closed)
        limit--;
    // A chord only uses the length as the radius of the distance sphere,
    // so a negative one spaces the points as its size does; along the face
    // a negative length would walk backwards without end.
    if (!gdp || !(std::fabs(length) > theResampleTol) || (!chord && length < 0) || n < 2 ||
        !std::isfinite(length))
        return nullptr;
    // Even length along the face makes at most its measure / length points
    // (a chord is never longer than the path it cuts across).
    const double expected = double(measure(face)) / std::fabs(double(length));
    if (!(expected < double(GU_RESAMPLE_MAX_POINTS))) {
        if (refused)
            *refused = true;
        return nullptr;
    }
    std::vector<Placement> placed;
    placed.push_back({0, 0, 0.0f, false, UT_Vector4()});

    const int segs = closed ? n : n - 1;
    int seg = 0;
    // The segment starts at its face vertex, or at the last new point once
    // one was placed on it; g is that point's fraction of the segment.
    float g = 0;
    UT_Vector4 start = face.getVertex(0).getPos();
    UT_Vector4 cur = start;
    int count = 0;
    const int alongFace = !chord;
    while ((limit < 0 || count < limit) && count < GU_RESAMPLE_MAX_POINTS) {
        float r = length, f = 0;
        UT_Vector4 out;
        bool found = false;
        while (seg < segs) {
            const UT_Vector4 &end = face.getVertex(unsigned((seg + 1) % n)).getPos();
            if (GUresampleStep(cur, r, start, end, out, method, alongFace, f)) {
                found = true;
                break;
            }
            seg++;
            g = 0;
            start = face.getVertex(unsigned(seg % n)).getPos();
        }
        if (!found)
            break;
        g = g + (1 - g) * f;
        placed.push_back({seg % n, (seg + 1) % n, g, true, out});
        count++;
        start = out;
        cur = out;
    }
    if (keepLast && !closed) {
        const UT_Vector4 &last = face.getVertex(unsigned(n - 1)).getPos();
        const Placement &made = placed.back();
        const UT_Vector4 at = made.hasPos ? made.pos : face.getVertex(0).getPos();
        if (GUresampleDistance2(at, last) > theResampleTol)
            placed.push_back({n - 1, n - 1, 0.0f, false, UT_Vector4()});
    }
    GEO_PrimPoly *poly = buildPlaced(*gdp, face, placed, closed);
    if (!poly) {
        if (refused)
            *refused = true;
        return nullptr;
    }
    return finish(*gdp, face, poly, deleteGroup);
}

GEO_PrimPoly *
GU_ResampleParms::resampleEdges(GEO_Face &face, GB_PrimitiveGroup *deleteGroup,
                                bool *refused) const
{
    if (refused)
        *refused = false;
    auto *gdp = dynamic_cast<GU_Detail *>(face.getDetail());
    if (!gdp || std::fabs(length) <= theResampleTol || !std::isfinite(length))
        return nullptr;
    const int n = face.getVertexCount();
    const int closed = face.isClosed();
    const int edges = n < 2 ? 0 : (closed ? n : n - 1);
    std::vector<int> pieces(size_t(edges > 0 ? edges : 0));
    double total = 0;
    for (int k = 0; k < edges; k++) {
        const UT_Vector4 d = minus(face.getVertex(unsigned((k + 1) % n)).getPos(),
                                   face.getVertex(unsigned(k)).getPos());
        pieces[size_t(k)] =
            length > 0 ? GUresampleSegments(extent(d, method), length, segments) : segments;
        total += std::max(pieces[size_t(k)], 0);
    }
    if (total >= double(GU_RESAMPLE_MAX_POINTS)) {
        if (refused)
            *refused = true;
        return nullptr;
    }
    std::vector<Placement> placed;
    placed.reserve(size_t(total) + 1);
    for (int k = 0; k < edges; k++) {
        const int p = pieces[size_t(k)];
        for (int c = 0; c < p; c++)
            placed.push_back({k, (k + 1) % n, float(c) / float(p), false, UT_Vector4()});
    }
    if (!closed && n > 0)
        placed.push_back({n - 1, n - 1, 0.0f, false, UT_Vector4()});
    GEO_PrimPoly *poly = buildPlaced(*gdp, face, placed, closed);
    if (!poly) {
        if (refused)
            *refused = true;
        return nullptr;
    }
    return finish(*gdp, face, poly, deleteGroup);
}
