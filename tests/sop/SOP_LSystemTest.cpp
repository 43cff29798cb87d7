// The L-system operator: its parameter layout, the default plant and an
// animated angle in a project loaded through the director against the
// numpy turtle of tests/sop/lsystem_ref.py, the string shown as messages,
// pic() over a Pillow image, leaves stamped from an input, stamp conflicts
// and the errors of bad rules.
#include "sop/SOP_LSystem.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

namespace {

using soptest::SopFixture;

TEST(SOP_LSystemLayout, MatchesTheOperatorDescription)
{
    // The two switcher rows carry folder sizes that must agree with the rows after them.
    // stdswitcher's 11,8,8,6,1 add up to 34, the rows from type to rules; rules' 9,9,9 add up to
    // 27, which is context, premise and rule1 to rule25. A parameter added to a folder therefore
    // changes both its own row and a size here.
    const std::vector<std::string> want = {
        "stdswitcher|0x409|5|11,8,8,6,1||",
        "type|0x1|1|0||skel,tube",
        "generations|0x202|1|7|h0..s5|",
        "randscale|0x202|1|0|s-1..s1|",
        "randseed|0x302|1|0|s0..s10|",
        "contAngl|0x101|1|1||",
        "contLength|0x101|1|1||",
        "contWidth|0x101|1|1||",
        "doColor|0x101|1|0||",
        "colorMap|0x70203|1|$KFS/kelvo/Map/default.tif||",
        "inc|0x222|2|0.1,0.1|s0.01..s1|",
        "pointwidth|0x101|1|0||",
        "rows|0x302|1|3|h0..s10|",
        "cols|0x302|1|3|h0..s10|",
        "tension|0x202|1|3|h0..s10|",
        "smooth|0x202|1|0||",
        "thickinit|0x202|1|0.1|s0.01..s1|",
        "thickscale|0x202|1|0.9|s-1..s1|",
        "doTexture|0x101|1|0||",
        "vertinc|0x202|1|0.1||",
        "stepinit|0x202|1|0.1|s0..s10|",
        "stepscale|0x202|1|0.9|s-1..s1|",
        "angleinit|0x202|1|28|s0..s360|",
        "anglescale|0x202|1|0.7|s-1..s1|",
        "varb|0x202|1|1|s0..s10|",
        "varc|0x202|1|1|s0..s10|",
        "vard|0x202|1|1|s0..s10|",
        "gravity|0x202|1|0|s-50..s50|",
        "picfile|0x10203|1|$KFS/kelvo/Map/default.tif||",
        "grpprefix|0x3|1|lsys||",
        "chanprefix|0x3|1|lsys||",
        "stampA|0x3|1|lsys||",
        "stampB|0x3|1|||",
        "stampC|0x3|1|||",
        "rules|0x409|3|9,9,9||",
        "context|0x3|1|F+-||",
        "premise|0x3|1|FFFA||",
        "rule1|0x3|1|A=!\"[B]////[B]////B||",
        "rule2|0x3|1|B=&FFFA||",
    };
    std::vector<std::string> got = soppacktest::describeAll(SOPgetLSystemTemplates());
    // The table ends at rule2, so 23 more rows, rule3 to rule25, must follow. The check is fatal
    // because both loops below index got without testing its length.
    ASSERT_EQ(got.size(), want.size() + 23);
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], want[i]);
    }
    // Rule n sits n - 3 places after the table: rule3 at want.size(), rule25 at want.size() + 22,
    // the last row.
    for (int n = 3; n <= 25; n++) {
        SCOPED_TRACE(n);
        const std::string num = std::to_string(n);
        EXPECT_EQ(got[want.size() + size_t(n - 3)], "rule" + num + "|0x3|1|||");
    }
}

// Polylines as "poly x y z ..." lines, the operator's output in its order.
std::vector<std::vector<double>> polylines(const GEO_Detail &d)
{
    std::vector<std::vector<double>> r;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        // Primitives that are not faces are skipped without a trace, so the comparison covers
        // faces only and a row index need not equal the primitive number.
        const auto *face = dynamic_cast<const GEO_Face *>(d.primitive(i));
        if (!face)
            continue;
        r.emplace_back();
        for (int k = 0; k < face->getVertexCount(); k++) {
            // Each vertex adds three numbers and w is dropped, so a face of k vertices becomes a
            // row of 3k values, the same flat form the reference rows have.
            const UT_Vector4 &p = face->getVertex(unsigned(k)).getPt()->getPos();
            r.back().insert(r.back().end(), {p.x(), p.y(), p.z()});
        }
    }
    return r;
}

