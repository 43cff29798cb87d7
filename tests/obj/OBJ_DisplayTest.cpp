// What an object shows: the display test, instance chains (cycles
// included), the dependencies a cook registers, the pick switch, the
// origin flag and the resolution button.
#include "tests/obj/ObjTestFixture.h"

#include <cmath>

#include "geo/GEO_Detail.h"
#include "obj/OBJ_Menus.h"
#include "op/OP_Group.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_StandardMenus.h"

class OBJ_DisplayTest : public ObjFixture {
public:
    // A geometry object whose display node is a box.
    OBJ_Node *geometry(const char *name)
    {
        OBJ_Node *o = make("geo", name);
        if (o && o->createNode("box", "box1"))
            o->getChild(0)->setFlag('d', 1);
        return o;
    }
    static const GEO_Detail *own(OBJ_Node *o)
    {
        OP_Context ctx(0);
        return o->getSurfaceGeometry(ctx);
    }
};

TEST_F(OBJ_DisplayTest, DisplayTest)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(own(a), nullptr);
    struct Case {
        int tdisplay;
        float display;
        bool shown;
    } cases[] = {{0, 0, true}, {0, -1, true}, {1, 1, true}, {1, 0, false},
                 {1, 0.001f, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.tdisplay) + " " +
                     std::to_string(k.display));
        a->setInt("tdisplay", k.tdisplay, 0, 0);
        a->setFloat("display", k.display, 0, 0);
        EXPECT_EQ(a->getDisplayGeometry(0) != nullptr, k.shown);
        // Without the test the geometry is always there.
        EXPECT_EQ(a->getDisplayGeometry(0, 0), own(a));
    }
}

TEST_F(OBJ_DisplayTest, InstanceChainsAndCycles)
{
    OBJ_Node *a = geometry("a"), *b = geometry("b"), *c = geometry("c");
    ASSERT_TRUE(a && b && c);
    auto instance = [](OBJ_Node *o, const char *name) {
        o->setString(UT_String(name), "instance", 0, 0);
    };
    // A to B to C: both show C.
    instance(a, "b");
    instance(b, "c");
    EXPECT_EQ(a->getInstanceObject(), c);
    EXPECT_EQ(b->getInstanceObject(), c);
    EXPECT_EQ(a->getDisplayGeometry(0), own(c));
    EXPECT_EQ(b->getDisplayGeometry(0), own(c));
    // An instance whose own display value is 0 is still shown.
    c->setInt("tdisplay", 1, 0, 0);
    c->setFloat("display", 0, 0, 0);
    EXPECT_EQ(c->getDisplayGeometry(0), nullptr);
    EXPECT_EQ(a->getDisplayGeometry(0), own(c));
    // A and B name each other: both lookups end.
    instance(b, "a");
    EXPECT_EQ(a->getInstanceObject(), b);
    EXPECT_EQ(b->getInstanceObject(), a);
    EXPECT_EQ(a->getDisplayGeometry(0), own(b));
    EXPECT_EQ(b->getDisplayGeometry(0), own(a));
    // Naming itself, or nothing that exists, shows its own geometry.
    instance(a, "a");
    EXPECT_EQ(a->getInstanceObject(), nullptr);
    EXPECT_EQ(a->getDisplayGeometry(0), own(a));
    instance(a, "nowhere");
    EXPECT_EQ(a->getDisplayGeometry(0), own(a));
    // An instance without geometry leaves the object its own.
    OBJ_Node *empty = make("null", "empty");
    instance(a, "empty");
    EXPECT_EQ(a->getInstanceObject(), empty);
    EXPECT_EQ(a->getDisplayGeometry(0), own(a));
}

TEST_F(OBJ_DisplayTest, CookRegistersWhatItShows)
{
    OBJ_Node *a = geometry("a"), *b = geometry("b");
    ASSERT_TRUE(a && b);
    a->setString(UT_String("b"), "instance", 0, 0);
    OP_Context ctx(0);
    a->getWorldTransform(ctx);
    // The instance by name, its display node by its display flag.
    EXPECT_TRUE(a->hasExtraInput(b, OP_DEP_NAME, nullptr));
    EXPECT_TRUE(a->hasExtraInput(b->getDisplayChild(), OP_DEP_FLAG, nullptr));
    // The particle object by name; a name that finds nothing registers
    // nothing and is no error.
    OBJ_Node *p = geometry("p"), *q = geometry("q");
    ASSERT_TRUE(p && q);
    q->setString(UT_String("nosuch"), "partinstance", 0, 0);
    q->setString(UT_String("nosuch"), "instance", 0, 0);
    q->getWorldTransform(ctx);
    EXPECT_FALSE(q->hasExtraInput(p, OP_DEP_NAME, nullptr));
    EXPECT_EQ(q->getDisplayGeometry(0), own(q));
    q->setString(UT_String("p"), "partinstance", 0, 0);
    q->getWorldTransform(ctx);
    EXPECT_TRUE(q->hasExtraInput(p, OP_DEP_NAME, nullptr));
    EXPECT_FALSE(q->hasExtraInput(p->getDisplayChild(), OP_DEP_FLAG, nullptr));
    // An animated display value makes the object move with time.
    EXPECT_FALSE(a->flags().timeDependent);
    a->setInt("tdisplay", 1, 0, 0);
    a->setString(UT_String("$T"), "display", 0, 0.0f);
    a->getWorldTransform(ctx);
    EXPECT_TRUE(a->flags().timeDependent);
}

