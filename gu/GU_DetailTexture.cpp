// Texture projection: orthographic, polar, cylindrical, rows and columns,
// face, spline and perspective coordinates into "uv", the repairs that make
// wrapped coordinates continuous across seams, and scaling and rotating
// existing coordinates.

#include "gu/GU_Detail.h"

#include <cmath>
#include <functional>
#include <vector>

#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Poll.h"
#include "gu/GU_TextureCamera.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"
#include "util/UT_Interrupt.h"

namespace {

// u of a point on the pole axis of the polar projection, until the repair.
const float thePoleMarker = 100.0f;
const float thePi = 3.14159265358979f;

// What a projection needs for one call.
struct Projection {
    // Indexes the arrays below and the axis table of orthographic(), so it must be 0, 1 or 2;
    // applyTexture() sees to that.
    int axis = 2;
    float centre[3] = {0, 0, 0};
    float min[3] = {0, 0, 0};
    float extent[3] = {0, 0, 0};
    float heightScale = 0;
    const GU_TextureCamera *camera = nullptr;
};

// Maps the bounding box to 0..1 on each axis, with w along the projection axis: axis 0 takes u
// from z, v from y and w from x. With min 2 and extent 4, a coordinate of 3 gives 0.25. A flat box
// gives 0 on its flat axis instead of dividing by zero.
void
orthographic(const Projection &pr, const UT_Vector4 &p, float *uvw)
{
    static const int axes[3][3] = {{2, 1, 0}, {0, 2, 1}, {0, 1, 2}};
    const int *ax = axes[pr.axis];
    for (int k = 0; k < 3; k++) {
        int a = ax[k];
        uvw[k] = pr.extent[a] != 0 ? (p[a] - pr.min[a]) / pr.extent[a] : 0.0f;
    }
}

// Here a runs along the pole, while b and c span the plane across it. v goes from 0 at the
// negative pole to 1 at the positive one, w is the distance from the centre, and u goes once round
// the pole. u jumps between 0 and 1 where c is 0 and b is positive, and seamRepair() later closes
// that jump.
void
polar(const Projection &pr, const UT_Vector4 &p, float *uvw)
{
    float d[3] = {p.x() - pr.centre[0], p.y() - pr.centre[1], p.z() - pr.centre[2]};
    float a, b, c;
    switch (pr.axis) {
    case 0:
        a = d[0], b = d[2], c = d[1];
        break;
    case 1:
        a = d[1], b = d[0], c = d[2];
        break;
    default:
        a = d[2], b = d[1], c = d[0];
        break;
    }
    float r = std::sqrt(a * a + b * b + c * c);
    uvw[2] = r;
    // The centre itself lies on the pole axis, half way up.
    uvw[1] = r > 0 ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, -a / r))) / thePi : 0.5f;
    // bc is a squared distance, so the limit of 1e-5 catches points within about 0.003 units of
    // the pole, where the angle means little. The marker lies far outside the 0..1 range of a real
    // u, so poleRepair() can recognise it.
    float bc = b * b + c * c;
    if (bc >= -1e-5f && bc <= 1e-5f)
        uvw[0] = thePoleMarker;
    else
        uvw[0] = std::atan2(c, -b) / (2 * thePi) + 0.5f;
}

void
cylindrical(const Projection &pr, const UT_Vector4 &p, float *uvw)
{
    float d[3] = {p.x() - pr.centre[0], p.y() - pr.centre[1], p.z() - pr.centre[2]};
    float h, pp, q;
    switch (pr.axis) {
    case 0:
        h = d[0], pp = d[1], q = d[2];
        break;
    case 1:
        h = d[1], pp = d[2], q = d[0];
        break;
    default:
        h = d[2], pp = d[0], q = d[1];
        break;
    }
    // h is measured from the box centre, so the bottom of the box gives 0 and the top gives 1. A
    // box without height has scale 0 and gives 0.5 throughout.
    uvw[1] = h * pr.heightScale + 0.5f;
    uvw[2] = std::sqrt(h * h + pp * pp);
    const float e = 0.0001f;
    bool pSmall = pp > -e && pp < e, qSmall = q > -e && q < e;
    if (pSmall && qSmall) {
        uvw[0] = 0;
        return;
    }
    float angle;
    // Points with both pp and q near zero have already returned, so the sign of pp is clear here:
    // pp = 2 gives a quarter turn, u = 0.25, and pp = -2 gives u = 0.75.
    if (q >= -e && q <= e)
        angle = pp <= 0 ? 3 * thePi / 2 : thePi / 2;
    else {
        angle = std::atan2(pp, q);
        // atan2 returns -pi to pi; lifting the negative half gives one full turn from 0, so u
        // starts at 0 on the positive q side.
        if (angle < 0)
            angle += 2 * thePi;
    }
    uvw[0] = angle / (2 * thePi);
}

