// The Inverse Kinematics operator in a project: bones added and wired in
// /obj through the command language, a null as End Affector, the operator
// in /ch/ch1; the solved rotations are checked by the Python forward
// kinematics of tests/kin.
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "chop/CHOP_InverseKin.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Detail.h"
#include "ch/CH_Manager.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "prm/PRM_ParmList.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/kin/KinTestFk.h"
#include "tests/op/OpProjectWriter.h"
#include "util/UT_Budget.h"

namespace {

class CHOP_InverseKinTest : public kvtest::ChopOpFixture {
protected:
    // Three bones of lengths 1, 2 and 1.5 (bone1 the root), a null goal.
    void bones()
    {
        std::string lines = "opcf /obj\n"
                            "opadd bone bone1\nopadd bone bone2\nopadd bone bone3\n"
                            "opwire bone1 -0 bone2\nopwire bone2 -0 bone3\n"
                            "opparm bone1 length 1 R 10 0 0\n"
                            "opparm bone2 length 2 R 20 0 0\n"
                            "opparm bone3 length 1.5 R 0 15 0\n"
                            "opadd null goal\n"
                            "opparm goal t 1 1.5 -2\n";
        runAnywhere(lines);
    }
    // Runs command lines one at a time wherever the lines move (they open
    // with "opcf /obj"); each must say nothing on the error stream.
    void runAnywhere(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
            director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "");
    }
    KIN_Chain chainFrom(const CL_Clip *clip, const std::vector<float> &lengths, int sample = 0)
    {
        KIN_Chain c;
        c.setBoneCount(int(lengths.size()));
        for (size_t j = 0; j < lengths.size(); ++j) {
            UT_Vector3 r;
            for (int k = 0; k < 3; ++k)
                r[k] = clip->getTrack(int(3 * j + k))->getData()[sample];
            c.setBone(int(j), lengths[j], r, 1, 0);
        }
        return c;
    }
};

} // namespace

