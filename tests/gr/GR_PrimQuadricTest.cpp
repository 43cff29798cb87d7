// Spheres, tubes, metaballs and superquadrics: tessellation levels and
// their display lists, tube outlines, caps and handles, capture tubes, the
// superquadric glyph against an independent signed-power evaluation.
#include "geo/GEO_PrimMetaBall.h"
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_Prims.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/support/KvTestSupport.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace {

class GR_PrimQuadricTest : public grtest::DrawTest {
protected:
    GEO_Primitive *shape(unsigned type)
    {
        GEO_Primitive *p = gdp.appendPrimitive(type);
        p->getVertex(0).setPt(gdp.appendPoint());
        return p;
    }
    int counter = 0;
    GU_DisplayAttribOffsets offsets;
    GU_Detail gdp;
};

TEST_F(GR_PrimQuadricTest, SphereLevelsAndTheirLists)
{
    GEO_Primitive *a = shape(GEOPRIMSPHERE);
    GEO_Primitive *b = shape(GEOPRIMSPHERE);
    struct Case {
        float lod;
        int segments;
    } cases[] = {{0.5f, 10}, {2.7f, 30}, {7.0f, 120}, {std::nanf(""), 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lod);
        GRresetSphereLists();
        rec->calls.clear();
        GRdrawSphereShaded(a, rec.get(), &offsets, &dopt, c.lod, counter);
        const std::vector<std::vector<UT_Vector3>> bands = runs("strip");
        ASSERT_EQ(int(bands.size()), c.segments - 1);
        EXPECT_EQ(int(bands[0].size()), 2 * (c.segments + 1));
        EXPECT_EQ(rec->count("newList"), 1);
        // The second sphere replays the list.
        rec->calls.clear();
        GRdrawSphereShaded(b, rec.get(), &offsets, &dopt, c.lod, counter);
        EXPECT_EQ(rec->count("newList"), 0);
        EXPECT_EQ(rec->count("callList"), 1);
        EXPECT_EQ(rec->count("begin strip"), 0);
    }
    // Inside a list being compiled: drawn directly.
    rec->calls.clear();
    rec->newList();
    GRdrawSphereShaded(a, rec.get(), &offsets, &dopt, 0.5f, counter);
    rec->endList();
    EXPECT_EQ(rec->count("begin strip"), 9);
    EXPECT_EQ(rec->count("callList"), 0);
    EXPECT_EQ(GRgetSphereListCount(), 1);
    // With the render's display lists off: drawn directly, every time.
    GRresetSphereLists();
    rec->ogl()->setDisplayListsOff(1);
    for (int i = 0; i < 2; i++) {
        rec->calls.clear();
        GRdrawSphereShaded(a, rec.get(), &offsets, &dopt, 0.5f, counter);
        EXPECT_EQ(rec->count("begin strip"), 9);
        EXPECT_EQ(rec->count("newList"), 0);
        EXPECT_EQ(rec->count("callList"), 0);
    }
    rec->ogl()->setDisplayListsOff(0);
    EXPECT_EQ(GRgetSphereListCount(), 0);
    expectBalanced();
}

TEST_F(GR_PrimQuadricTest, TubesOutlineFillAndCaptureRegions)
{
    GEO_PrimTube *tube = static_cast<GEO_PrimTube *>(shape(GEOPRIMTUBE));
    tube->setTaper(0.5f);
    tube->setClosed(1);
    GRdrawTubeWire(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    const std::vector<std::vector<UT_Vector3>> outlines = runs("closed");
    ASSERT_GE(outlines.size(), 2u);
    // The outlines meet the top ring, of radius 0.5.
    EXPECT_EQ(outlines[0][1], UT_Vector3(-0.5f, 0.5f, 0));
    EXPECT_EQ(outlines[0][2], UT_Vector3(0.5f, 0.5f, 0));
    EXPECT_EQ(outlines[1][2], UT_Vector3(0, 0.5f, 0.5f));
    EXPECT_EQ(rec->count("scale 0.5 1 0.5"), 1);
    // Filled: the side and both caps, the top cap's normal up (not down as
    // the bottom's, which would light the top cap from inside the tube).
    rec->calls.clear();
    rec->logNormals = true;
    GRdrawTubeShaded(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    const std::vector<std::string> normals = rec->matching("N ");
    EXPECT_EQ(rec->count("begin strip"), 1);
    EXPECT_EQ(rec->count("begin polygon"), 2);
    ASSERT_FALSE(normals.empty());
    EXPECT_EQ(normals.back(), "N 0 1 0");
    EXPECT_EQ(std::count(normals.begin(), normals.end(), "N 0 -1 0"), 40);
    // A capture tube: hemispherical ends in wireframe, nothing shaded.
    offsets.primTubeCapt = gdp.addAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, nullptr,
                                            GEO_PRIMITIVE_DICT);
    float *c = tube->getData().floatAt(offsets.primTubeCapt);
    const float capt[6] = {0.5f, 0.5f, 1, 1, 0, 0};
    std::copy(capt, capt + 6, c);
    rec->calls.clear();
    GRdrawTubeShaded(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_TRUE(rec->calls.empty());
    GRdrawTubeWire(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("scale 1 -0.5 1"), 1);
    // Picked the way it is drawn: by its outline in wireframe, not at all
    // as a tessellated tube.
    dopt.pickMask = GR_PICK_PRIMS;
    rec->calls.clear();
    GRpickTubeShaded(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_TRUE(rec->calls.empty());
    GRpickTubeWire(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("pushName 0x20"), 1);
    EXPECT_EQ(rec->count("scale 1 -0.5 1"), 1);
    rec->logNormals = false;
    expectBalanced();
}

// A capture tube is a region, not a surface: none of the detail's filled
// passes tessellates it, the plain shaded view and the hidden-line fill
// included, though their offsets keep only what those passes need.
TEST_F(GR_PrimQuadricTest, CaptureTubesStayUnfilledInEveryFilledPass)
{
    GEO_PrimTube *tube = static_cast<GEO_PrimTube *>(shape(GEOPRIMTUBE));
    tube->setClosed(1);
    const int capt = gdp.addAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, nullptr,
                                      GEO_PRIMITIVE_DICT);
    const float values[6] = {0.5f, 0.5f, 1, 1, 0, 0};
    std::copy(values, values + 6, tube->getData().floatAt(capt));
    GR_DetailRender dr;
    dopt.wordA = 3;
    const std::pair<const char *, std::function<void()>> passes[] = {
        {"shaded", [&] { dr.drawShaded(&gdp, rec.get(), 1, nullptr, &dopt, 0, nullptr, 1,
                                       GR_Highlight()); }},
        {"plain shaded", [&] { dr.drawShadedPlain(&gdp, rec.get(), 1, &dopt); }},
        {"hidden-line fill", [&] { dr.drawHiddenLineFill(&gdp, rec.get(), &dopt, 1); }},
    };
    for (const auto &pass : passes) {
        SCOPED_TRACE(pass.first);
        rec->calls.clear();
        pass.second();
        EXPECT_EQ(rec->count("begin strip"), 0);
        EXPECT_EQ(rec->count("begin polygon"), 0);
        expectBalanced();
    }
}

// Vertex positions worked by hand from the unit shapes: a sphere of 10
// segments has bands between the heights cos(i pi / 9), vertices at
// longitudes j x 36 degrees (x = sin a r, z = cos a r) and each band
// closed by its first pair again; a tube of the 20-point circle (lod
// below 0.5) runs from (x, -0.5, z) to (taper x, 0.5, taper z).
TEST_F(GR_PrimQuadricTest, SphereBandsAndTubeSideFollowTheUnitShapes)
{
    GEO_Primitive *ball = shape(GEOPRIMSPHERE);
    // A point colour is the surface colour, with colour material while it
    // is pushed.
    offsets.pointCd = gdp.addDiffuseAttribute(GEO_POINT_DICT);
    float *cd = ball->getVertex(0).getPt()->getData().floatAt(offsets.pointCd);
    cd[0] = 0.25f;
    cd[1] = 0.5f;
    cd[2] = 0.75f;
    GRresetSphereLists();
    rec->ogl()->setDisplayListsOff(1);
    GRdrawSphereShaded(ball, rec.get(), &offsets, &dopt, 0.5f, counter);
    rec->ogl()->setDisplayListsOff(0);
    EXPECT_EQ(rec->count("setColor 0.25 0.5 0.75 1"), 1);
    EXPECT_EQ(rec->count("colorMaterial 1"), 1);
    const std::vector<std::vector<UT_Vector3>> bands = runs("strip");
    ASSERT_EQ(bands.size(), 9u);
    const float c20 = 0.93969262f, s20 = 0.34202014f; // cos, sin of 20 degrees
    const float y80 = 0.17364818f, r80 = 0.98480775f; // cos, sin of 80 degrees
    struct Case {
        int band, k;
        UT_Vector3 want;
    } cases[] = {
        {0, 0, {0, 1, 0}},                          // the pole
        {0, 1, {0, c20, s20}},                      // j = 0, lower edge
        {0, 3, {0.58778525f * s20, c20, 0.80901699f * s20}}, // j = 1 (36 degrees)
        {4, 10, {0, y80, -r80}},                    // j = 5 (180 degrees), upper edge
        {4, 11, {0, -y80, -r80}},
        {4, 20, {0, y80, r80}},                     // the closing pair repeats j = 0
        {8, 21, {0, -1, 0}},                        // the other pole
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " vertex " << c.k);
        ASSERT_EQ(bands[size_t(c.band)].size(), 22u);
        EXPECT_NEAR((bands[size_t(c.band)][size_t(c.k)] - c.want).length(), 0, 2e-6);
    }

    GEO_PrimTube *tube = static_cast<GEO_PrimTube *>(shape(GEOPRIMTUBE));
    tube->setTaper(0.5f);
    tube->setClosed(0);
    rec->calls.clear();
    GRdrawTubeShaded(tube, rec.get(), &offsets, &dopt, 0.25f, counter);
    const std::vector<std::vector<UT_Vector3>> side = runs("strip");
    ASSERT_EQ(side.size(), 1u);
    ASSERT_EQ(side[0].size(), 42u); // 20 pairs and the first again
    EXPECT_EQ(side[0][0], UT_Vector3(1, -0.5f, 0));
    EXPECT_EQ(side[0][1], UT_Vector3(0.5f, 0.5f, 0));
    EXPECT_NEAR((side[0][10] - UT_Vector3(0, -0.5f, 1)).length(), 0, 1e-6); // 90 degrees
    EXPECT_NEAR((side[0][11] - UT_Vector3(0, 0.5f, 0.5f)).length(), 0, 1e-6);
    EXPECT_EQ(side[0][40], side[0][0]);
    EXPECT_EQ(rec->count("begin polygon"), 0); // no end caps
    // The outline without end caps: four separate lines, bottom to top end.
    rec->calls.clear();
    GRdrawTubeWire(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    for (const std::vector<UT_Vector3> &ring : runs("closed"))
        EXPECT_GT(ring.size(), 4u); // only the rings are closed
    const std::vector<std::vector<UT_Vector3>> lines = runs("line");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], (std::vector<UT_Vector3>{{-1, -0.5f, 0}, {-0.5f, 0.5f, 0}}));
    EXPECT_EQ(lines[3], (std::vector<UT_Vector3>{{0, -0.5f, 1}, {0, 0.5f, 0.5f}}));
    expectBalanced();
}

// Metaball axis handles: points named 1, 0, 3, 2, 5, 4 at the axis ends
// -x, +x, -y, +y, -z, +z; lines 0, 1, 2 along x, y, z.
TEST_F(GR_PrimQuadricTest, AxisHandlesAreNamedByAxisEnd)
{
    GEO_Primitive *ball = shape(GEOPRIMMETABALL);
    dopt.setDecoration(GR_A_PRIM_HULLS, 1);
    dopt.pickMask = GR_PICK_HANDLE_POINTS | GR_PICK_HANDLE_LINES;
    GRpickMetaBallShaded(ball, rec.get(), &offsets, &dopt, 1.0f, counter);
    std::map<std::string, std::vector<std::string>> at;
    std::string last;
    for (const std::string &c : rec->calls) {
        if (c.compare(0, 9, "pushName ") == 0)
            last = c.substr(9);
        else if (c.compare(0, 2, "V ") == 0)
            at[last].push_back(c);
    }
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"0x1", {"V -1 0 0", "V 0 -1 0", "V 0 1 0"}},
        {"0x0", {"V 1 0 0", "V -1 0 0", "V 1 0 0"}},
        {"0x3", {"V 0 -1 0"}}, {"0x2", {"V 0 1 0", "V 0 0 -1", "V 0 0 1"}},
        {"0x5", {"V 0 0 -1"}}, {"0x4", {"V 0 0 1"}},
    };
    // Names 0, 1 and 2 carry a point and then a line (x, y and z).
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(at[c.first], c.second);
    }
    EXPECT_EQ(rec->count("pushName 0x2"), 3); // the points' group, the +y point, the z line
    EXPECT_EQ(rec->count("pushName 0x8"), 1); // the lines' group
    EXPECT_EQ(rec->count("begin points"), 6);
    EXPECT_EQ(rec->count("begin line"), 3);
    // The hull field off: no handles.
    dopt.setDecoration(GR_A_PRIM_HULLS, 0);
    rec->calls.clear();
    GRpickMetaBallShaded(ball, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_TRUE(rec->calls.empty());
    expectBalanced();
}