std::vector<std::vector<double>> referencePolylines(const std::string &request)
{
    kvtest::ScratchDir dir;
    // EXPECT is used because gtest's ASSERT macros need a void function. After a failure here the
    // function still returns what it could read, possibly nothing, so callers have to check the
    // size of the result.
    EXPECT_TRUE(kvtest::writeFile(dir.file("req.txt"), request));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/lsystem_ref.py' '" + dir.file("req.txt") + "'",
                                 &out),
              0);
    std::vector<std::vector<double>> r;
    std::istringstream is(out);
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string tag;
        // The leading word of the line is read only to step over it; the numbers after it make up
        // the row, and reading stops at the first word that is not a number.
        ls >> tag;
        r.emplace_back();
        double v;
        while (ls >> v)
            r.back().push_back(v);
    }
    return r;
}

void expectSamePolylines(const std::vector<std::vector<double>> &got,
                         const std::vector<std::vector<double>> &want)
{
    // The sizes are checked fatally, first of the lists and then of each row, because the loops
    // index want by got's sizes. A fatal failure leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "polyline " << i;
        for (size_t k = 0; k < got[i].size(); k++)
            EXPECT_NEAR(got[i][k], want[i][k], 2e-5) << "polyline " << i << " value " << k;
    }
}

// A project written with our archive writer: the default plant with a keyed
// angle, loaded through the director and cooked at two frames.
class SOP_LSystemProjectTest : public kvtest::WiredTree {
protected:
    // gtest builds a new fixture object for each test, so each test writes its project into a
    // scratch directory of its own.
    kvtest::ScratchDir dir;
};

