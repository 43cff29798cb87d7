#include "GQ_TestMeshes.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimSphere.h"
#include "gu/select/GU_PointSelection.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(GU_DetailInfoTest, EmptyDetail)
{
    GU_Detail d;
    std::ostringstream os;
    EXPECT_EQ(d.printInfo(os), 0);
    EXPECT_EQ(os.str(), "     0 Points\n"
                        "     0 Primitives\n"
                        "     0 Vertices\n"
                        "____________________________________\n"
                        "  Size: 0,  0,  0\n"
                        "Center: 0,  0,  0\n"
                        "Bounds: 0,  0,  0\n"
                        "        0,  0,  0\n"
                        "____________________________________\n"
                        "Approximate Memory Usage:  1 Kb\n"
                        "____________________________________");
    EXPECT_EQ(d.getMemoryUsage(), 312);
}

TEST(GU_DetailInfoTest, MixedDetail)
{
    GU_Detail d;
    auto p = gqtest::grid(d, 1);
    auto more = gqtest::addPoints(d, {{0, 0, 2}, {1, 0, 2}, {0, 0, 3}});
    gqtest::poly(d, more, {0, 1, 2}, false);
    GB_PointGroup *corner = d.pointGroups().newGroup("corner");
    corner->add(p[0]);
    corner->add(p[3]);
    GB_PrimitiveGroup *faces = d.primitiveGroups().newGroup("faces");
    faces->add(d.primitive(0), 1);
    float zero[3] = {0, 0, 0};
    d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    d.addAttribute("uv", 12, GB_ATTRIB_VECTOR, zero, GEO_VERTEX_DICT);
    int id = 0;
    d.addAttribute("id", 4, GB_ATTRIB_INT, &id, GEO_DETAIL_DICT);
    auto sel = std::make_unique<GU_PointSelection>(&d, "_dm_spoint_", 0, "selectedPoints");
    sel->select(p[1], 0);
    sel->select(p[2], 0);
    sel->updateClosures();
    d.setSelection(std::move(sel));

    std::ostringstream os;
    EXPECT_EQ(d.printInfo(os), 0);
    EXPECT_EQ(os.str(), "     7 Points\n"
                        "     2 Primitives\n"
                        "     7 Vertices\n"
                        "     2 Polygons\n"
                        "\n"
                        "     2 Items Selected\n"
                        "____________________________________\n"
                        "1 Point Groups:\n"
                        "     2 points in corner\n"
                        "1 Primitive Groups:\n"
                        "     1 primitives in faces (ordered)\n"
                        "____________________________________\n"
                        "  Size: 1,  1,  3\n"
                        "Center: 0.5,  0.5,  1.5\n"
                        "Bounds: 1,  1,  3\n"
                        "        0,  0,  0\n"
                        "____________________________________\n"
                        "     1 Point Attributes: Cd[3]\n"
                        "\n"
                        "     1 Vertex Attributes: uv[3]\n"
                        "\n"
                        "     1 Detail Attributes: id[1]\n"
                        "\n"
                        "____________________________________\n"
                        "Approximate Memory Usage:  1 Kb\n"
                        "____________________________________");
    // 312 + 36 P + 16 V + 56 per polygon, 32 per ordered member, the group
    // masks (7 points x 3 point groups / 8, 2 primitives x 2 groups / 8),
    // and the attribute values.
    EXPECT_EQ(d.getMemoryUsage(), 312 + 36 * 7 + 16 * 7 + 56 * 2 + 32 + 21 / 8 + 4 / 8 + 7 * 12 +
                                      7 * 12 + 4);
}

// Each list is cut after its sixteenth line with its own mark: "   ..."
// under the point counts, "..." without width under the primitive counts,
// also when no group follows. Internal groups are neither counted in the
// heading nor listed.
TEST(GU_DetailInfoTest, GroupListStopsAfterSixteenWithItsMark)
{
    struct Case {
        bool points;
        int groups;
    } cases[] = {{true, 15}, {true, 16}, {true, 17}, {false, 15}, {false, 16}, {false, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.points ? "points " : "primitives ") << c.groups);
        GU_Detail d;
        d.appendPoint();
        GB_GroupList &list = c.points ? static_cast<GB_GroupList &>(d.pointGroups())
                                      : static_cast<GB_GroupList &>(d.primitiveGroups());
        list.newGroup("hidden", 1);
        for (int i = 0; i < c.groups; i++)
            list.newGroup(("g" + std::to_string(i)).c_str());
        std::ostringstream os;
        d.printInfo(os);
        const std::string text = os.str();
        const std::string what = c.points ? " points in " : " primitives in ";
        const std::string mark = c.points ? "   ...\n" : "...\n";
        EXPECT_NE(text.find(std::to_string(c.groups) +
                            (c.points ? " Point Groups:\n" : " Primitive Groups:\n")),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("hidden"), std::string::npos);
        EXPECT_NE(text.find("     0" + what + "g14\n"), std::string::npos);
        EXPECT_EQ(text.find("g16"), std::string::npos);
        const size_t last = text.find(what + "g15\n");
        EXPECT_EQ(last != std::string::npos, c.groups >= 16);
        if (c.groups >= 16)
            EXPECT_EQ(text.compare(last + what.size() + 4, mark.size(), mark), 0) << text;
        else
            EXPECT_EQ(text.find("..."), std::string::npos);
    }
}

