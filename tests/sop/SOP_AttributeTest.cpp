// The attribute operator: its parameter layout, renames and deletions per
// attribute class with their error and warning texts, and a project
// loaded through the director.
#include "sop/SOP_Attribute.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

// A quad with point "Cd" and "pscale", vertex "uv", primitive "pid" and
// detail "d1" and "d2".
class AttrGeo : public SOP_Node {
public:
    using SOP_Node::SOP_Node;
    // Attributes are declared before the points are appended, and in a fixed order, because the
    // tests compare the dictionaries as ordered lists of names. The input detail for the operator
    // under test is therefore the same on each cook.
    int cookGeometry(OP_Context &) override
    {
        // The output detail is the node's own: emptied, not replaced (a new
        // one is made only for a borrowed output).
        gdp->clear();
        // One block of zeros serves as the default of all six attributes. Sizes are in bytes, so
        // 12 is three floats and 4 is a single value; for the integer "pid" the first four bytes
        // read as 0 as well.
        const float zeros[3] = {0, 0, 0};
        gdp->pointAttribs().addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zeros);
        gdp->pointAttribs().addAttribute("pscale", 4, GB_ATTRIB_FLOAT, zeros);
        gdp->vertexAttribs().addAttribute("uv", 12, GB_ATTRIB_FLOAT, zeros);
        gdp->primitiveAttribs().addAttribute("pid", 4, GB_ATTRIB_INT, zeros);
        gdp->attribs().addAttribute("d1", 4, GB_ATTRIB_FLOAT, zeros);
        gdp->attribs().addAttribute("d2", 4, GB_ATTRIB_FLOAT, zeros);
        // The offset is taken once both point attributes exist, and then used to reach "Cd" inside
        // the data of each new point.
        const int cd = gdp->pointAttribs().offsetOf(gdp->pointAttribs().find("Cd", GB_ATTRIB_FLOAT));
        auto *poly = static_cast<GEO_PrimPoly *>(gdp->appendPrimitive(GEOPRIMPOLY));
        for (int i = 0; i < 4; i++) {
            GEO_Point *p = gdp->appendPoint();
            // Bit 0 of i gives x and bit 1 gives y, so the four points fall on the corners of the
            // unit square: i = 2 is (0, 1) and i = 3 is (1, 1).
            p->getPos() = UT_Vector4(float(i & 1), float(i >> 1), 0, 1);
            float *c = p->getData().floatAt(cd);
            // Red differs from point to point (0, 0.1, 0.2, 0.3) while blue stays 1, which lets a
            // later test tell whether the values stayed with their points after a rename.
            c[0] = 0.1f * float(i);
            c[1] = 0.5f;
            c[2] = 1.0f;
            poly->appendVertex(p);
        }
        poly->close();
        return 0;
    }
};

// Follows the dictionary's linked list from its head, so the result keeps list order. Comparing it
// with an expected list also checks that a renamed attribute keeps its place, as "Cx" does ahead
// of "pscale"; an empty dictionary gives an empty vector.
std::vector<std::string> names(const GB_AttributeDict &d)
{
    std::vector<std::string> out;
    for (const GB_Attribute *a = d.head(); a; a = a->nextAttrib())
        out.push_back(a->getName());
    return out;
}

using Names = std::vector<std::string>;

