// The particle operator and its simulation state: the parameter layout, the
// state's hooks (turbulence threshold, "N" as velocity, carried attributes,
// lives and split counts), and a project loaded through the director whose
// particles at two frames equal tests/sop/particle_ref.py, with the restart
// rules (Reset "$F==1", scrubbing forward, Behavior and Wind changes, Time
// Inc 0, a Source Group naming nothing).
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Particle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPart.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

using SOP_ParticleTest = SopFixture;

TEST_F(SOP_ParticleTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        int size;
        const char *defaults;
        const char *label = nullptr;
    } rows[] = {
        {"sourceGrp", 0x3, 1, "", "Source Group"},
        {"stdswitcher", 0x409, 5, "10 5 9 9 4"},
        {"behave", 0x1, 1, "0", "Behavior"},
        {"ptreuse", 0x1, 1, "0", "Point Reuse"},
        {"timepreroll", 0x202, 1, "0", "Preroll Time"},
        {"timeinc", 0x202, 1, "0.0333333", "Time Inc"},
        {"reset", 0x202, 1, "0", "Reset"},
        {"maxsteps", 0x302, 1, "0", "Max Steps"},
        {"jitter", 0x101, 1, "1", "Jitter Births"},
        {"accurate", 0x101, 1, "0", "Accurate Moves"},
        {"rmunused", 0x101, 1, "0", "Remove Unused points"},
        {"attractmode", 0x1, 1, "0", "Attractor Use"},
        {"external", 0x212, 3, "0 0 0", "External Force"},
        {"wind", 0x212, 3, "0 0 0", "Wind"},
        {"turb", 0x212, 3, "0 0 0", "Turbulence"},
        {"period", 0x202, 1, "1", "Turb Period"},
        {"seed", 0x302, 1, "1", "Seed"},
        {"doid", 0x101, 1, "0", "Add Particle ID"},
        {"domass", 0x101, 1, "0", "Add Mass Attribute"},
        {"mass", 0x202, 1, "1", "Mass"},
        {"dodrag", 0x101, 1, "0", "Add Drag Attribute"},
        {"drag", 0x202, 1, "1", "Drag"},
        {"birth", 0x202, 1, "100", "Birth"},
        {"life", 0x202, 1, "1000", "Life Expect"},
        {"lifevar", 0x202, 1, "0", "Life Variance"},
        {"alpha", 0x202, 1, "0", "Alpha Speed"},
        {"limitpos", 0x212, 3, "1000 1000 1000", "+ Limit Plane"},
        {"limitneg", 0x212, 3, "-1000 -1000 -1000", "- Limit Plane"},
        {"hit", 0x1, 1, "0", "Hit Behavior"},
        {"gaintan", 0x202, 1, "1", "Gain Tangent"},
        {"gainnorm", 0x202, 1, "1", "Gain Normal"},
        {"splittype", 0x1, 1, "0", "Split"},
        {"split", 0x362, 2, "3 3", "Min/max splits"},
        {"splitvel", 0x212, 3, "0 0 0", "Split Velocity"},
        {"splitvar", 0x212, 3, "1 1 1", "Velocity Variance"},
        {"prtype", 0x1, 1, "0", "Particle Type"},
        {"prsize", 0x202, 1, "0.05", "Particle Size"},
        {"prblur", 0x202, 1, "0.0333333", "Particle Blur"},
        {"prsphere", 0x101, 1, "1", "Sphere Normals"},
    };
    const PRM_Template *t = SOPgetParticleTemplates();
    const size_t n = sizeof(rows) / sizeof(rows[0]);
    for (size_t i = 0; i < n; i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        if (r.label) {
            EXPECT_STREQ(t[i].getLabel(), r.label);
        }
        std::string got;
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            if (k)
                got += " ";
            if (r.type == 0x3) {
                got += d && d->getString() ? d->getString() : "";
            } else {
                std::ostringstream os;
                os << (d ? d->getFloat() : -99.0f);
                got += os.str();
            }
        }
        EXPECT_EQ(got, r.defaults);
    }
    EXPECT_EQ(t[n].getType(), 0u);
    // Expressions of the defaults, and the name flag of their parameters.
    struct Expr {
        size_t row;
        const char *text;
    } exprs[] = {{5, "1/$FPS"}, {6, "$F==1"}, {37, "1/$FPS"}};
    for (const Expr &e : exprs) {
        SCOPED_TRACE(rows[e.row].token);
        ASSERT_NE(t[e.row].getDefault(0), nullptr);
        EXPECT_STREQ(t[e.row].getDefault(0)->getString(), e.text);
        // These three names carry the name flag 1; no other does.
        ASSERT_NE(t[e.row].getNamePtr(), nullptr);
        EXPECT_EQ(t[e.row].getNamePtr()->getFlags(), 1);
    }
    for (size_t i = 0; i < n; i++)
        if (i != 5 && i != 6 && i != 37 && i != 1 && t[i].getNamePtr()) {
            EXPECT_EQ(t[i].getNamePtr()->getFlags(), 0) << rows[i].token;
        }
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPallGroupMenu());
    struct Menu {
        size_t row;
        std::vector<std::string> items, labels;
    } menus[] = {
        {2, {"psystem", "modify"}, {"Particle System", "Modify Source Geometry"}},
        {3,
         {"loop", "unused", "none"},
         {"Reuse Points in Loop", "Reuse First Available Point", "Don't Reuse Points"}},
        {11, {"all", "single"}, {"All points", "Single point per particle"}},
        {28, {"die", "bounce", "stick"}, {"Die on Contact", "Bounce on Contact", "Stick on Contact"}},
        {31, {"no", "bounce", "die"}, {"No splitting", "Split on Contact", "Split on Death"}},
        {35,
         {"sphere", "circle", "line", "tube", "capped", "rounded"},
         {"Render as spheres", "Render as disks", "Render as lines", "Render as tubes",
          "Render as capped tubes", "Render as rounded tubes"}},
    };
    for (const Menu &m : menus) {
        SCOPED_TRACE(rows[m.row].token);
        const PRM_ChoiceList *c = t[m.row].getChoiceListPtr();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(listedTokens(c->getItems(), 10), m.items);
        std::vector<std::string> labels;
        for (size_t k = 0; k < m.items.size(); k++)
            labels.push_back(c->getItems()[k].getLabel() ? c->getItems()[k].getLabel() : "");
        EXPECT_EQ(labels, m.labels);
    }
    struct Range {
        size_t row;
        int minFlag;
        float lo;
        int maxFlag;
        float hi;
    } ranges[] = {
        {15, PRM_RANGE_HARD, 0.001f, PRM_RANGE_UI, 5},
        {19, PRM_RANGE_HARD, 0.001f, PRM_RANGE_UI, 5},
        {21, PRM_RANGE_UI, 0, PRM_RANGE_UI, 5},
        {22, PRM_RANGE_HARD, 0, PRM_RANGE_UI, 100},
        {29, PRM_RANGE_UI, 0, PRM_RANGE_UI, 5},
        {30, PRM_RANGE_UI, 0, PRM_RANGE_UI, 5},
    };
    for (const Range &r : ranges) {
        SCOPED_TRACE(rows[r.row].token);
        const PRM_Range *range = t[r.row].getRangePtr();
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinFlags(), r.minFlag);
        EXPECT_FLOAT_EQ(range->getMinValue(), r.lo);
        EXPECT_EQ(range->getMaxFlags(), r.maxFlag);
        EXPECT_FLOAT_EQ(range->getMaxValue(), r.hi);
    }
}

