// Object transforms: the transform and rotation orders with a pivot, the
// look-at modes and placement along a path, against the math library's
// single-step builders and an independent numpy computation.
#include "tests/obj/ObjTestFixture.h"
#include "tests/geo/GeoTestDetail.h"
#include "tests/support/KvWiredTree.h"

#include <fstream>
#include <vector>

#include "math/UT_Vector3.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Templates.h"
#include "op/OP_OperatorType.h"

namespace {

// A geometry object whose path geometry is a detail the test builds.
class PathObject : public OBJ_Geometry {
public:
    PathObject(OP_Network *net, const char *name, OP_OperatorType *type)
        : OBJ_Geometry(net, name, type)
    {
    }
    const GEO_Detail *getPathGeometry(OP_Context &) override
    {
        return detail.numPrimitives() ? &detail : nullptr;
    }
    TestDetail detail;
};

OP_Node *makePathObject(OP_Network *net, const char *name,
                        OP_OperatorType *type)
{
    return new PathObject(net, name, type);
}

struct Parms {
    int xOrd, rOrd;
    double t[3], r[3], s[3], p[3], scale;
};

// The local transform from the library's one-step builders: T(-p), the
// steps in the order's sequence, T(p).
UT_DMatrix4 fromBuilders(const Parms &k)
{
    static const char *const xOrds[] = {"srt", "str", "rst",
                                        "rts", "tsr", "trs"};
    static const char *const rOrds[] = {"xyz", "xzy", "yxz",
                                        "yzx", "zxy", "zyx"};
    UT_DMatrix4 m;
    m.identity();
    m.translate(-k.p[0], -k.p[1], -k.p[2]);
    for (const char *c = xOrds[k.xOrd]; *c; c++) {
        if (*c == 't') {
            m.translate(k.t[0], k.t[1], k.t[2]);
        } else if (*c == 's') {
            UT_DMatrix4 scaled;
            m.scale(k.s[0] * k.scale, k.s[1] * k.scale, k.s[2] * k.scale, 1,
                    scaled);
            m = scaled;
        } else {
            for (const char *a = rOrds[k.rOrd]; *a; a++) {
                int axis = *a == 'x' ? 1 : *a == 'y' ? 2 : 4;
                m.rotate(axis, k.r[*a - 'x'] * M_PI / 180.0);
            }
        }
    }
    m.translate(k.p[0], k.p[1], k.p[2]);
    return m;
}

} // namespace

class OBJ_NodeTransformsTest : public ObjFixture {
public:
    void setParms(OBJ_Node *n, const Parms &k)
    {
        n->setInt("xOrd", k.xOrd, 0, 0);
        n->setInt("rOrd", k.rOrd, 0, 0);
        setVec(n, "t", k.t[0], k.t[1], k.t[2]);
        setVec(n, "r", k.r[0], k.r[1], k.r[2]);
        setVec(n, "s", k.s[0], k.s[1], k.s[2]);
        setVec(n, "p", k.p[0], k.p[1], k.p[2]);
        n->setFloat("scale", (float)k.scale, 0, 0);
    }
    PathObject *makePath(const char *name)
    {
        OP_OperatorTable *table = objects->getChildOperatorTable();
        if (!table->getOperatorType("testpath"))
            kvtest::addTestType(table, new OP_OperatorType(
                "testpath", "Test Path", makePathObject,
                OBJgetGeometryTemplates(), 0, 1));
        return dynamic_cast<PathObject *>(objects->createNode("testpath", name));
    }
};

TEST_F(OBJ_NodeTransformsTest, DefaultsGiveTheIdentity)
{
    OBJ_Node *geo = make("geo", "geo1");
    OP_Context ctx(0);
    UT_DMatrix4 id;
    id.identity();
    EXPECT_TRUE(matricesNear(geo->getLocalTransform(ctx), id, 0));
    EXPECT_TRUE(matricesNear(geo->getWorldTransform(ctx), id, 0));
}

TEST_F(OBJ_NodeTransformsTest, EveryOrderMatchesTheOneStepBuilders)
{
    OBJ_Node *geo = make("geo", "geo1");
    OP_Context ctx(0);
    for (int x = 0; x < 6; x++)
        for (int r = 0; r < 6; r++) {
            SCOPED_TRACE(x * 10 + r);
            Parms k = {x, r, {1, -2, 3}, {30, -45, 60}, {2, 0.5, 1.5},
                       {0.25, 1, -0.5}, 1.5};
            setParms(geo, k);
            EXPECT_TRUE(matricesNear(geo->getLocalTransform(ctx),
                                     fromBuilders(k), 1e-5));
        }
}

