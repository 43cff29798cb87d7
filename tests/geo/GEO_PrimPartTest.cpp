#include "GeoTestDetail.h"
#include "tests/support/KvTestSupport.h"

#include "math/UT_BoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(GEO_PrimPartTest, RecordsAndRenderSettingsLoad)
{
    for (const char *f : {"part.kvg", "part.bgeo"}) {
        SCOPED_TRACE(f);
        TestDetail d;
        ASSERT_EQ(d.load((kvtest::sourceDir() + "/tests/geo/data/" + f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        auto *p = static_cast<GEO_PrimPart *>(d.primitive(0));
        EXPECT_EQ(p->getNumLive(), 3);
        EXPECT_EQ(p->getVertex(0).getPt()->getNum(), 2);
        int age = d.vertexAttribs().getOffset("age", 4, GB_ATTRIB_FLOAT);
        EXPECT_FLOAT_EQ(*p->getVertex(2).getData().floatAt(age), 2.5f);
        const GEO_PartRender &r = p->getRenderAttribs();
        EXPECT_FLOAT_EQ(r.size, 0.25f);
        EXPECT_EQ(r.type, 3);
        EXPECT_EQ(r.flags, 1u);
        auto *e = static_cast<GEO_PrimPart *>(d.primitive(1));
        EXPECT_EQ(e->getVertexCount(), 0);
        EXPECT_FALSE(e->isDegenerate());
        EXPECT_FLOAT_EQ(e->getRenderAttribs().size, 0.05f);
    }
}

// A new particle system's settings, then the six shape codes as the text
// block names them.
TEST(GEO_PrimPartTest, RenderSettingsDefaultsAndShapes)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    const GEO_PartRender &r = p->getRenderAttribs();
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.size, 0.05f);
    EXPECT_EQ(r.blur, 0.033333335f);
    struct Case {
        const char *text;
        int type;
    } cases[] = {{"{ type sphere }", 0}, {"{ type disc }", 1},  {"{ type line }", 2},
                 {"{ type tube }", 3},   {"{ type capped }", 4}, {"{ type rounded }", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GEO_PartRender s;
        std::istringstream is(std::string(c.text) + "\n");
        EXPECT_EQ(s.load(is, 0), 1);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.size, 0.05f);
    }
}

// The text block read by the rule of the keyword's second letter and the
// value's first two (or second) letters: made-up keywords show that only
// that letter counts. Each block starts from flags 2, size 7 and blur 8,
// and the line after the block is still there to read.
TEST(GEO_PrimPartTest, RenderSettingsTextBlock)
{
    struct Case {
        const char *text;
        int result;
        unsigned flags;
        float size, blur;
        int type;
    } cases[] = {
        {"{ xi 2.5 zt 0.5 }", 1, 2u, 2.5f, 0.5f, 0},
        {"{ size 3 }", 1, 2u, 3.0f, 8.0f, 0},
        // "time" has "i" second: it sets the first float.
        {"{ time 4 }", 1, 2u, 4.0f, 8.0f, 0},
        {"{ al on bn off }", 1, 1u, 7.0f, 8.0f, 0},
        {"{ al in bn no }", 1, 1u, 7.0f, 8.0f, 0},
        {"{ ly tube }", 1, 2u, 7.0f, 8.0f, 3},
        {"{ ly spiral }", 1, 2u, 7.0f, 8.0f, 0},
        {"{ ly capsule }", 1, 2u, 7.0f, 8.0f, 4},
        {"{ ly disc }", 1, 2u, 7.0f, 8.0f, 1},
        {"{ ly rounded ly li }", 1, 2u, 7.0f, 8.0f, 2},
        // Keywords of other second letters are skipped with their value.
        {"{ motion 9 xq 9 }", 1, 2u, 7.0f, 8.0f, 0},
        // A "}" in the value's place ends the block.
        {"{ size } zt 3", 1, 2u, 7.0f, 8.0f, 0},
        {"{", 1, 2u, 7.0f, 8.0f, 0},
        {"size 3 }", 0, 2u, 7.0f, 8.0f, 0},
        {"", 0, 2u, 7.0f, 8.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GEO_PartRender r;
        r.flags = 2u;
        r.size = 7.0f;
        r.blur = 8.0f;
        std::istringstream is(std::string(c.text) + "\nnext\n");
        EXPECT_EQ(r.load(is, 0), c.result);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.blur, c.blur);
        EXPECT_EQ(r.type, c.type);
        std::string word;
        EXPECT_TRUE(is >> word);
        EXPECT_EQ(word, "next");
    }
    // Binary: flags, size, blur, type; only flag bits 0 and 1 come from
    // the file.
    GEO_PartRender r;
    r.flags = 4u;
    const unsigned char bytes[] = {0, 0, 0, 0xFF, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 5};
    std::istringstream is(std::string(reinterpret_cast<const char *>(bytes), sizeof(bytes)));
    EXPECT_EQ(r.load(is, 1), 1);
    EXPECT_EQ(r.flags, 7u);
    EXPECT_EQ(r.size, 1.0f);
    EXPECT_EQ(r.blur, 2.0f);
    EXPECT_EQ(r.type, 5);
    std::istringstream shortBlock(std::string(reinterpret_cast<const char *>(bytes), 10));
    EXPECT_EQ(GEO_PartRender().load(shortBlock, 1), 0);
}

TEST(GEO_PrimPartTest, BirthKillAndReuse)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    GEO_Particle *a = p->birthParticle();
    GEO_Particle *b = p->birthParticle();
    GEO_Particle *c = p->birthParticle();
    EXPECT_EQ(d.numPoints(), 3u);
    p->killParticle(b);
    EXPECT_EQ(p->getVertexCount(), 3);
    EXPECT_EQ(p->getNumLive(), 2);
    EXPECT_EQ(&p->getVertex(2), static_cast<GEO_Vertex *>(b));
    EXPECT_EQ(&p->getVertex(1), static_cast<GEO_Vertex *>(c));
    GEO_Particle *r = p->birthParticle();
    EXPECT_EQ(r, b);
    EXPECT_EQ(d.numPoints(), 3u);
    p->birthParticle();
    EXPECT_EQ(d.numPoints(), 4u);
    // One live and one dead particle on the same point both go.
    p->killParticle(a);
    c->setPt(a->getPt());
    p->deleteAllPointRefs(a->getPt());
    EXPECT_EQ(p->getNumLive(), 2);
    EXPECT_EQ(p->getNumDead(), 0);
}

