// The particle stepper: the birth schedule of a fractional rate, deaths at
// the life expectancy, the limit box (bounds inside, bounce reversal), the
// integration methods and the point and metaball force fields against a
// numpy transcription (tests/gu/particle_ref.py), births in stop order,
// jittered births, and the step and birth bounds of one cook.
#include "gu/deform/GU_ParticleSystem.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/GB_Group.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "tests/support/KvCookBudget.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"

namespace {

// A system of fixed hooks: a rate, a life, and either no force or the
// time-varying force of the reference script.
class TestSystem : public GU_ParticleSystem {
public:
    float rate = 0.0f;
    float life = 100.0f;
    int children = 0;
    bool scriptForce = false;
    UT_Vector3 startVelocity{0, 0, 0};
    UT_Vector3 constantForce{0, 0, 0};

    float birthRate(float) override { return rate; }
    float lifeExpectancy(float, bool) override { return life; }
    int childCount(float) override { return children; }
    void initParticle(GEO_Point &pt, const GEO_Point &, bool) override
    {
        float *v = pt.getData().floatAt(velocityOffset());
        v[0] = startVelocity.x();
        v[1] = startVelocity.y();
        v[2] = startVelocity.z();
    }
    float mass(float t, const GEO_Point &) override { return scriptForce ? 1.0f + t / 2.0f : 1.0f; }
    void force(float t, const GEO_Point &, UT_Vector3 &f) override
    {
        f = scriptForce ? UT_Vector3(std::sin(t), t * t, 1.0f - t) : constantForce;
    }
};

// A source of n points along x.
std::unique_ptr<GU_Detail> sourceOf(int n)
{
    auto d = std::make_unique<GU_Detail>();
    for (int i = 0; i < n; i++)
        d->appendPoint()->setPos(UT_Vector4(float(i), 0, 0, 1));
    return d;
}

int live(TestSystem &s)
{
    return s.getParticlePrimitive()->getNumLive();
}

std::vector<double> runScript(const std::string &input)
{
    kvtest::ScratchDir dir;
    std::vector<double> values;
    if (!kvtest::writeFile(dir.file("in.txt"), input))
        return values;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/gu/particle_ref.py' < '" + dir.file("in.txt") + "'",
                           &out) != 0)
        return values;
    std::istringstream is(out);
    double v;
    while (is >> v)
        values.push_back(v);
    return values;
}

TEST(GU_ParticleSystemTest, FractionalRateBirthsInStepsOneThreeFive)
{
    auto src = sourceOf(10);
    TestSystem s;
    s.setSource(src.get());
    s.rate = 2.5f;
    s.reset();
    const float dt = 0.25f;
    const int expected[] = {1, 1, 2, 2, 3};
    for (int step = 0; step < 5; step++) {
        SCOPED_TRACE(step + 1);
        s.cookToTime(step * dt, dt, 0);
        EXPECT_EQ(live(s), expected[step]);
        EXPECT_GT(s.getBirthAccumulator(), -0.5f);
        EXPECT_LE(s.getBirthAccumulator(), 0.5f);
    }
    // Births take the source points in order.
    const GEO_Particle *p = s.getParticlePrimitive()->headLive();
    for (int i = 0; i < 3; i++, p = p->next())
        EXPECT_EQ(p->getPos().x(), float(i));
}

TEST(GU_ParticleSystemTest, AgeReachingTheExpectancyDiesInThatStep)
{
    auto src = sourceOf(1);
    TestSystem s;
    s.setSource(src.get());
    s.rate = 4.0f; // one birth in the first step (accumulator 1.0)
    s.life = 0.5f;
    s.reset();
    const float dt = 0.25f;
    s.cookToTime(0.0f, dt, 0);
    ASSERT_EQ(live(s), 1);
    s.rate = 0.0f;
    s.cookToTime(dt, dt, 0); // age 0.25
    EXPECT_EQ(live(s), 1);
    s.cookToTime(2 * dt, dt, 0); // age 0.5 == expectancy
    EXPECT_EQ(live(s), 0);
    EXPECT_EQ(s.getParticlePrimitive()->getNumDead(), 1);
}

