// The spring operator in a project loaded through the director: its
// parameter layout, the simulation against a Python transcription
// (tests/sop/spring_ref.py) at two frames with an animated force, and the
// restarts, continuations, fixed points and bounds of the node state.

#include "op/OP_OperatorType.h"
#include "sop/SOP_Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "sop/SOP_Table.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/support/KvTestSupport.h"

namespace {

using soppacktest::Members;

const char *const theParms =
    "{\n    timeinc\t( 0.05 )\n    springk\t( 40 )\n    tension\t( 1.25 )\n"
    "    wind\t( 0.5 0 0 )\n    drag\t( 0.8 )\n    domass\t( 1 )\n    mass\t( 2 )\n"
    "    fixed\t( \"0 2\" )\n    limitneg\t( -10 -0.3 -10 )\n"
    "    limitpos\t( 10 10 10 )\n    gaintan\t( 0.9 )\n    gainnorm\t( 0.5 )\n}\n";

class SOP_SpringTest : public soppacktest::ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        loadSpring(withFloor());
    }
    virtual bool withFloor() const { return false; }
    virtual bool withGroup() const { return false; }
    // The grid under the spring operator; with a floor, a wide grid at
    // y = -0.2 (above the lower limit plane) is its collision input.
    void loadSpring(bool floor)
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm",
             "{\n    orient\t( 2 )\n    size\t( 2 1.5 )\n    rows\t( 4 )\n    cols\t( 3 )\n}\n"},
            {"obj/geo1/spring1.init", "type = spring\n"},
            {"obj/geo1/spring1.parm", theParms},
            // The external force's y falls from -2 to -10 over a second.
            {"obj/geo1/spring1.chn",
             "{\n    channel externaly\n    {\n      segment { length = 1 value = -2 -10 "
             "expr = linear() }\n    }\n}\n"},
            {"obj/geo1/spring1.def", std::string("inputs\n{\n0\t") +
                                         (withGroup() ? "group1" : "grid1") + "\n" +
                                         (floor ? "1\tfloor\n" : "") +
                                         "}\nflags = display on\nend\n"},
        };
        if (withGroup()) {
            // Group "g" holds point 1 before time 0.12 and point 3 after.
            m.push_back({"obj/geo1/group1.init", "type = group\n"});
            m.push_back({"obj/geo1/group1.parm",
                         "{\n    crname\t( g )\n    entity\t( 1 )\n    enable\t( 1 )\n    pattern\t( \"`if($T<0.12,1,3)`\" )\n}\n"});
            m.push_back({"obj/geo1/group1.def",
                         "inputs\n{\n0\tgrid1\n}\nend\n"});
        }
        if (floor) {
            m.push_back({"obj/geo1/floor.init", "type = grid\n"});
            m.push_back({"obj/geo1/floor.parm",
                         "{\n    orient\t( 2 )\n    size\t( 10 10 )\n    t\t( 0 -0.2 0 )\n"
                         "    rows\t( 3 )\n    cols\t( 3 )\n}\n"});
        }
        load(m);
    }
    SOP_Spring *spring() { return dynamic_cast<SOP_Spring *>(sop("/obj/geo1/spring1")); }
    void run(const std::string &command)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(command.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << command;
    }
    static std::vector<UT_Vector3> positions(const GU_Detail &d)
    {
        std::vector<UT_Vector3> out;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            out.emplace_back(p.x(), p.y(), p.z());
        }
        return out;
    }
    // The reference's positions after each cook time.
    std::vector<std::vector<UT_Vector3>> reference(const GU_Detail &src,
                                                   const std::vector<float> &times,
                                                   float preroll = 0.0f)
    {
        std::ostringstream in;
        in.precision(9);
        for (const UT_Vector3 &p : positions(src))
            in << "point " << p.x() << " " << p.y() << " " << p.z() << "\n";
        for (unsigned i = 0; i < src.numPrimitives(); i++) {
            const GEO_Primitive *prim = src.primitive(i);
            if (const auto *hull = dynamic_cast<const GEO_Hull *>(prim)) {
                in << "hull " << hull->getNumRows() << " " << hull->getNumCols() << " "
                   << hull->isWrappedU() << " " << hull->isWrappedV();
                for (unsigned r = 0; r < hull->getNumRows(); r++)
                    for (unsigned c = 0; c < hull->getNumCols(); c++)
                        in << " " << hull->getVertex(r, c).getPt()->getNum();
                in << "\n";
            } else if (const auto *face = dynamic_cast<const GEO_Face *>(prim)) {
                in << "face " << face->isClosed();
                for (int v = 0; v < face->getVertexCount(); v++)
                    in << " " << face->getVertex(unsigned(v)).getPt()->getNum();
                in << "\n";
            }
        }
        in << "parms 0.05 40 1.25 0 2 0.8\nwind 0.5 0 0\nexternal 0 -2 0 -8\n"
           << "limits -10 -0.3 -10 10 10 10 0.9 0.5\nfixed 0 2\n"
           << "preroll " << preroll << "\n";
        for (float t : times)
            in << "cook " << t << "\n";
        std::vector<std::vector<UT_Vector3>> out;
        kvtest::ScratchDir dir;
        std::string text;
        if (!kvtest::writeFile(dir.file("in.txt"), in.str()) ||
            kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                   "/tests/sop/spring_ref.py' '" + dir.file("in.txt") + "'",
                               &text) != 0)
            return out;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, 5, "cook ") == 0) {
                out.emplace_back();
                continue;
            }
            std::istringstream w(line);
            float x, y, z;
            if (w >> x >> y >> z && !out.empty())
                out.back().emplace_back(x, y, z);
        }
        return out;
    }
    static void expectPositions(const std::vector<UT_Vector3> &got,
                                const std::vector<UT_Vector3> &want, float tol)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(got[i](a), want[i](a), tol) << "point " << i << " axis " << a;
    }
};

