// Spline curve drawing: cached points against an independent B-spline
// evaluation, breakpoint glyphs and their pick names, hulls, the filled
// pass of closed and open curves.
#include "gr/GR_Prims.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_PrimNURBCurve.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class GR_PrimCurveTest : public grtest::DrawTest {
protected:
    GU_PrimNURBCurve *curve(int n, int order, int closed)
    {
        GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&gdp, n, order, closed, 1, 1);
        for (int i = 0; i < n; i++)
            c->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(float(i), std::sin(float(i)) * 2.0f, 0.25f * float(i * i), 1));
        return c;
    }
    // The positions sent between begin and end of the first run of kind.
    std::vector<UT_Vector3> run(const std::string &kind) const
    {
        std::vector<UT_Vector3> out;
        bool in = false;
        for (const std::string &c : rec->calls) {
            if (c == "begin " + kind)
                in = true;
            else if (in && c.compare(0, 4, "end ") == 0)
                break;
            else if (in && c.compare(0, 2, "V ") == 0) {
                float x, y, z;
                sscanf(c.c_str() + 2, "%g %g %g", &x, &y, &z);
                out.push_back(UT_Vector3(x, y, z));
            }
        }
        return out;
    }
    std::vector<UT_Vector3> glyphs(int code) const
    {
        std::vector<UT_Vector3> out;
        const std::string prefix = "char " + std::to_string(code) + " @";
        for (const std::string &c : rec->matching(prefix)) {
            float x, y, z;
            sscanf(c.c_str() + prefix.size(), "%g,%g,%g", &x, &y, &z);
            out.push_back(UT_Vector3(x, y, z));
        }
        return out;
    }
    int counter = 0;
    GU_DisplayAttribOffsets offsets;
    GU_Detail gdp;
};

TEST_F(GR_PrimCurveTest, CachedPointsAreTheBSplineAndBreakpointsEveryLPlusOne)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    GU_PrimNURBCurve *c = curve(7, 4, 0);
    dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 3);
    GRdrawCurveWire(c, rec.get(), &offsets, &dopt, 2.5f, 0);
    const std::vector<UT_Vector3> line = run("line");
    kvtest::ScratchDir dir;
    {
        std::ofstream os(dir.file("curve.txt"));
        os.precision(9);
        os << 4 << " " << 2 << "\n";
        for (float k : c->getBasis()->knots())
            os << k << " ";
        os << "\n";
        for (int i = 0; i < 7; i++) {
            const UT_Vector4 &p = c->getVertex(unsigned(i)).getPos();
            os << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
    }
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gr/curve_ref.py' '" + dir.file("curve.txt") + "'",
                                 &out),
              0);
    std::istringstream is(out);
    std::vector<UT_Vector3> want;
    float x, y, z;
    while (is >> x >> y >> z)
        want.push_back(UT_Vector3(x, y, z));
    ASSERT_EQ(line.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(line[i][k], want[i][k], 1e-5) << "sample " << i;
    // Level of detail 2.5: a glyph on every third cached point.
    const std::vector<UT_Vector3> marks = glyphs(8);
    ASSERT_EQ(marks.size(), (want.size() + 2) / 3);
    for (size_t i = 0; i < marks.size(); i++)
        EXPECT_NEAR((marks[i] - want[3 * i]).length(), 0, 1e-5);
    expectBalanced();
}

TEST_F(GR_PrimCurveTest, HullsOnlyShowTheHullAndItsDirection)
{
    GU_PrimNURBCurve *c = curve(5, 4, 0);
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 3);
    dopt.wordA |= GR_A_HULLS_ONLY;
    GRdrawCurveWire(c, rec.get(), &offsets, &dopt, 1.0f, 0);
    EXPECT_EQ(rec->count("begin"), 1);
    EXPECT_EQ(run("line").size(), 5u);
    EXPECT_TRUE(glyphs(8).empty());
    const std::vector<UT_Vector3> u = glyphs('u');
    ASSERT_EQ(u.size(), 1u);
    // Midway between the first two control points.
    EXPECT_NEAR(u[0].x(), 0.5f, 1e-6);
    EXPECT_NEAR(u[0].y(), std::sin(1.0f), 1e-6);
    // The hull in the auxiliary colour, pushed and popped.
    EXPECT_EQ(rec->matching("setColor").size(), 1u);
    expectBalanced();
}