TEST(GU_ParticleSystemTest, LimitBoxBoundsAndBounce)
{
    TestSystem s;
    s.setLimits(UT_Vector3(1, 1, 1), UT_Vector3(-1, -1, -1));
    struct Case {
        const char *what;
        int response;
        UT_Vector4 pos;
        UT_Vector3 v;
        bool hit;
        UT_Vector3 posAfter, vAfter;
    } cases[] = {
        {"onto the bound", GU_PART_HIT_BOUNCE, {0.5f, 0, 0, 1}, {0.5f, 0, 0}, false,
         {1, 0, 0}, {0.5f, 0, 0}},
        {"past the bound reverses", GU_PART_HIT_BOUNCE, {0.5f, 0, 0, 1}, {2, 0, 0}, true,
         {1, 0, 0}, {-2, 0, 0}},
        {"below the minimum", GU_PART_HIT_BOUNCE, {0, -0.5f, 0, 1}, {0, -3, 0}, true,
         {0, -1, 0}, {0, 3, 0}},
        {"die stays put", GU_PART_HIT_DIE, {0.5f, 0, 0, 1}, {2, 0, 0}, true, {0.5f, 0, 0},
         {2, 0, 0}},
        {"stick clamps", GU_PART_HIT_STICK, {0.5f, 0.5f, 0, 1}, {2, 0.25f, 0}, true,
         {1, 0.75f, 0}, {2, 0.25f, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.setFlags(c.response << GU_PART_HIT_SHIFT);
        UT_Vector4 p = c.pos;
        UT_Vector3 v = c.v;
        EXPECT_EQ(s.moveAndCollide(p, v, 1.0f), c.hit);
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(p(a), c.posAfter(a)) << a;
            EXPECT_FLOAT_EQ(v(a), c.vAfter(a)) << a;
        }
        EXPECT_EQ(p.w(), 1.0f);
    }
    // An oblique hit keeps the tangent and reverses the normal part, at
    // unchanged speed, with both gains 1.
    s.setFlags(GU_PART_HIT_BOUNCE << GU_PART_HIT_SHIFT);
    UT_Vector4 p(0.5f, 0, 0, 1);
    UT_Vector3 v(3, 0.4f, 0);
    EXPECT_TRUE(s.moveAndCollide(p, v, 1.0f));
    EXPECT_NEAR(v.x(), -3.0f, 1e-5);
    EXPECT_NEAR(v.y(), 0.4f, 1e-5);
}

TEST(GU_ParticleSystemTest, IntegrationMethodsMatchTheNumpyTranscription)
{
    struct Case {
        int method;
        float dt;
        int steps;
    } cases[] = {{0, 0.1f, 12}, {1, 0.1f, 12}, {2, 0.1f, 12}, {2, 0.05f, 7}};
    std::ostringstream in;
    for (const Case &c : cases)
        in << "integrate " << c.method << " " << c.dt << " " << c.steps << " 1 0 -1\n";
    const std::vector<double> ref = runScript(in.str());
    ASSERT_EQ(ref.size(), 6 * (sizeof(cases) / sizeof(cases[0])));
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); k++) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.method);
        auto src = sourceOf(1);
        src->point(0)->setPos(UT_Vector4(0, 0, 0, 1));
        TestSystem s;
        s.setSource(src.get());
        s.scriptForce = true;
        s.startVelocity = UT_Vector3(1, 0, -1);
        s.setMethod(c.method);
        s.rate = 1.0f / c.dt; // one birth in the first step, at time 0
        s.reset();
        s.cookToTime(0.0f, c.dt, 0);
        ASSERT_EQ(live(s), 1);
        s.rate = 0.0f;
        // The first step bore the particle after the moves: c.steps more.
        for (int i = 1; i <= c.steps; i++)
            s.cookToTime(i * c.dt, c.dt, 0);
        const GEO_Point &pt = *s.getParticlePrimitive()->headLive()->getPt();
        const float *v = pt.getData().floatAt(s.velocityOffset());
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(v[a], ref[6 * k + a], 2e-4) << a;
            EXPECT_NEAR(pt.getPos()(a), ref[6 * k + 3 + a], 2e-4) << a;
        }
    }
}

