// The shaded primitive pass: transparency passes, named materials (layers
// of a pattern, an index after a colon, names outside the table), the
// material index of the third texture coordinate, and that the material
// stack is left as it was found. Material nodes are test COPs in a
// composite network of a wired project.
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "gr/GR_VertexEmit.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "render/RE_OGLMaterial.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/support/KvWiredTree.h"

#include <cmath>

namespace {

// A material node that answers one material per material index and
// records what it was asked.
class GrTestMaterial : public COP_Node {
public:
    GrTestMaterial(OP_Network *net, const char *name, OP_OperatorType *type)
        : COP_Node(net, name, type)
    {
    }
    ~GrTestMaterial() override
    {
        for (RE_OGLMaterial *m : materials)
            m->dereference();
    }
    RE_OGLMaterial *getRenderMaterial(float, int, int useFrame, int *frame, int) override
    {
        const int index = useFrame && frame ? *frame : 0;
        asked.push_back(index);
        if (index < 0 || index >= int(materials.size()))
            return nullptr;
        return materials[size_t(index)];
    }
    int isTransparent() override { return transparent; }
    // Never cooked: the drawing asks only for materials.
    int cookMyRaster(OP_Context &) override { return 0; }

    std::vector<RE_OGLMaterial *> materials;
    std::vector<int> asked;
    int transparent = 0;
};

OP_Node *makeGrTestMaterial(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new GrTestMaterial(net, name, type);
}

class GR_PrimShadedTest : public grtest::DrawTest {
protected:
    void SetUp() override
    {
        grtest::DrawTest::SetUp();
        if (IsSkipped())
            return;
        kvtest::wireModules();
        kvtest::resetModules();
        OP_OperatorTable *t = COPgetOperatorTable();
        if (!t->getOperatorType("grtestmaterial"))
            kvtest::addTestType(t, new OP_OperatorType(
                "grtestmaterial", "grtestmaterial", makeGrTestMaterial,
                COP_Node::getBaseTemplateChain(), 0, 0, COP_Node::getBaseVariableChain(), 0));
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        comp = static_cast<OP_Network *>(
            director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
        ASSERT_NE(comp, nullptr);
        dopt.wordA = 3;
    }
    void TearDown() override
    {
        rec.reset();
        OPsetRootNetwork(nullptr);
        director.reset();
        kvtest::resetModules();
        grtest::DrawTest::TearDown();
    }
    // A material node whose materials have the given alphas.
    GrTestMaterial *material(const char *name, std::vector<float> alphas)
    {
        auto *m = dynamic_cast<GrTestMaterial *>(comp->createNode("grtestmaterial", name));
        for (float a : alphas) {
            RE_OGLMaterial *mat = new RE_OGLMaterial(name);
            mat->setAlpha(a);
            m->materials.push_back(mat);
        }
        return m;
    }
    // Sets the primitive's material name (a string of the table; -1 none).
    void name(unsigned prim, int index)
    {
        *reinterpret_cast<int *>(gdp.primitive(prim)->getData().floatAt(mat)) = index;
    }
    // Two texture-coordinate layers of vertex uv on every vertex of the
    // triangles: (0, 0, 0) and (1, 1, 1).
    bool twoTextureLayers()
    {
        gdp.addTextureAttribute(GEO_VERTEX_DICT, 0);
        gdp.addTextureAttribute(GEO_VERTEX_DICT, 1);
        offsets.update(&gdp, 1);
        if (offsets.vertexUvLayers != 2)
            return false;
        for (unsigned p = 0; p < gdp.numPrimitives(); p++)
            for (int v = 0; v < 3; v++) {
                float *t = gdp.primitive(p)->getVertex(unsigned(v)).getData().floatAt(
                    offsets.vertexUv);
                t[3] = t[4] = t[5] = 1;
            }
        return true;
    }
    int drawShaded(int transparent = 0)
    {
        offsets.update(&gdp, 1);
        const UT_Color black(UT_Color::RGB, 0, 0, 0);
        return dr.drawPrimitivesShaded(&gdp, rec.get(), &dopt, &offsets, black, 1.0f, nullptr,
                                       nullptr, 0.0f, transparent);
    }

    std::unique_ptr<OP_Director> director;
    OP_Network *comp = nullptr;
    GU_Detail gdp;
    GU_DisplayAttribOffsets offsets;
    GR_DetailRender dr;
    int mat = -1;
};

TEST_F(GR_PrimShadedTest, TransparentPrimitivesWaitForTheSecondPass)
{
    triangles(gdp, 3);
    const int alpha = gdp.addAlphaAttribute(GEO_PRIMITIVE_DICT);
    *gdp.primitive(1)->getData().floatAt(alpha) = 0.5f;
    struct Case {
        uint32_t wordB;
        int pass;
        int held;
        int drawn;
    };
    const Case cases[] = {
        {GR_B_TRANSPARENCY, 1, 1, 0}, // every primitive has the attribute
        {GR_B_TRANSPARENCY, 2, 0, 3},
        {0, 1, 0, 3},                 // transparency not shown: all opaque
        {0, 2, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wordB << " " << c.pass);
        rec->calls.clear();
        dopt.wordB = c.wordB;
        dopt.transparentPass = c.pass;
        EXPECT_EQ(drawShaded(), c.held);
        EXPECT_EQ(rec->count("begin polygon"), c.drawn);
        expectBalanced();
    }
    // Shown transparency: the colour of primitive 1 is the material's
    // diffuse colour with alpha 0.5, under colour material.
    rec->calls.clear();
    dopt.wordB = GR_B_TRANSPARENCY;
    dopt.transparentPass = 2;
    drawShaded();
    EXPECT_EQ(rec->count("colorMaterial 1"), 1);
    EXPECT_EQ(rec->matching("setColor").size(), 1u);
    EXPECT_NE(rec->matching("setColor")[0].find(" 0.5"), std::string::npos);
    // Without the attribute, opaque primitives are drawn in pass 2 only
    // when the caller says the detail is transparent.
    GU_Detail plain;
    triangles(plain, 2);
    offsets.update(&plain, 1);
    rec->calls.clear();
    const UT_Color black(UT_Color::RGB, 0, 0, 0);
    dr.drawPrimitivesShaded(&plain, rec.get(), &dopt, &offsets, black, 1, nullptr, nullptr, 0,
                            0);
    EXPECT_EQ(rec->count("begin polygon"), 0);
    dr.drawPrimitivesShaded(&plain, rec.get(), &dopt, &offsets, black, 1, nullptr, nullptr, 0,
                            1);
    EXPECT_EQ(rec->count("begin polygon"), 2);
}

TEST_F(GR_PrimShadedTest, NamedMaterialsAreLayeredAndIndexed)
{
    GrTestMaterial *m1 = material("m1", {1, 1, 1, 1});
    GrTestMaterial *m2 = material("m2", {1, 1});
    triangles(gdp, 4);
    mat = gdp.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    GB_Attribute *table = const_cast<GB_Attribute *>(gdp.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX));
    ASSERT_NE(table, nullptr);
    table->addIndexString("img1/m[1-2]"); // 0: two layers
    table->addIndexString("img1/m1:3");   // 1: index 3 of m1
    table->addIndexString("");            // 2: empty
    name(3, 0);
    name(2, 1);
    name(1, 2);
    name(0, -1);
    ASSERT_TRUE(twoTextureLayers());
    GRresetMaterialLookupCount();
    drawShaded();
    // Prim 3 twice (m1 then m2), prim 2 with m1's index 3; prim 1 (empty
    // name) by neither pass; prim 0 (no name) by the list pass.
    EXPECT_EQ(rec->count("begin polygon"), 4);
    EXPECT_EQ(m1->asked, (std::vector<int>{0, 3}));
    // The second layer reads its index from the second texture layer.
    EXPECT_EQ(m2->asked, (std::vector<int>{1}));
    // The layers share less-or-equal depth; the second reads layer 2.
    const std::vector<std::string> &c = rec->calls;
    const auto leq = std::find(c.begin(), c.end(), "setDepthFunc 3");
    ASSERT_NE(leq, c.end());
    const auto back = std::find(leq, c.end(), "setDepthFunc 1");
    ASSERT_NE(back, c.end());
    std::vector<std::string> layerT;
    for (auto it = leq; it != back; ++it)
        if (it->rfind("T ", 0) == 0)
            layerT.push_back(*it);
    EXPECT_EQ(layerT, (std::vector<std::string>{"T 0 0 0", "T 0 0 0", "T 0 0 0", "T 1 1 1",
                                                "T 1 1 1", "T 1 1 1"}));
    // Each distinct node name was looked up once.
    EXPECT_EQ(GRgetMaterialLookupCount(), 1 + 1);
    // Materials pushed by the pass were popped by it, no more.
    expectBalanced();
}

// Layer k of a primitive reads texture-coordinate layer k modulo the
// layer count, whatever the primitives drawn before it: two primitives of
// one single-layer material both read the first layer (third coordinate
// 0, not the second layer's 1).
TEST_F(GR_PrimShadedTest, EachPrimitiveStartsAtTheFirstTextureLayer)
{
    GrTestMaterial *m1 = material("m1", {1, 1});
    triangles(gdp, 2);
    mat = gdp.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    GB_Attribute *table = const_cast<GB_Attribute *>(gdp.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX));
    ASSERT_NE(table, nullptr);
    table->addIndexString("img1/m1");
    name(0, 0);
    name(1, 0);
    ASSERT_TRUE(twoTextureLayers());
    drawShaded();
    EXPECT_EQ(rec->count("begin polygon"), 2);
    EXPECT_EQ(m1->asked, (std::vector<int>{0, 0}));
    expectBalanced();
}

