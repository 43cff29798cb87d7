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
        ASSERT_EQ(GEO_MetaRay::boxInterval(GEO_MetaRay(c.o, c.d), box, t), c.hit);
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
    GEO_MetaRay ray(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0));
    float hit = -1;
    ASSERT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, 100), hit), 1);
    EXPECT_NEAR(hit, 4.5f, 1e-4);
    UT_FloatArray hits;
    ray.renew();
    ASSERT_EQ(sum.intersectRayAll(ray, UT_Vector2(0, 100), hits), 1);
    std::vector<float> h = sorted(hits);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0], 4.5f, 1e-4);
    EXPECT_NEAR(h[1], 5.5f, 1e-4);
    EXPECT_EQ(sum.activeCount(), 0);
    EXPECT_EQ(sum.getChild(0)->activeCount(), 0);

    // The range starting inside finds the far side first.
    ray.renew();
    ASSERT_EQ(sum.intersectRayFirst(ray, UT_Vector2(5, 100), hit), 1);
    EXPECT_NEAR(hit, 5.5f, 1e-4);

    // A range ending before the ball, and a ray beside it: nothing, and
    // nothing written.
    hit = -1;
    ray.renew();
    EXPECT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, 3), hit), 0);
    GEO_MetaRay wide(UT_Vector3(-5, 3, 0), UT_Vector3(1, 0, 0));
    EXPECT_EQ(sum.intersectRayFirst(wide, UT_Vector2(0, 100), hit), 0);
    EXPECT_EQ(hit, -1);
    UT_FloatArray none;
    wide.renew();
    EXPECT_EQ(sum.intersectRayAll(wide, UT_Vector2(0, 100), none), 0);
    EXPECT_EQ(none.count(), 0u);

    // Far along the ray the gap left beside a root is below the spacing
    // of floats; the search still ends with the two crossings. The gap is
    // two tolerances, not 1e-6: a narrower one lets a stretch beside a root
    // find the same crossing again, and the search would never end.
    GEO_MetaSum far;
    far.addChild(weightedBall(2, 1, 3000));
    GEO_MetaRay along(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0));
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
                          UT_Vector3(1, 0.05f * float(i - 4), 0.02f));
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
        // Each crossing is found once. The stretches searched beside a root
        // leave out twice the root finder's tolerance: the root lies only
        // within that tolerance of the true crossing, so a gap of 1e-6 would
        // find the same crossing again from the next stretch.
        ASSERT_EQ(got.size(), expect.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], expect[k], 2e-3);
        GEO_MetaRay again = rays[i];
        again.renew();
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

namespace {

// A leaf of constant density over its box (and nothing outside it), so
// that where the level 1.0 is reached depends only on which leaves are
// active together.
class SlabLeaf : public GEO_MetaLeaf {
public:
    SlabLeaf(const UT_BoundingBox &box, float value) : myValue(value) { myBounds = box; }

    UT_Vector2 densityRange(const UT_BoundingBox &) const override { return UT_Vector2(myValue, myValue); }
    float density(const UT_Vector3 &p) const override { return myBounds.isInside(p) ? myValue : 0; }
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override
    {
        grad = UT_Vector3(0, 0, 0);
        return density(p);
    }
    // The sweep asks only while the stretch lies in the box.
    UT_Vector2 rayDensityRange(const UT_Vector2 &, int) override { return UT_Vector2(myValue, myValue); }
    float rayDensity(float, int) override { return myValue; }
    GEO_MetaNode *clone() const override { return new SlabLeaf(myBounds, myValue); }
    int rayMayHit(const GEO_MetaRay &) override { return 1; }
    void transform(const UT_Matrix4 &) override {}
    void updateBounds() override {}

private:
    float myValue;
};

// The element lines of the reference for a leaf placed by m.
std::string ballWords(const char *kernel, float w, const UT_Matrix4 &m)
{
    std::ostringstream os;
    os.precision(9);
    os << "ball " << kernel << ' ' << w << metatest::matrixWords(m) << '\n';
    return os.str();
}

std::string rayWords(const GEO_MetaRay &r, float t0, float t1, int n)
{
    std::ostringstream os;
    os.precision(9);
    os << "ray " << r.origin.x() << ' ' << r.origin.y() << ' ' << r.origin.z() << ' '
       << r.direction.x() << ' ' << r.direction.y() << ' ' << r.direction.z() << ' ' << t0 << ' '
       << t1 << ' ' << n << '\n';
    return os.str();
}

std::vector<float> numbers(const std::string &line)
{
    std::istringstream is(line);
    std::vector<float> v;
    for (float t; is >> t;)
        v.push_back(t);
    return v;
}

} // namespace