TEST_F(SOP_LSystemProjectTest, DefaultPlantWithAnimatedAngle)
{
    const std::string project = dir.file("lsys.kvn");
    {
        // The inner block ends the stream's life, which flushes and closes the project before
        // kvnread opens it.
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/lsystem1.init", "type = lsystem\n"},
            {"obj/geo1/lsystem1.parm", "{\n    generations\t( 4 )\n    picfile\t( \"\" )\n}\n"},
            {"obj/geo1/lsystem1.chn",
             "{\n    channel angleinit\n    {\n      segment { length = 1 "
             "value = 28 40 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/lsystem1.def", "flags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *lsys = dynamic_cast<SOP_LSystem *>(director->findNode("/obj/geo1/lsystem1"));
    ASSERT_NE(lsys, nullptr) << err.str();
    struct Frame {
        // The channel runs linearly from 28 to 40 over one second, so at 0.5 the angle is 28 + 0.5
        // * 12 = 34.
        float t, angle;
    } frames[] = {{0.0f, 28.0f}, {0.5f, 34.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        // The geometry is asked of the object, not of the operator, so the display flag in
        // lsystem1.def decides what comes back.
        const GEO_Detail *shown = geo1->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << err.str();
        char req[256];
        // The reference knows nothing of the project, so its settings are repeated here: 4
        // generations, this frame's angle, and values equal to the defaults in the layout table,
        // such as 0.1, 0.9, 0.7, F+- and the two rules. Change a default and this line has to
        // change with it.
        std::snprintf(req, sizeof(req), "0\t4\t%g\t0.1\t0.9\t0.9\t0.7\tF+-\tFFFA\t%s\t%s\n",
                      double(f.angle), "A=!\"[B]////[B]////B", "B=&FFFA");
        const auto want = referencePolylines(req);
        // Two empty lists would compare equal, so the reference must first prove that it produced
        // a real plant.
        ASSERT_GT(want.size(), 5u);
        expectSamePolylines(polylines(*shown), want);
        // The string is shown as messages: the length line, then pieces.
        UT_ErrorManager &em = lsys->getErrorManager();
        EXPECT_GE(em.findError("SOP", 6), 0);
        EXPECT_GE(em.findError("SOP", 7), 0);
    }
}

// Leaves: a line whose end x reads the stamped value is the leaf input;
// the input cooks again only when a stamp changes the value, and each copy
// stands at the turtle with +Y along the heading.
TEST_F(SOP_LSystemProjectTest, LeavesRecookTheirInputPerChangedStamp)
{
    const std::string project = dir.file("leaf.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/line1.init", "type = line\n"},
            {"obj/geo1/line1.parm", "{\n    pb\t( 0 1 0 )\n}\n"},
            {"obj/geo1/line1.chn",
             "{\n    channel pbx\n    {\n      segment { length = 0 "
             "expr = \"param(\\\"lsys\\\", 0)\" }\n    }\n}\n"},
            {"obj/geo1/lsystem1.init", "type = lsystem\n"},
            {"obj/geo1/lsystem1.parm",
             "{\n    generations\t( 0 )\n    picfile\t( \"\" )\n"
             "    premise\t( \"FJ(1,0,2)FJ(1,0,2)J(1,0,3)\" )\n}\n"},
            {"obj/geo1/lsystem1.def", "inputs\n{\n0\tline1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *lsys = dynamic_cast<SOP_LSystem *>(director->findNode("/obj/geo1/lsystem1"));
    ASSERT_NE(lsys, nullptr) << err.str();
    OP_Context c0(0.0f);
    GU_Detail *d = lsys->getCookedGeo(c0);
    ASSERT_NE(d, nullptr) << err.str();
    // The three J symbols stamp 2, 2 and 3 in turn.
    EXPECT_EQ(lsys->getStampCooks(), 2) << "the second value 2 reuses the cooked leaf";
    ASSERT_GE(d->numPoints(), 6u);
    // Rows give x and y of each leaf's far end. The line ends at (stamp, 1) and F moves the turtle
    // up by 0.1: the first leaf stands at 0.1 and ends at 1.1, the second at 0.2 and ends at 1.2.
    // The third J has no F before it, so it also stands at 0.2 and only its x changes to 3.
    const float want[3][2] = {{2, 1.1f}, {2, 1.2f}, {3, 1.2f}};
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // The copies come first in the detail with two points each, so the far ends are points 1,
        // 3 and 5.
        const UT_Vector4 &p = d->point(2 * i + 1)->getPos();
        EXPECT_NEAR(p.x(), want[i][0], 1e-5);
        EXPECT_NEAR(p.y(), want[i][1], 1e-5);
    }
    // The group name is the grpprefix default, lsys, followed by the symbol J; it holds one line
    // per copy.
    const GB_PrimitiveGroup *g = d->primitiveGroups().find("lsysJ");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entries(), 3);
}

class SOP_LSystemTest : public SopFixture {
protected:
    SOP_Node *lsystem(const char *premise, float generations = 0)
    {
        // The rule defaults rewrite A and B, letters the tests use in their own premises, so both
        // rows are overwritten. Tests that need a rule or a picture must set it after this call.
        // With the default of 0 generations the premise is used as it stands.
        SOP_Node *n = make("lsystem");
        n->setString(UT_String(premise), "premise", 0, 0);
        n->setFloat("generations", generations, 0, 0);
        n->setString(UT_String(""), "picfile", 0, 0);
        n->setString(UT_String(""), "rule1", 0, 0);
        n->setString(UT_String(""), "rule2", 0, 0);
        return n;
    }
    static std::vector<std::string> messages(OP_Node *n, int code)
    {
        std::vector<std::string> r;
        UT_ErrorManager &em = n->getErrorManager();
        for (int i = 0; i < em.getNumErrors(); i++) {
            UT_Error *e = em.getError(i);
            // Codes are unique only within a family: SOP 7 is a piece of the string, while GU 7 is
            // the stack error tested below. A message without an argument still adds an empty
            // entry, so the size of the result counts the messages.
            if (e && e->getCode() == code && std::string(e->getFamily()) == "SOP")
                r.push_back(e->getArgument() ? e->getArgument() : "");
        }
        return r;
    }
};

TEST_F(SOP_LSystemTest, StringShownWithParametersInLinesOfForty)
{
    SOP_Node *n = lsystem("F(0.5,0.1)A", 1);
    n->setString(UT_String("A=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), "rule2", 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    const auto lines = messages(n, 7);
    // One rewrite turns A into 54 F, which with the premise's F makes the 55 symbols counted
    // below; parameters are not counted as symbols. Written out, F(0.5,0.1) takes 10 characters,
    // so the 64 characters split into lines of 40 and 24.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 40u);
    EXPECT_EQ(lines[0].substr(0, 12), "F(0.5,0.1)FF");
    const auto head = messages(n, 6);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_NE(head[0].find("(55 / 256)"), std::string::npos) << head[0];
}

TEST_F(SOP_LSystemTest, EmptyRuleRowsLeaveNoGap)
{
    SOP_Node *n = lsystem("A", 1);
    n->setString(UT_String("A=B"), "rule2", 0, 0);
    n->setString(UT_String("A=C"), "rule9", 0, 0);
    ASSERT_NE(n->getCookedGeo(ctx), nullptr) << errors(n);
    // Rule1 is blank, and so are the rows between rule2 and rule9. If reading stopped at a blank
    // row, A would stay A; the result B also shows that the earlier of two rules for the same
    // symbol wins.
    EXPECT_EQ(static_cast<SOP_LSystem *>(n)->engine().symbols(), "B");
}

TEST_F(SOP_LSystemTest, StackUnderflowIsAnError)
{
    // The ] has no [ before it, so there is no saved turtle state to return to.
    SOP_Node *n = lsystem("F]F");
    n->getCookedGeo(ctx);
    EXPECT_GE(n->getErrorManager().findError("GU", 7), 0) << errors(n);
}

TEST_F(SOP_LSystemTest, MissingPictureWarnsAndPicReadsZero)
{
    SOP_Node *n = lsystem("F(1+pic(0,0,0))");
    n->setString(UT_String("/nonexistent/pic.bmp"), "picfile", 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_GE(n->getErrorManager().findError("SOP", 8), 0) << errors(n);
    // The unreadable picture gives a warning, not a failed cook: pic() yields 0 and the first
    // parameter of the first symbol becomes 1 + 0 = 1.
    EXPECT_FLOAT_EQ(static_cast<SOP_LSystem *>(n)->engine().parm(0, 0), 1.0f);
}

TEST_F(SOP_LSystemTest, PicReadsAPillowImage)
{
    kvtest::ScratchDir dir;
    const std::string file = dir.file("pic.bmp");
    // A 3 x 2 image: the top row red, green, blue; the bottom row grey
    // levels.
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (3, 2)); "
                  "im.putdata([(255,0,0),(0,255,0),(0,0,255),(10,20,30),(100,100,100),"
                  "(250,200,150)]); im.save('" +
                  file + "')\""),
              0);
    struct Case {
        const char *call;
        float want;
    };
    // Rows count from the raster's first row (the image's bottom row).
    const Case cases[] = {
        {"pic(0,0,1)", 10 / 255.0f},          {"pic(2,-1,1)", 250 / 255.0f},
        {"pic(1,1,2)", 0 / 255.0f},           {"pic(0.5,1,2)", 255 / 255.0f},
        {"pic(0.99,0.99,0)", float((77 * 100 + 151 * 100 + 28 * 100) >> 8) / 255.0f},
        {"pic(1,1,3)", 1.0f},                 {"pic(0,0,4)", 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        SOP_Node *n = lsystem((std::string("A(") + c.call + ")").c_str());
        n->setString(UT_String(file.c_str()), "picfile", 0, 0);
        ASSERT_NE(n->getCookedGeo(ctx), nullptr) << errors(n);
        EXPECT_NEAR(static_cast<SOP_LSystem *>(n)->engine().parm(0, 0), c.want, 1e-6);
    }
}

TEST_F(SOP_LSystemTest, StampConflictWarns)
{
    CH_Manager *ch = OPgetRootManager();
    ASSERT_NE(ch, nullptr);
    SOP_Node *other = make("null", "holder");
    void *owner = other;
    // The holder node takes the name lsys first, the same name the stampA default gives to the
    // operator's own stamp.
    ASSERT_NE(ch->setVariable("lsys", 5.0f, &owner), 0);
    SOP_Node *n = lsystem("J(1,0,3)J(1,0,4)");
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    const auto w = messages(n, 59);
    // Two leaves stamp the variable, but the conflict is reported once.
    ASSERT_EQ(w.size(), 1u) << errors(n);
    EXPECT_NE(w[0].find("holder lsys"), std::string::npos) << w[0];
    // The variable was set on the root channel manager, not on the node, so it is released
    // explicitly.
    ch->releaseVariables(other);
}

TEST_F(SOP_LSystemTest, TubesAndSkeletonFromTheOperator)
{
    SOP_Node *n = lsystem("F(0.1,0.1,0,3)");
    n->setInt("type", 1, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 2u);
    EXPECT_EQ(d->numPoints(), 9u);
    // The same node is switched from tubes to skeleton and cooked again. The single F must now
    // leave one polyline, with none of the tube's primitives remaining.
    n->setInt("type", 0, 0, 0);
    n->setInt("pointwidth", 1, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 1u);
    // The result is an offset, so 0 is a valid find and only a negative value means that the
    // attribute is missing.
    EXPECT_GE(d->findAttribute("width", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT), 0);
}

} // namespace