TEST_F(GR_PrimCurveTest, FilledPassOfShortAndOpenCurves)
{
    // Closed, order 2, three vertices at level 0: three cached points,
    // which fill nothing; the hull still shows.
    GU_PrimNURBCurve *tri = curve(3, 2, 1);
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    GRdrawCurveShaded(tri, rec.get(), &offsets, &dopt, 0.0f, 0);
    EXPECT_EQ(rec->count("begin polygon") + rec->count("begin concave") +
                  rec->count("begin triangles") + rec->count("begin fan"),
              0);
    EXPECT_EQ(rec->count("begin closed"), 1);
    EXPECT_EQ(rec->count("lighting 0"), 1);
    // An open curve fills as its outline, unlit: a line has no normal of
    // its own to be lit by.
    dopt.setDecoration(GR_A_PRIM_HULLS, 0);
    GU_PrimNURBCurve *open = curve(6, 4, 0);
    rec->calls.clear();
    GRdrawCurveWire(open, rec.get(), &offsets, &dopt, 2.0f, 0);
    std::vector<std::string> wire = rec->calls;
    wire.insert(wire.begin(), "lighting 0");
    wire.push_back("lighting 1");
    rec->calls.clear();
    GRdrawCurveShaded(open, rec.get(), &offsets, &dopt, 2.0f, 0);
    EXPECT_EQ(rec->calls, wire);
    // A closed curve of more points fills.
    GU_PrimNURBCurve *loop = curve(6, 4, 1);
    rec->calls.clear();
    GRdrawCurveShaded(loop, rec.get(), &offsets, &dopt, 2.0f, 0);
    EXPECT_GT(rec->count("begin"), 0);
    EXPECT_EQ(rec->count("begin line") + rec->count("begin closed"), 0);
    expectBalanced();
}

