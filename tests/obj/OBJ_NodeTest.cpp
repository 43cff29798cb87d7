// The object node: world through the parent, the cook frame, reparenting
// with keep-position, change events and the object flags section.
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpTestFamily.h"

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ch/CH_Channel.h"
#include "math/UT_Vector3.h"
#include "op/OP_Input.h"
#include "sys/SYS_Session.h"
#include "util/UT_ErrorManager.h"

class OBJ_NodeTest : public ObjFixture {
};

namespace {
UT_DMatrix4 translation(double x, double y, double z)
{
    UT_DMatrix4 m;
    m.identity();
    m.translate(x, y, z);
    return m;
}

UT_Vector3 worldPoint(const UT_DMatrix4 &m, double x, double y, double z)
{
    return UT_Vector3((float)(x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0)),
                      (float)(x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1)),
                      (float)(x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2)));
}
} // namespace

TEST_F(OBJ_NodeTest, WorldIsLocalTimesParentWorld)
{
    OBJ_Node *null1 = make("null", "null1");
    OBJ_Node *geo1 = make("geo", "geo1");
    ASSERT_TRUE(null1 && geo1);
    setVec(null1, "t", 5, 0, 0);
    setVec(geo1, "t", 1, 2, 3);
    setVec(geo1, "r", 0, 90, 0);
    OP_Context ctx(0);

    // Unparented, world and local are the same matrix.
    EXPECT_TRUE(matricesNear(geo1->getWorldTransform(ctx),
                             geo1->getLocalTransform(ctx)));

    geo1->setInput(0, null1);
    const UT_DMatrix4 local = geo1->getLocalTransform(ctx);
    const UT_DMatrix4 world = geo1->getWorldTransform(ctx);
    EXPECT_TRUE(matricesNear(world, local * null1->getWorldTransform(ctx)));
    EXPECT_TRUE(matricesNear(null1->getWorldTransform(ctx),
                             translation(5, 0, 0)));
    // The point (1, 0, 0) turns a quarter about y to (0, 0, -1), moves by
    // t and then by the parent's translation.
    UT_Vector3 p = worldPoint(world, 1, 0, 0);
    EXPECT_NEAR(p.x(), 6, 1e-5);
    EXPECT_NEAR(p.y(), 2, 1e-5);
    EXPECT_NEAR(p.z(), 2, 1e-5);

    // The parent's change reaches the child's next cook.
    setVec(null1, "t", 0, 0, 10);
    p = worldPoint(geo1->getWorldTransform(ctx), 0, 0, 0);
    EXPECT_NEAR(p.x(), 1, 1e-5);
    EXPECT_NEAR(p.z(), 13, 1e-5);

    // The inverse follows the world transform.
    UT_DMatrix4 product = geo1->getWorldTransform(ctx) *
                          geo1->getInverseWorldTransform(ctx);
    UT_DMatrix4 id;
    id.identity();
    EXPECT_TRUE(matricesNear(product, id, 1e-9));
}

TEST_F(OBJ_NodeTest, RelativeTransformAndTypeMasks)
{
    OBJ_Node *a = make("geo", "a");
    OBJ_Node *b = make("null", "b");
    setVec(a, "t", 1, 2, 3);
    setVec(b, "t", -4, 0, 0);
    OP_Context ctx(0);
    UT_DMatrix4 rel;
    EXPECT_EQ(a->getRelativeTransform(*b, rel, ctx), 1);
    EXPECT_TRUE(matricesNear(rel, translation(5, 2, 3)));

    struct Case {
        const char *type;
        int mask;
        int usesLights;
    } cases[] = {{"geo", 2, 1},    {"null", 2, 1},    {"cam", 4, 0},
                 {"ambient", 8, 0}, {"light", 12, 0}, {"bone", 34, 1},
                 {"handle", 66, 1}, {"blend", 130, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        OBJ_Node *n = make(k.type, nullptr);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getObjectType(), k.mask);
        EXPECT_EQ(n->usesLights(), k.usesLights);
        EXPECT_EQ(n->getDataKind(), 3);
        EXPECT_STREQ(n->getIntrinsicEntryName(0), "obj");
        EXPECT_STREQ(n->getIntrinsicEntryName(1), "bobj");
    }
}

