// The geometry drawing entry points: the order of their passes, the state
// they set and restore, decorations and markers, transparency hold-back,
// and what reaches the screen (a lit quad, a pick record).
#include "gr/GR_Polygon.h"
#include "gr/GR_VertexEmit.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/select/GU_PrimSelection.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/support/KvTestSupport.h"

#include <sstream>

namespace {

// What the stand-in polygon routines saw: the level of detail.
std::vector<float> theLods;

// Has the signature of a primitive drawing routine but draws nothing, and leaves the last argument
// as it was. Each call adds one entry, so the list shows both how often a routine ran and with
// which level of detail.
void recordLod(GEO_Primitive *, GR_Render *, const GU_DisplayAttribOffsets *,
               GR_DisplayOption *, float lod, int &)
{
    theLods.push_back(lod);
}

// Each test gets a fresh geometry and drawer. Drawing goes through the recorder rec, whose log of
// calls the tests compare, while dopt holds the display options that a test changes before it
// draws.
class GR_DetailRenderTest : public grtest::DrawTest {
protected:
    void SetUp() override
    {
        grtest::DrawTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (IsSkipped())
            return;
        // The list is shared by the whole file and outlives a fixture, so entries of an earlier
        // test must go.
        theLods.clear();
        // Both halves of the geometry are shown, the highlighted elements and the others; the pick
        // test below sets 1 to leave only the highlighted half.
        dopt.wordA = 3;
    }
    GU_Detail gdp;
    GR_DetailRender dr;
};

TEST_F(GR_DetailRenderTest, TheDetailLodWins)
{
    dr.setPrimDrawer(GEOPRIMPOLY, recordLod, recordLod);
    triangles(gdp, 2);
    dr.drawWire(&gdp, rec.get(), 7.0f, &dopt, 0, 1, GR_Highlight());
    // The attribute is added only after the first draw. All draws are passed 7, so the change to
    // 2.5 can come only from the detail's own value. With two triangles per draw, one draw gives
    // 7, 7 and the three later ones give six times 2.5.
    const int lod = gdp.addLodAttribute(GEO_DETAIL_DICT);
    *gdp.attribs().getData().floatAt(lod) = 2.5f;
    dr.drawWire(&gdp, rec.get(), 7.0f, &dopt, 0, 1, GR_Highlight());
    dr.drawShaded(&gdp, rec.get(), 7.0f, nullptr, &dopt, 0, nullptr, 1, GR_Highlight());
    dr.drawShadedPlain(&gdp, rec.get(), 7.0f, &dopt);
    EXPECT_EQ(theLods, (std::vector<float>{7, 7, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}));
    expectBalanced();
}

TEST_F(GR_DetailRenderTest, WireWidthIsPushedOnlyWhenItIsNotOne)
{
    triangles(gdp, 1);
    struct Case {
        float width;
        int pushes;
    };
    // A width below one needs the push as well, so the test is for being different from 1, not for
    // being greater. Both the wireframe and the shaded pass are held to the same count.
    for (const Case &c : {Case{1.0f, 0}, Case{1.5f, 1}, Case{0.5f, 1}}) {
        SCOPED_TRACE(c.width);
        dopt.wireWidth = c.width;
        rec->calls.clear();
        dr.drawWire(&gdp, rec.get(), 1, &dopt, 0, 1, GR_Highlight());
        EXPECT_EQ(rec->count("pushLineWidth"), c.pushes);
        rec->calls.clear();
        dr.drawShaded(&gdp, rec.get(), 1, nullptr, &dopt, 0, nullptr, 1, GR_Highlight());
        EXPECT_EQ(rec->count("pushLineWidth"), c.pushes);
        expectBalanced();
    }
}

TEST_F(GR_DetailRenderTest, HiddenLinesFillWithOffsetThenDrawAtLessOrEqual)
{
    triangles(gdp, 2);
    const int cd = gdp.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
    // The offset is valid only once the attribute has been added. Primitive 0 gets a colour that
    // no other call here uses, so finding it in the log shows that the primitive's own colour was
    // sent.
    float *c = gdp.primitive(0)->getData().floatAt(cd);
    c[0] = 0.75f;
    c[1] = c[2] = 0;
    rec->smoothLines = 1;
    struct Case {
        const char *name;
        uint32_t wordB;
        std::string fill; // the fill colour set after the offset
        bool primCd;      // primitive 0 keeps its own colour in the fill
    };
    const Case cases[] = {
        {"invisible", 0, "setColor 0.17 0 0 1", false},
        {"ghost", GR_B_GHOST_FILL, "setColor 0.3 0.3 0.3 1", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        dopt.wordB = k.wordB;
        rec->calls.clear();
        // The fifth argument, 0 in the other wireframe tests, asks for hidden lines here.
        dr.drawWire(&gdp, rec.get(), 1, &dopt, 1, 1, GR_Highlight());
        const std::vector<std::string> &calls = rec->calls;
        // Gives the index of the first call with exactly this text, or the size of the log if
        // there is none.
        auto at = [&](const std::string &s) {
            return std::find(calls.begin(), calls.end(), s) - calls.begin();
        };
        const long offset = at("setPolygonOffset 2 2"), on = at("polygonOffset 1"),
                   off = at("polygonOffset 0"), leq = at("setDepthFunc 3"),
                   noWrite = at("depthWrite 0"), back = at("setDepthFunc 1");
        // Only the last step is checked for being present. The strict chain below puts every other
        // index before it, so a missing call, which has the log's size as its index, fails one of
        // the comparisons.
        ASSERT_LT(back, long(calls.size()));
        EXPECT_LT(offset, on);
        EXPECT_LT(on, off);
        EXPECT_LT(off, leq);
        EXPECT_LT(leq, noWrite);
        EXPECT_LT(noWrite, back);
        // The fill: the colour, then filled polygons and no outlines.
        EXPECT_EQ(calls[size_t(on + 2)], k.fill);
        const auto fillEnd = calls.begin() + off;
        // Counted only between switching the offset on and off: the two triangles are filled there
        // and their outlines must not appear until the depth function has changed.
        EXPECT_EQ(std::count(calls.begin() + on, fillEnd, std::string("begin polygon")), 2);
        EXPECT_EQ(std::count(calls.begin() + on, fillEnd, std::string("begin closed")), 0);
        EXPECT_EQ(std::count(calls.begin() + on, fillEnd, std::string("setColor 0.75 0 0 1")),
                  k.primCd ? 1 : 0);
        // The lines after it.
        EXPECT_EQ(std::count(calls.begin() + leq, calls.end(), std::string("begin closed")), 2);
        // The option belongs to the caller, so it must read 0 again after the draw; otherwise the
        // next case would start with it set.
        EXPECT_EQ(dopt.fillOnly, 0);
        expectBalanced();
    }
    rec->smoothLines = 0;
}

TEST_F(GR_DetailRenderTest, SelectionsColourAndMarkTheirElements)
{
    triangles(gdp, 2);
    GB_PointGroup *pts = gdp.pointGroups().newGroup("pts");
    pts->add(gdp.point(1));
    GB_PrimitiveGroup *prims = gdp.primitiveGroups().newGroup("prims");
    prims->add(gdp.primitive(1));
    struct Case {
        const char *name;
        int kind;
        bool withPoints, withPrims;
        std::string primColour;  // of the highlighted primitive
        std::string markerFont;  // of the highlighted point's marker
        std::string markerColour;
    };
    const Case cases[] = {
        {"point selection", 0, true, false, "", "Symbol 8", rgbOf(GR_SELECTED_POINT)},
        {"primitive selection", 3, false, true, "setColor 0.1 0 0 1", "", ""},
        // Another kind with markers off marks nothing: only point
        // selections force their markers.
        {"edge selection", 1, true, true, "setColor 0.11 0 0 1", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new highlight for each case, so that no group of the previous case stays behind. A
        // group that the case leaves out is null.
        GR_Highlight hl;
        hl.kind = c.kind;
        hl.points = c.withPoints ? pts : nullptr;
        hl.prims = c.withPrims ? prims : nullptr;
        rec->calls.clear();
        dr.drawWire(&gdp, rec.get(), 1, &dopt, 0, 1, hl);
        // An empty colour means that the case says nothing about primitive colours; it does not
        // check that none was sent. An empty marker font, in contrast, demands that there are no
        // markers.
        if (!c.primColour.empty()) {
            EXPECT_EQ(rec->count(c.primColour), 1);
        }
        const std::vector<std::string> markers = rec->matching("char 10");
        if (c.markerFont.empty()) {
            EXPECT_TRUE(markers.empty());
        } else {
            // Exactly one marker, that of point 1, which lies at 1,0,0. The check must stop the
            // test on failure, since the next line reads the first entry.
            ASSERT_EQ(markers.size(), 1u);
            EXPECT_NE(markers[0].find("@1,0,0 " + c.markerColour + " font " + c.markerFont),
                      std::string::npos)
                << markers[0];
        }
        // Markers were off: the temporary bits are gone again.
        EXPECT_EQ(dopt.getDecoration(GR_A_POINT_MARKERS), 0);
        expectBalanced();
    }
    // Markers on for both halves with an edge selection: the highlighted
    // point in PointClosureColor first, then the others in PointColor,
    // both "Symbol" 3.
    dopt.setDecoration(GR_A_POINT_MARKERS, 3);
    GR_Highlight edges;
    edges.kind = 1;
    edges.points = pts;
    rec->calls.clear();
    dr.drawWire(&gdp, rec.get(), 1, &dopt, 0, 1, edges);
    const std::vector<std::string> all = rec->matching("char 10");
    // Two triangles have six points. Six markers, not seven, show that the highlighted point is
    // not drawn a second time among the others.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_NE(all[0].find("@1,0,0 " + rgbOf(GR_POINT_CLOSURE) + " font Symbol 3"),
              std::string::npos)
        << all[0];
    EXPECT_NE(all[1].find(rgbOf(GR_POINT) + " font Symbol 3"), std::string::npos) << all[1];
    EXPECT_EQ(dopt.getDecoration(GR_A_POINT_MARKERS), 3);
    dopt.setDecoration(GR_A_POINT_MARKERS, 0);
}

TEST_F(GR_DetailRenderTest, TransparentMaterialsAreHeldBackInTheFirstPass)
{
    triangles(gdp, 2);
    RE_OGLMaterial *m = new RE_OGLMaterial("glass");
    m->setAlpha(0.5f);
    dopt.wordB = GR_B_TRANSPARENCY | GR_B_TEXTURES;
    dopt.transparentPass = 1;
    // The return value 1 reports that something was held back. The material is still pushed once,
    // and must be popped again, although no primitive is begun.
    EXPECT_EQ(dr.drawShaded(&gdp, rec.get(), 1, m, &dopt, 0, nullptr, 1, GR_Highlight()), 1);
    EXPECT_EQ(rec->count("begin"), 0);
    EXPECT_EQ(rec->count("pushMaterial"), 1);
    expectBalanced();
    // The second pass draws it with the alpha test on.
    rec->calls.clear();
    dopt.transparentPass = 2;
    EXPECT_EQ(dr.drawShaded(&gdp, rec.get(), 1, m, &dopt, 0, nullptr, 1, GR_Highlight()), 0);
    const std::vector<std::string> &calls = rec->calls;
    const auto on = std::find(calls.begin(), calls.end(), "alphaTest 1");
    const auto first = std::find(calls.begin(), calls.end(), "begin polygon");
    const auto off = std::find(calls.begin(), calls.end(), "alphaTest 0");
    // These comparisons also prove that the calls exist: a search that finds nothing gives the end
    // of the log, and the last check rules that out for the largest of the three.
    EXPECT_LT(on, first);
    EXPECT_LT(first, off);
    EXPECT_NE(off, calls.end());
    expectBalanced();
    // Without textures shown a texture-free copy is drawn and released
    // (the sanitizer build sees a leak or a double release otherwise); with
    // them shown the material itself, texture and all, is drawn.
    RE_OGLTexture *texture = new RE_OGLTexture(nullptr, nullptr);
    m->setTexture(texture);
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown ? "textures shown" : "textures not shown");
        rec->calls.clear();
        // The recorder keeps the pushed materials apart from its calls, so they need their own
        // clearing; otherwise the second round would find two entries.
        rec->pushedMaterials.clear();
        rec->pushedTextured.clear();
        dopt.wordB = GR_B_TRANSPARENCY | (shown ? GR_B_TEXTURES : 0u);
        EXPECT_EQ(dr.drawShaded(&gdp, rec.get(), 1, m, &dopt, 0, nullptr, 1, GR_Highlight()), 0);
        EXPECT_EQ(rec->count("begin polygon"), 2);
        ASSERT_EQ(rec->pushedMaterials.size(), 1u);
        // The pointer is only compared, never followed, because the texture-free copy may already
        // be released. Whether a texture was present is therefore read from the recorder's
        // separate list.
        EXPECT_EQ(rec->pushedMaterials[0] == m, shown == 1);
        EXPECT_EQ(rec->pushedTextured[0], shown == 1);
        expectBalanced();
    }
    // The caller's material keeps its texture.
    EXPECT_EQ(m->getTexture(), texture);
    RE_OGLRender::resetMaterialState();
    // The texture is detached before it is deleted, so the material does not hold a pointer to
    // freed memory when its last use here, the dereference, comes.
    m->setTexture(nullptr);
    delete texture;
    m->dereference();
}