TEST_F(CHOP_InverseKinTest, ParameterLayout)
{
    kvtest::expectChopLayout("inversekin", {8, 7},
        {{"solvertype", PRM_WORD_MENU, 1, "0", "none;rest;capture;inverse;constraint;curve"},
         {"boneroot", PRM_WORD_STRING, 1, "", nullptr},
         {"boneend", PRM_WORD_STRING, 1, "", nullptr},
         {"endaffector", PRM_WORD_STRING, 1, "", nullptr},
         {"twistaffector", PRM_WORD_STRING, 1, "", nullptr},
         {"iktwist", PRM_WORD_ANGLE, 1, "0", ""},
         {"ikdampen", PRM_WORD_FLOAT, 1, "0", ""},
         {"curve", PRM_WORD_STRING, 1, "", nullptr},
         {"single", PRM_WORD_TOGGLE, 1, "1", ""},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "10", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

// "inverse" from a project: the tip of the solved chain lies within 0.001 R
// of the affector.
TEST_F(CHOP_InverseKinTest, InverseReachesTheAffector)
{
    if (!kintest::havePython())
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is not available";
    const std::string path = dir.file("ik.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(
            {{"obj/bone1.init", "type = bone\n"},
             {".start", "opcf /obj\n"
                        "opadd bone bone2\nopadd bone bone3\n"
                        "opwire bone1 -0 bone2\nopwire bone2 -0 bone3\n"
                        "opparm bone1 length 1 R 10 0 0\n"
                        "opparm bone2 length 2 R 20 0 0\n"
                        "opparm bone3 length 1.5 R 0 15 0\n"
                        "opadd null goal\n"
                        "opparm goal t 1 1.5 -2\n"
                        "opcf /ch/ch1\n"
                        "opadd inversekin ik1\n"
                        "opparm ik1 solvertype inverse boneroot bone1 boneend bone3 "
                        "endaffector goal\n"}});
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    auto *ik = dynamic_cast<CHOP_Node *>(director->findNode("/ch/ch1/ik1"));
    ASSERT_NE(ik, nullptr) << err.str() << out.str();
    OP_Context ctx(0);
    const CL_Clip *clip = ik->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 9);
    EXPECT_STREQ(clip->getTrack(0)->getName(), "bone1:rx");
    EXPECT_STREQ(clip->getTrack(8)->getName(), "bone3:rz");
    KIN_Chain solved = chainFrom(clip, {1, 2, 1.5f});
    const auto ref = kintest::referencePoses({&solved});
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_LT(kintest::dist(ref[0].tip, UT_Vector3(1, 1.5f, -2)), 0.001f * 4.5f + 1e-5f);
}

TEST_F(CHOP_InverseKinTest, SolverTypesAndErrors)
{
    bones();
    run("opadd inversekin ik1");
    struct Case {
        const char *what;
        const char *parms;
        int tracks;
        const char *error;  // part of the error text, or ""
        const char *error2; // part of a second error's text, or ""
    };
    const Case cases[] = {
        {"no root bone", "boneroot '' boneend bone3", 0, "No root bone", ""},
        {"no end bone", "boneroot bone1 boneend ''", 0, "No end bone", ""},
        {"neither bone", "boneroot '' boneend ''", 0, "No root bone", "No end bone"},
        {"end above root", "boneroot bone3 boneend bone1", 0,
         "The end bone is not a descendent of the root bone specified", ""},
        {"root = end", "boneroot bone2 boneend bone2", 3, "", ""},
        {"whole chain", "boneroot bone1 boneend bone3", 9, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string("opparm ik1 solvertype inverse endaffector goal ") + c.parms);
        const CL_Clip *clip = cook("ik1");
        // A cook that ends in an error answers no clip.
        EXPECT_EQ(clip ? clip->getNumTracks() : 0, c.tracks);
        for (const char *error : {c.error, c.error2}) {
            if (*error) {
                EXPECT_NE(errors("ik1").find(error), std::string::npos) << errors("ik1");
            }
        }
    }
    // "none", "rest" and "capture" give the Rest Angles.
    for (const char *solver : {"none", "rest", "capture"}) {
        SCOPED_TRACE(solver);
        run(std::string("opparm ik1 solvertype ") + solver + " boneroot bone1 boneend bone3");
        const CL_Clip *clip = cook("ik1");
        ASSERT_EQ(clip->getNumTracks(), 9);
        EXPECT_FLOAT_EQ(samples(clip, "bone1:rx")[0], 10);
        EXPECT_FLOAT_EQ(samples(clip, "bone2:rx")[0], 20);
        EXPECT_FLOAT_EQ(samples(clip, "bone3:ry")[0], 15);
    }
}

// A non-bone object inside the chain: warning 98, no channels of its own,
// the bones around it solved as one chain.
TEST_F(CHOP_InverseKinTest, NonBoneInTheChain)
{
    bones();
    std::ostringstream out, err;
    for (const char *line : {"opcf /obj", "opadd null mid", "opwire bone1 -0 mid",
                             "opwire mid -0 bone2"})
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
    run("opadd inversekin ik1\nopparm ik1 solvertype rest boneroot bone1 boneend bone3");
    const CL_Clip *clip = cook("ik1");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), (std::vector<std::string>{"bone1:rx", "bone1:ry", "bone1:rz",
                                                     "bone2:rx", "bone2:ry", "bone2:rz",
                                                     "bone3:rx", "bone3:ry", "bone3:rz"}));
    EXPECT_NE(errors("ik1").find("Object \"mid\" in this bone chain is not a bone object."),
              std::string::npos)
        << errors("ik1");
    // A renamed bone renames its channels on the next cook.
    director->getCommandManager()->execute("opname /obj/bone2 elbow", 0, &out, &err, 1);
    clip = cook("ik1", 0.5f);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip)[3], "elbow:rx");
}