// A source of two points carrying a normal, a colour and the attributes
// never carried over.
std::unique_ptr<GU_Detail> stateSource(bool withNormal)
{
    auto d = std::make_unique<GU_Detail>();
    const float z[3] = {0, 0, 0}, cd[3] = {1, 1, 1};
    const int izero = 0;
    const int n = withNormal ? d->addNormalAttribute(GEO_POINT_DICT) : -1;
    const int c = d->addAttribute("Cd", 12, GB_ATTRIB_FLOAT, cd, GEO_POINT_DICT);
    d->addAttribute("life", 8, GB_ATTRIB_FLOAT, z, GEO_POINT_DICT);
    d->addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
    for (int i = 0; i < 2; i++) {
        GEO_Point *p = d->appendPoint();
        p->setPos(UT_Vector4(float(i), 0, 0, 1));
        float *col = p->getData().floatAt(c);
        col[0] = 0.25f * float(i + 1);
        col[1] = 0.5f;
        col[2] = 0.75f;
        if (n >= 0) {
            float *nv = p->getData().floatAt(n);
            nv[0] = 0;
            nv[1] = float(i + 1);
            nv[2] = 0;
        }
    }
    return d;
}

TEST_F(SOP_ParticleTest, StateHooksAnswerFromTheSettings)
{
    // Turbulence switches on above a squared amplitude of 0.00001.
    struct Turb {
        UT_Vector3 amp;
        bool on;
    } turbs[] = {{{0.001f, 0, 0}, false}, {{0.004f, 0, 0}, true}, {{0, 0, 0}, false}};
    SOP_ParticleSystem s(nullptr);
    for (const Turb &c : turbs) {
        SCOPED_TRACE(c.amp.x());
        s.setTurbulence(c.amp);
        EXPECT_EQ(s.isTurbulenceOn(), c.on);
    }
    // Life variance 0 gives the expectancy; min = max splits always 3;
    // otherwise the draws of the generator from state 0.
    s.lifeExpect = 2.0f;
    s.lifeVariance = 0.0f;
    s.minSplits = s.maxSplits = 3.0f;
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(s.lifeExpectancy(0, false), 2.0f);
        EXPECT_EQ(s.childCount(0), 3);
    }
    // A new system draws from state 0 (each system has its own state; see
    // EverySystemDrawsItsOwnSequence).
    SOP_ParticleSystem r(nullptr);
    r.lifeExpect = 1.0f;
    r.lifeVariance = 0.5f;
    unsigned state = 0;
    for (int i = 0; i < 3; i++) {
        state = state * 1664525u + 1013904223u;
        const float u = float(state & 0x7FFFFFu) / 8388608.0f;
        EXPECT_FLOAT_EQ(r.lifeExpectancy(0, false), 1.0f + (2 * u - 1) * 0.5f) << i;
    }
}

