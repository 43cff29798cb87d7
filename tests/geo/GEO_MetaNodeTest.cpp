#include "MetaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

using metatest::place;
using metatest::sameRange;

namespace {

GEO_MetaBallDensity *weightedBall(float w, float s, float x, float y = 0, float z = 0)
{
    auto *b = new GEO_MetaBallDensity;
    b->setWeight(w);
    b->transform(place(s, x, y, z));
    return b;
}

std::vector<float> sorted(const UT_FloatArray &a)
{
    std::vector<float> v(a.data(), a.data() + a.count());
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(GEO_MetaNodeTest, EmptyOperatorNodes)
{
    GEO_MetaSum sum;
    GEO_MetaMax mx;
    GEO_MetaMin mn;
    UT_Vector3 p(0, 0, 0);
    EXPECT_EQ(sum.density(p), 0.0f);
    EXPECT_EQ(mx.density(p), -1e20f);
    EXPECT_EQ(mn.density(p), 1e20f);
    UT_Vector3 g(1, 1, 1);
    EXPECT_EQ(mx.densityGradient(p, g), -1e20f);
    EXPECT_EQ(g, UT_Vector3(0, 0, 0));
    UT_BoundingBox box;
    EXPECT_TRUE(sameRange(sum.getBounds(box), UT_Vector2(0, 0)));
    EXPECT_EQ(box.xmin, 1e20f);
    EXPECT_EQ(box.xmax, -1e20f);
    EXPECT_TRUE(sameRange(sum.densityRange(box), UT_Vector2(0, 0)));
    EXPECT_EQ(sum.asSum(), &sum);
    EXPECT_EQ(sum.asMax(), nullptr);
    EXPECT_EQ(mn.asMin(), &mn);
    EXPECT_EQ(sum.asLeaf(), nullptr);
}

TEST(GEO_MetaNodeTest, CombinationAndBounds)
{
    GEO_MetaSum sum;
    GEO_MetaBallDensity *a = weightedBall(1.0f, 1, 0), *b = weightedBall(-0.5f, 1, 5);
    sum.addChild(a);
    sum.addChild(b);
    EXPECT_EQ(a->parent(), &sum);
    EXPECT_EQ(a->refCount(), 1);
    UT_BoundingBox box;
    UT_Vector2 r = sum.getBounds(box);
    EXPECT_FLOAT_EQ(r.x(), -0.5f);
    EXPECT_FLOAT_EQ(r.y(), 1.0f);
    // Only the positive leaf can make the density positive.
    EXPECT_NEAR(box.xmax, 1, 1e-5);
    EXPECT_NEAR(box.xmin, -1, 1e-5);

    // A minimum ends at its first child that is nowhere positive.
    GEO_MetaMin mn;
    mn.addChild(weightedBall(2, 1, 0));
    mn.addChild(weightedBall(-1, 1, 3));
    mn.addChild(weightedBall(2, 1, 9));
    r = mn.getBounds(box);
    EXPECT_LE(r.y(), 0.0f);
    EXPECT_EQ(box.xmin, 1e20f);

    // Max over two equal densities: the later child gives the gradient.
    GEO_MetaMax mx;
    GEO_MetaBallDensity *left = weightedBall(1, 1, -0.5f), *right = weightedBall(1, 1, 0.5f);
    mx.addChild(left);
    mx.addChild(right);
    UT_Vector3 g;
    float d = mx.densityGradient(UT_Vector3(0, 0, 0), g);
    EXPECT_FLOAT_EQ(d, left->density(UT_Vector3(0, 0, 0)));
    EXPECT_GT(g.x(), 0); // the right ball's field, rising toward +x
    UT_Vector2 mr = mx.densityRange(UT_BoundingBox(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f));
    EXPECT_GE(mr.y(), d);
    EXPECT_LE(mr.x(), d);

    // The sum is the sum, the gradient the sum of gradients.
    UT_Vector3 p(0.3f, 0.2f, 0.1f), ga, gb, gs;
    float da = a->densityGradient(p, ga), db = b->densityGradient(p, gb);
    EXPECT_FLOAT_EQ(sum.densityGradient(p, gs), da + db);
    EXPECT_FLOAT_EQ(gs.x(), ga.x() + gb.x());

    // Cull finds nothing to keep in this system.
    UT_Vector2 cr(5, 5);
    EXPECT_EQ(sum.cull(&box, cr), nullptr);
    EXPECT_TRUE(sameRange(cr, UT_Vector2(0, 0)));
}

TEST(GEO_MetaNodeTest, ReferencesCopiesAndRelease)
{
    auto *sum = new GEO_MetaSum(3);
    GEO_MetaBallDensity *leaves[3] = {weightedBall(1, 1, 0), weightedBall(1, 1, 1), weightedBall(1, 1, 2)};
    for (GEO_MetaBallDensity *l : leaves)
        sum->addChild(l);
    sum->addRef();
    leaves[1]->addRef(); // held elsewhere too

    GEO_MetaNode *copy = sum->copyStructure();
    auto *nary = dynamic_cast<GEO_MetaSum *>(copy);
    ASSERT_NE(nary, nullptr);
    ASSERT_EQ(nary->entries(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(nary->getChild(i), leaves[i]);
        EXPECT_EQ(leaves[i]->parent(), copy);
    }
    EXPECT_EQ(leaves[0]->refCount(), 2);
    copy->addRef();
    copy->release();
    EXPECT_EQ(leaves[0]->refCount(), 1);
    // The copy's children dropped their link to it.
    EXPECT_EQ(leaves[0]->parent(), nullptr);

    GEO_MetaNode *deep = sum->clone();
    auto *deepSum = dynamic_cast<GEO_MetaSum *>(deep);
    ASSERT_NE(deepSum, nullptr);
    EXPECT_NE(deepSum->getChild(0), leaves[0]);
    EXPECT_FLOAT_EQ(deep->density(UT_Vector3(1, 0.2f, 0)), sum->density(UT_Vector3(1, 0.2f, 0)));
    deep->addRef();
    deep->release();

    sum->release(); // the last reference: leaves 0 and 2 go with it
    EXPECT_EQ(leaves[1]->refCount(), 1);
    EXPECT_FLOAT_EQ(leaves[1]->getWeight(), 1.0f);
    leaves[1]->release();
}

TEST(GEO_MetaNodeTest, SlabTest)
{
    UT_BoundingBox box(-1, -1, -1, 1, 1, 1);
    struct Case {
        UT_Vector3 o, d;
        int hit;
        float tnear, tfar;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, 1, 4, 6},
        {{0, 0, 0}, {0, 0, 2}, 1, 0, 0.5f},   // from inside
        {{-5, 2, 0}, {1, 0, 0}, 0, 0, 0},     // beside the box
        {{5, 0, 0}, {1, 0, 0}, 0, 0, 0},      // pointing away
        {{-5, 1, 0}, {1, 0, 0}, 1, 4, 6},     // along a face
        {{-5, -5, 0}, {1, 1, 0}, 1, 4, 6},    // through an edge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.o.x() + 10 * c.o.y());
        UT_Vector2 t(-7, -7);
        ASSERT_EQ(GEO_MetaRay::boxInterval(GEO_MetaRay(c.o, c.d, 1), box, t), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(t.x(), c.tnear);
            EXPECT_FLOAT_EQ(t.y(), c.tfar);
        }
    }
}

TEST(GEO_MetaNodeTest, RayHitsOfOneBall)
{
    GEO_MetaSum sum;
    sum.addChild(weightedBall(2, 1, 0));
    GEO_MetaRay ray(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 1);
    float hit = -1;
    ASSERT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, 100), hit), 1);
    EXPECT_NEAR(hit, 4.5f, 1e-4);
    UT_FloatArray hits;
    ray.id = 2;
    ASSERT_EQ(sum.intersectRayAll(ray, UT_Vector2(0, 100), hits), 1);
    std::vector<float> h = sorted(hits);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0], 4.5f, 1e-4);
    EXPECT_NEAR(h[1], 5.5f, 1e-4);
    EXPECT_EQ(sum.activeCount(), 0);
    EXPECT_EQ(sum.getChild(0)->activeCount(), 0);

    // The range starting inside finds the far side first.
    ray.id = 3;
    ASSERT_EQ(sum.intersectRayFirst(ray, UT_Vector2(5, 100), hit), 1);
    EXPECT_NEAR(hit, 5.5f, 1e-4);

    // A range ending before the ball, and a ray beside it: nothing, and
    // nothing written.
    hit = -1;
    ray.id = 4;
    EXPECT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, 3), hit), 0);
    GEO_MetaRay wide(UT_Vector3(-5, 3, 0), UT_Vector3(1, 0, 0), 5);
    EXPECT_EQ(sum.intersectRayFirst(wide, UT_Vector2(0, 100), hit), 0);
    EXPECT_EQ(hit, -1);
    UT_FloatArray none;
    wide.id = 6;
    EXPECT_EQ(sum.intersectRayAll(wide, UT_Vector2(0, 100), none), 0);
    EXPECT_EQ(none.count(), 0u);

    // Far along the ray the gap left beside a root is below the spacing
    // of floats; the search still ends with the two crossings.
    GEO_MetaSum far;
    far.addChild(weightedBall(2, 1, 3000));
    GEO_MetaRay along(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), 7);
    UT_FloatArray farHits;
    ASSERT_EQ(far.intersectRayAll(along, UT_Vector2(0, 1e6f), farHits), 1);
    h = sorted(farHits);
    ASSERT_GE(h.size(), 2u);
    EXPECT_NEAR(h.front(), 2999.5f, 2e-3);
    EXPECT_NEAR(h.back(), 3000.5f, 2e-3);
}