void
perspective(const Projection &pr, const UT_Vector4 &p, float *uvw)
{
    GU_TextureCamera fallback;
    const GU_TextureCamera &cam = pr.camera ? *pr.camera : fallback;
    const UT_Matrix4 &m = cam.xform;
    float in[4] = {p.x(), p.y(), p.z(), 1.0f};
    float out[4];
    // The point is a row vector multiplied from the left, so the translation sits in row 3 of the
    // matrix.
    for (int j = 0; j < 4; j++) {
        out[j] = 0;
        for (int i = 0; i < 4; i++)
            out[j] += in[i] * m(i, j);
    }
    // A point on the camera's plane (w = 0) has no projection.
    if (out[2] >= cam.nearZ && out[2] <= cam.farZ && out[3] != 0) {
        uvw[0] = (out[0] / out[3] + 1) * 0.5f;
        uvw[1] = (out[1] / out[3] + 1) * 0.5f;
        uvw[2] = out[2];
    } else {
        uvw[0] = uvw[1] = uvw[2] = 0;
    }
}

// The texture triple of vertex i of a primitive: its own or its point's.
float *
uvOf(GEO_Vertex &v, int offset, int vertexTexture)
{
    // offset must come from the dictionary that vertexTexture selects, since the two layouts
    // differ. The result is null when the element has no attribute block, so callers test it
    // before use. In point mode, vertices that share a point get the same triple, and a write
    // through one shows in the others.
    GB_AttributeData &b = vertexTexture ? v.getData() : v.getPt()->getData();
    return b.data() ? b.floatAt(offset) : nullptr;
}

bool
isFace(const GEO_Primitive *p)
{
    // The type id is treated as a set of bits: a primitive with one of the low four is handled as
    // a face, and isHull() tests the next four.
    return (p->getTypeId() & 0xfu) != 0;
}

bool
isHull(const GEO_Primitive *p)
{
    return (p->getTypeId() & 0xf0u) != 0;
}

void
rowsAndColumns(GEO_Primitive *prim, int offset, int vertexTexture)
{
    if (isHull(prim)) {
        static_cast<GEO_Hull *>(prim)->setUniformTextureCoordinates(offset, !vertexTexture);
        return;
    }
    int n = prim->getVertexCount();
    // Five vertices get u = 0, 0.25, 0.5, 0.75 and 1. A single vertex would divide by zero, so its
    // step is set to 1 and its u is 0.
    float step = n > 1 ? 1.0f / float(n - 1) : 1.0f;
    for (int i = 0; i < n; i++)
        if (float *f = uvOf(prim->getVertex(unsigned(i)), offset, vertexTexture)) {
            f[0] = float(i) * step;
            f[1] = 0.5f;
            f[2] = 0;
        }
}

