// The geometry object's material and light mask, and the object menus
// that list objects of the network.
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpTestFamily.h"

#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Menus.h"
#include "op/OP_Group.h"
#include "prm/PRM_Name.h"

namespace {
// Composite networks of the test family, so that a material has a node to
// name.
void installComp(OP_OperatorTable *table)
{
    table->addOperator(new OP_OperatorType("const", "Constant",
                                           optest::makeTestNode,
                                           optest::constTemplates(), 0, 0));
}
} // namespace

class OBJ_GeometryTest : public ObjFixture {
public:
    void SetUp() override
    {
        OPsetFamilyInstaller(OP_MANAGER_COMP, installComp);
        ObjFixture::SetUp();
    }
    OBJ_Geometry *geometry(const char *name)
    {
        return dynamic_cast<OBJ_Geometry *>(make("geo", name));
    }
    std::vector<std::string> menu(void (*gen)(void *, PRM_Name *, int, int,
                                              int),
                                  OP_Node *node, int max = 20)
    {
        std::vector<PRM_Name> items(max + 1);
        gen(node, items.data(), max, 0, 0);
        std::vector<std::string> out;
        for (int i = 0; i < max && items[i].getToken(); i++)
            out.push_back(std::string(items[i].getToken()) + "|" +
                          (items[i].getLabel() ? items[i].getLabel() : ""));
        return out;
    }
};

TEST_F(OBJ_GeometryTest, Material)
{
    OP_Network *comp = director->getManager(OP_MANAGER_COMP);
    auto *net = static_cast<OP_Network *>(comp->createNode("comp", "net1"));
    ASSERT_NE(net, nullptr);
    OP_Node *paint = net->createNode("const", "paint");
    ASSERT_NE(paint, nullptr);
    OBJ_Geometry *geo = geometry("geo1");
    struct Case {
        const char *path;
        OP_Node *found;
        int boolean;
    } cases[] = {{"", nullptr, 0},
                 {"_no_mATERIAL_", nullptr, 0},
                 {"net1/paint", paint, 1},
                 {"/comp/net1/paint", paint, 1},
                 {"nothing", nullptr, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        geo->setString(UT_String(k.path), "material", 0, 0);
        EXPECT_EQ(geo->getMaterialBoolean(), -1);
        EXPECT_EQ(geo->getMaterial(0), k.found);
        EXPECT_EQ(geo->getMaterialBoolean(), k.boolean);
    }
    geo->setString(UT_String("net1/paint"), "material", 0, 0);
    OP_Context ctx(0);
    geo->cook(ctx);
    EXPECT_NE(geo->findExtraInput(paint), nullptr);
}

TEST_F(OBJ_GeometryTest, LightMask)
{
    OBJ_Node *key = make("light", "key");
    OBJ_Node *fill = make("light", "fill");
    OBJ_Node *amb = make("ambient", "amb");
    OBJ_Node *cam = make("cam", "cam1");
    objects->findOrCreateGroup("rig")->addNode(fill);
    OBJ_Geometry *geo = geometry("geo1");
    struct Case {
        const char *mask;
        int key, fill, amb;
    } cases[] = {{"*", 1, 1, 1},       {"key", 1, 0, 0},
                 {"* ^amb", 1, 1, 0},  {"@rig", 0, 1, 0},
                 {"k*,amb", 1, 0, 1},  {"", 0, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mask);
        geo->setString(UT_String(k.mask), "lightmask", 0, 0);
        EXPECT_EQ(geo->isLitBy(key, 0), k.key);
        EXPECT_EQ(geo->isLitBy(fill, 0), k.fill);
        EXPECT_EQ(geo->isLitBy(amb, 0), k.amb);
        // A camera never lights anything.
        EXPECT_EQ(geo->isLitBy(cam, 0), 0);
    }
}

TEST_F(OBJ_GeometryTest, ObjectMenus)
{
    OBJ_Node *geo10 = make("geo", "geo10");
    OBJ_Node *geo2 = make("geo", "geo2");
    OBJ_Node *hidden = make("geo", "hidden");
    OBJ_Node *empty = make("null", "empty");
    // Objects are listed when they hold a node and are exposed.
    for (OBJ_Node *o : {geo10, geo2, hidden})
        o->addNode(new optest::TestNode(o, "inside", nullptr));
    hidden->setExposed(0);
    (void)empty;

    EXPECT_EQ(menu(OBJobjectPathMenu, geo2),
              (std::vector<std::string>{"|No Object", "_separator_|_separator_",
                                        "geo2|geo2", "geo10|geo10"}));
    EXPECT_EQ(menu(OBJinstanceMenu, nullptr)[0], "|This Object");
    // A maximum too small keeps the end item within it.
    EXPECT_EQ(menu(OBJobjectPathMenu, geo2, 4).size(), 3u);

    objects->findOrCreateGroup("lights");
    EXPECT_EQ(menu(OBJvisibleMaskMenu, geo2),
              (std::vector<std::string>{"@lights|@lights", "*|*",
                                        "_separator_|_separator_", "geo2|geo2",
                                        "geo10|geo10"}));

    // Nothing to list.
    for (OBJ_Node *o : {geo10, geo2})
        o->setExposed(0);
    EXPECT_EQ(menu(OBJobjectPathMenu, geo2),
              (std::vector<std::string>{"|No Object", "_separator_|_separator_",
                                        "|No Objects Found"}));
}

TEST_F(OBJ_GeometryTest, ResolutionToken)
{
    OBJ_Node *cam = make("cam", "cam1");
    struct Case {
        const char *token;
        int set, x, y;
    } cases[] = {{"720 486 1.0", 1, 720, 486},
                 {"320 240", 0, 720, 486},
                 {"1 2 3 4", 0, 720, 486},
                 {"1024\t768\n0.9", 1, 1024, 768}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.token);
        EXPECT_EQ(OBJsetResolutionFromToken(cam, k.token, 0), k.set);
        EXPECT_EQ(cam->evalInt("res", 0, 0), k.x);
        EXPECT_EQ(cam->evalInt("res", 1, 0), k.y);
    }
}