TEST(GEO_PrimPartTest, BoundsWithVelocity)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    int v = d.addVelocityAttribute(GEO_POINT_DICT);
    GEO_Particle *a = p->birthParticle();
    a->getPt()->setPos(UT_Vector4(1, 0, 0, 1));
    float *vel = a->getPt()->getData().floatAt(v);
    vel[0] = 30;
    vel[1] = vel[2] = 0;
    UT_BoundingBox b;
    p->getBBox(&b);
    EXPECT_NEAR(b.xmin, 0, 1e-6);
    EXPECT_FLOAT_EQ(b.xmax, 1);
    EXPECT_EQ(p->computeNormal(), UT_Vector3(1, 0, 0));
}

TEST(GEO_PrimPartTest, EvaluationAlongTheLiveParticles)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    UT_Vector4 out(9, 9, 9, 9);
    // No particle: a defined centre (the mean of no positions, 0/0, would
    // be a NaN in every bound it reaches) and evaluation.
    EXPECT_EQ(p->baryCenter(), UT_Vector3(0, 0, 0));
    p->evaluate(out, 0.5f, 0, 0, 0);
    EXPECT_EQ(out, UT_Vector4(0, 0, 0, 0));
    p->birthParticle()->getPt()->setPos(UT_Vector4(0, 0, 0, 1));
    p->birthParticle()->getPt()->setPos(UT_Vector4(2, 0, 0, 1));
    p->evaluate(out, 0, 0, 0, 0);
    EXPECT_EQ(out, UT_Vector4(0, 0, 0, 0));
    p->evaluate(out, -1, 0, 0, 0);
    EXPECT_EQ(out, UT_Vector4(0, 0, 0, 1));
    p->evaluate(out, 0.25f, 0, 0, 0);
    EXPECT_EQ(out, UT_Vector4(1, 0, 0, 1));
    GEO_Particle *k1 = p->birthParticle();
    GEO_Particle *k2 = p->birthParticle();
    p->killParticle(k1);
    p->killParticle(k2);
    // Past the live particles (f = 3 of 4 vertices, two of them dead): the
    // last live one. Leaving the output as the caller passed it would hand
    // callers that sample a primitive without setting it first (expression
    // functions, sampling operators) whatever their memory held.
    p->evaluate(out, 0.75f, 0, 0, 0);
    EXPECT_EQ(out, UT_Vector4(2, 0, 0, 1));
    EXPECT_EQ(p->baryCenter(), UT_Vector3(1, 0, 0));
    p->reverse();
    EXPECT_EQ(p->getVertex(0).getPos(), UT_Vector4(2, 0, 0, 1));
}

