// Level-of-detail meshes: the selection of the level that suits the camera
// distance and its drawing in wireframe and shaded.
#include "gr/GR_DetailRender.h"

#include <cmath>
#include <limits>

#include "geo/GEO_Point.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_LODCache.h"
#include "math/UT_Matrix4.h"
#include "render/RE_OGLRender.h"

namespace {

// The attributes a level can carry: the points' own; the proxy vertex has
// no values of its own.
GU_DisplayAttribOffsets reducedOffsets(const GU_DisplayAttribOffsets *offsets)
{
    // The emitters are chosen from these offsets, so a vertex attribute left in would make them
    // read values the proxy vertex does not hold. The caller's offsets stay untouched and are
    // needed again to restore the vertex functions after drawing.
    GU_DisplayAttribOffsets o = *offsets;
    o.vertexUv = o.vertexCd = o.vertexAlpha = -1;
    o.vertexUvLayers = 0;
    return o;
}

// A triangle whose indices all lie within the detail (the cache comes from
// outside and is checked before use).
bool validTriangle(const GU_LODTriangle &t, unsigned points, unsigned prims)
{
    // The sign is tested before the cast, since a negative index turned unsigned is a huge number.
    // The primitive index is checked as well because forEachLevelPiece fetches that primitive for
    // the callback.
    return t.p[0] >= 0 && unsigned(t.p[0]) < points && t.p[1] >= 0 &&
           unsigned(t.p[1]) < points && t.p[2] >= 0 && unsigned(t.p[2]) < points &&
           t.prim >= 0 && unsigned(t.prim) < prims;
}

bool validStrip(const GU_LODStrip &s, unsigned points)
{
    // One bad index rejects the whole strip: leaving out a single point would join its neighbours
    // into other triangles and shift the parity of all that follow.
    for (int32_t i : s.points)
        if (i < 0 || unsigned(i) >= points)
            return false;
    return true;
}

// Sends point i through an emitter by way of the proxy vertex.
struct ProxyEmitter {
    GU_Detail *gdp;
    RE_OGLRender *ogl;
    // Held by address, so the reduced offsets must outlive the emitter; both drawing methods keep
    // them in a local declared before it.
    const GU_DisplayAttribOffsets *offsets;
    GR_VertexFunc fn;
    GEO_Vertex proxy;

    void operator()(int32_t i)
    {
        // The same proxy is bound to a new point for each call, so nothing may keep its address
        // expecting the earlier point.
        proxy.setPt(gdp->point(unsigned(i)));
        fn(ogl, &proxy, offsets);
    }
};

// Walks the valid pieces of the current level: its strips when it has
// any, else its triangles (with the primitive each came from).
template <typename Tri, typename Strip>
void forEachLevelPiece(GU_Detail *gdp, const GU_LODLevel &drawn, Tri onTriangle, Strip onStrip)
{
    const GU_LODLevel &level = drawn.pieces();
    const unsigned points = gdp->numPoints(), prims = gdp->numPrimitives();
    // Strips carry no primitive, so a level that has them is drawn without primitive colours. Its
    // triangles are then ignored even if it has some, which keeps a surface from being drawn
    // twice.
    if (level.strips.empty())
        for (const GU_LODTriangle &t : level.triangles)
            if (validTriangle(t, points, prims))
                onTriangle(t, gdp->primitive(unsigned(t.prim)));
    for (const GU_LODStrip &s : level.strips)
        if (!s.points.empty() && validStrip(s, points))
            onStrip(s);
}

const GU_LODLevel *currentLevel(const GU_Detail *gdp)
{
    const GU_LODCache *cache = gdp->lodCache();
    return cache ? cache->getCurrent() : nullptr;
}

} // namespace

int GRselectLodLevel(GU_Detail *gdp, RE_OGLRender *r, float lod, float &lodOut)
{
    GR_Render calls(r);
    return GRselectLodLevel(gdp, &calls, lod, lodOut);
}

int GRselectLodLevel(GU_Detail *gdp, GR_Render *r, float lod, float &lodOut)
{
    // Set before the early returns, so a detail without a cache or without levels hands back the
    // lod it was given.
    lodOut = lod;
    GU_LODCache *cache = gdp ? gdp->lodCache() : nullptr;
    if (!cache)
        return 0;
    const int levels = cache->getLevelCount();
    // The result is 0 here as it is for the first level; only the current level of -1 tells the
    // two apart.
    if (levels < 1) {
        cache->setCurrentLevel(-1);
        return 0;
    }
    float m[16];
    r->getMatrix(m);
    UT_Matrix4 mv;
    // Element i goes to row i / 4, column i % 4, so element 12 lands at (3, 0) and the translation
    // fills row 3.
    for (int i = 0; i < 16; i++)
        mv(i / 4, i % 4) = m[i];
    // Row 3 of the inverse is the view origin carried back into the detail's own space, the space
    // in which the cache keeps its centre and radius.
    mv.invert();
    const UT_Vector3 eye(mv(3, 0), mv(3, 1), mv(3, 2));
    const UT_Vector3 d3 = eye - cache->center;
    // Distance to the surface of the bounding sphere, negative when the eye is inside it; the next
    // line turns that into 0.
    const float d = std::sqrt(d3.x() * d3.x() + d3.y() * d3.y() + d3.z() * d3.z()) - cache->radius;
    const float D = d < 0.0f ? 0.0f : d * d;
    // The wanted percentage falls with the square of the distance. With lod 1 and distanceScale 1,
    // a distance of 2 gives 100 / 4 = 25 and a distance of 4 gives 6.25. At or inside the sphere
    // it is infinite, which also avoids a division by zero and keeps the first level.
    const float v = D == 0.0f ? std::numeric_limits<float>::infinity()
                              : lod * cache->distanceScale * 100.0f / D;
    int index = 0;
    // Takes the first level whose percentage is not above v, or the last one when all are. With
    // levels of 100, 50 and 20 and v = 25 the index becomes 2. This counts on the levels running
    // from fine to coarse.
    while (index + 1 < levels && cache->getLevel(index)->percentage > v)
        index++;
    cache->setCurrentLevel(index);
    // A level of 25 percent halves the lod handed back, as sqrt(0.25) is 0.5. A cache with a fixed
    // lod leaves it as given.
    if (!cache->fixedLod)
        lodOut = lodOut * std::sqrt(cache->getLevel(index)->percentage * 0.01f);
    return index;
}

