// Clay: its parameter layout, and a project loaded through the director
// with one clay node per displacement source over a five-point line, cooked
// at two frames with an animated distance.
#include "sop/SOP_Clay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopLayout.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

// Every template is flattened to one string and compared with a hand-written row, so a changed
// token, type, size, default, range or menu shows up as a single readable mismatch. Order counts
// too, because row i is compared with template i.
TEST(SOP_ClayLayoutTest, ParameterLayout)
{
    const std::string trs = "srt,str,rst,rts,tsr,trs";
    const std::string rot = "xyz,xzy,yxz,yzx,zxy,zyx";
    // A row reads token, type in hex, vector size, defaults, range and menu tokens, split by bars.
    // A switcher's defaults are the lengths of its pages: "4,4" covers the eight rows from u to
    // vsharp, and "6,3,1,1" covers the eleven from xOrd to uvsnap. Adding a parameter to a page
    // therefore means changing its switcher's row as well.
    const std::vector<std::string> want = {
        "group|0x3|1|||*",
        "uwarp|0x101|1|1||",
        "vwarp|0x101|1|1||",
        "uvswitcher|0x401|2|4,4||",
        "u|0x202|1|0|h0..h1|",
        "uusebias|0x101|1|0||",
        "ubias|0x202|1|0.5|h0..h1|",
        "usharp|0x202|1|0|h0..h1|",
        "v|0x202|1|0|h0..h1|",
        "vusebias|0x101|1|0||",
        "vbias|0x202|1|0.5|h0..h1|",
        "vsharp|0x202|1|0|h0..h1|",
        "stdswitcher|0x20000401|4|6,3,1,1||",
        "xOrd|0x1|1|0||" + trs,
        "rOrd|0x1|1|0||" + rot,
        "t|0x212|3|0,0,0||",
        "r|0x212|3|0,0,0||",
        "s|0x212|3|1,1,1||",
        "p|0x212|3|0,0,0||",
        "dist|0x202|1|1|s-10..s10|",
        "normal|0x101|1|1||",
        "dir|0x612|3|0,0,1||",
        "coord|0x212|3|0,0,0||",
        "uvsnap|0x202|2|0,0|h0..h1|",
    };
    // The export levels: "Deform along U" 2, the two bias toggles 1.
    const PRM_Template *t = SOPgetClayTemplates();
    // Indices 1, 5 and 9 are uwarp, uusebias and vusebias in the rows above, and 24 is the number
    // of those rows. Inserting a parameter shifts all of these numbers.
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(t[i].getExtendedType(), i == 1 ? 2 : i == 5 || i == 9 ? 1 : 0) << i;
    std::vector<std::string> got = soppacktest::describeAll(SOPgetClayTemplates());
    // The sizes must agree before the loop, which indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        std::string w = want[i];
        EXPECT_EQ(got[i], w);
    }
}

namespace {

// Tests call load once with all the archive members they need, then cook nodes by name. load
// itself asserts nothing: a project that failed to load shows up later as a null result from cook,
// with the command's messages waiting in err.
class SOP_ClayProjectTest : public kvtest::WiredTree {
protected:
    // Writes the members as a project and loads it through the director.
    void load(const std::vector<std::pair<std::string, std::string>> &members)
    {
        // The counter gives each load in a test its own file name, clay1.kvn, then clay2.kvn.
        const std::string project = dir.file("clay" + std::to_string(++loads) + ".kvn");
        {
            // The inner scope closes the stream, so the whole archive is on disk before kvnread
            // opens it.
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive(members);
        }
        std::ostringstream out;
        director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err,
                                               1);
    }
    // Null has two meanings here: no geometry operator of that name under /obj/geo1, or a cook
    // that failed. A test that expects null has to look the node up itself to tell them apart. The
    // time t is in seconds.
    GU_Detail *cook(const std::string &name, float t = 0)
    {
        auto *sop = dynamic_cast<SOP_Node *>(director->findNode(("/obj/geo1/" + name).c_str()));
        if (!sop)
            return nullptr;
        OP_Context ctx(t);
        return sop->getCookedGeo(ctx);
    }
    kvtest::ScratchDir dir;
    // Collects the error text of the load commands so that later assertions can print it.
    std::ostringstream err;
    int loads = 0;
};