// No End Affector: the goal is -t of the root bone; range mode makes one
// sample per step and start after end gives one sample.
TEST_F(CHOP_InverseKinTest, RangeAndMissingAffector)
{
    bones();
    std::ostringstream out, err;
    director->getCommandManager()->execute("opparm /obj/bone1 t 0 3 0", 0, &out, &err, 1);
    run("opadd inversekin ik1\n"
        "opparm ik1 solvertype inverse boneroot bone1 boneend bone3 single off "
        "start 0 end 0.5 rate 10");
    const CL_Clip *clip = cook("ik1");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 9);
    EXPECT_EQ(clip->getTrackLength(), 5);
    KIN_Chain solved = chainFrom(clip, {1, 2, 1.5f}, 4);
    UT_Vector3 tip;
    solved.getEndPosition(tip);
    EXPECT_LT(kintest::dist(tip, UT_Vector3(0, -3, 0)), 0.0045f + 1e-5f);

    run("opparm ik1 start 2 end 1");
    clip = cook("ik1");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 1);
}

// Follow Curve: no curve object gives error 95; a line SOP's polygon lays
// the bones along it (the joints on the line, checked by the Python forward
// kinematics).
TEST_F(CHOP_InverseKinTest, FollowCurve)
{
    bones();
    run("opadd inversekin ik1\n"
        "opparm ik1 solvertype curve boneroot bone1 boneend bone3 curve nothing");
    EXPECT_EQ(cook("ik1"), nullptr);
    EXPECT_NE(errors("ik1").find("The curve object could not be found."), std::string::npos)
        << errors("ik1");

    std::ostringstream out, err;
    for (const char *line : {"opcf /obj", "opadd geo curve1", "opcf curve1", "opadd line line1",
                             "opparm line1 pa 0 0 0 pb 0 -10 0 points 2"})
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
    ASSERT_EQ(err.str(), "");
    run("opparm ik1 curve curve1");
    const CL_Clip *clip = cook("ik1");
    ASSERT_NE(clip, nullptr) << errors("ik1");
    ASSERT_EQ(clip->getNumTracks(), 9);
    KIN_Chain solved = chainFrom(clip, {1, 2, 1.5f});
    std::vector<UT_Vector3> p, x, y, z;
    solved.getJoints(p, x, y, z);
    const float expectY[] = {0, -1, -3, -4.5f};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(p[j][0], 0, 1e-4);
        EXPECT_NEAR(p[j][1], expectY[j], 1e-4);
        EXPECT_NEAR(p[j][2], 0, 1e-4);
    }

    // A curve object whose own cook fails (its parent, a handle without
    // its input, fails) is named in the error.
    for (const char *line : {"opcf /obj", "opadd handle h", "opwire h -0 curve1"})
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
    ASSERT_EQ(err.str(), "");
    EXPECT_EQ(cook("ik1"), nullptr);
    EXPECT_NE(errors("ik1").find("The curve object \"curve1\" experienced an error while cooking."),
              std::string::npos)
        << errors("ik1");
}

// Follow Curve reads the curve object's display surface operator, cooked for
// the context, whatever the object's display toggle says; a surface
// operator whose cook fails is named in error 94.
TEST_F(CHOP_InverseKinTest, FollowCurveCooksTheDisplaySurfaceOperator)
{
    bones();
    runAnywhere("opcf /obj\nopadd geo curve1\nopcf curve1\nopadd line line1\n"
                "opparm line1 pa 0 0 0 pb 0 -10 0 points 2\n"
                "opcf /obj\nopparm curve1 tdisplay 1 display 0");
    run("opadd inversekin ik1\n"
        "opparm ik1 solvertype curve boneroot bone1 boneend bone3 curve curve1");
    const CL_Clip *clip = cook("ik1");
    ASSERT_NE(clip, nullptr) << errors("ik1");
    ASSERT_EQ(clip->getNumTracks(), 9);
    KIN_Chain solved = chainFrom(clip, {1, 2, 1.5f});
    std::vector<UT_Vector3> p, x, y, z;
    solved.getJoints(p, x, y, z);
    const float expectY[] = {0, -1, -3, -4.5f};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(p[j][0], 0, 1e-4);
        EXPECT_NEAR(p[j][1], expectY[j], 1e-4);
    }

    // A display operator whose cook fails (a reducer without its input).
    runAnywhere("opcf /obj\nopadd geo curve2\nopcf curve2\nopadd polyreduce bad\n"
                "opset -d on bad");
    run("opparm ik1 curve curve2");
    EXPECT_EQ(cook("ik1"), nullptr);
    EXPECT_NE(errors("ik1").find("The curve sop \"bad\" experienced an error while cooking."),
              std::string::npos)
        << errors("ik1");
}

