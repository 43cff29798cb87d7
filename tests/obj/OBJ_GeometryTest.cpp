// The geometry object's material and light mask, its copies placed by a
// channel operator's clip, the copy and material menus, dropping a
// material, and the object menus that list objects of the network.
#include <cstring>
#include <string>
#include <vector>

#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpTestFamily.h"
#include "tests/support/KvWiredTree.h"

#include "cop/COP_Network.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Menus.h"
#include "op/OP_Group.h"
#include "math/UT_Vector3.h"
#include "op/OP_Director.h"
#include "op/OP_ExtraInput.h"
#include "prm/PRM_Name.h"

namespace {
// Composite networks of the test family, so that a material has a node to
// name.
void installComp(OP_OperatorTable *table)
{
    if (table->getOperatorType("const"))
        return;
    kvtest::addTestType(table, new OP_OperatorType("const", "Constant",
                                           optest::makeTestNode,
                                           optest::constTemplates(), 0, 0));
}
} // namespace

class OBJ_GeometryTest : public ObjFixture {
public:
    void addTestFamilies() override
    {
        // Start-up filled the composite operators' table; the test's type
        // joins it.
        installComp(COP_Network::getChildTable());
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

// The material is looked up again after a change of "material", of any
// parameter (a negative index) or of the channels; a change of another
// parameter keeps the answer found.
TEST_F(OBJ_GeometryTest, MaterialIsForgottenWhenItMayHaveChanged)
{
    OBJ_Geometry *geo = geometry("geo1");
    geo->setString(UT_String("net1/paint"), "material", 0, 0);
    PRM_ParmList *parms = geo->getParmList();
    ASSERT_NE(parms, nullptr);
    const int material = parms->getParmIndex("material");
    const int lightmask = parms->getParmIndex("lightmask");
    ASSERT_GE(material, 0);
    ASSERT_GE(lightmask, 0);
    struct Case {
        const char *name;
        int event;
        int data;
        int boolean;
    } cases[] = {{"another parameter", OP_PARM_CHANGED, lightmask, 1},
                 {"the material", OP_PARM_CHANGED, material, -1},
                 {"any parameter", OP_PARM_CHANGED, -1, -1},
                 {"the channels", OP_PARM_CHANNELS, lightmask, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        geo->getMaterial(0);
        ASSERT_EQ(geo->getMaterialBoolean(), 1);
        geo->opChanged(c.event, c.data);
        EXPECT_EQ(geo->getMaterialBoolean(), c.boolean);
    }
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

    // Names compare by the value of their digit runs after the first
    // character, which compares as a character: "10b" before "9b".
    OBJ_Node *nine = make("geo", "9b");
    OBJ_Node *ten = make("geo", "10b");
    for (OBJ_Node *o : {nine, ten})
        o->addNode(new optest::TestNode(o, "inside", nullptr));
    EXPECT_EQ(menu(OBJobjectPathMenu, geo2),
              (std::vector<std::string>{"|No Object", "_separator_|_separator_",
                                        "10b|10b", "9b|9b", "geo2|geo2",
                                        "geo10|geo10"}));

    // Nothing to list.
    for (OBJ_Node *o : {geo10, geo2, nine, ten})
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

// --- Copies, copy menus, material menu and drops ---------------------------

namespace {

// A clip as the clip library would hand it over: named tracks of equal
// length.
struct FakeClip {
    std::vector<std::string> names;
    std::vector<std::vector<float>> tracks;
    int length = 0;
    mutable int lookups = 0; // findTrack calls
};

const OBJ_ClipAccess theFakeAccess = {
    [](const void *c) { return static_cast<const FakeClip *>(c)->length; },
    [](const void *c) {
        return (int)static_cast<const FakeClip *>(c)->names.size();
    },
    [](const void *c, int i) {
        return static_cast<const FakeClip *>(c)->names[i].c_str();
    },
    [](const void *c, const char *name) {
        const FakeClip *clip = static_cast<const FakeClip *>(c);
        clip->lookups++;
        for (size_t i = 0; i < clip->names.size(); i++)
            if (clip->names[i] == name)
                return (int)i;
        return -1;
    },
    [](const void *c, int track, int index) {
        return static_cast<const FakeClip *>(c)->tracks[track][index];
    }};

// A channel operator whose cooked data is a fake clip (null: its cook
// failed).
class FakeChop : public OP_Node {
public:
    FakeChop(OP_Network *net, const char *name)
        : OP_Node(net, name, nullptr)
    {
    }
    int getDataKind() const override { return OP_DATA_CLIP; }
    void *getCookedData(OP_Context &) override
    {
        return fail ? nullptr : &clip;
    }
    FakeClip clip;
    bool fail = false;
};

// What a drag carries in the tests: a path of type "op_path".
class PathDrag : public OP_DragSource {
public:
    explicit PathDrag(const char *p) : path(p) {}
    const char *getDragData(const char *type) const override
    {
        return strcmp(type, "op_path") == 0 ? path : nullptr;
    }
    const char *path;
};

} // namespace

class OBJ_GeometryCopyTest : public OBJ_GeometryTest {
public:
    void SetUp() override
    {
        OBJ_GeometryTest::SetUp();
        OBJsetClipAccess(&theFakeAccess);
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        chopnet = static_cast<OP_Network *>(ch->createNode("ch", "chopnet1"));
        chop = new FakeChop(chopnet, "wave1");
        chopnet->addNode(chop);
        chop->clip.length = 10;
        chop->clip.names = {"tx", "sz", "ry"};
        chop->clip.tracks.resize(3);
        for (int i = 0; i < 10; i++) {
            chop->clip.tracks[0].push_back(float(i));
            chop->clip.tracks[1].push_back(1.0f + i);
            chop->clip.tracks[2].push_back(90.0f);
        }
        geo = geometry("geo1");
    }
    void bind(const char *net, const char *node)
    {
        geo->setString(UT_String(net), "copynet", 0, 0);
        geo->setString(UT_String(node), "copynode", 0, 0);
    }
    // Where copy i puts a point.
    UT_Vector3 place(int copy, const UT_Vector3 &p)
    {
        UT_Matrix4 m;
        EXPECT_EQ(geo->getCopyTransform(m, 0, copy), 1);
        return p * m;
    }
    OP_Network *chopnet = nullptr;
    FakeChop *chop = nullptr;
    OBJ_Geometry *geo = nullptr;
};

TEST_F(OBJ_GeometryCopyTest, EmptyCopyNetMeansNoCopiesAndNoWarning)
{
    EXPECT_EQ(geo->getNumCopies(0), 0);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    UT_Matrix4 m;
    EXPECT_EQ(geo->getCopyTransform(m, 0, 0), 0);
}

TEST_F(OBJ_GeometryCopyTest, SourcesThatCannotBeFoundWarnAndGiveNoCopies)
{
    struct Case {
        const char *net, *node;
        bool fail;
        const char *argument;
    } cases[] = {{"nonet", "wave1", false, "nonet/wave1"},
                 {"chopnet1", "nonode", false, "chopnet1/nonode"},
                 {"chopnet1", "", false, "chopnet1/"},
                 {"chopnet1", "wave1", true, "chopnet1/wave1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        UTgetErrorManager()->clearErrors();
        chop->fail = c.fail;
        bind(c.net, c.node);
        EXPECT_EQ(geo->getNumCopies(0), 0);
        UT_String text;
        UTgetErrorManager()->getErrorMessages(text);
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), 2);
        EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                      .find(std::string("Invalid source ") + c.argument),
                  std::string::npos)
            << text.buffer();
    }
    // Without a way to read clips there is no clip either: nothing
    // installed, or the inert stand-in of start-up.
    chop->fail = false;
    bind("chopnet1", "wave1");
    for (const OBJ_ClipAccess *access : {static_cast<const OBJ_ClipAccess *>(nullptr),
                                         OBJinertClipAccess()}) {
        SCOPED_TRACE(access ? "inert" : "none");
        UTgetErrorManager()->clearErrors();
        OBJsetClipAccess(access);
        EXPECT_EQ(geo->getNumCopies(0), 0);
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), 2);
    }
}