// Every point of g where it is in in.
void expectSamePoints(const GU_Detail &g, const GU_Detail &in)
{
    // Stops the helper on a count mismatch, because the loop indexes both details by the count of
    // g. It returns from the helper only, and the calling test goes on.
    ASSERT_EQ(g.numPoints(), in.numPoints());
    for (unsigned i = 0; i < g.numPoints(); i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &a = g.point(i)->getPos();
        const UT_Vector4 &b = in.point(i)->getPos();
        // Exact comparison on purpose: a point that was not warped must keep its very bits, not
        // merely land close.
        EXPECT_EQ(a.x(), b.x());
        EXPECT_EQ(a.y(), b.y());
        EXPECT_EQ(a.z(), b.z());
    }
}

// Empty parms still give a well-formed block, "{" and "}" on lines of their own, which is how the
// "defaults" node gets a parameter file that sets nothing.
std::string
parmBlock(const std::string &parms)
{
    return "{\n" + parms + "}\n";
}

} // namespace

// All five clay nodes hang off the same line and are loaded once, then cooked at t = 0 and t =
// 0.5. The second pass reuses the loaded nodes, so it also shows that the animated one follows
// time and the others stay put.
TEST_F(SOP_ClayProjectTest, SourcesMoveThePointAtUCookedAtTwoFrames)
{
    // The line runs from (0, 0, 0) to (4, 0, 0) in five points; u = 0 pulls
    // its first point. "dist" is keyed from 1 at frame 0 to 3 at t = 1.
    const char *distChannel =
        "{\n    channel dist\n    {\n      segment { length = 1 "
        "value = 1 3 expr = linear() }\n    }\n}\n";
    // The name serves as the archive path and later as the key for cook, so it must match an entry
    // of wants below. animated adds the channel file that keys "dist".
    struct Node {
        const char *name;
        std::string parms;
        bool animated;
    } nodes[] = {
        {"defaults", "", false},
        {"vector", "    stdswitcher\t( 1 )\n    normal\t( 0 )\n    dir\t( 0 0 2 )\n", true},
        {"point", "    stdswitcher\t( 2 )\n    coord\t( 1 2 3 )\n", false},
        {"nowarp",
         "    stdswitcher\t( 2 )\n    coord\t( 1 2 3 )\n    uwarp\t( 0 )\n    vwarp\t( 0 )\n",
         false},
        {"matrix", "    t\t( 0 5 0 )\n", false},
    };
    std::vector<std::pair<std::string, std::string>> members = {
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm", "{\n    pb\t( 4 0 0 )\n    points\t( 5 )\n}\n"},
    };
    for (const Node &n : nodes) {
        std::string base = std::string("obj/geo1/") + n.name;
        members.push_back({base + ".init", "type = clay\n"});
        members.push_back({base + ".parm", parmBlock(n.parms)});
        if (n.animated)
            members.push_back({base + ".chn", distChannel});
        // Wires line1 into input 0 of the clay node.
        members.push_back({base + ".def", "inputs\n{\n0\tline1\n}\nend\n"});
    }
    load(members);
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *in = cook("line1", t);
        ASSERT_NE(in, nullptr) << err.str();
        ASSERT_EQ(in->numPoints(), 5u);
        // For "vector" the length of dir does not count: at t = 0.5 the distance is 1 + 2 * 0.5 =
        // 2, and dir (0, 0, 2) moves the point by 2, not 4. "nowarp" asks for (1, 2, 3) like
        // "point" but has both warp toggles off, so it stays at the origin.
        struct Want {
            const char *name;
            float x, y, z; // where the first point goes
            bool restUnchanged;
        } wants[] = {
            {"defaults", 0, 0, 0, true},
            {"vector", 0, 0, 1 + 2 * t, false},
            {"point", 1, 2, 3, false},
            {"nowarp", 0, 0, 0, true},
            {"matrix", 0, 5, 0, false},
        };
        for (const Want &w : wants) {
            SCOPED_TRACE(w.name);
            GU_Detail *g = cook(w.name, t);
            ASSERT_NE(g, nullptr) << err.str();
            // Five points also means that the warp inserted none.
            ASSERT_EQ(g->numPoints(), 5u);
            const UT_Vector4 &p0 = g->point(0)->getPos();
            EXPECT_NEAR(p0.x(), w.x, 1e-5);
            EXPECT_NEAR(p0.y(), w.y, 1e-5);
            EXPECT_NEAR(p0.z(), w.z, 1e-5);
            // Compares the whole line, first point included. Cases that move the point check only
            // where that point went.
            if (w.restUnchanged)
                expectSamePoints(*g, *in);
        }
    }
}

