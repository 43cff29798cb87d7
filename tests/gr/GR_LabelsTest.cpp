// Point, vertex and primitive labels and normal lines: which elements get
// which text, in which colour and order, through the recording render.
#include "gr/GR_Labels.h"
#include "tests/gr/GR_DrawFixture.h"
#include "geo/GD_PrimPoly.h"
#include "tests/sop/SopProfileScene.h"

namespace {

class GR_LabelsTest : public grtest::DrawTest {
protected:
    // Ten points at (i, 2i, 0).
    void tenPoints()
    {
        for (int i = 0; i < 10; i++)
            gdp.appendPoint()->setPos(UT_Vector4(float(i), float(2 * i), 0, 1));
    }
    GU_Detail gdp;
};

TEST_F(GR_LabelsTest, PointNumbersFollowRestrictAndTheHighlightedGroup)
{
    tenPoints();
    GB_PointGroup *g = gdp.pointGroups().newGroup("sel");
    g->add(gdp.point(3));
    g->add(gdp.point(7));
    struct Case {
        uint32_t restrict;
        int field;
        bool withGroup;
        std::vector<std::string> texts; // " n" of each label, in order
        int closureCount;               // labels in PointClosureColor
    };
    const Case cases[] = {
        {1, 3, true, {" 3", " 7"}, 2},
        {2, 3, true, {" 0", " 1", " 2", " 4", " 5", " 6", " 8", " 9"}, 0},
        {3, 3, true, {" 3", " 7", " 0", " 1", " 2", " 4", " 5", " 6", " 8", " 9"}, 2},
        {3, 1, true, {" 3", " 7"}, 2},
        {3, 2, false, {" 0", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9"}, 0},
        {1, 3, false, {}, 0}, // the highlighted half needs a group
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.restrict << " " << c.field << " " << c.withGroup);
        rec->calls.clear();
        dopt.wordA = c.restrict;
        dopt.setDecoration(GR_A_POINT_NUMBERS, c.field);
        GRdrawPointLabels(&gdp, rec.get(), &dopt, c.withGroup ? g : nullptr, -1, 0);
        const std::vector<std::string> texts = rec->matching("text");
        ASSERT_EQ(texts.size(), c.texts.size());
        int closure = 0;
        for (size_t i = 0; i < texts.size(); i++) {
            EXPECT_EQ(texts[i].find("text '" + c.texts[i] + "' @"), 0u) << texts[i];
            closure += texts[i].find(rgbOf(GR_POINT_CLOSURE)) != std::string::npos;
            if (texts[i].find(rgbOf(GR_POINT_CLOSURE)) == std::string::npos) {
                EXPECT_NE(texts[i].find(rgbOf(GR_POINT)), std::string::npos) << texts[i];
            }
        }
        EXPECT_EQ(closure, c.closureCount);
        // Each label at its point.
        if (!texts.empty()) {
            EXPECT_NE(texts[0].find("@" + std::to_string(std::stoi(c.texts[0])) + "," +
                                    std::to_string(2 * std::stoi(c.texts[0])) + ",0"),
                      std::string::npos);
        }
        expectBalanced();
    }
}

TEST_F(GR_LabelsTest, PositionsAndTextureCoordinates)
{
    gdp.appendPoint()->setPos(UT_Vector4(1, 2, 3, 1));
    gdp.appendPoint()->setPos(UT_Vector4(1, 2, 3, 0.5f));
    const int uv = gdp.addTextureAttribute(GEO_POINT_DICT);
    float *t = gdp.point(0)->getData().floatAt(uv);
    t[0] = 0.25f;
    t[1] = 0.5f;
    t[2] = 1;
    dopt.wordA = 2;
    dopt.setDecoration(GR_A_POINT_POSITIONS, 2);
    dopt.setDecoration(GR_A_POINT_UVS, 2);
    GRdrawPointLabels(&gdp, rec.get(), &dopt, nullptr, uv, 1);
    std::vector<std::string> texts = rec->matching("text");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].find("text ' (1,2,3)'"), 0u) << texts[0];
    EXPECT_EQ(texts[1].find("text ' (0.25,0.50,1.00)'"), 0u) << texts[1];
    EXPECT_EQ(texts[2].find("text ' (1,2,3,0.5)'"), 0u) << texts[2];
    // A negative offset draws no texture coordinates though the bits ask.
    rec->calls.clear();
    GRdrawPointLabels(&gdp, rec.get(), &dopt, nullptr, -1, 1);
    EXPECT_EQ(rec->count("text"), 2);
    // Point labels use the "Screen" font.
    EXPECT_EQ(rec->font, "Screen 11");
}

