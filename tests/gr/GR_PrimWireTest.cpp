// The wireframe primitive pass and the dispatch by type: thinning, the
// order of the primitives, colours, exclusion, the highlighted pass and
// the display-option fields it changes for its duration.
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimRegion.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "tests/gr/GR_DrawFixture.h"

namespace {

// What the stand-in polygon routine saw: the primitive, the lod, the hull
// field and whether the selected auxiliary colour was current.
std::vector<std::string> theDrawn;

void recordPrimitive(GEO_Primitive *prim, GR_Render *, const GU_DisplayAttribOffsets *,
                     GR_DisplayOption *dopt, float lod, int &)
{
    char buf[96];
    snprintf(buf, sizeof(buf), "prim %d lod %g hulls %d aux %d", prim->getNum(), double(lod),
             dopt->getDecoration(GR_A_PRIM_HULLS), dopt->isAuxSelected());
    theDrawn.push_back(buf);
}

// A stand-in for the spline-surface routine that marks, in the render's
// own log, where the surface itself was drawn.
void recordSurface(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                   GR_DisplayOption *, float, int &)
{
    if (auto *log = dynamic_cast<grtest::RecordingRender *>(r))
        log->calls.push_back("surface " + std::to_string(prim->getNum()));
}

class GR_PrimWireTest : public grtest::DrawTest {
protected:
    void SetUp() override
    {
        grtest::DrawTest::SetUp();
        if (IsSkipped())
            return;
        theDrawn.clear();
    }
    void standIn() { dr.setPrimDrawer(GEOPRIMPOLY, recordPrimitive, recordPrimitive); }
    std::vector<int> drawnNumbers() const
    {
        std::vector<int> out;
        for (const std::string &s : theDrawn)
            out.push_back(std::stoi(s.substr(5)));
        return out;
    }
    void drawWire(const GB_PrimitiveGroup *hi = nullptr, const GB_PrimitiveGroup *ex = nullptr)
    {
        offsets.update(&gdp, 1);
        dr.drawPrimitivesWire(&gdp, rec.get(), &dopt, &offsets, highlight, 1.0f, hi, ex);
    }

    GR_DetailRender dr;
    GU_Detail gdp;
    GU_DisplayAttribOffsets offsets;
    UT_Color highlight = UT_Color(UT_Color::RGB, 0.5f, 0.25f, 1);
};

TEST_F(GR_PrimWireTest, ThinningFollowsCountStrideAndOrder)
{
    standIn();
    triangles(gdp, 7);
    dopt.wordA = 3;
    struct Case {
        unsigned count, stride;
        uint32_t mask;
        std::vector<int> drawn;
    };
    const Case cases[] = {
        {1, 3, 0xFFFFFFFFu, {6, 3, 0}},         // all types: last to first
        {1, 3, GEOPRIMPOLY, {0, 3, 6}},          // a mask: first to last
        {2, 3, 0xFFFFFFFFu, {6, 5, 3, 2, 0}},
        {1, 1, 0xFFFFFFFFu, {6, 5, 4, 3, 2, 1, 0}},
        {1, 0, 0xFFFFFFFFu, {6, 5, 4, 3, 2, 1, 0}}, // stride 0 counts as 1
        {0, 1, 0xFFFFFFFFu, {}},
        {1, 1, GEOPRIMMESH, {}},                 // polygons outside the mask
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " " << c.stride << " " << c.mask);
        theDrawn.clear();
        dopt.cullCount = c.count;
        dopt.cullStride = c.stride;
        dopt.primMask = c.mask;
        drawWire();
        EXPECT_EQ(drawnNumbers(), c.drawn);
    }
    // The test itself: signed, the counter wraps at the stride.
    dopt.cullCount = 2;
    dopt.cullStride = 4;
    int counter = 0;
    std::string answers;
    for (int i = 0; i < 9; i++)
        answers += char('0' + GRthinningTest(&dopt, counter));
    EXPECT_EQ(answers, "110011001");
}