TEST_F(SOP_ClayProjectTest, GroupThatNamesNothingIsAnError)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/clay1.init", "type = clay\n"},
        {"obj/geo1/clay1.parm", "{\n    group\t( nosuchgroup )\n}\n"},
        {"obj/geo1/clay1.def", "inputs\n{\n0\tline1\n}\nend\n"},
    });
    auto *sop = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/clay1"));
    ASSERT_NE(sop, nullptr) << err.str();
    // Called for its effect on the node's error manager, which is read next; the returned geometry
    // is not looked at.
    cook("clay1");
    UT_String msgs;
    sop->getErrorManager().getErrorMessages(msgs);
    // buffer() may be null when there are no messages, and a std::string cannot be built from
    // null, hence the empty fallback.
    EXPECT_NE(std::string(msgs.buffer() ? msgs.buffer() : "").find("Invalid group (nosuchgroup)"),
              std::string::npos);
}

// The "Primitive" source pulls the point at u = 0 to the first primitive
// of input 1 at (uvsnap): with no second input, to the warped line's own
// point there. "Vector" along the normals with distance 0 moves nothing.
// References worked by hand: line1 runs (0, 0, 0) to (4, 0, 0), line2
// (0, 10, 0) to (4, 10, 0), so unit u = 0.5 is x = 2 on either.
TEST_F(SOP_ClayProjectTest, PrimitiveSourceAndNormalsAtDistanceZero)
{
    const std::string snap = "    stdswitcher\t( 3 )\n    uvsnap\t( 0.5 0 )\n";
    std::vector<std::pair<std::string, std::string>> members = {
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm", "{\n    pb\t( 4 0 0 )\n    points\t( 5 )\n}\n"},
        {"obj/geo1/line2.init", "type = line\n"},
        {"obj/geo1/line2.parm",
         "{\n    pa\t( 0 10 0 )\n    pb\t( 4 10 0 )\n    points\t( 3 )\n}\n"},
    };
    // inputs holds the wiring lines of the .def file, an input index and a node name each. Only
    // "tosecond" has an input 1, which is what sends its point to y = 10 while "toitself" stays at
    // y = 0.
    struct Node {
        const char *name;
        std::string parms;
        const char *inputs;
        float x, y, z; // where the first point goes
        bool unchanged;
    } nodes[] = {
        {"tosecond", snap, "0\tline1\n1\tline2\n", 2, 10, 0, false},
        {"toitself", snap, "0\tline1\n", 2, 0, 0, false},
        {"normalzero", "    stdswitcher\t( 1 )\n    dist\t( 0 )\n", "0\tline1\n", 0, 0, 0, true},
    };
    for (const Node &n : nodes) {
        std::string base = std::string("obj/geo1/") + n.name;
        members.push_back({base + ".init", "type = clay\n"});
        members.push_back({base + ".parm", parmBlock(n.parms)});
        members.push_back({base + ".def", std::string("inputs\n{\n") + n.inputs + "}\nend\n"});
    }
    load(members);
    GU_Detail *in = cook("line1");
    ASSERT_NE(in, nullptr) << err.str();
    for (const Node &n : nodes) {
        SCOPED_TRACE(n.name);
        GU_Detail *g = cook(n.name);
        ASSERT_NE(g, nullptr) << err.str();
        ASSERT_EQ(g->numPoints(), 5u);
        const UT_Vector4 &p0 = g->point(0)->getPos();
        EXPECT_NEAR(p0.x(), n.x, 1e-5);
        EXPECT_NEAR(p0.y(), n.y, 1e-5);
        EXPECT_NEAR(p0.z(), n.z, 1e-5);
        if (n.unchanged)
            expectSamePoints(*g, *in);
    }
}

