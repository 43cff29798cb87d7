// The Handle operator on a small skeleton: one bone, a handle at its tip
// and a target object a quarter turn away.
#include <cmath>
#include <sstream>

#include "chop/CHOP_Handle.h"
#include "chop/CHOP_HandleSolver.h"
#include "math/UT_TransformOrder.h"
#include "obj/OBJ_Node.h"
#include "kin/KIN_Chain.h"
#include "op/OP_Network.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "util/UT_String.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_HandleTest : public kvtest::ChopOpFixture {
protected:
    void objects(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in("opcf /obj\n" + lines);
        std::string line;
        while (std::getline(in, line))
            director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << lines;
    }
    // bone1 (length 1, rest 0) with handle1 at its tip pulling toward goal
    // at (0, 1, 0): 90 degrees from the bone's axis.
    void skeleton(float weight = 1)
    {
        objects("opadd bone bone1\nopparm bone1 length 1\n"
                "opadd null goal\nopparm goal t 0 1 0\n"
                "opadd handle handle1\nopwire bone1 -0 handle1\n"
                "opparm handle1 target goal t 0 0 -1 weight " +
                std::to_string(weight));
        run("opadd handle h1\nopparm h1 source bone1 init -100 iterations 1 delta 2");
    }
    // The direction of bone1's axis from the channels.
    UT_Vector3 axis(const CL_Clip *clip)
    {
        UT_Vector3 r(samples(clip, "bone1:rx")[0], samples(clip, "bone1:ry")[0],
                     samples(clip, "bone1:rz")[0]);
        KIN_Chain c;
        c.setBoneCount(1);
        c.setBone(0, 1, r, 1, 0);
        UT_Vector3 tip;
        c.getEndPosition(tip);
        return tip;
    }
};

double angleBetween(const UT_Vector3 &a, const UT_Vector3 &b)
{
    double c = a.dot(b) / (a.length() * b.length());
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 57.29577951308232;
}

} // namespace