// The attribute term of the estimate: a class adds its element count times
// the byte size of all its attributes, internal ones included, but only when
// it has an attribute that is not internal; detail attributes always add.
TEST(GU_DetailInfoTest, MemoryCountsAttributeBytesOfClassesWithUserAttributes)
{
    struct Case {
        const char *name;
        bool user, internal;
        int dict;
        int extra; // expected bytes over the bare estimate, worked by hand
    } cases[] = {
        {"point user only", true, false, GEO_POINT_DICT, 3 * 12},
        {"point user and internal", true, true, GEO_POINT_DICT, 3 * (12 + 12)},
        {"point internal only", false, true, GEO_POINT_DICT, 0},
        {"primitive user and internal", true, true, GEO_PRIMITIVE_DICT, 1 * (12 + 12)},
        {"detail internal only", false, true, GEO_DETAIL_DICT, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        gqtest::poly(d, p, {0, 1, 2}, true);
        const int bare = d.getMemoryUsage();
        EXPECT_EQ(bare, 312 + 36 * 3 + 16 * 3 + 56);
        float zero[3] = {0, 0, 0};
        if (c.user)
            d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, c.dict);
        if (c.internal)
            d.addAttribute("hidden", 12, GB_ATTRIB_INTERNAL, zero, c.dict);
        EXPECT_EQ(d.getMemoryUsage() - bare, c.extra);
    }
}

// Curve lines carry the rational count, the sphere's box comes from the
// primitive (not just its centre point), and a group of undrawn primitives
// is reported with its member count even when it is empty.
TEST(GU_DetailInfoTest, TypeLinesBoxFromPrimitivesAndUndrawnGroup)
{
    GU_Detail d;
    GU_PrimNURBCurve *nurb = GU_PrimNURBCurve::build(&d, 4, 4, 0, 1, 1);
    ASSERT_NE(nurb, nullptr);
    nurb->getVertex(1).getPt()->setPos(UT_Vector4(0, 0, 0, 2));
    nurb->updateRational(1);
    ASSERT_TRUE(nurb->isRational());
    ASSERT_NE(GU_PrimBezierCurve::build(&d, 4, 4, 0, 1), nullptr);
    GU_SphereParms sp;
    sp.detail = &d;
    ASSERT_NE(GU_PrimSphere::build(sp, GEOPRIMSPHERE), nullptr);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        ASSERT_TRUE(p.x() == 0 && p.y() == 0 && p.z() == 0);
    }
    GB_PrimitiveGroup *undrawn = d.primitiveGroups().newGroup("__undrawn__", 1);
    d.setNotDisplayedGroup(undrawn);

    std::ostringstream os;
    EXPECT_EQ(d.printInfo(os), 0);
    EXPECT_EQ(os.str(), "     9 Points\n"
                        "     3 Primitives\n"
                        "     9 Vertices\n"
                        "     1 NURBS Curves (1 rational)\n"
                        "     1 Bezier Curves (0 rational)\n"
                        "     1 Spheres\n"
                        "\n"
                        "     0 primitives not displayed\n"
                        "____________________________________\n"
                        "  Size: 2,  2,  2\n"
                        "Center: 0,  0,  0\n"
                        "Bounds: 1,  1,  1\n"
                        "        -1,  -1,  -1\n"
                        "____________________________________\n"
                        "Approximate Memory Usage:  1 Kb\n"
                        "____________________________________");
    // 312 + 36 x 9 points + 16 x 9 vertices + 80 x 2 curves + 76 x 1
    // sphere; the one unordered primitive group adds 3 x 1 / 8 = 0.
    EXPECT_EQ(d.getMemoryUsage(), 312 + 36 * 9 + 16 * 9 + 80 * 2 + 76);

    undrawn->add(d.primitive(2), 0);
    std::ostringstream again;
    d.printInfo(again);
    EXPECT_NE(again.str().find("\n     1 primitives not displayed\n"), std::string::npos);
}