// Expressions reach the cook: a distance whose expression fails stops the
// cook with its error, and a sharpness animated outside 0..1 acts as the
// nearest end. On the five-point line, u = 0.4 falls inside the second
// segment: sharpness 0 moves both its points, sharpness 1 inserts a point
// there and moves that one (six points).
TEST_F(SOP_ClayProjectTest, ExpressionsFailOrActAtTheNearestEnd)
{
    // Builds a channel of one segment driven by an expression alone, with no keyed values, so "-2"
    // gives a constant -2 and an unknown function fails when it is evaluated.
    auto channel = [](const char *parm, const char *expr) {
        return std::string("{\n    channel ") + parm +
               "\n    {\n      segment { length = 1 expr = " + expr + " }\n    }\n}\n";
    };
    // With four equal segments u = 0.4 lies at 0.4 * 4 = 1.6, between points 1 and 2.
    const std::string pull = "    stdswitcher\t( 2 )\n    coord\t( 1 2 3 )\n    u\t( 0.4 )\n";
    std::vector<std::pair<std::string, std::string>> members = {
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/line1.init", "type = line\n"},
        {"obj/geo1/line1.parm", "{\n    pb\t( 4 0 0 )\n    points\t( 5 )\n}\n"},
    };
    // "zero" and "one" set the end values as plain parameters and act as references for "below"
    // and "above", whose channels give -2 and 2.
    struct Node {
        const char *name;
        std::string parms, channels;
    } nodes[] = {
        {"badexpr", "    stdswitcher\t( 1 )\n    normal\t( 0 )\n", channel("dist", "nosuchfn(1)")},
        {"below", pull, channel("usharp", "-2")},
        {"zero", pull + "    usharp\t( 0 )\n", ""},
        {"above", pull, channel("usharp", "2")},
        {"one", pull + "    usharp\t( 1 )\n", ""},
    };
    for (const Node &n : nodes) {
        std::string base = std::string("obj/geo1/") + n.name;
        members.push_back({base + ".init", "type = clay\n"});
        members.push_back({base + ".parm", parmBlock(n.parms)});
        if (!n.channels.empty())
            members.push_back({base + ".chn", n.channels});
        members.push_back({base + ".def", "inputs\n{\n0\tline1\n}\nend\n"});
    }
    load(members);
    // Shows that the shared input cooks, so the failure that follows belongs to the bad
    // expression.
    ASSERT_NE(cook("line1"), nullptr) << err.str();
    // The failed cook answers the error, not warped geometry.
    EXPECT_EQ(cook("badexpr"), nullptr);
    // The null above could also come from a missing node, so the node is found and its severity
    // checked.
    auto *sop = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/badexpr"));
    ASSERT_NE(sop, nullptr);
    EXPECT_GE(sop->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);

    // A failed cook gives an empty list, so two failures would compare equal; the size checks on
    // the references below rule that out.
    auto points = [&](const char *name) {
        std::vector<std::vector<float>> out;
        if (GU_Detail *g = cook(name))
            for (unsigned i = 0; i < g->numPoints(); i++) {
                const UT_Vector4 &p = g->point(i)->getPos();
                out.push_back({p.x(), p.y(), p.z()});
            }
        return out;
    };
    const auto zero = points("zero"), one = points("one");
    EXPECT_EQ(zero.size(), 5u);
    EXPECT_EQ(one.size(), 6u);
    // Exact equality: the value outside the range must act as the end itself, not as something
    // near it.
    EXPECT_EQ(points("below"), zero);
    EXPECT_EQ(points("above"), one);
}