TEST(GEO_MetaNodeTest, RayIdsNeverRepeatAcrossAWrap)
{
    // Successive rays, and a ray renewed, get ids not seen before.
    GEO_MetaRay a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0)), b = a;
    EXPECT_EQ(b.id(), a.id());
    b.renew();
    EXPECT_GT(b.id(), a.id());
    EXPECT_NE(a.id(), 0u);

    // A tree that holds the caches and visit marks of a ray with id 5 ...
    GEO_MetaSum sum;
    for (int i = 0; i < 6; i++)
        sum.addChild(weightedBall(2, 1, 3.0f * float(i)));
    sum.buildIndex();
    UT_FloatArray before;
    GEO_MetaRayIds early(5);
    GEO_MetaRay first(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), early);
    ASSERT_EQ(first.id(), 5u);
    ASSERT_EQ(first.epoch(), 0u);
    ASSERT_EQ(sum.intersectRayAll(first, UT_Vector2(0, 100), before), 1);
    EXPECT_EQ(before.count(), 12u);

    // ... then the counter wraps (a counter at its top stands for the same
    // one later on): the ids start again at 1 in a new epoch, and the next
    // ray with id 5 goes elsewhere. Its crossings are its own, not the
    // cached ones of the first ray (nor none, for marks saying every leaf
    // was visited).
    GEO_MetaRayIds ids(~GEO_MetaRayId(0));
    GEO_MetaRay last(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), ids);
    EXPECT_EQ(last.id(), ~GEO_MetaRayId(0));
    EXPECT_EQ(last.epoch(), 0u);
    GEO_MetaRay wrapped(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), ids);
    EXPECT_EQ(wrapped.id(), 1u);
    EXPECT_EQ(wrapped.epoch(), 1u);
    EXPECT_EQ(ids.epoch(), 1u);
    for (int k = 0; k < 3; k++)
        GEO_MetaRay(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), ids);
    GEO_MetaRay second(UT_Vector3(6, -5, 0.3f), UT_Vector3(0, 1, 0), ids);
    ASSERT_EQ(second.id(), 5u);
    // A renewed ray keeps drawing from its own counter.
    GEO_MetaRay renewed = wrapped;
    renewed.renew();
    EXPECT_EQ(renewed.id(), 6u);
    UT_FloatArray after;
    ASSERT_EQ(sum.intersectRayAll(second, UT_Vector2(0, 100), after), 1);
    // The ball at x = 6 seen from below, off its centre by 0.3: the
    // crossings lie where y^2 + 0.09 = 0.25.
    std::vector<float> h = sorted(after);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0], 5 - std::sqrt(0.16f), 1e-4);
    EXPECT_NEAR(h[1], 5 + std::sqrt(0.16f), 1e-4);
}