TEST_F(OBJ_NodeTest, FailedCookKeepsTheLastTransforms)
{
    // A handle needs its input: its cook fails and the transforms stay.
    OBJ_Node *handle = make("handle", "handle1");
    OBJ_Node *parent = make("null", "p");
    setVec(handle, "t", 3, 0, 0);
    OP_Context ctx(0);
    handle->setInput(0, parent);
    EXPECT_NEAR(handle->getWorldTransform(ctx)(3, 0), 3, 1e-6);
    setVec(handle, "t", 9, 0, 0);
    handle->setInput(0, nullptr);
    EXPECT_EQ(handle->cook(ctx), 0);
    EXPECT_NEAR(handle->getWorldTransform(ctx)(3, 0), 3, 1e-6);
    EXPECT_GE(handle->getErrorManager().getSeverity(), 3);
}

// An error while the parameters are evaluated ends the cook before the
// transforms are built: they, and the inverse, keep the values of the last
// good cook (the new parent is not applied either). Once the expression
// is gone, the next cook builds both from the parameters again.
TEST_F(OBJ_NodeTest, ParameterErrorKeepsTheLastTransforms)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    OBJ_Node *null1 = make("null", "null1");
    setVec(null1, "t", 5, 0, 0);
    setVec(geo1, "t", 3, 0, 0);
    OP_Context ctx(0);
    EXPECT_NEAR(geo1->getWorldTransform(ctx)(3, 0), 3, 1e-6);
    EXPECT_NEAR(geo1->getInverseWorldTransform(ctx)(3, 0), -3, 1e-6);

    geo1->setInput(0, null1);
    geo1->setString(UT_String("nosuchfunction(1)"), "t", 1, 0.0f);
    EXPECT_EQ(geo1->cook(ctx), 0);
    EXPECT_GE(geo1->getErrorManager().getSeverity(), 3);
    EXPECT_NEAR(geo1->getWorldTransform(ctx)(3, 0), 3, 1e-6);
    EXPECT_NEAR(geo1->getWorldTransform(ctx)(3, 1), 0, 1e-6);
    EXPECT_NEAR(geo1->getInverseWorldTransform(ctx)(3, 0), -3, 1e-6);

    geo1->removeChannels("t");
    setVec(geo1, "t", 3, 2, 0);
    EXPECT_EQ(geo1->cook(ctx), 1) << geo1->getErrorManager().getSeverity();
    // Local t (3, 2, 0) under the parent at x = 5.
    EXPECT_NEAR(geo1->getWorldTransform(ctx)(3, 0), 8, 1e-6);
    EXPECT_NEAR(geo1->getWorldTransform(ctx)(3, 1), 2, 1e-6);
    EXPECT_NEAR(geo1->getInverseWorldTransform(ctx)(3, 0), -8, 1e-6);
    EXPECT_NEAR(geo1->getInverseWorldTransform(ctx)(3, 1), -2, 1e-6);
}

TEST_F(OBJ_NodeTest, KeepPositionRewritesTheTransform)
{
    OBJ_Node *null1 = make("null", "null1");
    OBJ_Node *geo1 = make("geo", "geo1");
    setVec(null1, "t", 5, 0, 0);
    setVec(geo1, "t", 7, 1, 0);
    setVec(geo1, "r", 0, 0, 30);
    OP_Context ctx(0);
    const UT_DMatrix4 before = geo1->getWorldTransform(ctx);

    OBJ_Node::setKeepPositionWhenParenting(1);
    // A bare name is an object of /obj.
    geo1->setInputPath(0, "null1");
    geo1->resolveInputs();
    EXPECT_EQ(geo1->getInput(0), null1);
    EXPECT_NEAR(geo1->evalFloat("t", 0, 0), 2, 1e-4);
    EXPECT_NEAR(geo1->evalFloat("t", 1, 0), 1, 1e-4);
    EXPECT_NEAR(geo1->evalFloat("r", 2, 0), 30, 1e-3);
    EXPECT_TRUE(matricesNear(geo1->getWorldTransform(ctx), before, 1e-4));

    // Disconnecting makes the local transform the old world transform.
    geo1->setInput(0, nullptr);
    EXPECT_NEAR(geo1->evalFloat("t", 0, 0), 7, 1e-4);
    EXPECT_TRUE(matricesNear(geo1->getWorldTransform(ctx), before, 1e-4));
    EXPECT_EQ(geo1->getErrorManager().getSeverity(), 0);
}

