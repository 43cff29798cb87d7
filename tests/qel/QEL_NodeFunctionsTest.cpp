// Programs read other nodes of a wired project from inside a surface
// operator's cook: object transforms, points projected through a camera,
// and channel and parameter values, with the dependencies and the time
// dependence that reading them brings.
#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_NodeFunctions.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "sop/SOP_Node.h"
#include "tests/support/KvWiredTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A surface operator that runs a program over its own points, as the
// program-running operator does: its channel collection is current while
// the program runs, and the instance's time-dependent flag is cleared
// before the run.
class QelRunner : public SOP_Node {
public:
    QelRunner(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override
    {
        cooks++;
        gdp->clear();
        for (const UT_Vector3 &p : positions)
            gdp->appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        auto code = std::make_unique<QEL_Code>(*QELgetSopContext());
        if (!code->loadText(program.c_str()))
            return 3;
        code->setName("t");
        QEL_Code *c = QELgetSopContext()->adoptCode(std::move(code));
        const char *args[] = {"t"};
        inst.reset(c->createInstance(1, args, nullptr, QELgetGeoWritableGlobals(), 256));
        if (!inst)
            return 3;
        QEL_GeoData data;
        QEL_AttribBinding attribs(222);
        data.bindInstance(inst.get());
        attribs.match(*gdp, *inst);
        CH_Manager *mgr = OPgetRootManager();
        CH_Collection *saved = mgr->getEvalCollection();
        const float savedTime = mgr->getEvaluateTime();
        if (withCook) {
            // The instance carries the cook; the channels' evaluation
            // state names no node and another time.
            inst->setCookContext(&ctx);
            mgr->setEvalCollection(nullptr);
            mgr->setEvaluateTime(ctx.time + 100.0f);
        } else {
            mgr->setEvalCollection(getChannels());
            mgr->setEvaluateTime(ctx.time);
        }
        inst->clearTimeDependent();
        QELrunGeoProgram(*inst, data, attribs, *gdp, nullptr, ctx.time, 1.0f, 1.0f / 24);
        timeDependent = inst->isTimeDependent();
        mgr->setEvalCollection(saved);
        mgr->setEvaluateTime(savedTime);
        return 0;
    }
    // The floats of a point attribute (empty when absent).
    std::vector<float> floats(unsigned pt, const char *name, int size)
    {
        const int off = gdp->pointAttribs().getOffset(name, size, GB_ATTRIB_FLOAT);
        if (off < 0 || pt >= gdp->numPoints())
            return {};
        const float *f =
            reinterpret_cast<const float *>(gdp->point(pt)->getData().data() + off);
        return std::vector<float>(f, f + size / 4);
    }

    std::string program;
    std::vector<UT_Vector3> positions{UT_Vector3(0, 0, 0)};
    std::unique_ptr<QEL_Instance> inst;
    bool withCook = false;  // hand the instance the cook's context
    bool timeDependent = false;
    int cooks = 0;
};

class QEL_NodeFunctionsTest : public kvtest::WiredTree {
protected:
    void addTestFamilies() override
    {
        OP_OperatorTable *sops = OPgetOperatorTable("Sop", "sop");
        if (!sops->getOperatorType("qelrunner"))
            kvtest::addTestType(sops, new OP_OperatorType(
                "qelrunner", "QEL runner",
                [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                    return new QelRunner(net, name, type);
                },
                static_cast<PRM_Template *>(nullptr), 0, 0,
                static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    }
    void TearDown() override
    {
        QELfreeSopContext();
        kvtest::WiredTree::TearDown();
    }
    OBJ_Node *object(const char *type, const char *name)
    {
        return dynamic_cast<OBJ_Node *>(objects->createNode(type, name));
    }
    static void setVec(OP_Node *n, const char *parm, float x, float y, float z)
    {
        n->setFloat(parm, x, 0, 0);
        n->setFloat(parm, y, 1, 0);
        n->setFloat(parm, z, 2, 0);
    }
    QelRunner *runner(OP_Node *obj, const std::string &program, const char *name = "run1")
    {
        auto *r = static_cast<QelRunner *>(static_cast<OP_Network *>(obj)->createNode(
            "qelrunner", name));
        r->program = program;
        return r;
    }
    static std::vector<float> cooked(QelRunner *r, float t, unsigned pt, const char *name,
                                     int size)
    {
        OP_Context ctx(t);
        if (!r->getCookedGeo(ctx))
            return {};
        return r->floats(pt, name, size);
    }
};

// optransform of a surface node's path gives its object's world
// transform; an unknown path gives the identity; the explicit-time form
// reads the transform at that time.
TEST_F(QEL_NodeFunctionsTest, ObjectTransforms)
{
    OBJ_Node *geo = object("geo", "geo1");
    OBJ_Node *other = object("geo", "geo2");
    ASSERT_TRUE(geo && other);
    setVec(other, "t", 1, 2, 3);
    other->setFloat("s", 2.0f, 0, 0);
    ASSERT_TRUE(other->createNode("box", "box1"));
    QelRunner *r = runner(geo, "_decl m matrix export 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n_decl k matrix export 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                               "_decl tk matrix export 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                               "_decl a string const /obj/geo2/box1\n"
                               "_decl b string const /obj/nothing\n"
                               "_decl h float const 0.5\n"
                               "optransform@4S m a\noptransform@4S k b\n"
                               "optransform@4SF tk a h\n");
    ASSERT_TRUE(r);
    const std::vector<float> m = cooked(r, 0.0f, 0, "m", 64);
    const std::vector<float> k = cooked(r, 0.0f, 0, "k", 64);
    ASSERT_EQ(m.size(), 16u);
    ASSERT_EQ(k.size(), 16u);
    OP_Context ctx(0.0f);
    const UT_DMatrix4 &w = other->getWorldTransform(ctx);
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m[(size_t)i], w(i / 4, i % 4), 1e-6);
        EXPECT_EQ(k[(size_t)i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_FLOAT_EQ(m[12], 1.0f); // translation row
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FALSE(r->timeDependent);
    // The reader depends on the object it read: moving it recooks.
    const int cooks = r->cooks;
    setVec(other, "t", 4, 0, 0);
    const std::vector<float> moved = cooked(r, 0.0f, 0, "m", 64);
    ASSERT_EQ(moved.size(), 16u);
    EXPECT_GT(r->cooks, cooks);
    EXPECT_FLOAT_EQ(moved[12], 4.0f);
}

// A program asking for the transform of an object that is cooking (its
// own object, cooking it) gets what the object holds, without cooking it
// again (which the engine would report as a recursion).
TEST_F(QEL_NodeFunctionsTest, CookingObjectAnswersWhatItHolds)
{
    OBJ_Node *geo = object("geo", "geo1");
    ASSERT_TRUE(geo);
    setVec(geo, "t", 3, 0, 0);
    OP_Context ctx(0.0f);
    EXPECT_EQ(geo->getWorldTransform(ctx)(3, 0), 3.0);
    setVec(geo, "t", 5, 0, 0); // not cooked yet
    const std::string zeros = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    QelRunner *r = runner(geo, "_decl m matrix export" + zeros +
                                   "\n_decl me string const ..\noptransform@4S m me\n");
    ASSERT_TRUE(r);
    geo->getErrorManager().clearErrors();
    geo->flags().cooking = 1;
    const std::vector<float> held = cooked(r, 0.0f, 0, "m", 64);
    geo->flags().cooking = 0;
    ASSERT_EQ(held.size(), 16u);
    EXPECT_EQ(held[12], 3.0f);
    EXPECT_EQ(geo->getErrorManager().getNumErrors(), 0);
    // Not cooking: the object cooks and answers its new transform.
    QelRunner *again = runner(geo, r->program, "run2");
    const std::vector<float> now = cooked(again, 0.0f, 0, "m", 64);
    ASSERT_EQ(now.size(), 16u);
    EXPECT_EQ(now[12], 5.0f);
}

// toNDC through a perspective camera: a point on the camera's axis lands
// in the middle; a point at the edge of the field of view (half the
// aperture over the focal length, times the distance) at x = 1; a point
// in the camera's plane at (0, 0, 0). The program's own object moves its
// points into world space first.
TEST_F(QEL_NodeFunctionsTest, ProjectThroughCamera)
{
    OBJ_Node *geo = object("geo", "geo1");
    OBJ_Node *cam = object("cam", "cam1");
    ASSERT_TRUE(geo && cam);
    setVec(geo, "t", 1, 2, 3);
    setVec(cam, "t", 0, 0, 10);
    const float focal = cam->evalFloat("focal", 0, 0);
    const float aperture = cam->evalFloat("aperture", 0, 0);
    const float resx = cam->evalFloat("res", 0, 0), resy = cam->evalFloat("res", 1, 0);
    ASSERT_GT(focal, 0.0f);
    const float halfWidth = 10.0f * aperture / focal / 2;
    const float halfHeight = halfWidth * resy / resx;
    QelRunner *r = runner(geo, "_decl c string const /obj/cam1\n"
                               "_decl q vector export 0 0 0\ntoNDC@VSV q c P\n");
    ASSERT_TRUE(r);
    // Positions in geo1's space (world = position + (1, 2, 3)).
    r->positions = {UT_Vector3(-1, -2, -3), UT_Vector3(halfWidth - 1, -2, -3),
                    UT_Vector3(-1, halfHeight - 2, -3), UT_Vector3(5, 5, 7)};
    struct Case {
        const char *what;
        unsigned pt;
        float x, y, z;
    };
    auto expectProjected = [&](const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const std::vector<float> q = cooked(r, 0.0f, c.pt, "q", 12);
            ASSERT_EQ(q.size(), 3u);
            EXPECT_NEAR(q[0], c.x, 1e-5);
            EXPECT_NEAR(q[1], c.y, 1e-5);
            EXPECT_NEAR(q[2], c.z, 1e-4);
        }
    };
    expectProjected({{"on the axis", 0, 0.5f, 0.5f, 10},
                     {"right edge", 1, 1.0f, 0.5f, 10},
                     {"top edge", 2, 0.5f, 1.0f, 10},
                     {"in the camera's plane", 3, 0, 0, 0}});

    // Orthographic: x and y span the ortho width (and the height the
    // resolution gives it), z is kept negated and nothing is divided by
    // depth, so a point in the camera's plane still projects (w is 1).
    // Values worked by hand; camera space = world - (0, 0, 10).
    cam->setInt("projection", 1, 0, 0);
    cam->setFloat("orthowidth", 4.0f, 0, 0);
    const float orthoHeight = 4.0f * resy / resx; // aspect 1
    r->positions = {UT_Vector3(0, -2, 2), UT_Vector3(-1, orthoHeight / 4 - 2, 5),
                    UT_Vector3(1, -2, 7)};
    expectProjected({{"ortho, quarter width right", 0, 0.75f, 0.5f, 5},
                     {"ortho, quarter height up", 1, 0.5f, 0.75f, 2},
                     {"ortho, in the camera's plane", 2, 1.0f, 0.5f, 0}});
    // Without a camera the matrix is the identity: x and y mapped from
    // -1 .. 1 to 0 .. 1, z kept.
    QelRunner *none = runner(geo, "_decl c string const /obj/nocam\n"
                                  "_decl q vector export 0 0 0\ntoNDC@VSV q c P\n", "run2");
    none->positions = {UT_Vector3(1, -1, 4)};
    const std::vector<float> q = cooked(none, 0.0f, 0, "q", 12);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q, (std::vector<float>{1.0f, 0.0f, 4.0f}));

}

// ch reads a parameter component of another node (or of the running node
// itself, without a "/"), as a float and as text; unknown names read 0
// and the empty string. An animated parameter marks the instance time
// dependent; the explicit-time forms never do. Changing what ch read
// recooks the reader.
TEST_F(QEL_NodeFunctionsTest, ChannelValues)
{
    OBJ_Node *geo = object("geo", "geo1");
    ASSERT_TRUE(geo);
    OP_Node *box = geo->createNode("box", "box1");
    ASSERT_TRUE(box);
    box->setFloat("size", 3.5f, 1, 0);
    setVec(geo, "t", 7, 0, 0);
    QelRunner *r = runner(geo, "_decl y float export 0\n_decl none float export 0\n"
                               "_decl tx float export 0\n"
                               "_decl p string const ../box1/sizey\n"
                               "_decl bad string const ../box1/nosuch\n"
                               "_decl own string const ../../geo1/tx\n"
                               "ch@FS y p\nch@FS none bad\nch@FS tx own\n");
    ASSERT_TRUE(r);
    const struct {
        const char *name;
        float want;
    } cases[] = {{"y", 3.5f}, {"none", 0.0f}, {"tx", 7.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> v = cooked(r, 0.0f, 0, c.name, 4);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0], c.want);
    }
    EXPECT_FALSE(r->timeDependent);