TEST_F(GR_PrimCurveTest, BreakpointPicksNameEachGlyph)
{
    GU_PrimNURBCurve *c = curve(5, 4, 0);
    dopt.pickMask = GR_PICK_BREAKPOINTS;
    GRpickCurveWire(c, rec.get(), &offsets, &dopt, 1.0f, counter);
    // Two spans at level 1: five cached points, glyphs on 0, 2 and 4.
    const std::vector<std::string> names = rec->matching("pushName");
    const std::vector<std::string> want = {
        "pushName 0x200",      "pushName 0x0", "pushName 0x0", "pushName 0xffffffff",
        "pushName 0x1",        "pushName 0xffffffff", "pushName 0x2",
        "pushName 0xffffffff"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(rec->count("begin"), 0);
    // Curves answer either primitive bit with 0x30.
    dopt.pickMask = GR_PICK_FACES;
    rec->calls.clear();
    GRpickCurveShaded(c, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->matching("pushName").front(), "pushName 0x30");
    expectBalanced();
}

// The pick passes: with the edge bit and the hull shown, the hull's edges
// go to the edge pick under (0x4, number) and the hull is not drawn again
// by the outline pass that follows (its bits are cleared for it and
// restored after); without the edge bit the outline pass draws the hull
// under the curve's names, 'u' included. The normal line is picked under
// (0x180, number) only while the primitive normals field is set.
TEST_F(GR_PrimCurveTest, PickPassesSplitHullEdgesOutlineAndNormal)
{
    GU_PrimNURBCurve *c = curve(5, 4, 0);
    const std::string num = "pushName 0x" + std::to_string(c->getNum());
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    const uint32_t wordA = dopt.wordA;
    const struct {
        const char *name;
        unsigned mask;
        int normals;
        std::vector<std::string> kinds; // the first name of each pair, in order
        int letters;                    // 'u' labels drawn
    } cases[] = {
        {"edges and curve", GR_PICK_EDGES | GR_PICK_FACE_NAME, 0, {"pushName 0x4", "pushName 0x30"}, 0},
        {"curve alone", GR_PICK_FACE_NAME, 0, {"pushName 0x30", "pushName 0x30"}, 1},
        {"edges alone", GR_PICK_EDGES, 0, {"pushName 0x4"}, 0},
        {"normal shown", GR_PICK_FACE_NORMAL_NAME, 3, {"pushName 0x180"}, 0},
        {"normal hidden", GR_PICK_FACE_NORMAL_NAME, 0, {}, 0},
    };
    for (const auto &k : cases) {
        for (int shaded : {0, 1}) {
            SCOPED_TRACE(std::string(k.name) + (shaded ? " shaded" : " wire"));
            dopt.setDecoration(GR_A_PRIM_NORMALS, k.normals);
            dopt.pickMask = k.mask;
            rec->calls.clear();
            if (shaded)
                GRpickCurveShaded(c, rec.get(), &offsets, &dopt, 1.0f, counter);
            else
                GRpickCurveWire(c, rec.get(), &offsets, &dopt, 1.0f, counter);
            // Each pair is (kind, primitive number) at the name stack's
            // foot; the edge pick pushes its point names above its pair.
            std::vector<std::string> kinds;
            int depth = 0;
            std::string last;
            for (const std::string &call : rec->calls) {
                if (call.compare(0, 9, "pushName ") == 0) {
                    if (depth == 1) {
                        EXPECT_EQ(call, num) << "under " << last;
                    }
                    if (depth == 0)
                        kinds.push_back(last = call);
                    depth++;
                } else if (call == "popName") {
                    depth--;
                }
            }
            EXPECT_EQ(kinds, k.kinds);
            EXPECT_EQ(int(glyphs('u').size()), k.letters);
            EXPECT_EQ(dopt.wordA & ~(3u << GR_A_PRIM_NORMALS), wordA & ~(3u << GR_A_PRIM_NORMALS));
            expectBalanced();
        }
    }
}

// The filled pass of a closed curve sends its cached points from the last
// down to point 0, the fill normal before each position; its breakpoint
// glyphs are drawn unlit, in the auxiliary colour.
TEST_F(GR_PrimCurveTest, FillRunsBackwardsAndItsBreakpointsAreUnlit)
{
    // A convex loop in z = 0, drawn as one polygon.
    GU_PrimNURBCurve *loop = GU_PrimNURBCurve::build(&gdp, 6, 4, 1, 1, 1);
    for (int i = 0; i < 6; i++)
        loop->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(
            std::cos(float(i) * float(M_PI) / 3), std::sin(float(i) * float(M_PI) / 3), 0, 1));
    GRdrawCurveWire(loop, rec.get(), &offsets, &dopt, 2.0f, 0);
    const std::vector<UT_Vector3> outline = run("closed");
    ASSERT_GE(outline.size(), 4u);
    dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 3);
    rec->calls.clear();
    rec->logNormals = true;
    GRdrawCurveShaded(loop, rec.get(), &offsets, &dopt, 2.0f, 0);
    std::vector<UT_Vector3> fill = run("polygon");
    if (fill.empty())
        fill = run("concave");
    // The same cached points as the outline's, the other way round.
    ASSERT_EQ(fill.size(), outline.size());
    std::reverse(fill.begin(), fill.end());
    for (size_t i = 0; i < outline.size(); i++)
        EXPECT_NEAR((fill[i] - outline[i]).length(), 0, 1e-5) << i;
    // Every position follows a normal.
    int normals = 0, positions = 0;
    bool in = false;
    for (const std::string &call : rec->calls) {
        if (call == "begin polygon" || call == "begin concave")
            in = true;
        else if (in && call.compare(0, 4, "end ") == 0)
            break;
        else if (in && call.compare(0, 2, "N ") == 0)
            normals++;
        else if (in && call.compare(0, 2, "V ") == 0) {
            positions++;
            EXPECT_EQ(normals, positions);
        }
    }
    // Level 2: a glyph on every third cached point, between lighting off
    // and on, in the auxiliary colour.
    const std::vector<std::string> marks = rec->matching("char 8 ");
    ASSERT_EQ(marks.size(), (fill.size() + 2) / 3);
    auto at = [&](const std::string &what) {
        return std::find(rec->calls.begin(), rec->calls.end(), what) - rec->calls.begin();
    };
    const auto off = at("lighting 0"), first = at(marks.front()), on = at("lighting 1");
    EXPECT_LT(off, first);
    EXPECT_LT(first, on);
    EXPECT_NE(marks.front().find(rgbOf(0)), std::string::npos) << marks.front();
    expectBalanced();
}

} // namespace

// A synth's spline curve whose samples the memory budget refuses draws
// nothing, and the reason reaches the thread's records once however often
// it is drawn.
TEST_F(GR_PrimCurveTest, RefusedSamplesAreSaidOnce)
{
    GU_PrimNURBCurve *c = curve(7, 4, 0);
    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 16);
    UT_ErrorManager *errors = UTgetErrorManager();
    errors->clearErrors();
    for (int draw = 0; draw < 3; draw++)
        GRdrawCurveWire(c, rec.get(), &offsets, &dopt, 4.0f, 0);
    EXPECT_TRUE(rec->matching("V ").empty());
    ASSERT_EQ(errors->getNumErrors(), 1);
    const char *said = errors->getError(0)->getArgument();
    EXPECT_EQ(std::string(said ? said : "").find("Spline curve: Not enough memory budget"), 0u)
        << (said ? said : "");
    errors->clearErrors();
    expectBalanced();
}