TEST(GU_ParticleSystemTest, ConstantForceFollowsTheClosedForm)
{
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        auto src = sourceOf(1);
        TestSystem s;
        s.setSource(src.get());
        s.constantForce = UT_Vector3(0, -2, 0);
        s.setMethod(method);
        s.rate = 10.0f;
        const float dt = 0.1f;
        s.reset();
        s.cookToTime(0.0f, dt, 0);
        s.rate = 0.0f;
        const int n = 10;
        s.cookToTime(n * dt, dt, 0);
        const GEO_Point &pt = *s.getParticlePrimitive()->headLive()->getPt();
        // v_n = a n dt, y_n = a dt^2 n (n + 1) / 2.
        EXPECT_NEAR(pt.getData().floatAt(s.velocityOffset())[1], -2.0 * n * dt, 1e-5);
        EXPECT_NEAR(pt.getPos().y(), -2.0 * dt * dt * n * (n + 1) / 2, 1e-5);
    }
}

TEST(GU_ParticleSystemTest, PointForceFieldsMatchTheirFormulas)
{
    GU_Detail force;
    const float nan = NAN;
    struct Row {
        float q[3], radius, scale, radial, normal, edge, edir[3], dir[3], n[3];
    } rows[] = {
        {{1, 2, 0}, 0.5f, 2.0f, 3.0f, 1.5f, 0.5f, {0, 0, 1}, {0.1f, 0, 0}, {0, 3, 0}},
        {{-1, 0, 2}, 2.0f, 0.5f, -1.0f, 0.25f, 2.0f, {1, 1, 0}, {0, 0, -0.3f}, {1, 1, 1}},
    };
    const float z3[3] = {0, 0, 0};
    const float one = 1.0f;
    int off[9];
    off[0] = force.addAttribute("radiusf", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT);
    off[1] = force.addAttribute("scalef", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT);
    off[2] = force.addAttribute("radialf", 4, GB_ATTRIB_FLOAT, z3, GEO_POINT_DICT);
    off[3] = force.addAttribute("normalf", 4, GB_ATTRIB_FLOAT, z3, GEO_POINT_DICT);
    off[4] = force.addAttribute("edgef", 4, GB_ATTRIB_FLOAT, z3, GEO_POINT_DICT);
    off[5] = force.addAttribute("edge_dir", 12, GB_ATTRIB_FLOAT, z3, GEO_POINT_DICT);
    off[6] = force.addAttribute("dirf", 12, GB_ATTRIB_FLOAT, z3, GEO_POINT_DICT);
    off[7] = force.addNormalAttribute(GEO_POINT_DICT);
    for (const Row &r : rows) {
        GEO_Point *p = force.appendPoint();
        p->setPos(UT_Vector4(r.q[0], r.q[1], r.q[2], 1));
        GB_AttributeData &d = p->getData();
        *d.floatAt(off[0]) = r.radius;
        *d.floatAt(off[1]) = r.scale;
        *d.floatAt(off[2]) = r.radial;
        *d.floatAt(off[3]) = r.normal;
        *d.floatAt(off[4]) = r.edge;
        for (int a = 0; a < 3; a++) {
            d.floatAt(off[5])[a] = r.edir[a];
            d.floatAt(off[6])[a] = r.dir[a];
            d.floatAt(off[7])[a] = r.n[a];
        }
    }
    const float P[3] = {0.5f, -0.5f, 0.25f};
    std::ostringstream in;
    in << "pointforce " << P[0] << " " << P[1] << " " << P[2] << "\n";
    for (const Row &r : rows) {
        in << "pt";
        for (float v : {r.q[0], r.q[1], r.q[2], r.radius, r.scale, r.radial, r.normal, r.edge,
                        r.edir[0], r.edir[1], r.edir[2], r.dir[0], r.dir[1], r.dir[2], r.n[0],
                        r.n[1], r.n[2]})
            in << " " << v;
        in << "\n";
    }
    // Single mode: only point id modulo the count acts (id 3 -> point 1).
    in << "pointforce " << P[0] << " " << P[1] << " " << P[2] << "\npt";
    for (float v : {rows[1].q[0], rows[1].q[1], rows[1].q[2], rows[1].radius, rows[1].scale,
                    rows[1].radial, rows[1].normal, rows[1].edge, rows[1].edir[0],
                    rows[1].edir[1], rows[1].edir[2], rows[1].dir[0], rows[1].dir[1],
                    rows[1].dir[2], rows[1].n[0], rows[1].n[1], rows[1].n[2]})
        in << " " << v;
    in << "\n";
    (void)nan;
    const std::vector<double> ref = runScript(in.str());
    ASSERT_EQ(ref.size(), 6u);
    GU_ParticleForceSource src;
    src.setGeometry(&force);
    src.beginCook(nullptr);
    GEO_Point particle;
    particle.setPos(UT_Vector4(P[0], P[1], P[2], 1));
    UT_Vector3 f;
    src.getForce(particle, f, 0, 0);
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(f(a), ref[size_t(a)], 1e-5) << a;
    src.getForce(particle, f, 1, 3);
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(f(a), ref[size_t(3 + a)], 1e-5) << a;
    src.endCook();
}