TEST_F(GR_DetailRenderTest, ShadedDecorationsAreUnlitAndInternalNormalsNotShown)
{
    triangles(gdp, 2);
    // The value 3 turns a decoration on for the highlighted half and the others. Nothing is
    // highlighted here, so every element is labelled once: two primitive numbers and six point
    // numbers.
    dopt.setDecoration(GR_A_PRIM_NUMBERS, 3);
    dopt.setDecoration(GR_A_POINT_NUMBERS, 3);
    dopt.setDecoration(GR_A_POINT_NORMALS, 3);
    dr.drawShaded(&gdp, rec.get(), 1, nullptr, &dopt, 0, nullptr, 1, GR_Highlight());
    // Normals were computed for shading but are not a point "N".
    EXPECT_EQ(rec->count("begin line"), 0);
    EXPECT_EQ(rec->count("text"), 2 + 6);
    // Lighting off around the primitive group and the point text.
    EXPECT_EQ(rec->count("lighting 0"), 2);
    expectBalanced();
    // With a real "N" the normals are drawn.
    const int n = gdp.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(n, 0);
    // The same options draw six normals now, one for each point; only the added attribute differs
    // from the first draw.
    rec->calls.clear();
    dr.drawShaded(&gdp, rec.get(), 1, nullptr, &dopt, 0, nullptr, 1, GR_Highlight());
    EXPECT_EQ(rec->count("begin line"), 6);
}