TEST_F(GR_PrimWireTest, PrimitiveColoursAndTheTemplateGroup)
{
    triangles(gdp, 3);
    const int cd = gdp.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
    float *c = gdp.primitive(1)->getData().floatAt(cd);
    c[0] = 0.5f;
    c[1] = 0.25f;
    c[2] = 0.125f;
    GB_PrimitiveGroup *templ = gdp.primitiveGroups().newGroup("templ");
    templ->add(gdp.primitive(2));
    dopt.group = templ;
    dopt.wordA = 2;
    drawWire();
    // Last to first: 2 in TemplateColor although it has a Cd, 1 in its Cd,
    // 0 in its (default, white) Cd; each pushed and popped around it.
    const std::vector<std::string> colours = rec->matching("setColor");
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0], "setColor 0.15 0 0 1");
    EXPECT_EQ(colours[1], "setColor 0.5 0.25 0.125 1");
    EXPECT_EQ(colours[2], "setColor 1 1 1 1");
    EXPECT_EQ(rec->count("begin closed"), 3);
    expectBalanced();
    dopt.group = nullptr;
}

TEST_F(GR_PrimWireTest, HighlightedPrimitivesComeLastInTheHighlightColour)
{
    triangles(gdp, 4);
    const int pcd = gdp.addDiffuseAttribute(GEO_POINT_DICT);
    for (unsigned i = 0; i < gdp.numPoints(); i++)
        gdp.point(i)->getData().floatAt(pcd)[0] = 1;
    GB_PrimitiveGroup *hi = gdp.primitiveGroups().newGroup("hi");
    hi->add(gdp.primitive(1));
    GB_PrimitiveGroup *ex = gdp.primitiveGroups().newGroup("ex");
    ex->add(gdp.primitive(2));
    hi->add(gdp.primitive(2)); // excluded wins over highlighted
    dopt.wordA = 3;
    drawWire(hi, ex);
    // Non-highlighted: 3 and 0 with their point colours; then 1 in the
    // highlight colour with positions only.
    const std::vector<std::string> &calls = rec->calls;
    ASSERT_EQ(rec->count("begin closed"), 2 + 1);
    const auto hiColour = std::find(calls.begin(), calls.end(), "setColor 0.5 0.25 1 1");
    ASSERT_NE(hiColour, calls.end());
    const auto lastBegin = std::find(hiColour, calls.end(), "begin closed");
    ASSERT_NE(lastBegin, calls.end());
    EXPECT_EQ(*(lastBegin + 1), "V 1 1 0"); // triangle 1, no colour before it
    EXPECT_EQ(std::count_if(hiColour, calls.end(),
                            [](const std::string &s) { return s.rfind("C3", 0) == 0; }),
              0);
    // Before it, point colours went out (repeats are not skipped outside
    // display lists).
    EXPECT_GT(std::count_if(calls.begin(), hiColour,
                            [](const std::string &s) { return s.rfind("C3", 0) == 0; }),
              0);
    // The emitters and offsets are the detail's again.
    EXPECT_STREQ(GRvertexFuncName(GRgetColorVertexFunc()), "pointCd");
    EXPECT_EQ(offsets.pointCd, pcd);
    expectBalanced();
}

