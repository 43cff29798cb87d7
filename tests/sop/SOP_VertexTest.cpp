// The vertex operator: its layout and variables, per-vertex values of the
// box, point and vertex variables against a numpy transcription, Add Color
// copying the existing colours and Keep restoring them without cooking
// the input again, removals that keep the other attributes, a shorter
// second input ending the visit, and a keyed alpha in a project loaded
// through the director.
#include "sop/SOP_Vertex.h"

#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ParmList.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopNetProject.h"

namespace {

using sopnettest::Members;
using sopnettest::RefRows;

// A channel of constant expressions, one segment per parameter component.
std::string expressions(const std::vector<std::pair<const char *, const char *>> &exprs,
                        const std::string &more = "")
{
    std::string s = "{\n";
    for (const auto &e : exprs)
        s += std::string("    channel ") + e.first + "\n    {\n      segment { length = 0 expr = \"" +
             e.second + "\" }\n    }\n";
    return s + more + "}\n";
}

class SOP_VertexTest : public sopnettest::NetFixture {
public:
    // box1 (2 x 4 x 6 at x = 1) → vertex1 adding colour, alpha and texture
    // from variables (alpha keyed 0 → 1) → vertex2 adding colour with the
    // default expressions (shown); vertex3 on the box alone; short1, a
    // circle of one primitive.
    void loadNet()
    {
        Members m = {{"obj/geo1.init", "type = geo\n"}};
        sopnettest::append(m, sopnettest::node("geo1", "box1", "box",
                                               "    size\t( 2 4 6 )\n    t\t( 1 0 0 )\n"));
        sopnettest::append(m, sopnettest::node("geo1", "short1", "circle", ""));
        sopnettest::append(m, sopnettest::node("geo1", "vertex1", "vertex",
                                               "    doclr\t( \"on\" )\n    doalpha\t( \"on\" )\n"
                                               "    douvw\t( \"on\" )\n",
                                               "0\tbox1\n"));
        m.push_back({"obj/geo1/vertex1.chn",
                     expressions({{"diffr", "$BBX"}, {"diffg", "$VTX + $BBY"}, {"diffb", "$PR + $BBZ"},
                                  {"mapu", "$PT"}, {"mapv", "$NPT"}, {"mapw", "$NVTX"}},
                                 "    channel alpha\n    {\n      segment { length = 1 "
                                 "value = 0 1 expr = linear() }\n    }\n")});
        sopnettest::append(m, sopnettest::node("geo1", "vertex2", "vertex", "    doclr\t( \"on\" )\n",
                                               "0\tvertex1\n", true));
        sopnettest::append(m, sopnettest::node("geo1", "vertex3", "vertex", "", "0\tbox1\n"));
        load(m);
        ASSERT_NE(sop("/obj/geo1/vertex2"), nullptr) << loadErrors.str();
    }
    // Every vertex's values of a three-float vertex attribute, in order.
    static std::vector<std::vector<float>> values(const GU_Detail &d, const char *name,
                                                  int floats)
    {
        std::vector<std::vector<float>> out;
        const int off = d.findAttribute(name, 4 * floats, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
        if (off < 0)
            return out;
        for (unsigned p = 0; p < d.numPrimitives(); p++)
            for (int v = 0; v < d.primitive(p)->getVertexCount(); v++) {
                const float *f = d.primitive(p)->getVertex(unsigned(v)).getData().floatAt(off);
                out.emplace_back(f, f + floats);
            }
        return out;
    }
    // The reference record of the vertex variables over d's primitives.
    static std::string vertexRecord(const std::string &id, const GU_Detail &d)
    {
        std::ostringstream s;
        s.precision(9);
        s << "vertex " << id << " " << d.numPrimitives() << "\n";
        for (unsigned p = 0; p < d.numPrimitives(); p++) {
            const GEO_Primitive *prim = d.primitive(p);
            s << prim->getVertexCount() << "\n";
            for (int v = 0; v < prim->getVertexCount(); v++) {
                const GEO_Point *pt = prim->getVertex(unsigned(v)).getPt();
                const UT_Vector4 &q = pt->getPos();
                s << pt->getNum() << " " << q.x() << " " << q.y() << " " << q.z() << "\n";
            }
        }
        return s.str();
    }
};

TEST_F(SOP_VertexTest, ParameterLayout)
{
    EXPECT_EQ(soppacktest::describeAll(SOPgetVertexTemplates()),
              std::vector<std::string>({
                  "group|0x3|1|-||*",
                  "doclr|0x1|1|0||off,on,remove",
                  "diff|0x232|3|1,1,1||",
                  "doalpha|0x1|1|0||off,on,remove",
                  "alpha|0x202|1|1||",
                  "douvw|0x1|1|0||off,on,remove",
                  "map|0x222|3|0,0,0||",
                  "docrease|0x1|1|0||off,on,remove",
                  "crease|0x202|1|0||",
              }));
    const PRM_Template *t = SOPgetVertexTemplates();
    const char *exprs[] = {"$CR", "$CG", "$CB"};
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(t[2].getDefault(i)->getString(), exprs[i]);
    EXPECT_STREQ(t[4].getDefault(0)->getString(), "$CA");
    EXPECT_STREQ(t[6].getDefault(2)->getString(), "$MAPW");
    EXPECT_STREQ(t[8].getDefault(0)->getString(), "$CREASE");
    for (int i : {1, 3, 5, 7})
        EXPECT_EQ(t[i].getExtendedType(), 4);
    // Names and indices of the variables; 23 and 50 are unused.
    const OP_LocalVariable *v = SOPgetVertexVariables();
    int n = 0;
    for (; v[n].name; n++) {
        EXPECT_NE(v[n].id, 23);
        EXPECT_NE(v[n].id, 50);
    }
    EXPECT_EQ(n, 52);
    EXPECT_STREQ(v[19].name, "CREASE");
    EXPECT_EQ(v[20].id, 20);
    EXPECT_STREQ(v[23].name, "NX");
    EXPECT_EQ(v[23].id, 24);
    EXPECT_STREQ(v[n - 1].name, "NZ2");
    EXPECT_EQ(v[n - 1].id, 53);
}

// Colour, alpha and texture set per vertex from the box, vertex and point
// variables, at two frames of the keyed alpha; the next operator's Add
// Color copies those colours.
TEST_F(SOP_VertexTest, VariablesPerVertexAtTwoFrames)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadNet();
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    RefRows ref;
    ASSERT_TRUE(netReference(vertexRecord("box", *box), ref));
    const auto &rows = ref["box"];
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *out = cook("/obj/geo1/vertex1", t);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/vertex1"));
        auto cd = values(*out, "Cd", 3), uv = values(*out, "uv", 3), a = values(*out, "Alpha", 1);
        ASSERT_EQ(cd.size(), rows.size());
        ASSERT_EQ(uv.size(), rows.size());
        ASSERT_EQ(a.size(), rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            // pr vtx nvtx bbx bby bbz pt npt
            const std::vector<double> &r = rows[i];
            EXPECT_NEAR(cd[i][0], r[3], 1e-5) << i;
            EXPECT_NEAR(cd[i][1], r[1] + r[4], 1e-5) << i;
            EXPECT_NEAR(cd[i][2], r[0] + r[5], 1e-5) << i;
            EXPECT_FLOAT_EQ(uv[i][0], float(r[6])) << i;
            EXPECT_FLOAT_EQ(uv[i][1], float(r[7])) << i;
            EXPECT_FLOAT_EQ(uv[i][2], float(r[2])) << i;
            EXPECT_FLOAT_EQ(a[i][0], t) << i;
        }
        GU_Detail *copied = cook("/obj/geo1/vertex2", t);
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(values(*copied, "Cd", 3), cd);
    }
}