TEST_F(SOP_SpringTest, ParameterLayout)
{
    const std::vector<std::string> want = {
        "stdswitcher|0x409|4|5,5,10,5||",
        "timestart|0x202|1|0||",
        "timepreroll|0x202|1|0||",
        "timeinc|0x202|1|0.0333333||",
        "accurate|0x101|1|0||",
        "attractmode|0x1|1|0||all,single",
        "external|0x212|3|0,0,0||",
        "wind|0x212|3|0,0,0||",
        "turb|0x212|3|0,0,0||",
        "period|0x202|1|1|h0.001..s5|",
        "seed|0x302|1|1||",
        "fixed|0x3|1|||*",
        "revertfixed|0x101|1|1||",
        "copygroups|0x101|1|0||",
        "domass|0x101|1|0||",
        "mass|0x202|1|1|h0.001..s5|",
        "dodrag|0x101|1|0||",
        "drag|0x202|1|1|s0..s5|",
        "springbehavior|0x1|1|0||hooke,normalize",
        "springk|0x202|1|30|s0.001..s100|",
        "tension|0x202|1|1|h0.001..s5|",
        "limitpos|0x212|3|1000,1000,1000||",
        "limitneg|0x212|3|-1000,-1000,-1000||",
        "hit|0x1|1|0||bounce,stick",
        "gaintan|0x202|1|1|s0..s5|",
        "gainnorm|0x202|1|1|s0..s5|",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetSpringTemplates());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(want[i]);
        EXPECT_EQ(got[i], want[i]);
    }
    // The Time Inc default is the frame length expression.
    const PRM_Template *t = SOPgetSpringTemplates();
    ASSERT_NE(t[3].getDefault(0)->getString(), nullptr);
    EXPECT_STREQ(t[3].getDefault(0)->getString(), "1/$FPS");
    OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("spring");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 3);
}