// A path holding '/' is looked up as it stands, from the object: only a
// bare name gets "/obj/" in front. A parent five units along x leaves the
// kept translation at 7 - 5 = 2; a path that finds nothing keeps the
// position as for no parent (the local transform stays the world one).
TEST_F(OBJ_NodeTest, KeepPositionLooksPathsUpAsTheyStand)
{
    struct Case {
        const char *path;
        double wantTx;
    } cases[] = {{"/obj/null1", 2}, {"../null1", 2}, {"null1", 2},
                 {"obj/null1", 7}, {"/null1", 7}};
    OBJ_Node *null1 = make("null", "null1");
    setVec(null1, "t", 5, 0, 0);
    OBJ_Node::setKeepPositionWhenParenting(1);
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        const std::string name = "geo" + std::to_string(++n);
        OBJ_Node *geo = make("geo", name.c_str());
        ASSERT_NE(geo, nullptr);
        setVec(geo, "t", 7, 1, 0);
        OP_Context ctx(0);
        geo->getWorldTransform(ctx);
        geo->setInputPath(0, k.path);
        EXPECT_NEAR(geo->evalFloat("t", 0, 0), k.wantTx, 1e-4);
    }
    OBJ_Node::setKeepPositionWhenParenting(0);
}

TEST_F(OBJ_NodeTest, KeepPositionTakesAnOrderWithoutShear)
{
    // Under a parent stretched along x, a turned child's world transform
    // is Rz(30) S(2, 1, 1): scale first ("srt") cannot hold it without
    // shear; the orders are tried from the last entry down, and "trs"
    // holds it with t = 0, r = (0, 0, 30), s = (2, 1, 1).
    OBJ_Node *parent = make("null", "parent");
    OBJ_Node *geo1 = make("geo", "geo1");
    setVec(parent, "s", 2, 1, 1);
    setVec(geo1, "r", 0, 0, 30);
    geo1->setInput(0, parent);
    OP_Context ctx(0);
    const UT_DMatrix4 before = geo1->getWorldTransform(ctx);
    OBJ_Node::setKeepPositionWhenParenting(1);
    geo1->setInput(0, nullptr);
    EXPECT_EQ(geo1->getKeepPositionFailed(), 0);
    EXPECT_EQ(geo1->evalInt("xOrd", 0, 0), 5);
    const double want[3][3] = {{0, 0, 0}, {0, 0, 30}, {2, 1, 1}};
    const char *names[3] = {"t", "r", "s"};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(geo1->evalFloat(names[k], i, 0), want[k][i], 1e-4)
                << names[k] << i;
    EXPECT_TRUE(matricesNear(geo1->getWorldTransform(ctx), before, 1e-5));
}

// The kept rotation is the angle triple the decomposition answers for the
// object's orders (rotations x, y, z here): a quarter turn stays as set,
// as the double transform holds cos 90° as a small positive number, while
// 120 degrees about z becomes the other triple of the same rotation, the
// one whose last angle has a non-negative cosine. Worked by hand from the
// decomposition steps, for a parent at the origin.
TEST_F(OBJ_NodeTest, KeepPositionWritesTheDecompositionsAngles)
{
    struct Case {
        double r[3], want[3];
    } cases[] = {
        {{0, 0, 90}, {0, 0, 90}},
        {{90, 0, 0}, {90, 0, 0}},
        {{0, 0, 120}, {-180, -180, -60}},
    };
    OBJ_Node *origin = make("null", "origin");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.r[0] * 10000 + c.r[1] * 100 + c.r[2]);
        const std::string name = "geo" + std::to_string(++n);
        OBJ_Node *geo = make("geo", name.c_str());
        setVec(geo, "r", c.r[0], c.r[1], c.r[2]);
        OP_Context ctx(0);
        const UT_DMatrix4 before = geo->getWorldTransform(ctx);
        ASSERT_EQ(geo->keepPosition(origin), 1);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(geo->evalFloat("r", i, 0), c.want[i], 1e-3) << i;
        EXPECT_TRUE(matricesNear(geo->getWorldTransform(ctx), before, 1e-5));
    }
}

