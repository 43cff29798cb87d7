// Bone and handle objects, and the commands objparent and bonemoveend.
#include "obj/OBJ_Bone.h"

#include <cmath>

#include "tests/obj/ObjTestFixture.h"

#include "op/OP_Director.h"

namespace {

class BoneFixture : public ObjFixture {
protected:
    void SetUp() override
    {
        ObjFixture::SetUp();
        mgr().setOutputStream(&myOut);
        mgr().setErrorStream(&myErr);
    }
    void TearDown() override
    {
        mgr().setOutputStream(nullptr);
        mgr().setErrorStream(nullptr);
        ObjFixture::TearDown();
    }
    CMD_Manager &mgr() { return *director->getCommandManager(); }
    // Runs a line and answers its output and error text.
    std::pair<std::string, std::string> run(const char *line)
    {
        myOut.str("");
        myErr.str("");
        mgr().execute(line);
        return {myOut.str(), myErr.str()};
    }
    OBJ_Bone *bone(const char *name)
    {
        return dynamic_cast<OBJ_Bone *>(make("bone", name));
    }
    static UT_Vector3 rest(OBJ_Node *n)
    {
        return UT_Vector3(n->evalFloat("R", 0, 0.0f), n->evalFloat("R", 1, 0.0f),
                          n->evalFloat("R", 2, 0.0f));
    }
    std::ostringstream myOut, myErr;
};

} // namespace

TEST_F(BoneFixture, TypeMasksAndClasses)
{
    struct Case {
        const char *type;
        int mask;
    };
    const Case cases[] = {{"bone", 34}, {"handle", 66}, {"null", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        OBJ_Node *n = make(c.type, (std::string(c.type) + "1").c_str());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getObjectType(), c.mask);
    }
    EXPECT_NE(dynamic_cast<OBJ_Bone *>(objects->findChild("bone1")), nullptr);
    EXPECT_NE(dynamic_cast<OBJ_Handle *>(objects->findChild("handle1")), nullptr);
}

// Tip and re-aiming of a single bone at the world origin.
TEST_F(BoneFixture, TipAndReaim)
{
    struct Case {
        const char *what;
        const char *frame;
        UT_Vector3 aim;
        float length;
        UT_Vector3 restAngles; // z kept at 7
        int answer;
    };
    const Case cases[] = {
        {"up", "world", UT_Vector3(0, 3, 0), 3, UT_Vector3(90, 0, 7), 1},
        {"behind its origin", nullptr, UT_Vector3(0, 0, 4), 4, UT_Vector3(180, 0, 7), 1},
        // atan2(0, -0) is 180 degrees.
        {"along x", "parent", UT_Vector3(5, 0, 0), 5, UT_Vector3(180, -90, 7), 1},
        {"capital Parent is refused", "Parent", UT_Vector3(0, 3, 0), 2, UT_Vector3(0, 0, 7), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_Bone *b = bone("b");
        ASSERT_NE(b, nullptr);
        b->setFloat("length", 2, 0, 0.0f);
        b->setFloat("R", 7, 2, 0.0f);
        UT_Vector3 tip(9, 9, 9);
        if (c.answer) {
            b->setFloat("R", 0, 2, 0.0f);
            EXPECT_EQ(b->getChainEndPosition(c.frame, tip, 0), 1);
            EXPECT_NEAR(tip[0], 0, 1e-6);
            EXPECT_NEAR(tip[1], 0, 1e-6);
            EXPECT_NEAR(tip[2], -2, 1e-6);
            b->setFloat("R", 7, 2, 0.0f);
        } else {
            EXPECT_EQ(b->getChainEndPosition(c.frame, tip, 0), 0);
            EXPECT_FLOAT_EQ(tip[0], 9);
        }
        EXPECT_EQ(b->moveChainEnd(c.frame, c.aim, 0), c.answer);
        EXPECT_NEAR(b->evalFloat("length", 0, 0.0f), c.length, 1e-5);
        UT_Vector3 r = rest(b);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[i], c.restAngles[i], 1e-4) << i;
        if (c.answer) {
            // The re-aimed tip lands on the target.
            b->setFloat("R", 0, 2, 0.0f);
            b->getChainEndPosition(c.frame, tip, 0);
            EXPECT_LT((tip - c.aim).length(), 1e-5);
        }
        objects->destroyNode(b);
    }
}

