// The object merge operator: its layout and menus, an empty default,
// sources merged in source order, the first bad source ending the merge
// with its error, the transform object moving points by the difference of
// the world transforms (numpy), dependencies on the sources, and a keyed
// source cooked at two frames in a project loaded through the director.
#include "sop/SOP_ObjectMerge.h"

#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "sop/SOP_ObjectSource.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopNetProject.h"

namespace {

using sopnettest::Members;
using sopnettest::RefRows;

class SOP_ObjectMergeTest : public sopnettest::NetFixture {
public:
    // geo1 (moved to (1, 2, 3)) holds merge1 (shown); geo2 (moved to
    // (-2, 0, 1) and turned (30, 45, 10)) holds a box keyed in width;
    // geo3 holds a sphere; geo4 is empty.
    void loadNet(const std::string &mergeParms)
    {
        Members m = {{"obj/geo1.init", "type = geo\n"},
                     {"obj/geo1.parm", "{\n    t\t( 1 2 3 )\n}\n"},
                     {"obj/geo2.init", "type = geo\n"},
                     {"obj/geo2.parm", "{\n    t\t( -2 0 1 )\n    r\t( 30 45 10 )\n}\n"},
                     {"obj/geo3.init", "type = geo\n"},
                     {"obj/geo4.init", "type = geo\n"}};
        sopnettest::append(m, sopnettest::node("geo1", "merge1", "object_merge", mergeParms,
                                               "", true));
        sopnettest::append(m, sopnettest::node("geo2", "box1", "box", "", "", true));
        m.push_back({"obj/geo2/box1.chn", sopnettest::linearChannel("sizex", 1, 3)});
        sopnettest::append(m, sopnettest::node("geo3", "sphere1", "sphere", "", "", true));
        load(m);
        ASSERT_NE(sop("/obj/geo1/merge1"), nullptr) << loadErrors.str();
    }
};

TEST_F(SOP_ObjectMergeTest, ParameterLayoutAndMenus)
{
    const PRM_Template *t = SOPgetObjectMergeTemplates();
    std::vector<std::string> expected;
    for (int i = 1; i <= 6; i++) {
        expected.push_back("obj" + std::to_string(i) + "|0x3|1|__no_object__||*");
        expected.push_back("sop" + std::to_string(i) + "|0x3|1|__display_sop__||*");
    }
    expected.push_back("xform|0x3|1|__no_object__||*");
    EXPECT_EQ(soppacktest::describeAll(t), expected);
    for (int i = 0; i < 13; i++) {
        SCOPED_TRACE(i);
        const bool sopParm = i < 12 && i % 2 == 1;
        EXPECT_EQ(t[i].getExtendedType(), sopParm ? 6 : 0);
        EXPECT_EQ(t[i].getChoiceListPtr()->getType(), 0x1001);
        if (sopParm) {
            EXPECT_STREQ(static_cast<const char *>(t[i].getSpareData()), "/obj");
        }
    }
    loadNet("    obj3\t( \"geo2\" )\n");
    SOP_Node *merge = sop("/obj/geo1/merge1");
    // Each source's SOP menu lists the SOPs of its own object.
    auto names = [&](int parm) {
        PRM_Name *items = nullptr;
        t[parm].getChoiceListPtr()->getChoiceNames(items, merge);
        std::vector<std::string> out;
        for (int i = 0; items && items[i].getToken(); i++)
            out.push_back(items[i].getToken());
        return out;
    };
    EXPECT_EQ(names(1), std::vector<std::string>({"__display_sop__"}));
    EXPECT_EQ(names(5), std::vector<std::string>({"__display_sop__", "_separator_", "box1"}));
    EXPECT_EQ(names(12), std::vector<std::string>({"__no_object__", "__this_object__",
                                                   "_separator_", "geo1", "geo2", "geo3",
                                                   "geo4"}));

    // A hidden object or SOP is listed only in the menu whose parameter
    // holds it, after the shown ones.
    EXPECT_EQ(run("opset -e off /obj/geo4 /obj/geo2/box1"), "");
    EXPECT_EQ(run("opparm /obj/geo1/merge1 obj1 geo4 sop3 box1"), "");
    EXPECT_EQ(names(0), std::vector<std::string>({"__no_object__", "__this_object__",
                                                  "_separator_", "geo1", "geo2", "geo3",
                                                  "geo4"}));
    EXPECT_EQ(names(12), std::vector<std::string>({"__no_object__", "__this_object__",
                                                   "_separator_", "geo1", "geo2", "geo3"}));
    EXPECT_EQ(names(5), std::vector<std::string>({"__display_sop__", "_separator_", "box1"}));
    EXPECT_EQ(run("opparm /obj/geo1/merge1 sop3 __display_sop__"), "");
    EXPECT_EQ(names(5), std::vector<std::string>({"__display_sop__"}));
}

// Every source "__no_object__": empty, no error. Sources 1 and 3 with 2
// unset: source 1's geometry, then source 3's. A missing object ends the
// merge with SOP error 17.
TEST_F(SOP_ObjectMergeTest, SourceOrderAndTheFirstError)
{
    loadNet("");
    SOP_Node *merge = sop("/obj/geo1/merge1");
    GU_Detail *out = cook("/obj/geo1/merge1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(merge);
    EXPECT_EQ(out->numPoints(), 0u);
    EXPECT_EQ(merge->getErrorManager().getSeverity(), 0);

    EXPECT_EQ(run("opparm /obj/geo1/merge1 obj1 geo3 obj3 geo2 sop3 box1"), "");
    out = cook("/obj/geo1/merge1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(merge);
    GU_Detail *sphere = cook("/obj/geo3/sphere1", 0), *box = cook("/obj/geo2/box1", 0);
    ASSERT_EQ(out->numPoints(), sphere->numPoints() + box->numPoints());
    ASSERT_EQ(out->numPrimitives(), sphere->numPrimitives() + box->numPrimitives());
    for (unsigned i = 0; i < out->numPoints(); i++) {
        const UT_Vector4 &want = i < sphere->numPoints()
                                     ? sphere->point(i)->getPos()
                                     : box->point(i - sphere->numPoints())->getPos();
        EXPECT_EQ(out->point(i)->getPos(), want) << i;
    }

    struct Case {
        const char *command;
        int error;
        const char *argument;
    } cases[] = {
        {"opparm /obj/geo1/merge1 obj2 nosuch", SOP_ERR_SOURCE_OBJECT, "\"nosuch\""},
        {"opparm /obj/geo1/merge1 obj2 geo4", SOP_ERR_SOURCE_SOP, "\"displayed sop for geo4\""},
        {"opparm /obj/geo1/merge1 obj2 geo2 sop2 nosuch", SOP_ERR_SOURCE_SOP, "\"geo2/nosuch\""},
        {"opparm /obj/geo1/merge1 obj2 geo1 sop2 merge1", SOP_ERR_SOURCE_OBJECT, "\"\""},
        {"opparm /obj/geo1/merge1 obj2 __no_object__ xform nosuch", SOP_ERR_SOURCE_OBJECT,
         "\"nosuch\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(run(c.command), "");
        EXPECT_EQ(cook("/obj/geo1/merge1", 0), nullptr);
        EXPECT_GE(merge->getErrorManager().findError("SOP", c.error), 0) << errorsOf(merge);
        EXPECT_NE(errorsOf(merge).find(c.argument), std::string::npos) << errorsOf(merge);
    }
}

// A project that is not the process's root merges from its own objects:
// its geo3 holds a box, the root project's geo3 a sphere, and its merge of
// geo3 gives the box.
TEST_F(SOP_ObjectMergeTest, MergesFromTheObjectsOfItsOwnProject)
{
    loadNet("");
    OP_Director other("director");
    OP_Network *objects = other.getManager(OP_MANAGER_OBJECTS);
    ASSERT_NE(objects, nullptr);
    auto *source = dynamic_cast<OP_Network *>(objects->createNode("geo", "geo3"));
    auto *target = dynamic_cast<OP_Network *>(objects->createNode("geo", "geo1"));
    ASSERT_TRUE(source && target);
    auto *box = dynamic_cast<SOP_Node *>(source->createNode("box", "box1"));
    auto *merge = dynamic_cast<SOP_Node *>(target->createNode("object_merge", "merge1"));
    ASSERT_TRUE(box && merge);
    box->setDisplay(1);
    merge->setString(UT_String("geo3"), "obj1", 0, 0.0f);

    OP_Context ctx(0.0f);
    GU_Detail *merged = merge->getCookedGeo(ctx);
    ASSERT_NE(merged, nullptr) << errorsOf(merge);
    GU_Detail *boxGeo = box->getCookedGeo(ctx);
    GU_Detail *sphere = cook("/obj/geo3/sphere1", 0);
    ASSERT_TRUE(boxGeo && sphere);
    ASSERT_NE(boxGeo->numPoints(), sphere->numPoints());
    ASSERT_EQ(merged->numPoints(), boxGeo->numPoints());
    for (unsigned i = 0; i < merged->numPoints(); i++)
        EXPECT_EQ(merged->point(i)->getPos(), boxGeo->point(i)->getPos()) << i;
}

// With a transform object the merged points move by the source's world
// transform times the transform object's inverse (numpy), at two frames
// of the keyed box; "__this_object__" names the merge's own object.
TEST_F(SOP_ObjectMergeTest, TransformObjectMovesByTheWorldTransforms)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadNet("    obj1\t( \"geo2\" )\n    xform\t( \"__this_object__\" )\n");
    SOP_Node *merge = sop("/obj/geo1/merge1");
    std::string in;
    for (float t : {0.0f, 0.5f}) {
        GU_Detail *box = cook("/obj/geo2/box1", t);
        ASSERT_NE(box, nullptr);
        in += "objmerge " + std::to_string(t) + " -2 0 1 30 45 10 1 2 3 " + pointLines(*box);
    }
    RefRows ref;
    ASSERT_TRUE(netReference(in, ref));
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *out = cook("/obj/geo1/merge1", t);
        ASSERT_NE(out, nullptr) << errorsOf(merge);
        EXPECT_TRUE(pointsMatch(*out, ref[std::to_string(t)], 1e-4));
        // The internal groups hold what the last source appended.
        GB_PointGroup *pts = out->pointGroups().find("__objptxform__");
        ASSERT_NE(pts, nullptr);
        EXPECT_EQ((unsigned)pts->entries(), out->numPoints());
        ASSERT_NE(out->primitiveGroups().find("__objxform__"), nullptr);
    }
    // Changing the source re-cooks the merge through its dependency.
    const int cooks = merge->getCookCount();
    EXPECT_EQ(run("opparm /obj/geo2/box1 sizey 10"), "");
    GU_Detail *out = cook("/obj/geo1/merge1", 0.0f);
    ASSERT_NE(out, nullptr);
    EXPECT_GT(merge->getCookCount(), cooks);
}

} // namespace

namespace {

// With a transform object and two sources, each source moves by its own
// object's world transform times the transform object's inverse (numpy);
// the internal groups end holding only the last source's elements. Cooked
// again at another time, the reused output elements move the same way.
TEST_F(SOP_ObjectMergeTest, EachSourceMovesByItsOwnObject)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    loadNet("    obj1\t( \"geo3\" )\n    obj2\t( \"geo2\" )\n    sop2\t( \"box1\" )\n"
            "    xform\t( \"__this_object__\" )\n");
    SOP_Node *merge = sop("/obj/geo1/merge1");
    std::string in;
    for (float t : {0.0f, 0.5f}) {
        GU_Detail *sphere = cook("/obj/geo3/sphere1", t);
        GU_Detail *box = cook("/obj/geo2/box1", t);
        ASSERT_TRUE(sphere && box);
        const std::string id = std::to_string(t);
        in += "objmerge " + id + " 0 0 0 0 0 0 1 2 3 " + pointLines(*sphere);
        in += "objmerge " + id + " -2 0 1 30 45 10 1 2 3 " + pointLines(*box);
    }
    RefRows ref;
    ASSERT_TRUE(netReference(in, ref));
    for (float t : {0.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(t);
        GU_Detail *out = cook("/obj/geo1/merge1", t);
        ASSERT_NE(out, nullptr) << errorsOf(merge);
        EXPECT_TRUE(pointsMatch(*out, ref[std::to_string(t)], 1e-4));
        GU_Detail *box = cook("/obj/geo2/box1", t);
        GB_PointGroup *pts = out->pointGroups().find("__objptxform__");
        GB_PrimitiveGroup *prims = out->primitiveGroups().find("__objxform__");
        ASSERT_TRUE(pts && prims);
        EXPECT_EQ((unsigned)pts->entries(), box->numPoints());
        EXPECT_EQ((unsigned)prims->entries(), box->numPrimitives());
        EXPECT_TRUE(pts->contains(out->point(out->numPoints() - 1)));
        EXPECT_FALSE(pts->contains(out->point(0)));
    }
}

} // namespace