TEST_F(GR_DetailRenderTest, PlainShadingSendsNormalsOnly)
{
    triangles(gdp, 2);
    // Colour and texture coordinates are present on purpose: their absence from the log then shows
    // that the pass ignores them, not that there was nothing to send.
    gdp.addDiffuseAttribute(GEO_POINT_DICT);
    gdp.addTextureAttribute(GEO_POINT_DICT);
    gdp.addNormalAttribute(GEO_POINT_DICT);
    GB_PrimitiveGroup *templ = gdp.primitiveGroups().newGroup("t");
    dopt.group = templ; // ignored by the plain pass
    // Without this the recorder would not be asked to log normals, and the count of six, three for
    // each triangle, could not be checked.
    rec->logNormals = true;
    EXPECT_EQ(dr.drawShadedPlain(&gdp, rec.get(), 1, &dopt), 0);
    EXPECT_EQ(rec->count("begin polygon"), 2);
    EXPECT_EQ(rec->count("N "), 6);
    EXPECT_EQ(rec->count("C"), 0);
    EXPECT_EQ(rec->count("T "), 0);
    EXPECT_EQ(rec->matching("setColor"), (std::vector<std::string>{"setColor 1 1 1 1"}));
    // The type mask still applies.
    rec->calls.clear();
    // The geometry holds only polygons, so a mask for meshes leaves nothing to draw.
    dopt.primMask = GEOPRIMMESH;
    dr.drawShadedPlain(&gdp, rec.get(), 1, &dopt);
    EXPECT_EQ(rec->count("begin"), 0);
    dopt.group = nullptr;
    expectBalanced();
}