TEST_F(GR_PrimWireTest, HullFieldsApplyPerHalfAndAreRestored)
{
    standIn();
    triangles(gdp, 2);
    GB_PrimitiveGroup *hi = gdp.primitiveGroups().newGroup("hi");
    hi->add(gdp.primitive(0));
    const int lod = gdp.addLodAttribute(GEO_PRIMITIVE_DICT);
    *gdp.primitive(1)->getData().floatAt(lod) = 2.5f;
    *gdp.primitive(0)->getData().floatAt(lod) = 4;
    struct Case {
        int hulls;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {1, {"prim 1 lod 2.5 hulls 0 aux 0", "prim 0 lod 4 hulls 1 aux 1"}},
        {2, {"prim 1 lod 2.5 hulls 2 aux 0", "prim 0 lod 4 hulls 0 aux 1"}},
        {3, {"prim 1 lod 2.5 hulls 3 aux 0", "prim 0 lod 4 hulls 3 aux 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hulls);
        theDrawn.clear();
        dopt.wordA = 3 | (7u << 5); // other fields must survive too
        dopt.setDecoration(GR_A_PRIM_HULLS, c.hulls);
        dopt.setDecoration(GR_A_PRIM_BREAKPOINTS, 1);
        const uint32_t before = dopt.wordA;
        drawWire(hi);
        EXPECT_EQ(theDrawn, c.drawn);
        EXPECT_EQ(dopt.wordA, before);
        EXPECT_EQ(dopt.isAuxSelected(), 0);
    }
}

// The profiles of a spline surface: before the surface unless the
// highlighted group holds (surface, profile) entries, then after it; a
// highlighted profile is left out of the first half and drawn alone, in
// the highlight colour, in the second; the excluded group's profiles by
// neither.
TEST_F(GR_PrimWireTest, ProfilesFollowTheirSurfaceAndTheGroupsEntries)
{
    dr.setPrimDrawer(GEOPRIMNURBSURF, recordSurface, recordSurface);
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, 2, 2, 2, 2, 0, 0, 1, 1, 4, 1);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            (*s)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    GEO_Profiles *profiles = s->profiles(1);
    std::vector<GD_PrimPoly *> loops;
    for (float a : {0.1f, 0.6f}) {
        GD_PrimPoly *p = GD_PrimPoly::build(profiles, 3, 1, 1);
        p->getPoint(0)->setPos(UT_Vector3(a, 0.1f, 1));
        p->getPoint(1)->setPos(UT_Vector3(a + 0.3f, 0.1f, 1));
        p->getPoint(2)->setPos(UT_Vector3(a, 0.4f, 1));
        profiles->newTrimRegion(0)->appendCurve(p, 0.0f, 3.0f);
        loops.push_back(p);
    }
    // What each half drew, in order: S the surface, P a profile (each is
    // drawn dotted), H where the highlight colour was set.
    auto drawn = [&](const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex) {
        rec->calls.clear();
        dopt.wordA = 3;
        dopt.setDecoration(GR_A_PROFILES, 3);
        drawWire(hi, ex);
        std::string out;
        for (const std::string &c : rec->calls) {
            if (c.rfind("surface", 0) == 0)
                out += "S";
            else if (c.rfind("pushLineStyle", 0) == 0)
                out += "P";
            else if (c == "setColor 0.5 0.25 1 1")
                out += "H";
        }
        expectBalanced();
        return out;
    };
    EXPECT_EQ(drawn(nullptr, nullptr), "PPS");
    GB_PrimitiveGroup *plain = gdp.primitiveGroups().newGroup("plain");
    plain->add(s);
    EXPECT_EQ(drawn(plain, nullptr), "PPHS");
    GB_PrimitiveGroup *entries = gdp.primitiveGroups().newGroup("entries");
    entries->addEntry(s, loops[0]);
    ASSERT_TRUE(entries->hasSubEntries());
    EXPECT_EQ(drawn(entries, nullptr), "SPHP");
    GB_PrimitiveGroup *excluded = gdp.primitiveGroups().newGroup("excluded");
    excluded->addEntry(s, loops[1]);
    EXPECT_EQ(drawn(entries, excluded), "SHP");
    EXPECT_EQ(drawn(nullptr, excluded), "PS");
}

TEST_F(GR_PrimWireTest, EveryTypeHasADispatchEntry)
{
    // Fourteen drawn types, every one drawn and picked in both views.
    EXPECT_EQ(GRprimDrawerCount(), 14);
    EXPECT_EQ(GRprimDrawerWiredCount(0), 14);
    EXPECT_EQ(GRprimDrawerWiredCount(1), 14);
    const unsigned thinned[] = {GEOPRIMPOLY, GEOPRIMNURBCURVE, GEOPRIMBEZCURVE, GEOPRIMCIRCLE,
                                GEOPRIMSPHERE, GEOPRIMTUBE, GEOPRIMMETABALL, GEOPRIMMETASQUAD};
    const unsigned inside[] = {GEOPRIMMESH, GEOPRIMNURBSURF, GEOPRIMBEZSURF, GEOPRIMPART,
                               GEOPRIMTRIFAN, GEOPRIMTRISTRIP};
    for (unsigned t : thinned) {
        ASSERT_NE(GRfindPrimDrawer(t), nullptr) << t;
        EXPECT_EQ(GRfindPrimDrawer(t)->thinned, 1) << t;
    }
    for (unsigned t : inside) {
        ASSERT_NE(GRfindPrimDrawer(t), nullptr) << t;
        EXPECT_EQ(GRfindPrimDrawer(t)->thinned, 0) << t;
    }
    for (unsigned t : thinned)
        EXPECT_TRUE(GRfindPrimDrawer(t)->pickWire && GRfindPrimDrawer(t)->pickShaded) << t;
    for (unsigned t : inside)
        EXPECT_TRUE(GRfindPrimDrawer(t)->pickWire && GRfindPrimDrawer(t)->pickShaded) << t;
    EXPECT_EQ(GRfindPrimDrawer(GEOPRIMMETALINE), nullptr);
}

} // namespace
