// The geometry functions of the expression language: one table of
// expressions over a small geometry with attributes and groups, checked
// against numpy and shapely (exprfn_ref.py), their failures, and time
// dependence in a loaded project that only an animated source gives.
#include "sop/SOP_ExprFunctions.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "cmd/CMD_Manager.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace {

// The geometry the expressions read.
struct PointRow {
    float x, y, z, w1;
    int id, name;
};
const PointRow thePoints[] = {
    {0.0f, 0.0f, 0.0f, 0.5f, 10, 0}, {0.2f, 0.0f, 0.0f, 1.5f, 20, 1},
    {0.2f, 0.2f, 0.0f, 2.5f, 30, 0}, {0.0f, 0.2f, 0.0f, 3.5f, 40, 1},
    // Most points sit near the origin: the box's centre is not their mean.
    {0.4f, 0.1f, 0.0f, 4.5f, 50, 5}, {10.0f, 3.0f, -2.0f, 5.5f, 60, 0},
};
const std::vector<std::vector<int>> thePrimsA = {{0, 1, 2, 3}, {3, 4, 5}};
// The second operator: a triangle far away, then a square near point 4.
const std::vector<std::vector<float>> thePrimsB = {
    {20, 20, 0, 22, 20, 0, 21, 22, 0},
    {2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0},
};
const int theBigCount = 3000;

enum GeoKind { GEO_A, GEO_B, GEO_BIG, GEO_EMPTY, GEO_PARTICLES, GEO_FLOAT_STATE };

// Particle state words of the points of the particle geometry.
const int theStates[] = {0x08, 0x04, 0x00, 0x10, 0x03, 0x1C};

class ExprGeo : public SOP_Node {
public:
    using SOP_Node::SOP_Node;
    int cookGeometry(OP_Context &) override
    {
        // The output detail is the node's own: emptied, not replaced (a new
        // one is made only for a borrowed output).
        gdp->clear();
        if (kind == GEO_A)
            buildA();
        else if (kind == GEO_B)
            buildB();
        else if (kind == GEO_BIG)
            buildBig();
        else if (kind == GEO_PARTICLES || kind == GEO_FLOAT_STATE)
            buildParticles(kind == GEO_FLOAT_STATE);
        return 0;
    }
    GeoKind kind = GEO_A;

private:
    void buildA()
    {
        const float zero = 0;
        const int none = 0;
        GEO_PointAttribDict &pa = gdp->pointAttribs();
        pa.addAttribute("w1", 4, GB_ATTRIB_FLOAT, &zero);
        pa.addAttribute("id", 4, GB_ATTRIB_INT, &none);
        pa.addAttribute("name", 4, GB_ATTRIB_INDEX, &none);
        GB_Attribute *names = pa.find("name", GB_ATTRIB_INDEX);
        names->addIndexString("alpha");
        names->addIndexString("beta");
        gdp->vertexAttribs().addAttribute("vw", 4, GB_ATTRIB_FLOAT, &zero);
        gdp->primitiveAttribs().addAttribute("pid", 4, GB_ATTRIB_INT, &none);
        const int w1 = pa.offsetOf(pa.find("w1", GB_ATTRIB_FLOAT));
        const int id = pa.offsetOf(pa.find("id", GB_ATTRIB_INT));
        const int name = pa.offsetOf(names);
        for (const PointRow &r : thePoints) {
            GEO_Point *p = gdp->appendPoint();
            p->getPos() = UT_Vector4(r.x, r.y, r.z, 1);
            *p->getData().floatAt(w1) = r.w1;
            *p->getData().intAt(id) = r.id;
            *p->getData().intAt(name) = r.name;
        }
        const int vw = gdp->vertexAttribs().offsetOf(gdp->vertexAttribs().find("vw", GB_ATTRIB_FLOAT));
        const int pid = gdp->primitiveAttribs().offsetOf(
            gdp->primitiveAttribs().find("pid", GB_ATTRIB_INT));
        float v = 1;
        for (size_t k = 0; k < thePrimsA.size(); k++) {
            auto *poly = static_cast<GEO_PrimPoly *>(gdp->appendPrimitive(GEOPRIMPOLY));
            for (int i : thePrimsA[k])
                poly->appendVertex(gdp->point(unsigned(i)));
            poly->close();
            for (int i = 0; i < poly->getVertexCount(); i++)
                *poly->getVertex(unsigned(i)).getData().floatAt(vw) = v++;
            *poly->getData().intAt(pid) = k ? 9 : 7;
        }
        GB_PointGroup *grp = gdp->pointGroups().newGroup("grp", 0);
        for (int i : {1, 3, 5})
            grp->add(gdp->point(unsigned(i)));
        gdp->primitiveGroups().newGroup("pg", 0)->add(gdp->primitive(1));
    }
    void buildB()
    {
        for (const std::vector<float> &poly : thePrimsB) {
            auto *p = static_cast<GEO_PrimPoly *>(gdp->appendPrimitive(GEOPRIMPOLY));
            for (size_t i = 0; i < poly.size(); i += 3) {
                GEO_Point *pt = gdp->appendPoint();
                pt->getPos() = UT_Vector4(poly[i], poly[i + 1], poly[i + 2], 1);
                p->appendVertex(pt);
            }
            p->close();
        }
    }
    // One point per state word of theStates in an integer "pstate"
    // attribute, or (floatState) the same words in a float attribute of
    // that name, which is no particle state.
    void buildParticles(bool floatState)
    {
        const int none = 0;
        const float zero = 0;
        GEO_PointAttribDict &pa = gdp->pointAttribs();
        if (floatState)
            pa.addAttribute("pstate", 4, GB_ATTRIB_FLOAT, &zero);
        else
            pa.addAttribute("pstate", 4, GB_ATTRIB_INT, &none);
        const int off = pa.offsetOf(pa.find("pstate", floatState ? GB_ATTRIB_FLOAT : GB_ATTRIB_INT));
        for (int state : theStates) {
            GEO_Point *p = gdp->appendPoint();
            p->getPos() = UT_Vector4(0, 0, 0, 1);
            if (floatState)
                *p->getData().floatAt(off) = float(state);
            else
                *p->getData().intAt(off) = state;
        }
    }
    void buildBig()
    {
        GB_PointGroup *all = gdp->pointGroups().newGroup("all", 0);
        for (int i = 0; i < theBigCount; i++) {
            GEO_Point *p = gdp->appendPoint();
            p->getPos() = UT_Vector4(float(i), 0, 0, 1);
            all->add(p);
        }
    }
};