    // A change of what ch read recooks the reader.
    const int cooks = r->cooks;
    box->setFloat("size", 4.0f, 1, 0);
    EXPECT_EQ(cooked(r, 0.0f, 0, "y", 4), std::vector<float>{4.0f});
    EXPECT_GT(r->cooks, cooks);

    // Animated: the value follows time and the instance is time dependent;
    // the explicit-time form reads at its own time and is not.
    int index = -1;
    PRM_Parm *size = box->getParmList()->getParm("size", index);
    ASSERT_TRUE(size);
    size->getValue()->addChannel(1, "$T * 2");
    EXPECT_EQ(cooked(r, 1.5f, 0, "y", 4), std::vector<float>{3.0f});
    EXPECT_TRUE(r->timeDependent);
    QelRunner *fixed = runner(geo, "_decl y float export 0\n_decl p string const ../box1/sizey\n"
                                   "_decl at float const 4\nch@FSF y p at\n", "run2");
    EXPECT_EQ(cooked(fixed, 1.5f, 0, "y", 4), std::vector<float>{8.0f});
    EXPECT_FALSE(fixed->timeDependent);
}

// A program run with its cook's context reads other nodes relative to the
// cooking node and at the cook's time, whatever the channels' evaluation
// state says: ch of a parameter animated as $T * 2 read at 1.5 gives 3 (at
// the manager's 101.5 it would give 203), the text form "3", and an
// object's transform animated as tx = $T is read at the cook's time.
TEST_F(QEL_NodeFunctionsTest, ProgramsReadTheirCooksContext)
{
    OBJ_Node *geo = object("geo", "geo1");
    OBJ_Node *other = object("geo", "geo2");
    ASSERT_TRUE(geo && other);
    OP_Node *box = geo->createNode("box", "box1");
    ASSERT_TRUE(box);
    int index = -1;
    PRM_Parm *size = box->getParmList()->getParm("size", index);
    ASSERT_TRUE(size);
    size->getValue()->addChannel(1, "$T * 2");
    PRM_Parm *t = other->getParmList()->getParm("t", index);
    ASSERT_TRUE(t);
    t->getValue()->addChannel(0, "$T");
    const std::string zeros = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    const std::string program = "_decl y float export 0\n_decl p string const ../box1/sizey\n"
                                "_decl s string local\n_decl n float export 0\n"
                                "_decl i int local\n_decl o string const /obj/geo2\n"
                                "_decl m matrix export" + zeros + "\n"
                                "ch@FS y p\nch@SS s p\nstrlen@IS i s\nset@FI n i\n"
                                "optransform@4S m o\n";
    const struct {
        bool withCook;
        float time;
        float y, n, tx;
    } cases[] = {
        {true, 1.5f, 3.0f, 1.0f, 1.5f},
        {true, 0.25f, 0.5f, 3.0f, 0.25f},
        // Outside a cook's context the channels' evaluation state applies.
        {false, 0.25f, 0.5f, 3.0f, 0.25f},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + (c.withCook ? " cook" : " channels"));
        QelRunner *r = runner(geo, program, ("run" + std::to_string(++run)).c_str());
        ASSERT_TRUE(r);
        r->withCook = c.withCook;
        EXPECT_EQ(cooked(r, c.time, 0, "y", 4), std::vector<float>{c.y});
        EXPECT_EQ(cooked(r, c.time, 0, "n", 4), std::vector<float>{c.n});
        const std::vector<float> m = cooked(r, c.time, 0, "m", 64);
        ASSERT_EQ(m.size(), 16u);
        EXPECT_FLOAT_EQ(m[12], c.tx);
        EXPECT_TRUE(r->timeDependent);
    }
}