TEST(GEO_MetaNodeTest, EqualEventsEnterBeforeLeaving)
{
    // Constant slabs of 0.5 reach the level only together. Two boxes that
    // share the face x = 1 leave a stretch of length 0 there, searched with
    // both leaves active: the crossing lies on the face. Thirty-two flat boxes
    // on the plane x = 2, of 1/32 each, enter and leave at the same t; all
    // must be active together for the stretch at the plane.
    struct Case {
        const char *name;
        int crowd;
        int indexed;
        float hit;
    } cases[] = {
        {"shared face", 0, 0, 6},
        {"shared face, indexed", 0, 1, 6},
        {"flat crowd", 1, 0, 7},
        {"flat crowd, indexed", 1, 1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GEO_MetaSum sum;
        std::vector<GEO_MetaNode *> leaves;
        if (c.crowd) {
            for (int i = 0; i < 32; i++)
                leaves.push_back(new SlabLeaf(UT_BoundingBox(2, -1, -1, 2, 1, 1), 1.0f / 32));
        } else {
            leaves.push_back(new SlabLeaf(UT_BoundingBox(0, -1, -1, 1, 1, 1), 0.5f));
            leaves.push_back(new SlabLeaf(UT_BoundingBox(1, -1, -1, 2, 1, 1), 0.5f));
        }
        for (GEO_MetaNode *l : leaves)
            sum.addChild(l);
        if (c.indexed)
            sum.buildIndex();
        GEO_MetaRay ray(UT_Vector3(-5, 0.1f, 0.2f), UT_Vector3(1, 0, 0));
        GEO_MetaRayEventList events;
        sum.collectRayEvents(ray, events);
        // Every leaf enters before it leaves.
        for (GEO_MetaNode *l : leaves) {
            auto in = std::find_if(events.begin(), events.end(),
                                   [l](const GEO_MetaRayEvent &e) { return e.leaf == l && e.entering; });
            auto out = std::find_if(events.begin(), events.end(),
                                    [l](const GEO_MetaRayEvent &e) { return e.leaf == l && !e.entering; });
            ASSERT_TRUE(in != events.end() && out != events.end());
            EXPECT_LT(in - events.begin(), out - events.begin());
        }
        float hit = -1;
        ray.renew();
        EXPECT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, 100), hit), 1);
        EXPECT_FLOAT_EQ(hit, c.hit);
        UT_FloatArray hits;
        ray.renew();
        EXPECT_EQ(sum.intersectRayAll(ray, UT_Vector2(0, 100), hits), 1);
        EXPECT_EQ(hits.count(), 1u);
        if (hits.count() > 0) {
            EXPECT_FLOAT_EQ(hits.data()[0], c.hit);
        }
        EXPECT_EQ(sum.activeCount(), 0);
        for (GEO_MetaNode *l : leaves)
            EXPECT_EQ(l->activeCount(), 0);
    }
}

