// The node expression functions, evaluated in parameters of nodes and in
// the current network.
#include "tests/op/OpCommandFixture.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "expr/EXPR.h"
#include "op/OP_ExprFunctions.h"
#include "prm/PRM_ParmList.h"
#include "tests/support/KvTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace optest;

class OP_ExprFunctionsTest : public OpCommandFixture {
public:
    // Sets component c of parameter name of n to an expression.
    static void setExpr(OP_Node *n, const char *name, int c, const char *e)
    {
        n->setString(UT_String(e), name, c, 0.0f);
    }
    // An expression evaluated with the current network as current node.
    std::string evalText(const char *e)
    {
        UT_String out;
        mgr->evaluateString(out, e, 0.0f, nullptr);
        return out.buffer() ? out.buffer() : "";
    }
    float evalNumber(const char *e)
    {
        return mgr->evaluateFloat(e, 0.0f, nullptr, nullptr);
    }
};

TEST_F(OP_ExprFunctionsTest, ChannelReferencesFollowTheirSource)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    setExpr(a, "t", 0, "$T * 2");
    setExpr(b, "t", 0, "ch(\"../a/tx\")");
    setExpr(b, "t", 1, "ch(\"tz\") + 1");
    b->setFloat("t", 4.0f, 2, 0.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 1.5f), 3.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 2.0f), 4.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 2.0f), 5.0f);
    PRM_Value *v = b->getParmList()->getParmPtr(1)->getValue();
    EXPECT_TRUE(v->getChannel(0)->isTimeDependent());
    // b now depends on a: a change of a reaches b.
    EXPECT_TRUE(b->findExtraInput(a) != nullptr);

    // a's channel made constant: the mark goes with the next evaluation.
    a->setFloat("t", 5.0f, 0, 2.0f, 1);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 3.0f), 5.0f);
    EXPECT_FALSE(v->getChannel(0)->isTimeDependent());

    // chf and cht read at their own time.
    setExpr(a, "t", 0, "$T * 2");
    setExpr(b, "t", 1, "cht(\"../a/tx\", 4)");
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 0.0f), 8.0f);
    mgr->setFramesPerSecond(10);
    setExpr(b, "t", 1, "chf(\"../a/tx\", 21)");
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 0.0f), 4.0f);
    // Nothing referenced: 0 and an empty text.
    setExpr(b, "t", 1, "ch(\"../nobody/tx\") + ch(\"nothing\")");
    EXPECT_FLOAT_EQ(b->evalFloat("t", 1, 0.0f), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

TEST_F(OP_ExprFunctionsTest, StringReferences)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    a->setString(UT_String("hello"), "label", 0, 0.0f);
    a->setFloat("value", 2.5f, 0, 0.0f);
    b->setString(UT_String("`chs(\"../a/label\")`-`chs(\"../a/value\")`"),
                 "label", 0, 0.0f);
    UT_String out;
    b->evalString(out, "label", 0, 0.0f);
    EXPECT_STREQ(out.buffer(), "hello-2.5");
}

TEST_F(OP_ExprFunctionsTest, CallSiteCacheComparesThePathText)
{
    // "../fa" and "../ae" have the same weighted character sum: a cache
    // keyed by that sum alone would answer one for the other.
    ASSERT_EQ(OPpathHash("../fa"), OPpathHash("../ae"));
    TestNode *ac = make("const", "fa");
    TestNode *cb = make("const", "ae");
    TestNode *b = make("const", "b");
    ac->setFloat("t", 1.0f, 0, 0.0f);
    cb->setFloat("t", 2.0f, 0, 0.0f);
    setExpr(b, "t", 0, "ch(chs(\"label\") + \"/tx\")");
    b->setString(UT_String("../fa"), "label", 0, 0.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 0.0f), 1.0f);
    b->setString(UT_String("../ae"), "label", 0, 0.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 0.0f), 2.0f);
    // A referenced node deleted and made again under the same name.
    obj->destroyNode(cb);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 0.0f), 0.0f);
    TestNode *again = make("const", "ae");
    again->setFloat("t", 9.0f, 0, 0.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 0.0f), 9.0f);
}