// Each primitive type has its line, in a fixed order whatever the order of
// the primitives, and its own weight in the estimate; a particle system
// without virtual ones prints its name and a blank. Lines and weights are
// from the documented format, worked by hand.
TEST(GU_DetailInfoTest, TypeLinesInTheirOrderAndTheirMemoryWeights)
{
    struct Case {
        unsigned type;
        const char *line;
        int weight;
    } cases[] = {
        {GEOPRIMPOLY, "     1 Polygons\n", 56},
        {GEOPRIMMESH, "     1 Meshes\n", 52},
        {GEOPRIMPART, "     1 Particle Systems \n", 68},
        {GEOPRIMCIRCLE, "     1 Circles\n", 76},
        {GEOPRIMSPHERE, "     1 Spheres\n", 76},
        {GEOPRIMTUBE, "     1 Tubes\n", 84},
        {GEOPRIMMETABALL, "     1 Metaballs\n", 280},
        {GEOPRIMMETASQUAD, "     1 Meta Superquadrics\n", 388},
        {GEOPRIMTRISTRIP, "     1 Triangle Strips\n", 0},
        {GEOPRIMTRIFAN, "     1 Triangle Fans\n", 0},
    };
    GU_Detail all;
    std::string lines;
    int weights = 0;
    for (int i = int(sizeof(cases) / sizeof(cases[0])); i-- > 0;) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.line);
        GU_Detail one;
        ASSERT_NE(one.appendPrimitive(c.type), nullptr);
        ASSERT_NE(all.appendPrimitive(c.type), nullptr);
        const int vertices = one.primitive(0)->getVertexCount();
        EXPECT_EQ(one.getMemoryUsage(),
                  312 + 36 * int(one.numPoints()) + 16 * vertices + c.weight);
        std::ostringstream os;
        one.printInfo(os);
        EXPECT_NE(os.str().find(" Vertices\n" + std::string(c.line) + "____"),
                  std::string::npos)
            << os.str();
        lines.insert(0, c.line);
        weights += c.weight;
    }
    std::ostringstream os;
    all.printInfo(os);
    EXPECT_NE(os.str().find(" Vertices\n" + lines + "____"), std::string::npos) << os.str();
    unsigned vertices = 0;
    for (unsigned i = 0; i < all.numPrimitives(); i++)
        vertices += unsigned(all.primitive(i)->getVertexCount());
    EXPECT_EQ(all.getMemoryUsage(),
              312 + 36 * int(all.numPoints()) + 16 * int(vertices) + weights);
}

// Surfaces carry their rational count, their trim curves make the profile
// line (all visible: a trim curve has no hidden state), and each surface
// weighs 100 bytes in the estimate. Lines and weights from the documented
// format, worked by hand.
TEST(GU_DetailInfoTest, SurfaceLinesProfilesAndTheirWeight)
{
    GU_Detail d;
    GU_PrimNURBMesh *nurb = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(nurb, nullptr);
    nurb->setRational(1);
    ASSERT_NE(GU_PrimBezierMesh::build(&d, 4, 4, 4, 4), nullptr);
    GEO_Profiles *profiles = nurb->profiles(1);
    ASSERT_NE(profiles, nullptr);
    for (int i = 0; i < 2; i++)
        ASSERT_NE(GD_PrimPoly::build(profiles, 3, 1, 1), nullptr);

    std::ostringstream os;
    EXPECT_EQ(d.printInfo(os), 0);
    EXPECT_NE(os.str().find("    32 Vertices\n"
                            "     1 NURBS Surfaces (1 rational)\n"
                            "     1 Bezier Surfaces (0 rational)\n"
                            "     2 Profiles, all visible\n"
                            "____"),
              std::string::npos)
        << os.str();
    EXPECT_EQ(d.getMemoryUsage(), 312 + 36 * 32 + 16 * 32 + 100 * 2);
}

// A stream that has failed still gets the whole walk, and the writer says
// so with -1.
TEST(GU_DetailInfoTest, FailedStreamAnswersMinusOne)
{
    GU_Detail d;
    gqtest::grid(d, 1);
    std::ostringstream os;
    os.setstate(std::ios::badbit);
    EXPECT_EQ(d.printInfo(os), -1);
}

// A group listing element and sub-index pairs (as an edge selection keeps
// them) counts its pairs, not its plain members, in its line and in the
// estimate's 32 bytes per ordered entry. Worked by hand: 3 points, one
// ordered point group of 2 pairs.
TEST(GU_DetailInfoTest, GroupOfPairsCountsItsPairs)
{
    GU_Detail d;
    auto p = gqtest::addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GB_PointGroup *edges = d.pointGroups().newGroup("edges");
    edges->addEntry(p[0], p[1]);
    edges->addEntry(p[1], p[2]);
    ASSERT_TRUE(edges->hasSubEntries());
    std::ostringstream os;
    EXPECT_EQ(d.printInfo(os), 0);
    EXPECT_NE(os.str().find("1 Point Groups:\n     2 points in edges (ordered)\n"),
              std::string::npos)
        << os.str();
    EXPECT_EQ(d.getMemoryUsage(), 312 + 36 * 3 + 32 * 2 + 3 * 1 / 8);
}