TEST_F(CHOP_HandleTest, ParameterLayout)
{
    kvtest::expectChopLayout("handle", {8, 8},
        {{"source", PRM_WORD_STRING, 1, "", nullptr},
         {"grab_source", PRM_WORD_BUTTON, 1, nullptr, nullptr},
         {"fixed", PRM_WORD_STRING, 1, "", nullptr},
         {"grab_fixed", PRM_WORD_BUTTON, 1, nullptr, nullptr},
         {"iterations", PRM_WORD_INT, 1, "1", ""},
         {"init", PRM_WORD_FLOAT, 1, "0", ""},
         {"preroll", PRM_WORD_INT, 1, "20", ""},
         {"delta", PRM_WORD_FLOAT, 1, "2", ""},
         {"single", PRM_WORD_TOGGLE, 1, "1", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

// Source and Fixed offer the exposed bones of /obj in a toggle menu (a pick
// adds a name to the pattern); the grab buttons write the picked bones,
// each followed by a space, and an empty text when none is picked.
TEST_F(CHOP_HandleTest, BoneMenusAndGrabButtons)
{
    objects("opadd bone bone1\nopadd bone bone2\nopadd bone bone3\nopadd null goal");
    run("opadd handle h1");
    OP_Network *obj = director->getManager(OP_MANAGER_OBJECTS);
    obj->findChild("bone3")->setExposed(0);
    CHOP_Node *h = node("h1");
    PRM_Template *t = CHOPNET_Node::getChildTable()->getOperatorType("handle")->getTemplates();
    auto at = [&](const char *token) -> PRM_Template & {
        int i = 0;
        while (t[i].getToken() && std::string(t[i].getToken()) != token)
            i++;
        return t[i];
    };
    struct Case {
        const char *menu, *button;
    } cases[] = {{"source", "grab_source"}, {"fixed", "grab_fixed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        PRM_ChoiceList *menu = at(c.menu).getChoiceListPtr();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getType(), 2);
        PRM_Name *items = nullptr;
        menu->getChoiceNames(items, h);
        ASSERT_NE(items, nullptr);
        std::vector<std::string> shown;
        for (int i = 0; items[i].getToken(); i++)
            shown.push_back(std::string(items[i].getToken()) + "|" + items[i].getLabel());
        EXPECT_EQ(shown, (std::vector<std::string>{"bone1|bone1", "bone2|bone2"}));

        UT_String text;
        const PRM_Callback grab = at(c.button).getCallback();
        ASSERT_NE(grab, nullptr);
        for (OP_Node *n : {obj->findChild("bone1"), obj->findChild("bone2"),
                           obj->findChild("bone3"), obj->findChild("goal")})
            n->setPicked(0);
        EXPECT_EQ(grab(h, 0, 0), 1);
        h->evalString(text, c.menu, 0, 0.0f);
        EXPECT_STREQ(text.buffer() ? text.buffer() : "", "");
        for (const char *picked : {"bone1", "bone3", "goal"})
            obj->findChild(picked)->setPicked(1);
        grab(h, 0, 0);
        h->evalString(text, c.menu, 0, 0.0f);
        EXPECT_STREQ(text.buffer(), "bone1 bone3 ");
    }
}

// Source "bone1 goal bone2 bone1": the null is skipped; the second listing
// of bone1 gets a joint and three channels of its own, their names made
// unique by the clip (a digit after the whole name). bone2, an output of
// bone1, becomes the child of the first joint of bone1 only: linking it
// under the second as well would leave one joint in two parents' lists,
// solved twice in every pass and framed by whichever parent came last.
TEST_F(CHOP_HandleTest, ABoneListedTwiceGetsAJointOfItsOwn)
{
    skeleton();
    objects("opadd bone bone2\nopwire bone1 -0 bone2");
    run("opparm h1 source 'bone1 goal bone2 bone1'");
    const CL_Clip *clip = cook("h1", 1.0f / 60);
    ASSERT_NE(clip, nullptr) << errors("h1");
    EXPECT_EQ(names(clip),
              (std::vector<std::string>{"bone1:rx", "bone1:ry", "bone1:rz", "bone2:rx",
                                        "bone2:ry", "bone2:rz", "bone1:rx1", "bone1:ry1",
                                        "bone1:rz1"}));
    const auto &joints = static_cast<CHOP_Handle *>(node("h1"))->getJoints();
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_EQ(joints[1]->parent, joints[0].get());
    EXPECT_EQ(joints[0]->children, std::vector<CHOP_HandleJoint *>{joints[1].get()});
    EXPECT_EQ(joints[2]->parent, nullptr);
    EXPECT_TRUE(joints[2]->children.empty());
}

// The first cook resets without a limit on the change; later cooks turn the
// bone's axis by at most Max Angle Change.
TEST_F(CHOP_HandleTest, MaxAngleChangePerPass)
{
    skeleton();
    const UT_Vector3 goal(0, 1, 0);
    const CL_Clip *clip = cook("h1", 1.0f / 60);
    ASSERT_NE(clip, nullptr) << errors("h1");
    EXPECT_LT(angleBetween(axis(clip), goal), 0.05);

    // Move the goal a quarter turn away: each cook turns at most 2 degrees.
    objects("opparm goal t 1 0 0");
    UT_Vector3 before = axis(clip);
    for (int k = 2; k < 6; ++k) {
        SCOPED_TRACE(k);
        clip = cook("h1", k / 60.0f);
        ASSERT_NE(clip, nullptr);
        UT_Vector3 now = axis(clip);
        EXPECT_NEAR(angleBetween(before, now), 2.0, 1e-3);
        before = now;
    }
    // Cooking at Init Frame resets to the Rest Angles and solves freely.
    run("opparm h1 init 0.1");
    clip = cook("h1", 0.1f);
    EXPECT_LT(angleBetween(axis(clip), UT_Vector3(1, 0, 0)), 0.05);
}

// A range cook of any Handle node makes the next Single Frame cook of
// every Handle node a reset: Rest Angles, Preroll and no limit per pass.
TEST_F(CHOP_HandleTest, ARangeCookResetsTheNextSingleFrameCook)
{
    skeleton();
    ASSERT_NE(cook("h1", 1.0f / 60), nullptr);
    objects("opparm goal t 1 0 0");
    const CL_Clip *clip = cook("h1", 2.0f / 60);
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(angleBetween(axis(clip), UT_Vector3(1, 0, 0)), 80);

    run("opadd handle h2\nopparm h2 source bone1 single off relative abs end 0");
    testing::internal::CaptureStderr();
    ASSERT_NE(cook("h2", 0), nullptr) << errors("h2");
    testing::internal::GetCapturedStderr();
    clip = cook("h1", 3.0f / 60);
    ASSERT_NE(clip, nullptr);
    EXPECT_LT(angleBetween(axis(clip), UT_Vector3(1, 0, 0)), 0.05);
}

// Weights all 0: nothing turns.
TEST_F(CHOP_HandleTest, ZeroWeightTurnsNothing)
{
    skeleton(0);
    const CL_Clip *clip = cook("h1", 1.0f / 60);
    ASSERT_NE(clip, nullptr);
    EXPECT_LT(angleBetween(axis(clip), UT_Vector3(0, 0, -1)), 1e-4);
}

// Range mode: Start after End gives the range from End to Start; every
// sample is solved from the rest pose on.
// The fixed joints end at their Rest Angles turned by the mean of how far
// the passes turned them, as quaternions. A rotation's quaternion taken from
// its matrix has either sign: a turn past 120 degrees (matrix trace below 0)
// comes out with its largest axis component positive, a smaller one with w
// positive, so turns of -121 and -119 degrees about X give nearly opposite
// quaternions. Summed as they come, they would cancel to a small remainder
// that points anywhere (here a turn of +60 degrees about X), throwing both
// bones far from where the passes left them; each quaternion is therefore
// brought to the sign of the first before the mean. Expected by hand: the
// mean of turns a and b about one axis, same signs, is the turn (a + b) / 2.
TEST_F(CHOP_HandleTest, FixedJointsShareTheMeanTurnWhateverTheQuaternionSigns)
{
    objects("opadd bone fa\nopadd bone fb\n");
    auto *fa = dynamic_cast<OBJ_Node *>(director->findNode("/obj/fa"));
    auto *fb = dynamic_cast<OBJ_Node *>(director->findNode("/obj/fb"));
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    const struct {
        const char *what;
        float a[3], b[3], rest[3];
        float mean[3]; // the common rotation expected, as ZYX angles
    } cases[] = {
        {"small turns about X", {-10, 0, 0}, {-20, 0, 0}, {0, 0, 0}, {-15, 0, 0}},
        {"turns either side of 120 degrees", {-121, 0, 0}, {-119, 0, 0}, {0, 0, 0},
         {-120, 0, 0}},
        {"the same about Y", {0, 121, 0}, {0, 119, 0}, {0, 0, 0}, {0, 120, 0}},
        {"from a rest pose of its own", {0, 0, 130}, {0, 0, 130}, {0, 0, 130}, {0, 0, 0}},
    };
    const UT_TransformOrder zyx(UT_TransformOrder::SRT, UT_TransformOrder::ZYX);
    auto rot = [&](const float *d) {
        UT_Matrix3 m;
        m.identity();
        const double k = M_PI / 180.0;
        m.rotate(float(d[0] * k), float(d[1] * k), float(d[2] * k), zyx);
        return m;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream parms;
        parms << "opparm fa R " << c.rest[0] << ' ' << c.rest[1] << ' ' << c.rest[2]
              << "\nopparm fb R " << c.rest[0] << ' ' << c.rest[1] << ' ' << c.rest[2] << "\n";
        objects(parms.str());
        CHOP_HandleJoint ja, jb;
        ja.fixed = jb.fixed = 1;
        ja.bone = fa;
        jb.bone = fb;
        ja.rx = c.a[0], ja.ry = c.a[1], ja.rz = c.a[2];
        jb.rx = c.b[0], jb.ry = c.b[1], jb.rz = c.b[2];
        CHOPcorrectFixed({&ja, &jb}, 0.0f);
        // Rest x mean turn (rows times matrices), compared as matrices: the
        // angles of one rotation are not unique.
        const UT_Matrix3 want = rot(c.rest) * rot(c.mean);
        for (CHOP_HandleJoint *j : {&ja, &jb}) {
            const float got[3] = {j->rx, j->ry, j->rz};
            const UT_Matrix3 m = rot(got);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(m(r, k), want(r, k), 1e-4) << r << ',' << k;
        }
    }
}

TEST_F(CHOP_HandleTest, RangeMode)
{
    skeleton();
    run("opparm h1 single off relative abs start 0.5 end 0 rate 10");
    testing::internal::CaptureStderr();
    const CL_Clip *clip = cook("h1", 0);
    const std::string shown = testing::internal::GetCapturedStderr();
    ASSERT_NE(clip, nullptr) << errors("h1");
    EXPECT_EQ(clip->getTrackLength(), 6);
    // Every frame of the range is shown as it is solved.
    std::string frames;
    for (int i = 0; i < 6; i++)
        frames += "Frame: " + std::to_string(i) + "/6 \n\r";
    EXPECT_EQ(shown, frames);
    EXPECT_EQ(names(clip), (std::vector<std::string>{"bone1:rx", "bone1:ry", "bone1:rz"}));
    // The first sample solves freely (preroll); the goal is reached.
    UT_Vector3 r(samples(clip, "bone1:rx")[5], samples(clip, "bone1:ry")[5],
                 samples(clip, "bone1:rz")[5]);
    KIN_Chain c;
    c.setBoneCount(1);
    c.setBone(0, 1, r, 1, 0);
    UT_Vector3 tip;
    c.getEndPosition(tip);
    EXPECT_LT(angleBetween(tip, UT_Vector3(0, 1, 0)), 0.05);
}

// One pass over a three-joint skeleton against the Python transcription of
// the solver (tests/chop/handle_ref.py): angles within 1e-3 degrees.
TEST_F(CHOP_HandleTest, OnePassMatchesTranscription)
{
    if (kvtest::runCommand("/usr/bin/python3 -c 'import numpy, scipy' 2>/dev/null") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is not available";
    struct Handle {
        const char *bone;
        float pos[3], goal[3], weight, falloff;
        int twist;
        // An angle limit of the handle's joint (axis -1: none), and a
        // handle without a target, which only carries its limit.
        int limitAxis = -1;
        float lo = 0, hi = 0;
        bool noTarget = false;
    };
    struct Case {
        const char *what;
        std::vector<Handle> handles;
        // The Fixed pattern: the fixed bones end at their rest angles (all
        // 0 here) turned by the mean of the turns the pass gave them.
        const char *fixed = "";
        // Max Angle Change of a second frame solved from the first one's
        // pose (0: one frame only).
        float delta = 0;
    };
    const Case cases[] = {
        {"falloff 0.5 halves the pull per level", {{"bone3", {0, 0, -1}, {1, 1, -1}, 1, 0.5f, 0}}},
        {"full falloff, two handles, one twist-only",
         {{"bone2", {0, 0.5f, -1}, {0, 2, -1}, 0.5f, 1, 1},
          {"bone3", {0, 0, -1}, {-1, 0.5f, -2}, 1, 1, 0}}},
        {"zero weights turn nothing", {{"bone3", {0, 0, -1}, {1, 1, -1}, 0, 1, 0}}},
        {"two fixed bones share the mean of their turns",
         {{"bone1", {0, 0, -1}, {0.6f, 0.3f, -1}, 1, 1, 0},
          {"bone3", {0, 0, -1}, {-0.5f, 0.8f, -2.5f}, 1, 1, 0}},
         "bone1 bone3"},
        {"X limit holds the root back",
         {{"bone1", {0, 0, -1}, {0, 1, -1}, 1, 1, 0, 0, -10, 20}}},
        {"Y limit, given in reverse",
         {{"bone1", {0, 0, -1}, {1, 0.2f, -1}, 1, 1, 0, 1, 15, -5}}},
        {"Z limit clamps the extracted angle",
         {{"bone1", {0, 0.5f, -1}, {0.5f, 0.2f, -2}, 1, 1, 1, 2, -3, 4}}},
        {"a handle without a target still limits its joint",
         {{"bone1", {0, 0, -1}, {0, 1, -1}, 1, 1, 0},
          {"bone1", {0, 0, -1}, {0, 0, 0}, 1, 1, 0, 0, -5, 5, true}}},
        {"a second frame turns each axis by Max Angle Change at most",
         {{"bone3", {0, 0, -1}, {1.5f, 1, -1}, 1, 0.8f, 0}}, "", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string lines = "opadd bone bone1\nopadd bone bone2\nopadd bone bone3\n"
                            "opwire bone1 -0 bone2\nopwire bone2 -0 bone3\n"
                            "opparm bone2 t 0 0 -1\nopparm bone3 t 0 0 -1\n";
        std::ostringstream ref;
        ref << "J bone1 - 0 0 0 0 0 0\nJ bone2 bone1 0 0 -1 0 0 0\n"
               "J bone3 bone2 0 0 -1 0 0 0\n";
        int h = 0;
        for (const Handle &hd : c.handles) {
            const std::string hn = "handle" + std::to_string(h), gn = "goal" + std::to_string(h);
            ++h;
            std::ostringstream o;
            o << "opadd null " << gn << "\nopparm " << gn << " t " << hd.goal[0] << ' '
              << hd.goal[1] << ' ' << hd.goal[2] << "\nopadd handle " << hn << "\nopwire "
              << hd.bone << " -0 " << hn << "\nopparm " << hn
              << (hd.noTarget ? std::string() : " target " + gn) << " t " << hd.pos[0] << ' '
              << hd.pos[1] << ' ' << hd.pos[2] << " weight " << hd.weight << " falloff "
              << hd.falloff << " twistonly " << hd.twist << "\n";
            if (hd.limitAxis >= 0) {
                const char *xyz[3] = {"x", "y", "z"};
                o << "opparm " << hn << " dor" << xyz[hd.limitAxis] << "limit 1 lr"
                  << xyz[hd.limitAxis] << ' ' << hd.lo << ' ' << hd.hi << "\n";
                ref << "L " << hd.bone << ' ' << hd.limitAxis << ' ' << hd.lo << ' ' << hd.hi
                    << "\n";
            }
            lines += o.str();
            if (!hd.noTarget)
                ref << "H " << hd.bone << ' ' << hd.pos[0] << ' ' << hd.pos[1] << ' '
                    << hd.pos[2] << ' ' << hd.goal[0] << ' ' << hd.goal[1] << ' ' << hd.goal[2]
                    << ' ' << hd.weight << ' ' << hd.falloff << ' ' << hd.twist << "\n";
        }
        ref << "P 1 360\n";
        if (c.delta > 0)
            ref << "P 1 " << c.delta << "\n";
        std::istringstream fixedBones(c.fixed);
        for (std::string b; fixedBones >> b;)
            ref << "F " << b << " 0 0 0\n";
        objects(lines);
        run("opadd handle h1\nopparm h1 source 'bone1 bone2 bone3' iterations 1 preroll 0");
        run(std::string("opparm h1 fixed '") + c.fixed + "'");
        CHOPresetHandleState();
        const CL_Clip *clip = cook("h1", 1.0f / 60);
        ASSERT_NE(clip, nullptr) << errors("h1");
        if (c.delta > 0) {
            run("opparm h1 delta " + std::to_string(c.delta));
            clip = cook("h1", 2.0f / 60);
            ASSERT_NE(clip, nullptr) << errors("h1");
        }
        kvtest::ScratchDir dir2;
        const std::string in = dir2.file("in.txt");
        ASSERT_TRUE(kvtest::writeFile(in, ref.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                         "/tests/chop/handle_ref.py < " + in,
                                     &out),
                  0);
        std::istringstream lines2(out);
        std::string name;
        float a[3];
        int got = 0;
        while (lines2 >> name >> a[0] >> a[1] >> a[2]) {
            SCOPED_TRACE(name);
            for (int i = 0; i < 3; ++i) {
                const char *axis = i == 0 ? ":rx" : i == 1 ? ":ry" : ":rz";
                EXPECT_NEAR(samples(clip, (name + axis).c_str())[0], a[i], 1e-3);
            }
            ++got;
        }
        EXPECT_EQ(got, 3);
        // The next case builds its own objects.
        std::ostringstream sink;
        director->getCommandManager()->execute(
            "oprm /obj/bone1 /obj/bone2 /obj/bone3 /obj/handle0 /obj/handle1 /obj/goal0 "
            "/obj/goal1 /ch/ch1/h1",
            0, &sink, &sink, 1);
    }
}

// The node follows its targets without a change of time: moving a target
// (by its own transform or its parent's) or naming another target in the
// handle makes the next request cook again. One bone at the origin, its
// handle at the tip (0, 0, -1) with falloff 1, so one free pass aims the
// bone's axis straight at the target. Angles by hand, rows times matrices:
// a turn by a about X takes (0, 0, -1) to (0, sin a, -cos a), one by b about
// Y to (-sin b, 0, -cos b); from the rest pose the goal at (0, 1, -1) gives
// rx 45, (0, -1, -1) gives rx -45 and (1, 0, -1) gives ry -45. Single Frame
// turns from the last pose by the shortest arc, which may add a roll: there
// only the axis is checked.
TEST_F(CHOP_HandleTest, FollowsAChangeOfTheTarget)
{
    struct Case {
        const char *what;
        const char *change;
        UT_Vector3 goal;
        float rx, ry;
    };
    const Case cases[] = {
        {"the target moves", "opparm goal t 0 -2 -1", UT_Vector3(0, -1, -1), -45, 0},
        {"the target's parent moves", "opparm carrier t 0 -1 0", UT_Vector3(0, -1, -1), -45, 0},
        {"the handle names another target", "opparm handle1 target other", UT_Vector3(1, 0, -1),
         0, -45},
    };
    // Range mode solves every cook from the rest pose; Single Frame with no
    // limit per pass re-aims in one pass from the last pose.
    struct Mode {
        const char *parms;
        bool fromRest;
    };
    const Mode modes[] = {{"single off relative abs start 0 end 0", true},
                          {"single on iterations 1 delta 360 init -100", false}};
    for (const Mode &mode : modes)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(mode.parms) + ": " + c.what);
            objects("opadd bone bone1\nopparm bone1 length 1\n"
                    "opadd null carrier\nopparm carrier t 0 1 0\n"
                    "opadd null goal\nopwire carrier -0 goal\nopparm goal t 0 0 -1\n"
                    "opadd null other\nopparm other t 1 0 -1\n"
                    "opadd handle handle1\nopwire bone1 -0 handle1\n"
                    "opparm handle1 target goal t 0 0 -1 falloff 1");
            run(std::string("opadd handle h1\nopparm h1 source bone1 ") + mode.parms);
            CHOPresetHandleState();
            testing::internal::CaptureStderr();
            const CL_Clip *clip = cook("h1", 1.0f / 60);
            ASSERT_NE(clip, nullptr) << errors("h1");
            EXPECT_NEAR(samples(clip, "bone1:rx")[0], 45, 1e-3);
            EXPECT_NEAR(samples(clip, "bone1:ry")[0], 0, 1e-3);
            EXPECT_NEAR(samples(clip, "bone1:rz")[0], 0, 1e-3);
            objects(c.change);
            clip = cook("h1", 1.0f / 60);
            testing::internal::GetCapturedStderr();
            ASSERT_NE(clip, nullptr) << errors("h1");
            EXPECT_LT(angleBetween(axis(clip), c.goal), 1e-2);
            if (mode.fromRest) {
                EXPECT_NEAR(samples(clip, "bone1:rx")[0], c.rx, 1e-3);
                EXPECT_NEAR(samples(clip, "bone1:ry")[0], c.ry, 1e-3);
                EXPECT_NEAR(samples(clip, "bone1:rz")[0], 0, 1e-3);
            }
            std::ostringstream sink;
            director->getCommandManager()->execute(
                "oprm /obj/bone1 /obj/handle1 /obj/goal /obj/carrier /obj/other /ch/ch1/h1", 0,
                &sink, &sink, 1);
        }
}

// The input only gives the range of relative Start and End. Worked by hand
// at the handle's 10 samples a second: an input of 5 samples from sample
// 20 at 20 a second covers 1 .. 1.2 s, samples 10 .. 12 here; absolute
// 0.5 .. 0 s stay samples 0 .. 5 whether the input is connected or not.
TEST_F(CHOP_HandleTest, OnlyRelativeRangesFollowTheInput)
{
    skeleton();
    source("in", {"v"}, {std::vector<float>(5, 0.0f)}, 20, 20);
    struct Case {
        const char *name;
        const char *parms;
        bool wired;
        float start;
        int length;
    } cases[] = {
        {"absolute alone", "relative abs start 0.5 end 0", false, 0, 6},
        {"absolute with the input", "relative abs start 0.5 end 0", true, 0, 6},
        {"relative to the input", "relative rel start 0 end 0", true, 10, 3},
        {"relative, 0.1 s inside", "relative rel start 0.1 end -0.1", true, 11, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.wired ? "opwire in -0 h1" : "opunwire h1 0");
        run(std::string("opparm h1 single off rate 10 ") + c.parms);
        testing::internal::CaptureStderr();
        const CL_Clip *clip = cook("h1", 0);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(clip, nullptr) << errors("h1");
        EXPECT_FLOAT_EQ(clip->getStart(), c.start);
        EXPECT_EQ(clip->getTrackLength(), c.length);
    }
}

// A sample rate within 0.00001 of 0 stops the cook with its error; the
// channels take Extend Left and Right, and the default only when either
// is Default Value; a Single Frame node follows time, a range node does
// not become time dependent through a time-dependent input.
TEST_F(CHOP_HandleTest, RateErrorExtendsAndTimeDependence)
{
    skeleton();
    run("opparm h1 rate 0.000005");
    EXPECT_EQ(cook("h1", 0), nullptr);
    EXPECT_NE(errors("h1").find("Sample rate is zero."), std::string::npos) << errors("h1");

    struct Extend {
        const char *left, *right;
        int wantLeft, wantRight;
        float wantDefault;
    } extends[] = {
        {"default", "hold", 4, 0, 3},
        {"hold", "default", 0, 4, 3},
        {"slope", "cycle", 1, 2, 0},
    };
    for (const Extend &c : extends) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        run(std::string("opparm h1 rate 60 defval 3 left ") + c.left + " right " + c.right);
        const CL_Clip *clip = cook("h1", 1.0f / 60);
        ASSERT_NE(clip, nullptr) << errors("h1");
        ASSERT_EQ(clip->getNumTracks(), 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(clip->getTrack(i)->getLeftExtend(), c.wantLeft);
            EXPECT_EQ(clip->getTrack(i)->getRightExtend(), c.wantRight);
            EXPECT_FLOAT_EQ(clip->getTrack(i)->getDefault(), c.wantDefault);
        }
    }

    // A performance monitor follows time; wired in, it anchors nothing of
    // an absolute range and must not make the range node follow time.
    run("opadd perform p\nopwire p -0 h1");
    ASSERT_NE(cook("p"), nullptr) << errors("p");
    ASSERT_TRUE(node("p")->flags().timeDependent);
    struct Mode {
        const char *parms;
        bool timeDependent;
    } modes[] = {{"single off relative abs start 0 end 0.1 rate 10", false},
                 {"single on", true}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.parms);
        run(std::string("opparm h1 ") + m.parms);
        testing::internal::CaptureStderr();
        const CL_Clip *clip = cook("h1", 0);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(clip, nullptr) << errors("h1");
        EXPECT_EQ(node("h1")->flags().timeDependent != 0, m.timeDependent);
    }
}