TEST_F(GR_PrimShadedTest, AMissingMaterialPopsNothing)
{
    triangles(gdp, 2);
    mat = gdp.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    GB_Attribute *table = const_cast<GB_Attribute *>(gdp.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX));
    table->addIndexString("img1/nothere");
    name(0, 0);
    name(1, 0);
    // The caller's material stays on the stack, under the drawing.
    rec->pushMaterial(nullptr);
    drawShaded();
    EXPECT_EQ(rec->materialDepth, 1);
    EXPECT_EQ(rec->count("popMaterial"), 0);
    EXPECT_EQ(rec->count("begin polygon"), 2); // drawn with the caller's
    rec->popMaterial();
    expectBalanced();
}

TEST_F(GR_PrimShadedTest, TheMaterialSourceFollowsTheIndexOfEachPrimitive)
{
    GrTestMaterial *src = material("src", {1, 1, 1});
    triangles(gdp, 5);
    const int uv = gdp.addTextureAttribute(GEO_POINT_DICT);
    // W of the first vertex's point, from the last primitive to the first:
    // 0, 2, 2, 0.4 (rounds to 0), 1.6 (rounds to 2).
    const float w[5] = {1.6f, 0.4f, 2, 2, 0};
    for (unsigned p = 0; p < 5; p++)
        gdp.primitive(p)->getVertex(0).getPt()->getData().floatAt(uv)[2] = w[p];
    rec->pushMaterial(nullptr);
    dr.setMaterialSource(src, 1.0f, 0);
    drawShaded();
    EXPECT_EQ(src->asked, (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(dr.getMaterialIndex(), 2);
    EXPECT_EQ(rec->materialDepth, 1);
    rec->popMaterial();
    dr.setMaterialSource(nullptr, 0, 0);
}

TEST_F(GR_PrimShadedTest, MaterialIndexRoundsTheThirdCoordinate)
{
    triangles(gdp, 1);
    const int puv = gdp.addTextureAttribute(GEO_POINT_DICT);
    GU_DisplayAttribOffsets o;
    EXPECT_EQ(GRmaterialIndex(gdp.primitive(0), &o), 0); // no coordinates
    o.pointUv = puv;
    float *w = gdp.primitive(0)->getVertex(0).getPt()->getData().floatAt(puv) + 2;
    struct Case {
        float w;
        int index;
    };
    const Case cases[] = {{0.4f, 0}, {0.5f, 1}, {2.49f, 2}, {3, 3}, {-0.6f, 0},
                          {1e30f, 0}, {-1e30f, 0}, {std::nanf(""), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        *w = c.w;
        EXPECT_EQ(GRmaterialIndex(gdp.primitive(0), &o), c.index);
    }
    // The vertex coordinate wins over the point's.
    o.vertexUv = gdp.addTextureAttribute(GEO_VERTEX_DICT);
    gdp.primitive(0)->getVertex(0).getData().floatAt(o.vertexUv)[2] = 5;
    EXPECT_EQ(GRmaterialIndex(gdp.primitive(0), &o), 5);
}

TEST_F(GR_PrimShadedTest, GhostFillTakesTheFirstMaterialsDiffuseColour)
{
    GrTestMaterial *m1 = material("m1", {1});
    m1->materials[0]->setDiffuse(0.25f, 0.5f, 0.75f);
    triangles(gdp, 2);
    mat = gdp.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    GB_Attribute *table = const_cast<GB_Attribute *>(gdp.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX));
    table->addIndexString("img1/m[1-3]"); // the first name of the pattern
    name(0, 0);
    name(1, -1);
    dopt.wordB = GR_B_GHOST_FILL;
    dr.drawHiddenLineFill(&gdp, rec.get(), &dopt, 1);
    EXPECT_EQ(rec->matching("setColor").front(), "setColor 0.25 0.5 0.75 1");
    // The fill is one pass of positions: no material is pushed per
    // primitive, and both primitives are filled.
    EXPECT_EQ(rec->count("pushMaterial"), 0);
    EXPECT_EQ(rec->count("begin polygon"), 2);
    EXPECT_EQ(m1->asked, (std::vector<int>{0}));
    // A name that finds no node leaves the grey: the fill reads no
    // material index after a colon, so "m1:2" names no node.
    for (const char *none : {"img1/none", "img1/m1:2"}) {
        SCOPED_TRACE(none);
        table->clearIndexStrings();
        table->addIndexString(none);
        rec->calls.clear();
        dr.drawHiddenLineFill(&gdp, rec.get(), &dopt, 1);
        EXPECT_EQ(rec->matching("setColor").front(), "setColor 0.3 0.3 0.3 1");
        EXPECT_EQ(m1->asked, (std::vector<int>{0}));
        expectBalanced();
    }
}

// Each layer's transparency is its material node's: with transparency
// shown, a transparent node's layer waits for pass 2 (the pass answers 1)
// and is then drawn under the alpha test, while an opaque node's layer is
// drawn in pass 1 only. A material value of 0 or more outside the string
// table names nothing and is drawn by neither the list nor the layers.
TEST_F(GR_PrimShadedTest, LayerTransparencyFollowsTheMaterialNode)
{
    GrTestMaterial *glass = material("glass", {1});
    glass->transparent = 1;
    material("stone", {1});
    triangles(gdp, 3);
    mat = gdp.addMaterialAttribute(GEO_PRIMITIVE_DICT);
    GB_Attribute *table = const_cast<GB_Attribute *>(gdp.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX));
    ASSERT_NE(table, nullptr);
    table->addIndexString("img1/glass");
    table->addIndexString("img1/stone");
    name(2, 0);
    name(1, 1);
    name(0, 7); // past the table's end
    dopt.wordB = GR_B_TRANSPARENCY;
    struct Case {
        int pass;
        int held;
        int drawn;
        int alphaTests;
    } cases[] = {{1, 1, 1, 0}, {2, 0, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pass);
        rec->calls.clear();
        dopt.transparentPass = c.pass;
        EXPECT_EQ(drawShaded(), c.held);
        EXPECT_EQ(rec->count("begin polygon"), c.drawn);
        EXPECT_EQ(rec->count("alphaTest 1"), c.alphaTests);
        EXPECT_EQ(rec->count("alphaTest 0"), c.alphaTests);
        expectBalanced();
    }
}

// With the fill-only switch on, the highlighted primitives are filled but
// the highlight colour is never set; without it they take that colour.
TEST_F(GR_PrimShadedTest, FillOnlyDrawsTheHighlightedWithoutItsColour)
{
    triangles(gdp, 2);
    GB_PrimitiveGroup *hi = gdp.primitiveGroups().newGroup("hi");
    hi->add(gdp.primitive(1));
    const UT_Color red(UT_Color::RGB, 0.5f, 0, 0);
    for (int fillOnly : {0, 1}) {
        SCOPED_TRACE(fillOnly);
        rec->calls.clear();
        dopt.fillOnly = fillOnly;
        offsets.update(&gdp, 1);
        dr.drawPrimitivesShaded(&gdp, rec.get(), &dopt, &offsets, red, 1.0f, hi, nullptr, 0.0f, 0);
        EXPECT_EQ(rec->count("begin polygon"), 2);
        EXPECT_EQ(rec->count("setColor 0.5 0 0 1"), fillOnly ? 0 : 1);
        EXPECT_EQ(GRgetPositionOnly(), 0);
        expectBalanced();
    }
    dopt.fillOnly = 0;
}

} // namespace