TEST_F(SOP_SpringTest, SimulationMatchesTheReferenceAtTwoFrames)
{
    SOP_Spring *s = spring();
    ASSERT_NE(s, nullptr) << loadErrors.str();
    GU_Detail *src = cook("/obj/geo1/grid1", 0.0f);
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(src->numPoints(), 12u);
    const std::vector<float> times = {0.0f, 0.5f};
    const auto want = reference(*src, times);
    ASSERT_EQ(want.size(), 2u);
    for (size_t i = 0; i < times.size(); i++) {
        SCOPED_TRACE(times[i]);
        GU_Detail *d = cook("/obj/geo1/spring1", times[i]);
        ASSERT_NE(d, nullptr) << errorsOf(s);
        expectPositions(positions(*d), want[i], 2e-3f);
    }
    // The mesh makes 17 spring pairs; the fixed points stayed, the others
    // fell onto the lower limit plane and slid with the wind.
    EXPECT_EQ(s->system().network().springCount(), 34);
    GU_Detail *d = cook("/obj/geo1/spring1", 0.5f);
    const std::vector<UT_Vector3> srcPos = positions(*src), got = positions(*d);
    EXPECT_EQ(got[0], srcPos[0]);
    EXPECT_EQ(got[2], srcPos[2]);
    EXPECT_LT(got[11].y(), -0.1f);
    EXPECT_GE(got[11].y(), -0.3f);
}

TEST_F(SOP_SpringTest, RestartsAndContinuations)
{
    SOP_Spring *s = spring();
    ASSERT_NE(s, nullptr) << loadErrors.str();
    GU_Detail *src = cook("/obj/geo1/grid1", 0.0f);
    ASSERT_NE(src, nullptr);
    const std::vector<UT_Vector3> srcPos = positions(*src);
    const auto want = reference(*src, {0.0f, 0.25f, 0.1f});
    ASSERT_EQ(want.size(), 3u);

    // Start Time restarts: back at 0 the output is the source again.
    ASSERT_NE(cook("/obj/geo1/spring1", 0.0f), nullptr);
    const int restarts = s->restartCount();
    GU_Detail *d = cook("/obj/geo1/spring1", 0.25f);
    expectPositions(positions(*d), want[1], 2e-3f);
    EXPECT_EQ(s->restartCount(), restarts);
    // Going back in time continues with one step at the earlier time.
    const int steps = s->system().stepCount();
    d = cook("/obj/geo1/spring1", 0.1f);
    EXPECT_EQ(s->system().stepCount(), steps + 1);
    EXPECT_EQ(s->restartCount(), restarts);
    expectPositions(positions(*d), want[2], 2e-3f);
    d = cook("/obj/geo1/spring1", 0.0f);
    EXPECT_EQ(s->restartCount(), restarts + 1);
    expectPositions(positions(*d), srcPos, 0.0f);

    // A point fixed after it moved returns to its source position; without
    // Fixed Points go to Source Positions it stays where it is.
    d = cook("/obj/geo1/spring1", 0.25f);
    const UT_Vector3 moved = positions(*d)[5];
    ASSERT_NE(moved, srcPos[5]);
    run("opparm /obj/geo1/spring1 revertfixed 0 fixed '0 2 5'");
    d = cook("/obj/geo1/spring1", 0.3f);
    EXPECT_EQ(positions(*d)[5], moved);
    run("opparm /obj/geo1/spring1 revertfixed 1");
    d = cook("/obj/geo1/spring1", 0.35f);
    EXPECT_EQ(positions(*d)[5], srcPos[5]);
    EXPECT_EQ(s->restartCount(), restarts + 1);
    run("opparm /obj/geo1/spring1 fixed '0 2'");

    // A source with another point count restarts at the next cook; a
    // source that only moves does not.
    cook("/obj/geo1/spring1", 0.1f);
    run("opparm /obj/geo1/grid1 size ( 2.2 1.5 )");
    cook("/obj/geo1/spring1", 0.15f);
    EXPECT_EQ(s->restartCount(), restarts + 1);
    run("opparm /obj/geo1/grid1 rows 5");
    d = cook("/obj/geo1/spring1", 0.2f);
    EXPECT_EQ(s->restartCount(), restarts + 2);
    EXPECT_EQ(d->numPoints(), 15u);

    // A reset request restarts unless the node is locked.
    s->resetSimulation();
    cook("/obj/geo1/spring1", 0.25f);
    EXPECT_EQ(s->restartCount(), restarts + 3);
}