// Lays the face flat and stores the turned positions as they are, in the units of the geometry and
// not scaled to 0..1. With a point texture, a point shared by several faces keeps the values of
// the last face visited.
void
faceTexture(GEO_Primitive *prim, int offset, int vertexTexture)
{
    UT_Vector3 n = static_cast<GEO_Face *>(prim)->computeNormal();
    // Pointing the normal to the +Z side keeps the turns below within a quarter turn, so opposite
    // normals lead to the same plane.
    if (n.z() < 0)
        n = UT_Vector3(-n.x(), -n.y(), -n.z());
    // Two rotations take the normal onto +Z: about X until it has no Y,
    // then about Y until it has no X. The face then lies in the uv plane.
    // The angles are applied as +a about X and -b about Y; composed as a
    // plain reading with row vectors would, the turns leave a tilted face
    // tilted (its normal ends near (0.49, 0.86, 0.16), not (0, 0, 1)).
    float a = std::fabs(n.y()) + std::fabs(n.z()) <= 0.0001f ? 0.0f : std::atan2(n.y(), n.z());
    UT_Vector3 xAxis(1, 0, 0), yAxis(0, 1, 0);
    UT_Matrix3 turn;
    turn.identity();
    turn.rotate(xAxis, a, 0);
    // The second angle needs the normal after the first turn, because that turn changes its Z. For
    // n = (0.6, 0.48, 0.64), Y and Z combine into a Z of 0.8, and the angle comes from (0.6, 0.8),
    // not (0.6, 0.64).
    const UT_Vector3 n1 = n * turn;
    turn.rotate(yAxis, -std::atan2(n1.x(), n1.z()), 0);
    for (int i = 0; i < prim->getVertexCount(); i++) {
        GEO_Vertex &v = prim->getVertex(unsigned(i));
        float *f = uvOf(v, offset, vertexTexture);
        if (!f)
            continue;
        const UT_Vector4 &p = v.getPos();
        const UT_Vector3 t = UT_Vector3(p.x(), p.y(), p.z()) * turn;
        f[0] = t.x();
        f[1] = t.y();
        f[2] = t.z();
    }
}

// Moves t by whole units until it lies within 0.5 of c. Taken at once, so
// that huge or far-off values cost no more than near ones.
float
wholeShift(float t, float c)
{
    float d = t - c;
    // An infinite or NaN difference has no whole shift, so t goes back unchanged.
    if (!std::isfinite(d))
        return t;
    // For t = 2.3 and c = 0.1, d is 2.2 and ceil(1.7) = 2, giving 0.3. A difference of exactly 0.5
    // is left alone.
    if (d > 0.5f)
        return t - std::ceil(d - 0.5f);
    if (d < -0.5f)
        return t + std::ceil(-d - 0.5f);
    return t;
}

// Replaces the pole marker with the u of a neighbour, so the texture does not stretch towards a
// meaningless value. Faces look to the vertex before, and vertex 0 to vertex 1; hulls repair their
// border rows and columns from the line next to them. The exact comparison works because the
// marker is stored and copied without arithmetic.
void
poleRepair(GEO_Primitive *prim, int offset, int vertexTexture)
{
    auto u = [&](GEO_Vertex &v) -> float * { return uvOf(v, offset, vertexTexture); };
    auto take = [&](GEO_Vertex &dst, GEO_Vertex &src) {
        float *d = u(dst), *s = u(src);
        if (d && s && d[0] == thePoleMarker)
            d[0] = s[0] == thePoleMarker ? 0.0f : s[0];
    };
    if (isFace(prim)) {
        int n = prim->getVertexCount();
        for (int i = n - 1; i >= 0 && n > 1; i--)
            take(prim->getVertex(unsigned(i)), prim->getVertex(unsigned(i > 0 ? i - 1 : 1)));
    } else if (isHull(prim)) {
        GEO_Hull &h = *static_cast<GEO_Hull *>(prim);
        unsigned R = h.getNumRows(), C = h.getNumCols();
        for (unsigned r = R; r-- > 0 && C > 1;) {
            take(h(r, 0), h(r, 1));
            take(h(r, C - 1), h(r, C - 2));
        }
        for (unsigned c = C; c-- > 0 && R > 1;) {
            take(h(0, c), h(1, c));
            take(h(R - 1, c), h(R - 2, c));
        }
    }
    // Markers still left, such as that of a one-vertex face or one inside a hull, become 0 so that
    // none reaches the caller.
    for (int i = 0; i < prim->getVertexCount(); i++) {
        float *f = u(prim->getVertex(unsigned(i)));
        if (f && f[0] == thePoleMarker)
            f[0] = 0;
    }
}

