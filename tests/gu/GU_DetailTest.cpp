#include "geo/GB_Basis.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/GU_PrimPart.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/select/GU_GroupBuilder.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/spline/GU_Align.h"
#include "gu/ray/GU_RayIntersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A selection that records the detail it was cloned for.
class TestSelection : public GU_Selection {
public:
    explicit TestSelection(GU_Detail *d) : owner(d) {}
    std::unique_ptr<GU_Selection> clone(GU_Detail &d) const override
    {
        return std::unique_ptr<GU_Selection>(new TestSelection(&d));
    }
    GU_Detail *owner;
};

} // namespace

TEST(GU_DetailTest, FactoryMakesUtilityClassesAndNullForTheRest)
{
    GU_Detail d;
    struct Case {
        unsigned type;
        bool made;
    } cases[] = {
        {GEOPRIMPOLY, true},       {GEOPRIMBEZCURVE, true},  {GEOPRIMMESH, true},
        {GEOPRIMNURBCURVE, true},  {GEOPRIMNURBSURF, true},  {GEOPRIMBEZSURF, true},
        {GEOPRIMCIRCLE, true},     {GEOPRIMSPHERE, true},    {GEOPRIMTUBE, true},
        {GEOPRIMPART, true},       {GEOPRIMMETABALL, true},  {GEOPRIMMETASQUAD, true},
        {GEOPRIMTRIFAN, true},     {GEOPRIMTRISTRIP, true},  {GEOPRIMMETALINE, false},
        {GEOPRIMMETABEZ, false},   {GEOPRIMMETATRI, false},  {0x8, false},
        {0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        unsigned before = d.numPrimitives();
        GEO_Primitive *p = d.appendPrimitive(c.type);
        ASSERT_EQ(p != nullptr, c.made);
        EXPECT_EQ(d.numPrimitives(), before + (c.made ? 1u : 0u));
        if (!p)
            continue;
        EXPECT_EQ(p->getTypeId(), c.type);
        GU_Primitive *g = GUprimitive(p);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getPrimitive(), p);
    }
    EXPECT_TRUE(dynamic_cast<GU_PrimPoly *>(d.primitive(0)));
}

// The utility types ignore the deletion notice, so a detail whose
// primitives all come from its factory (made, copied in, or taken back
// from its stash) counts none that may hear it, and a copy into it reuses
// its primitives without walking them first.
TEST(GU_DetailTest, FactoryPrimitivesNeedNoDeletionNotice)
{
    GU_Detail src;
    for (unsigned type : {GEOPRIMPOLY, GEOPRIMBEZCURVE, GEOPRIMMESH, GEOPRIMNURBCURVE,
                          GEOPRIMNURBSURF, GEOPRIMBEZSURF, GEOPRIMCIRCLE, GEOPRIMSPHERE,
                          GEOPRIMTUBE, GEOPRIMPART, GEOPRIMMETABALL, GEOPRIMMETASQUAD,
                          GEOPRIMTRIFAN, GEOPRIMTRISTRIP})
        ASSERT_NE(src.appendPrimitive(type), nullptr);
    EXPECT_EQ(src.primitivesMayHear(), 0u);
    GU_Detail d;
    d.copy(src, 0);
    EXPECT_EQ(d.numPrimitives(), src.numPrimitives());
    d.stashAll();
    d.copy(src, 0);
    d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_EQ(d.primitivesMayHear(), 0u);
}

TEST(GU_DetailTest, MetaballCountFollowsCreationAndDeletion)
{
    GU_Detail d;
    EXPECT_EQ(d.metaballCount(), 0);
    d.appendPrimitive(GEOPRIMMETALINE);
    d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_EQ(d.metaballCount(), 0);
    GEO_Primitive *ball = d.appendPrimitive(GEOPRIMMETABALL);
    d.appendPrimitive(GEOPRIMMETASQUAD);
    EXPECT_EQ(d.metaballCount(), 2);
    d.deletePrimitive(ball, 0);
    EXPECT_EQ(d.metaballCount(), 1);
    // Spline surfaces count as well, and leave the count when deleted.
    for (unsigned type : {unsigned(GEOPRIMNURBSURF), unsigned(GEOPRIMBEZSURF)}) {
        SCOPED_TRACE(type);
        GEO_Primitive *surface = d.appendPrimitive(type);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(d.metaballCount(), 2);
        d.deletePrimitive(surface, 0);
        EXPECT_EQ(d.metaballCount(), 1);
    }
    d.clear();
    EXPECT_EQ(d.metaballCount(), 0);
}

TEST(GU_DetailTest, MetaballCountSurvivesReadingAFile)
{
    GU_Detail src;
    GUprimitive(src.appendPrimitive(GEOPRIMMETABALL));
    src.appendPrimitive(GEOPRIMMETABALL);
    GU_Detail d;
    d.appendPrimitive(GEOPRIMMETASQUAD);
    // A copy goes through the factory.
    d.copy(src, 0);
    EXPECT_EQ(d.metaballCount(), 2);
    // A failed read leaves the count matching the contents.
    std::istringstream junk("not geometry");
    EXPECT_LT(d.load(junk), 0);
    EXPECT_EQ(d.metaballCount(), 2);
}

TEST(GU_DetailTest, StashedPrimitivesAreReusedLastFirstWithDirtyCaches)
{
    GU_Detail d;
    auto *a = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 3, 0, 1));
    auto *b = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 4, 0, 1));
    d.appendPrimitive(GEOPRIMSPHERE);
    GU_CacheRequest req;
    a->buildDisplayCache(req);
    b->buildDisplayCache(req);
    ASSERT_NE(b->getDisplayCache(), nullptr);
    EXPECT_EQ(req.primitive, b);
    EXPECT_TRUE(d.cacheFlags() & GU_FLAG_HAS_CACHES);

    d.setKeepElements(1);
    d.stashAll();
    EXPECT_EQ(d.numPrimitives(), 0u);
    // The stash takes the list from its end, so the first polygon is the
    // most recently stashed one.
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY), a);
    EXPECT_EQ(a->getDisplayCache(), nullptr);
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY), b);
    EXPECT_EQ(b->getDisplayCache(), nullptr);
    GEO_Primitive *fresh = d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
}