TEST_F(OP_ExprFunctionsTest, NodeQueries)
{
    TestNode *geo = make("add", "geo12a");
    TestNode *m = make("add", "merge1");
    TestNode *x = make("const", "x");
    make("const", "geo");
    m->setInput(0, x);
    m->setInput(1, geo);
    geo->setInput(0, x);
    for (int i = 0; i < obj->nChildren(); i++) {
        obj->getChild(i)->setDisplay(0);
        obj->getChild(i)->setPicked(0);
    }
    m->setDisplay(1);
    x->setPicked(1);
    geo->setPicked(1);
    struct Case {
        const char *expr;
        std::string text;
    } texts[] = {
        {"opname(\"geo12a\")", "geo12a"},
        {"opname(\"nothing\")", ""},
        {"opfullpath(\"merge1\")", "/obj/merge1"},
        {"optype(\"merge1\")", "add"},
        {"opinput(\"merge1\", 0.6)", "geo12a"},
        {"oppinput(\"merge1\", 0)", "x"},
        {"opinput(\"merge1\", 7)", ""},
        {"opinput(\"merge1\", 3.3e15)", ""},
        {"opoutput(\"x\", -3.3e15)", ""},
        {"opoutput(\"x\", 1)", "geo12a"},
        {"opflag(\"/obj\", \"x\")", ""},
        {"opflag(\"/obj\", \"D\")", "merge1"},
        {"opflag(\"/obj\", \"s\")", "geo12a x"},
        {"opselect(\"/obj\")", "geo12a x"},
        {"opselect(\"/obj/x\")", ""},
        {"oppwd()", "/obj"},
    };
    for (const Case &c : texts) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalText(c.expr), c.text);
    }
    struct Number {
        const char *expr;
        float value;
    } numbers[] = {
        {"opdigits(\"geo12a\")", 12},    {"opdigits(\"geo\")", 0},
        {"opdigits(\"nothing\")", 0},    {"opninputs(\"merge1\")", 2},
        {"opnoutputs(\"x\")", 2},        {"opninputs(\"nothing\")", 0},
        {"lock(3.5)", 3.5f},             {"modblend(350, 10, 360, 0.5)", 0},
        {"modblend(10, 350, 360, 0.5)", 360},
        {"modblend(1, 3, 360, 0.25)", 1.5f},
    };
    for (const Number &c : numbers) {
        SCOPED_TRACE(c.expr);
        EXPECT_FLOAT_EQ(evalNumber(c.expr), c.value);
    }
    EXPECT_EQ(EXPRerrorNumber, 0);
}

// print writes its label and value as "%s %g" and a line break on the
// standard output and gives the value back.
TEST_F(OP_ExprFunctionsTest, PrintWritesLabelAndValue)
{
    std::ostringstream out;
    float v = 0.0f;
    {
        kvtest::StreamRedirect toOut(std::cout, out);
        v = evalNumber("print(\"speed\", 2.5) + print(\"big\", 1e7)");
    }
    EXPECT_FLOAT_EQ(v, 2.5f + 1e7f);
    EXPECT_EQ(out.str(), "speed 2.5\nbig 1e+07\n");
}

namespace {
// A transform provider of the tests from a function giving an object's
// world transform or its inverse.
template <void (*Transform)(OP_Node *, float time, bool inverse, UT_DMatrix4 &out)>
struct TestTransforms {
    static int world(OP_Node *n, OP_Context &ctx, UT_DMatrix4 &out)
    {
        Transform(n, ctx.time, false, out);
        return 1;
    }
    static int inverseWorld(OP_Node *n, OP_Context &ctx, UT_DMatrix4 &out)
    {
        Transform(n, ctx.time, true, out);
        return 1;
    }
    static int relative(OP_Node *b, OP_Node *a, OP_Context &ctx, UT_DMatrix4 &out)
    {
        UT_DMatrix4 ai;
        world(b, ctx, out);
        inverseWorld(a, ctx, ai);
        out *= ai;
        return 1;
    }
    static constexpr OP_TransformProvider provider = {world, inverseWorld, relative};
};

// World transforms of the test: a translation by the node's t parameter.
void translationOf(OP_Node *n, float time, bool inverse, UT_DMatrix4 &out)
{
    out.identity();
    for (int i = 0; i < 3; i++)
        out(3, i) = (inverse ? -1 : 1) * n->evalFloat("t", i, time);
}
const OP_TransformProvider &theTranslations = TestTransforms<translationOf>::provider;
} // namespace