TEST_F(GR_DetailRenderTest, ALitQuadMatchesTheLightingFormula)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Clockwise in x, y: its normal is +z, and sent from the last vertex
    // it faces the viewer.
    polygon(gdp, {10, 10, 10, 60, 60, 60, 60, 10});
    RE_OGLMaterial *m = new RE_OGLMaterial("lit");
    m->setDiffuse(0.6f, 0.4f, 0.2f);
    m->setAmbient(0.5f, 0.5f, 0.5f);
    m->setEmission(0.05f, 0.1f, 0);
    // The reference formula has no specular term, so the material must not add one.
    m->setSpecular(0, 0, 0);
    const float lightDir[4] = {0, 0.6f, 0.8f, 0};
    const float lightColour[4] = {0.9f, 0.8f, 0.7f, 1};
    const float modelAmbient[4] = {0.2f, 0.1f, 0.3f, 1};
    // OpenGL transforms a light's position by the modelview matrix current when the light is set.
    // The identity keeps the direction as written, and its fourth component 0 makes it
    // directional.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    grtest::lightOne(theRender, lightDir, lightColour, modelAmbient);
    dopt.wordB = GR_B_TEXTURES;
    dr.drawShaded(&gdp, rec.get(), 1, m, &dopt, 0, nullptr, 1, GR_Highlight());
    glDisable(GL_LIGHT0);
    const std::vector<unsigned char> px = pixel(30, 30);
    std::string out;
    // The script computes emission + ambient * model ambient + diffuse * light * max(n.l, 0),
    // clamped to 0..1 and scaled to 255. Here n.l is 0.8, so red is 0.05 + 0.1 + 0.432 = 0.582, or
    // about 148.4. The shell gets the script in single quotes, so its own strings use double
    // quotes.
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c 'import numpy as np\n"
                  "e=np.array([0.05,0.1,0]); a=np.array([0.5,0.5,0.5]); "
                  "d=np.array([0.6,0.4,0.2]); la=np.array([0.2,0.1,0.3]); "
                  "lc=np.array([0.9,0.8,0.7]); n=np.array([0,0,1.0]); "
                  "l=np.array([0,0.6,0.8]); l=l/np.linalg.norm(l)\n"
                  "c=np.clip(e+a*la+d*lc*max(np.dot(n,l),0),0,1)*255\n"
                  "print(\" \".join(str(x) for x in c))'",
                  &out),
              0);
    std::istringstream want(out);
    for (int i = 0; i < 3; i++) {
        double w = -1;
        want >> w;
        // The framebuffer holds whole steps while the reference is a fraction, so the tolerance
        // allows rounding and one step more.
        EXPECT_NEAR(px[size_t(i)], w, 1.51) << "channel " << i;
    }
    // A point outside the quad stays black, so the lit value really comes from the quad.
    EXPECT_EQ(pixel(80, 80)[0], 0);
    expectBalanced();
    m->dereference();
}