// Polygons asked for in a block come from the end of the stash while it
// ends in polygons, whatever their vertex counts and closed marks were,
// with their caches dirty, as many records as asked referring to no point,
// and numbered in turn; the first other primitive ends the run, and the
// rest are made (or found deeper in the stash).
TEST(GU_DetailTest, PolygonBlocksComeFromTheStashEnd)
{
    GU_Detail d;
    auto *a = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 3, 0, 1));
    auto *b = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 7, 1, 1));
    d.appendPrimitive(GEOPRIMSPHERE);
    auto *c = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 4, 0, 1));
    GU_CacheRequest req;
    a->buildDisplayCache(req);
    b->buildDisplayCache(req);
    ASSERT_NE(a->getDisplayCache(), nullptr);
    ASSERT_NE(b->getDisplayCache(), nullptr);
    d.stashAll();
    GEO_Face *faces[4] = {};
    ASSERT_EQ(d.appendPolygons(4, 4, 1, faces), 4u);
    EXPECT_EQ(faces[0], a);
    EXPECT_EQ(faces[1], b);
    EXPECT_EQ(a->getDisplayCache(), nullptr);
    EXPECT_EQ(b->getDisplayCache(), nullptr);
    // Past the sphere: the polygon behind it, then a new one.
    EXPECT_EQ(faces[2], c);
    EXPECT_TRUE(faces[3] && faces[3] != a && faces[3] != b && faces[3] != c);
    // The sphere alone is left (the polygon taken from below it left an
    // empty slot).
    unsigned left = 0;
    for (unsigned i = 0; i < d.stashedPrimitives().count(); i++) {
        if (auto *p = static_cast<GEO_Primitive *>(d.stashedPrimitives()[i])) {
            EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMSPHERE));
            left++;
        }
    }
    EXPECT_EQ(left, 1u);
    ASSERT_EQ(d.numPrimitives(), 4u);
    for (unsigned i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.primitive(i), faces[i]);
        EXPECT_EQ(faces[i]->getNum(), int(i));
        EXPECT_TRUE(faces[i]->isClosed());
        ASSERT_EQ(faces[i]->getFastVertexCount(), 4u);
        for (unsigned k = 0; k < 4; k++)
            EXPECT_EQ(faces[i]->getFastVertex(k).getPt(), nullptr);
    }
    // Open ones of two records each, with a vertex attribute to set up.
    d.stashAll();
    const float uvw[3] = {0.25f, 0.5f, 0.75f};
    const int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, uvw, GEO_VERTEX_DICT);
    ASSERT_GE(uv, 0);
    ASSERT_EQ(d.appendPolygons(2, 2, 0, faces), 2u);
    for (unsigned i = 0; i < 2; i++) {
        EXPECT_FALSE(faces[i]->isClosed());
        ASSERT_EQ(faces[i]->getFastVertexCount(), 2u);
        for (unsigned k = 0; k < 2; k++) {
            const GB_AttributeData &v = faces[i]->getFastVertex(k).getData();
            ASSERT_NE(v.data(), nullptr);
            EXPECT_EQ(std::memcmp(v.data() + uv, uvw, sizeof(uvw)), 0);
        }
    }
}

// Polygons asked for in a block with their points given: those taken back
// from the stash (one already on the same points, one longer and open, one
// with a cache) and those made new all end up on the points asked, closed
// or open as asked, with the caches dirty; shorter lists than the inline
// records and details with vertex values alike.
TEST(GU_DetailTest, PolygonBlocksTakeTheirPointsAtOnce)
{
    struct Case {
        const char *what;
        unsigned vertices;
        int closed;
        bool values;
    };
    const Case cases[] = {
        {"quads", 4, 1, false},
        {"open triangles", 3, 0, false},
        {"quads with vertex values", 4, 1, true},
        {"a long polygon", 6, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        for (int i = 0; i < 12; i++)
            d.appendPoint()->setPos(UT_Vector4(float(i), 0, 0, 1));
        auto *same = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, c.vertices, 0, 0));
        for (unsigned k = 0; k < c.vertices; k++)
            same->getVertex(k).setPt(d.point(k));
        if (c.closed)
            same->close();
        auto *longer = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 7, 1, 0));
        for (unsigned k = 0; k < 7; k++)
            longer->getVertex(k).setPt(d.point(11 - k));
        auto *cached = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 4, 0, 0));
        for (unsigned k = 0; k < 4; k++)
            cached->getVertex(k).setPt(d.point(k + 4));
        GU_CacheRequest req;
        cached->buildDisplayCache(req);
        ASSERT_NE(cached->getDisplayCache(), nullptr);
        std::vector<GEO_Point *> kept;
        for (unsigned i = 0; i < d.numPoints(); i++)
            kept.push_back(d.point(i));
        // The same point objects come back (from the stash's end, the last
        // first); only the polygons are rebuilt.
        d.stashAll();
        for (size_t i = 0; i < kept.size(); i++)
            ASSERT_EQ(d.appendPoint(), kept[kept.size() - 1 - i]);
        if (c.values) {
            const float uvw[3] = {0.25f, 0.5f, 0.75f};
            ASSERT_GE(d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, uvw, GEO_VERTEX_DICT), 0);
        }
        // Polygon j runs over points j, j + 1, ... (wrapping at 12).
        const unsigned count = 5;
        std::vector<uint32_t> refs;
        for (unsigned j = 0; j < count; j++)
            for (unsigned k = 0; k < c.vertices; k++)
                refs.push_back(GBpoolRefOf(d.point((j + k) % 12)));
        for (uint32_t r : refs)
            ASSERT_NE(r, 0u);
        GEO_Face *faces[count] = {};
        ASSERT_EQ(d.appendPolygons(count, c.vertices, c.closed, faces, refs.data()), count);
        EXPECT_EQ(faces[0], same);
        EXPECT_EQ(faces[1], longer);
        EXPECT_EQ(faces[2], cached);
        EXPECT_EQ(cached->getDisplayCache(), nullptr);
        ASSERT_EQ(d.numPrimitives(), count);
        for (unsigned j = 0; j < count; j++) {
            SCOPED_TRACE(j);
            EXPECT_EQ(d.primitive(j), faces[j]);
            EXPECT_EQ(faces[j]->getNum(), int(j));
            EXPECT_EQ(faces[j]->isClosed() != 0, c.closed != 0);
            ASSERT_EQ(faces[j]->getFastVertexCount(), c.vertices);
            for (unsigned k = 0; k < c.vertices; k++) {
                SCOPED_TRACE(k);
                EXPECT_EQ(faces[j]->getFastVertex(k).getPt(), d.point((j + k) % 12));
                if (c.values) {
                    EXPECT_NE(faces[j]->getFastVertex(k).getData().data(), nullptr);
                }
            }
        }
    }
}