// Split counts are trunc((max - min) * u + min), truncated towards zero, and
// draw from the same sequence as the lives (x * 1664525 + 1013904223 from
// state 0, u the low 23 bits over 2^23).
TEST_F(SOP_ParticleTest, SplitCountsTruncateTheDrawnRange)
{
    struct Case {
        const char *name;
        float min, max;
    } cases[] = {
        {"one to four", 1.0f, 4.0f},
        {"across zero", -2.5f, 1.5f},
        {"max below min", 5.0f, 2.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        SOP_ParticleSystem s(nullptr);
        s.setupAttributes(d);
        s.minSplits = c.min;
        s.maxSplits = c.max;
        s.lifeExpect = 10.0f;
        s.lifeVariance = 4.0f;
        unsigned x = 0;
        auto next = [&x]() {
            x = x * 1664525u + 1013904223u;
            return float(x & 0x7FFFFFu) / 8388608.0f;
        };
        for (int i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            const float u = next();
            EXPECT_EQ(s.childCount(0), int(std::trunc((c.max - c.min) * u + c.min)));
            EXPECT_FLOAT_EQ(s.lifeExpectancy(0, false), 10.0f + (2 * next() - 1) * 4.0f);
        }
    }
}

// Every particle node evaluates through the one index cache of the type:
// two nodes with different settings each hand their own values to their
// systems, whichever node filled the cache first.
TEST_F(SOP_ParticleTest, NodesSharingTheIndexCacheKeepTheirOwnValues)
{
    SOP_Particle *a = static_cast<SOP_Particle *>(make("particle"));
    SOP_Particle *b = static_cast<SOP_Particle *>(make("particle"));
    struct Setting {
        float a, b;
    } life = {5, 7}, period = {0.5f, 4}, mass = {2, 3}, windY = {1, -1};
    a->setFloat("life", life.a, 0, 0);
    b->setFloat("life", life.b, 0, 0);
    a->setFloat("period", period.a, 0, 0);
    b->setFloat("period", period.b, 0, 0);
    a->setFloat("mass", mass.a, 0, 0);
    b->setFloat("mass", mass.b, 0, 0);
    a->setFloat("wind", windY.a, 1, 0);
    b->setFloat("wind", windY.b, 1, 0);
    b->setInt("split", 5, 1, 0);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(a->updateParms(a->getSystem(), 0));
        ASSERT_TRUE(b->updateParms(b->getSystem(), 0));
        const SOP_ParticleSystem &sa = a->getSystem(), &sb = b->getSystem();
        EXPECT_EQ(sa.lifeExpect, life.a);
        EXPECT_EQ(sb.lifeExpect, life.b);
        EXPECT_FLOAT_EQ(sa.frequency, 1 / period.a);
        EXPECT_FLOAT_EQ(sb.frequency, 1 / period.b);
        EXPECT_EQ(sa.defaultMass, mass.a);
        EXPECT_EQ(sb.defaultMass, mass.b);
        EXPECT_EQ(sa.wind.y(), windY.a);
        EXPECT_EQ(sb.wind.y(), windY.b);
        EXPECT_EQ(sa.minSplits, 3);
        EXPECT_EQ(sa.maxSplits, 3);
        EXPECT_EQ(sb.maxSplits, 5);
    }
}

