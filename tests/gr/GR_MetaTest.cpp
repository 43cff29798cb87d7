// Metaball surfaces through the tessellation cache: which cache is drawn
// and rebuilt, the caller's colours, nothing for nothing.
#include "geo/GEO_PrimMetaBall.h"
#include "gr/GR_Meta.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/cache/GU_TessCache.h"
#include "tests/gr/GR_DrawFixture.h"

namespace {

class GR_MetaTest : public grtest::DrawTest {
protected:
    GEO_Primitive *ball(float radius)
    {
        GEO_Primitive *p = gdp.appendPrimitive(GEOPRIMMETABALL);
        p->getVertex(0).setPt(gdp.appendPoint());
        static_cast<GEO_TransformPrim *>(p)->setAxes(
            UT_Vector3(radius, 0, 0), UT_Vector3(0, radius, 0), UT_Vector3(0, 0, radius));
        return p;
    }
    GU_Detail gdp;
};

TEST_F(GR_MetaTest, SharedTessellationIsBuiltPerModeAndOwnValidCacheKept)
{
    // A detail that keeps no display caches.
    gdp.setCacheFlags(gdp.cacheFlags() & ~unsigned(GU_FLAG_CACHES_ON));
    ball(1.0f);
    GU_TessCache *shared = GRgetMetaTessellation(&gdp, nullptr, 1.0f, 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_GT(shared->detail().numPrimitives(), 0u);
    const int builds = shared->builds();
    // Outlined then filled: two builds of the shared cache.
    GRdrawMetaWire(&gdp, rec.get(), &dopt, nullptr, 1.0f, 0);
    GRdrawMetaShaded(&gdp, rec.get(), &dopt, nullptr, 1.0f);
    EXPECT_EQ(shared->builds(), builds + 2);
    EXPECT_GT(rec->count("begin"), 0);
    // A valid cache of the detail's own in the mode asked is drawn as it is.
    GU_CacheRequest request;
    request.lod = 1.0f;
    gdp.tesselate(request, 1, -1);
    GU_TessCache *own = gdp.getMetaCache();
    ASSERT_NE(own, nullptr);
    const int ownBuilds = own->builds();
    EXPECT_EQ(GRgetMetaTessellation(&gdp, nullptr, 1.0f, 1), own);
    GRdrawMetaShaded(&gdp, rec.get(), &dopt, nullptr, 1.0f);
    EXPECT_EQ(own->builds(), ownBuilds);
    EXPECT_EQ(shared->builds(), builds + 2);
    expectBalanced();
}

TEST_F(GR_MetaTest, CallersSettingsReachTheDetailsOwnTessellation)
{
    // A detail that keeps display caches rebuilds its own tessellation
    // only when something changed: the same request again draws the same
    // polygons, while the caller's drawing attributes gaining a point
    // colour make them again.
    ball(1.0f);
    ASSERT_TRUE(gdp.primitiveCachesEnabled());
    GU_TessCache *own = GRgetMetaTessellation(&gdp, nullptr, 1.0f, 1);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own, gdp.getMetaCache(1));
    const int builds = own->builds();
    EXPECT_EQ(GRgetMetaTessellation(&gdp, nullptr, 1.0f, 1), own);
    EXPECT_EQ(own->builds(), builds);
    float white[3] = {1, 1, 1};
    gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white, GEO_POINT_DICT);
    GU_DisplayAttribOffsets settings;
    settings.update(&gdp, 1);
    ASSERT_GE(settings.pointCd, 0);
    GRgetMetaTessellation(&gdp, &settings, 1.0f, 1);
    EXPECT_EQ(own->builds(), builds + 1);
    // The shaded drawing passes its own settings down.
    GRgetMetaTessellation(&gdp, nullptr, 1.0f, 1);
    const int before = own->builds();
    GR_DetailRender dr;
    dr.drawShaded(&gdp, rec.get(), 1.0f, nullptr, &dopt, 0.0f, nullptr, 1, GR_Highlight());
    EXPECT_EQ(own->builds(), before + 1);
    expectBalanced();
}

TEST_F(GR_MetaTest, CallersColoursDefaultFlagsAndNothingForNothing)
{
    ball(1.0f);
    // The caller's flags (hulls, point numbers) do not reach the surface.
    dopt.setDecoration(GR_A_POINT_NUMBERS, 3);
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    GRdrawMetaWire(&gdp, rec.get(), &dopt, nullptr, 1.0f, 0);
    EXPECT_EQ(rec->count("setColor " + rgbOf(GR_WIREFRAME).substr(4)), 1);
    EXPECT_EQ(rec->count("text"), 0);
    // Hulls only: nothing.
    rec->calls.clear();
    dopt.wordA |= GR_A_HULLS_ONLY;
    GRdrawMetaWire(&gdp, rec.get(), &dopt, nullptr, 1.0f, 0);
    EXPECT_TRUE(rec->calls.empty());
    // A detail without meta primitives, or one whose ball has no weight
    // and so no surface: nothing.
    dopt.wordA &= ~uint32_t(GR_A_HULLS_ONLY);
    GU_Detail none;
    triangles(none, 2);
    GRdrawMetaWire(&none, rec.get(), &dopt, nullptr, 1.0f, 0);
    GRdrawMetaShaded(&none, rec.get(), &dopt, nullptr, 1.0f);
    EXPECT_TRUE(rec->calls.empty());
    gdp.clear();
    ball(1.0f)->castToMetaPrim()->setWeight(0.0f);
    GRdrawMetaWire(&gdp, rec.get(), &dopt, nullptr, 1.0f, 0);
    GRdrawMetaShaded(&gdp, rec.get(), &dopt, nullptr, 1.0f);
    EXPECT_TRUE(rec->calls.empty());
    expectBalanced();
}

} // namespace