TEST(GU_DetailTest, CacheSerialCountsEveryNotice)
{
    GU_Detail d;
    EXPECT_EQ(d.cacheSerial(), -1);
    EXPECT_EQ(d.cacheFlags(), unsigned(GU_FLAG_CACHES_ON));
    EXPECT_EQ(d.displayFlag(), 1);
    d.markCachesDirty(3);
    EXPECT_EQ(d.cacheSerial(), 0);
    d.setCacheFlags(0);
    d.markCachesDirty(3);
    EXPECT_EQ(d.cacheSerial(), 1);
    d.notifyPoint(1, nullptr);
    d.notifyPointGroup(1, nullptr);
    d.markMetaCacheDirty(1);
    d.markMetaCacheDirty(1, UT_Vector3(1, 0, 0));
    d.freeCaches();
    EXPECT_EQ(d.cacheSerial(), 6);
    d.clear();
    EXPECT_EQ(d.cacheSerial(), 7);
    d.setKeepElements(1);
    d.clear();
    EXPECT_EQ(d.cacheSerial(), 9);
}

TEST(GU_DetailTest, NoticesReachPrimitivesOnlyWhileCachesAreOn)
{
    GU_Detail d;
    auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 3, 0, 1));
    GU_CacheRequest req;
    p->buildDisplayCache(req);
    ASSERT_NE(p->getDisplayCache(), nullptr);
    d.setCacheFlags(d.cacheFlags() & ~unsigned(GU_FLAG_CACHES_ON));
    d.markCachesDirty(1);
    EXPECT_NE(p->getDisplayCache(), nullptr);
    d.setCacheFlags(d.cacheFlags() | GU_FLAG_CACHES_ON);
    d.markCachesDirty(2);
    EXPECT_NE(p->getDisplayCache(), nullptr);
    d.notifyPoint(1, p->getVertex(0).getPt());
    EXPECT_EQ(p->getDisplayCache(), nullptr);
    p->buildDisplayCache(req);
    d.freeCaches();
    EXPECT_EQ(d.cacheFlags() & GU_FLAG_HAS_CACHES, 0u);
    EXPECT_EQ(p->getDisplayCache(), nullptr);
}

TEST(GU_DetailTest, MetaCacheIsMadeOnRequestAndDirtiedByMetaballNotices)
{
    GU_Detail d;
    d.markMetaCacheDirty(3); // no cache yet: nothing to mark
    EXPECT_EQ(d.getMetaCache(), nullptr);
    GU_CacheRequest req;
    d.buildMetaCache(req);
    ASSERT_NE(d.getMetaCache(), nullptr);
    EXPECT_EQ(req.detail, &d);
    EXPECT_TRUE(d.getMetaCache()->isValid());
    GU_MetaBallParms ballParms;
    ballParms.gdp = &d;
    GEO_Primitive *ball = GU_PrimMetaBall::build(ballParms, "blinn");
    ASSERT_NE(ball, nullptr);
    GUprimitive(ball)->notify(1);
    EXPECT_FALSE(d.getMetaCache()->isValid());
    d.buildMetaCache(req);
    EXPECT_TRUE(d.getMetaCache()->isValid());
    d.markCachesDirty(3);
    EXPECT_FALSE(d.getMetaCache()->isValid());
    // A metaball's point notices mark the cache only when they name its
    // centre point; a moved point no metaball uses leaves the surface as
    // it is. Translate and transform notices always mark it.
    GEO_Primitive *tri = GU_PrimPoly::build(&d, 3, 0, 1);
    GEO_Point *foreign = tri->getVertex(0).getPt();
    GEO_Point *centre = ball->getVertex(0).getPt();
    ASSERT_NE(centre, nullptr);
    GB_PointGroup *none = static_cast<GB_PointGroup *>(d.pointGroups().newGroup("none", 0));
    GB_PointGroup *withCentre = static_cast<GB_PointGroup *>(d.pointGroups().newGroup("c", 0));
    withCentre->add(centre);
    withCentre->add(foreign);
    GB_PointGroup *onlyForeign = static_cast<GB_PointGroup *>(d.pointGroups().newGroup("f", 0));
    onlyForeign->add(foreign);
    GU_Primitive *gu = GUprimitive(ball);
    UT_Matrix4 unit;
    unit.identity();
    const struct {
        const char *name;
        std::function<void()> notice;
        bool marks;
    } notices[] = {
        {"centre point", [&] { gu->notifyPoint(1, centre); }, true},
        {"point of another primitive", [&] { gu->notifyPoint(1, foreign); }, false},
        {"null point", [&] { gu->notifyPoint(1, nullptr); }, false},
        {"group holding the centre", [&] { gu->notifyPointGroup(1, withCentre); }, true},
        {"group without the centre", [&] { gu->notifyPointGroup(1, onlyForeign); }, false},
        {"empty point group", [&] { gu->notifyPointGroup(1, none); }, false},
        {"null point group", [&] { gu->notifyPointGroup(1, nullptr); }, false},
        {"translate", [&] { gu->notifyTranslate(1, UT_Vector3(1, 0, 0)); }, true},
        {"transform", [&] { gu->notifyTransform(1, unit, 0); }, true},
        {"detail notice of the centre", [&] { d.notifyPoint(1, centre); }, true},
        {"detail notice of another point", [&] { d.notifyPoint(1, foreign); }, false},
    };
    for (const auto &n : notices) {
        SCOPED_TRACE(n.name);
        d.buildMetaCache(req);
        ASSERT_TRUE(d.getMetaCache()->isValid());
        n.notice();
        EXPECT_EQ(d.getMetaCache()->isValid(), !n.marks);
    }
    // Clearing with kept elements keeps the cache, dirty; a plain clear
    // deletes it.
    d.buildMetaCache(req);
    d.setKeepElements(1);
    d.clear();
    ASSERT_NE(d.getMetaCache(), nullptr);
    EXPECT_FALSE(d.getMetaCache()->isValid());
    d.setKeepElements(0);
    d.setViewerData(&d);
    d.clear();
    EXPECT_EQ(d.getMetaCache(), nullptr);
    EXPECT_EQ(d.viewerData(), nullptr);
}

// The conversion record starts as every converting operator expects:
// all source types, polygons out, order 4 both ways, surface type 4,
// refinement factors of 1 and no working groups.
TEST(GU_DetailTest, ConvertParmsStartWithTheirDefaults)
{
    const GU_ConvertParms p;
    EXPECT_EQ(p.fromTypes, 0xFFFFFFFFu);
    EXPECT_EQ(p.toType, 1);
    EXPECT_EQ(p.orderU, 4);
    EXPECT_EQ(p.orderV, 4);
    EXPECT_EQ(p.surfaceType, 4);
    EXPECT_EQ(p.lodU.lod, 1.0f);
    EXPECT_EQ(p.lodV.lod, 1.0f);
    EXPECT_EQ(p.lodTrim.lod, 1.0f);
    EXPECT_EQ(p.useDivisions, 0);
    EXPECT_EQ(p.linear, 0);
    EXPECT_EQ(p.trim, 0);
    EXPECT_EQ(p.keepGroups, 0);
    EXPECT_EQ(p.group, nullptr);
    EXPECT_EQ(p.deletePointGroup, nullptr);
    EXPECT_EQ(p.deletePrimGroup, nullptr);
    // Each refinement value is one 32-bit cell, read as a float or as a
    // division count.
    static_assert(sizeof(p.lodU) == 4, "a refinement value is one 32-bit cell");
}