TEST_F(OBJ_GeometryCopyTest, CopiesArePlacedByTheirChannels)
{
    bind("chopnet1", "wave1");
    geo->setString(UT_String("tx"), "copytx", 0, 0);
    ASSERT_EQ(geo->getNumCopies(0), 10);
    UT_Matrix4 m;
    // Only tx bound: copy i moves along x by sample i, nothing else.
    for (int i : {0, 3, 9}) {
        SCOPED_TRACE(i);
        UT_Vector3 p = place(i, UT_Vector3(1, 2, 3));
        EXPECT_FLOAT_EQ(p.x(), 1.0f + i);
        EXPECT_FLOAT_EQ(p.y(), 2.0f);
        EXPECT_FLOAT_EQ(p.z(), 3.0f);
    }
    EXPECT_EQ(geo->getCopyTransform(m, 0, 10), 0);
    EXPECT_EQ(geo->getCopyTransform(m, 0, -1), 0);

    // Scale along z; translation is applied before the scale, so the
    // origin of copy 2 (tx 2, sz 3) lands at x 2 and z stays 0 while a
    // point at z 1 goes to z 3.
    geo->setString(UT_String("sz"), "copysz", 0, 0);
    ASSERT_EQ(geo->getNumCopies(0), 10);
    UT_Vector3 p = place(2, UT_Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(p.x(), 2.0f);
    EXPECT_FLOAT_EQ(p.z(), 3.0f);

    // Translate, scale, then rotate: with sx from the clip's "sz" track
    // (3 at copy 2) and a quarter turn about y from "ry", the origin goes
    // to (2·3, 0, 0) and then turns to (0, 0, -6).
    geo->setString(UT_String(""), "copysz", 0, 0);
    geo->setString(UT_String("sz"), "copysx", 0, 0);
    geo->setString(UT_String("ry"), "copyry", 0, 0);
    ASSERT_EQ(geo->getNumCopies(0), 10);
    p = place(2, UT_Vector3(0, 0, 0));
    EXPECT_NEAR(p.x(), 0.0f, 1e-5);
    EXPECT_NEAR(p.y(), 0.0f, 1e-5);
    EXPECT_NEAR(p.z(), -6.0f, 1e-5);

    // A name the clip lacks leaves that component at its default.
    geo->setString(UT_String("nothing"), "copysx", 0, 0);
    ASSERT_EQ(geo->getNumCopies(0), 10);
    EXPECT_EQ(geo->getCopyTrackIndex(6), -1);
    p = place(2, UT_Vector3(1, 0, 0));
    EXPECT_NEAR(p.z(), -3.0f, 1e-5);
}

// The copy clip makes the channel network a name dependency of the object
// and the channel operator a name and data dependency (a data dependency
// is kept only while the object cooks); a time-dependent channel operator
// makes the object time-dependent.
TEST_F(OBJ_GeometryCopyTest, TheCopySourceIsADependency)
{
    bind("chopnet1", "wave1");
    for (int cooking : {0, 1}) {
        for (int timed : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "cooking " << cooking << ", timed " << timed);
            geo->deleteExtraInputs();
            chop->flags().timeDependent = uint8_t(timed);
            geo->flags().timeDependent = 0;
            geo->flags().cooking = uint8_t(cooking);
            const int copies = geo->getNumCopies(0);
            geo->flags().cooking = 0;
            ASSERT_EQ(copies, 10);
            OP_ExtraInput *net = geo->findExtraInput(chopnet);
            OP_ExtraInput *op = geo->findExtraInput(chop);
            ASSERT_NE(net, nullptr);
            ASSERT_NE(op, nullptr);
            EXPECT_EQ(net->getKinds(), unsigned(OP_DEP_NAME));
            EXPECT_EQ(op->getKinds(), unsigned(cooking ? OP_DEP_NAME | OP_DEP_DATA : OP_DEP_NAME));
            EXPECT_EQ(geo->flags().timeDependent, timed);
        }
    }
}