TEST_F(OBJ_DisplayTest, PickingAndOrigin)
{
    OBJ_Node *a = make("null", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->isPickable(), 1);
    EXPECT_EQ(a->setPickable(0), 1);
    EXPECT_EQ(a->setPickable(0), 0);
    EXPECT_EQ(a->isPickable(), 0);
    // Picking is the object family's first switch, which a group sets on
    // every member whose picking differs.
    EXPECT_EQ(a->getFirstFamilyFlag(), 0);
    OBJ_Node *b = make("null", "b");
    OBJ_Node *c = make("null", "c");
    OP_Group *g = a->getParent()->getGroupList().createGroup("pick");
    g->addNode(a);
    g->addNode(b);
    g->setMembersFirstFamilyFlag(1);
    EXPECT_EQ(a->isPickable(), 1);
    EXPECT_EQ(b->isPickable(), 1);
    g->setMembersFirstFamilyFlag(0);
    EXPECT_EQ(a->isPickable(), 0);
    EXPECT_EQ(b->isPickable(), 0);
    EXPECT_EQ(c->isPickable(), 1);
    EXPECT_EQ(b->setThirdFamilyFlag(1), 0);

    // A change of the origin flag marks the node's flags for update (the
    // flag word's 0x100 mark) as well as modified; an ignored or equal value
    // marks nothing.
    a->setModified(0);
    a->clearChangeFlags();
    a->setOriginDisplay(-1);
    EXPECT_EQ(a->getOriginDisplay(), 0);
    EXPECT_EQ(a->setModified(0), 0);
    EXPECT_EQ(a->flags().word & 0x100u, 0u);
    a->setOriginDisplay(5);
    EXPECT_EQ(a->getOriginDisplay(), 1);
    EXPECT_EQ(a->setModified(0), 1);
    EXPECT_EQ(a->flags().word & 0x100u, 0x100u);
    // The same value again changes nothing.
    a->clearChangeFlags();
    a->setOriginDisplay(1);
    EXPECT_EQ(a->setModified(0), 0);
    EXPECT_EQ(a->flags().word & 0x100u, 0u);
}

TEST_F(OBJ_DisplayTest, ResolutionButtonCopiesTheChosenItem)
{
    OBJ_Node *cam = make("cam", "cam1");
    ASSERT_NE(cam, nullptr);
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("FBres"),
                                  "640 480 1 NTSC\n"
                                  "1 2 3\n"
                                  "1920 1080 1 HD\n"));
    const char *was = UTgetEnv("KELVO_PATH");
    const std::string path = was ? was : "";
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    // The menu is read from the resolution files when first shown.
    PRMresetStandardMenus();
    PRM_Name items[8];
    PRMresolutionMenu(nullptr, items, 8);
    struct Case {
        int index, answer, x, y;
    } cases[] = {{2, 1, 1920, 1080}, {0, 1, 640, 480},
                 {1, 0, 640, 480},   // a separator line: two words
                 {-1, 0, 640, 480},  {3, 0, 640, 480},
                 {1 << 20, 0, 640, 480}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(OBJsetResolution(cam, k.index, 0), k.answer);
        EXPECT_EQ(cam->evalInt("res", 0, 0), k.x);
        EXPECT_EQ(cam->evalInt("res", 1, 0), k.y);
    }
    EXPECT_EQ(OBJsetResolution(nullptr, 0, 0), 0);
    PRMresetStandardMenus();
    if (was)
        UTsetEnv("KELVO_PATH", path.c_str());
    else
        UTunsetEnv("KELVO_PATH");
}

TEST_F(OBJ_DisplayTest, PathFollowsTheInstanceObjectsGeometry)
{
    // The carrier has no surface network of its own; it instances a box,
    // so objects riding on it run along the box's first face.
    OBJ_Node *shape = geometry("shape");
    OBJ_Node *carrier = make("geo", "carrier");
    OBJ_Node *rider = make("geo", "rider");
    ASSERT_TRUE(shape && carrier && rider);
    carrier->setString(UT_String("shape"), "instance", 0, 0);
    rider->setString(UT_String("carrier"), "pathobj", 0, 0);
    rider->setFloat("pos", 0, 0, 0);
    OP_Context ctx(0);
    // At parameter 0 the rider sits on a corner of the unit box.
    const UT_DMatrix4 w = rider->getWorldTransform(ctx);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(std::fabs(w(3, c)), 0.5, 1e-6) << c;
    // The instance's display value does not hide it from the path.
    shape->setInt("tdisplay", 1, 0, 0);
    shape->setFloat("display", 0, 0, 0);
    setVec(carrier, "t", 0, 3, 0);
    const UT_DMatrix4 &moved = rider->getWorldTransform(ctx);
    EXPECT_NEAR(std::fabs(moved(3, 0)), 0.5, 1e-6);
    EXPECT_NEAR(moved(3, 1), w(3, 1) + 3, 1e-6);
}
