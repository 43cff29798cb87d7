// The project operator: its parameter layout; the four cycles pairing
// three faces with five surfaces; Minimum Distance ignoring Side; groups
// and their errors; and a project loaded through the director (a circle of
// keyed radius cast along z onto a tilted NURBS grid, extracted by profile
// operators, one added by commands) cooked at two frames, the profiles'
// x, y within the ray tolerance of the circle (shapely, project_ref.py).
#include "sop/SOP_Project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "sop/SOP_Profile.h"
#include "tests/sop/SopProfileScene.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"

namespace {

using soptest::SopFixture;
namespace ps = profilescene;

// Fixture whose two helpers belong together. projectOf places the faces so that x encodes the face
// number, and pairing turns a profile's first u back into that number. A change to the 0.1 offset
// or the 0.2 spacing in one must be made in the other too.
class SOP_ProjectTest : public SopFixture {
protected:
    // Input 0: faces squares of side 0.1 at x = 0.1 + 0.2 k (k = 0 ..
    // faces - 1), y = 0.4, z = 5; input 1: surfaces unit squares side by
    // side along y at z = 0.
    SOP_Node *projectOf(int faces, int surfaces)
    {
        // The callbacks run when the node cooks, after projectOf has returned, so they capture the
        // counts by value. A reference to the parameters would dangle by then.
        soptest::TestGeo *a = geo(1), *b = geo(1);
        a->onCook = [faces](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            for (int k = 0; k < faces; k++)
                ps::square(*d, 0.1f + 0.2f * float(k), 0.4f, 0.1f, 5);
        };
        b->onCook = [surfaces](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            // Surface k covers y = 2k to 2k + 1, which leaves a gap of 1 between neighbours. The
            // faces span y = 0.4 to 0.5 and so lie over surface 0 alone; the cases cast along z
            // depend on this.
            for (int k = 0; k < surfaces; k++)
                ps::surface(*d, 0, float(2 * k), 1, 1, 0);
        };
        SOP_Node *n = make("project");
        n->setInput(0, a);
        n->setInput(1, b);
        return n;
    }
    // Per surface, the faces whose profile it carries (by the profile's
    // first u), read parametrically.
    static std::vector<std::vector<int>> pairing(const GU_Detail &d)
    {
        // The outer index is the surface's position in the output, the inner lists keep profile
        // order. Decoding works while u equals the face's x, so callers that compare the numbers
        // turn userange off first.
        std::vector<std::vector<int>> out;
        for (GEO_SplineSurface *s : ps::surfaces(d)) {
            std::vector<int> faces;
            for (unsigned k = 0; k < ps::profileCount(*s); k++) {
                std::vector<UT_Vector3> p = ps::profilePoints(*s, k);
                // A first u of 0.3 gives (0.3 - 0.1) / 0.2 = 1, so face 1; rounding absorbs float
                // error. This relies on the first point lying on the square's left edge. A profile
                // without points becomes -1, which matches no face.
                faces.push_back(p.empty() ? -1 : int(std::lround((p[0].x() - 0.1f) / 0.2f)));
            }
            // Pushed even when empty, so that a surface without profiles still holds its place and
            // later indices do not shift.
            out.push_back(faces);
        }
        return out;
    }
};

} // namespace