TEST_F(GR_LabelsTest, VertexNumbersCountWithinEachPrimitive)
{
    polygon(gdp, {0, 0, 1, 0, 1, 1, 0, 1});
    polygon(gdp, {5, 0, 6, 0, 6, 1});
    const int uv = gdp.addTextureAttribute(GEO_VERTEX_DICT);
    GB_PrimitiveGroup *g = gdp.primitiveGroups().newGroup("sel");
    g->add(gdp.primitive(0));
    dopt.wordA = 3;
    // Numbers on the highlighted primitive, texture coordinates on the
    // others only.
    dopt.setDecoration(GR_A_VERTEX_NUMBERS, 1);
    dopt.setDecoration(GR_A_VERTEX_UVS, 2);
    GRdrawVertexLabels(&gdp, rec.get(), &dopt, g, nullptr, uv, 1);
    const std::vector<std::string> texts = rec->matching("text");
    ASSERT_EQ(texts.size(), 7u);
    const char *numbers[] = {" 0", " 1", " 2", " 3"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(texts[size_t(i)].find(std::string("text '") + numbers[i] + "'"), 0u);
        EXPECT_NE(texts[size_t(i)].find(rgbOf(GR_SELECTED_PRIM_INFO)), std::string::npos);
    }
    for (size_t i = 4; i < 7; i++) {
        EXPECT_EQ(texts[i].find("text ' (0.00,0.00,0.00)'"), 0u) << texts[i];
        EXPECT_NE(texts[i].find(rgbOf(GR_PRIM_INFO)), std::string::npos);
    }
    // With numbers for both halves the second primitive starts at 0 again.
    rec->calls.clear();
    dopt.setDecoration(GR_A_VERTEX_NUMBERS, 3);
    dopt.setDecoration(GR_A_VERTEX_UVS, 0);
    GRdrawVertexLabels(&gdp, rec.get(), &dopt, nullptr, nullptr, -1, 0);
    const std::vector<std::string> all = rec->matching("text");
    ASSERT_EQ(all.size(), 7u);
    // The other half walks from the last primitive to the first.
    EXPECT_EQ(all[0].find("text ' 0' @5,0,0"), 0u) << all[0];
    EXPECT_EQ(all[3].find("text ' 0' @0,0,0"), 0u) << all[3];
    expectBalanced();
}

TEST_F(GR_LabelsTest, PrimitiveNumbersAndNormalsSkipTheExcluded)
{
    polygon(gdp, {0, 0, 3, 0, 0, 3});
    polygon(gdp, {10, 0, 13, 0, 10, 3});
    polygon(gdp, {20, 0, 23, 0, 20, 3});
    GB_PrimitiveGroup *ex = gdp.primitiveGroups().newGroup("ex");
    ex->add(gdp.primitive(1));
    dopt.wordA = 3;
    dopt.setDecoration(GR_A_PRIM_NUMBERS, 3);
    GRdrawPrimNumbers(&gdp, rec.get(), &dopt, nullptr, ex);
    const std::vector<std::string> texts = rec->matching("text");
    ASSERT_EQ(texts.size(), 2u);
    // No blank before a primitive number; at the centre; last first.
    EXPECT_EQ(texts[0].find("text '2' @21,1,0"), 0u) << texts[0];
    EXPECT_EQ(texts[1].find("text '0' @1,1,0"), 0u) << texts[1];

    rec->calls.clear();
    dopt.normalScale = 2;
    dopt.setDecoration(GR_A_PRIM_NORMALS, 2);
    GRdrawPrimNormals(&gdp, rec.get(), &dopt, nullptr, ex);
    // Two line strips of two points: centre, centre + normal x scale.
    EXPECT_EQ(rec->count("begin line"), 2);
    const std::vector<std::string> v = rec->matching("V ");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], "V 21 1 0");
    // Counter-clockwise in x, y faces -z in the geometry's winding.
    EXPECT_EQ(v[1], "V 21 1 -2");
    expectBalanced();
}