TEST(GU_DetailTest, CopyTakesTheSelectionOnlyWhenAsked)
{
    GU_Detail src, d;
    GU_PrimPoly::build(&src, 4, 0, 1);
    src.setSelection(std::unique_ptr<GU_Selection>(new TestSelection(&src)));
    auto *mine = new TestSelection(&d);
    d.setSelection(std::unique_ptr<GU_Selection>(mine));
    d.copy(src, 0);
    EXPECT_EQ(d.selection(), mine);
    EXPECT_EQ(d.numPoints(), 4u);
    d.copy(src, 1);
    ASSERT_NE(d.selection(), nullptr);
    EXPECT_NE(d.selection(), mine);
    EXPECT_EQ(static_cast<TestSelection *>(d.selection())->owner, &d);
    d.clear();
    EXPECT_EQ(d.selection(), nullptr);
    EXPECT_EQ(d.selectionGroup(), nullptr);
}

// -- Point normals ----------------------------------------------------------

#include "util/UT_Interrupt.h"

namespace {

GEO_PrimPoly *triangle(GU_Detail &d, UT_Vector3 a, UT_Vector3 b, UT_Vector3 c)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 1);
    const UT_Vector3 v[3] = {a, b, c};
    for (int i = 0; i < 3; i++)
        p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(v[i].x(), v[i].y(), v[i].z(), 1));
    return p;
}

UT_Vector3 normalAt(const GU_Detail &d, unsigned pt, int offset)
{
    const float *f = d.point(pt)->getData().floatAt(offset);
    return UT_Vector3(f[0], f[1], f[2]);
}

// The unit normal of a triangle from a cross product, in the detail's
// winding (clockwise seen from the normal's side).
UT_Vector3 crossNormal(UT_Vector3 a, UT_Vector3 b, UT_Vector3 c)
{
    UT_Vector3 e1(b.x() - a.x(), b.y() - a.y(), b.z() - a.z());
    UT_Vector3 e2(c.x() - a.x(), c.y() - a.y(), c.z() - a.z());
    UT_Vector3 n;
    n.cross(e2, e1);
    n.normalize();
    return n;
}

void expectNearV(const UT_Vector3 &a, const UT_Vector3 &b)
{
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(a[k], b[k], 1e-6);
}

// Interrupts the running operation at the given poll.
int thePollsLeft = 0;
void interruptLater(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePollsLeft <= 0)
        me->interrupt(0);
}

} // namespace

TEST(GU_DetailTest, NormalsOfATriangleAPyramidAndAnUnusedPoint)
{
    GU_Detail d;
    UT_Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    triangle(d, a, b, c);
    d.appendPoint()->setPos(UT_Vector4(5, 5, 5, 1));
    int off = d.computeNormals(0, nullptr, nullptr);
    ASSERT_GE(off, 0);
    EXPECT_EQ(off, d.findNormalAttribute(GEO_POINT_DICT));
    UT_Vector3 n = crossNormal(a, b, c);
    for (unsigned i = 0; i < 3; i++)
        EXPECT_EQ(normalAt(d, i, off), n);
    EXPECT_EQ(normalAt(d, 3, off), UT_Vector3(0, 0, 0));

    // A pyramid: the apex normal is the unit sum of the four unit face
    // normals.
    GU_Detail p;
    UT_Vector3 apex(0, 0, 1), base[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -2, 0}};
    GEO_Point *top = p.appendPoint();
    top->setPos(UT_Vector4(apex.x(), apex.y(), apex.z(), 1));
    GEO_Point *ring[4];
    for (int i = 0; i < 4; i++) {
        ring[i] = p.appendPoint();
        ring[i]->setPos(UT_Vector4(base[i].x(), base[i].y(), base[i].z(), 1));
    }
    UT_Vector3 sum(0, 0, 0);
    for (int i = 0; i < 4; i++) {
        GEO_PrimPoly *f = GU_PrimPoly::build(&p, 3, 0, 0);
        f->getVertex(0).setPt(top);
        f->getVertex(1).setPt(ring[i]);
        f->getVertex(2).setPt(ring[(i + 1) % 4]);
        sum += crossNormal(apex, base[i], base[(i + 1) % 4]);
    }
    sum.normalize();
    off = p.computeNormals(0, nullptr, nullptr);
    UT_Vector3 got = normalAt(p, 0, off);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], sum[k], 1e-6);
}

TEST(GU_DetailTest, NormalsWithoutContributorsAreZero)
{
    GU_Detail d;
    auto *s = static_cast<GEO_TransformPrim *>(d.appendPrimitive(GEOPRIMSPHERE));
    GEO_Point *c = d.appendPoint();
    s->getVertex(0).setPt(c);
    int off = d.computeNormals(0, nullptr, nullptr);
    ASSERT_GE(off, 0);
    EXPECT_EQ(normalAt(d, 0, off), UT_Vector3(0, 0, 0));
}