// The lookup of one material name: an index after the last colon replaces
// the given one, a given index other than 0 is used as it is, and a name
// that finds no node or no material pushes nothing. With a cache, a node
// name is looked up below "comp" once.
TEST_F(GR_PrimShadedTest, LookupSplitsTheIndexAndPushesWhatItFinds)
{
    GrTestMaterial *m1 = material("m1", {1, 1, 1});
    struct Case {
        const char *name;
        int index;
        bool found;
        std::vector<int> asked; // what the node was asked
    };
    const Case cases[] = {
        {"img1/m1", 0, true, {0}},     // no index: the node's own material
        {"img1/m1", 2, true, {2}},     // a given index is used
        {"img1/m1:1", 2, true, {1}},   // the colon's index replaces it
        {"img1/m1:x:2", 0, false, {}}, // the node name ends at the last colon
        {"img1/m1:7", 0, false, {7}},  // the node has no such material
        {"img1/none", 0, false, {}},
        {nullptr, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        m1->asked.clear();
        rec->calls.clear();
        RE_OGLMaterial *out = nullptr;
        GR_MaterialSource *node = GRlookupMaterial(rec.get(), c.name, &dopt, 0.0f, &out, c.index);
        EXPECT_EQ(node != nullptr, c.found);
        EXPECT_EQ(out != nullptr, c.found);
        EXPECT_EQ(m1->asked, c.asked);
        EXPECT_EQ(rec->materialDepth, c.found ? 1 : 0);
        if (c.found)
            rec->popMaterial();
    }
    GR_MaterialNodeCache nodes;
    GRresetMaterialLookupCount();
    for (const char *name : {"img1/m1:1", "img1/m1:2", "img1/none", "img1/none"}) {
        if (GRlookupMaterial(rec.get(), name, &dopt, 0.0f, nullptr, 0, &nodes))
            rec->popMaterial();
    }
    EXPECT_EQ(GRgetMaterialLookupCount(), 2);
    expectBalanced();
}