// A merge copies the live particles in order onto the merged points (the
// map the merge leaves in the source points), drops the dead ones and takes
// the render settings.
TEST(GEO_PrimPartTest, MergedSystemsTakeTheLiveParticlesOnTheMergedPoints)
{
    TestDetail src;
    auto *p = static_cast<GEO_PrimPart *>(src.appendPrimitive(GEOPRIMPART));
    for (int i = 0; i < 3; i++)
        p->birthParticle()->getPt()->setPos(UT_Vector4(float(i), 1, 2, 1));
    p->killParticle(static_cast<GEO_Particle *>(&p->getVertex(1)));
    p->getRenderAttribs().type = 2;
    TestDetail dst;
    dst.appendPoint();
    dst.merge(src);
    ASSERT_EQ(dst.numPrimitives(), 1u);
    auto *m = dynamic_cast<GEO_PrimPart *>(dst.primitive(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNumLive(), 2);
    EXPECT_EQ(m->getNumDead(), 0);
    EXPECT_EQ(m->getRenderAttribs().type, 2);
    const float xs[] = {0, 2};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const GEO_Point *pt = m->getVertex(unsigned(i)).getPt();
        ASSERT_NE(pt, nullptr);
        EXPECT_EQ(dst.point(unsigned(pt->getNum())), pt);
        EXPECT_EQ(pt->getPos(), UT_Vector4(xs[i], 1, 2, 1));
    }
}

TEST(GEO_PrimPartTest, CopiesGiveEveryParticleItsPoint)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    p->birthParticle()->getPt()->setPos(UT_Vector4(1, 2, 3, 1));
    GEO_Particle *b = p->birthParticle();
    b->setPt(p->getVertex(0).getPt());
    p->getRenderAttribs().type = 4;
    auto *c = static_cast<GEO_PrimPart *>(p->copy(1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getNumLive(), 2);
    EXPECT_NE(c->getVertex(0).getPt(), c->getVertex(1).getPt());
    EXPECT_EQ(c->getVertex(1).getPos(), UT_Vector4(1, 2, 3, 1));
    EXPECT_EQ(c->getRenderAttribs().type, 4);
    // Copy by point offset onto a system with more particles: extras go.
    auto *e = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    for (int i = 0; i < 4; i++)
        e->birthParticle();
    e->copyPrimitiveOffset(*p, 0);
    EXPECT_EQ(e->getNumLive(), 2);
    EXPECT_EQ(e->getVertex(1).getPt(), p->getVertex(1).getPt());
}

} // namespace

// Record bodies read straight into a system that already holds a live and a
// dead particle: a good record replaces both lists with the particles it
// names; a short or unreadable record answers -1.
TEST(GEO_PrimPartTest, RecordBodiesReplaceTheParticlesOrFail)
{
    using namespace std::string_literals;
    struct Case {
        const char *name;
        std::string body;
        int binary;
        int answer;
        std::vector<int> points; // point numbers of the live particles after a good load
    } cases[] = {
        {"text two", "2 2 0\n", 0, 0, {2, 0}},
        {"text none", "0\n", 0, 0, {}},
        {"text short", "3 1 0\n", 0, -1, {}},
        {"text no count", "x\n", 0, -1, {}},
        {"binary two", "\0\0\0\2\0\1\0\2"s, 1, 0, {1, 2}},
        {"binary short count", "\0\0"s, 1, -1, {}},
        {"binary short refs", "\0\0\0\2\0\1"s, 1, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        for (int i = 0; i < 3; i++)
            d.appendPoint();
        auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
        p->appendParticle(d.point(0));
        p->killParticle(p->appendParticle(d.point(1)));
        p->setUtilityWord(0, 7);
        p->setUtilityWord(1, 9);
        std::istringstream is(c.body);
        EXPECT_EQ(p->load(is, c.binary), c.answer);
        if (c.answer < 0)
            continue;
        EXPECT_EQ(p->getNumDead(), 0);
        EXPECT_EQ(p->utilityWord(0), 0u);
        EXPECT_EQ(p->utilityWord(1), 0u);
        ASSERT_EQ(p->getNumLive(), int(c.points.size()));
        for (size_t i = 0; i < c.points.size(); i++)
            EXPECT_EQ(p->getVertex(unsigned(i)).getPt()->getNum(), c.points[i]);
        EXPECT_FALSE(p->isDegenerate());
    }
}

// Vertex walks visit the live particles in order, then the dead ones, and
// stop at the first nonzero answer; an index past the end answers the first
// live particle; the position box of a system without live particles leaves
// the box as it was.
TEST(GEO_PrimPartTest, VertexWalksIndicesAndEmptyBoxes)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    UT_BoundingBox box;
    box.initBounds(5, 6, 7);
    p->killParticle(p->birthParticle());
    EXPECT_EQ(p->getPositionBBox(&box), 0);
    EXPECT_FLOAT_EQ(box.xmin, 5);
    EXPECT_FLOAT_EQ(box.zmax, 7);
    GEO_Particle *dead = p->headDead();
    GEO_Particle *a = p->birthParticle(); // the dead one comes back
    EXPECT_EQ(a, dead);
    GEO_Particle *b = p->birthParticle();
    GEO_Particle *c = p->birthParticle();
    p->killParticle(b);
    std::vector<const GB_Vertex *> seen;
    struct Walk {
        std::vector<const GB_Vertex *> *seen;
        const GB_Vertex *stop;
    } w{&seen, nullptr};
    auto fn = [](GB_Vertex &v, void *data) -> int {
        auto *wk = static_cast<Walk *>(data);
        wk->seen->push_back(&v);
        return &v == wk->stop ? 42 : 0;
    };
    EXPECT_EQ(p->forEachVertex(fn, &w), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], static_cast<GB_Vertex *>(a));
    EXPECT_EQ(seen[1], static_cast<GB_Vertex *>(c));
    EXPECT_EQ(seen[2], static_cast<GB_Vertex *>(b));
    seen.clear();
    w.stop = c;
    EXPECT_EQ(p->forEachVertex(fn, &w), 42);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(&p->getVertex(3), static_cast<GEO_Vertex *>(a));
    EXPECT_EQ(p->getVertex(2).getPt(), b->getPt());
}