TEST(GU_DetailTest, InternalNormalsLeaveNAloneAndNRemovesThem)
{
    GU_Detail d;
    triangle(d, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    int n = d.addNormalAttribute(GEO_POINT_DICT);
    float *v = d.point(0)->getData().floatAt(n);
    v[0] = 7;
    int in = d.computeNormals(1, nullptr, nullptr);
    ASSERT_GE(in, 0);
    EXPECT_EQ(in, d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT));
    n = d.findNormalAttribute(GEO_POINT_DICT);
    EXPECT_EQ(*d.point(0)->getData().floatAt(n), 7.0f);
    EXPECT_EQ(normalAt(d, 1, in), crossNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    n = d.computeNormals(0, nullptr, nullptr);
    EXPECT_EQ(d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), -1);
    EXPECT_EQ(normalAt(d, 0, n), crossNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
}

TEST(GU_DetailTest, UpdateNormalsAddsOnlyTheGroupsShare)
{
    GU_Detail d;
    // Two triangles sharing the edge of points 1 and 2, at right angles.
    GEO_PrimPoly *a = triangle(d, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    GEO_PrimPoly *b = GU_PrimPoly::build(&d, 3, 0, 0);
    GEO_Point *far = d.appendPoint();
    far->setPos(UT_Vector4(0, 0, 1, 1));
    b->getVertex(0).setPt(a->getVertex(2).getPt());
    b->getVertex(1).setPt(a->getVertex(1).getPt());
    b->getVertex(2).setPt(far);
    GB_PrimitiveGroup *onlyB = d.primitiveGroups().newGroup("b", 0);
    onlyB->add(b);

    // Without "N" it is computeNormals (0, group): a's own points get 0.
    int off = d.updateNormals(onlyB, 0, nullptr);
    ASSERT_GE(off, 0);
    UT_Vector3 nb = crossNormal({0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(normalAt(d, 0, off), UT_Vector3(0, 0, 0));
    expectNearV(normalAt(d, 3, off), nb);

    // With "N": old values stay in the sums of the group's points; points
    // outside the group are left alone.
    float *p0 = d.point(0)->getData().floatAt(off);
    p0[0] = 3;
    float *p1 = d.point(1)->getData().floatAt(off);
    p1[0] = 0, p1[1] = 0, p1[2] = 0;
    EXPECT_EQ(d.updateNormals(onlyB, 0, nullptr), off);
    EXPECT_EQ(normalAt(d, 0, off), UT_Vector3(3, 0, 0));
    expectNearV(normalAt(d, 1, off), nb);
    UT_Vector3 twice = normalAt(d, 2, off);
    EXPECT_NEAR(twice.length(), 1.0, 1e-6);
    // full recomputes everything.
    EXPECT_EQ(d.updateNormals(nullptr, 1, nullptr), off);
    EXPECT_NE(normalAt(d, 0, off), UT_Vector3(3, 0, 0));
}

// Polygons of every kind the normals meet: a bumpy grid of quads, triangles
// fanned over it, an open polygon, a 20-gon (past the polygon's own
// lookup of 16 points; left out without longPolygon), a degenerate
// triangle and an unused point.
void normalsFixture(GU_Detail &d, bool longPolygon = true)
{
    const int nx = 6, ny = 5;
    std::vector<GEO_Point *> g;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            g.push_back(d.appendPoint());
            g.back()->setPos(UT_Vector4(float(i), float(j), 0.3f * std::sin(float(i * 7 + j * 3)), 1));
        }
    auto poly = [&d](std::vector<GEO_Point *> pts, int open) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), open, 0);
        for (unsigned k = 0; k < pts.size(); k++)
            p->getVertex(k).setPt(pts[k]);
    };
    for (int j = 0; j + 1 < ny; j++)
        for (int i = 0; i + 1 < nx; i++)
            poly({g[size_t(j * nx + i)], g[size_t(j * nx + i + 1)], g[size_t((j + 1) * nx + i + 1)],
                  g[size_t((j + 1) * nx + i)]},
                 0);
    for (int i = 1; i + 1 < nx; i++)
        poly({g[0], g[size_t(i + nx)], g[size_t(i + 1 + 2 * nx)]}, 0);
    poly({g[3], g[9], g[15], g[16]}, 1);
    std::vector<GEO_Point *> ring;
    for (int k = 0; longPolygon && k < 20; k++) {
        ring.push_back(d.appendPoint());
        const float a = float(k) * 0.314159f;
        ring.back()->setPos(UT_Vector4(std::cos(a), std::sin(a), 0.1f * float(k % 3), 1));
    }
    if (longPolygon)
        poly(ring, 0);
    GEO_Point *same = d.appendPoint();
    same->setPos(UT_Vector4(2, 2, 2, 1));
    poly({same, same, same}, 0);
    d.appendPoint()->setPos(UT_Vector4(9, 9, 9, 1));
}

// The point normals of d's polygons in doubles: each contributing
// polygon's unit Newell normal (in the detail's clockwise winding) added
// to its points, the sums made unit.
std::vector<double> referenceNormals(GU_Detail &d, const GB_PrimitiveGroup *group)
{
    std::vector<double> sums(size_t(d.numPoints()) * 3, 0.0);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() != GEOPRIMPOLY || (group && !group->contains(p)))
            continue;
        const unsigned n = p->getVertexCount();
        double v[3] = {0, 0, 0};
        for (unsigned k = 0; k < n; k++) {
            const UT_Vector4 &a = p->getVertex(k).getPt()->getPos();
            const UT_Vector4 &b = p->getVertex((k + 1) % n).getPt()->getPos();
            v[0] += (double(b.y()) - a.y()) * (double(a.z()) + b.z());
            v[1] += (double(b.z()) - a.z()) * (double(a.x()) + b.x());
            v[2] += (double(b.x()) - a.x()) * (double(a.y()) + b.y());
        }
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (unsigned k = 0; k < n && l > 0; k++)
            for (int c = 0; c < 3; c++)
                sums[size_t(p->getVertex(k).getPt()->getNum()) * 3 + size_t(c)] += v[c] / l;
    }
    for (size_t i = 0; i < sums.size(); i += 3) {
        const double l = std::sqrt(sums[i] * sums[i] + sums[i + 1] * sums[i + 1] +
                                   sums[i + 2] * sums[i + 2]);
        for (int c = 0; c < 3 && l > 1e-12; c++)
            sums[i + size_t(c)] /= l;
    }
    return sums;
}

TEST(GU_DetailTest, PolygonNormalsMatchAReferenceAndTheOtherTypesPathBitForBit)
{
    struct Case {
        const char *what;
        int internal;
        bool halfGroup;
    } cases[] = {
        {"N, every polygon", 0, false},
        {"N, every other polygon", 0, true},
        {"internalN, every polygon", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // polys holds polygons only; mixed has a particle system after
        // them on its own points, which sends the work through the points'
        // values.
        GU_Detail polys, mixed;
        normalsFixture(polys);
        normalsFixture(mixed);
        ASSERT_NE(GU_PrimPart::build(&mixed, 4), nullptr);
        GB_PrimitiveGroup *groups[2] = {nullptr, nullptr};
        GU_Detail *details[2] = {&polys, &mixed};
        for (int k = 0; k < 2 && c.halfGroup; k++) {
            groups[k] = details[k]->primitiveGroups().newGroup("half", 0);
            for (unsigned i = 0; i < polys.numPrimitives(); i += 2)
                groups[k]->add(details[k]->primitive(i));
        }
        const int offP = polys.computeNormals(c.internal, groups[0], nullptr);
        const int offM = mixed.computeNormals(c.internal, groups[1], nullptr);
        ASSERT_GE(offP, 0);
        ASSERT_GE(offM, 0);
        const std::vector<double> ref = referenceNormals(polys, groups[0]);
        std::vector<float> first;
        for (unsigned i = 0; i < polys.numPoints(); i++) {
            const float *a = polys.point(i)->getData().floatAt(offP);
            const float *b = mixed.point(i)->getData().floatAt(offM);
            EXPECT_EQ(std::memcmp(a, b, 12), 0) << "point " << i;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], ref[size_t(i) * 3 + size_t(k)], 1e-5) << "point " << i;
            first.insert(first.end(), a, a + 3);
        }
        // Again over the normals made: the same values, nothing of the
        // last run's sums left in them.
        ASSERT_EQ(polys.computeNormals(c.internal, groups[0], nullptr), offP);
        for (unsigned i = 0; i < polys.numPoints(); i++)
            EXPECT_EQ(std::memcmp(polys.point(i)->getData().floatAt(offP), &first[size_t(i) * 3], 12),
                      0)
                << "point " << i;
    }
}