// Follow Curve on a NURBS curve: its points come from its conversion to a
// polygon (the joints lie on the circle within the polygon's sag), while
// the surface operator's geometry stays one NURBS curve.
TEST_F(CHOP_InverseKinTest, FollowCurveConvertsANurbsCurve)
{
    bones();
    std::ostringstream out, err;
    for (const char *line :
         {"opcf /obj", "opadd geo curve1", "opcf curve1", "opadd circle circle1",
          "opparm circle1 type nurbs orient xy rad 5 5 t -5 0 0 divs 40"})
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
    ASSERT_EQ(err.str(), "");
    run("opadd inversekin ik1\n"
        "opparm ik1 solvertype curve boneroot bone1 boneend bone3 curve curve1");
    const CL_Clip *clip = cook("ik1");
    ASSERT_NE(clip, nullptr) << errors("ik1");
    ASSERT_EQ(clip->getNumTracks(), 9);
    KIN_Chain solved = chainFrom(clip, {1, 2, 1.5f});
    std::vector<UT_Vector3> p, x, y, z;
    solved.getJoints(p, x, y, z);
    for (int j = 1; j < 4; ++j) {
        SCOPED_TRACE(j);
        const UT_Vector3 fromCentre = p[j] - UT_Vector3(-5, 0, 0);
        EXPECT_NEAR(fromCentre.length(), 5.0f, 0.05f);
        EXPECT_NEAR(p[j][2], 0, 1e-4);
    }
    const GEO_Detail *geo =
        dynamic_cast<OBJ_Node *>(director->findNode("/obj/curve1"))->getDisplayGeometry(0);
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(geo->primitives().entries(), 1u);
    EXPECT_EQ(dynamic_cast<const GEO_PrimPoly *>(geo->primitive(0)), nullptr);
}

// The bone objects posed by the solved channels (exported to their
// rotations) reach the goal. The solvers give angles for a bone turned Z
// first, then Y, then X, as the chain's bones turn; a bone object's Rotate
// Order keeps the common default (Rx Ry Rz, which saved synths rely on),
// so the chain's bones are set to Rz Ry Rx as an author poses them for a
// solver. A child bone placed at its parent's tip by its translate (0, 0,
// -parent length) follows. The tip of the last bone is
// measured from the objects' world transforms and from the objects'
// parameters by the Python transcription of the object transform.
TEST_F(CHOP_InverseKinTest, PosedBoneObjectsReachTheGoal)
{
    if (!kintest::havePython())
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is not available";
    const std::vector<float> lengths = {1.5f, 1, 2, 0.75f};
    std::string lines = "opcf /obj\n";
    for (size_t i = 0; i < lengths.size(); ++i) {
        const std::string b = "b" + std::to_string(i + 1);
        lines += "opadd bone " + b + "\nopparm " + b + " length " + std::to_string(lengths[i]) +
                 " R " + std::to_string(10 * i) + " " + std::to_string(5 * i) + " 0 rOrd zyx\n";
        if (i > 0)
            lines += "opwire b" + std::to_string(i) + " -0 " + b + "\nopparm " + b +
                     " t 0 0 " + std::to_string(-lengths[i - 1]) + "\n";
    }
    lines += "opparm b1 t 0.5 -0.25 1\nopadd null goal\nopparm goal t 2.49 0.16 0\n";
    runAnywhere(lines);
    const float reach = 5.25f;
    for (const char *solver : {"inverse", "constraint"}) {
        SCOPED_TRACE(solver);
        run(std::string("opadd inversekin ik_") + solver + "\nopparm ik_" + solver +
            " solvertype " + solver + " boneroot b1 boneend b4 endaffector goal\n" +
            "opset -o on ik_" + solver);
        ASSERT_NE(cook(("ik_" + std::string(solver)).c_str()), nullptr)
            << errors(("ik_" + std::string(solver)).c_str());
        OP_Context ctx(0);
        std::ostringstream ref;
        ref.precision(9);
        ref << lengths.size() << ' ' << lengths.back();
        for (size_t i = 0; i < lengths.size(); ++i) {
            OP_Node *b = director->findNode(("/obj/b" + std::to_string(i + 1)).c_str());
            ASSERT_NE(b, nullptr);
            for (const char *parm : {"t", "r"})
                for (int k = 0; k < 3; ++k)
                    ref << ' ' << b->evalFloat(parm, k, 0);
            ref << ' ' << b->evalInt("rOrd", 0, 0);
        }
        auto *last = dynamic_cast<OBJ_Node *>(director->findNode("/obj/b4"));
        UT_Vector3 tip(0, 0, -lengths.back());
        tip *= UT_Matrix4(last->getWorldTransform(ctx));
        const UT_Vector3 goal(2.49f, 0.16f, 0);
        const float tolerance = std::strcmp(solver, "inverse") == 0 ? 0.001f * reach : 0.01f;
        EXPECT_LT(kintest::dist(tip, goal), tolerance)
            << tip[0] << " " << tip[1] << " " << tip[2];
        std::string text;
        ASSERT_EQ(kvtest::runCommand("echo '" + ref.str() + "' | /usr/bin/python3 " +
                                         kvtest::sourceDir() + "/tests/kin/kin_ref.py objects",
                                     &text),
                  0);
        std::istringstream words(text);
        std::string tag;
        UT_Vector3 pyTip;
        words >> tag >> pyTip[0] >> pyTip[1] >> pyTip[2];
        EXPECT_LT(kintest::dist(pyTip, tip), 1e-4f)
            << pyTip[0] << " " << pyTip[1] << " " << pyTip[2];
        run(std::string("opset -o off ik_") + solver);
    }
}