TEST_F(OBJ_NodeTest, KeepPositionFailsOnAnAnimatedChannel)
{
    OBJ_Node *null1 = make("null", "null1");
    OBJ_Node *geo1 = make("geo", "geo1");
    setVec(null1, "t", 5, 0, 0);
    geo1->addChannels("t");
    OBJ_Node::setKeepPositionWhenParenting(1);

    // t would change: the input is connected, t stays and the next cook
    // warns.
    geo1->setInput(0, null1);
    EXPECT_EQ(geo1->getInput(0), null1);
    EXPECT_NEAR(geo1->evalFloat("t", 0, 0), 0, 1e-6);
    EXPECT_EQ(geo1->getKeepPositionFailed(), 1);
    OP_Context ctx(0);
    EXPECT_EQ(geo1->cook(ctx), 1);
    EXPECT_EQ(geo1->getErrorManager().getSeverity(), 2);
    UT_String text;
    geo1->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("Could not keep position"),
              std::string::npos);
    EXPECT_EQ(geo1->getKeepPositionFailed(), 0);

    // A parent at the origin leaves t as it is: that succeeds.
    OBJ_Node *origin = make("null", "origin");
    geo1->setInput(0, nullptr);  // fails again (t would become 5)
    EXPECT_EQ(geo1->keepPosition(origin), 1);
}

TEST_F(OBJ_NodeTest, ChangeEventsResetTheCachedBooleans)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    make("null", "target");
    OP_Context ctx(0);
    geo1->cook(ctx);
    EXPECT_EQ(geo1->getCachedBoolean(OBJ_Node::OBJ_CACHED_LOOKAT), 0);
    EXPECT_EQ(geo1->getCachedBoolean(OBJ_Node::OBJ_CACHED_PATHOBJ), 0);

    // Setting the parameter sends its index and clears its boolean: the
    // next cook sees the target.
    geo1->setString(UT_String("target"), "lookat", 0, 0);
    EXPECT_EQ(geo1->getCachedBoolean(OBJ_Node::OBJ_CACHED_LOOKAT), -1);
    EXPECT_EQ(geo1->getCachedBoolean(OBJ_Node::OBJ_CACHED_PATHOBJ), 0);
    geo1->cook(ctx);
    EXPECT_EQ(geo1->getCachedBoolean(OBJ_Node::OBJ_CACHED_LOOKAT), 1);

    optest::EventLog log;
    geo1->getInterests().addInterest(&log, optest::EventLog::callback);
    struct Case {
        int event;
        intptr_t data;
        bool sendsSixteen;
    } cases[] = {{OP_PARM_CHANNELS, 3, false}, {OP_PARM_CHANNELS, -1, true},
                 {OP_PARM_CHANGED, -1, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.event * 100 + (int)k.data);
        geo1->cook(ctx);
        log.events.clear();
        geo1->opChanged(k.event, k.data);
        for (int i = 0; i < OBJ_Node::OBJ_NUM_CACHED; i++)
            EXPECT_EQ(geo1->getCachedBoolean(i), -1);
        bool sixteen = false;
        for (auto &e : log.events)
            sixteen |= e.first == OP_UI_CHANGED;
        EXPECT_EQ(sixteen, k.sendsSixteen);
    }
}

TEST_F(OBJ_NodeTest, TextFlagsLines)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    struct Case {
        const char *line;
        int origin;
    } cases[] = {
        {"objflags = origin on", 1},   {"objflags = origin off", 0},
        {"objflags = origin", 0},      {"objflags origin on", 0},
        {"objflags = other x origin on", 1},
        {"objflags =  origin on", 1},  {"nonsense = origin on", 0},
        // Only "on" changes the flag: a later "off" does not clear it.
        {"objflags = origin on origin off", 1},
        {"objflags = origin off origin on", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        geo1->setOriginDisplay(1);
        std::istringstream in(std::string(k.line) + "\nnext");
        EXPECT_EQ(geo1->loadFlags(in, 0), 1);
        EXPECT_EQ(geo1->getOriginDisplay(), k.origin);
    }
    // The writer's line reads back.
    for (int on : {0, 1}) {
        geo1->setOriginDisplay(on);
        std::ostringstream out;
        EXPECT_EQ(geo1->saveFlags(out, 0), 1);
        EXPECT_EQ(out.str(), on ? "objflags =  origin on\n"
                                : "objflags =  origin off\n");
        geo1->setOriginDisplay(!on);
        std::istringstream in(out.str());
        geo1->loadFlags(in, 0);
        EXPECT_EQ(geo1->getOriginDisplay(), on);
    }
}