TEST(GEO_MetaNodeTest, QueriesOnACopyAndItsSourceBothMatchTheReference)
{
    // A sum over balls and a maximum of two more; its copyStructure shares
    // the leaves. Queries alternate between the two trees, each of which
    // must find the crossings of its own field, computed by brute force over
    // every leaf.
    struct Ball {
        const char *kernel;
        float w, s, x, y;
    } balls[] = {
        {"wyvill", 2.0f, 1.0f, 0, 0},      {"eased", 1.5f, 0.8f, 1.2f, 0.2f},
        {"blinn", 3.0f, 1.2f, 2.6f, -0.1f}, {"links", 2.0f, 0.9f, 4.0f, 0.1f},
        {"wyvill", 2.5f, 1.1f, 4.6f, -0.2f},
    };
    auto *tree = new GEO_MetaSum;
    auto *mx = new GEO_MetaMax;
    std::string desc, group;
    for (int i = 0; i < 5; i++) {
        const Ball &b = balls[i];
        auto *leaf = new GEO_MetaBallDensity;
        leaf->setWeight(b.w);
        leaf->setKernel(metatest::kernel(b.kernel));
        leaf->transform(place(b.s, b.x, b.y, 0));
        std::string words = ballWords(b.kernel, b.w, place(b.s, b.x, b.y, 0));
        if (i >= 3) {
            mx->addChild(leaf);
            group += words;
        } else {
            tree->addChild(leaf);
            desc += words;
        }
    }
    tree->addChild(mx);
    desc += "group max 2\n" + group;
    tree->addRef();
    GEO_MetaNode *copy = tree->copyStructure();
    copy->addRef();

    std::vector<GEO_MetaRay> rays;
    for (int i = 0; i < 6; i++)
        rays.emplace_back(UT_Vector3(-3, -0.6f + 0.25f * float(i), 0.1f),
                          UT_Vector3(1, 0.03f * float(3 - i), 0.01f));
    std::string in;
    for (const GEO_MetaRay &r : rays)
        in += rayWords(r, 0, 10, 4) + desc;
    std::vector<std::string> ref;
    if (!metatest::reference(in, ref)) {
        copy->release();
        tree->release();
        GTEST_SKIP() << "no python reference";
    }
    ASSERT_EQ(ref.size(), rays.size());
    int total = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        std::vector<float> expect = numbers(ref[i]);
        total += int(expect.size());
        for (GEO_MetaNode *n : {static_cast<GEO_MetaNode *>(tree), copy, static_cast<GEO_MetaNode *>(tree)}) {
            SCOPED_TRACE(testing::Message() << "ray " << i << (n == copy ? " on the copy" : " on the tree"));
            GEO_MetaRay ray = rays[i];
            ray.renew();
            UT_FloatArray hits;
            EXPECT_EQ(n->intersectRayAll(ray, UT_Vector2(0, 10), hits), expect.empty() ? 0 : 1);
            std::vector<float> got = sorted(hits);
            ASSERT_EQ(got.size(), expect.size());
            for (size_t k = 0; k < got.size(); k++)
                EXPECT_NEAR(got[k], expect[k], 2e-3);
            ray.renew();
            float first = -1;
            ASSERT_EQ(n->intersectRayFirst(ray, UT_Vector2(0, 10), first), expect.empty() ? 0 : 1);
            if (!expect.empty()) {
                EXPECT_NEAR(first, expect.front(), 2e-3);
            }
            EXPECT_EQ(n->activeCount(), 0);
        }
    }
    EXPECT_GE(total, 8);
    copy->release();
    tree->release();
}

TEST(GEO_MetaNodeTest, AllHitsStopAt4096)
{
    // 2,100 balls in a row give 4,200 crossings; the search keeps the
    // first 4,096 it finds and still answers a hit. The cap bounds the hit
    // list a synth's field can make a single ray collect: a field that
    // crosses the level without end would otherwise grow it and hold the
    // cook for as long as the search goes on.
    GEO_MetaSum row;
    for (int i = 0; i < 2100; i++)
        row.addChild(weightedBall(2, 1, 3.0f * float(i)));
    GEO_MetaRay ray(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0));
    UT_FloatArray hits;
    EXPECT_EQ(row.intersectRayAll(ray, UT_Vector2(0, 1e5f), hits), 1);
    EXPECT_EQ(hits.count(), 4096u);
    EXPECT_EQ(row.activeCount(), 0);
}