// Single Frame places its one sample at the cook time x rate whatever the
// Units say: at 1.5 seconds and rate 60, sample 90.
TEST_F(CHOP_InverseKinTest, SingleFrameSampleIsAtTheCookTimeInEveryUnit)
{
    bones();
    run("opadd inversekin ik1\n"
        "opparm ik1 solvertype rest boneroot bone1 boneend bone3 single on rate 60");
    for (const char *units : {"seconds", "frames", "samples"}) {
        SCOPED_TRACE(units);
        run(std::string("opparm ik1 units ") + units);
        const CL_Clip *clip = cook("ik1", 1.5f);
        ASSERT_NE(clip, nullptr) << errors("ik1");
        EXPECT_EQ(clip->getTrackLength(), 1);
        EXPECT_FLOAT_EQ(clip->getStart(), 90.0f);
        EXPECT_FLOAT_EQ(clip->getRate(), 60.0f);
        EXPECT_FLOAT_EQ(samples(clip, "bone2:rx")[0], 20);
    }
}

// A chain of tens of thousands of bones: its walk costs the chain's length
// (each node's way on found in the end bone's ancestors once, not searched
// again at every step) and the chain is refused with an error at once:
// every solve step poses the whole chain, so it would spend every frame's
// budget before a first solution.
TEST_F(CHOP_InverseKinTest, ChainOfTwentyThousandBonesIsRefusedAtOnce)
{
    const int n = 20000;
    std::string lines = "opcf /obj\n";
    for (int i = 1; i <= n; ++i) {
        lines += "opadd bone b" + std::to_string(i) + "\n";
        if (i > 1)
            lines += "opwire b" + std::to_string(i - 1) + " -0 b" + std::to_string(i) + "\n";
    }
    lines += "opadd null goal\nopparm goal t 1 1.5 -2\n";
    runAnywhere(lines);
    run("opadd inversekin ik1\nopparm ik1 solvertype inverse boneroot b1 boneend b" +
        std::to_string(n) + " endaffector goal");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cook("ik1"), nullptr);
    // The quadratic walk took close to a minute; the linear one a few
    // milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5 * KV_SLOW_BUILD_FACTOR));
    EXPECT_NE(errors("ik1").find("holds more than 2048 nodes"), std::string::npos)
        << errors("ik1");
}