// Point references: replacing and asking reach the dead particles as well
// as the live ones; a group deletion and the group collection touch only the
// live ones. Without live particles the box is the origin alone (a dead
// particle's point does not count); without a velocity attribute, or with
// velocities that cancel, the normal is (0, 0, 0).
TEST(GEO_PrimPartTest, PointReferencesReachTheListsTheyName)
{
    TestDetail d;
    auto *p = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
    UT_BoundingBox box;
    box.initBounds(5, 6, 7);
    p->getBBox(&box);
    EXPECT_EQ(box.xmin, 0.0f);
    EXPECT_EQ(box.ymax, 0.0f);
    EXPECT_EQ(p->computeNormal(), UT_Vector3(0, 0, 0));

    GEO_Particle *live = p->birthParticle();
    GEO_Particle *dead = p->birthParticle();
    live->getPt()->setPos(UT_Vector4(1, 2, 3, 1));
    dead->getPt()->setPos(UT_Vector4(-4, 9, 0, 1));
    p->killParticle(dead);
    GEO_Point *a = live->getPt(), *b = dead->getPt();
    GEO_Point *spare = d.appendPoint();

    p->getBBox(&box);
    EXPECT_EQ(box.xmin, 1.0f);
    EXPECT_EQ(box.xmax, 1.0f);
    EXPECT_EQ(box.ymin, 2.0f);
    EXPECT_EQ(box.zmax, 3.0f);
    EXPECT_TRUE(p->usesPoint(b));
    EXPECT_FALSE(p->usesPoint(spare));
    EXPECT_EQ(p->computeNormal(), UT_Vector3(0, 0, 0));

    GB_PointGroup *grp = d.pointGroups().newGroup("g");
    ASSERT_NE(grp, nullptr);
    p->addPointRefToGroup(*grp);
    EXPECT_TRUE(grp->contains(a));
    EXPECT_FALSE(grp->contains(b));

    p->replacePointRef(b, spare);
    EXPECT_EQ(dead->getPt(), spare);
    EXPECT_FALSE(p->usesPoint(b));

    // Velocities of opposite sign sum to nothing.
    int v = d.addVelocityAttribute(GEO_POINT_DICT);
    p->appendParticle(spare);
    float *va = a->getData().floatAt(v), *vs = spare->getData().floatAt(v);
    va[0] = 2, va[1] = 0, va[2] = 0;
    vs[0] = -2, vs[1] = 0, vs[2] = 0;
    EXPECT_EQ(p->computeNormal(), UT_Vector3(0, 0, 0));
    vs[0] = 0, vs[1] = 0, vs[2] = 2;
    const UT_Vector3 n = p->computeNormal();
    EXPECT_NEAR(n.x(), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(n.z(), std::sqrt(0.5), 1e-6);

    // The group deletion takes the live particle on the spare point and
    // leaves the dead one that refers to it.
    grp->add(spare);
    EXPECT_EQ(p->deletePointGroupRefs(*grp), 0);
    EXPECT_EQ(p->getNumLive(), 0);
    EXPECT_EQ(p->getNumDead(), 1);
    EXPECT_EQ(p->headDead(), dead);
}