TEST_F(OBJ_NodeTransformsTest, PivotScaleAndOrdersAgainstNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const Parms cases[] = {
        // A pivot without rotation or scale changes nothing.
        {0, 0, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {4, 5, 6}, 1},
        // With a rotation the object turns about the pivot.
        {0, 0, {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, 1},
        // A zero scale becomes 1e-5.
        {0, 0, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, 0, 0}, 1},
        {5, 5, {1, -2, 3}, {10, 20, 30}, {1, 2, 3}, {0.5, 0.5, 0.5}, 2},
        {2, 3, {4, 0, -1}, {-90, 45, 15}, {1, 1, -1}, {0, 1, 0}, 0.5},
        {3, 1, {0, 3, 0}, {33, 0, -71}, {3, 1, 1}, {2, -1, 0}, 1},
    };
    std::vector<std::string> lines;
    char buf[512];
    for (const Parms &k : cases) {
        snprintf(buf, sizeof buf,
                 "local %d %d %g %g %g %g %g %g %g %g %g %g %g %g %g", k.xOrd,
                 k.rOrd, k.t[0], k.t[1], k.t[2], k.r[0], k.r[1], k.r[2],
                 k.s[0], k.s[1], k.s[2], k.p[0], k.p[1], k.p[2], k.scale);
        lines.push_back(buf);
    }
    std::vector<UT_DMatrix4> expected;
    ASSERT_TRUE(pythonReference("obj_xform_ref.py", lines, expected));
    OBJ_Node *geo = make("geo", "geo1");
    OP_Context ctx(0);
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        setParms(geo, cases[i]);
        EXPECT_TRUE(matricesNear(geo->getLocalTransform(ctx), expected[i],
                                 1e-5));
    }
}

TEST_F(OBJ_NodeTransformsTest, RotatePivot)
{
    OBJ_Node *parent = make("null", "parent");
    OBJ_Node *geo = make("geo", "geo1");
    setVec(parent, "t", 0, 10, 0);
    geo->setInput(0, parent);
    setVec(geo, "t", 1, 2, 3);
    setVec(geo, "p", 4, 5, 6);
    setVec(geo, "r", 0, 45, 0);
    setVec(geo, "s", 2, 2, 2);
    OP_Context ctx(0);
    // The origin carried through the steps after the rotations, the
    // closing pivot included, then into the parent's frame.
    struct Case {
        int xOrd;
        float x, y, z;
    } cases[] = {{0, 5, 17, 9},   // srt: t + p
                 {1, 4, 15, 6},   // str: p
                 {2, 5, 17, 9},   // rst: 0 s + t + p
                 {3, 6, 19, 12},  // rts: t s + p
                 {4, 4, 15, 6},   // tsr: p
                 {5, 4, 15, 6}};  // trs: 0 s + p
    for (const Case &k : cases) {
        SCOPED_TRACE(k.xOrd);
        geo->setInt("xOrd", k.xOrd, 0, 0);
        UT_Vector3 c;
        geo->getRotatePivot(c, ctx);
        EXPECT_NEAR(c.x(), k.x, 1e-5);
        EXPECT_NEAR(c.y(), k.y, 1e-5);
        EXPECT_NEAR(c.z(), k.z, 1e-5);
    }
}

TEST_F(OBJ_NodeTransformsTest, LookAtModesAgainstNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *mode;
        double v[3], up[3], roll;
    } cases[] = {
        {"on", {0, 0, -5}, {0, 1, 0}, 0},     // already looking at it
        {"on", {0, 7, 0}, {0, 1, 0}, 0},      // along up: identity
        {"on", {3, 1, 4}, {0, 1, 0}, 0},
        {"on", {-2, -3, 1}, {1, 1, 0}, 0},
        {"quat", {3, 1, 4}, {0, 1, 0}, 0},
        {"quat", {0, -2, -2}, {0, 1, 0}, 0},
        {"off", {0, 0, -5}, {0, 1, 0}, 25},   // identity apart from the roll
        {"off", {3, 1, 4}, {0, 1, 0}, 0},
        {"off", {-3, 2, -4}, {0, 1, 0}, 10},
        {"off", {2, 0, 0}, {0, 1, 0}, 0},
    };
    std::vector<std::string> lines;
    char buf[256];
    for (const Case &k : cases) {
        snprintf(buf, sizeof buf, "look %s %g %g %g %g %g %g %g", k.mode,
                 k.v[0], k.v[1], k.v[2], k.up[0], k.up[1], k.up[2], k.roll);
        lines.push_back(buf);
    }
    std::vector<UT_DMatrix4> expected;
    ASSERT_TRUE(pythonReference("obj_xform_ref.py", lines, expected));

    OBJ_Node *parent = make("null", "parent");
    OBJ_Node *viewer = make("cam", "viewer");
    OBJ_Node *target = make("null", "target");
    // The viewer and its target share a parent, so the target's offset in
    // the parent's frame is its offset from the viewer.
    setVec(parent, "t", 1, -2, 3);
    viewer->setInput(0, parent);
    target->setInput(0, parent);
    viewer->setString(UT_String("target"), "lookat", 0, 0);
    OP_Context ctx(0);
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        const Case &k = cases[i];
        viewer->setString(UT_String(k.mode), "lookup", 0, 0);
        setVec(viewer, "up", k.up[0], k.up[1], k.up[2]);
        viewer->setFloat("roll", (float)k.roll, 0, 0);
        setVec(target, "t", k.v[0], k.v[1], k.v[2]);
        EXPECT_TRUE(matricesNear(viewer->getLocalTransform(ctx), expected[i],
                                 1e-5));
    }
    // The target is a data and name dependency: moving it re-cooks.
    setVec(target, "t", 0, 0, -1);
    viewer->setString(UT_String("on"), "lookup", 0, 0);
    UT_DMatrix4 id;
    id.identity();
    EXPECT_TRUE(matricesNear(viewer->getLocalTransform(ctx), id, 1e-6));
    EXPECT_NE(viewer->findExtraInput(target), nullptr);
}