TEST_F(GR_DetailRenderTest, PickedPolygonsLeaveTheirNames)
{
    triangles(gdp, 1);
    polygon(gdp, {20, 20, 20, 40, 40, 40, 40, 20});
    dopt.pickMask = 0x30;
    theRender->beginPick(nullptr, 256, 25, 25, 4, 4);
    theRender->ortho2D(0, 100, 0, 100);
    GU_DisplayAttribOffsets off;
    // Both polygons are sent, but the pick region around 25, 25 touches only the square, which
    // spans 20 to 40.
    for (unsigned i = 0; i < gdp.numPrimitives(); i++)
        GRpickPolygonShaded(static_cast<GEO_PrimPoly *>(gdp.primitive(i)), rec.get(), &off,
                            &dopt);
    std::vector<unsigned> out(256);
    const int hits = theRender->endPick(out.data());
    ASSERT_EQ(hits, 1);
    // A record starts with its number of names, followed by the names: the mask and then the
    // number of the primitive, 1 for the square.
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 0x30u);
    EXPECT_EQ(out[2], 1u);
    expectBalanced();
}

TEST_F(GR_DetailRenderTest, PickDrawingNamesTheItemsOfTheMask)
{
    // A triangle on points 0-2 and a square on points 3-6.
    triangles(gdp, 1);
    polygon(gdp, {20, 20, 40, 20, 40, 40, 20, 40});
    using Names = std::vector<unsigned>;
    // A name for the kind and one for the primitive come first, then two point numbers for each
    // edge: 3-4, 4-5, 5-6 and the closing 6-3. The square is primitive 1 and comes before the
    // triangle, as edges are walked from the last primitive.
    const Names squareEdges = {4, 1, 3, 4, 4, 5, 5, 6, 6, 3};
    const Names triangleEdges = {4, 0, 0, 1, 1, 2, 2, 0};
    Names edges = squareEdges;
    edges.insert(edges.end(), triangleEdges.begin(), triangleEdges.end());
    struct Case {
        const char *what;
        unsigned mask;
        int markers;  // point markers field
        // Goes into wordA: 3 lets both halves be picked, 1 only the highlighted half, which is
        // empty here.
        uint32_t restrict;
        uint32_t primMask;
        Names names;
    } cases[] = {
        {"an empty mask draws nothing", 0, 2, 3, 0xFFFFFFFFu, {}},
        {"points need a point label shown", GR_PICK_POINTS, 0, 3, 0xFFFFFFFFu, {}},
        {"points only, in list order", GR_PICK_POINTS, 2, 3, 0xFFFFFFFFu,
         {1, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6}},
        {"faces from the last primitive", GR_PICK_FACES, 0, 3, 0xFFFFFFFFu,
         {0x30, 1, 0x30, 0}},
        {"a type mask walks forward", GR_PICK_PRIMS, 0, 3, GEOPRIMPOLY, {0x30, 0, 0x30, 1}},
        {"edges name their two points", GR_PICK_EDGES, 0, 3, 0xFFFFFFFFu, edges},
        {"selected-only geometry has no other primitives", GR_PICK_PRIMS, 2, 1, 0xFFFFFFFFu,
         {}},
    };
    GR_DetailRender dr;
    for (const Case &c : cases) {
        for (int shaded = 0; shaded < 2; shaded++) {
            SCOPED_TRACE(std::string(c.what) + (shaded ? ", shaded" : ", wireframe"));
            rec->calls.clear();
            // All four options are set for every run, because dopt carries over from one case to
            // the next.
            dopt.pickMask = c.mask;
            dopt.wordA = c.restrict;
            dopt.setDecoration(GR_A_POINT_MARKERS, c.markers);
            dopt.primMask = c.primMask;
            dr.pick(&gdp, rec.get(), 1.0f, &dopt, shaded, GR_Highlight(), nullptr);
            Names got;
            // The names come from the recorded calls, not from hit records, so the position of a
            // primitive on the screen plays no part. Cutting the 9 characters of "pushName "
            // leaves a hexadecimal number, whose 0x prefix stoul accepts in base 16.
            for (const std::string &call : rec->matching("pushName"))
                got.push_back(unsigned(std::stoul(call.substr(9), nullptr, 16)));
            EXPECT_EQ(got, c.names);
            expectBalanced();
        }
    }
    // The options are as they were.
    EXPECT_EQ(dopt.furtherFlags, 2u);
}