TEST_F(SOP_ProjectTest, ParameterLayout)
{
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    // Both ufrom and vfrom offer this menu; their defaults 0 and 1 select uvx for u and uvy for v.
    const std::vector<std::string> from = {"uvx", "uvy", "uvz"};
    reduceloft::expectLayout(
        SOPgetProjectTemplates(),
        {
            {"facegroup", 0x3, 1, 0, nullptr, 0, 0, 0, 0, {"*"}},
            {"surfgroup", 0x3, 1, 0, nullptr, 0, 0, 0, 0, {"*"}},
            {"cycle", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"allseq", "allover", "oneeach", "cycled"}},
            {"switcher", 0x20000401u, 2, 10, nullptr, 0, 0, 0, 0, {}},
            {"axis", 0x1, 1, 2, nullptr, 0, 0, 0, 0, {"xaxis", "yaxis", "zaxis", "fnorm", "mindist",
              "other"}},
            {"vector", 0x202, 3, 0, nullptr, 0, 0, 0, 0, {}},
            {"projside", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"closest", "farthest"}},
            {"sdivs", 0x302, 1, 10, nullptr, R, 0, U, 100, {}},
            {"rtolerance", 0x202, 1, 0.01f, nullptr, R, 0, R, 1, {}},
            {"ftolerance", 0x202, 1, 0.001f, nullptr, R, 0, R, 1, {}},
            {"uvgap", 0x202, 1, 0.1f, nullptr, R, 0, R, 1, {}},
            {"order", 0x302, 1, 4, nullptr, R | U, 2, R | U, 11, {}},
            {"csharp", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"accurate", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"ufrom", 0x1, 1, 0, nullptr, 0, 0, 0, 0, from},
            {"vfrom", 0x1, 1, 1, nullptr, 0, 0, 0, 0, from},
            {"userange", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"urange", 0x202, 2, 0.1f, nullptr, 0, 0, 0, 0, {}},
            {"vrange", 0x202, 2, 0.1f, nullptr, 0, 0, 0, 0, {}},
            {"maptype", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"unif", "chordlen"}},
        });
    // Checks defaults beyond the first component, which the single default value per row above
    // does not spell out. The switcher's 10 and 6 are the sizes of its two pages: axis to accurate
    // are ten parameters, ufrom to maptype six. Inserting a parameter shifts the indices used
    // here.
    const PRM_Template *t = SOPgetProjectTemplates();
    EXPECT_EQ(t[3].getType(), 0x20000401u);
    EXPECT_EQ(t[3].getDefault(0)->getFloat(), 10.0f);
    EXPECT_EQ(t[3].getDefault(1)->getFloat(), 6.0f);
    EXPECT_FLOAT_EQ(t[5].getDefault(2)->getFloat(), 1);
    EXPECT_FLOAT_EQ(t[17].getDefault(1)->getFloat(), 0.9f);
    EXPECT_FLOAT_EQ(t[18].getDefault(1)->getFloat(), 0.9f);
}