// Add then Keep: the input's colours come back without the input cooking
// again; a colour the input lacks goes; CREASE reads 1 without the
// attribute; two removals keep the texture's values.
TEST_F(SOP_VertexTest, KeepRestoresAndRemoveKeepsTheOthers)
{
    loadNet();
    SOP_Node *v1 = sop("/obj/geo1/vertex1"), *v2 = sop("/obj/geo1/vertex2");
    GU_Detail *in = cook("/obj/geo1/vertex1", 0);
    ASSERT_NE(in, nullptr);
    const auto colours = values(*in, "Cd", 3);
    const auto uvs = values(*in, "uv", 3);
    ASSERT_EQ(colours.size(), 24u);
    ASSERT_EQ(uvs.size(), 24u);
    ASSERT_EQ(run("opparm /obj/geo1/vertex2 diff ( 0.25 0.25 0.25 )"), "");
    GU_Detail *out = cook("/obj/geo1/vertex2", 0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(values(*out, "Cd", 3).size(), 24u);
    for (const auto &c : values(*out, "Cd", 3))
        EXPECT_EQ(c, std::vector<float>(3, 0.25f));
    const int cooks = v1->getCookCount();
    v2->setInt("doclr", SOP_VERTEX_KEEP, 0, 0.0f);
    out = cook("/obj/geo1/vertex2", 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(values(*out, "Cd", 3), colours);
    EXPECT_EQ(v1->getCookCount(), cooks);

    // On the bare box: Add, then Keep deletes the colour again; Add Crease
    // with its default expression writes 1.
    SOP_Node *v3 = sop("/obj/geo1/vertex3");
    v3->setInt("doclr", SOP_VERTEX_ADD, 0, 0.0f);
    v3->setInt("docrease", SOP_VERTEX_ADD, 0, 0.0f);
    out = cook("/obj/geo1/vertex3", 0);
    ASSERT_NE(out, nullptr) << errorsOf(v3);
    EXPECT_EQ(values(*out, "Cd", 3).size(), 24u);
    ASSERT_EQ(values(*out, "creaseweight", 1).size(), 24u);
    for (const auto &c : values(*out, "creaseweight", 1))
        EXPECT_EQ(c[0], 1.0f);
    v3->setInt("doclr", SOP_VERTEX_KEEP, 0, 0.0f);
    out = cook("/obj/geo1/vertex3", 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(values(*out, "Cd", 3).empty());
    EXPECT_EQ(values(*out, "creaseweight", 1).size(), 24u);

    // Removing colour and alpha in one cook keeps the texture's values.
    v2->setInt("doclr", SOP_VERTEX_REMOVE, 0, 0.0f);
    v2->setInt("doalpha", SOP_VERTEX_REMOVE, 0, 0.0f);
    out = cook("/obj/geo1/vertex2", 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(values(*out, "Cd", 3).empty());
    EXPECT_TRUE(values(*out, "Alpha", 1).empty());
    EXPECT_EQ(values(*out, "uv", 3), uvs);
}

// A second input with fewer primitives ends the visit: only the primitives
// numbered below its count are set; the rest keep the default.
TEST_F(SOP_VertexTest, ShorterSecondInputStopsTheVisit)
{
    loadNet();
    SOP_Node *v3 = sop("/obj/geo1/vertex3");
    ASSERT_EQ(run("opcf /obj/geo1; opwire short1 -1 vertex3"), "");
    ASSERT_EQ(v3->getInput(1), sop("/obj/geo1/short1"));
    v3->setInt("doclr", SOP_VERTEX_ADD, 0, 0.0f);
    ASSERT_EQ(run("opparm /obj/geo1/vertex3 diff ( 0 0 0 )"), "");
    GU_Detail *out = cook("/obj/geo1/vertex3", 0);
    ASSERT_NE(out, nullptr) << errorsOf(v3);
    ASSERT_EQ(cook("/obj/geo1/short1", 0)->numPrimitives(), 1u);
    const auto cd = values(*out, "Cd", 3);
    ASSERT_EQ(cd.size(), 24u);
    for (size_t i = 0; i < cd.size(); i++)
        EXPECT_EQ(cd[i], std::vector<float>(3, i < 4 ? 0.0f : 1.0f)) << i;
}

// A box flat in x (size 0 4 6 at the origin): BBX reads 0 at every
// vertex, since the box has no extent on that axis, while BBY and BBZ
// still run over [0, 1] ((y + 2) / 4 and (z + 3) / 6 of each vertex's
// point). A group that matches nothing gives SOP error 2 with the
// pattern.
TEST_F(SOP_VertexTest, FlatAxisAndInvalidGroup)
{
    Members m = {{"obj/geo1.init", "type = geo\n"}};
    sopnettest::append(m, sopnettest::node("geo1", "flat1", "box", "    size\t( 0 4 6 )\n"));
    sopnettest::append(m, sopnettest::node("geo1", "vertex1", "vertex", "    doclr\t( \"on\" )\n",
                                           "0\tflat1\n"));
    m.push_back({"obj/geo1/vertex1.chn",
                 expressions({{"diffr", "$BBX"}, {"diffg", "$BBY"}, {"diffb", "$BBZ"}})});
    sopnettest::append(m, sopnettest::node("geo1", "vertex2", "vertex",
                                           "    group\t( nosuch )\n    doclr\t( \"on\" )\n",
                                           "0\tflat1\n"));
    load(m);
    SOP_Node *v1 = sop("/obj/geo1/vertex1");
    ASSERT_NE(v1, nullptr) << loadErrors.str();
    GU_Detail *out = cook("/obj/geo1/vertex1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(v1);
    const auto cd = values(*out, "Cd", 3);
    ASSERT_EQ(cd.size(), 24u);
    size_t i = 0;
    for (unsigned p = 0; p < out->numPrimitives(); p++)
        for (int v = 0; v < out->primitive(p)->getVertexCount(); v++, i++) {
            SCOPED_TRACE(testing::Message() << "prim " << p << " vertex " << v);
            const UT_Vector4 &q = out->primitive(p)->getVertex(unsigned(v)).getPt()->getPos();
            EXPECT_EQ(cd[i][0], 0.0f);
            EXPECT_NEAR(cd[i][1], (q.y() + 2) / 4, 1e-6);
            EXPECT_NEAR(cd[i][2], (q.z() + 3) / 6, 1e-6);
        }

    SOP_Node *v2 = sop("/obj/geo1/vertex2");
    ASSERT_NE(v2, nullptr);
    cook("/obj/geo1/vertex2", 0);
    EXPECT_NE(errorsOf(v2).find("Invalid group (nosuch)."), std::string::npos) << errorsOf(v2);
}

} // namespace

// Every vertex node reads its parameters by name through the one index
// cache of the type: after a node cooks, the entries of the group and the
// four modes (read on every cook) hold their indices in the vertex
// layout, and the values' entries hold theirs once a mode asks for them.
TEST_F(SOP_VertexTest, ParametersAreReadThroughTheSharedCache)
{
    loadNet();
    int *slots = SOP_Vertex::parmIndexCache();
    ASSERT_NE(slots, nullptr);
    for (int s = 0; s < SOP_Vertex::theParmCacheSize; ++s)
        slots[s] = -1;
    ASSERT_NE(cook("/obj/geo1/vertex1", 0), nullptr);
    const char *const names[SOP_Vertex::theParmCacheSize] = {
        "group", "doclr", "diff", "doalpha", "alpha", "douvw", "map", "docrease", "crease"};
    const PRM_ParmList *layout = sop("/obj/geo1/vertex2")->getParmList();
    const bool everyCook[SOP_Vertex::theParmCacheSize] = {true, true, false, true, false,
                                                          true, false, true, false};
    for (int s = 0; s < SOP_Vertex::theParmCacheSize; ++s) {
        SCOPED_TRACE(names[s]);
        if (everyCook[s] || slots[s] != -1) {
            EXPECT_EQ(slots[s], layout->getParmIndex(names[s]));
        }
    }
    EXPECT_EQ(slots[2], layout->getParmIndex("diff"));
}

// With a second input, the variables ending in 2 read that detail: box2 is
// box1 moved 9 along x, so at every vertex TX2 - TX is 9, the box centre
// CEX2 is 10 against CEX 1, and NPT2 counts box2's points; PR2 and VTX2
// follow PR and VTX.
TEST_F(SOP_VertexTest, SecondInputVariablesReadTheSecondDetail)
{
    Members m = {{"obj/geo1.init", "type = geo\n"}};
    sopnettest::append(m, sopnettest::node("geo1", "box1", "box",
                                           "    size\t( 2 4 6 )\n    t\t( 1 0 0 )\n"));
    sopnettest::append(m, sopnettest::node("geo1", "box2", "box",
                                           "    size\t( 2 4 6 )\n    t\t( 10 0 0 )\n"));
    sopnettest::append(m, sopnettest::node("geo1", "vertex1", "vertex",
                                           "    doclr\t( \"on\" )\n    douvw\t( \"on\" )\n",
                                           "0\tbox1\n1\tbox2\n", true));
    m.push_back({"obj/geo1/vertex1.chn",
                 expressions({{"diffr", "$TX2 - $TX"}, {"diffg", "$CEX2"}, {"diffb", "$NPT2"},
                              {"mapu", "$CEX"}, {"mapv", "$PR2 - $PR + $BBX2 - $BBX"},
                              {"mapw", "$VTX2 - $VTX + $CEY2 - $CEY"}})});
    load(m);
    GU_Detail *box2 = cook("/obj/geo1/box2", 0);
    ASSERT_NE(box2, nullptr) << loadErrors.str();
    const float npt2 = float(box2->numPoints());
    GU_Detail *out = cook("/obj/geo1/vertex1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/vertex1"));
    const auto cd = values(*out, "Cd", 3), uv = values(*out, "uv", 3);
    ASSERT_EQ(cd.size(), 24u);
    ASSERT_EQ(uv.size(), 24u);
    for (size_t i = 0; i < cd.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cd[i][0], 9.0f, 1e-5f);
        EXPECT_NEAR(cd[i][1], 10.0f, 1e-5f);
        EXPECT_EQ(cd[i][2], npt2);
        EXPECT_NEAR(uv[i][0], 1.0f, 1e-5f);
        EXPECT_NEAR(uv[i][1], 0.0f, 1e-5f);
        EXPECT_NEAR(uv[i][2], 0.0f, 1e-5f);
    }
}