TEST_F(GR_LabelsTest, PointNormalsScaleTheAttribute)
{
    tenPoints();
    const int n = gdp.addNormalAttribute(GEO_POINT_DICT);
    for (unsigned i = 0; i < gdp.numPoints(); i++) {
        float *v = gdp.point(i)->getData().floatAt(n);
        v[0] = 0;
        v[1] = 0;
        v[2] = 1;
    }
    dopt.wordA = 2;
    dopt.normalScale = 0.5f;
    dopt.setDecoration(GR_A_POINT_NORMALS, 2);
    GRdrawPointNormals(&gdp, rec.get(), &dopt, n, nullptr);
    EXPECT_EQ(rec->count("begin line"), 10);
    const std::vector<std::string> v = rec->matching("V ");
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v[6], "V 3 6 0");
    EXPECT_EQ(v[7], "V 3 6 0.5");
    // A point pass: it leaves the "Screen" font current, as the labels do.
    EXPECT_EQ(rec->font, "Screen 11");
    expectBalanced();
}

} // namespace

// Profile numbers: "surface.profile" at the surface's position of the
// profile's first point; the highlighted half takes the group's (surface,
// profile) entries, the other half every other profile.
TEST_F(GR_LabelsTest, ProfileNumbersNameTheSurfaceAndTheProfile)
{
    for (int i = 0; i < 4; i++)
        polygon(gdp, {float(10 * i), 0, float(10 * i) + 1, 0, float(10 * i), 1});
    // Surface 4: flat over [0, 2] x [0, 4] at height 1, so (u, v) lies at
    // (2u, 4v, 1).
    GEO_PrimNURBMesh *s = profilescene::surface(gdp, 0, 0, 2, 4, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNum(), 4);
    const float firsts[2][2] = {{0.25f, 0.5f}, {0.75f, 0.25f}};
    for (const auto &f : firsts) {
        GD_PrimPoly *tri = GD_PrimPoly::build(s->profiles(1), 3, 1, 1);
        ASSERT_NE(tri, nullptr);
        tri->getPoint(0)->setPos(UT_Vector3(f[0], f[1], 1));
        tri->getPoint(1)->setPos(UT_Vector3(f[0] + 0.1f, f[1], 1));
        tri->getPoint(2)->setPos(UT_Vector3(f[0], f[1] + 0.1f, 1));
    }
    GB_PrimitiveGroup *g = gdp.primitiveGroups().newGroup("sel");
    g->addEntry(s, s->getProfiles()->primitiveList().entry(1));
    struct Case {
        const char *what;
        const GB_PrimitiveGroup *hi;
        std::vector<std::string> texts; // label and position, in order
        int selected;                   // labels in SelectedPrimInfoColor
    };
    const Case cases[] = {
        {"no group", nullptr, {"text '4.0' @0.5,2,1", "text '4.1' @1.5,1,1"}, 0},
        {"profile 1 highlighted", g, {"text '4.1' @1.5,1,1", "text '4.0' @0.5,2,1"}, 1},
    };
    dopt.wordA = 3;
    dopt.setDecoration(GR_A_PROFILE_NUMBERS, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rec->calls.clear();
        GRdrawProfileNumbers(&gdp, rec.get(), &dopt, c.hi, nullptr);
        const std::vector<std::string> texts = rec->matching("text");
        ASSERT_EQ(texts.size(), c.texts.size());
        int selected = 0;
        for (size_t i = 0; i < texts.size(); i++) {
            EXPECT_EQ(texts[i].find(c.texts[i]), 0u) << texts[i];
            selected += texts[i].find(rgbOf(GR_SELECTED_PRIM_INFO)) != std::string::npos;
        }
        EXPECT_EQ(selected, c.selected);
        expectBalanced();
    }
    // An excluded entry is never labelled, in either half.
    rec->calls.clear();
    GRdrawProfileNumbers(&gdp, rec.get(), &dopt, nullptr, g);
    const std::vector<std::string> texts = rec->matching("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("text '4.0'"), 0u) << texts[0];
}