// Three faces, five surfaces, read parametrically: which faces each
// surface receives under each cycle, along a vector too.
TEST_F(SOP_ProjectTest, CyclesPairFacesWithSurfaces)
{
    using P = std::vector<std::vector<int>>;
    // The method is the switcher page: 0 casts along an axis, 1 maps parametrically, where
    // position in space does not matter. In the parametric cycled case surface s receives face s
    // mod 3, so surface 3 gets face 0 and surface 4 gets face 1. One per surface runs out of faces
    // after surface 2.
    struct Case {
        const char *name;
        int cycle, method;
        P want;
    } cases[] = {
        {"all in sequence", SOP_PROJECT_ALL_SEQUENCE, 1,
         {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}},
        {"all overlapping", SOP_PROJECT_ALL_OVERLAP, 1,
         {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}},
        {"one per surface", SOP_PROJECT_ONE_EACH, 1, {{0}, {1}, {2}, {}, {}}},
        {"cycled", SOP_PROJECT_CYCLED, 1, {{0}, {1}, {2}, {0}, {1}}},
        // Along z only the first surface lies under the faces.
        {"cycled along z", SOP_PROJECT_CYCLED, 0, {{0}, {}, {}, {}, {}}},
        {"one per surface along z", SOP_PROJECT_ONE_EACH, 0, {{0}, {}, {}, {}, {}}},
    };
    // One node serves all the cases. That works because each case sets both cycle and switcher, so
    // nothing carries over from the case before.
    SOP_Node *n = projectOf(3, 5);
    // With the ranges on, u would be rescaled and pairing could no longer read the face number
    // from it.
    n->setInt("userange", 0, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        n->setInt("cycle", c.cycle, 0, 0);
        n->setInt("switcher", c.method, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        // Only the surfaces: the faces never reach the output.
        EXPECT_EQ(d->numPrimitives(), 5u);
        P got = pairing(*d);
        // Copied profiles keep their corners, so the exact face numbers can be compared in the
        // parametric cases.
        if (c.method == 1) {
            EXPECT_EQ(got, c.want);
            continue;
        }
        // Cast along z, a face's profile may be fitted, not copied: the
        // count per surface is what tells.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t s = 0; s < got.size(); s++)
            EXPECT_EQ(got[s].size(), c.want[s].size()) << s;
    }
}

// With Axis Minimum Distance, Side changes nothing; the faces land on the
// first surface at their x, y.
TEST_F(SOP_ProjectTest, MinimumDistanceIgnoresSide)
{
    // One face over x = 0.1 to 0.2 and y = 0.4 to 0.5, above one unit square at the origin, so a
    // point's (u, v) on the surface equals its x, y.
    SOP_Node *n = projectOf(1, 1);
    n->setInt("axis", SOP_PROJECT_MINIMUM, 0, 0);
    n->setFloat("uvgap", 0.5f, 0, 0);
    std::vector<std::vector<UT_Vector3>> results;
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        n->setInt("projside", side, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        std::vector<GEO_SplineSurface *> s = ps::surfaces(*d);
        ASSERT_EQ(s.size(), 1u);
        ASSERT_GE(ps::profileCount(*s[0]), 1u);
        // The points are copied out here because the next pass cooks the same node again and may
        // rebuild its detail.
        results.push_back(ps::profilePoints(*s[0], 0));
        for (const UT_Vector3 &p : results.back()) {
            // The bounds are the face's own box, widened by 0.01, which equals the default of
            // rtolerance.
            EXPECT_GE(p.x(), 0.1f - 0.01f);
            EXPECT_LE(p.x(), 0.2f + 0.01f);
            EXPECT_GE(p.y(), 0.4f - 0.01f);
            EXPECT_LE(p.y(), 0.5f + 0.01f);
        }
    }
    // Stops the test on unequal counts, since the loop below indexes both lists by the length of
    // the first. The x values are then compared exactly: a changed Side must not alter even the
    // last bit.
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); i++)
        EXPECT_EQ(results[0][i].x(), results[1][i].x());
}