TEST_F(GR_DetailRenderTest, HighlightedPointsPickFirstAndOnlyOnce)
{
    triangles(gdp, 2);
    GB_PointGroup *group = gdp.pointGroups().newGroup("hi");
    group->add(gdp.point(4));
    GR_Highlight hl;
    hl.kind = 0;
    hl.points = group;
    dopt.pickMask = GR_PICK_POINTS;
    dopt.setDecoration(GR_A_POINT_MARKERS, 3);
    GR_DetailRender dr;
    dr.pick(&gdp, rec.get(), 1.0f, &dopt, 0, hl, nullptr);
    std::vector<std::string> want;
    // Point 4 leads and is missing from its usual place after 3. Each point pushes two names, the
    // kind 1 and its number.
    for (unsigned p : {4u, 0u, 1u, 2u, 3u, 5u}) {
        char buf[32];
        snprintf(buf, sizeof(buf), "pushName 0x%x", p);
        want.push_back("pushName 0x1");
        want.push_back(buf);
    }
    EXPECT_EQ(rec->matching("pushName"), want);
    // Without further-flags bit 1 the highlighted point is not pickable.
    rec->calls.clear();
    dopt.furtherFlags = 0;
    dr.pick(&gdp, rec.get(), 1.0f, &dopt, 0, hl, nullptr);
    // Drops the two names of point 4. The shortened list is used again below, where the same point
    // is left out for another reason: its half shows no number.
    want.erase(want.begin(), want.begin() + 2);
    EXPECT_EQ(rec->matching("pushName"), want);
    expectBalanced();
    // Point numbers shown for the other points only: only the points
    // outside the highlighted group are pickable.
    rec->calls.clear();
    dopt.furtherFlags = 2;
    // Markers have to be off, or they would make the highlighted point pickable by themselves.
    dopt.setDecoration(GR_A_POINT_MARKERS, 0);
    dopt.setDecoration(GR_A_POINT_NUMBERS, 2);
    dr.pick(&gdp, rec.get(), 1.0f, &dopt, 0, hl, nullptr);
    EXPECT_EQ(rec->matching("pushName"), want);
    expectBalanced();
}