// mu and mv choose the repair for u and v: 0 is none, 1 is on, 2 repairs a hull only if it is or
// was wrapped that way, and -1 in mv repairs v on faces but not on hulls. wu and wv carry wraps
// that unrolling has removed from the hull itself. Faces are touched only if fixFaces is set.
void
seamRepair(GEO_Primitive *prim, int offset, int mu, int mv, int wu, int wv, int fixFaces,
           int vertexTexture, UT_Interrupt *interrupt)
{
    if (isFace(prim)) {
        if (!fixFaces)
            return;
        int n = prim->getVertexCount();
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (int i = 0; i < n; i++)
            if (float *f = uvOf(prim->getVertex(unsigned(i)), offset, vertexTexture))
                for (int k = 0; k < 2; k++) {
                    lo[k] = std::fmin(lo[k], f[k]);
                    hi[k] = std::fmax(hi[k], f[k]);
                }
        bool flag[2] = {mu != 0, mv == -1};
        for (int k = 0; k < 2; k++) {
            // A spread of more than half a unit is taken as a seam crossing. With u = 0.9, 0.95
            // and 0.05, the last lags the highest by 0.9 and becomes 1.05. If no vertex had data,
            // hi stays below lo and nothing moves.
            if (!flag[k] || !(hi[k] - lo[k] > 0.5f))
                continue;
            for (int i = 0; i < n; i++)
                if (float *f = uvOf(prim->getVertex(unsigned(i)), offset, vertexTexture))
                    if (hi[k] - f[k] > 0.5f)
                        f[k] += 1.0f;
        }
        return;
    }
    if (!isHull(prim))
        return;
    GEO_Hull &h = *static_cast<GEO_Hull *>(prim);
    bool fix[2] = {mu == 1 || (mu == 2 && (wu || h.isWrappedU())),
                   mv == 1 || (mv == 2 && (wv || h.isWrappedV()))};
    if (!fix[0] && !fix[1])
        return;
    // A spline surface repairing a wrap takes half its domain as the
    // tolerance; other hulls 0.5.
    float tol[2] = {0.5f, 0.5f};
    // A domain from 0 to 4 gives a tolerance of 2, so ordinary steps between knots are not
    // mistaken for a seam. An empty domain keeps 0.5.
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(&h)) {
        float a, b;
        s->getUDomain(a, b);
        if (mu == 2 && b > a)
            tol[0] = 0.5f * (b - a);
        s->getVDomain(a, b);
        if (mv == 2 && b > a)
            tol[1] = 0.5f * (b - a);
    }
    GU_Poll intr(interrupt);
    if (intr.opStart("Fixing Boundaries")) {
        unsigned R = h.getNumRows(), C = h.getNumCols(), steps = 0;
        // Each vertex corrects its neighbours in the next row and next column. Both neighbours
        // that can move a vertex come earlier in this order, so it is settled before it serves as
        // a reference, and shifts spread outwards from (0, 0).
        for (unsigned r = 0; r < R; r++)
            for (unsigned c = 0; c < C; c++) {
                if ((++steps & 255u) == 0 && intr.opInterrupt()) {
                    // break leaves only the column loop; setting r to R ends the row loop as well.
                    r = R;
                    break;
                }
                float *mine = uvOf(h(r, c), offset, vertexTexture);
                if (!mine)
                    continue;
                float *next[2] = {r + 1 < R ? uvOf(h(r + 1, c), offset, vertexTexture) : nullptr,
                                  c + 1 < C ? uvOf(h(r, c + 1), offset, vertexTexture) : nullptr};
                for (float *f : next) {
                    if (!f)
                        continue;
                    for (int k = 0; k < 2; k++)
                        if (fix[k] && std::fabs(f[k] - mine[k]) > tol[k])
                            f[k] = wholeShift(f[k], mine[k]);
                }
            }
    }
    intr.opEnd();
}