// The text form of a detail of points and polygons alone.
std::string polygonText(const GU_Detail &d)
{
    std::ostringstream os;
    os << "PGEO V5\nNPoints " << d.numPoints() << " NPrims " << d.numPrimitives()
       << "\nNPointGroups 0 NPrimGroups 0\n"
          "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    os.precision(9);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        os << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const auto *f = static_cast<const GEO_PrimPoly *>(d.primitive(i));
        os << "Poly " << f->getVertexCount() << (f->isClosed() ? " <" : " :");
        for (int k = 0; k < f->getVertexCount(); k++)
            os << " " << f->getVertex(unsigned(k)).getPt()->getNum();
        os << "\n";
    }
    os << "beginExtra\nendExtra\n";
    return os.str();
}

// Normals asked for again read the polygons' points as they were taken the
// time before, while the structure is the same: every change of the
// structure after that is followed, and the normals are those of a detail
// loaded fresh from the result, to the bit.
TEST(GU_DetailTest, NormalsAskedForAgainFollowEveryChangeOfTheStructure)
{
    auto face = [](GU_Detail &d, unsigned i) { return static_cast<GEO_Face *>(d.primitive(i)); };
    // The same polygons' text with every polygon's vertices turned one
    // place and the grid's quads given the next quad's points: the counts
    // of the fixture, other polygons.
    GU_Detail shifted;
    normalsFixture(shifted, false);
    for (unsigned i = 0; i < shifted.numPrimitives(); i++)
        static_cast<GEO_Face *>(shifted.primitive(i))->shift(1);
    for (unsigned i = 0; i + 1 < 20; i++)
        for (unsigned k = 0; k < 4; k++)
            shifted.primitive(i)->getVertex(k).setPt(shifted.primitive(i + 1)->getVertex(k).getPt());
    const std::string other = polygonText(shifted);
    struct Case {
        const char *what;
        std::function<void(GU_Detail &)> edit;
    } cases[] = {
        {"nothing changed", [](GU_Detail &) {}},
        {"points moved",
         [](GU_Detail &d) {
             for (unsigned i = 0; i < d.numPoints(); i++)
                 d.point(i)->getPos().z() += 0.05f * float(i % 7);
         }},
        {"a vertex deleted", [&](GU_Detail &d) { ASSERT_EQ(face(d, 3)->deleteVertex(1u), 0); }},
        {"a vertex added", [&](GU_Detail &d) { face(d, 21)->appendVertex(d.point(8)); }},
        {"a vertex inserted", [&](GU_Detail &d) { face(d, 6)->insertVertex(d.point(27), 0); }},
        {"a polygon reversed", [&](GU_Detail &d) { face(d, 7)->reverse(); }},
        {"a vertex given another point",
         [](GU_Detail &d) { d.primitive(2)->getVertex(0).setPt(d.point(29)); }},
        {"a polygon deleted", [](GU_Detail &d) { d.deletePrimitive(5u, 0); }},
        {"a point deleted with its vertices", [](GU_Detail &d) { d.deletePoint(8, 0); }},
        {"a point deleted and its slot taken again",
         [&](GU_Detail &d) {
             d.deletePoint(14, 0);
             d.appendPoint()->setPos(UT_Vector4(3, 3, -1, 1));
             face(d, 0)->appendVertex(d.point(d.numPoints() - 1));
         }},
        {"a polygon added",
         [](GU_Detail &d) {
             GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 0);
             for (unsigned k = 0; k < 3; k++)
                 p->getVertex(k).setPt(d.point(k * 11));
         }},
        {"another detail copied in",
         [&](GU_Detail &d) { ASSERT_EQ(d.copy(shifted, 0), 1); }},
        {"other polygons of the same counts loaded",
         [&](GU_Detail &d) {
             std::istringstream is(other);
             ASSERT_EQ(d.load(is), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        normalsFixture(d, false);
        // Taken at the first call, read at the second.
        const int off = d.computeNormals(0, nullptr, nullptr);
        ASSERT_GE(off, 0);
        ASSERT_EQ(d.computeNormals(0, nullptr, nullptr), off);
        c.edit(d);
        std::vector<float> first;
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass ? "asked for again" : "after the change");
            const int at = d.computeNormals(0, nullptr, nullptr);
            ASSERT_GE(at, 0);
            const std::vector<double> ref = referenceNormals(d, nullptr);
            GU_Detail fresh;
            std::istringstream is(polygonText(d));
            ASSERT_EQ(fresh.load(is), 0);
            const int freshAt = fresh.computeNormals(0, nullptr, nullptr);
            ASSERT_GE(freshAt, 0);
            ASSERT_EQ(fresh.numPoints(), d.numPoints());
            for (unsigned i = 0; i < d.numPoints(); i++) {
                const float *a = d.point(i)->getData().floatAt(at);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(a[k], ref[size_t(i) * 3 + size_t(k)], 1e-5) << "point " << i;
                EXPECT_EQ(std::memcmp(a, fresh.point(i)->getData().floatAt(freshAt), 12), 0)
                    << "point " << i;
                if (pass)
                    EXPECT_EQ(std::memcmp(a, &first[size_t(i) * 3], 12), 0) << "point " << i;
                else
                    first.insert(first.end(), a, a + 3);
            }
        }
    }
}