// A flags line is read up to 1024 characters from its start, whether the
// object reads it itself or the project loader took its first word: a pair
// ending at character 1024 counts, one character later its value is cut to
// "o" and leaves the origin off. The rest of a longer line is skipped, so
// the project's next keyword still reads.
TEST_F(OBJ_NodeTest, FlagsLineIsBoundedFromItsStart)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    auto line = [](size_t length) {
        // "pad" and the filler make one name/value pair before the origin.
        const std::string head = "objflags = pad ", tail = " origin on";
        return head + std::string(length - head.size() - tail.size(), 'x') + tail;
    };
    struct Case {
        size_t length;
        bool project;
        int origin;
    } cases[] = {
        {1024, false, 1}, {1025, false, 0}, {1024, true, 1}, {1025, true, 0},
        {5000, true, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.length << (k.project ? " project" : ""));
        UTgetErrorManager()->clearErrors();
        geo1->setOriginDisplay(1);
        std::string text = line(k.length) + "\n";
        if (k.project) {
            std::istringstream in(text + "position 3 4\nend\n");
            geo1->loadIntrinsicData(in, 0, "geo1");
            EXPECT_EQ(geo1->getErrorManager().getNumErrors(), 0);
            EXPECT_EQ(geo1->getX(), 3.0f);
        } else {
            std::istringstream in(text + "next");
            EXPECT_EQ(geo1->loadFlags(in, 0), 1);
            std::string after;
            in >> after;
            EXPECT_EQ(after, "next");
        }
        EXPECT_EQ(geo1->getOriginDisplay(), k.origin);
    }
    UTgetErrorManager()->clearErrors();
    // What a synth's line holds never moves where the line ends: a
    // carriage return as the last counted character, or a null byte
    // within the line, still leaves the rest of the line skipped.
    struct Odd {
        const char *what;
        std::string text;
    } odd[] = {
        {"return at 1024", "objflags = " + std::string(1012, 'x') + "\r" +
                               "position 9 9 trailing words\n"},
        {"null inside", "objflags = a" + std::string(1, '\0') + std::string(3000, 'y') +
                            " position 9 9\n"},
        {"return then end", "objflags = " + std::string(1012, 'x') + "\r\n"},
    };
    for (const Odd &k : odd) {
        SCOPED_TRACE(k.what);
        std::istringstream in(k.text + "next");
        EXPECT_EQ(geo1->loadFlags(in, 0), 1);
        std::string after;
        in >> after;
        EXPECT_EQ(after, "next");
    }
}

TEST_F(OBJ_NodeTest, BinaryFlags)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    struct Case {
        std::string bytes;
        int origin;
        int errors;
    } cases[] = {
        {std::string("O1XyE0O0", 8), 1, 0},  // stops at E0
        {std::string("O1O0E0", 6), 0, 0},
        {std::string("O1", 2), 1, 1},         // no end: a read error
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.bytes);
        UTgetErrorManager()->clearErrors();
        std::istringstream in(k.bytes);
        EXPECT_EQ(geo1->loadFlags(in, 1), 1);
        EXPECT_EQ(geo1->getOriginDisplay(), k.origin);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors() > 0, k.errors > 0);
    }
    UTgetErrorManager()->clearErrors();
    geo1->setOriginDisplay(1);
    std::ostringstream out;
    EXPECT_EQ(geo1->saveFlags(out, 1), 1);
    EXPECT_EQ(out.str(), std::string("O1E0", 4));
    // A stream that cannot be written: the save fails with the save error
    // of the output stream check, labelled for the flags.
    UTgetErrorManager()->clearErrors();
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(geo1->saveFlags(broken, 1), 0);
    EXPECT_GE(UTfindError("Common", UT_ERR_SAVE_FAILED), 0);
    EXPECT_LT(UTfindError("Common", UT_ERR_LOAD_FAILED), 0);
    UTgetErrorManager()->clearErrors();
}

TEST_F(OBJ_NodeTest, RotationAndScaleSetters)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    geo1->setFloat("scale", 2, 0, 0);
    geo1->setScale(0, UT_Vector3(4, 6, 8));
    EXPECT_FLOAT_EQ(geo1->evalFloat("s", 0, 0), 2);
    EXPECT_FLOAT_EQ(geo1->evalFloat("s", 2, 0), 4);
    // A uniform scale of 0 cannot be divided out (the quotient would be no
    // number): the scale is then stored as given.
    geo1->setFloat("scale", 0, 0, 0);
    geo1->setScale(0, UT_Vector3(4, 6, 8));
    EXPECT_FLOAT_EQ(geo1->evalFloat("s", 0, 0), 4);
    EXPECT_FLOAT_EQ(geo1->evalFloat("s", 1, 0), 6);
    geo1->setRotation(0, UT_Vector3(10, 20, 30));
    float rx, ry, rz;
    geo1->getRotationAngles(0, rx, ry, rz);
    EXPECT_FLOAT_EQ(rx, 10);
    EXPECT_FLOAT_EQ(ry, 20);
    EXPECT_FLOAT_EQ(rz, 30);
}