// A force point of radius 0 exactly at the particle would scale its pull by
// 0 / 0: it pulls with no strength instead of making the force not a number.
TEST(GU_ParticleSystemTest, ZeroRadiusForcePointAtTheParticleAddsNothing)
{
    GU_Detail force;
    const float zero = 0.0f, two = 2.0f, up[3] = {0, 1, 0};
    const int radius = force.addAttribute("radiusf", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    force.addAttribute("radialf", 4, GB_ATTRIB_FLOAT, &two, GEO_POINT_DICT);
    force.addAttribute("dirf", 12, GB_ATTRIB_FLOAT, up, GEO_POINT_DICT);
    force.appendPoint()->setPos(UT_Vector4(1, 2, 3, 1));
    ASSERT_GE(radius, 0);
    GU_ParticleForceSource src;
    src.setGeometry(&force);
    src.beginCook(nullptr);
    GEO_Point particle;
    particle.setPos(UT_Vector4(1, 2, 3, 1));
    UT_Vector3 f(9, 9, 9);
    src.getForce(particle, f, 0, 0);
    src.endCook();
    EXPECT_EQ(f, UT_Vector3(0, 0, 0));
}

TEST(GU_ParticleSystemTest, MetaballForceFieldMatchesItsFormula)
{
    GU_Detail force;
    GU_MetaBallParms parms;
    parms.gdp = &force;
    parms.centre = force.appendPoint();
    parms.centre->setPos(UT_Vector4(0.2f, 0.1f, -0.1f, 1));
    parms.weight = 2.0f;
    ASSERT_NE(GU_PrimMetaBall::build(parms, "wyvill"), nullptr);
    const float z = 0, dir[3] = {0, 1, 1};
    const int radial = force.addAttribute("fradial", 4, GB_ATTRIB_FLOAT, &z, GEO_PRIMITIVE_DICT);
    const int edge = force.addAttribute("fedge", 4, GB_ATTRIB_FLOAT, &z, GEO_PRIMITIVE_DICT);
    const int vortex = force.addAttribute("fvortex", 4, GB_ATTRIB_FLOAT, &z, GEO_PRIMITIVE_DICT);
    const int spiral = force.addAttribute("fspiral", 4, GB_ATTRIB_FLOAT, &z, GEO_PRIMITIVE_DICT);
    const int dirOff = force.addAttribute("dir", 12, GB_ATTRIB_FLOAT, dir, GEO_PRIMITIVE_DICT);
    GB_AttributeData &d = force.primitive(0)->getData();
    *d.floatAt(radial) = 2.0f;
    *d.floatAt(edge) = 0.5f;
    *d.floatAt(vortex) = 1.5f;
    *d.floatAt(spiral) = -0.75f;
    for (int a = 0; a < 3; a++)
        d.floatAt(dirOff)[a] = dir[a];
    GU_ParticleForceSource src;
    src.setGeometry(&force);
    ASSERT_TRUE(src.primOffsets().any);
    const UT_Vector3 P(0.5f, 0.3f, 0.2f);
    const float density =
        force.primitive(0)->castToMetaPrim()->getDensity()->density(P);
    ASSERT_GT(density, 0.0f);
    std::ostringstream in;
    in << "metaforce " << P.x() << " " << P.y() << " " << P.z() << " 0.2 0.1 -0.1 " << density
       << " 2 0.5 1.5 -0.75 0 1 1\n";
    const std::vector<double> ref = runScript(in.str());
    ASSERT_EQ(ref.size(), 3u);
    GEO_Point particle;
    particle.setPos(UT_Vector4(P, 1));
    UT_Vector3 f;
    src.getForce(particle, f, 0, 0);
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(f(a), ref[size_t(a)], 1e-5) << a;
    // Outside the ball's reach there is no force.
    particle.setPos(UT_Vector4(50, 0, 0, 1));
    src.getForce(particle, f, 0, 0);
    EXPECT_EQ(f.length2(), 0.0);
}

TEST(GU_ParticleSystemTest, StopOrderBearsEachSourcePointOnce)
{
    auto src = sourceOf(4);
    TestSystem s;
    s.setSource(src.get());
    s.setFlags(GU_PART_ORDER_STOP << GU_PART_ORDER_SHIFT);
    s.rate = 30.0f;
    s.reset();
    s.cookToTime(0.0f, 0.1f, 0);
    s.cookToTime(1.0f, 0.1f, 0);
    EXPECT_EQ(live(s), 4);
    // Wrap order goes round the source again.
    TestSystem w;
    w.setSource(src.get());
    w.rate = 30.0f;
    w.reset();
    w.cookToTime(0.0f, 0.1f, 0);
    w.cookToTime(1.0f, 0.1f, 0);
    EXPECT_GT(live(w), 4);
}

// The operators hand their birth group over again before every step, as
// this system does in preStep.
class GroupSystem : public TestSystem {
public:
    const GB_PointGroup *group = nullptr;
    bool preStep(float) override
    {
        setBirthGroup(group);
        return true;
    }
};

TEST(GU_ParticleSystemTest, BirthGroupTakesItsMembersInOrder)
{
    // Members 1, 3 and 4 of six points, one birth a step. Handing the same
    // group over again keeps the position while the group still holds the
    // point there. The rule of also asking for the next point number to be
    // a member would send a group with gaps (3 is followed by 4, but 4 by
    // 5, no member) back to its first member at every such step, so that
    // point 4 would never give a birth: 1, 3, 1, 3, ...
    auto src = sourceOf(6);
    GB_PointGroup *g = src->pointGroups().newGroup("born");
    for (int i : {1, 3, 4})
        g->add(src->point(unsigned(i)));
    struct Case {
        const char *what;
        int order;
        std::vector<float> xs;
    } cases[] = {
        {"wrap goes round the group", GU_PART_ORDER_WRAP, {1, 3, 4, 1, 3, 4, 1}},
        {"first dead wraps in primitive mode", GU_PART_ORDER_FIRST_DEAD, {1, 3, 4, 1, 3, 4, 1}},
        {"stop ends after the last member", GU_PART_ORDER_STOP, {1, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GroupSystem s;
        s.group = g;
        s.setSource(src.get());
        s.setFlags(c.order << GU_PART_ORDER_SHIFT);
        const float dt = 0.125f;
        s.rate = 1.0f / dt;
        s.reset();
        for (int k = 0; k < 7; k++)
            s.cookToTime(float(k) * dt, dt, 0);
        std::vector<float> xs;
        for (const GEO_Particle *p = s.getParticlePrimitive()->headLive(); p; p = p->next())
            xs.push_back(p->getPos().x());
        EXPECT_EQ(xs, c.xs);
    }
    // An empty group gives no births.
    GB_PointGroup *none = src->pointGroups().newGroup("none");
    GroupSystem e;
    e.group = none;
    e.setSource(src.get());
    e.rate = 8.0f;
    e.reset();
    e.cookToTime(0.5f, 0.125f, 0);
    EXPECT_EQ(live(e), 0);
}

TEST(GU_ParticleSystemTest, JitteredBirthsAgeAndMoveByTheirOffset)
{
    auto src = sourceOf(1);
    TestSystem s;
    s.setSource(src.get());
    s.setFlags(GU_PART_JITTER);
    s.startVelocity = UT_Vector3(1, 0, 0);
    s.rate = 10.0f;
    s.reset();
    const float dt = 0.1f;
    s.cookToTime(0.0f, dt, 0);
    ASSERT_EQ(live(s), 1);
    // The first draw of the generator from state 0: 1013904223.
    const unsigned state = 1013904223u;
    const float u = float(state & 0x7FFFFFu) / 8388608.0f;
    const GEO_Point &pt = *s.getParticlePrimitive()->headLive()->getPt();
    const float *life = pt.getData().floatAt(s.lifeOffset());
    EXPECT_NEAR(life[0], u * dt, 1e-6);
    EXPECT_NEAR(pt.getPos().x(), u * dt, 1e-6);
    // Without jitter a newborn is not moved in its birth step.
    TestSystem plain;
    plain.setSource(src.get());
    plain.startVelocity = UT_Vector3(1, 0, 0);
    plain.rate = 10.0f;
    plain.reset();
    plain.cookToTime(0.0f, dt, 0);
    const GEO_Point &q = *plain.getParticlePrimitive()->headLive()->getPt();
    EXPECT_EQ(q.getPos().x(), 0.0f);
    EXPECT_EQ(q.getData().floatAt(plain.lifeOffset())[0], 0.0f);
}

// Rates and times come from synth parameters: unbounded, a huge birth rate
// or a jump far ahead would make one cook run for hours or take all the
// memory. Steps, births and live particles are held to their bounds.
TEST(GU_ParticleSystemTest, StepAndBirthBoundsEndEveryCook)
{
    auto src = sourceOf(3);
    struct Case {
        const char *what;
        float rate, time, step;
        int maxSteps;
        bool stepsCapped, birthsCapped;
    } cases[] = {
        {"max steps skips ahead", 1.0f, 100.0f, 0.1f, 5, false, false},
        {"a far jump meets the step bound", 0.0f, 1e6f, 0.001f, 0, true, false},
        {"a huge rate meets the birth bound", 1e30f, 1.0f, 1.0f, 0, false, true},
        {"a non-finite rate bears nothing", NAN, 1.0f, 0.1f, 0, false, false},
        {"a zero step still ends", 1.0f, 1.0f, 0.0f, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSystem s;
        s.setSource(src.get());
        s.rate = c.rate;
        s.reset();
        s.cookToTime(0.0f, c.step, 0);
        s.cookToTime(c.time, c.step, c.maxSteps);
        EXPECT_EQ(s.lastReport().stepsCapped, c.stepsCapped);
        EXPECT_EQ(s.lastReport().birthsCapped, c.birthsCapped);
        EXPECT_FLOAT_EQ(s.getCurrentTime(), c.maxSteps || c.stepsCapped
                                                ? c.time
                                                : s.getCurrentTime());
        EXPECT_LE(live(s), int(GU_PART_MAX_LIVE));
    }
}

// A force hook that spends a share of the frame's evaluations each call,
// as one weighing many force points spends its seconds.
class CostlyForceSystem : public TestSystem {
public:
    UT_FrameBudget *frame = nullptr;
    int calls = 0;
    void force(float, const GEO_Point &, UT_Vector3 &f) override
    {
        calls++;
        if (frame)
            frame->charge(100);
        f = UT_Vector3(0, 0, 0);
    }
};

TEST(GU_ParticleSystemTest, TheFramesBudgetStopsAStepPartWay)
{
    // Point and primitive mode: the budget runs out after 100 forces of the
    // first step of thousands of particles; the step ends soon after.
    for (bool pointMode : {true, false}) {
        SCOPED_TRACE(pointMode ? "point mode" : "primitive mode");
        const int n = 4000;
        auto src = sourceOf(n);
        CostlyForceSystem s;
        s.setSource(src.get());
        if (pointMode)
            s.setFlags(GU_PART_POINT_MODE | GU_PART_NO_AGES);
        else
            s.rate = float(n);
        s.reset();
        s.cookToTime(0.0f, 1.0f, 0);
        ASSERT_EQ(pointMode ? int(s.getDetail()->numPoints()) : live(s), n);

        {
            KvCookBudget cook(10000, 0.0, 1.0);
            s.frame = &cook.frame;
            s.calls = 0;
            s.cookToTime(1.0f, 1.0f, 0, &cook.interrupt);
            s.frame = nullptr;
        }
        EXPECT_TRUE(s.lastReport().interrupted);
        EXPECT_LT(s.calls, 200);
        EXPECT_GE(s.calls, 100);
        // The stopped step counts as made: no particle moves twice for it.
        EXPECT_FLOAT_EQ(s.getCurrentTime(), 2.0f);
    }
}

TEST(GU_ParticleSystemTest, SplitsOnDeathSpawnChildrenThatNeverSpawn)
{
    auto src = sourceOf(1);
    TestSystem s;
    s.setSource(src.get());
    s.setFlags(GU_PART_SPLIT_ON_DEATH | GU_PART_MAKE_ID);
    s.children = 3;
    s.rate = 10.0f;
    s.life = 0.15f;
    s.reset();
    s.cookToTime(0.0f, 0.1f, 0);
    ASSERT_EQ(live(s), 1);
    s.rate = 0.0f;
    s.cookToTime(0.2f, 0.1f, 0);
    // The parent died at age 0.2 and left three children (ids 1..3);
    // the children die in turn, bearing nothing.
    s.cookToTime(0.6f, 0.1f, 0);
    EXPECT_EQ(live(s), 0);
    EXPECT_EQ(s.getNextId(), 4);
}

} // namespace

namespace {

// A square of side 4 in the plane y = 0, facing +y.
std::unique_ptr<GU_Detail> floorDetail()
{
    auto d = std::make_unique<GU_Detail>();
    auto *poly = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
    const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
    for (const auto &c : corners) {
        GEO_Point *p = d->appendPoint();
        p->setPos(UT_Vector4(c[0], 0, c[1], 1));
        poly->appendVertex(p);
    }
    poly->close();
    return d;
}

TEST(GU_ParticleSystemTest, CollisionGeometryResponses)
{
    auto floor = floorDetail();
    struct Case {
        const char *what;
        int response;
        UT_Vector4 pos;
        UT_Vector3 v;
        bool hit;
        float y;     // the height afterwards
        float vy;    // the vertical velocity afterwards
    } cases[] = {
        {"a miss moves freely", GU_PART_HIT_BOUNCE, {0, 2, 0, 1}, {0, -1, 0}, false, 1, -1},
        {"die keeps the position", GU_PART_HIT_DIE, {0, 0.5f, 0, 1}, {0, -1, 0}, true, 0.5f,
         -1},
        {"stick stops on the surface", GU_PART_HIT_STICK, {0, 0.5f, 0, 1}, {0, -1, 0}, true,
         0, -1},
        // Bounce: 0.95 of the way to the hit (0.475), then the rest of the
        // length (0.525) back up along the reflected velocity. The ray goes
        // on from along its own direction: going on along the tangent alone,
        // a head-on hit (tangent 0) would turn back where it started, half
        // a unit above a floor it never reached (ending at 1.025).
        {"bounce reflects", GU_PART_HIT_BOUNCE, {0, 0.5f, 0, 1}, {0, -1, 0}, true,
         0.5f - 0.475f + 0.525f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSystem s;
        s.setFlags(c.response << GU_PART_HIT_SHIFT);
        s.setCollision(floor.get());
        UT_Vector4 p = c.pos;
        UT_Vector3 v = c.v;
        EXPECT_EQ(s.moveAndCollide(p, v, 1.0f), c.hit);
        EXPECT_NEAR(p.y(), c.y, 1e-4);
        EXPECT_NEAR(v.y(), c.vy, 1e-4);
        EXPECT_NEAR(p.x(), 0.0f, 1e-6);
    }
}

TEST(GU_ParticleSystemTest, PointModeParksTheDeadAtTheirSource)
{
    auto src = sourceOf(3);
    TestSystem s;
    s.setSource(src.get());
    s.setFlags(GU_PART_POINT_MODE | (GU_PART_ORDER_FIRST_DEAD << GU_PART_ORDER_SHIFT));
    s.startVelocity = UT_Vector3(0, 1, 0);
    s.life = 0.25f;
    s.rate = 20.0f; // two rebirths a step
    s.reset();
    GU_Detail *out = s.getDetail();
    ASSERT_EQ(out->numPoints(), 3u);
    const float dt = 0.1f;
    s.cookToTime(0.0f, dt, 0);
    // Points 0 and 1 live (first dead order); point 2 waits.
    EXPECT_FALSE(s.isDead(0));
    EXPECT_FALSE(s.isDead(1));
    EXPECT_TRUE(s.isDead(2));
    s.cookToTime(dt, dt, 0);
    EXPECT_FLOAT_EQ(out->point(0)->getPos().y(), 0.1f);
    EXPECT_FALSE(s.isDead(2));
    // Age 0.3 >= 0.25: points 0 and 1 die back to their source position in
    // the fourth step and are reborn there at once, unmoved.
    s.cookToTime(3 * dt, dt, 0);
    EXPECT_FALSE(s.isDead(0));
    EXPECT_EQ(out->point(0)->getPos().y(), 0.0f);
    EXPECT_NEAR(out->point(2)->getPos().y(), 0.2f, 1e-6);
    // A source of another point count makes the steps do nothing.
    src->appendPoint();
    s.cookToTime(4 * dt, dt, 0);
    EXPECT_TRUE(s.lastReport().countMismatch);
}

} // namespace