namespace {

// The hidden-line fill fills the metaball surfaces in the background
// colour, so that they hide the lines behind them; shaded drawing draws
// them once.
TEST_F(GR_MetaTest, HiddenLineFillAndShadedDrawingFillTheSurfaces)
{
    ball(1.0f);
    GU_TessCache *tess = GRgetMetaTessellation(&gdp, nullptr, 1.0f, 1);
    ASSERT_NE(tess, nullptr);
    ASSERT_GT(tess->detail().numPrimitives(), 0u);
    GR_DetailRender dr;
    rec->logNormals = true;
    dr.drawHiddenLineFill(&gdp, rec.get(), &dopt, 1.0f);
    EXPECT_GT(rec->vertexCount, 0);
    // Positions only: the polygons get a hidden-line fill of their own,
    // which sets the fill colour again (with the caller's colours), and
    // are not lit.
    EXPECT_EQ(rec->count("setColor " + rgbOf(GR_BACKGROUND).substr(4)), 2);
    EXPECT_EQ(rec->count("N "), 0);
    rec->logNormals = false;
    expectBalanced();
    rec->calls.clear();
    rec->vertexCount = 0;
    dr.drawShaded(&gdp, rec.get(), 1.0f, nullptr, &dopt, 0.0f, nullptr, 1, GR_Highlight());
    const int shaded = rec->vertexCount;
    // The polygon detail alone, through the shaded pass.
    rec->calls.clear();
    rec->vertexCount = 0;
    GU_DisplayAttribOffsets offsets;
    offsets.update(&tess->detail(), 1);
    GR_DetailRender alone;
    alone.drawPrimitivesShaded(&tess->detail(), rec.get(), &dopt, &offsets,
                               UT_Color(UT_Color::RGB, 1, 1, 1), 1.0f, nullptr, nullptr, 0.0f, 0);
    EXPECT_GT(shaded, 0);
    EXPECT_EQ(shaded, rec->vertexCount) << "drawn once";
    expectBalanced();
}

// Outlines drawn over the hidden-line fill come from the tessellation made
// for filling (mode 1), not from a separate outline tessellation (mode 0):
// the lines then lie on the filled surface they are drawn over. Plain
// outlines use the outline tessellation.
TEST_F(GR_MetaTest, HiddenLineOutlinesUseTheFilledTessellation)
{
    gdp.setCacheFlags(gdp.cacheFlags() & ~unsigned(GU_FLAG_CACHES_ON));
    ball(1.0f);
    GU_TessCache *shared = GRgetMetaTessellation(&gdp, nullptr, 1.0f, 0);
    ASSERT_NE(shared, nullptr);
    struct Case {
        int hiddenLine;
        int mode;
    } cases[] = {{0, GU_TessCache::MODE_WIRE}, {1, GU_TessCache::MODE_SHADED}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hiddenLine);
        GR_DetailRender dr;
        dr.drawWire(&gdp, rec.get(), 1.0f, &dopt, c.hiddenLine, 1, GR_Highlight());
        EXPECT_EQ(shared->mode(), c.mode);
        EXPECT_GT(shared->detail().numPrimitives(), 0u);
        expectBalanced();
    }
}


// The filled pass lights the polygons by point normals: a polygon detail
// without any gets them computed into the hidden "internalN" (unit length)
// before the shaded pass, which then sends one normal with every vertex.
TEST_F(GR_MetaTest, FilledSurfacesGetInternalNormalsWhenTheyHaveNone)
{
    gdp.setCacheFlags(gdp.cacheFlags() & ~unsigned(GU_FLAG_CACHES_ON));
    ball(1.0f);
    GU_TessCache *shared = GRgetMetaTessellation(&gdp, nullptr, 1.0f, 1);
    ASSERT_NE(shared, nullptr);
    GU_DisplayAttribOffsets before;
    before.update(&shared->detail(), 1);
    ASSERT_LT(before.pointN, 0) << "the polygons come with normals of their own";
    rec->logNormals = true;
    GRdrawMetaShaded(&gdp, rec.get(), &dopt, nullptr, 1.0f);
    const GU_Detail &poly = shared->detail();
    const int off = poly.pointAttribs().getOffset("internalN", 12, GB_ATTRIB_INTERNAL);
    ASSERT_GE(off, 0);
    ASSERT_GT(poly.numPoints(), 0u);
    for (unsigned i = 0; i < poly.numPoints(); i++) {
        const float *n = poly.point(i)->getData().floatAt(off);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f) << i;
    }
    EXPECT_GT(rec->vertexCount, 0);
    EXPECT_EQ(rec->count("N "), rec->vertexCount);
    expectBalanced();
}

} // namespace