// Per-primitive projections write through these.
bool
splineTexture(int projection, GEO_Primitive *prim, int offset, int vertexTexture)
{
    unsigned type = prim->getTypeId();
    // Curves and spline surfaces offer the same three parametrisations under different method
    // names. False means the primitive is neither, and the caller then skips the repairs.
    if (type & 0x6u) {
        GEO_Curve *c = dynamic_cast<GEO_Curve *>(prim);
        if (!c)
            return false;
        if (projection == GU_Detail::GU_TEXTURE_UNIFORM_SPLINE)
            c->setUniformTexture(offset, !vertexTexture);
        else if (projection == GU_Detail::GU_TEXTURE_AVERAGE_SPLINE)
            c->setGrevilleTexture(offset, !vertexTexture);
        else
            c->setChordTexture(offset, !vertexTexture);
        return true;
    }
    if (type & GEOPRIMSPLINESURFS) {
        auto *s = dynamic_cast<GEO_SplineSurface *>(prim);
        if (!s)
            return false;
        if (projection == GU_Detail::GU_TEXTURE_UNIFORM_SPLINE)
            s->setUniformTextureCoordinates(offset, !vertexTexture);
        else if (projection == GU_Detail::GU_TEXTURE_AVERAGE_SPLINE)
            s->setGrevilleTextureCoordinates(offset, !vertexTexture);
        else
            s->setChordTextureCoordinates(offset, !vertexTexture);
        return true;
    }
    return false;
}

} // namespace