TEST_F(SOP_ProjectTest, GroupsAndEmptyInputs)
{
    SOP_Node *n = projectOf(3, 2);
    // The parametric page lets faces reach surface 1, which does not lie under them along z. The
    // default cycle, 0, then puts every chosen face on every chosen surface.
    n->setInt("switcher", 1, 0, 0);
    n->setInt("userange", 0, 0, 0);
    // Numbered groups: faces 1 and 2 onto surface 1 only.
    n->setString(UT_String("1-2"), "facegroup", 0, 0);
    n->setString(UT_String("1"), "surfgroup", 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    // Surface 0 is outside the group but still in the output, with an empty list: surfgroup limits
    // which surfaces receive profiles, not which are passed on. Face 0 is missing because the
    // group starts at 1.
    EXPECT_EQ(pairing(*d), (std::vector<std::vector<int>>{{}, {1, 2}}));

    // A fresh node per parameter, so that an error found on the second cannot be left over from
    // the first. A bad name in either group makes the cook return null.
    for (const char *parm : {"facegroup", "surfgroup"}) {
        SCOPED_TRACE(parm);
        SOP_Node *bad = projectOf(1, 1);
        bad->setString(UT_String("nosuch"), parm, 0, 0);
        EXPECT_EQ(bad->getCookedGeo(ctx), nullptr);
        EXPECT_GE(bad->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0) << errors(bad);
    }

    // Input 0 with surfaces only: no face, no profile.
    soptest::TestGeo *a = geo(1), *b = geo(1);
    // The surface at z = 3 is a primitive but not a face, so it is passed over without an error
    // and the surface from input 1 comes out unchanged.
    a->onCook = [](soptest::TestGeo &g) {
        g.getOutputDetail()->clear();
        ps::surface(*g.getOutputDetail(), 0, 0, 1, 1, 3);
    };
    b->onCook = [](soptest::TestGeo &g) {
        g.getOutputDetail()->clear();
        ps::surface(*g.getOutputDetail(), 0, 0, 1, 1, 0);
    };
    SOP_Node *none = make("project");
    none->setInput(0, a);
    none->setInput(1, b);
    d = none->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(none);
    ASSERT_EQ(ps::surfaces(*d).size(), 1u);
    EXPECT_EQ(ps::profileCount(*ps::surfaces(*d)[0]), 0u);
}

// A face that cannot be cast (a polygon without vertices, second of
// three) fails: All On Each Surface Overlapping ends only that surface's
// faces, the other cycles end the work. The surfaces overlap, so every
// surface lies under every face.
TEST_F(SOP_ProjectTest, AFailedProjectionEndsTheCycleAsItsKindSays)
{
    // The surface counts are chosen so that stopping shows. With one per surface, surface 2 would
    // receive the good third face if work went on; with cycled, surface 3 would receive face 0
    // again, as 3 mod 3 = 0. Their zeros prove the end. Overlapping gives 1 and 1 because surface
    // 1 starts afresh with face 0.
    struct Case {
        const char *name;
        int cycle, surfaces;
        std::vector<unsigned> profiles;
    } cases[] = {
        {"all in sequence", SOP_PROJECT_ALL_SEQUENCE, 2, {1, 0}},
        {"all overlapping", SOP_PROJECT_ALL_OVERLAP, 2, {1, 1}},
        {"one per surface", SOP_PROJECT_ONE_EACH, 3, {1, 0, 0}},
        {"cycled", SOP_PROJECT_CYCLED, 4, {1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        soptest::TestGeo *a = geo(1), *b = geo(1);
        // The third face can be cast, so a surface that reached it would count 2. A count of 1
        // shows that the failure stopped the faces after it as well.
        a->onCook = [](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            ps::square(*d, 0.1f, 0.4f, 0.1f, 5);
            GU_PrimPoly::build(d, 0, 0, 1);
            ps::square(*d, 0.5f, 0.4f, 0.1f, 5);
        };
        const int count = c.surfaces;
        b->onCook = [count](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            // All surfaces share one place, unlike those of projectOf, so a zero count cannot come
            // from a surface that the cast misses.
            for (int k = 0; k < count; k++)
                ps::surface(*d, 0, 0, 1, 1, 0);
        };
        SOP_Node *n = make("project");
        n->setInput(0, a);
        n->setInput(1, b);
        n->setInt("cycle", c.cycle, 0, 0);
        n->setFloat("uvgap", 0.5f, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        std::vector<unsigned> got;
        for (const GEO_SplineSurface *s : ps::surfaces(*d))
            got.push_back(ps::profileCount(*s));
        EXPECT_EQ(got, c.profiles);
    }
}

// The loaded project.
class SOP_ProjectProjectTest : public reduceloft::ProjectFixture {};

// Checks the cooked chain against an independent calculation. The project is loaded and extended
// by commands; then, at two times, the circle, the grid plane and the extracted points are written
// to a text file, and a Python script answers with a distance for each point.
TEST_F(SOP_ProjectProjectTest, CircleOntoATiltedGridAtTwoFrames)
{
    // The circle's radii are animated from 0.5 to 1.3, so the two cook times need different
    // outlines and a result kept from the first would not fit the second.
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/grid1.init", "type = grid\n"},
        {"obj/geo1/grid1.parm",
         "{\n    type\t( 2 )\n    size\t( 4 4 )\n    rows\t( 4 )\n    cols\t( 4 )\n}\n"},
        {"obj/geo1/tilt.init", "type = xform\n"},
        {"obj/geo1/tilt.parm", "{\n    r\t( 25 0 0 )\n}\n"},
        {"obj/geo1/tilt.def", "inputs\n{\n0\tgrid1\n}\nend\n"},
        {"obj/geo1/circle1.init", "type = circle\n"},
        {"obj/geo1/circle1.parm",
         "{\n    type\t( 1 )\n    divs\t( 16 )\n    t\t( 0.3 -0.2 3 )\n}\n"},
        {"obj/geo1/circle1.chn",
         "{\n    channel radx\n    {\n      segment { length = 1 value = 0.5 1.3 expr = "
         "linear() }\n    }\n    channel rady\n    {\n      segment { length = 1 value = 0.5 "
         "1.3 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/project1.init", "type = project\n"},
        {"obj/geo1/project1.def", "inputs\n{\n0\tcircle1\n1\ttilt\n}\nend\n"},
        {"obj/geo1/profile1.init", "type = profile\n"},
        {"obj/geo1/profile1.parm", "{\n    smooth\t( 0 )\n}\n"},
        {"obj/geo1/profile1.def",
         "inputs\n{\n0\tproject1\n}\nflags = display on\nend\n"},
    });
    std::ostringstream out, err;
    CMD_Manager *cmd = director->getCommandManager();
    // The order matters: opcf makes /obj/geo1 current, so the following commands can use bare
    // names, and flat must exist before it is wired and given its parameters.
    cmd->execute("opcf /obj/geo1", 0, &out, &err, 1);
    cmd->execute("opadd profile flat", 0, &out, &err, 1);
    cmd->execute("opwire project1 -0 flat", 0, &out, &err, 1);
    cmd->execute("opparm flat parametric 1 keepsurf 1", 0, &out, &err, 1);
    // Nodes from the loaded files report loadErrors, while flat comes from the commands and
    // reports err. Without the radx channel the radius would not change and both passes would test
    // one circle.
    ASSERT_NE(sop("/obj/geo1/project1"), nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo1/flat"), nullptr) << err.str();
    ASSERT_NE(sop("/obj/geo1/circle1")->getChannel("radx"), nullptr) << loadErrors.str();

    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *circle = cook("/obj/geo1/circle1", t);
        GU_Detail *tilted = cook("/obj/geo1/tilt", t);
        ASSERT_NE(circle, nullptr);
        ASSERT_NE(tilted, nullptr);
        std::vector<GEO_SplineSurface *> grid = ps::surfaces(*tilted);
        ASSERT_EQ(grid.size(), 1u);
        const GEO_SplineSurface &g = *grid[0];
        const unsigned rows = g.getNumRows(), cols = g.getNumCols();
        ASSERT_EQ(rows, 4u);
        // The grid is affine in (u, v): its corners and domain give it.
        const UT_Vector4 o = g(0, 0).getPos(), eu = g(0, cols - 1).getPos(),
                         ev = g(rows - 1, 0).getPos();
        std::ostringstream rec;
        // Nine significant digits are enough to carry a float through text and back unchanged.
        rec.precision(9);
        rec << "outline";
        for (unsigned k = 0; k < circle->numPoints(); k++)
            rec << " " << circle->point(k)->getPos().x() << " " << circle->point(k)->getPos().y();
        // The plane record holds 13 numbers in fixed order: origin, u edge, v edge, then the ends
        // of the u and v domains. The script reads the file by this layout, so both must change
        // together.
        rec << "\nplane " << o.x() << " " << o.y() << " " << o.z() << " " << eu.x() - o.x()
            << " " << eu.y() - o.y() << " " << eu.z() - o.z() << " " << ev.x() - o.x() << " "
            << ev.y() - o.y() << " " << ev.z() - o.z() << " " << g.getUBasis()->unitToDomain(0)
            << " " << g.getUBasis()->unitToDomain(1) << " " << g.getVBasis()->unitToDomain(0)
            << " " << g.getVBasis()->unitToDomain(1) << "\n";

        GU_Detail *projected = cook("/obj/geo1/project1", t);
        ASSERT_NE(projected, nullptr)
            << reduceloft::ProjectFixture::errorsOf(sop("/obj/geo1/project1"));
        ASSERT_EQ(projected->numPrimitives(), 1u);
        // Both operators read project1. profile1 gives the curves as points in space, flat gives
        // the same profiles as (u, v), so one projection is checked in two forms.
        GU_Detail *curves = cook("/obj/geo1/profile1", t);
        GU_Detail *flat = cook("/obj/geo1/flat", t);
        ASSERT_NE(curves, nullptr)
            << reduceloft::ProjectFixture::errorsOf(sop("/obj/geo1/profile1"));
        ASSERT_NE(flat, nullptr) << reduceloft::ProjectFixture::errorsOf(sop("/obj/geo1/flat"));
        // profile1 extracted every profile and deleted the surface.
        EXPECT_TRUE(ps::surfaces(*curves).empty());
        ASSERT_GE(curves->numPrimitives(), 1u);
        // flat keeps the surface and adds the (u, v) faces.
        ASSERT_EQ(ps::surfaces(*flat).size(), 1u);
        EXPECT_EQ(flat->numPrimitives(), 1u + ps::profileCount(*ps::surfaces(*flat)[0]));
        int n = 0;
        for (unsigned i = 0; i < curves->numPrimitives(); i++)
            for (int k = 0; k < curves->primitive(i)->getVertexCount(); k++) {
                const UT_Vector4 &p = curves->primitive(i)->getVertex(unsigned(k)).getPos();
                rec << "pt " << n++ << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
            }
        int m = 0;
        // Starts at 1 because primitive 0 is the surface that flat keeps; its vertices are not
        // profile points.
        for (unsigned i = 1; i < flat->numPrimitives(); i++)
            for (int k = 0; k < flat->primitive(i)->getVertexCount(); k++) {
                const UT_Vector4 &p = flat->primitive(i)->getVertex(unsigned(k)).getPos();
                rec << "uv " << m++ << " " << p.x() << " " << p.y() << "\n";
            }
        // Guards against a pass with hardly any points, in which the distance checks below would
        // prove little.
        ASSERT_GE(n, 16);
        ASSERT_GE(m, 4);
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("p.txt"), rec.str()));
        std::string answer;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/sop/project_ref.py' '" + dir.file("p.txt") + "'",
                                     &answer),
                  0);
        std::istringstream in(answer);
        std::string kind, id;
        int lines = 0;
        // Each answer is a kind, an id and the distance in x, y; a pt answer carries one more
        // number, the distance from the plane. It must be read for pt alone, or the following
        // words would be taken out of step.
        while (in >> kind >> id) {
            SCOPED_TRACE(kind + " " + id);
            double dxy = 0, dplane = 0;
            in >> dxy;
            // Within the ray tolerance of the circle seen along z.
            EXPECT_LE(dxy, 0.01);
            if (kind == "pt") {
                in >> dplane;
                EXPECT_LE(dplane, 1e-4);
            }
            lines++;
        }
        // One answer is due for each point written, so a script that skips points or stops early
        // fails here even if its distances are small.
        EXPECT_EQ(lines, n + m);
    }
}