TEST_F(OP_ExprFunctionsTest, ObjectTransforms)
{
    OPsetTransformProvider(&theTranslations);
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *geo1 = make("const", "geo1");
    a->setFloat("t", 1.0f, 0, 0.0f);
    b->setFloat("t", 4.0f, 0, 0.0f);
    b->setFloat("t", 2.0f, 1, 0.0f);
    geo1->setFloat("t", 7.0f, 2, 0.0f);
    struct Number {
        const char *expr;
        float value;
    } numbers[] = {
        {"origin(\"/obj/a\", \"/obj/b\", \"TX\")", 3},
        {"origin(\"/obj/a\", \"/obj/b\", \"TY\")", 2},
        {"origin(\"/obj/a\", \"/obj/b\", \"tx\")", 0},
        {"origin(\"/obj/a\", \"/obj/a\", \"TX\")", 0},
        {"origin(\"a\", \"nothing\", \"TX\")", 0},
        // (T(offset 2) W(b)) (T(offset 1) W(a)^-1): the first offset
        // moves a's inverse, so it adds to the result.
        {"originoffset(\"/obj/a\", \"[1, 0, 0]\", \"/obj/b\", \"[0, 0, 0]\", "
         "\"TX\")",
         4},
        {"originoffset(\"/obj/a\", \"[0, 0, 0]\", \"/obj/b\", \"[0, 1, 0]\", "
         "\"TY\")",
         3},
        {"boneangle(\"/obj/a\", \"/obj/b\")", 0},
    };
    for (const Number &c : numbers) {
        SCOPED_TRACE(c.expr);
        EXPECT_FLOAT_EQ(evalNumber(c.expr), c.value);
    }
    EXPECT_EQ(evalText("vtorigin(\"/obj/a\", \"/obj/b\")"), "[3,2,0]");
    EXPECT_EQ(evalText("vorigin(\"/obj/a\", \"/obj/b\")"),
              "[3,2,0,0,0,0]");
    // A plain name that finds nothing is looked up under /obj.
    root->setCurrentNetwork(root.get());
    EXPECT_EQ(evalText("optransform(\"geo1\")"),
              "[[1,0,0,0][0,1,0,0][0,0,1,0][0,0,7,1]]");
    EXPECT_EQ(evalText("optransform(\"nothing\")"),
              "[[1,0,0,0][0,1,0,0][0,0,1,0][0,0,0,1]]");
}

namespace {
// World transforms of the rotation test: rotations by the node's t
// parameter in degrees, about X, then Y, then Z (row vectors); a node
// named "flat" is collapsed onto its origin (a zero 3 x 3 part).
void rotationOf(OP_Node *n, float time, bool inverse, UT_DMatrix4 &out)
{
    if (inverse) {
        // A rotation's inverse is its transpose.
        UT_DMatrix4 w;
        rotationOf(n, time, false, w);
        w.transpose(out);
        return;
    }
    out.identity();
    if (std::strcmp(n->getName().buffer(), "flat") == 0) {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                out(r, c) = 0;
        return;
    }
    for (int axis = 0; axis < 3; axis++) {
        const double a = n->evalFloat("t", axis, time) * M_PI / 180.0;
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        UT_DMatrix4 rot;
        rot.identity();
        rot(i, i) = std::cos(a);
        rot(i, j) = std::sin(a);
        rot(j, i) = -std::sin(a);
        rot(j, j) = std::cos(a);
        out *= rot;
    }
}
const OP_TransformProvider &theRotations = TestTransforms<rotationOf>::provider;
} // namespace

// Rotation angles of the relative transform, in degrees, and the angle
// between two bones' z axes; values worked by hand.
TEST_F(OP_ExprFunctionsTest, ObjectRotations)
{
    OPsetTransformProvider(&theRotations);
    make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *c = make("const", "c");
    TestNode *d = make("const", "d");
    make("const", "flat");
    b->setFloat("t", 30.0f, 2, 0.0f); // 30 degrees about Z
    c->setFloat("t", 90.0f, 0, 0.0f); // 90 degrees about X
    d->setFloat("t", 40.0f, 2, 0.0f);
    d->setFloat("t", 60.0f, 0, 0.0f); // 60 about X, then 40 about Z
    const struct {
        const char *expr;
        float value;
    } numbers[] = {
        {"origin(\"/obj/a\", \"/obj/b\", \"RZ\")", 30},
        {"origin(\"/obj/b\", \"/obj/a\", \"RZ\")", -30},
        {"origin(\"/obj/a\", \"/obj/c\", \"RX\")", 90},
        {"origin(\"/obj/a\", \"/obj/b\", \"TX\")", 0},
        // z axes the same way: 0; z turned onto y: 90; the z axis turned
        // by 60 about X (the turn about Z keeps it 60 from z).
        {"boneangle(\"/obj/a\", \"/obj/b\")", 0},
        {"boneangle(\"/obj/c\", \"/obj/a\")", 90},
        {"boneangle(\"/obj/d\", \"/obj/a\")", 60},
        // A bone collapsed onto its origin has no z axis: the cosine
        // r2 / |r| would be 0 / 0, and the angle a NaN; it counts as the
        // same direction instead.
        {"boneangle(\"/obj/flat\", \"/obj/a\")", 0},
        // (T(o2) W(d)) (T(o1) W(b)^-1) with turned objects, where each
        // offset moves along its matrix's rows (numpy): o1 (1, 2, 0) and
        // o2 (0, 1, 3); a one-component offset repeats it, (2, 2, 2).
        {"originoffset(\"/obj/b\", \"[1, 2, 0]\", \"/obj/d\", \"[0, 1, 3]\", \"TX\")",
         2.23035251f},
        {"originoffset(\"/obj/b\", \"[1, 2, 0]\", \"/obj/d\", \"[0, 1, 3]\", \"TY\")",
         -0.83415091f},
        {"originoffset(\"/obj/b\", \"[1, 2, 0]\", \"/obj/d\", \"[0, 1, 3]\", \"TZ\")",
         2.3660254f},
        {"originoffset(\"/obj/b\", \"[0, 0, 0]\", \"/obj/d\", \"[2]\", \"TX\")", 2.09673479f},
        {"originoffset(\"/obj/b\", \"[0, 0, 0]\", \"/obj/d\", \"[2]\", \"TZ\")", 2.73205081f},
    };
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.expr);
        EXPECT_NEAR(evalNumber(n.expr), n.value, 1e-3);
    }
    EXPECT_EQ(evalText("vrorigin(\"/obj/a\", \"/obj/d\")"), "[60,0,40]");
}