TEST(GEO_MetaNodeTest, RayHitsMatchTheReference)
{
    // Overlapping balls and a superquadric of mixed kernels and weights,
    // crossed by a fan of rays; the crossings of the summed field with the
    // level 1.0 must agree with a densely sampled reference.
    struct Elem {
        const char *kernel;
        float w, s, x, y, z;
        int squad;
    } elems[] = {
        {"wyvill", 2.0f, 1.0f, 0, 0, 0, 0},   {"eased", 1.5f, 0.8f, 1.1f, 0.3f, 0, 0},
        {"blinn", 3.0f, 1.2f, -1.2f, 0, 0.4f, 0}, {"links", -0.8f, 0.6f, 0.4f, 0.2f, 0, 0},
        {"wyvill", 2.5f, 0.9f, 2.6f, -0.2f, 0.1f, 1},
    };
    GEO_MetaSum sum;
    std::ostringstream desc;
    desc.precision(9);
    for (const Elem &e : elems) {
        const GEO_MetaKernel &k = *GEO_MetaKernelList::getList()->findKernel(e.kernel);
        UT_Matrix4 m = place(e.s, e.x, e.y, e.z);
        GEO_MetaLeaf *leaf;
        if (e.squad) {
            auto *q = new GEO_MetaSQuadDensity;
            q->setExponentXY(0.5f);
            q->setExponentZ(0.5f);
            leaf = q;
            desc << "squad " << e.kernel << ' ' << e.w << " 0.5 0.5";
        } else {
            leaf = new GEO_MetaBallDensity;
            desc << "ball " << e.kernel << ' ' << e.w;
        }
        leaf->setWeight(e.w);
        leaf->setKernel(k);
        leaf->transform(m);
        sum.addChild(leaf);
        desc << metatest::matrixWords(m) << '\n';
    }
    std::vector<GEO_MetaRay> rays;
    for (int i = 0; i < 8; i++)
        rays.emplace_back(UT_Vector3(-4, -1.0f + 0.27f * float(i), 0.1f),
                          UT_Vector3(1, 0.05f * float(i - 4), 0.02f), 100 + i);
    std::ostringstream in;
    in.precision(9);
    for (const GEO_MetaRay &r : rays)
        in << "ray " << r.origin.x() << ' ' << r.origin.y() << ' ' << r.origin.z() << ' '
           << r.direction.x() << ' ' << r.direction.y() << ' ' << r.direction.z() << " 0 10 "
           << sizeof(elems) / sizeof(elems[0]) << '\n'
           << desc.str();
    std::vector<std::string> ref;
    if (!metatest::reference(in.str(), ref))
        GTEST_SKIP() << "no python reference";
    ASSERT_EQ(ref.size(), rays.size());
    int total = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        SCOPED_TRACE(i);
        std::istringstream is(ref[i]);
        std::vector<float> expect;
        for (float t; is >> t;)
            expect.push_back(t);
        UT_FloatArray hits;
        int any = sum.intersectRayAll(rays[i], UT_Vector2(0, 10), hits);
        EXPECT_EQ(any, expect.empty() ? 0 : 1);
        std::vector<float> got = sorted(hits);
        ASSERT_EQ(got.size(), expect.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], expect[k], 2e-3);
        GEO_MetaRay again = rays[i];
        again.id += 1000;
        float first = -1;
        EXPECT_EQ(sum.intersectRayFirst(again, UT_Vector2(0, 10), first), any);
        if (any) {
            EXPECT_NEAR(first, expect.front(), 2e-3);
        }
        total += int(expect.size());
        EXPECT_EQ(sum.activeCount(), 0);
    }
    EXPECT_GE(total, 8);
}