// An interrupt removes only an attribute the call made itself. One that was
// there before keeps its old values: removing it, as the plain rule of an
// interrupted call would, throws away normals the detail held before the
// call (lost data), so they are put back instead and -1 is still returned.
TEST(GU_DetailTest, InterruptedNormalsKeepWhatWasThere)
{
    // The caller's interrupt is the one polled; the process's is never
    // opened.
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(interruptLater);
    UT_Interrupt *process = UTgetInterrupt();
    const int processDepth = process->getDepth();
    struct Case {
        const char *what;
        int internal;
        bool hadBefore;
        bool particles;
        int polls;
    } cases[] = {
        // 1800 points and 600 triangles: polls 1-8 fall while the sums are
        // cleared, 9-11 while they are summed, 12-19 while they are
        // normalised into the points.
        {"N made here is removed", 0, false, false, 1},
        {"N made here is removed late", 0, false, false, 15},
        {"an older N stays with its values", 0, true, false, 10},
        {"internalN made here is removed", 1, false, false, 12},
        {"an older internalN stays", 1, true, false, 18},
        // A particle system of 4 points after the triangles, a primitive
        // only the points' values can take a normal from: it is met at
        // poll 11, and the work starts again in the points: polls 12-19
        // clear them, 20-22 sum, 23-30 normalise.
        {"N made here is removed (particles)", 0, false, true, 26},
        {"an older N stays while cleared (particles)", 0, true, true, 14},
        {"an older N stays while summed (particles)", 0, true, true, 21},
        {"an older internalN stays (particles)", 1, true, true, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        for (int i = 0; i < 600; i++)
            triangle(d, {float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0});
        if (c.particles) {
            ASSERT_NE(GU_PrimPart::build(&d, 4), nullptr);
        }
        const char *name = c.internal ? "internalN" : "N";
        int type = c.internal ? GB_ATTRIB_INTERNAL : GB_ATTRIB_VECTOR;
        if (c.hadBefore) {
            const float init[3] = {0.5f, 0.25f, 2.0f};
            d.addAttribute(name, 12, type, init, GEO_POINT_DICT);
        }
        thePollsLeft = c.polls;
        EXPECT_EQ(d.computeNormals(c.internal, nullptr, &own), -1);
        EXPECT_EQ(own.getDepth(), 0);
        EXPECT_EQ(process->getDepth(), processDepth);
        int off = d.findAttribute(name, 12, type, GEO_POINT_DICT);
        if (!c.hadBefore) {
            EXPECT_EQ(off, -1);
        } else {
            ASSERT_GE(off, 0);
            for (unsigned i = 0; i < d.numPoints(); i += 97)
                EXPECT_EQ(normalAt(d, i, off), UT_Vector3(0.5f, 0.25f, 2.0f));
        }
        // The interrupt flag is cleared by ending the outer operation; a
        // new run works.
        own.setCallback(nullptr);
        EXPECT_GE(d.computeNormals(c.internal, nullptr, &own), 0);
        own.setCallback(interruptLater);
    }
}

// The write record speaks for one cook and one structure: the cook after
// the one a reader copied at, stating that it wrote only some classes,
// leaves the others kept; another cook, a change of the structure, or a
// class it wrote, does not.
TEST(GU_DetailTest, WriteRecordHoldsForTheCookAndStructureItWasStatedAt)
{
    GU_Detail d;
    d.appendPoint();
    d.appendPoint();
    const unsigned others = GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS;
    // Nothing stated yet: nothing is kept.
    EXPECT_FALSE(d.keptSince(d.cookCount() - 1, others));

    d.bumpCookCount();
    const int copiedAt = d.cookCount();
    d.noteWritten(GU_Detail::GU_WROTE_ALL);
    d.bumpCookCount();
    d.noteWritten(GU_Detail::GU_WROTE_POINTS);
    EXPECT_TRUE(d.keptSince(copiedAt, others));
    EXPECT_TRUE(d.keptSince(copiedAt, GU_Detail::GU_WROTE_VERTICES));
    EXPECT_FALSE(d.keptSince(copiedAt, GU_Detail::GU_WROTE_POINTS));
    // A reader that copied two cooks ago, or at this cook, is not told.
    EXPECT_FALSE(d.keptSince(copiedAt - 1, others));
    EXPECT_FALSE(d.keptSince(copiedAt + 1, others));

    // A cook that states nothing, and a restructuring after the statement,
    // leave it unsaid.
    GU_Detail e;
    e.appendPoint();
    e.bumpCookCount();
    e.bumpCookCount();
    e.noteWritten(GU_Detail::GU_WROTE_POINTS);
    e.bumpCookCount();
    EXPECT_FALSE(e.keptSince(e.cookCount() - 1, others));
    e.noteWritten(GU_Detail::GU_WROTE_POINTS);
    ASSERT_TRUE(e.keptSince(e.cookCount() - 1, others));
    e.appendPoint();
    EXPECT_FALSE(e.keptSince(e.cookCount() - 1, others));
}

namespace {

// Positions, primitives and groups of a detail, for comparing details.
std::string workedForm(const GU_Detail &d)
{
    std::ostringstream os;
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        os << "pt " << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        os << "prim " << p->getTypeId() << ":";
        for (int k = 0; k < p->getVertexCount(); k++) {
            const GEO_Point *pt = p->getVertex(unsigned(k)).getPt();
            os << " " << (pt ? int(pt->getNum()) : -1);
        }
        os << "\n";
    }
    // Each group: kind, name, internal flag, then its members by number.
    const std::pair<const GB_GroupList *, const GB_ElementList *> lists[] = {
        {&d.pointGroups(), &d.pointList()}, {&d.primitiveGroups(), &d.primitiveList()}};
    for (const auto &[gl, el] : lists)
        for (GB_Group *g = gl->head(); g; g = GB_GroupList::following(g)) {
            os << (gl == lists[0].first ? "points " : "prims ") << g->getName() << " "
               << g->isInternal() << ":";
            for (unsigned i = 0; i < el->entries(); i++)
                if (g->contains((*el)(i)))
                    os << " " << i;
            os << "\n";
        }
    return os.str();
}

// Two NURB patches side by side, gathered in the primitive group "patches".
void twoPatches(GU_Detail &d)
{
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("patches");
    const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (float x : {0.0f, 3.0f}) {
        auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
        ASSERT_TRUE(mesh);
        ASSERT_GE(GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1), 0);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++)
                (*mesh)(r, c).getPt()->setPos(
                    UT_Vector4(x + float(c) / 3, float(r) / 3, 0.3f * x, 1));
        mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
        g->add(mesh);
    }
}

void unitBox(GU_Detail &d) { d.boxPolygons(-1, 1, -1, 1, -1, 1, 1, 0); }

// The patches of twoPatches, the first one's U end meeting the second's.
void alignPatches(GU_Detail &d)
{
    GU_AlignParms p;
    p.group = d.primitiveGroups().find("patches");
    p.leftU = 1;
    p.rightU = 0;
    d.align(&p);
}

// "c" = "a" op "b" (negated when asked), over two overlapping runs of
// points.
void combineOverlapping(GU_Detail &d, int op, int negateB)
{
    GB_PointGroup *a = d.pointGroups().newGroup("a");
    GB_PointGroup *b = d.pointGroups().newGroup("b");
    for (unsigned i = 0; i < 4; i++) {
        a->add(d.point(i));
        b->add(d.point(i + 2));
    }
    GU_PointGroupBuilder builder(&d);
    builder.newGroup("c");
    builder.combine(op, "a", 0, "b", negateB);
}