// Synth parameters past what a cast may sample or fit: the cook ends
// cleanly with the surfaces and no profile.
TEST_F(SOP_ProjectTest, UntrustedCountsFailCleanly)
{
    // Each row puts one value out of bounds and leaves the others at their defaults of 10, 4 and
    // 0.1, so a failure points to that value. The order of 50 compares with an upper limit of 11
    // in the layout.
    struct Case {
        const char *name;
        int divisions, order;
        float gap;
    } cases[] = {
        {"divisions past the sample budget", 2000000000, 4, 0.1f},
        {"negative divisions", -3, 4, 0.1f},
        {"order past the fit", 10, 50, 0.1f},
        {"no gap", 10, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = projectOf(2, 2);
        n->setInt("sdivs", c.divisions, 0, 0);
        n->setInt("order", c.order, 0, 0);
        n->setFloat("uvgap", c.gap, 0, 0);
        // Each bad value is tried with a cast along z and with Minimum Distance. The cook must
        // return a detail both times, with the two surfaces still in it.
        for (int axis : {SOP_PROJECT_AXIS_Z, SOP_PROJECT_MINIMUM}) {
            n->setInt("axis", axis, 0, 0);
            GU_Detail *d = n->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr) << errors(n);
            EXPECT_EQ(ps::surfaces(*d).size(), 2u);
        }
    }
}