// The range arithmetic of the leaves, worked by hand: squares of ranges
// on either side of 0 and across it, the extreme corner products, and
// scaling that swaps the ends for a weight of 0 or below.
TEST(GEO_MetaNodeTest, RangeArithmetic)
{
    struct Case {
        const char *name;
        UT_Vector2 got, want;
    } cases[] = {
        {"square above 0", GEO_MetaRange::square(UT_Vector2(2, 3)), UT_Vector2(4, 9)},
        {"square across 0", GEO_MetaRange::square(UT_Vector2(-2, 3)), UT_Vector2(0, 9)},
        {"square across 0, low end larger", GEO_MetaRange::square(UT_Vector2(-3, 2)),
         UT_Vector2(0, 9)},
        {"square below 0", GEO_MetaRange::square(UT_Vector2(-3, -2)), UT_Vector2(4, 9)},
        {"add", GEO_MetaRange::add(UT_Vector2(1, 2), 0.5f), UT_Vector2(1.5f, 2.5f)},
        {"product of positives", GEO_MetaRange::product(UT_Vector2(1, 2), UT_Vector2(3, 4)),
         UT_Vector2(3, 8)},
        {"product across 0", GEO_MetaRange::product(UT_Vector2(-1, 2), UT_Vector2(-4, 3)),
         UT_Vector2(-8, 6)},
        {"scale by 2", GEO_MetaRange::scale(2, UT_Vector2(1, 3)), UT_Vector2(2, 6)},
        {"scale by -2 swaps", GEO_MetaRange::scale(-2, UT_Vector2(1, 3)), UT_Vector2(-6, -2)},
        {"scale by 0", GEO_MetaRange::scale(0, UT_Vector2(1, 3)), UT_Vector2(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.got.x(), c.want.x());
        EXPECT_FLOAT_EQ(c.got.y(), c.want.y());
    }
}

// Along a ray, operator nodes asked for active children only skip every
// child whose activation count is below 1; leaves ignore the flag.
TEST(GEO_MetaNodeTest, RayQueriesSkipInactiveChildren)
{
    GEO_MetaSum sum;
    GEO_MetaMax mx;
    GEO_MetaBallDensity *a = weightedBall(1, 1, 0), *b = weightedBall(1, 1, 0.5f);
    GEO_MetaBallDensity *c = weightedBall(1, 1, 0);
    sum.addChild(a);
    sum.addChild(b);
    mx.addChild(c);
    const GEO_MetaRay ray(UT_Vector3(-3, 0, 0), UT_Vector3(1, 0, 0));
    ASSERT_TRUE(sum.rayMayHit(ray));
    ASSERT_TRUE(mx.rayMayHit(ray));
    const float t = 3.2f;
    const UT_Vector2 seg(2.5f, 3.5f);
    EXPECT_EQ(sum.rayDensity(t, 1), 0.0f);
    EXPECT_TRUE(sameRange(sum.rayDensityRange(seg, 1), UT_Vector2(0, 0)));
    EXPECT_EQ(mx.rayDensity(t, 1), -1e20f);
    EXPECT_FLOAT_EQ(sum.rayDensity(t, 0), a->rayDensity(t, 0) + b->rayDensity(t, 0));

    b->activate(1);
    EXPECT_EQ(sum.activeCount(), 1);
    EXPECT_FLOAT_EQ(sum.rayDensity(t, 1), b->rayDensity(t, 0));
    const UT_Vector2 rb = b->rayDensityRange(seg, 0), rs = sum.rayDensityRange(seg, 1);
    EXPECT_FLOAT_EQ(rs.x(), rb.x());
    EXPECT_FLOAT_EQ(rs.y(), rb.y());
    // An inactive leaf answers for itself whatever the flag says.
    EXPECT_FLOAT_EQ(a->rayDensity(t, 1), a->rayDensity(t, 0));
    b->activate(-1);
    EXPECT_EQ(sum.activeCount(), 0);
}

// Leaves cull to nothing, so an operator node's cull gives null, writes
// its combined start range, and destroys the node when nobody holds it,
// except when that range is exactly (0, 0) (an empty sum): that case
// returns before the test and the node lives on.
TEST(GEO_MetaNodeTest, CullOfUnheldNodes)
{
    GEO_MetaBallDensity *leaf = weightedBall(1, 1, 0);
    leaf->addRef();

    auto *sum = new GEO_MetaSum(1);
    sum->addChild(leaf);
    UT_Vector2 range(7, 7);
    EXPECT_EQ(sum->cull(nullptr, range), nullptr);
    EXPECT_TRUE(sameRange(range, UT_Vector2(0, 0)));
    EXPECT_EQ(leaf->refCount(), 2); // the sum still holds it
    sum->addRef();
    sum->release();
    EXPECT_EQ(leaf->refCount(), 1);

    auto *mx = new GEO_MetaMax(1);
    mx->addChild(leaf);
    range = UT_Vector2(7, 7);
    EXPECT_EQ(mx->cull(nullptr, range), nullptr);
    EXPECT_TRUE(sameRange(range, UT_Vector2(-1e20f, -1e20f)));
    EXPECT_EQ(leaf->refCount(), 1); // the maximum is gone
    EXPECT_EQ(leaf->parent(), nullptr);
    leaf->release();
}

namespace {

// A leaf whose range over any stretch reaches the level (0 .. 2) while its
// density stays at 0.5: the first-hit search can neither prune nor find a
// root and halves down to the tolerance. It counts its evaluations.
class CountingLeaf : public SlabLeaf {
public:
    explicit CountingLeaf(const UT_BoundingBox &box) : SlabLeaf(box, 0.5f) {}
    UT_Vector2 rayDensityRange(const UT_Vector2 &, int) override { return UT_Vector2(0, 2); }
    float rayDensity(float t, int activeOnly) override
    {
        calls++;
        return SlabLeaf::rayDensity(t, activeOnly);
    }
    int calls = 0;
};

} // namespace

TEST(GEO_MetaNodeTest, FirstHitReusesTheKnownEndOfEachHalf)
{
    // The ray meets the box over t = 1 .. 2. Worked from the search's rules
    // (checked with a Python transcription of them): the first stretch evaluates
    // both ends, each of the 14 halvings down to a stretch narrower than
    // 1e-4 only its new end, 16 in all (30 if the known end were evaluated
    // again); the stretch 1 .. 1 + 2^-14 counts as a crossing at its
    // middle, 1.0000305.
    GEO_MetaSum sum;
    auto *leaf = new CountingLeaf(UT_BoundingBox(0, 0, 0, 1, 1, 1));
    sum.addChild(leaf);
    GEO_MetaRay ray(UT_Vector3(-1, 0.5f, 0.5f), UT_Vector3(1, 0, 0));
    float hit = -1;
    ASSERT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, 100), hit), 1);
    EXPECT_FLOAT_EQ(hit, 1.0000305f);
    EXPECT_EQ(leaf->calls, 16);
    EXPECT_EQ(sum.activeCount(), 0);
}