// The reference values of exprfn_ref.py for the geometry above.
std::map<std::string, double> referenceValues()
{
    std::ostringstream in;
    for (const PointRow &r : thePoints)
        in << "pa " << r.x << " " << r.y << " " << r.z << " " << r.w1 << " " << r.id << "\n";
    for (const std::vector<int> &p : thePrimsA) {
        in << "polya";
        for (int i : p)
            in << " " << i;
        in << "\n";
    }
    for (const std::vector<float> &p : thePrimsB) {
        in << "polyb";
        for (float v : p)
            in << " " << v;
        in << "\n";
    }
    in << "big " << theBigCount << "\n";
    kvtest::ScratchDir dir;
    std::map<std::string, double> refs;
    if (!kvtest::writeFile(dir.file("geo.txt"), in.str()))
        return refs;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/exprfn_ref.py' '" + dir.file("geo.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream rs(out);
    std::string key;
    double v;
    while (rs >> key >> v)
        refs[key] = v;
    return refs;
}

// One string parameter, where the string tests put their expressions.
PRM_Template *probeTemplates()
{
    static PRM_Name textName("text", "Text");
    static PRM_Template t[] = {PRM_Template(PRM_WORD_STRING, 1, &textName), PRM_Template()};
    return t;
}

class SOP_ExprFunctionsTest : public kvtest::WiredTree {
protected:
    void addTestFamilies() override
    {
        OP_OperatorTable *t = SOPgetOperatorTable();
        if (t->getOperatorType("exprgeo"))
            return;
        kvtest::addTestType(t, new OP_OperatorType(
            "exprgeo", "Expression test geometry",
            [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                return new ExprGeo(net, name, type);
            },
            probeTemplates(), 0, 0,
            static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    }
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        geo1 = static_cast<OP_Network *>(objects->createNode("geo", "geo1"));
        ASSERT_NE(geo1, nullptr);
        for (auto [name, kind] : std::vector<std::pair<const char *, GeoKind>>{
                 {"a", GEO_A}, {"b", GEO_B}, {"big", GEO_BIG}, {"empty", GEO_EMPTY},
                 {"parts", GEO_PARTICLES}, {"fparts", GEO_FLOAT_STATE}}) {
            auto *g = dynamic_cast<ExprGeo *>(geo1->createNode("exprgeo", name));
            ASSERT_NE(g, nullptr);
            g->kind = kind;
        }
        ASSERT_NE(geo1->createNode("circle", "curve"), nullptr);
        // A NURBS circle of order 4.
        run("opparm /obj/geo1/curve type nurbs order 4");
        run("opcf /obj/geo1");
    }
    std::string run(const std::string &line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        return out.str();
    }
    // A string expression in a parameter of a node beside the geometry.
    std::string text(const std::string &expr)
    {
        OP_Node *probe = geo1->findChild("empty");
        probe->setString(UT_String(("`" + expr + "`").c_str()), "text", 0, 0.0f);
        UT_String out;
        probe->evalString(out, "text", 0, 0.0f);
        return out.buffer() ? out.buffer() : "";
    }
    double number(const std::string &expr)
    {
        return std::strtod(run("echo `" + expr + "`").c_str(), nullptr);
    }

    OP_Network *geo1 = nullptr;
};

TEST_F(SOP_ExprFunctionsTest, FloatFunctionsMatchNumpyAndShapely)
{
    const std::map<std::string, double> refs = referenceValues();
    ASSERT_FALSE(refs.empty());
    struct Case {
        const char *expr;
        const char *key;  // a reference value, or null for value
        double value;
    } cases[] = {
        // point: interpolation by number, integers not interpolated,
        // numbers clamped at both ends.
        {"point(\"a\", 2.5, \"P\", 0)", "point_2_5_x", 0},
        {"point(\"a\", 2.5, \"w1\", 0)", "point_w1_2_5", 0},
        {"point(\"a\", 2.5, \"id\", 0)", nullptr, 30},
        {"point(\"a\", 99, \"P\", 1)", "point_last_y", 0},
        {"point(\"a\", -3, \"P\", 0)", "point_neg_x", 0},
        {"point(\"a\", 1, \"Pw\", 3)", nullptr, 1},
        {"point(\"a\", 1, \"P\", 7)", nullptr, 0},  // component clamped to z
        {"point(\"a\", 1, \"nosuch\", 0)", nullptr, 0},
        {"point(\"/obj/geo1/a\", 2.5, \"P\", 0)", "point_2_5_x", 0},
        // vertex: along the primitive's vertices; the primitive truncated.
        {"vertex(\"a\", 0, 1.5, \"vw\", 0)", nullptr, 2.5},
        {"vertex(\"a\", 1.9, 0, \"P\", 0)", "vertex1_0_x", 0},
        {"vertex(\"a\", 7, 2, \"vw\", 0)", nullptr, 7},
        // prim: barycentre, attributes, the weight of a barycentre.
        {"prim(\"a\", 1, \"P\", 0)", "prim1_bary_x", 0},
        {"prim(\"a\", 1, \"pid\", 0)", nullptr, 9},
        {"prim(\"a\", 0.7, \"pid\", 0)", nullptr, 7},
        {"prim(\"a\", 0, \"Pw\", 3)", nullptr, 1},
        {"pointavg(\"a\", \"P\", 0)", "pointavg_x", 0},
        {"pointavg(\"a\", \"id\", 0)", "pointavg_id", 0},
        {"pointavg(\"empty\", \"P\", 0)", nullptr, 0},
        // bbox selectors, centroid is the box's centre.
        {"bbox(\"a\", D_XMAX)", "bbox_xmax", 0},
        {"bbox(\"a\", 7)", "bbox_zmax", 0},
        {"bbox(\"a\", -1)", "bbox_xmin", 0},
        {"centroid(\"a\", D_X)", "centroid_x", 0},
        {"npoints(\"a\")", nullptr, 6},
        {"nprims(\"a\")", nullptr, 2},
        {"npoints(\"big\")", nullptr, theBigCount},
        // Membership: group first, then the operator.
        {"haspoint(\"grp\", \"a\", 3)", nullptr, 1},
        {"haspoint(\"grp\", \"a\", 2)", nullptr, 0},
        {"haspoint(\"\", \"a\", 3)", nullptr, 1},
        {"haspoint(\"\", \"a\", 6)", nullptr, 0},
        {"haspoint(\"\", \"a\", -0.5)", nullptr, 1},
        {"haspoint(\"a\", \"grp\", 3)", nullptr, 0},
        {"haspoint(\"g*\", \"a\", 3)", nullptr, 0},
        {"hasprim(\"pg\", \"a\", 1.9)", nullptr, 1},
        {"hasprim(\"pg\", \"a\", 0)", nullptr, 0},
        {"hasprim(\"pg\", \"a\", 2)", nullptr, 0},
        // Distances: -1 searches every primitive, -0.5 truncates to 0.
        {"mindist(\"a\", 4, \"b\", -1, 0)", "mindist_all", 0},
        {"mindist(\"a\", 4, \"b\", -0.5, 0)", "mindist_prim0", 0},
        {"pointdist(\"a\", 4, \"b\", -1, 0)", "mindist_all", 0},
        {"mindist(\"a\", -1, \"b\", -1, 0)", "mindist_point0", 0},
        {"primdist(\"a\", 0, \"b\", 1, 0)", "primdist_0_1", 0},
        {"primdist(\"a\", 0, \"b\", 1, 5)", nullptr, 0},
        {"primdist(\"a\", 0, \"b\", 2, 0)", nullptr, 0},
        {"uvdist(\"a\", 0, 1.5, 0, \"a\", 0, 0.5, 0)", "uvdist_half", 0},
        {"uvdist(\"a\", 0, 1.5, 0, \"a\", 0, 0, 0)", nullptr, 0},
        // Spline facts.
        {"degree(\"a\", 0, D_U)", nullptr, 1},
        {"degree(\"curve\", 0, D_U)", nullptr, 3},
        {"degree(\"nothing\", 0, D_U)", nullptr, 0},
        {"degree(\"empty\", 0, D_U)", nullptr, 0},
        {"isspline(\"curve\", 0)", nullptr, 1},
        {"isspline(\"a\", 0)", nullptr, 0},
        {"realuv(\"a\", 0, 1.5, D_U)", nullptr, 4},
        {"unituv(\"a\", 0, 2, D_U)", nullptr, 0.5},
        {"isstuck(\"a\", 0)", nullptr, 0},
        {"arm(\"a\", \"srx\")", nullptr, 0},
        // Not a surface operator.
        {"npoints(\"/obj/geo1\")", nullptr, 0},
        {"npoints(\"/obj\")", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        double expect = c.value;
        if (c.key) {
            auto it = refs.find(c.key);
            ASSERT_NE(it, refs.end()) << c.key;
            expect = it->second;
        }
        EXPECT_NEAR(number(c.expr), expect, 1e-4 + 1e-5 * std::fabs(expect));
    }
    // The box's centre lies far from the points' mean.
    EXPECT_GT(std::fabs(refs.at("centroid_x") - refs.at("mean_x")), 1.0);
}

// Stuck is any of the bits 0x04 and 0x10 of a point's "pstate" integer,
// collided the bit 0x08; the point number is floored and clamped, and a
// "pstate" that is not an integer attribute is no particle state.
TEST_F(SOP_ExprFunctionsTest, ParticleStatesFromTheStateBits)
{
    const int count = int(sizeof(theStates) / sizeof(theStates[0]));
    struct Case {
        const char *sop;
        double number;
        int point;  // the point whose state is read, or -1 for none
    } cases[] = {
        {"parts", 0, 0},    {"parts", 1, 1},    {"parts", 2, 2},
        {"parts", 3, 3},    {"parts", 4.9, 4},  {"parts", 5, 5},
        {"parts", -2.5, 0}, {"parts", 1.7, 1},  {"parts", 99, count - 1},
        {"fparts", 4, -1},  {"empty", 0, -1},   {"a", 1, -1},
    };
    for (const Case &c : cases) {
        const std::string args = std::string("(\"") + c.sop + "\", " + std::to_string(c.number) + ")";
        SCOPED_TRACE(args);
        const int state = c.point < 0 ? 0 : theStates[c.point];
        EXPECT_EQ(number("isstuck" + args), (state & 0x04) || (state & 0x10) ? 1.0 : 0.0);
        EXPECT_EQ(number("iscollided" + args), (state & 0x08) ? 1.0 : 0.0);
    }
}

TEST_F(SOP_ExprFunctionsTest, StringFunctionsAndLists)
{
    const std::map<std::string, double> refs = referenceValues();
    ASSERT_FALSE(refs.empty());
    struct Case {
        const char *expr, *expect;
    } cases[] = {
        {"points(\"/obj/geo1/a\", 1, \"name\")", "beta"},
        {"points(\"/obj/geo1/a\", 0.9, \"name\")", "alpha"},
        {"points(\"/obj/geo1/a\", 4, \"name\")", ""},  // index past the strings
        {"points(\"/obj/geo1/a\", 1, \"id\")", ""},    // not an index attribute
        {"pointlist(\"/obj/geo1/a\", \"grp\")", "1 3 5"},
        {"primlist(\"/obj/geo1/a\", \"pg\")", "1"},
        {"pointlist(\"/obj/geo1/a\", \"gr*\")", ""},
        {"pointlist(\"/obj/geo1/a\", \"\")", ""},
        {"pointlist(\"/obj/geo1/nothing\", \"grp\")", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(text(c.expr), c.expect);
    }
    // The list of a large group stops once its text reaches the limit.
    const std::string big = text("pointlist(\"/obj/geo1/big\", \"all\")");
    EXPECT_EQ(double(big.size()), refs.at("pointlist_big_len"));
    EXPECT_EQ(big.find("  "), std::string::npos);
    EXPECT_NE(big.front(), ' ');
    EXPECT_EQ(std::stod(big.substr(big.rfind(' ') + 1)), refs.at("pointlist_big_last"));
}

TEST_F(SOP_ExprFunctionsTest, ParametricEvaluationOnPolygonsAndSplines)
{
    ASSERT_NE(geo1->createNode("sphere", "ball"), nullptr);
    run("opparm /obj/geo1/ball type nurbs imperfect 0");
    // On the closed quad a unit u of 1/8 is halfway along its first edge,
    // 1/2 its third vertex; a point attribute interpolates the same way.
    struct Case {
        const char *expr;
        double value;
    } cases[] = {
        {"primuv(\"a\", 0, \"P\", 0, 0.125, 0)", 0.1},
        {"primuv(\"a\", 0, \"w1\", 0, 0.5, 0)", 2.5},
        {"primuv(\"a\", 0, \"id\", 0, 0.5, 0)", 0},  // integers are not read
        {"abs(normal(\"a\", 0, 0.5, 0.5, 2))", 1},
        {"abs(prim(\"a\", 0, \"N\", 7))", 1},
        {"spknot(\"curve\", 0, -5, D_U) - spknot(\"curve\", 0, 0, D_U)", 0},
        {"unituv(\"curve\", 0, realuv(\"curve\", 0, 0.3, D_U), D_U)", 0.3},
        {"curvature(\"ball\", 0, 0.3, 0.4)", 1},
        {"curvature(\"a\", 0, 0.3, 0.4)", 0},
        {"arclen(\"a\", 0, 0, 1)", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_NEAR(number(c.expr), c.value, 2e-3);
    }
    // The NURBS circle of radius 1: every position on the unit circle,
    // every tangent across the radius, the length about 2 pi.
    for (double u : {0.0, 0.1, 0.37, 0.5, 0.9}) {
        SCOPED_TRACE(u);
        const std::string at = std::to_string(u) + ", 0";
        double p[3], d[3];
        for (int a = 0; a < 3; a++) {
            p[a] = number("primuv(\"curve\", 0, \"P\", " + std::to_string(a) + ", " + at + ")");
            d[a] = number("primduv(\"curve\", 0, \"P\", " + std::to_string(a) + ", " + at +
                          ", 1, 0)");
        }
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-4);
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_GT(dl, 0.1);
        EXPECT_NEAR((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / dl, 0.0, 1e-3);
    }
    EXPECT_NEAR(number("arclen(\"curve\", 0, 0, 1)"), 2 * M_PI, 0.02 * 2 * M_PI);
    EXPECT_GT(number("spknot(\"curve\", 0, 1e9, D_U)"), 0.0);
}

// A command evaluates relative to the current network (here the object
// geo1): that network then depends by name on every operator read, and on
// the networks above it, as a parameter's node does.
TEST_F(SOP_ExprFunctionsTest, ACommandMakesTheCurrentNetworkDependOnWhatItReads)
{
    struct Case {
        const char *expr;
        std::vector<const char *> read;
    } cases[] = {
        {"npoints(\"a\")", {"a"}},
        {"mindist(\"a\", 0, \"b\", -1, 0)", {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        geo1->deleteExtraInputs();
        number(c.expr);
        for (const char *name : c.read) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(geo1->hasExtraInput(geo1->findChild(name), OP_DEP_NAME, nullptr));
        }
        EXPECT_FALSE(geo1->hasExtraInput(geo1->findChild("curve"), OP_DEP_NAME, nullptr));
    }
}

TEST_F(SOP_ExprFunctionsTest, ReadingItselfOrACycleEnds)
{
    // A box whose size reads its own box, and two boxes reading each other.
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> sizes;  // box, expression
    } cases[] = {
        {"itself", {{"self", "bbox(\"../self\", D_XMAX) + 1"}}},
        {"a cycle", {{"one", "bbox(\"../two\", D_XMAX) + 1"},
                     {"two", "bbox(\"../one\", D_XMAX) + 1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &s : c.sizes) {
            OP_Node *box = geo1->createNode("box", s.first);
            ASSERT_NE(box, nullptr);
            box->setString(UT_String(s.second), "size", 0, 0.0f);
        }
        OP_Context ctx(0.0f);
        auto *first = static_cast<SOP_Node *>(geo1->findChild(c.sizes[0].first));
        // The cook ends; whatever it gives, it is a finite box.
        if (GU_Detail *d = first->getCookedGeo(ctx)) {
            UT_BoundingBox box;
            d->getBBox(&box);
            EXPECT_TRUE(std::isfinite(box.xmax));
        }
    }
}

TEST_F(SOP_ExprFunctionsTest, ArmStateGivesRotationsInDegrees)
{
    const float state[13] = {0.5f, 0, 0, 0, 0, 0, 2.5f, 0, 0, 1.0f, 0, 0, 0};
    EXPECT_NEAR(SOParmStateValue(state, "srx"), 57.29577951308232, 1e-4);
    EXPECT_NEAR(SOParmStateValue(state, "hrx"), 0.5 * 57.29577951308232, 1e-4);
    EXPECT_FLOAT_EQ(SOParmStateValue(state, "Htx"), 2.5f);
    EXPECT_FLOAT_EQ(SOParmStateValue(state, "SRX"), 0.0f);
    EXPECT_FLOAT_EQ(SOParmStateValue(nullptr, "srx"), 0.0f);
}

// A project: two boxes, one with a keyed size, and an object whose
// parameters read both through the functions.
class SOP_ExprFunctionsProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_ExprFunctionsProjectTest, TimeDependenceComesOnlyFromAnimatedSources)
{
    const std::string project = dir.file("exprfn.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/moving.init", "type = box\n"},
            {"obj/geo1/moving.chn",
             "{\n    channel sizex\n    {\n      segment { length = 1 "
             "value = 2 4 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/still.init", "type = box\n"},
            {"obj/geo1/still.parm", "{\n    size\t( 6 1 1 )\n}\n"},
            {"obj/geo1/still.def", "flags = display on\nend\n"},
            {"obj/geo2.init", "type = geo\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    OP_Node *reader = director->findNode("/obj/geo2");
    ASSERT_NE(reader, nullptr) << err.str();
    ASSERT_NE(director->findNode("/obj/geo1/moving"), nullptr) << err.str();
    // Parameters of an object of the loaded project read the boxes.
    reader->setString(UT_String("bbox(\"/obj/geo1/moving\", D_XMAX)"), "t", 0, 0.0f);
    reader->setString(UT_String("bbox(\"../geo1/still\", D_XMAX)"), "t", 1, 0.0f);
    // A function reading two operators depends on time when the second
    // one does: a corner of the still box (x = +-3, y and z within the
    // moving box's +-0.5) lies 3 - sizex / 2 from the moving box.
    reader->setString(UT_String("mindist(\"../geo1/still\", 0, \"../geo1/moving\", -1, 0)"),
                      "t", 2, 0.0f);
    struct Frame {
        float t, moving, distance;
    } frames[] = {{0.0f, 1.0f, 2.0f}, {0.5f, 1.5f, 1.5f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        EXPECT_NEAR(reader->evalFloat("t", 0, f.t), f.moving, 1e-5);
        EXPECT_NEAR(reader->evalFloat("t", 1, f.t), 3.0, 1e-5);
        EXPECT_NEAR(reader->evalFloat("t", 2, f.t), f.distance, 1e-5);
    }
    PRM_Value *v = reader->getParmList()->getParmPtr(reader->getParmList()->getParmIndex("t"))->getValue();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->getChannel(0), nullptr);
    ASSERT_NE(v->getChannel(1), nullptr);
    EXPECT_TRUE(v->getChannel(0)->isTimeDependent());
    EXPECT_FALSE(v->getChannel(1)->isTimeDependent());
    ASSERT_NE(v->getChannel(2), nullptr);
    EXPECT_TRUE(v->getChannel(2)->isTimeDependent());
    // The reader depends on what it read.
    EXPECT_NE(reader->findExtraInput(director->findNode("/obj/geo1/moving")), nullptr);
}

} // namespace