TEST_F(OBJ_GeometryCopyTest, BindingsKeepTheirTrackIndexWhileTheNameHolds)
{
    bind("chopnet1", "wave1");
    geo->setString(UT_String("ry"), "copytx", 0, 0);
    ASSERT_EQ(geo->getNumCopies(0), 10);
    EXPECT_EQ(geo->getCopyTrackIndex(0), 2);
    int lookups = chop->clip.lookups;
    ASSERT_EQ(geo->getNumCopies(0), 10);
    EXPECT_EQ(chop->clip.lookups, lookups);
    // The clip's tracks move: the name no longer matches, so it is looked
    // up again.
    std::swap(chop->clip.names[0], chop->clip.names[2]);
    std::swap(chop->clip.tracks[0], chop->clip.tracks[2]);
    ASSERT_EQ(geo->getNumCopies(0), 10);
    EXPECT_EQ(geo->getCopyTrackIndex(0), 0);
    EXPECT_EQ(chop->clip.lookups, lookups + 1);
}

TEST_F(OBJ_GeometryCopyTest, CopyMenus)
{
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    ch->createNode("ch", "chopnet2");
    EXPECT_EQ(menu(OBJcopyNetMenu, geo),
              (std::vector<std::string>{"|None", "_separator_|",
                                        "chopnet1|chopnet1",
                                        "chopnet2|chopnet2"}));
    // No copy net: the children of "ch" itself; a net: its children.
    EXPECT_EQ(menu(OBJcopyNodeMenu, geo),
              (std::vector<std::string>{"chopnet1|chopnet1",
                                        "chopnet2|chopnet2"}));
    bind("chopnet1", "");
    EXPECT_EQ(menu(OBJcopyNodeMenu, geo),
              (std::vector<std::string>{"wave1|wave1"}));
    bind("gone", "");
    EXPECT_TRUE(menu(OBJcopyNodeMenu, geo).empty());

    // The channel menus list the clip's tracks (token and label the track
    // name) followed by a blank item, the whole list cut to the menu's
    // size: with room for 3 the blank item is cut, with room for 4 the
    // three tracks leave no room for it either (the last place holds the
    // list's end), with room for 5 all four show.
    EXPECT_TRUE(menu(OBJcopyChannelMenu, geo).empty());
    bind("chopnet1", "wave1");
    EXPECT_EQ(menu(OBJcopyChannelMenu, geo),
              (std::vector<std::string>{"tx|tx", "sz|sz", "ry|ry", "|"}));
    const struct {
        int max;
        std::vector<std::string> want;
    } cut[] = {{3, {"tx|tx", "sz|sz"}},
               {4, {"tx|tx", "sz|sz", "ry|ry"}},
               {5, {"tx|tx", "sz|sz", "ry|ry", "|"}}};
    for (const auto &c : cut) {
        SCOPED_TRACE(c.max);
        EXPECT_EQ(menu(OBJcopyChannelMenu, geo, c.max), c.want);
    }
    // Menus leave no warnings behind.
    bind("chopnet1", "nonode");
    UTgetErrorManager()->clearErrors();
    EXPECT_TRUE(menu(OBJcopyChannelMenu, geo).empty());
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(OBJ_GeometryCopyTest, MaterialMenuIsTheRegisteredOne)
{
    // The surface family's menu, plugged in at start-up: no material yet.
    EXPECT_EQ(menu(OBJmaterialMenu, geo),
              (std::vector<std::string>{"|None"}));
    OBJsetMaterialMenu([](void *, PRM_Name *items, int max, int, int) {
        if (max > 1) {
            items[0].setToken("plain");
            items[0].setLabel("Plain");
        }
        items[max > 1 ? 1 : 0] = PRM_Name();
    });
    EXPECT_EQ(menu(OBJmaterialMenu, geo),
              (std::vector<std::string>{"plain|Plain"}));
    // Without a menu registered only the end item is left.
    OBJsetMaterialMenu(nullptr);
    EXPECT_TRUE(menu(OBJmaterialMenu, geo).empty());
}

TEST_F(OBJ_GeometryCopyTest, DroppingACompositePathSetsTheMaterial)
{
    OP_Network *comp = director->getManager(OP_MANAGER_COMP);
    auto *net = static_cast<OP_Network *>(comp->createNode("comp", "net1"));
    ASSERT_NE(net, nullptr);
    OP_Node *paint = new optest::TestNode(net, "paint", nullptr);
    net->addNode(paint);
    // A composite operator answers data kind 2.
    struct Cop : OP_Node {
        Cop(OP_Network *n) : OP_Node(n, "tex", nullptr) {}
        int getDataKind() const override { return OP_DATA_IMAGE; }
    };
    OP_Node *tex = new Cop(net);
    net->addNode(tex);
    (void)paint;

    struct Case {
        const char *path;
        int takes;
    } cases[] = {{"/comp/net1/tex", 1},
                 {"/comp/net1/paint", 0}, // not a composite operator
                 {"/obj/geo1", 0},
                 {"/comp/net1/none", 0},
                 {"", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        PathDrag drag(c.path);
        EXPECT_EQ(geo->testDrop(drag), c.takes);
        std::vector<std::string> types, labels, data;
        geo->getDropChoices(drag, types, labels, data);
        if (c.takes) {
            EXPECT_EQ(types, std::vector<std::string>{"op_path"});
            EXPECT_EQ(labels, std::vector<std::string>{"Paste Material"});
            EXPECT_EQ(data, std::vector<std::string>{c.path});
        } else {
            EXPECT_TRUE(types.empty());
        }
        EXPECT_EQ(geo->acceptDrop("other", drag), 0);
        EXPECT_EQ(geo->acceptDrop("op_path", drag), c.takes);
    }
    UT_String material;
    geo->evalString(material, "material", 0, 0);
    EXPECT_STREQ(material.buffer(), "/comp/net1/tex");
    EXPECT_EQ(geo->getMaterial(0), tex);
}