// A long chain the solvers would pose for seconds answers to the frame's
// budget: every solver charges each pass over the chain, and the node fails
// with the budget's error within the frame's seconds.
TEST_F(CHOP_InverseKinTest, LongChainAnswersToTheFrameBudget)
{
    const int n = 2000;
    std::string lines = "opcf /obj\n";
    for (int i = 1; i <= n; ++i) {
        lines += "opadd bone b" + std::to_string(i) + "\nopparm b" + std::to_string(i) +
                 " length 0.001 R 1 0 0\n";
        if (i > 1)
            lines += "opwire b" + std::to_string(i - 1) + " -0 b" + std::to_string(i) + "\n";
    }
    lines += "opadd null goal\nopparm goal t 1 1.5 -0.5\n";
    runAnywhere(lines);
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t evaluations = frame.getEvaluationLimit();
    const double seconds = frame.getSecondsLimit();
    frame.setLimits(0, 0.05);
    for (const char *solver : {"inverse", "constraint"}) {
        SCOPED_TRACE(solver);
        frame.start(0.0);
        const std::string name = std::string("ik_") + solver;
        run("opadd inversekin " + name + "\nopparm " + name + " solvertype " + solver +
            " boneroot b1 boneend b" + std::to_string(n) + " endaffector goal");
        EXPECT_EQ(cook(name.c_str()), nullptr);
        EXPECT_NE(errors(name.c_str()).find("budget"), std::string::npos)
            << errors(name.c_str());
    }
    frame.setLimits(evaluations, seconds);
    frame.start(0.0);
}

// The nine bone parameters are read through the one index cache every
// Inverse Kinematics node shares: a cook fills their slots with the bone
// layout's indices (the other slots stay -1), a later node reads through
// what the slots hold, a cleared slot is looked up by name again, and a
// slot holding an index the bone does not have reads 0 with the index
// message instead of reaching past the bone's parameters.
TEST_F(CHOP_InverseKinTest, BoneParametersAreReadThroughTheSharedCache)
{
    bones();
    run("opcf /obj\nopparm bone1 t 7 8 9");
    int *slots = CHOP_InverseKin::boneIndexCache();
    ASSERT_EQ(slots, CHOP_InverseKin::boneIndexCache());
    for (int s = 0; s < CHOP_InverseKin::theBoneIndexCacheSize; ++s)
        slots[s] = -1;
    const char *const names[CHOP_IK_BONE_SLOTS] = {
        "length", "ikdamp", "xrange", "xdamp", "xrolloff", "yrange", "ydamp", "yrolloff", "R"};
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    ASSERT_NE(objects, nullptr);
    OP_Node *bone1 = objects->findChild("bone1");
    ASSERT_NE(bone1, nullptr);
    const PRM_ParmList *layout = bone1->getParmList();

    run("opadd inversekin ik0\nopparm ik0 solvertype rest boneroot bone1 boneend bone3");
    ASSERT_NE(cook("ik0"), nullptr) << errors("ik0");
    for (int s = 0; s < CHOP_InverseKin::theBoneIndexCacheSize; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(slots[s], s < CHOP_IK_BONE_SLOTS ? layout->getParmIndex(names[s]) : -1);
    }

    struct Case {
        const char *what;
        int rSlot;          // what the Rest Angles' slot is set to
        float rx;           // bone1:rx read through it
        const char *stderrPart;
    };
    const Case cases[] = {
        {"slot of t", layout->getParmIndex("t"), 7.0f, ""},
        {"index past the parameters", 1 << 20, 0.0f, " evalFloat: Invalid parameter index "},
        {"cleared slot", -1, 10.0f, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        slots[CHOP_IK_SLOT_R] = c.rSlot;
        const std::string name = "ik" + std::to_string(&c - cases + 1);
        run("opadd inversekin " + name + "\nopparm " + name +
            " solvertype rest boneroot bone1 boneend bone3");
        testing::internal::CaptureStderr();
        const CL_Clip *clip = cook(name);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(clip, nullptr) << errors(name);
        EXPECT_FLOAT_EQ(samples(clip, "bone1:rx")[0], c.rx);
        if (*c.stderrPart)
            EXPECT_NE(err.find(c.stderrPart), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
    // The cleared slot was looked up again.
    EXPECT_EQ(slots[CHOP_IK_SLOT_R], layout->getParmIndex("R"));
}