// ch as text: a parameter's value as its text, and the empty string for
// a name nothing has.
TEST_F(QEL_NodeFunctionsTest, ChannelText)
{
    OBJ_Node *geo = object("geo", "geo1");
    ASSERT_TRUE(geo);
    OP_Node *box = geo->createNode("box", "box1");
    ASSERT_TRUE(box);
    box->setFloat("size", 2.25f, 0, 0);
    QelRunner *r = runner(geo, "_decl s string local\n_decl u string local\n"
                               "_decl p string const ../box1/sizex\n"
                               "_decl bad string const ../box1/nosuch\n"
                               "_decl want string const 2.25\n"
                               "_decl n float export 0\n_decl m float export 0\n"
                               "_decl e float export 0\n_decl i int local\n"
                               "ch@SS s p\nch@SS u bad\n"
                               "strlen@IS i s\nset@FI n i\nmatch@ISS i want s\nset@FI m i\n"
                               "strlen@IS i u\nset@FI e i\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(cooked(r, 0.0f, 0, "n", 4), std::vector<float>{4.0f});
    EXPECT_EQ(cooked(r, 0.0f, 0, "m", 4), std::vector<float>{1.0f});
    EXPECT_EQ(cooked(r, 0.0f, 0, "e", 4), std::vector<float>{0.0f});
}

// A name without "/" is looked up on the running node itself; a channel
// no parameter owns is read on its own: its value as a float, as text
// formatted with "%g", and a channel that follows time marks the instance
// time dependent. At T = 0.625 the channel $T * 4 reads 2.5.
TEST_F(QEL_NodeFunctionsTest, BareChannelsOfTheRunningNode)
{
    OBJ_Node *geo = object("geo", "geo1");
    ASSERT_TRUE(geo);
    QelRunner *r = runner(geo, "_decl f float export 0\n_decl s string local\n"
                               "_decl own string const spare\n"
                               "_decl want string const 2.5\n"
                               "_decl m float export 0\n_decl i int local\n"
                               "ch@FS f own\nch@SS s own\n"
                               "match@ISS i want s\nset@FI m i\n");
    ASSERT_TRUE(r);
    CH_Channel *spare = r->getChannels()->addChannel("spare");
    ASSERT_TRUE(spare);
    spare->appendSegment(new CH_Segment("$T * 4", spare, 100.0f));
    EXPECT_EQ(cooked(r, 0.625f, 0, "f", 4), std::vector<float>{2.5f});
    EXPECT_EQ(r->floats(0, "m", 4), std::vector<float>{1.0f});
    EXPECT_TRUE(r->timeDependent);
}

} // namespace