// The tip walks the rest angles of a chain of bones, under a moved parent.
TEST_F(BoneFixture, ChainTipUnderParents)
{
    OBJ_Node *top = make("null", "top");
    setVec(top, "t", 1, 2, 3);
    OBJ_Bone *b1 = bone("bone1");
    OBJ_Bone *b2 = bone("bone2");
    b1->setInput(0, top);
    b2->setInput(0, b1);
    b1->setFloat("length", 2, 0, 0.0f);
    b2->setFloat("length", 1, 0, 0.0f);
    b2->setFloat("R", 90, 0, 0.0f);
    UT_Vector3 tip;
    ASSERT_EQ(b2->getChainEndPosition("world", tip, 0), 1);
    // bone2's tip (0, 1, 0) past bone1's (0, 0, -2), moved by (1, 2, 3).
    EXPECT_NEAR(tip[0], 1, 1e-5);
    EXPECT_NEAR(tip[1], 3, 1e-5);
    EXPECT_NEAR(tip[2], 1, 1e-5);
    ASSERT_EQ(b2->getChainEndPosition("parent", tip, 0), 1);
    EXPECT_NEAR(tip[1], 1, 1e-5);
    // Kept: the tip follows the Rest Angles, not the rotation parameters.
    setVec(b2, "r", 0, 45, 0);
    ASSERT_EQ(b2->getChainEndPosition("parent", tip, 0), 1);
    EXPECT_NEAR(tip[1], 1, 1e-5);
    setVec(b2, "r", 0, 0, 0);

    // Re-aim bone2 in the world: its tip lands there.
    const UT_Vector3 goal(2, 2, 0);
    ASSERT_EQ(b2->moveChainEnd("world", goal, 0), 1);
    b2->getChainEndPosition("world", tip, 0);
    EXPECT_LT((tip - goal).length(), 1e-4);

    // A zero scale on the parent is kept as 1e-5 per axis: the ancestors
    // still invert, and the re-aimed tip lands on the goal through a bone
    // 1e5 times longer in its own frame.
    top->setFloat("scale", 0, 0, 0.0f);
    const UT_Vector3 far(5, 5, 5);
    ASSERT_EQ(b2->moveChainEnd("world", far, 0), 1);
    EXPECT_GT(b2->evalFloat("length", 0, 0.0f), 1e5f);
    b2->getChainEndPosition("world", tip, 0);
    EXPECT_LT((tip - far).length(), 1e-3);
    // An aim that is not a number would write non-numbers: nothing changes.
    top->setFloat("scale", 1, 0, 0.0f);
    const float len = b2->evalFloat("length", 0, 0.0f);
    const UT_Vector3 r = rest(b2);
    EXPECT_EQ(b2->moveChainEnd("world", UT_Vector3(std::nanf(""), 0, 0), 0), 0);
    EXPECT_FLOAT_EQ(b2->evalFloat("length", 0, 0.0f), len);
    EXPECT_FLOAT_EQ(rest(b2)[0], r[0]);
}

TEST_F(BoneFixture, ScaleAndRotation)
{
    OBJ_Bone *b = bone("bone1");
    b->setFloat("length", 1.5f, 0, 0.0f);
    b->setScale(0, UT_Vector3(1, 1, 2));
    EXPECT_FLOAT_EQ(b->evalFloat("length", 0, 0.0f), 3);
    b->setScale(0, UT_Vector3(2, 2, 1));
    EXPECT_FLOAT_EQ(b->evalFloat("length", 0, 0.0f), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(b->evalFloat("s", i, 0.0f), 1);
    b->setRotation(0, UT_Vector3(10, 20, 30));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(b->evalFloat("R", i, 0.0f), 10.0f * (i + 1));
        EXPECT_FLOAT_EQ(b->evalFloat("r", i, 0.0f), 10.0f * (i + 1));
    }
}