// Settles the projection's data, the attribute class and the repairs, then takes one of three
// paths: per primitive when there is no point function, per vertex with a table of projected
// points, or once per point. Repairs follow the projection in each path, since they compare
// finished neighbouring values.
void
GU_Detail::applyTexture(int projection, int axis, const GB_PrimitiveGroup *group, int attribClass,
                        int fixFaces, const GU_TextureCamera *camera, int layer,
                        UT_Interrupt *interrupt)
{
    // An unknown projection returns before an attribute is added, so the detail stays untouched.
    if (projection == GU_TEXTURE_MODIFY || projection < 0 || projection > 9)
        return;
    Projection pr;
    pr.axis = axis < 0 || axis > 2 ? 2 : axis;
    pr.camera = camera;
    UT_BoundingBox box;
    getBBox(&box, group);
    float lo[3] = {box.xmin, box.ymin, box.zmin}, hi[3] = {box.xmax, box.ymax, box.zmax};
    for (int k = 0; k < 3; k++) {
        pr.min[k] = lo[k];
        pr.extent[k] = hi[k] - lo[k];
        pr.centre[k] = (lo[k] + hi[k]) * 0.5f;
    }
    pr.heightScale = pr.extent[pr.axis] != 0 ? 1.0f / pr.extent[pr.axis] : 0.0f;

    // The repair and the natural class of each projection.
    int mu = 0, mv = 0;
    bool repair = false, pole = false, naturalVertex = false;
    switch (projection) {
    case GU_TEXTURE_POLAR:
        repair = pole = naturalVertex = true;
        mu = 1, mv = -1;
        break;
    case GU_TEXTURE_CYLINDRICAL:
        repair = naturalVertex = true;
        mu = 1, mv = 0;
        break;
    case GU_TEXTURE_ROWCOL:
        repair = naturalVertex = true;
        mu = mv = 2;
        break;
    case GU_TEXTURE_FACE:
        naturalVertex = true;
        break;
    case GU_TEXTURE_UNIFORM_SPLINE:
    case GU_TEXTURE_AVERAGE_SPLINE:
    case GU_TEXTURE_ARCLEN_SPLINE:
        repair = true;
        mu = mv = 2;
        naturalVertex = findTextureAttribute(GEO_VERTEX_DICT, layer) >= 0;
        break;
    default:
        naturalVertex = findTextureAttribute(GEO_VERTEX_DICT, layer) >= 0;
        break;
    }
    // attribClass 0 forces points and 1 forces vertices; other values take the natural class. That
    // choice is made before the attribute is added below, so a lookup for an existing vertex
    // texture is not misled by a new one.
    int vertexTexture = attribClass == 0 ? 0 : attribClass == 1 ? 1 : naturalVertex ? 1 : 0;
    int offset = addTextureAttribute(vertexTexture ? GEO_VERTEX_DICT : GEO_POINT_DICT, layer);
    if (offset < 0)
        return;

    GU_Poll intr(interrupt);
    if (!intr.opStart("Applying Texture")) {
        intr.opEnd();
        return;
    }
    // The points of the group, which only a point texture walks.
    GB_PointGroup *points = nullptr;
    // A point shared by several primitives enters this group once and is therefore projected once.
    // With no group, points stays null and the walk covers the whole point list.
    if (group && !vertexTexture) {
        points = pointGroups().newWorkingGroup("__gu_rottexture__", 1);
        const GB_ElementList &prims = primitiveList();
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
            static_cast<GEO_Primitive *>(e)->addPointRefToGroup(*points);
    }

    std::function<void(const Projection &, const UT_Vector4 &, float *)> pointFn;
    switch (projection) {
    case GU_TEXTURE_ORTHO:
        pointFn = orthographic;
        break;
    case GU_TEXTURE_POLAR:
        pointFn = polar;
        break;
    case GU_TEXTURE_CYLINDRICAL:
        pointFn = cylindrical;
        break;
    case GU_TEXTURE_PERSPECTIVE:
        pointFn = perspective;
        break;
    default:
        break;
    }

    // A hull with vertex texture and a repair is unrolled first so that its
    // seam gets vertices of its own; its old wraps guide the repair.
    auto unroll = [&](GEO_Primitive *prim, int &wu, int &wv) {
        wu = wv = 0;
        if (!vertexTexture || !repair || !isHull(prim))
            return;
        GEO_Hull *h = static_cast<GEO_Hull *>(prim);
        // Both wraps are read before either unroll, because seamRepair() can no longer learn them
        // from the hull afterwards.
        wu = h->isWrappedU();
        wv = h->isWrappedV();
        h->unrollU(0);
        h->unrollV(0);
    };
    auto afterwards = [&](GEO_Primitive *prim, int wu, int wv) {
        // The pole comes first: a marker of 100 left in a face would be its highest u, and
        // seamRepair() would then shift the other vertices by a unit.
        if (pole)
            poleRepair(prim, offset, vertexTexture);
        if (repair)
            seamRepair(prim, offset, mu, mv, wu, wv, fixFaces, vertexTexture, interrupt);
    };

    const GB_ElementList &prims = primitiveList();
    bool stopped = false;
    if (!pointFn) {
        unsigned accept = projection == GU_TEXTURE_ROWCOL ? ~0u
                          : projection == GU_TEXTURE_FACE ? 0xfu
                                                          : 0x66u;
        for (GB_Element *e = prims.head(group); e && !stopped; e = prims.next(e, group)) {
            if (intr.opInterrupt()) {
                stopped = true;
                break;
            }
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            // Unsuited primitives are skipped before unroll(), which would change their topology.
            if (!(prim->getTypeId() & accept))
                continue;
            int wu, wv;
            unroll(prim, wu, wv);
            if (projection == GU_TEXTURE_ROWCOL)
                rowsAndColumns(prim, offset, vertexTexture);
            else if (projection == GU_TEXTURE_FACE)
                faceTexture(prim, offset, vertexTexture);
            else if (!splineTexture(projection, prim, offset, vertexTexture))
                continue;
            afterwards(prim, wu, wv);
        }
    } else if (vertexTexture) {
        // A projection depends on the point alone: it is computed once for
        // each point and copied to the point's other vertices (a polygon
        // sphere's point has up to six), before the repairs change them.
        std::vector<float> &projected = myTextureProjected;
        // Three floats per point number. Old values may remain from an earlier call, so an entry
        // counts only once its flag in known, reset here, is set.
        projected.resize(size_t(numPoints()) * 3);
        std::vector<unsigned char> &known = myTextureKnown;
        known.assign(size_t(numPoints()), 0);
        for (GB_Element *e = prims.head(group); e && !stopped; e = prims.next(e, group)) {
            if (intr.opInterrupt()) {
                stopped = true;
                break;
            }
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            int wu, wv;
            unroll(prim, wu, wv);
            for (int i = 0; i < prim->getVertexCount(); i++) {
                GEO_Vertex &v = prim->getVertex(unsigned(i));
                float *f = uvOf(v, offset, 1);
                if (!f)
                    continue;
                const GEO_Point *pt = v.getPt();
                // A vertex without a numbered point, or with a number past the table, is projected
                // directly instead of through the table.
                const size_t n = pt && pt->getNum() >= 0 ? size_t(pt->getNum()) : known.size();
                if (n >= known.size()) {
                    pointFn(pr, v.getPos(), f);
                    continue;
                }
                float *uvw = &projected[3 * n];
                if (!known[n]) {
                    pointFn(pr, v.getPos(), uvw);
                    known[n] = 1;
                }
                // The triple is copied, so the repairs below change this vertex and not the table
                // entry that later primitives read.
                f[0] = uvw[0];
                f[1] = uvw[1];
                f[2] = uvw[2];
            }
            afterwards(prim, wu, wv);
        }
    } else {
        const GB_ElementList &pts = pointList();
        for (GB_Element *e = pts.head(points); e; e = pts.next(e, points)) {
            GEO_Point *p = static_cast<GEO_Point *>(e);
            if (p->getData().data())
                pointFn(pr, p->getPos(), p->getData().floatAt(offset));
        }
        if (repair || pole) {
            for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
                if (intr.opInterrupt())
                    break;
                // Nothing was unrolled on this path, so the old wraps are 0 and the hull's own
                // state decides.
                afterwards(static_cast<GEO_Primitive *>(e), 0, 0);
            }
        }
    }
    if (points)
        destroyPointGroup(points);
    intr.opEnd();
}