// A cook at the Start Time restarts every time, running the preroll before
// it; the start of the global range restarts too, whatever the Start Time.
TEST_F(SOP_SpringTest, StartTimeWithPrerollAndTheGlobalStartRestart)
{
    SOP_Spring *s = spring();
    ASSERT_NE(s, nullptr) << loadErrors.str();
    GU_Detail *src = cook("/obj/geo1/grid1", 0.0f);
    ASSERT_NE(src, nullptr);
    const auto want = reference(*src, {0.5f}, 0.25f);
    ASSERT_EQ(want.size(), 1u);

    run("opparm /obj/geo1/spring1 timestart 0.5 timepreroll 0.25");
    for (float t : {0.5f, 0.7f, 0.5f}) {
        SCOPED_TRACE(t);
        const int restarts = s->restartCount();
        GU_Detail *d = cook("/obj/geo1/spring1", t);
        ASSERT_NE(d, nullptr) << errorsOf(s);
        if (t == 0.5f) {
            EXPECT_EQ(s->restartCount(), restarts + 1);
            expectPositions(positions(*d), want[0], 2e-3f);
        } else {
            EXPECT_EQ(s->restartCount(), restarts);
        }
    }

    // The global range starts at time 0 (frame 1), then at time 1.
    run("opparm /obj/geo1/spring1 timestart 5 timepreroll 0");
    const struct {
        const char *range; // a time range for tset, or "" to keep it
        float time;
        bool restarts;
    } cases[] = {
        {"", 0.25f, false}, {"", 0.0f, true},     {"1 5", 0.25f, false},
        {"", 0.0f, false},  {"", 1.0f, true},     {"", 1.2f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.range) + " at " + std::to_string(c.time));
        if (*c.range)
            run(std::string("tset ") + c.range);
        const int restarts = s->restartCount();
        ASSERT_NE(cook("/obj/geo1/spring1", c.time), nullptr) << errorsOf(s);
        EXPECT_EQ(s->restartCount(), restarts + (c.restarts ? 1 : 0));
    }
}

TEST_F(SOP_SpringTest, BoundsAndErrors)
{
    SOP_Spring *s = spring();
    ASSERT_NE(s, nullptr) << loadErrors.str();
    struct Case {
        const char *what;
        const char *parms;
        float time;
        const char *message; // in the node's messages, or "" for none
        bool fails;
    };
    const Case cases[] = {
        // Stepping is capped per cook: a jump of 10^6 steps run in one cook
        // would hold the frame for as long as a synth's time asks.
        {"a far jump skips ahead with a warning", "timeinc 0.001", 1000.0f,
         "skipped ahead", false},
        {"a step of zero becomes 0.001", "timeinc 0", 0.01f, "", false},
        {"a pattern that names no group", "fixed nosuchgroup", 0.1f,
         "Invalid group (nosuchgroup)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string("opparm /obj/geo1/spring1 ") + c.parms);
        if (!c.fails) {
            ASSERT_NE(cook("/obj/geo1/spring1", 0.0f), nullptr);
        }
        const int steps = s->system().stepCount();
        GU_Detail *d = cook("/obj/geo1/spring1", c.time);
        const std::string messages = errorsOf(s);
        if (c.fails) {
            EXPECT_EQ(d, nullptr);
        } else {
            ASSERT_NE(d, nullptr) << messages;
            for (const UT_Vector3 &p : positions(*d))
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) &&
                            std::isfinite(p.z()));
        }
        if (*c.message) {
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        }
        if (std::string(c.parms) == "timeinc 0") {
            EXPECT_NEAR(s->system().stepCount() - steps, 10, 1);
        }
        if (std::string(c.parms) == "timeinc 0.001") {
            EXPECT_LE(s->system().stepCount() - steps, int(SOP_SPRING_MAX_STEPS));
        }
        run("opparm /obj/geo1/spring1 timeinc 0.05 fixed \"0 2\"");
    }
}