// The highlighted primitives pick first; with further-flags bit 1 clear a
// selection that handles every kind itself (a primitive selection) leaves
// them out, and a primitive-normal field for the highlighted half only
// makes only their normals pickable, in the wireframe and the shaded pick.
TEST_F(GR_DetailRenderTest, HighlightedPrimitivesFollowTheSelectionsOwnKinds)
{
    triangles(gdp, 2);
    GB_PrimitiveGroup *group = gdp.primitiveGroups().newGroup("hi");
    group->add(gdp.primitive(1));
    // The highlight keeps only a pointer to the selection, so this object must live until the last
    // pick below.
    GU_PrimSelection selection(&gdp, group, "hi");
    GR_Highlight hl;
    hl.kind = 3;
    hl.prims = group;
    hl.selection = &selection;
    using Names = std::vector<unsigned>;
    struct Case {
        const char *what;
        uint32_t mask, further;
        // As for the other decorations, 1 stands for the highlighted half and 2 for the rest. With
        // primitive 1 highlighted, the value 1 yields its normal alone and 2 yields that of
        // primitive 0.
        int normals; // primitive normals field
        Names names;
    } cases[] = {
        {"highlighted first, then the others", GR_PICK_PRIMS, 2, 0, {0x30, 1, 0x30, 0}},
        {"the selection's own kinds left out", GR_PICK_PRIMS, 0, 0, {0x30, 0}},
        {"normals of the highlighted half only", GR_PICK_PRIM_NORMALS, 2, 1, {0x180, 1}},
        {"normals of the other half only", GR_PICK_PRIM_NORMALS, 2, 2, {0x180, 0}},
    };
    for (const Case &c : cases) {
        // Wireframe and shaded picks must give the same names in the same order, so one expected
        // list serves both.
        for (int shaded = 0; shaded < 2; shaded++) {
            SCOPED_TRACE(std::string(c.what) + (shaded ? ", shaded" : ", wireframe"));
            rec->calls.clear();
            dopt.pickMask = c.mask;
            dopt.furtherFlags = c.further;
            dopt.setDecoration(GR_A_PRIM_NORMALS, c.normals);
            dr.pick(&gdp, rec.get(), 1.0f, &dopt, shaded, hl, nullptr);
            Names got;
            for (const std::string &call : rec->matching("pushName"))
                got.push_back(unsigned(std::stoul(call.substr(9), nullptr, 16)));
            EXPECT_EQ(got, c.names);
            // The pass puts back what it changed.
            EXPECT_EQ(dopt.pickMask, c.mask);
            EXPECT_EQ(dopt.furtherFlags, c.further);
            EXPECT_EQ(dopt.getDecoration(GR_A_PRIM_NORMALS), c.normals);
            expectBalanced();
        }
    }
}

} // namespace