namespace {

// Visits the texture triples the scaling and rotating operations change:
// the points' when "uv" is a point attribute, else the vertices'.
void
forEachTexture(GU_Detail &d, const GB_PrimitiveGroup *group, int layer, const char *groupName,
               const std::function<void(float *)> &fn)
{
    int offset = d.findTextureAttribute(GEO_POINT_DICT, layer);
    const GB_ElementList &prims = d.primitiveList();
    if (offset >= 0) {
        GB_PointGroup *points = nullptr;
        // Gathering the points first means that one shared by several primitives is passed to fn
        // once; visiting it per primitive would scale or rotate it repeatedly.
        if (group) {
            // A working group of its own: a file's group of the same name is
            // neither cleared nor destroyed with it.
            points = d.pointGroups().newWorkingGroup(groupName, 1);
            for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
                static_cast<GEO_Primitive *>(e)->addPointRefToGroup(*points);
        }
        const GB_ElementList &pts = d.pointList();
        for (GB_Element *e = pts.head(points); e; e = pts.next(e, points)) {
            GB_AttributeData &b = static_cast<GEO_Point *>(e)->getData();
            if (b.data())
                fn(b.floatAt(offset));
        }
        if (points)
            d.destroyPointGroup(points);
        return;
    }
    // Vertex textures are changed only when the layer has no point texture, as the branch above
    // has returned otherwise.
    offset = d.findTextureAttribute(GEO_VERTEX_DICT, layer);
    if (offset < 0)
        return;
    for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
        GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
        for (int i = 0; i < prim->getVertexCount(); i++) {
            GB_AttributeData &b = prim->getVertex(unsigned(i)).getData();
            if (b.data())
                fn(b.floatAt(offset));
        }
    }
}

} // namespace

void
GU_Detail::scaleTexture(float scaleU, float offsetU, float scaleV, float offsetV, float scaleW,
                        float offsetW, const GB_PrimitiveGroup *group, int layer)
{
    forEachTexture(*this, group, layer, "__scaletexture__", [&](float *f) {
        // The scale applies before the offset: u = 0.5 with scale 2 and offset 0.1 gives 1.1.
        f[0] = f[0] * scaleU + offsetU;
        f[1] = f[1] * scaleV + offsetV;
        f[2] = f[2] * scaleW + offsetW;
    });
}

// Turns u and v about the origin by an angle in radians and leaves w alone. A positive angle turns
// the coordinates clockwise: a quarter turn takes (1, 0) to (0, -1).
void
GU_Detail::rotateTexture(float angle, const GB_PrimitiveGroup *group, int layer)
{
    float s = std::sin(angle), c = std::cos(angle);
    forEachTexture(*this, group, layer, "__rottexture__", [&](float *f) {
        // Both values are read first, because f[0] is overwritten before the new v is computed
        // from the old u.
        float u = f[0], v = f[1];
        f[0] = u * c + v * s;
        f[1] = v * c - u * s;
    });
}