TEST_F(OP_ExprFunctionsTest, OriginRefusesADependencyLoop)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    b->setInput(0, a);
    // a asks where b is, and b depends on a: refused with an error on a.
    setExpr(a, "value", 0, "origin(\"/obj/a\", \"/obj/b\", \"TX\") + 1");
    EXPECT_FLOAT_EQ(a->evalFloat("value", 0, 0.0f), 1.0f);
    EXPECT_GE(a->getErrorManager().findError("OP", 4), 0);
    // A command evaluates no node's channel: there is no evaluating node to
    // refuse a loop for, and the current network gets no error even when an
    // object named is the current network itself.
    run("echo `origin(\"/obj/a\", \"/obj\", \"TX\")`");
    EXPECT_LT(obj->getErrorManager().findError("OP", 4), 0);
}

TEST_F(OP_ExprFunctionsTest, ChannelReferenceFollowsKeys)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    PRM_Parm *t = a->getParmList()->getParmPtr(1);
    t->addChannel(0, nullptr);
    t->setFloat(0.0f, 1.0f, 0, 0, 1);
    t->setFloat(1.0f, 3.0f, 0, 0, 1);
    t->setFloat(2.0f, -2.0f, 0, 0, 1);
    setExpr(b, "t", 0, "ch(\"../a/tx\")");
    for (float time : {0.0f, 0.25f, 1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(time);
        EXPECT_FLOAT_EQ(b->evalFloat("t", 0, time), a->evalFloat("t", 0, time));
    }
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 2.0f), -2.0f);
    EXPECT_NE(b->evalFloat("t", 0, 0.5f), b->evalFloat("t", 0, 0.0f));
}

TEST_F(OP_ExprFunctionsTest, ChannelGroupPaths)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    // Expressions, so that the components have channels.
    setExpr(a, "t", 0, "1 + 0");
    setExpr(b, "t", 1, "2 + 0");
    setExpr(b, "t", 2, "3 + 0");
    CH_Group *g = new CH_Group("rig");
    g->addPath("/obj/a/tx");
    g->addPath("/obj/b/t[yz]");
    mgr->addGroup(g, 1);
    // The group's entries from the last, each one's channels from the last.
    EXPECT_EQ(evalText("chgroup(\"rig\")"), "/obj/b/tz /obj/b/ty /obj/a/tx");
    EXPECT_EQ(evalText("chgroup(\"none\")"), "");
}

// A component whose edit is pending is read from its channel, and only the
// channel's own time dependence marks the reading expression.
TEST_F(OP_ExprFunctionsTest, PendingComponentReadsItsChannel)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    PRM_Parm *t = a->getParmList()->getParmPtr(1);
    t->addChannel(0, nullptr);
    mgr->setRange(0.0f, 2.0f);
    t->setFloat(1.0f, 5.0f, 0, 0, 0);
    ASSERT_TRUE(t->getValue()->isPending(0));
    ASSERT_FALSE(t->getValue()->getChannel(0)->isTimeDependent());
    setExpr(b, "t", 0, "ch(\"../a/tx\")");
    EXPECT_FLOAT_EQ(b->evalFloat("t", 0, 1.0f), 0.0f);
    PRM_Value *v = b->getParmList()->getParmPtr(1)->getValue();
    EXPECT_FALSE(v->getChannel(0)->isTimeDependent());
}