// Gives each test a "geo" network holding one "attrgeo" source. Operators made by attribute() are
// wired to that same source, so a rename that leaked into the input would show up in the nodes
// cooked after it.
class SOP_AttributeTest : public kvtest::WiredTree {
protected:
    void addTestFamilies() override
    {
        OP_OperatorTable *t = SOPgetOperatorTable();
        // Registering is skipped when the table already holds the type, so this can run again for
        // a later test without adding "attrgeo" twice.
        if (t->getOperatorType("attrgeo"))
            return;
        kvtest::addTestType(t, new OP_OperatorType(
            "attrgeo", "Attribute test geometry",
            [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                return new AttrGeo(net, name, type);
            },
            static_cast<PRM_Template *>(nullptr), 0, 0,
            static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    }
    void SetUp() override
    {
        // The base set-up has to run first, since the inherited "objects" network is used right
        // after it.
        kvtest::WiredTree::SetUp();
        geo1 = static_cast<OP_Network *>(objects->createNode("geo", "geo1"));
        ASSERT_NE(geo1, nullptr);
        source = geo1->createNode("attrgeo", "source");
        ASSERT_NE(source, nullptr);
    }
    // Creates a new attribute operator on the shared source and sets the given token and value
    // pairs as strings. A new node per call means that parameters of one case cannot carry over
    // into the next; tokens not named keep their defaults.
    SOP_Node *attribute(const std::vector<std::pair<const char *, const char *>> &parms)
    {
        auto *a = static_cast<SOP_Node *>(geo1->createNode("attribute"));
        a->setInput(0, source);
        for (const auto &p : parms)
            a->setString(UT_String(p.second), p.first, 0, 0.0f);
        return a;
    }
    static std::string errors(OP_Node *n)
    {
        UT_String s;
        n->getErrorManager().getErrorMessages(s);
        // The buffer may be null, and building a std::string from a null pointer is undefined, so
        // that case becomes the empty string.
        return s.buffer() ? s.buffer() : "";
    }

    OP_Network *geo1 = nullptr;
    OP_Node *source = nullptr;
    OP_Context ctx{0.0f};
};

// Walks the template list by index and pins its exact order. Slot 0 is the switcher, followed by
// four groups of eleven: five from/to pairs and one delete pattern.
TEST_F(SOP_AttributeTest, ParameterLayout)
{
    const PRM_Template *t = SOPgetAttributeTemplates();
    EXPECT_STREQ(t[0].getToken(), "stdswitcher");
    EXPECT_EQ(t[0].getType(), 0x409u);
    EXPECT_EQ(t[0].getVectorSize(), 4);
    // Each of the four tabs covers 11 parameters, 5 * 2 + 1, and this must agree with the group
    // length walked below.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(int(t[0].getDefault(i)->getFloat()), 11) << i;
    const char *prefixes[4][3] = {{"frompt", "topt", "ptdel"},
                                  {"fromvtx", "tovtx", "vtxdel"},
                                  {"frompr", "topr", "primdel"},
                                  {"fromdtl", "todtl", "dtldel"}};
    int i = 1;
    for (auto &p : prefixes) {
        for (int k = 0; k < 5; k++) {
            // The index advances together with the side, so from and to alternate: "frompt0" is
            // slot 1, "topt0" slot 2, "ptdel" slot 11 and "fromvtx0" slot 12.
            for (int side = 0; side < 2; side++, i++) {
                SCOPED_TRACE(i);
                EXPECT_EQ(std::string(t[i].getToken()), p[side] + std::to_string(k));
                EXPECT_EQ(t[i].getType(), 0x3u);
                EXPECT_EQ(t[i].getChoiceListPtr(), nullptr);
            }
        }
        EXPECT_STREQ(t[i].getToken(), p[2]);
        EXPECT_EQ(t[i].getType(), 0x3u);
        i++;
    }
    // 1 + 4 * 11 = 45, so the entry at index 45 is the one of type 0 that ends the list.
    EXPECT_EQ(i, 45);
    EXPECT_EQ(t[45].getType(), 0u);
}

TEST_F(SOP_AttributeTest, RenamesAndDeletionsPerClass)
{
    // One row is one cook: the parameters to set, the names expected in each class afterwards, and
    // the exact severity. Rows with an error severity also list names, but these are not compared
    // because such a cook yields no geometry.
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> parms;
        // Expected names in list order. In "pairs chain" the first pair turns "Cd" into "a" and
        // the second finds that "a" and makes it "b", so the pairs apply in sequence. In "delete
        // taken back", "d*" selects d1 and d2 and "^d2" drops d2 again, leaving d2 in place.
        Names point, vertex, prim, detail;
        int severity;
        const char *message;  // a text the node's messages hold, or null
    } cases[] = {
        {"point Cd to Cx", {{"frompt0", "Cd"}, {"topt0", "Cx"}},
         {"Cx", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, 0, nullptr},
        {"blanks removed from names", {{"frompt0", " C d "}, {"topt0", "C x"}},
         {"Cx", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, 0, nullptr},
        {"point tab renames a vertex attribute", {{"frompt0", "uv"}, {"topt0", "st"}},
         {"Cd", "pscale"}, {"st"}, {"pid"}, {"d1", "d2"}, 0, nullptr},
        {"pairs chain", {{"frompt0", "Cd"}, {"topt0", "a"}, {"frompt1", "a"}, {"topt1", "b"}},
         {"b", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, 0, nullptr},
        {"vertex tab misses a point attribute",
         {{"fromvtx0", "Cd"}, {"tovtx0", "x"}, {"frompr0", "pid"}, {"topr0", "q"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, UT_SEVERITY_ERROR,
         "Invalid attribute specification: \"Cd (vertex) not found\""},
        {"point tab misses", {{"frompt0", "nosuch"}, {"topt0", "x"}, {"ptdel", "pscale"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, UT_SEVERITY_ERROR,
         "Invalid attribute specification: \"nosuch not found\""},
        {"to taken by a vertex attribute", {{"frompt0", "Cd"}, {"topt0", "uv"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, UT_SEVERITY_WARNING,
         "Invalid attribute specification: \"uv already exists\""},
        {"vertex tab to taken by a point attribute", {{"fromvtx0", "uv"}, {"tovtx0", "Cd"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, UT_SEVERITY_WARNING,
         "Invalid attribute specification: \"Cd already exists\""},
        // The primitive and detail tabs look only at their own class.
        {"primitive to may name a point attribute", {{"frompr0", "pid"}, {"topr0", "Cd"}},
         {"Cd", "pscale"}, {"uv"}, {"Cd"}, {"d1", "d2"}, 0, nullptr},
        {"detail tab misses a point attribute", {{"fromdtl0", "Cd"}, {"todtl0", "x"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, UT_SEVERITY_ERROR,
         "Invalid attribute specification: \"Cd not found\""},
        {"primitive rename", {{"frompr0", "pid"}, {"topr0", "shard"}},
         {"Cd", "pscale"}, {"uv"}, {"shard"}, {"d1", "d2"}, 0, nullptr},
        {"detail delete star", {{"dtldel", "*"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {}, 0, nullptr},
        {"point delete list", {{"ptdel", "pscale,Cd"}},
         {}, {"uv"}, {"pid"}, {"d1", "d2"}, 0, nullptr},
        {"delete taken back", {{"dtldel", "d* ^d2"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d2"}, 0, nullptr},
        {"delete without match", {{"vtxdel", "Cd"}},
         {"Cd", "pscale"}, {"uv"}, {"pid"}, {"d1", "d2"}, UT_SEVERITY_WARNING,
         "Invalid attribute specification: \"no match for Cd\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *a = attribute(c.parms);
        GU_Detail *d = a->getCookedGeo(ctx);
        // The severity must match exactly, so an unexpected warning fails a row that expects 0.
        EXPECT_EQ(a->getErrorManager().getSeverity(), c.severity) << errors(a);
        if (c.message) {
            EXPECT_NE(errors(a).find(c.message), std::string::npos) << errors(a);
        }
        // An error withholds the geometry, and the loop moves on before the null detail is used. A
        // warning still delivers a detail, which is checked below.
        if (c.severity >= UT_SEVERITY_ERROR) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr) << errors(a);
        EXPECT_EQ(names(d->pointAttribs()), c.point);
        EXPECT_EQ(names(d->vertexAttribs()), c.vertex);
        EXPECT_EQ(names(d->primitiveAttribs()), c.prim);
        EXPECT_EQ(names(d->attribs()), c.detail);
    }
}

// A delete pattern's wildcard compares up to its length times a name's: a
// pattern of 4002 characters against a name of 8000 is 32 million
// characters, once a cook, uncharged before. The matches are charged to
// the frame's budget now, and the cook stops with the budget's message.
TEST_F(SOP_AttributeTest, DeletePatternsChargeWhatTheyCompare)
{
    // This budget belongs to the current channel manager and not to the test, so its limits are
    // saved here and put back at the end.
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t savedEvaluations = frame.getEvaluationLimit();
    const double savedSeconds = frame.getSecondsLimit();
    frame.setLimits(1000000, 0.0);
    frame.start(0.0);
    const std::string longName(8000, 'a');
    // The pattern ends in "b" while the long name holds nothing but "a", so no position can match
    // and the wildcard has to try many starting points.
    const std::string wild = "*" + std::string(4000, 'a') + "b";
    // The source has no such long name; it comes into being through the rename of "Cd" in the same
    // cook, and the delete pattern is then matched against it.
    SOP_Node *a = attribute({{"frompt0", "Cd"}, {"topt0", longName.c_str()},
                             {"ptdel", wild.c_str()}});
    EXPECT_EQ(a->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(a).find("budget of 1000000 evaluations"), std::string::npos) << errors(a);
    // The count may pass the limit of 1000000 somewhat, but must stay far below the 32 million of
    // a full comparison. The checks in this test are non-fatal, so a failure still reaches the
    // lines that restore the limits.
    EXPECT_LE(frame.getEvaluations(), 2000000 + 100);
    frame.setLimits(savedEvaluations, savedSeconds);
    frame.start(0.0);
}

// Checks that a rename changes the name alone: size and values stay as the source wrote them, and
// the source's own detail is untouched.
TEST_F(SOP_AttributeTest, RenamedValuesStayAndTheInputKeepsItsNames)
{
    SOP_Node *a = attribute({{"frompt0", "Cd"}, {"topt0", "Cx"}});
    GU_Detail *d = a->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(a);
    const GEO_PointAttribDict &dict = d->pointAttribs();
    const GB_Attribute *cx = dict.find("Cx", GB_ATTRIB_FLOAT);
    ASSERT_NE(cx, nullptr);
    EXPECT_EQ(cx->getSize(), 12);
    // The offset comes from the output's dictionary, as the layout there need not be assumed equal
    // to the source's.
    const int off = dict.offsetOf(cx);
    for (unsigned i = 0; i < d->numPoints(); i++) {
        const float *c = d->point(i)->getData().floatAt(off);
        EXPECT_FLOAT_EQ(c[0], 0.1f * float(i));
        EXPECT_FLOAT_EQ(c[2], 1.0f);
    }
    // The source is asked for its geometry after the operator has cooked, so a rename made in the
    // input's dictionary would be seen here as a missing "Cd".
    GU_Detail *in = static_cast<SOP_Node *>(source)->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    EXPECT_NE(in->pointAttribs().find("Cd", GB_ATTRIB_FLOAT), nullptr);
}

// A box with texture coordinates whose size is keyed; the operator renames
// the vertex "uv" from the Point tab.
class SOP_AttributeProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_AttributeProjectTest, RenamesTheVerticesOfAnAnimatedBox)
{
    const std::string project = dir.file("attribute.kvn");
    {
        // The inner block closes the stream before the project is read, so the whole archive is on
        // disk by then; binary mode keeps its bytes unchanged.
        std::ofstream f(project, std::ios::binary);
        // The box's "sizex" runs linearly from 2 to 4 over one second. The operator takes box1 as
        // input 0 and carries the display flag, so the object's display geometry is the renamed
        // result.
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.chn",
             "{\n    channel sizex\n    {\n      segment { length = 1 "
             "value = 2 4 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/attribute1.init", "type = attribute\n"},
            {"obj/geo1/attribute1.parm", "{\n    frompt0\t( uv )\n    topt0\t( st )\n}\n"},
            {"obj/geo1/attribute1.def", "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    // A failed load leaves the node missing, and the text collected from the command is then
    // printed with the failure.
    ASSERT_NE(geo1, nullptr) << err.str();
    // Two times are cooked because the box changes between them, and the rename must hold for the
    // second result as well as the first.
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << err.str();
        EXPECT_NE(shown->vertexAttribs().find("st", GB_ATTRIB_FLOAT), nullptr);
        EXPECT_EQ(shown->vertexAttribs().find("uv", GB_ATTRIB_FLOAT), nullptr);
        UT_BoundingBox box;
        shown->getBBox(&box);
        // At t = 0.5 the size is 3 and the edge lies at 1.5, against 1 at t = 0, so geometry left
        // over from the first time would fail.
        EXPECT_NEAR(box.xmax, 1.0f + t, 1e-5f);  // half of the size 2 + 2 t
    }
}

} // namespace