TEST_F(GR_PrimQuadricTest, TubeHandlesAreNamedByIndex)
{
    GEO_PrimTube *tube = static_cast<GEO_PrimTube *>(shape(GEOPRIMTUBE));
    tube->setTaper(0.25f);
    dopt.pickMask = GR_PICK_HANDLE_POINTS;
    GRpickTubeWire(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    // Each point under (2, number, handle).
    std::map<std::string, std::string> at;
    std::string last;
    for (const std::string &c : rec->calls) {
        if (c.compare(0, 9, "pushName ") == 0)
            last = c.substr(9);
        else if (c.compare(0, 2, "V ") == 0)
            at[last] = c;
    }
    EXPECT_EQ(at["0x9"], "V 0 -0.5 0");
    EXPECT_EQ(at["0x4"], "V 0 0.5 0");
    EXPECT_EQ(at["0x0"], "V 0.25 0.5 0");
    EXPECT_EQ(at["0x6"], "V -1 -0.5 0");
    EXPECT_EQ(rec->count("begin points"), 10);
    dopt.pickMask = GR_PICK_HANDLE_LINES;
    rec->calls.clear();
    GRpickTubeShaded(tube, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("begin line"), 8);
    expectBalanced();
}

TEST_F(GR_PrimQuadricTest, MetaHullsFollowTheHullFieldAndLevel)
{
    GEO_Primitive *ball = shape(GEOPRIMMETABALL);
    GEO_PrimMetaSQuad *sq = static_cast<GEO_PrimMetaSQuad *>(shape(GEOPRIMMETASQUAD));
    GRdrawMetaBallHull(ball, rec.get(), &offsets, &dopt, 1.0f, counter);
    dopt.setDecoration(GR_A_PRIM_HULLS, 0);
    GRdrawMetaBallHull(ball, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_TRUE(rec->calls.empty());
    dopt.setDecoration(GR_A_PRIM_HULLS, 3);
    GRdrawMetaBallHull(ball, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("begin line"), 3);
    // A superquadric at level 0.3 (2.4 eighths): no wire hull, a shaded one.
    rec->calls.clear();
    sq->setXYExponent(1);
    sq->setZExponent(1);
    GRdrawMetaSQuadHull(sq, rec.get(), &offsets, &dopt, 0.3f, counter);
    EXPECT_TRUE(rec->calls.empty());
    GRdrawMetaSQuadHullUnlit(sq, rec.get(), &offsets, &dopt, 0.3f, counter);
    EXPECT_EQ(rec->count("begin closed"), 3);
    EXPECT_EQ(rec->count("lighting 0"), 1);
    // Axis handles of a metaball: (2, number, k) points.
    dopt.pickMask = GR_PICK_HANDLE_POINTS | GR_PICK_PRIMS;
    rec->calls.clear();
    GRpickMetaBallWire(ball, rec.get(), &offsets, &dopt, 1.0f, counter);
    EXPECT_EQ(rec->count("begin points"), 6);
    EXPECT_EQ(rec->count("pushName 0x20"), 1);
    expectBalanced();
}

TEST_F(GR_PrimQuadricTest, SuperquadricGlyphIsTheSignedPowerForm)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    for (const std::pair<float, float> &e : {std::make_pair(1.0f, 1.0f), std::make_pair(0.3f, 2.5f)}) {
        SCOPED_TRACE(testing::Message() << e.first << " " << e.second);
        rec->calls.clear();
        GRdrawSuperquadricGlyph(rec.get(), e.first, e.second);
        std::vector<UT_Vector3> got;
        for (const auto &run : runs("closed"))
            got.insert(got.end(), run.begin(), run.end());
        std::ostringstream cmd;
        cmd << "/usr/bin/python3 '" << kvtest::sourceDir() << "/tests/gr/squad_ref.py' "
            << e.first << " " << e.second;
        std::string out;
        ASSERT_EQ(kvtest::runCommand(cmd.str(), &out), 0);
        std::istringstream is(out);
        std::vector<UT_Vector3> want;
        for (float x, y, z; is >> x >> y >> z;)
            want.push_back(UT_Vector3(x, y, z));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR((got[i] - want[i]).length(), 0, 1e-5) << "point " << i;
        // Exponents 1: three unit circles.
        if (e.first == 1.0f) {
            for (const UT_Vector3 &p : got)
                EXPECT_NEAR(p.length(), 1, 1e-5);
        }
    }
}

// The tube's handle lines by name, each from one handle point to another
// (taper t = 0.25): 0 and 1 the bottom x and z lines, 4 and 5 the top
// ones, 6 to 9 the four sides from a bottom end to the top end above it.
TEST_F(GR_PrimQuadricTest, TubeHandleLinesJoinTheirEnds)
{
    GEO_PrimTube *tube = static_cast<GEO_PrimTube *>(shape(GEOPRIMTUBE));
    tube->setTaper(0.25f);
    dopt.pickMask = GR_PICK_HANDLE_LINES;
    GRpickTubeHandles(tube, rec.get(), &dopt);
    std::map<std::string, std::vector<std::string>> at;
    std::string last;
    for (const std::string &c : rec->calls) {
        if (c.compare(0, 9, "pushName ") == 0)
            last = c.substr(9);
        else if (c.compare(0, 2, "V ") == 0)
            at[last].push_back(c);
    }
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"0x0", {"V -1 -0.5 0", "V 1 -0.5 0"}},
        {"0x1", {"V 0 -0.5 -1", "V 0 -0.5 1"}},
        {"0x4", {"V -0.25 0.5 0", "V 0.25 0.5 0"}},
        {"0x5", {"V 0 0.5 -0.25", "V 0 0.5 0.25"}},
        {"0x6", {"V -1 -0.5 0", "V -0.25 0.5 0"}},
        {"0x7", {"V 1 -0.5 0", "V 0.25 0.5 0"}},
        {"0x8", {"V 0 -0.5 -1", "V 0 0.5 -0.25"}},
        {"0x9", {"V 0 -0.5 1", "V 0 0.5 0.25"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(at[c.first], c.second);
    }
    EXPECT_EQ(rec->count("begin line"), 8);
    expectBalanced();

    // The axis handles alone, by the mask: points only.
    rec->calls.clear();
    dopt.pickMask = GR_PICK_HANDLE_POINTS;
    GRpickAxisHandles(shape(GEOPRIMMETABALL), rec.get(), &dopt);
    EXPECT_EQ(rec->count("begin points"), 6);
    EXPECT_EQ(rec->count("begin line"), 0);
    expectBalanced();
}

} // namespace
