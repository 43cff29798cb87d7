// A geometry network for the surface operator tests: a root of the engine's
// test family holding one network whose children are SOPs, plus a test
// generator type "testgeo" whose cook makes a fan of points and one polygon
// (or fails on request).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sstream>
#include <vector>

#include "geo/GB_Group.h"

#include "cmd/CMD_Manager.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/select/GU_Selection.h"
#include "prm/PRM_Name.h"
#include "gu/GU_Detail.h"
#include "op/OP_OperatorType.h"
#include "sop/op/OP_GroupParser.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpTestFamily.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace soptest {

class TestGeo : public SOP_Node {
public:
    TestGeo(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override
    {
        cooks++;
        cookFlags = ctx.flags;
        gdp->clear();
        if (fail) {
            UTaddError("SOP", 4, "test failure");
        } else {
            auto *poly =
                static_cast<GEO_PrimPoly *>(gdp->appendPrimitive(GEOPRIMPOLY));
            for (int i = 0; i < points; i++) {
                GEO_Point *p = gdp->appendPoint();
                p->setPos(UT_Vector4((float)i, (float)tag, 0, 1));
                poly->appendVertex(p);
            }
            poly->close();
        }
        if (onCook)
            onCook(*this);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    int points = 3;
    int tag = 0;
    int cooks = 0;
    uint32_t cookFlags = 0; // the context's flags at the last cook
    bool fail = false;
    // Runs inside the cook, after the geometry is made.
    std::function<void(TestGeo &)> onCook;
    // A group visitor: appends the group's size to the vector data.
    void record(GB_Group *g, void *data)
    {
        static_cast<std::vector<int> *>(data)->push_back(g->entries());
    }
    // Marks the node changed, so that the next request cooks it again.
    void touch() { opChanged(OP_PARM_CHANGED, 0); }
};

// A viewer selection as the detail keeps one; the group tells what it
// holds.
class TestSelection : public GU_Selection {
public:
    std::unique_ptr<GU_Selection> clone(GU_Detail &) const override
    {
        return std::make_unique<TestSelection>();
    }
};

// Makes the numbered elements of one kind the detail's selection, in the
// order given (an ordered group when ordered is set).
inline GB_Group *selectElements(GU_Detail &d, int primitives,
                                const std::vector<int> &numbers,
                                int ordered = 0)
{
    GB_Group *g =
        primitives ? static_cast<GB_Group *>(
                         d.primitiveGroups().newGroup("__selection__", 1))
                   : static_cast<GB_Group *>(
                         d.pointGroups().newGroup("__selection__", 1));
    for (int n : numbers)
        g->add(primitives ? static_cast<GB_Element *>(d.primitive(n))
                          : static_cast<GB_Element *>(d.point(n)),
               ordered);
    d.setSelection(std::make_unique<TestSelection>());
    d.setSelectionGroup(g);
    return g;
}

// A composite operator of a test: data kind 2, a material on request.
class TestCop : public OP_Node {
public:
    TestCop(OP_Network *net, const char *name, bool isMaterial)
        : OP_Node(net, name, nullptr), material(isMaterial)
    {
    }
    int getDataKind() const override { return 2; }
    bool material;
};

inline void addTestTypes()
{
    OP_OperatorTable *t = SOPgetOperatorTable();
    if (t->getOperatorType("testgeo"))
        return;
    kvtest::addTestType(t, new OP_OperatorType(
        "testgeo", "Test geometry",
        [](OP_Network *net, const char *name, OP_OperatorType *type)
            -> OP_Node * { return new TestGeo(net, name, type); },
        static_cast<PRM_Template *>(nullptr), 0, 1,
        static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
}

class SopFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        kvtest::wireModules();
        addTestTypes();
        manager = std::make_unique<CMD_Manager>("kelvo");
        manager->makeCurrent();
        manager->setOutputStream(&out);
        manager->setErrorStream(&err);
        OPsetRootManager(manager.get());
        root = std::make_unique<optest::TestNetwork>(nullptr, "root", nullptr,
                                                     optest::testTable());
        OPsetRootNode(root.get());
        OPsetRootManager(manager.get());
        net = new optest::TestNetwork(root.get(), "geo1", nullptr,
                                      SOPgetOperatorTable());
        root->addNode(net);
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        root.reset();
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        manager.reset();
        kvtest::resetModules();
    }

    SOP_Node *make(const char *type, const char *name = nullptr)
    {
        return static_cast<SOP_Node *>(net->createNode(type, name));
    }
    TestGeo *geo(int points, int tag = 0)
    {
        auto *g = static_cast<TestGeo *>(make("testgeo"));
        g->points = points;
        g->tag = tag;
        return g;
    }
    // A network of the test family under parent, holding children of
    // table (null: the test family's own table).
    OP_Network *network(OP_Network *parent, const char *name,
                        OP_OperatorTable *table = nullptr)
    {
        auto *n = new optest::TestNetwork(
            parent, name, nullptr, table ? table : optest::testTable());
        parent->addNode(n);
        return n;
    }
    // The menu items as "token|label" up to the end item.
    static std::vector<std::string> listed(const PRM_Name *items, int max)
    {
        std::vector<std::string> out;
        for (int i = 0; i < max && items[i].getToken(); i++)
            out.push_back(std::string(items[i].getToken()) + "|" +
                          (items[i].getLabel() ? items[i].getLabel() : ""));
        return out;
    }
    // The tokens of up to max menu items: what a saved synth stores.
    static std::vector<std::string> listedTokens(const PRM_Name *items, int max)
    {
        std::vector<std::string> out;
        for (int i = 0; i < max && items[i].getToken(); i++)
            out.push_back(items[i].getToken());
        return out;
    }
    static std::string errors(OP_Node *n)
    {
        UT_String s;
        n->getErrorManager().getErrorMessages(s);
        return s.buffer() ? s.buffer() : "";
    }

    OP_Context ctx{0.0f};
    std::ostringstream out, err;
    std::unique_ptr<CMD_Manager> manager;
    std::unique_ptr<optest::TestNetwork> root;
    OP_Network *net = nullptr;
};

// The channels of a point operator that colour each point by three
// expressions (diffr, diffg, diffb), as the text of its .chn member.
inline std::string pointColourChannels(const char *r, const char *g, const char *b)
{
    auto one = [](const char *name, const char *e) {
        return std::string("    channel ") + name +
               "\n    {\n      segment { length = 0 expr = \"" + e + "\" }\n    }\n";
    };
    return "{\n" + one("diffr", r) + one("diffg", g) + one("diffb", b) + "}\n";
}

// The point colour (Cd) and position of the hull at (n + 1) x (n + 1)
// evenly spaced places of its domain, appended to got six floats a place
// (colour, then position). The detail must have a float Cd and, as the
// tests using this want to show it is carried beside them, a vertex uv.
inline void sampleColoursAndPositions(const GU_Detail &d, const GEO_Hull &h, int n,
                                      std::vector<float> &got)
{
    ASSERT_GE(d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT), 0);
    const int cd = d.pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
    ASSERT_GE(cd, 0);
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    d.pointAttribs().getFloatOffsets(list);
    GB_AttributeData values;
    values.reallocate(d.pointAttribs().getAllocSize());
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            UT_Vector4 p;
            ASSERT_EQ(h.evaluateWithAttributes(p, values, list, float(i) / float(n),
                                               float(j) / float(n), 0, 0),
                      0);
            for (int k = 0; k < 3; k++)
                got.push_back(values.floatAt(cd)[k]);
            for (int k = 0; k < 3; k++)
                got.push_back(p[k]);
        }
}

} // namespace soptest