TEST_F(BoneFixture, HandleTarget)
{
    auto *h = dynamic_cast<OBJ_Handle *>(make("handle", "handle1"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getTarget(), nullptr);
    EXPECT_EQ(h->nExtraInputs(), 0);
    OBJ_Node *geo = make("geo", "geo1");
    h->setString(UT_String("geo1"), "target", 0, 0.0f);
    EXPECT_EQ(h->getTarget(), geo);
    // Outside a cook a data dependency is not recorded.
    EXPECT_EQ(h->findExtraInput(geo), nullptr);
    // In the handle's cook the found target becomes a data input, so the
    // handle cooks again when the target changes.
    h->flags().cooking = 1;
    EXPECT_EQ(h->getTarget(), geo);
    ASSERT_NE(h->findExtraInput(geo), nullptr);
    EXPECT_TRUE(h->hasExtraInput(geo, OP_DEP_DATA, nullptr));
    const int registered = h->nExtraInputs();
    h->setString(UT_String("nothing"), "target", 0, 0.0f);
    EXPECT_EQ(h->getTarget(), nullptr);
    EXPECT_EQ(h->nExtraInputs(), registered);
    // The handle itself: answered, but no dependency on itself.
    h->setString(UT_String("handle1"), "target", 0, 0.0f);
    EXPECT_EQ(h->getTarget(), h);
    EXPECT_EQ(h->findExtraInput(h), nullptr);
    EXPECT_EQ(h->nExtraInputs(), registered);
    h->flags().cooking = 0;
}

TEST_F(BoneFixture, ObjparentTranscript)
{
    struct Case {
        const char *line, *out, *err;
        int flag;
    };
    const Case cases[] = {
        {"objparent", "objparent off\n", "", 0},
        {"objparent 1x", "", "", 1},
        {"objparent", "objparent on\n", "", 1},
        {"objparent yes", "", "objparent:  Invalid usage\n", 1},
        {"objparent 0", "", "", 0},
        {"objparent on", "", "", 1},
        {"objparent off", "", "", 0},
        {"objparent on off", "", "objparent:  Invalid usage\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto r = run(c.line);
        EXPECT_EQ(r.first, c.out);
        EXPECT_EQ(r.second, c.err);
        EXPECT_EQ(OBJ_Node::getKeepPositionWhenParenting(), c.flag);
    }
}

TEST_F(BoneFixture, BonemoveendTranscript)
{
    OBJ_Bone *b = bone("bone1");
    make("geo", "geo1");
    b->setFloat("length", 2, 0, 0.0f);
    struct Case {
        const char *line, *err;
    };
    const Case cases[] = {
        {"bonemoveend", "No object specified.\nbonemoveend:  Invalid usage\n"},
        {"bonemoveend /obj/bone1", "Invalid object specified : /obj/bone1\n"},
        {"bonemoveend geo1", "Object is not a bone : geo1\n"},
        {"bonemoveend -f local bone1",
         "Invalid option : -f local\nbonemoveend:  Invalid usage\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto r = run(c.line);
        EXPECT_EQ(r.first, "");
        EXPECT_EQ(r.second, c.err);
        EXPECT_FLOAT_EQ(b->evalFloat("length", 0, 0.0f), 2);
    }
    // -y 2 keeps the tip's world x and z.
    b->setFloat("R", 30, 1, 0.0f);
    UT_Vector3 before, after;
    b->getChainEndPosition("world", before, 0);
    auto r = run("bonemoveend -y 2 bone1");
    EXPECT_EQ(r.second, "");
    b->getChainEndPosition("world", after, 0);
    EXPECT_NEAR(after[0], before[0], 1e-5);
    EXPECT_NEAR(after[1], 2, 1e-5);
    EXPECT_NEAR(after[2], before[2], 1e-5);
}

// The command's frame: -f parent reads and writes the tip in the bone's
// parent frame, no -f (and -f world) in the world. Worked by hand for a bone
// of length 2 along -z under a null moved up by 5: its tip is (0, 5, -2) in
// the world and (0, 0, -2) in the parent frame.
TEST_F(BoneFixture, BonemoveendFrames)
{
    OBJ_Node *top = make("null", "top");
    setVec(top, "t", 0, 5, 0);
    OBJ_Bone *b = bone("bone1");
    b->setInput(0, top);
    struct Case {
        const char *line;
        UT_Vector3 world, parent;
    } cases[] = {
        {"bonemoveend -f parent -y 2 bone1", {0, 7, -2}, {0, 2, -2}},
        {"bonemoveend -y 2 bone1", {0, 2, -2}, {0, -3, -2}},
        {"bonemoveend -f world -x 1 -z 0 bone1", {1, 5, 0}, {1, 0, 0}},
        // A value is read as a decimal number: the hexadecimal 0x2 is its
        // leading 0, and a word without digits reads as 0.
        {"bonemoveend -y 0x2 bone1", {0, 0, -2}, {0, -5, -2}},
        {"bonemoveend -f parent -x inf -y 1 bone1", {0, 6, -2}, {0, 1, -2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        b->setFloat("length", 2, 0, 0.0f);
        setVec(b, "R", 0, 0, 0);
        auto r = run(c.line);
        EXPECT_EQ(r.second, "");
        UT_Vector3 w, p;
        ASSERT_EQ(b->getChainEndPosition("world", w, 0), 1);
        ASSERT_EQ(b->getChainEndPosition("parent", p, 0), 1);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(w[i], c.world[i], 1e-4) << i;
            EXPECT_NEAR(p[i], c.parent[i], 1e-4) << i;
        }
    }
}

// Rest angles on all three axes turn the bone in the order Z, Y, X (row
// vectors: tip = (0, 0, -length) Rz Ry Rx); the tip below is numpy's for
// R = (30, 40, 50) and length 2.
TEST_F(BoneFixture, TipTurnsByTheRestAnglesInZYXOrder)
{
    OBJ_Bone *b = bone("probe");
    b->setFloat("length", 2, 0, 0.0f);
    b->setFloat("R", 30, 0, 0.0f);
    b->setFloat("R", 40, 1, 0.0f);
    b->setFloat("R", 50, 2, 0.0f);
    UT_Vector3 tip;
    ASSERT_EQ(b->getChainEndPosition("world", tip, 0), 1);
    EXPECT_NEAR(tip[0], -1.28557522, 1e-5);
    EXPECT_NEAR(tip[1], 0.76604444, 1e-5);
    EXPECT_NEAR(tip[2], -1.3268279, 1e-5);
}