TEST_F(OBJ_NodeTransformsTest, PlacementAlongAPath)
{
    PathObject *path = makePath("path");
    ASSERT_NE(path, nullptr);
    TestDetail &d = path->detail;
    d.addPoint(0, 0, 0);
    d.addPoint(10, 0, 0);
    d.addPoint(0, 0, 4);
    d.addPoint(0, 8, 4);
    d.addPoly({0, 1}, false);
    d.addPoly({2, 3}, false);
    OBJ_Node *rider = make("geo", "rider");
    rider->setString(UT_String("path"), "pathobj", 0, 0);
    rider->setFloat("pathorient", 0, 0, 0);
    OP_Context ctx(0);
    struct Case {
        float pos;
        float x, y, z;
    } cases[] = {{0.5f, 5, 0, 0},      {1.5f, 0, 4, 4},
                 {3.25f, 0, 2, 4}};  // clamps to the last curve
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pos);
        rider->setFloat("pos", k.pos, 0, 0);
        const UT_DMatrix4 &w = rider->getWorldTransform(ctx);
        EXPECT_NEAR(w(3, 0), k.x, 1e-5);
        EXPECT_NEAR(w(3, 1), k.y, 1e-5);
        EXPECT_NEAR(w(3, 2), k.z, 1e-5);
    }
    EXPECT_NE(rider->findExtraInput(path), nullptr);
    // "pos" has an enforced minimum of 0, which every evaluation applies,
    // expressions included: a position below 0 never reaches the cook's
    // floor and fraction, and -0.25 places the object at the path's start.
    rider->setString(UT_String("-0.25"), "pos", 0, 0.0f);
    {
        const UT_DMatrix4 &w = rider->getWorldTransform(ctx);
        EXPECT_NEAR(w(3, 0), 0, 1e-5);
        EXPECT_NEAR(w(3, 1), 0, 1e-5);
        EXPECT_NEAR(w(3, 2), 0, 1e-5);
    }

    // Oriented along the first curve: the object's z axis runs along +x,
    // its y axis stays up; the path object's scale moves the position only.
    rider->setFloat("pathorient", 1, 0, 0);
    rider->setFloat("pos", 0.5f, 0, 0);
    setVec(path, "s", 2, 2, 2);
    setVec(path, "t", 0, 0, 1);
    const UT_DMatrix4 &w = rider->getWorldTransform(ctx);
    UT_DMatrix4 expected(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 1, 1);
    EXPECT_TRUE(matricesNear(w, expected, 1e-5));

    // A path object without geometry leaves the object where it is.
    d.clear();
    setVec(rider, "t", 1, 2, 3);
    const UT_DMatrix4 &still = rider->getWorldTransform(ctx);
    EXPECT_NEAR(still(3, 0), 1, 1e-6);
    EXPECT_NEAR(still(3, 2), 3, 1e-6);
}