// An evaluation whose context is the time alone names no collection: its
// functions work relative to the current network and make no other node
// depend on what they read, whatever collection the manager is evaluating
// meanwhile (another evaluation's, possibly on another thread).
TEST_F(OP_ExprFunctionsTest, AContextOfTheTimeAloneNamesNoNode)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    a->setFloat("t", 3.0f, 0, 0.0f);
    CH_Collection *saved = mgr->getEvalCollection();
    mgr->setEvalCollection(b->getChannels());
    const struct {
        const char *source;
        const char *text;
    } cases[] = {{"opname(\".\")", "obj"}, {"ch(\"a/tx\")", "3"}, {"ch(\"/obj/a/tx\")", "3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPR_Expression *e = EXPRnewExpression();
        EXPRsetSource(e, c.source);
        char *text = EXPRevalString(e, EXPR_Context(0.0f));
        EXPECT_STREQ(text, c.text);
        std::free(text);
        EXPRfreeExpression(e);
    }
    mgr->setEvalCollection(saved);
    EXPECT_EQ(b->findExtraInput(a), nullptr)
        << "b was made to depend on what another evaluation read";
}

// Every function that reads a node by path makes the current node depend
// on that node's name: run by a command, the current node is the current
// network (/obj); in a parameter, the parameter's node. Nodes it did not
// read, and the other of the two, get nothing.
TEST_F(OP_ExprFunctionsTest, WhatAFunctionReadsIsADependencyOfTheCurrentNode)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *other = make("const", "other");
    TestNode *probe = make("const", "probe");
    b->setInput(0, a);
    struct Case {
        const char *expr;
        std::vector<TestNode *> read;
    } cases[] = {
        {"opname(\"/obj/a\")", {a}},
        {"opfullpath(\"/obj/a\")", {a}},
        {"opdigits(\"/obj/a\")", {a}},
        {"optype(\"/obj/a\")", {a}},
        {"opinput(\"/obj/b\", 0)", {b}},
        {"oppinput(\"/obj/b\", 0)", {b}},
        {"opoutput(\"/obj/a\", 0)", {a}},
        {"opninputs(\"/obj/b\")", {b}},
        {"opnoutputs(\"/obj/a\")", {a}},
        {"opselect(\"/obj/a\")", {a}},
        {"opflag(\"/obj/a\", \"d\")", {a}},
        {"ch(\"/obj/a/tx\")", {a}},
        {"chs(\"/obj/a/label\")", {a}},
        {"chf(\"/obj/a/tx\", 1)", {a}},
        {"cht(\"/obj/a/tx\", 0)", {a}},
        {"origin(\"/obj/a\", \"/obj/b\", \"TX\")", {a, b}},
        {"vorigin(\"/obj/a\", \"/obj/b\")", {a, b}},
        {"vtorigin(\"/obj/a\", \"/obj/b\")", {a, b}},
        {"vrorigin(\"/obj/a\", \"/obj/b\")", {a, b}},
        {"originoffset(\"/obj/a\", \"[0, 0, 0]\", \"/obj/b\", \"[0, 0, 0]\", \"TX\")",
         {a, b}},
        {"boneangle(\"/obj/a\", \"/obj/b\")", {a, b}},
        {"optransform(\"/obj/a\")", {a}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        const struct {
            const char *road;
            OP_Node *current;
            OP_Node *bystander;
        } roads[] = {{"command", obj, probe}, {"parameter", probe, obj}};
        for (const auto &r : roads) {
            SCOPED_TRACE(r.road);
            obj->deleteExtraInputs();
            probe->deleteExtraInputs();
            const std::string text = std::string("`") + c.expr + "`";
            if (r.current == obj) {
                run("echo " + text);
            } else {
                probe->setString(UT_String(text.c_str()), "label", 0, 0.0f);
                UT_String out;
                probe->evalString(out, "label", 0, 0.0f);
            }
            for (TestNode *n : c.read) {
                SCOPED_TRACE(n->getName().buffer());
                EXPECT_TRUE(r.current->hasExtraInput(n, OP_DEP_NAME, nullptr));
                EXPECT_EQ(r.bystander->findExtraInput(n), nullptr);
            }
            for (TestNode *n : {a, b, other}) {
                if (std::find(c.read.begin(), c.read.end(), n) == c.read.end()) {
                    EXPECT_EQ(r.current->findExtraInput(n), nullptr) << n->getName().buffer();
                }
            }
        }
    }
}