// The unit box as the polygon structure of its own faces.
GQ_Detail boxStructure(GU_Detail &d)
{
    GB_PrimitiveGroup *box = d.primitiveGroups().newGroup("box");
    for (unsigned i = 0; i < 6; i++)
        box->add(d.primitive(i));
    return GQ_Detail(&d, box, -1.0f);
}

} // namespace

// The operations mark their elements in working groups of their own. A
// group the geometry brought under such a name (a file, or a group a synth
// names, may bear any name) keeps its members, a far triangle and its
// points that no operation picks, and stays; the result is the one the
// same geometry gives without that group.
TEST(GU_DetailTest, OperationsLeaveTheGeometrysGroupsOfTheirWorkingNamesAlone)
{
    struct Case {
        const char *name;
        bool points;
        void (*build)(GU_Detail &d);
        void (*run)(GU_Detail &d);
    } cases[] = {
        {"_abovePlane", false, unitBox,
         [](GU_Detail &d) {
             GQ_Detail gq(&d, nullptr, -1.0f);
             gq.clipByPlane(UT_Vector3(0, 1, 0), -0.5f, 0);
         }},
        {"_belowPlane", false, unitBox,
         [](GU_Detail &d) {
             GQ_Detail gq(&d, nullptr, -1.0f);
             gq.clipByPlane(UT_Vector3(0, 1, 0), -0.5f, 0);
         }},
        {"__temp1__", true, unitBox,
         [](GU_Detail &d) { combineOverlapping(d, GU_GROUP_COMBINE_SUBTRACT, 0); }},
        {"__temp2__", true, unitBox,
         [](GU_Detail &d) { combineOverlapping(d, GU_GROUP_COMBINE_XOR, 1); }},
        {"__gu_clip_del_group__", false, unitBox,
         [](GU_Detail &d) {
             UT_Vector3 n(0, 1, 0);
             d.clip(n, 0.5f, 0, nullptr, nullptr);
         }},
        {"__gu_reversed_points__", true,
         [](GU_Detail &d) {
             unitBox(d);
             d.computeNormals(0, nullptr, nullptr);
         },
         [](GU_Detail &d) {
             GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("flip");
             g->add(d.primitive(2));
             d.reversePrimitives(g);
         }},
        {"_deletePoly", false, unitBox,
         [](GU_Detail &d) { boxStructure(d).removeSharedEdges(); }},
        {"_keepPoly", false, unitBox,
         [](GU_Detail &d) { boxStructure(d).removeSharedEdges(); }},
        {"__gq_dual_deletion", false, unitBox,
         [](GU_Detail &d) { boxStructure(d).dual(); }},
        {"__gq_keep_groups", false, unitBox,
         [](GU_Detail &d) { boxStructure(d).dual(); }},
        {"__gu_unique_prim__", true, unitBox,
         [](GU_Detail &d) { d.uniquePrimitivePoints(d.primitive(0)); }},
        {"_align_rpts_", true, twoPatches,
         alignPatches},
        {"_align_lpts_", true, twoPatches,
         alignPatches},
        {"__GU_ALIGN_ALL_RPRIMS__", false, twoPatches,
         alignPatches},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail plain, d;
        for (GU_Detail *x : {&plain, &d}) {
            c.build(*x);
            GEO_PrimPoly *far = GU_PrimPoly::build(x, 3, 0, 1);
            ASSERT_TRUE(far);
            for (int k = 0; k < 3; k++)
                far->getVertex(unsigned(k)).getPt()->setPos(
                    UT_Vector4(9 + float(k == 1), 9 + float(k == 2), 9, 1));
        }
        GEO_Primitive *farPrim = d.primitive(d.numPrimitives() - 1);
        GB_Group *kept = nullptr;
        if (c.points) {
            GB_PointGroup *g = d.pointGroups().newGroup(c.name);
            for (int k = 0; k < 3; k++)
                g->add(farPrim->getVertex(unsigned(k)).getPt());
            kept = g;
        } else {
            GB_PrimitiveGroup *g = d.primitiveGroups().newGroup(c.name);
            g->add(farPrim);
            kept = g;
        }
        c.run(plain);
        c.run(d);
        GB_GroupList &list = c.points ? static_cast<GB_GroupList &>(d.pointGroups())
                                      : static_cast<GB_GroupList &>(d.primitiveGroups());
        EXPECT_EQ(list.find(c.name), kept);
        if (list.find(c.name) != kept)
            continue;
        EXPECT_EQ(list.entries(*kept), c.points ? 3 : 1);
        EXPECT_EQ(kept->isInternal(), 0);
        list.destroyGroup(kept);
        EXPECT_EQ(workedForm(d), workedForm(plain));
    }
}

namespace {

// Reading a file clears the detail as its clear does: the selection, whose
// group and members were the former contents', goes with them. A read that
// fails leaves the former contents in place (a half-read file would be a
// detail no one wrote), so the selection stays, its group still the
// detail's.
TEST(GU_DetailTest, ReadingAFileDropsTheSelectionOfTheFormerContents)
{
    const std::string good = "PGEO V5\nNPoints 3 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                             "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                             "0 0 0 1\n1 0 0 1\n0 1 0 1\nPoly 3 < 0 1 2\nbeginExtra\nendExtra\n";
    const struct Case {
        const char *what;
        std::string file;
        int result;
        bool keepsSelection;
    } cases[] = {
        {"a file read whole", good, 0, false},
        {"a file that fails halfway", good.substr(0, good.size() - 9), -1, true},
        {"not a geometry file", "GEOP", -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto d = std::make_unique<GU_Detail>();
        GU_PrimPoly::build(d.get(), 3, 0, 1);
        GU_PrimPoly::build(d.get(), 4, 0, 1);
        auto sel = std::make_unique<GU_PrimSelection>(d.get(), "__fileSel", 1, "sel");
        sel->select(d->primitive(1), 0);
        GB_Group *group = sel->getGroup();
        d->setSelection(std::move(sel));
        d->setSelectionGroup(group);
        std::istringstream file(c.file);
        EXPECT_EQ(d->load(file), c.result);
        if (c.keepsSelection) {
            ASSERT_NE(d->selection(), nullptr);
            EXPECT_EQ(static_cast<GU_ElementSelection *>(d->selection())->getGroup(), group);
            EXPECT_EQ(d->selectionGroup(), group);
            EXPECT_EQ(d->primitiveGroups().find("__fileSel"), group);
            EXPECT_EQ(d->numPrimitives(), 2u);
        } else {
            EXPECT_EQ(d->selection(), nullptr);
            EXPECT_EQ(d->selectionGroup(), nullptr);
            EXPECT_EQ(d->primitiveGroups().head(), nullptr);
            EXPECT_EQ(d->numPrimitives(), 1u);
        }
        // Destroying the detail touches no group of the former contents.
        d.reset();
    }
}

} // namespace