class SOP_SpringFloorTest : public SOP_SpringTest {
protected:
    bool withFloor() const override { return true; }
};

TEST_F(SOP_SpringFloorTest, CollisionGeometryStopsOrBouncesThePoints)
{
    SOP_Spring *s = spring();
    ASSERT_NE(s, nullptr) << loadErrors.str();
    struct Case {
        const char *what;
        const char *parms;
        bool stick;
    };
    const Case cases[] = {
        {"stick", "hit stick accurate 0", true},
        {"stick, re-reading the inputs every step", "hit stick accurate 1", true},
        {"bounce", "hit bounce accurate 0", false},
    };
    std::vector<UT_Vector3> stuckAt;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string("opparm /obj/geo1/spring1 ") + c.parms);
        ASSERT_NE(cook("/obj/geo1/spring1", 0.0f), nullptr) << errorsOf(s);
        GU_Detail *d = cook("/obj/geo1/spring1", 1.0f);
        ASSERT_NE(d, nullptr) << errorsOf(s);
        const std::vector<UT_Vector3> got = positions(*d);
        int stuck = 0;
        for (size_t i = 0; i < got.size(); i++) {
            if (i == 0 || i == 2)
                continue; // fixed
            // Nothing passes through the floor.
            EXPECT_GE(got[i].y(), -0.2f - 1e-4f) << i;
            stuck += s->system().isStuck(int(i));
        }
        if (c.stick) {
            EXPECT_EQ(stuck, 10);
            if (stuckAt.empty())
                stuckAt = got;
            else
                expectPositions(got, stuckAt, 1e-5f);
            // Stuck points stay where they met the floor.
            d = cook("/obj/geo1/spring1", 1.5f);
            expectPositions(positions(*d), got, 0.0f);
        } else {
            EXPECT_EQ(stuck, 0);
        }
    }
}

// Copy Groups from Source with a Fixed Points pattern that changes within a
// cook's run: the groups are copied from the source as it is at the step
// where the pattern changed, not as it was read for the cook time.
class SOP_SpringGroupTest : public SOP_SpringTest {
protected:
    bool withGroup() const override { return true; }
};

TEST_F(SOP_SpringGroupTest, GroupsCopiedInAStepComeFromTheSourceAtThatStep)
{
    SOP_Spring *s = spring();
    ASSERT_NE(s, nullptr) << loadErrors.str();
    GU_Detail *src = cook("/obj/geo1/grid1", 0.0f);
    ASSERT_NE(src, nullptr);
    const std::vector<UT_Vector3> srcPos = positions(*src);
    // "g 0" before time 0.07, "g 2" after.
    run("opparm /obj/geo1/spring1 copygroups 1 fixed 'g `if($T<0.07,0,2)`'");
    ASSERT_NE(cook("/obj/geo1/spring1", 0.0f), nullptr) << errorsOf(s);
    // The cook at 0.25 steps at 0.05 (pattern "g 0"), 0.10 ("g 2"), then
    // 0.15 .. 0.25 without a change: the group is copied at 0.10, when it
    // holds point 1, so points 1 and 2 stay fixed and point 3 falls.
    GU_Detail *d = cook("/obj/geo1/spring1", 0.25f);
    ASSERT_NE(d, nullptr) << errorsOf(s);
    const GB_PointGroup *g = d->pointGroups().find("g");
    ASSERT_NE(g, nullptr);
    std::vector<unsigned> members;
    for (unsigned i = 0; i < d->numPoints(); i++)
        if (g->contains(d->point(i)))
            members.push_back(i);
    EXPECT_EQ(members, std::vector<unsigned>({1}));
    const std::vector<UT_Vector3> got = positions(*d);
    EXPECT_EQ(got[1], srcPos[1]);
    EXPECT_EQ(got[2], srcPos[2]);
    EXPECT_NE(got[3], srcPos[3]);
}

} // namespace