TEST_F(OBJ_NodeTransformsTest, PathOrientBankAndPathObjectAgainstNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    PathObject *path = makePath("path");
    ASSERT_NE(path, nullptr);
    // A bent curve (along +x, then turning towards +z) and a straight one
    // up the y axis.
    TestDetail &d = path->detail;
    d.addPoint(0, 0, 0);
    d.addPoint(10, 0, 0);
    d.addPoint(10, 0, 10);
    d.addPoint(0, 0, 0);
    d.addPoint(0, 6, 0);
    d.addPoint(5, 5, 5);
    d.addPoint(5, 5, 5);
    d.addPoly({0, 1, 2}, false);
    d.addPoly({3, 4}, false);
    // A curve shrunk to one place: no direction along it.
    d.addPoly({5, 6}, false);
    const char *prims = "3 0 0 0 10 0 0 10 0 10 | 2 0 0 0 0 6 0 | 2 5 5 5 5 5 5";
    OBJ_Node *rider = make("geo", "rider");
    rider->setString(UT_String("path"), "pathobj", 0, 0);

    struct Case {
        double pos, roll;
        int orient;
        double up[3], bank;
        double pt[3], pr[3], ps[3]; // the path object's t, r, s
    } cases[] = {
        // Through the bend: the look-ahead points lie on either side.
        {0.49, 0, 1, {0, 1, 0}, 1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {0.49, 0, 1, {0, 1, 0}, -0.5, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        // A tilted up vector, roll, and a turned, unevenly scaled and
        // moved path object.
        {0.75, 30, 1, {0.2, 1, 0.1}, 0.5, {1, 2, 3}, {10, 20, 30},
         {2, 1, 0.5}},
        // The look-ahead wraps to the start of the same curve.
        {0.995, 0, 1, {0, 0, 1}, 1, {0, 0, 0}, {0, 45, 0}, {1, 1, 1}},
        // Along the up vector: no frame.
        {1.5, 0, 1, {0, 1, 0}, 0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        // No direction along the path, or an up vector of no length: the
        // frame falls back to no turn and the object keeps an invertible
        // transform.
        {2.5, 0, 1, {0, 1, 0}, 0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {0.5, 0, 1, {0, 0, 0}, 0, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        // A mirrored path object: negative row lengths.
        {0.25, -15, 0, {0, 1, 0}, 0, {0, 1, 0}, {0, 0, 20}, {-1, 2, 3}},
    };
    OP_Context ctx(0);
    std::vector<std::string> lines;
    for (const Case &k : cases) {
        setVec(path, "t", k.pt[0], k.pt[1], k.pt[2]);
        setVec(path, "r", k.pr[0], k.pr[1], k.pr[2]);
        setVec(path, "s", k.ps[0], k.ps[1], k.ps[2]);
        const UT_DMatrix4 &pw = path->getWorldTransform(ctx);
        std::string line;
        char buf[256];
        snprintf(buf, sizeof buf, "path %.17g %.17g %d %.17g %.17g %.17g %.17g",
                 k.pos, k.roll, k.orient, k.up[0], k.up[1], k.up[2], k.bank);
        line = buf;
        for (int e = 0; e < 16; e++) {
            snprintf(buf, sizeof buf, " %.17g", pw.data()[e]);
            line += buf;
        }
        lines.push_back(line + " " + prims);
    }
    std::vector<UT_DMatrix4> expected;
    ASSERT_TRUE(pythonReference("obj_xform_ref.py", lines, expected));
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        const Case &k = cases[i];
        setVec(path, "t", k.pt[0], k.pt[1], k.pt[2]);
        setVec(path, "r", k.pr[0], k.pr[1], k.pr[2]);
        setVec(path, "s", k.ps[0], k.ps[1], k.ps[2]);
        rider->setFloat("pos", (float)k.pos, 0, 0);
        rider->setFloat("roll", (float)k.roll, 0, 0);
        rider->setFloat("pathorient", (float)k.orient, 0, 0);
        setVec(rider, "up", k.up[0], k.up[1], k.up[2]);
        rider->setFloat("bank", (float)k.bank, 0, 0);
        EXPECT_TRUE(matricesNear(rider->getWorldTransform(ctx), expected[i],
                                 1e-4));
    }
}

// Only parameters read at the cook's time make an object move with time:
// an expression of time on one read at time 0 ("pathorient", "pathobj",
// "lookat") gives the same transform at every frame, so the object is not
// recooked each frame for it; one on a cook-time parameter ("roll",
// "bank") is, also beside a time-0 one.
TEST_F(OBJ_NodeTransformsTest, OnlyCookTimeParametersMakeTheObjectTimeDependent)
{
    struct Case {
        std::vector<const char *> parms;
        bool timeDependent;
    } cases[] = {
        {{"pathorient"}, false},
        {{"pathobj"}, false},
        {{"lookat"}, false},
        {{"roll"}, true},
        {{"bank"}, true},
        {{"roll", "pathorient"}, true},
        {{"pathorient", "lookat", "bank"}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "obj" + std::to_string(n++);
        SCOPED_TRACE(name);
        OBJ_Node *obj = make("geo", name.c_str());
        for (const char *parm : c.parms)
            obj->setString(UT_String("$T"), parm, 0, 0.0f);
        OP_Context ctx(0);
        obj->getWorldTransform(ctx);
        EXPECT_EQ(bool(obj->flags().timeDependent), c.timeDependent);
    }
}