namespace {

// A leaf over a long box whose density is 2 on the stretch 0.1 .. 0.7 of
// the ray and 0 elsewhere; its range reaches the level everywhere, so
// nothing is pruned.
class StepLeaf : public SlabLeaf {
public:
    explicit StepLeaf(const UT_BoundingBox &box) : SlabLeaf(box, 0) {}
    UT_Vector2 rayDensityRange(const UT_Vector2 &, int) override { return UT_Vector2(0, 2); }
    float rayDensity(float t, int) override { return t > 0.1f && t < 0.7f ? 2.0f : 0.0f; }
};

} // namespace

TEST(GEO_MetaNodeTest, FirstHitAtTheLastLevelIsTheRootFound)
{
    // The ray meets the box over t = 0 .. 2^30. Halving from the left, the
    // ends of each half lie outside the step until the 31st halving, which
    // leaves the stretch 0 .. 0.5 at the last level of the search (depth
    // 1), and there the values at its ends differ in sign: the root finder
    // gives the crossing 0.1. The search answers that root: the stretch's
    // middle, 0.25, would be a point inside the surface, not on it, though
    // the crossing was found.
    GEO_MetaSum sum;
    const float len = 1073741824.0f; // 2^30
    sum.addChild(new StepLeaf(UT_BoundingBox(0, -1, -1, len, 1, 1)));
    GEO_MetaRay ray(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0));
    float hit = -1;
    ASSERT_EQ(sum.intersectRayFirst(ray, UT_Vector2(0, len), hit), 1);
    EXPECT_NEAR(hit, 0.1f, 1e-4);
    EXPECT_EQ(sum.activeCount(), 0);
}