TEST_F(SOP_ParticleTest, NewbornsTakeTheSourceNormalAndCarriedAttributes)
{
    for (bool withNormal : {true, false}) {
        SCOPED_TRACE(withNormal ? "normal" : "no normal");
        auto src = stateSource(withNormal);
        GU_Detail out;
        SOP_ParticleSystem s(nullptr);
        s.setDetail(&out);
        s.setSource(src.get());
        s.setFlags(s.getFlags() | (GU_PART_ORDER_STOP << GU_PART_ORDER_SHIFT));
        s.addMass = true;
        s.defaultMass = 2.5f;
        s.setBirthValue(20.0f);
        s.defaultDrag = 0.0f;
        s.reset();
        s.cookToTime(0.0f, 0.1f, 0);
        ASSERT_EQ(s.getParticlePrimitive()->getNumLive(), 2);
        // "v", "life" and "id" of the source are not carried over; "Cd"
        // and "N" are, with the source's size and type.
        ASSERT_EQ(s.copyList().size(), withNormal ? 2u : 1u);
        const int cd = out.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(cd, 0);
        EXPECT_LT(out.findAttribute("id", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
        int i = 0;
        for (const GEO_Particle *p = s.getParticlePrimitive()->headLive(); p;
             p = p->next(), i++) {
            const GB_AttributeData &d = p->getPt()->getData();
            EXPECT_FLOAT_EQ(d.floatAt(cd)[0], 0.25f * float(i + 1));
            EXPECT_FLOAT_EQ(*d.floatAt(s.massOffset()), 2.5f);
            const float *v = d.floatAt(s.velocityOffset());
            EXPECT_EQ(v[1], withNormal ? float(i + 1) : 0.0f);
            EXPECT_EQ(v[0], 0.0f);
        }
    }
}

// The force on a particle without force geometry is (wind - v) * drag +
// mass * external; a split copies the parent's whole point and draws its
// velocity split + (1 - 2u) * variance per component in x, y, z order
// from the generator x * 1664525 + 1013904223.
TEST_F(SOP_ParticleTest, ForceAndSplitVelocityFollowTheSettings)
{
    auto src = stateSource(true);
    GU_Detail out;
    SOP_ParticleSystem s(nullptr);
    s.setDetail(&out);
    s.setSource(src.get());
    s.setFlags(s.getFlags() | (GU_PART_ORDER_STOP << GU_PART_ORDER_SHIFT));
    s.addMass = true;
    s.defaultMass = 2.5f;
    s.defaultDrag = 0.5f;
    s.setBirthValue(20.0f);
    s.reset();
    s.cookToTime(0.0f, 0.1f, 0);
    ASSERT_EQ(s.getParticlePrimitive()->getNumLive(), 2);
    GEO_Particle *first = s.getParticlePrimitive()->headLive();
    GEO_Point &a = *first->getPt();
    GEO_Point &b = *first->next()->getPt();
    float *v = a.getData().floatAt(s.velocityOffset());
    v[0] = 1;
    v[1] = -2;
    v[2] = 0.5f;
    s.wind = UT_Vector3(3, 0, -1);
    s.external = UT_Vector3(0, -4, 2);
    UT_Vector3 f(0, 0, 0);
    s.force(0.0f, a, f);
    const float want[3] = {(3 - 1) * 0.5f, (0 + 2) * 0.5f - 10, (-1 - 0.5f) * 0.5f + 5};
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(f(k), want[k]) << k;

    s.splitVelocity = UT_Vector3(1, 2, 3);
    s.splitVariance = UT_Vector3(0.5f, 0.25f, 2);
    unsigned x = s.randomState();
    float u[3];
    for (float &w : u) {
        x = x * 1664525u + 1013904223u;
        w = float(x & 0x7FFFFFu) / 8388608.0f;
    }
    s.initParticle(b, a, true);
    const float *bv = b.getData().floatAt(s.velocityOffset());
    EXPECT_FLOAT_EQ(bv[0], 1 + (1 - 2 * u[0]) * 0.5f);
    EXPECT_FLOAT_EQ(bv[1], 2 + (1 - 2 * u[1]) * 0.25f);
    EXPECT_FLOAT_EQ(bv[2], 3 + (1 - 2 * u[2]) * 2);
    EXPECT_EQ(*b.getData().floatAt(s.massOffset()), *a.getData().floatAt(s.massOffset()));
    const int cd = out.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    EXPECT_EQ(b.getData().floatAt(cd)[0], 0.25f);
}

// With turbulence on, the force gains the vector noise of the gradient
// generator (seeded with the system's seed) at position * frequency +
// time * wind, times the amplitude per component. The noise values come
// from tests/math/noise_ref.py, written from the generator's definition.
TEST_F(SOP_ParticleTest, TurbulenceAddsAmplitudeTimesNoiseAtTheScaledPoint)
{
    if (kvtest::runCommand("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with numpy not available";
    struct Case {
        int seed;
        float freq, t;
        UT_Vector3 wind, amp, pos;
    } cases[] = {
        {0, 1.0f, 0.0f, {0, 0, 0}, {1, 1, 1}, {0.3f, -1.2f, 2.7f}},
        {7, 0.5f, 0.25f, {1, 2, -3}, {2, -0.5f, 4}, {0.3f, -1.2f, 2.7f}},
        {-3, 2.5f, 1.5f, {0.5f, 0, 0.25f}, {0, 3, 0.01f}, {-4.4f, 0.9f, 10.1f}},
    };
    kvtest::ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        GU_Detail out;
        SOP_ParticleSystem s(nullptr);
        s.setDetail(&out);
        s.setupAttributes(out);
        GEO_Point *pt = out.appendPoint();
        pt->setPos(UT_Vector4(c.pos.x(), c.pos.y(), c.pos.z(), 1));
        s.setSeed(c.seed);
        s.frequency = c.freq;
        s.setTurbulence(c.amp);
        ASSERT_TRUE(s.isTurbulenceOn());
        // No drag and no mass: only the turbulence (and the wind times a
        // zero drag) acts.
        s.defaultDrag = 0.0f;
        s.defaultMass = 0.0f;
        s.wind = c.wind;
        UT_Vector3 f(0, 0, 0);
        s.force(c.t, *pt, f);

        const float q[3] = {c.pos.x() * c.freq + c.t * c.wind.x(),
                            c.pos.y() * c.freq + c.t * c.wind.y(),
                            c.pos.z() * c.freq + c.t * c.wind.z()};
        const std::string file = dir.file("q.txt");
        {
            std::ofstream o(file);
            char line[128];
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", q[0], q[1], q[2]);
            o << line;
        }
        std::string text;
        const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                                "/tests/math/noise_ref.py' " + std::to_string(c.seed) +
                                " 0 '" + file + "'";
        ASSERT_EQ(0, kvtest::runCommand(cmd, &text)) << cmd;
        std::istringstream in(text);
        std::string hex[4];
        ASSERT_TRUE(bool(in >> hex[0] >> hex[1] >> hex[2] >> hex[3]));
        for (int k = 0; k < 3; k++) {
            const unsigned bits = unsigned(std::stoul(hex[k + 1], nullptr, 16));
            float n;
            std::memcpy(&n, &bits, sizeof n);
            EXPECT_FLOAT_EQ(f(k), n * c.amp(k)) << k;
        }
    }
}

// Lives and split counts draw from a random state of each system, not one
// shared by every particle system of the process: a cook reads only its
// own node's state, so two particle operators of one synth neither shift
// each other's sequence by cooking nor restart it when one of them sets
// its attributes up again (which would make their particles depend on the
// order in which viewers happen to cook them).
TEST_F(SOP_ParticleTest, EverySystemDrawsItsOwnSequence)
{
    GU_Detail da, db;
    SOP_ParticleSystem a(nullptr), b(nullptr);
    a.setupAttributes(da);
    b.setupAttributes(db);
    unsigned x = 0;
    float u[6];
    for (float &w : u) {
        x = x * 1664525u + 1013904223u;
        w = float(x & 0x7FFFFFu) / 8388608.0f;
    }
    a.lifeExpect = b.lifeExpect = 1.0f;
    a.lifeVariance = b.lifeVariance = 0.5f;
    EXPECT_FLOAT_EQ(a.lifeExpectancy(0, false), 1 + (2 * u[0] - 1) * 0.5f);
    EXPECT_FLOAT_EQ(a.lifeExpectancy(0, false), 1 + (2 * u[1] - 1) * 0.5f);
    EXPECT_FLOAT_EQ(b.lifeExpectancy(0, false), 1 + (2 * u[0] - 1) * 0.5f);
    b.setupAttributes(db);
    EXPECT_FLOAT_EQ(a.lifeExpectancy(0, false), 1 + (2 * u[2] - 1) * 0.5f);
    // A system's own set-up does start its sequence over.
    a.setupAttributes(da);
    EXPECT_FLOAT_EQ(a.lifeExpectancy(0, false), 1 + (2 * u[0] - 1) * 0.5f);
}

// The particle project: a consolidated box bearing particles with a keyed
// birth rate under a downward external force.
class SOP_ParticleProjectTest : public kvtest::WiredTree {
protected:
    SOP_Particle *load(const std::string &extraParms = "")
    {
        const std::string project = dir.file("particle.kvn");
        {
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive({
                {"obj/geo1.init", "type = geo\n"},
                {"obj/geo1/box1.init", "type = box\n"},
                {"obj/geo1/box1.parm", "{\n    size\t( 2 2 2 )\n    consolidatepts\t( 1 )\n}\n"},
                {"obj/geo1/particle1.init", "type = particle\n"},
                {"obj/geo1/particle1.parm",
                 "{\n    external\t( 0 -1 0 )\n    drag\t( 0 )\n    jitter\t( 0 )\n" +
                     extraParms + "}\n"},
                {"obj/geo1/particle1.chn",
                 "{\n    channel birth\n    {\n      segment { length = 1 "
                 "value = 45 90 expr = linear() }\n    }\n}\n"},
                {"obj/geo1/particle1.def",
                 "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
            });
        }
        std::ostringstream out, err;
        director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err,
                                               1);
        auto *p = dynamic_cast<SOP_Particle *>(director->findNode("/obj/geo1/particle1"));
        EXPECT_NE(p, nullptr) << err.str();
        return p;
    }
    // Frames per second as the node's default Time Inc ("1/$FPS") reads
    // them.
    float fps(SOP_Particle *p) { return 1.0f / p->evalFloat("timeinc", 0, 0.0f); }
    // The live particles' positions in birth order.
    static std::vector<UT_Vector3> positions(GU_Detail *d)
    {
        std::vector<UT_Vector3> out;
        for (unsigned i = 0; d && i < d->numPrimitives(); i++) {
            if (d->primitive(i)->getTypeId() != GEOPRIMPART)
                continue;
            auto *part = static_cast<GEO_PrimPart *>(d->primitive(i));
            for (const GEO_Particle *p = part->headLive(); p; p = p->next())
                out.emplace_back(p->getPos().x(), p->getPos().y(), p->getPos().z());
        }
        return out;
    }
    kvtest::ScratchDir dir;
};

TEST_F(SOP_ParticleProjectTest, KeyedBirthsUnderGravityMatchTheReference)
{
    SOP_Particle *particle = load();
    ASSERT_NE(particle, nullptr);
    ASSERT_NE(particle->getChannel("birth"), nullptr);
    auto *box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
    ASSERT_NE(box, nullptr);
    OP_Context c0(0.0f);
    GU_Detail *src = box->getCookedGeo(c0);
    ASSERT_NE(src, nullptr);
    ASSERT_LT(src->findVelocityAttribute(GEO_POINT_DICT), 0);
    ASSERT_LT(src->findNormalAttribute(GEO_POINT_DICT), 0);
    const float rate = fps(particle);
    // Frames 1 and 12 (restart at 1, then continuing).
    const float times[] = {0.0f, 11.0f / rate};
    std::ostringstream in;
    in << "45 90 -1 " << 1.0f / rate << "\n";
    for (float t : times)
        in << "cook " << t << "\n";
    for (unsigned i = 0; i < src->numPoints(); i++) {
        const UT_Vector4 &p = src->point(i)->getPos();
        in << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    std::string out;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/particle_ref.py' < '" + dir.file("in.txt") +
                                     "'",
                                 &out),
              0);
    std::istringstream rs(out);
    for (float t : times) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *d = particle->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << particle->getErrorManager().getSeverity();
        const std::vector<UT_Vector3> got = positions(d);
        size_t count = 0;
        rs >> count;
        ASSERT_EQ(got.size(), count);
        ASSERT_GT(count, 0u);
        // Frame 12: births over eleven more steps wrap round the 8 points.
        if (t > 0) {
            EXPECT_GT(count, 8u);
        }
        for (size_t i = 0; i < count; i++) {
            float x, y, z;
            rs >> x >> y >> z;
            EXPECT_NEAR(got[i].x(), x, 1e-5) << i;
            EXPECT_NEAR(got[i].y(), y, 1e-5) << i;
            EXPECT_NEAR(got[i].z(), z, 1e-5) << i;
        }
    }
    EXPECT_EQ(particle->getResetCount(), 1);
}

TEST_F(SOP_ParticleProjectTest, RestartRules)
{
    SOP_Particle *particle = load();
    ASSERT_NE(particle, nullptr);
    const float step = 1.0f / fps(particle);
    auto cook = [&](float frame) {
        OP_Context ctx((frame - 1.0f) * step);
        return particle->getCookedGeo(ctx);
    };
    ASSERT_NE(cook(1), nullptr);
    EXPECT_EQ(particle->getResetCount(), 1);
    // Scrubbing forward continues; frame 1 again restarts ("$F==1").
    ASSERT_NE(cook(3), nullptr);
    ASSERT_NE(cook(6), nullptr);
    EXPECT_EQ(particle->getResetCount(), 1);
    const size_t atSix = positions(particle->getOutputDetail()).size();
    ASSERT_NE(cook(1), nullptr);
    EXPECT_EQ(particle->getResetCount(), 2);
    EXPECT_LT(positions(particle->getOutputDetail()).size(), atSix);
    // Wind takes effect without a restart; Behavior restarts.
    ASSERT_NE(cook(2), nullptr);
    particle->setFloat("wind", 1.0f, 0, 0);
    ASSERT_NE(cook(3), nullptr);
    EXPECT_EQ(particle->getResetCount(), 2);
    EXPECT_FLOAT_EQ(particle->getSystem().wind.x(), 1.0f);
    particle->setInt("behave", SOP_PARTICLE_MODIFY, 0, 0);
    ASSERT_NE(cook(4), nullptr);
    EXPECT_EQ(particle->getResetCount(), 3);
    EXPECT_TRUE(particle->getSystem().getFlags() & GU_PART_POINT_MODE);
    // The reset request starts over at the next cook.
    particle->resetSimulation();
    ASSERT_NE(cook(5), nullptr);
    EXPECT_EQ(particle->getResetCount(), 4);
}

// A source that recooks with other attributes (here its velocity taken
// away) and the same points does not restart: the offsets of what newborns
// copy from it are looked up again, so no stale offset reads past the
// source's point data.
TEST_F(SOP_ParticleProjectTest, RecookedSourceAttributesAreLookedUpAgain)
{
    SOP_Particle *particle = load();
    ASSERT_NE(particle, nullptr);
    std::ostringstream out, err;
    for (const char *line :
         {"opcf /obj/geo1", "opadd point point1", "opwire box1 -0 point1",
          "opwire point1 -0 particle1", "opparm point1 dovel 1 v 0 5 0"})
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
    ASSERT_EQ(err.str(), "");
    const float step = 1.0f / fps(particle);
    auto cook = [&](float frame) {
        OP_Context ctx((frame - 1.0f) * step);
        return particle->getCookedGeo(ctx);
    };
    auto newestVelocity = [&](GU_Detail *d) {
        const GEO_Particle *last = nullptr;
        for (unsigned i = 0; d && i < d->numPrimitives(); i++)
            if (d->primitive(i)->getTypeId() == GEOPRIMPART)
                for (const GEO_Particle *p =
                         static_cast<GEO_PrimPart *>(d->primitive(i))->headLive();
                     p; p = p->next())
                    last = p;
        const int v = d ? d->findVelocityAttribute(GEO_POINT_DICT) : -1;
        if (!last || v < 0)
            return UT_Vector3(-1, -1, -1);
        const float *f = last->getPt()->getData().floatAt(v);
        return UT_Vector3(f[0], f[1], f[2]);
    };
    ASSERT_NE(cook(1), nullptr);
    GU_Detail *d = cook(3);
    ASSERT_NE(d, nullptr);
    const int resets = particle->getResetCount();
    EXPECT_GE(particle->getSystem().sourceVelocityOffset(), 0);
    // The newest particle took the source's velocity, at most a step ago
    // (a step under the force of -1 takes less than 0.1 off it).
    UT_Vector3 v = newestVelocity(d);
    EXPECT_EQ(v.x(), 0.0f);
    EXPECT_NEAR(v.y(), 5.0f, 0.1f);
    director->getCommandManager()->execute("opparm point1 dovel 0", 0, &out, &err, 1);
    d = cook(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(particle->getResetCount(), resets);
    EXPECT_LT(particle->getSystem().sourceVelocityOffset(), 0);
    v = newestVelocity(d);
    EXPECT_EQ(v.x(), 0.0f);
    EXPECT_NEAR(v.y(), 0.0f, 0.1f);
}

// The flags word the system runs with, bit by bit from the menus and
// toggles (bit 0 Single point per particle, 1 Modify Source Geometry,
// 3 Remove Unused points, 4 Accurate Moves, 5 Jitter Births, 6 Add
// Particle ID, 7 Split on Contact, 8 Split on Death, 9 Bounce, 10 Stick,
// 11-12 Point Reuse), and the particle primitive's render settings set at
// every cook: type = Particle Type index, flag bit 0 always, bit 1 =
// Sphere Normals, size and blur as given.
TEST_F(SOP_ParticleProjectTest, FlagsWordAndRenderSettingsFollowTheParameters)
{
    const struct Case {
        const char *parms;
        int flags;
        int type;
        unsigned renderFlags;
        float size, blur;
    } cases[] = {
        {"    attractmode\t( 1 )\n    rmunused\t( 1 )\n    accurate\t( 1 )\n"
         "    jitter\t( 1 )\n    doid\t( 1 )\n    splittype\t( 2 )\n    hit\t( 2 )\n"
         "    ptreuse\t( 2 )\n    prtype\t( 3 )\n    prsize\t( 0.2 )\n    prblur\t( 0.5 )\n"
         "    prsphere\t( 0 )\n",
         0x1 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100 | 0x400 | (2 << 11), 3, 1u, 0.2f, 0.5f},
        {"    splittype\t( 1 )\n    hit\t( 1 )\n    ptreuse\t( 1 )\n    prtype\t( 5 )\n",
         0x80 | 0x200 | (1 << 11), 5, 3u, 0.05f, -1},
        {"    behave\t( 1 )\n", 0x2, 0, 3u, 0.05f, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.parms);
        SOP_Particle *particle = load(k.parms);
        ASSERT_NE(particle, nullptr);
        OP_Context c0(0.0f);
        GU_Detail *d = particle->getCookedGeo(c0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(particle->getSystem().getFlags() & 0x1FFB, k.flags);
        if (k.flags & 0x2)
            continue;
        GEO_PrimPart *part = nullptr;
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            if (d->primitive(i)->getTypeId() == GEOPRIMPART)
                part = static_cast<GEO_PrimPart *>(d->primitive(i));
        ASSERT_NE(part, nullptr);
        const GEO_PartRender &r = part->getRenderAttribs();
        EXPECT_EQ(r.type, k.type);
        EXPECT_EQ(r.flags, k.renderFlags);
        EXPECT_FLOAT_EQ(r.size, k.size);
        // -1: the default "1/$FPS".
        EXPECT_NEAR(r.blur, k.blur < 0 ? 1 / fps(particle) : k.blur, 1e-6);
        director->getCommandManager()->execute("opcf /", 0, nullptr, nullptr, 1);
        director->getCommandManager()->execute("oprm /obj/geo1", 0, nullptr, nullptr, 1);
    }
}

TEST_F(SOP_ParticleProjectTest, ZeroTimeIncStepsAtAThousandth)
{
    SOP_Particle *particle = load("    timeinc\t( 0 )\n");
    ASSERT_NE(particle, nullptr);
    OP_Context c0(0.0f);
    ASSERT_NE(particle->getCookedGeo(c0), nullptr);
    OP_Context c1(0.01f);
    ASSERT_NE(particle->getCookedGeo(c1), nullptr);
    // Eleven steps of 0.001 from 0: the time stands one step past 0.01.
    EXPECT_NEAR(particle->getSystem().getCurrentTime(), 0.011f, 1e-5);
}

TEST_F(SOP_ParticleProjectTest, SourceGroupNamingNothingIsAnError)
{
    SOP_Particle *particle = load("    sourceGrp\t( nosuchgroup )\n");
    ASSERT_NE(particle, nullptr);
    OP_Context c0(0.0f);
    EXPECT_EQ(particle->getCookedGeo(c0), nullptr);
    EXPECT_GE(particle->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0);
}

// A Source Group that stops matching while the simulation runs fails the
// step: the cook reports SOP error 2 and the simulation does not advance.
// The failed cook's data is discarded, so the next good cook starts over.
TEST_F(SOP_ParticleProjectTest, ASourceGroupThatStopsMatchingHoldsTheSimulation)
{
    SOP_Particle *particle = load();
    ASSERT_NE(particle, nullptr);
    const float step = 1.0f / fps(particle);
    OP_Context c1(0.0f), c2(step), c3(2 * step), c4(3 * step);
    ASSERT_NE(particle->getCookedGeo(c1), nullptr);
    ASSERT_NE(particle->getCookedGeo(c2), nullptr);
    const float before = particle->getSystem().getCurrentTime();
    ASSERT_GT(positions(particle->getOutputDetail()).size(), 0u);
    particle->setString(UT_String("nosuchgroup"), "sourceGrp", 0, 0.0f);
    EXPECT_EQ(particle->getCookedGeo(c3), nullptr);
    EXPECT_GE(particle->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0);
    EXPECT_EQ(particle->getSystem().getCurrentTime(), before);
    EXPECT_EQ(particle->getResetCount(), 1);
    particle->setString(UT_String(""), "sourceGrp", 0, 0.0f);
    ASSERT_NE(particle->getCookedGeo(c4), nullptr);
    EXPECT_EQ(particle->getResetCount(), 2);
}

} // namespace

namespace {

// The force operator's attributes on a metaball drive the particle force
// field: its radial and directional strengths against the formula of
// tests/gu/particle_ref.py at the leaf's density.
TEST_F(SOP_ParticleTest, ForceOperatorFieldsMatchTheirFormula)
{
    SOP_Node *ball = make("metaball");
    SOP_Node *force = make("force");
    force->setInput(0, ball);
    force->setInt("doradial", 1, 0, 0);
    force->setFloat("radial", 2.0f, 0, 0);
    force->setInt("doaxis", 1, 0, 0);
    force->setFloat("axial", 0.5f, 0, 0);
    force->setFloat("vortex", 1.5f, 0, 0);
    force->setFloat("spiral", -0.75f, 0, 0);
    GU_Detail *geo = force->getCookedGeo(ctx);
    ASSERT_NE(geo, nullptr) << errors(force);
    ASSERT_GE(geo->numPrimitives(), 1u);
    GU_ParticleForceSource src;
    src.setGeometry(geo);
    ASSERT_TRUE(src.primOffsets().any);
    const GEO_Primitive *prim = geo->primitive(0);
    const UT_Vector4 &c = prim->getVertex(0).getPos();
    const float *dir = prim->getData().floatAt(src.primOffsets().dir);
    const float radial = *prim->getData().floatAt(src.primOffsets().radial);
    const float edge = *prim->getData().floatAt(src.primOffsets().edge);
    const float vortex = *prim->getData().floatAt(src.primOffsets().vortex);
    const float spiral = *prim->getData().floatAt(src.primOffsets().spiral);
    const UT_Vector3 P(c.x() + 0.3f, c.y() + 0.2f, c.z() - 0.1f);
    const float density = prim->castToMetaPrim()->getDensity()->density(P);
    ASSERT_GT(density, 0.0f);
    std::ostringstream in;
    in << "metaforce " << P.x() << " " << P.y() << " " << P.z() << " " << c.x() << " " << c.y()
       << " " << c.z() << " " << density << " " << radial << " " << edge << " " << vortex << " "
       << spiral << " " << dir[0] << " " << dir[1] << " " << dir[2] << "\n";
    kvtest::ScratchDir dir2;
    ASSERT_TRUE(kvtest::writeFile(dir2.file("in.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/particle_ref.py' < '" + dir2.file("in.txt") +
                                     "'",
                                 &out),
              0);
    std::istringstream rs(out);
    double ref[3] = {0, 0, 0};
    rs >> ref[0] >> ref[1] >> ref[2];
    ASSERT_TRUE(rs);
    GEO_Point particle;
    particle.setPos(UT_Vector4(P, 1));
    UT_Vector3 f;
    src.getForce(particle, f, 0, 0);
    EXPECT_NE(f.length2(), 0.0);
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(f(a), ref[a], 1e-5) << a;
}

} // namespace

namespace {

// Accurate Moves re-fetches the source at every step; a Source Group
// restricts births to its points, continuing in order across cooks.
TEST_F(SOP_ParticleProjectTest, AccurateMovesBearFromTheSourceGroupOnly)
{
    SOP_Particle *particle =
        load("    accurate\t( 1 )\n    sourceGrp\t( \"1 3\" )\n    external\t( 0 0 0 )\n");
    ASSERT_NE(particle, nullptr);
    auto *box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
    ASSERT_NE(box, nullptr);
    OP_Context c0(0.0f);
    GU_Detail *src = box->getCookedGeo(c0);
    ASSERT_NE(src, nullptr);
    const float step = 1.0f / fps(particle);
    std::vector<UT_Vector3> got;
    for (int frame = 1; frame <= 4; frame++) {
        OP_Context ctx(float(frame - 1) * step);
        GU_Detail *d = particle->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << frame;
        got = positions(d);
        // The source is re-locked at every step's time; each cook still
        // gives back every lock it took, so none is left behind.
        EXPECT_EQ(box->getLockCount(), 0) << frame;
    }
    EXPECT_EQ(particle->getResetCount(), 1);
    ASSERT_GT(got.size(), 2u);
    // Without forces the particles stay where they were born: points 1
    // and 3 in turn.
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &p = src->point(i % 2 ? 3u : 1u)->getPos();
        EXPECT_FLOAT_EQ(got[i].x(), p.x());
        EXPECT_FLOAT_EQ(got[i].y(), p.y());
        EXPECT_FLOAT_EQ(got[i].z(), p.z());
    }
}

} // namespace

namespace {

// Connecting and disconnecting the collision input start over; a source
// that only cooks again does not.
// A failed input ends the cook with the locks it took already given back:
// a lock another reader holds on the working input stays held.
TEST_F(SOP_ParticleTest, FailedInputLeavesOtherReadersLocks)
{
    soptest::TestGeo *source = geo(4);
    soptest::TestGeo *broken = geo(3);
    broken->fail = true;
    SOP_Node *particle = make("particle");
    particle->setInput(0, source);
    particle->setInput(1, broken);
    OP_Context c0(0.0f);
    ASSERT_NE(source->getCookedGeo(c0), nullptr);
    source->setLockCount(1);
    EXPECT_EQ(particle->getCookedGeo(c0), nullptr);
    EXPECT_EQ(source->getLockCount(), 1);
    EXPECT_EQ(broken->getLockCount(), 0);
    source->setLockCount(0);
}

// A cook that fails (here on an input with an error) starts the
// simulation over at the next cook, and so does discarded cooked data;
// cooks between them continue.
TEST_F(SOP_ParticleTest, AFailedCookAndDiscardedDataStartOver)
{
    soptest::TestGeo *source = geo(4);
    soptest::TestGeo *collision = geo(3);
    auto *particle = static_cast<SOP_Particle *>(make("particle"));
    particle->setInput(0, source);
    particle->setInput(1, collision);
    enum Before { NOTHING, BREAK, MEND, DISCARD };
    struct Step {
        Before before;
        bool cooks;
        int resets;
    } steps[] = {
        {NOTHING, true, 1}, {NOTHING, true, 1}, {BREAK, false, 1},
        {MEND, true, 2},    {NOTHING, true, 2}, {DISCARD, true, 3},
        {NOTHING, true, 3},
    };
    int k = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(k);
        if (s.before == BREAK || s.before == MEND) {
            collision->fail = s.before == BREAK;
            collision->touch();
        } else if (s.before == DISCARD) {
            particle->destroyCookedData();
        }
        // Away from frame 1, where the default Reset restarts every cook.
        OP_Context ctx(0.1f * float(++k));
        EXPECT_EQ(particle->getCookedGeo(ctx) != nullptr, s.cooks);
        EXPECT_EQ(particle->getResetCount(), s.resets);
    }
}

TEST_F(SOP_ParticleProjectTest, CollisionInputChangesRestart)
{
    SOP_Particle *particle = load();
    ASSERT_NE(particle, nullptr);
    auto *box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
    ASSERT_NE(box, nullptr);
    const float step = 1.0f / fps(particle);
    auto cook = [&](int frame) {
        OP_Context ctx(float(frame - 1) * step);
        return particle->getCookedGeo(ctx) != nullptr;
    };
    ASSERT_TRUE(cook(1));
    ASSERT_TRUE(cook(2));
    EXPECT_EQ(particle->getResetCount(), 1);
    // The source cooks again with new values but the same points.
    box->setFloat("size", 3.0f, 0, 0);
    ASSERT_TRUE(cook(3));
    EXPECT_EQ(particle->getResetCount(), 1);
    particle->setInput(1, box);
    ASSERT_TRUE(cook(4));
    EXPECT_EQ(particle->getResetCount(), 2);
    ASSERT_TRUE(cook(5));
    EXPECT_EQ(particle->getResetCount(), 2);
    particle->setInput(1, nullptr);
    ASSERT_TRUE(cook(6));
    EXPECT_EQ(particle->getResetCount(), 3);
}

} // namespace