void GR_DetailRender::drawLodMeshWire(GU_Detail *gdp, GR_Render *r, float,
                                      const GU_DisplayAttribOffsets *offsets)
{
    const GU_LODLevel *level = currentLevel(gdp);
    if (!level)
        return;
    const GU_DisplayAttribOffsets reduced = reducedOffsets(offsets);
    const int skip = r->skipRepeatedColors();
    // Must come before the emitter is built, which reads back the vertex function chosen here.
    GRsetColorVertexFunc(skip, reduced);
    ProxyEmitter emit{gdp, r->ogl(), &reduced, GRgetColorVertexFunc(), GEO_Vertex()};
    const bool pointCd = reduced.pointCd >= 0, primCd = reduced.primCd >= 0;
    auto triangle = [&](const GU_LODTriangle &t, const GEO_Primitive *prim) {
        // A primitive colour takes precedence over point colours when the current colour is set.
        // The push made here is matched by the pop under the same primCd test below.
        if (primCd) {
            r->enableColorMaterial();
            r->pushColor();
            const float a = reduced.primAlpha >= 0
                                ? GRclamp01(*prim->getData().floatAt(reduced.primAlpha))
                                : 1.0f;
            r->setColor(GRrgb(prim->getData().floatAt(reduced.primCd)), a);
        } else if (pointCd) {
            r->enableColorMaterial();
        }
        r->beginLine();
        emit(t.p[0]);
        emit(t.p[1]);
        emit(t.p[2]);
        // The first point is sent again to close the outline.
        emit(t.p[0]);
        r->endLine();
        if (primCd || pointCd)
            r->disableColorMaterial();
        if (primCd)
            r->popColor();
    };
    auto strip = [&](const GU_LODStrip &s) {
        const int n = int(s.points.size());
        if (pointCd)
            r->enableColorMaterial();
        // The outline: down the one parity, up the other.
        r->beginLine();
        // For five points this sends 4, 2, 0 and the next loop 1, 3, which gives the two long
        // sides and the edge 0-1. For four points it is 3, 1 and then 0, 2.
        for (int i = n - 1; i >= 0; i -= 2)
            emit(s.points[size_t(i)]);
        for (int i = n % 2 == 0 ? 0 : 1; i < n; i += 2)
            emit(s.points[size_t(i)]);
        r->endLine();
        // The inner edges.
        r->beginLine();
        // Starts at 1 because the outline already has the edge 0-1. For five points it adds 1-2,
        // 2-3 and the closing edge 3-4.
        for (int i = 1; i < n; i++)
            emit(s.points[size_t(i)]);
        r->endLine();
        if (pointCd)
            r->disableColorMaterial();
    };
    forEachLevelPiece(gdp, *level, triangle, strip);
    // The vertex functions are shared state: they are chosen again from the full offsets, so that
    // later drawing gets its vertex attributes back.
    GRsetVertexFuncs(skip, *offsets);
}

void GR_DetailRender::drawLodMeshShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                        float, const GU_DisplayAttribOffsets *offsets, float)
{
    const GU_LODLevel *level = currentLevel(gdp);
    if (!level)
        return;
    const GU_DisplayAttribOffsets reduced = reducedOffsets(offsets);
    const int skip = r->skipRepeatedColors();
    GRsetVertexFuncs(skip, reduced);
    ProxyEmitter emit{gdp, r->ogl(), &reduced, GRgetShadedVertexFunc(), GEO_Vertex()};
    const bool pointCd = reduced.pointCd >= 0;
    auto triangle = [&](const GU_LODTriangle &t, const GEO_Primitive *prim) {
        // The returned alpha is kept until after the triangle, where it helps decide whether a
        // colour has to be popped.
        const float alpha = GRsetPrimitiveShadedColor(prim, dopt, &reduced, r);
        if (pointCd)
            r->enableColorMaterial();
        r->beginTriangles();
        // Sent in reverse of the stored order, which sets the facing of the triangle; strips go
        // out in their stored order.
        emit(t.p[2]);
        emit(t.p[1]);
        emit(t.p[0]);
        r->endTriangles();
        if (pointCd)
            r->disableColorMaterial();
        if (reduced.primCd >= 0 || alpha < 1.0f) {
            r->disableColorMaterial();
            r->popColor();
        }
    };
    auto strip = [&](const GU_LODStrip &s) {
        if (pointCd)
            r->enableColorMaterial();
        r->beginTriangleStrip();
        for (int32_t i : s.points)
            emit(i);
        r->endTriangleStrip();
        if (pointCd)
            r->disableColorMaterial();
    };
    forEachLevelPiece(gdp, *level, triangle, strip);
    GRsetVertexFuncs(skip, *offsets);
}
