#include "GeoTestDetail.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(GEO_PrimMetaBallTest, RecordsChooseKernelsByFirstLetter)
{
    for (const char *f : {"xform.kvg", "xform.bgeo"}) {
        SCOPED_TRACE(f);
        TestDetail d;
        ASSERT_EQ(d.load((kvtest::sourceDir() + "/tests/geo/data/" + f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 7u);
        EXPECT_EQ(d.metaCount(), 3);
        GEO_MetaPrim *a = d.primitive(4)->castToMetaPrim();
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->getKernelName(), "blinn");
        EXPECT_FLOAT_EQ(a->getWeight(), 1.5f);
        auto *q = static_cast<GEO_PrimMetaSQuad *>(d.primitive(5));
        EXPECT_STREQ(q->getKernelName(), "links");
        EXPECT_FLOAT_EQ(q->getXYExponent(), 0.0005f);
        EXPECT_FLOAT_EQ(q->getZExponent(), 4.0f);
        EXPECT_STREQ(d.primitive(6)->castToMetaPrim()->getKernelName(), "wyvill");
        EXPECT_EQ(d.primitive(0)->castToMetaPrim(), nullptr);
        // The superquadric hands 500 for a tiny exponent and 0.5 / e else.
        EXPECT_EQ(q->configureDensity(), 1);
        auto *dens = static_cast<GEO_MetaSQuadDensity *>(q->getDensity());
        EXPECT_FLOAT_EQ(dens->getExponentXY(), 500.0f);
        EXPECT_FLOAT_EQ(dens->getExponentZ(), 0.125f);
        EXPECT_FLOAT_EQ(dens->getWeight(), -0.5f);
        EXPECT_FLOAT_EQ(dens->getTransform()(1, 1), 2.0f);
        GEO_MetaSumDensity *sum = d.buildMetaCache();
        ASSERT_NE(sum, nullptr);
        EXPECT_EQ(d.metaCache()->prims.size(), 3u);
        ASSERT_EQ(sum->entries(), 3);
        // The sum is the sum of its children, and a rebuild replaces them.
        UT_Vector3 at(0.1f, 0.2f, 0.3f);
        float expect = 0;
        for (int i = 0; i < 3; i++)
            expect += sum->getChild(i)->density(at);
        EXPECT_FLOAT_EQ(sum->density(at), expect);
        EXPECT_EQ(sum->getChild(0)->refCount(), 2);
        // A rebuild lets the former sum go and makes a new one: a holder of
        // the former keeps its three densities while the cache sums only
        // the group's metaball; a group without one leaves no sum.
        sum->addRef();
        GB_PrimitiveGroup *one = d.primitiveGroups().newGroup("one");
        one->add(d.primitive(5));
        GEO_MetaSumDensity *part = d.buildMetaCache(one);
        ASSERT_NE(part, nullptr);
        EXPECT_NE(part, sum);
        EXPECT_EQ(sum->refCount(), 1);
        EXPECT_EQ(sum->entries(), 3);
        EXPECT_FLOAT_EQ(sum->density(at), expect);
        ASSERT_EQ(part->entries(), 1);
        EXPECT_EQ(part->getChild(0), q->getDensity());
        EXPECT_EQ(d.metaCache()->prims.size(), 1u);
        sum->release();
        GB_PrimitiveGroup *none = d.primitiveGroups().newGroup("none");
        none->add(d.primitive(0));
        EXPECT_EQ(d.buildMetaCache(none), nullptr);
        EXPECT_EQ(d.metaCache()->density, nullptr);
        EXPECT_TRUE(d.metaCache()->prims.empty());
    }
}

TEST(GEO_PrimMetaBallTest, NewPrimitivesAndDegeneracy)
{
    TestDetail d;
    auto *m = static_cast<GEO_PrimMetaBall *>(d.appendPrimitive(GEOPRIMMETABALL));
    m->getVertex(0).setPt(d.addPoint(0, 0, 0));
    EXPECT_FLOAT_EQ(m->getWeight(), 2.0f);
    EXPECT_STREQ(m->getKernelName(), "wyvill");
    EXPECT_FLOAT_EQ(m->getDensity()->getWeight(), 2.0f);
    EXPECT_EQ(m->getDensity()->refCount(), 1);
    struct Case {
        float w;
        int degenerate;
    } cases[] = {{0.00001f, 1}, {-0.00001f, 1}, {0.00002f, 0}, {0, 1}};
    for (const Case &c : cases) {
        m->setWeight(c.w);
        EXPECT_EQ(m->isDegenerate(), c.degenerate) << c.w;
    }
    auto *q = static_cast<GEO_PrimMetaSQuad *>(d.appendPrimitive(GEOPRIMMETASQUAD));
    EXPECT_FLOAT_EQ(q->getXYExponent(), 2.0f);
    EXPECT_FLOAT_EQ(q->getZExponent(), 2.0f);
}

TEST(GEO_PrimMetaBallTest, StashAndCopy)
{
    TestDetail d;
    auto *m = static_cast<GEO_PrimMetaBall *>(d.appendPrimitive(GEOPRIMMETABALL));
    m->getVertex(0).setPt(d.addPoint(0, 0, 0));
    m->setWeight(3);
    m->setKernel("eased");
    EXPECT_EQ(d.metaCount(), 1);
    EXPECT_EQ(d.transformCount(), 1);
    // A second stash of a stashed primitive leaves both counts alone: the
    // counts follow the flag only when it changes (as the transform count
    // does), since lowering them again would make them drift below the
    // number of live primitives and corrupt every later count.
    m->stashed(1);
    m->stashed(1);
    EXPECT_EQ(d.metaCount(), 0);
    EXPECT_EQ(d.transformCount(), 0);
    m->stashed(0);
    EXPECT_EQ(d.metaCount(), 1);
    EXPECT_EQ(d.transformCount(), 1);
    auto *c = static_cast<GEO_PrimMetaBall *>(m->copy(0));
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getWeight(), 3.0f);
    EXPECT_STREQ(c->getKernelName(), "eased");
    EXPECT_NE(c->getDensity(), m->getDensity());
    EXPECT_EQ(d.metaCount(), 2);
    d.deletePrimitive(c, 0);
    EXPECT_EQ(d.metaCount(), 1);
}

} // namespace
