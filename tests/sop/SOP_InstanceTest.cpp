// The instance operator: its layout and menus, the default empty output,
// another object's display SOP or named SOP shown as it is (not copied),
// the errors of a bad object, SOP or self-reference, an A → B → A cycle
// ending with the engine's recursion warning, a display flag change, and a
// keyed source cooked at two frames in a project loaded through the
// director.
#include "sop/SOP_Instance.h"

#include <cstring>
#include <string>
#include <vector>

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Error.h"
#include "prm/PRM_ChoiceList.h"
#include "op/OP_Context.h"
#include "sop/SOP_ObjectSource.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopNetProject.h"
#include "tests/sop/SopTestFixture.h"

namespace {

using sopnettest::Members;

class SOP_InstanceTest : public sopnettest::NetFixture {
public:
    // geo1 holds instance1 (shown) with the given parameters; geo2 holds a
    // box keyed in width (shown) and a sphere; geo3 is empty.
    void loadNet(const std::string &instanceParms)
    {
        Members m = {{"obj/geo1.init", "type = geo\n"},
                     {"obj/geo2.init", "type = geo\n"},
                     {"obj/geo3.init", "type = geo\n"}};
        sopnettest::append(m, sopnettest::node("geo1", "instance1", "instance", instanceParms,
                                               "", true));
        sopnettest::append(m, sopnettest::node("geo2", "box1", "box", "", "", true));
        m.push_back({"obj/geo2/box1.chn", sopnettest::linearChannel("sizex", 1, 3)});
        sopnettest::append(m, sopnettest::node("geo2", "sphere1", "sphere", ""));
        load(m);
        ASSERT_NE(sop("/obj/geo1/instance1"), nullptr) << loadErrors.str();
    }
    std::vector<std::string> menu(int parm, OP_Node *owner)
    {
        PRM_Name *items = nullptr;
        SOPgetInstanceTemplates()[parm].getChoiceListPtr()->getChoiceNames(items, owner);
        std::vector<std::string> out;
        for (int i = 0; items && items[i].getToken(); i++)
            out.push_back(items[i].getToken());
        return out;
    }
};

TEST_F(SOP_InstanceTest, ParameterLayoutAndMenus)
{
    const PRM_Template *t = SOPgetInstanceTemplates();
    EXPECT_EQ(soppacktest::describeAll(t), std::vector<std::string>({"obj1|0x3|1|__no_object__||*",
                                        "sop1|0x3|1|__display_sop__||*"}));
    EXPECT_EQ(t[0].getExtendedType(), 0);
    EXPECT_EQ(t[1].getExtendedType(), 6);
    EXPECT_STREQ(static_cast<const char *>(t[1].getSpareData()), "/obj");
    EXPECT_EQ(t[0].getChoiceListPtr()->getType(), 0x1001);

    loadNet("    obj1\t( \"geo2\" )\n");
    SOP_Node *inst = sop("/obj/geo1/instance1");
    EXPECT_EQ(menu(0, inst), std::vector<std::string>({"__no_object__", "__this_object__",
                                        "_separator_", "geo1", "geo2", "geo3"}));
    EXPECT_EQ(menu(1, inst), std::vector<std::string>({"__display_sop__", "_separator_",
                                        "box1", "sphere1"}));
    // An object without SOPs: the menu ends after the display SOP item.
    inst->setString(UT_String("geo3"), "obj1", 0, 0.0f);
    EXPECT_EQ(menu(1, inst), std::vector<std::string>({"__display_sop__"}));

    // A hidden object is listed (after the shown ones) only while it is
    // the source.
    EXPECT_EQ(run("opset -e off /obj/geo2"), "");
    EXPECT_EQ(menu(0, inst), std::vector<std::string>({"__no_object__", "__this_object__",
                                        "_separator_", "geo1", "geo3"}));
    inst->setString(UT_String("geo2"), "obj1", 0, 0.0f);
    EXPECT_EQ(menu(0, inst), std::vector<std::string>({"__no_object__", "__this_object__",
                                        "_separator_", "geo1", "geo3", "geo2"}));
}

// What each pair of values shows, or the error it reports.
TEST_F(SOP_InstanceTest, SourcesAndTheirErrors)
{
    loadNet("");
    SOP_Node *inst = sop("/obj/geo1/instance1");
    struct Case {
        const char *obj, *sop;
        const char *shows; // the shown node, or null for an error
        int error;
        const char *argument;
    } cases[] = {
        {"__no_object__", "__display_sop__", "", 0, nullptr},
        {"geo2", "__display_sop__", "/obj/geo2/box1", 0, nullptr},
        {"geo2", "sphere1", "/obj/geo2/sphere1", 0, nullptr},
        {"", "__display_sop__", nullptr, SOP_ERR_SOURCE_OBJECT, "\"\""},
        {"nosuch", "__display_sop__", nullptr, SOP_ERR_SOURCE_OBJECT, "\"nosuch\""},
        {"geo3", "__display_sop__", nullptr, SOP_ERR_SOURCE_SOP, "\"displayed sop for geo3\""},
        {"geo2", "", nullptr, SOP_ERR_SOURCE_SOP, "\"geo2/\""},
        {"geo2", "nosuch", nullptr, SOP_ERR_SOURCE_SOP, "\"geo2/nosuch\""},
        {"geo1", "instance1", nullptr, SOP_ERR_SOURCE_OBJECT, "\"\""},
        {"__this_object__", "instance1", nullptr, SOP_ERR_SOURCE_OBJECT, "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.obj) + " " + c.sop);
        inst->setString(UT_String(c.obj), "obj1", 0, 0.0f);
        inst->setString(UT_String(c.sop), "sop1", 0, 0.0f);
        GU_Detail *out = cook("/obj/geo1/instance1", 0);
        if (!c.shows) {
            EXPECT_EQ(out, nullptr);
            EXPECT_GE(inst->getErrorManager().findError("SOP", c.error), 0) << errorsOf(inst);
            EXPECT_NE(errorsOf(inst).find(c.argument), std::string::npos) << errorsOf(inst);
            EXPECT_FALSE(inst->isBorrowed());
            continue;
        }
        ASSERT_NE(out, nullptr) << errorsOf(inst);
        EXPECT_EQ(inst->getErrorManager().getSeverity(), 0) << errorsOf(inst);
        if (!*c.shows) {
            EXPECT_EQ(out->numPoints(), 0u);
            EXPECT_FALSE(inst->isBorrowed());
        } else {
            EXPECT_EQ(out, cook(c.shows, 0));
            EXPECT_TRUE(inst->isBorrowed());
        }
    }
}

// The display SOP is shown frame by frame and follows a display flag
// change; the source's detail is shared, never copied or freed.
TEST_F(SOP_InstanceTest, FollowsTheKeyedDisplaySopAndItsFlag)
{
    loadNet("    obj1\t( \"geo2\" )\n");
    SOP_Node *inst = sop("/obj/geo1/instance1");
    struct Frame {
        float time, width;
    } frames[] = {{0.0f, 1.0f}, {0.5f, 2.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.time);
        GU_Detail *out = cook("/obj/geo1/instance1", f.time);
        ASSERT_NE(out, nullptr) << errorsOf(inst);
        UT_BoundingBox b;
        out->getBBox(&b);
        EXPECT_NEAR(b.xmax - b.xmin, f.width, 1e-5);
        EXPECT_EQ(out, sop("/obj/geo2/box1")->getOutputDetail());
    }
    EXPECT_EQ(run("opset -d on /obj/geo2/sphere1"), "");
    GU_Detail *out = cook("/obj/geo1/instance1", 0.0f);
    ASSERT_NE(out, nullptr) << errorsOf(inst);
    EXPECT_EQ(out, cook("/obj/geo2/sphere1", 0.0f));
    // The sphere is deleted: the instance lets go of it and shows the box.
    EXPECT_EQ(run("oprm /obj/geo2/sphere1"), "");
    out = cook("/obj/geo1/instance1", 0.0f);
    ASSERT_NE(out, nullptr) << errorsOf(inst);
    EXPECT_EQ(out, cook("/obj/geo2/box1", 0.0f));
}

// A → B → A: each instance shows the other's display SOP; the cook ends
// with the engine's recursion warning and empty outputs, no crash.
TEST_F(SOP_InstanceTest, CycleEndsWithTheRecursionWarning)
{
    Members m = {{"obj/geo1.init", "type = geo\n"}, {"obj/geo2.init", "type = geo\n"}};
    sopnettest::append(m, sopnettest::node("geo1", "a", "instance", "    obj1\t( \"geo2\" )\n",
                                           "", true));
    sopnettest::append(m, sopnettest::node("geo2", "b", "instance", "    obj1\t( \"geo1\" )\n",
                                           "", true));
    load(m);
    SOP_Node *a = sop("/obj/geo1/a"), *b = sop("/obj/geo2/b");
    ASSERT_NE(a, nullptr) << loadErrors.str();
    OP_Context c(0.0f);
    a->getCookedGeo(c);
    EXPECT_GE(a->getErrorManager().findError("OP", OP_ERR_RECURSION), 0) << errorsOf(a);
    EXPECT_GE(b->getErrorManager().findError("SOP", SOP_ERR_SOURCE_SOP), 0) << errorsOf(b);
    // Asking again from the other end ends the same way.
    b->getCookedGeo(c);
    EXPECT_NE(a->getOutputDetail(), nullptr);
    EXPECT_NE(b->getOutputDetail(), nullptr);
}

class SOP_InstanceCookTest : public soptest::SopFixture {};

// The display SOP is cooked as for display: the rendering bit of the
// context is cleared for its cook and put back after; a SOP named outright
// is cooked with the caller's bit.
TEST_F(SOP_InstanceCookTest, DisplaySopIsCookedAsForDisplay)
{
    OP_Network *objects = network(root.get(), "obj");
    OP_Network *src = network(objects, "src", SOPgetOperatorTable());
    auto *shown = static_cast<soptest::TestGeo *>(src->createNode("testgeo", "shown"));
    ASSERT_NE(shown, nullptr);
    shown->setDisplay(1);
    SOP_Node *inst = make("instance");
    inst->setString(UT_String("src"), "obj1", 0, 0.0f);
    struct Case {
        const char *sop;
        bool rendering; // the bit the source's cook sees
    } cases[] = {{"__display_sop__", false}, {"shown", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sop);
        inst->setString(UT_String(c.sop), "sop1", 0, 0.0f);
        shown->touch();
        OP_Context rendering(0.0f);
        rendering.flags |= OP_CONTEXT_RENDERING;
        const int before = shown->cooks;
        GU_Detail *out = inst->getCookedGeo(rendering);
        ASSERT_NE(out, nullptr) << errors(inst);
        EXPECT_EQ(out, shown->getOutputDetail());
        EXPECT_GT(shown->cooks, before);
        EXPECT_EQ((shown->cookFlags & OP_CONTEXT_RENDERING) != 0, c.rendering);
        EXPECT_NE(rendering.flags & OP_CONTEXT_RENDERING, 0u);
    }
}

} // namespace