// A chain of parented objects far deeper than the stack could hold in
// nested cooks: each object cooks once per time, however many descendants
// ask for it, the world transforms add up along the chain, and a change at
// the top reaches the bottom.
TEST_F(OBJ_NodeTest, DeepParentChainCooksOncePerTime)
{
    const int n = 20000;
    std::vector<OBJ_Node *> chain;
    chain.reserve(n);
    for (int i = 0; i < n; i++) {
        OBJ_Node *o = make("null", ("n" + std::to_string(i)).c_str());
        ASSERT_NE(o, nullptr);
        o->setFloat("t", 1.0f, 0, 0.0f);
        if (i > 0)
            o->setInput(0, chain.back());
        chain.push_back(o);
    }
    // The top moves with time, so the whole chain does.
    chain[0]->setString(UT_String("$T"), "t", 1, 0.0f);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        std::vector<int> before;
        for (OBJ_Node *o : chain)
            before.push_back(o->getCookCount());
        OP_Context ctx(t);
        const UT_DMatrix4 &w = chain.back()->getWorldTransform(ctx);
        EXPECT_NEAR(w(3, 0), n, 1e-3);
        EXPECT_NEAR(w(3, 1), t, 1e-5);
        // Every object asked once more at the same time: nothing cooks.
        for (OBJ_Node *o : chain)
            o->getWorldTransform(ctx);
        int extra = 0;
        for (int i = 0; i < n; i++)
            extra += chain[i]->getCookCount() - before[i] - 1;
        EXPECT_EQ(extra, 0);
    }
    EXPECT_TRUE(chain.back()->dependsOn(chain[0], 1));
    EXPECT_FALSE(chain[0]->dependsOn(chain.back(), 1));
    // A change at the top reaches the bottom of the chain.
    unsigned version = chain.back()->getChangeVersion();
    chain[0]->setFloat("t", 2.0f, 0, 0.0f);
    EXPECT_GT(chain.back()->getChangeVersion(), version);
    OP_Context ctx(1.0f);
    EXPECT_NEAR(chain.back()->getWorldTransform(ctx)(3, 0), n + 1, 1e-3);
}

// Objects that look at one another in a long chain cook their targets
// nested in their own cooks: past the stated depth the cook fails with an
// error instead of running out of stack, and the chain is whole again once
// the targets are cooked.
TEST_F(OBJ_NodeTest, LookAtChainStopsAtTheCookDepth)
{
    const int n = 1500;
    std::vector<OBJ_Node *> chain;
    for (int i = 0; i < n; i++) {
        OBJ_Node *o = make("null", ("l" + std::to_string(i)).c_str());
        ASSERT_NE(o, nullptr);
        if (i > 0)
            o->setString(UT_String(("l" + std::to_string(i - 1)).c_str()),
                         "lookat", 0, 0);
        chain.push_back(o);
    }
    OP_Context ctx(0);
    chain.back()->cook(ctx);
    int failed = 0;
    for (OBJ_Node *o : chain) {
        UT_String text;
        o->getErrorManager().getErrorMessages(text);
        if (text.buffer() && std::string(text.buffer()).find("nested") !=
                                 std::string::npos)
            failed++;
    }
    EXPECT_EQ(failed, 1);
}

// The surface operators made inside an object are of the family "SOP": their
// creation scripts are read from the folder of that name.
TEST_F(OBJ_NodeTest, SurfaceOperatorsInsideRunScriptsOfTheSopFolder)
{
    OBJ_Node *geo1 = make("geo", "geo1");
    ASSERT_NE(geo1, nullptr);
    EXPECT_STREQ(geo1->getChildFamilyName(), "SOP");

    kvtest::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("SOP").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(dir.file("SOP/null.cmd"),
                                  "opname $arg1 scripted\n"));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(SYSchangeDir(dir.path().c_str()), 0);
    OP_Node *sop = geo1->createNode("null", "null1");
    ASSERT_NE(sop, nullptr);
    sop->runCreationScript();
    EXPECT_EQ(SYSchangeDir(old), 0);
    EXPECT_EQ(geo1->findChild("null1"), nullptr);
    EXPECT_EQ(geo1->findChild("scripted"), sop);
}
