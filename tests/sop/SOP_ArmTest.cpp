// The arm operator: its layout, the solve and the posed sections over a
// table of arms against a numpy transcription with independent checks (law
// of cosines, the wrist on the target's line; tests/sop/arm_ref.py), the
// capture tubes, and an arm in a project loaded through the director,
// cooked at two frames and read by the expression language's arm().
#include "sop/SOP_Arm.h"

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_TransformPrim.h"
#include "math/UT_Matrix4.h"
#include "op/OP_OperatorType.h"
#include "tests/sop/SopHolesProject.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_String.h"

namespace {

struct ArmCase {
    const char *name;
    int capt, axis, rotateHand, autoElbow, flip;
    float twist, boneRad, clav, hum, ulna, hand, sh, el, wr;
    float t[3], r[3];
    bool shaped; // the fifteen slots away from their defaults
};

// Slot k of joint j (0 shoulder, 1 elbow, 2 wrist): x offset, z offset,
// scale.
float slotValue(const ArmCase &c, int j, int k, int i)
{
    if (!c.shaped)
        return i == 2 ? 1.0f : 0.0f;
    const float v[3] = {0.01f * (j + 1) * (k + 1), -0.02f * (k + 1), 1.0f + 0.1f * (k + j)};
    return v[i];
}

int armFlags(const ArmCase &c)
{
    return (c.axis == 0 ? 1 : 0) | (c.autoElbow == 1 ? 2 : 0) | (c.flip ? 4 : 0) |
           (c.rotateHand == 1 ? 8 : 0) | (c.capt & 1 ? 16 : 0);
}

std::string armLine(const ArmCase &c)
{
    std::ostringstream s;
    s.precision(9);
    s << c.name << " " << armFlags(c) << " " << c.twist << " " << c.boneRad << " " << c.clav
      << " " << c.hum << " " << c.ulna << " " << c.hand << " " << c.sh << " " << c.el << " "
      << c.wr;
    for (float v : c.t)
        s << " " << v;
    for (float v : c.r)
        s << " " << v;
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < 5; k++)
            for (int i = 0; i < 3; i++)
                s << " " << slotValue(c, j, k, i);
    s << "\n";
    return s.str();
}

struct ArmRef {
    std::vector<double> result, law, wrist;
    std::vector<std::vector<double>> sections;
};

// The reference of every line, by case name.
std::map<std::string, ArmRef> armReference(const std::string &input)
{
    std::map<std::string, ArmRef> refs;
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("arm.txt"), input) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/arm_ref.py' '" + dir.file("arm.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string name, kind;
        w >> name >> kind;
        std::vector<double> v;
        if (kind == "sec") {
            int i;
            w >> i;
        }
        for (double x; w >> x;)
            v.push_back(x);
        ArmRef &r = refs[name];
        if (kind == "result")
            r.result = v;
        else if (kind == "sec")
            r.sections.push_back(v);
        else if (kind == "law")
            r.law = v;
        else if (kind == "wrist")
            r.wrist = v;
    }
    return refs;
}

// The difference of two angles folded into [-pi, pi].
double angleDiff(double a, double b)
{
    return std::remainder(a - b, 2 * M_PI);
}

UT_Matrix4 xyzRotation(double a, double b, double c)
{
    return UT_Matrix4::rotationMat(1, float(a)) * UT_Matrix4::rotationMat(2, float(b)) *
           UT_Matrix4::rotationMat(4, float(c));
}

// The cooked arm against its reference: the thirteen values (angles up to
// whole turns, the world angles as the rotation they build), the elbow by
// the law of cosines, the wrist on the target's line, and every section's
// centre and frame.
void checkArm(const GU_Detail &d, const float *state, const ArmRef &ref)
{
    ASSERT_EQ(ref.result.size(), 13u);
    ASSERT_EQ(ref.sections.size(), 36u);
    for (int i : {0, 1, 2, 9, 10, 11, 12})
        EXPECT_NEAR(angleDiff(state[i], ref.result[size_t(i)]), 0.0, 3e-4) << "value " << i;
    const UT_Matrix4 world = xyzRotation(state[3], state[4], state[5]);
    const UT_Matrix4 worldRef = xyzRotation(ref.result[3], ref.result[4], ref.result[5]);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(world(i, j), worldRef(i, j), 3e-4) << "hand world " << i << j;
    for (int i = 6; i < 9; i++)
        EXPECT_NEAR(state[i], ref.result[size_t(i)], 2e-4) << "wrist " << i;
    ASSERT_EQ(ref.law.size(), 1u);
    EXPECT_NEAR(angleDiff(state[12], ref.law[0]), 0.0, 3e-4) << "law of cosines";
    if (!ref.wrist.empty()) {
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(state[6 + i], ref.wrist[size_t(i)], 2e-4) << "wrist on the line";
    }
    ASSERT_EQ(d.numPrimitives(), 36u);
    for (unsigned i = 0; i < 36; i++) {
        SCOPED_TRACE(i);
        const auto *p = dynamic_cast<const GEO_TransformPrim *>(d.primitive(i));
        ASSERT_NE(p, nullptr);
        const std::vector<double> &s = ref.sections[i];
        const UT_Vector4 &c = p->getVertex(0).getPos();
        EXPECT_NEAR(c.x(), s[0], 3e-4);
        EXPECT_NEAR(c.y(), s[1], 3e-4);
        EXPECT_NEAR(c.z(), s[2], 3e-4);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p->getTransform()(r, k), s[size_t(3 + 3 * r + k)], 3e-4)
                    << "frame " << r << k;
    }
}

void setArm(SOP_Node *n, const ArmCase &c)
{
    n->setInt("capttype", c.capt, 0, 0);
    n->setInt("axis", c.axis, 0, 0);
    n->setFloat("rotatehand", float(c.rotateHand), 0, 0);
    n->setFloat("autoelbow", float(c.autoElbow), 0, 0);
    n->setInt("flipelbow", c.flip, 0, 0);
    const char *scalars[] = {"elbowtwist", "bonerad", "clavlength", "humlength", "ulnalength",
                             "handlength", "shoulder", "elbow", "wrist"};
    const float values[] = {c.twist, c.boneRad, c.clav, c.hum, c.ulna, c.hand, c.sh, c.el, c.wr};
    for (int i = 0; i < 9; i++)
        n->setFloat(scalars[i], values[i], 0, 0);
    for (int i = 0; i < 3; i++) {
        n->setFloat("t", c.t[i], i, 0);
        n->setFloat("r", c.r[i], i, 0);
    }
    const char *joints[] = {"shoulder", "elbow", "wrist"};
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < 5; k++)
            for (int i = 0; i < 3; i++)
                n->setFloat((std::string(joints[j]) + std::to_string(k + 1) + "t").c_str(),
                            slotValue(c, j, k, i), i, 0);
}

// Defaults, then one change each; the lengths are hum 1, ulna 1 unless
// named.
const ArmCase theCases[] = {
    // name capt axis rot auto flip twist rad clav hum ulna hand sh el wr t r shaped
    {"defaults", 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f, {1, 0, 0},
     {0, 45, 0}, false},
    {"flipped", 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f, {1, 0, 0},
     {0, 45, 0}, false},
    {"beyond_reach", 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {2.5f, 1.2f, -0.7f}, {10, 20, 30}, false},
    {"general_shaped", 0, 0, 0, 0, 0, 25, 0.15f, 0.3f, 1.2f, 0.9f, 0.4f, 0.25f, 0.2f, 0.15f,
     {0.8f, 0.6f, 0.4f}, {15, -30, 40}, true},
    {"auto_twist", 0, 0, 0, 1, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {0.7f, 0.9f, -0.5f}, {5, 10, 20}, false},
    {"rotate_hand", 0, 0, 1, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {1.1f, 0.4f, 0.5f}, {20, 15, -25}, false},
    {"negative_x", 0, 1, 0, 1, 1, -40, 0.1f, 0.2f, 1, 0.8f, 0.5f, 0.2f, 0.2f, 0.2f,
     {-0.9f, 0.5f, 0.3f}, {-10, 30, 5}, true},
    {"folded", 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 0.4f, 0.5f, 0.2f, 0.2f, 0.2f,
     {0.2f, 0.3f, 0.1f}, {0, 0, 0}, false},
    {"x_turn_past_pi", 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {0.6f, 0.7f, 0.8f}, {200, 10, 20}, false},
    {"oversized_joints", 0, 0, 0, 0, 0, 0, 0.1f, 0.1f, 0.5f, 0.5f, 0.1f, 3, 2, 1,
     {0.5f, 0.5f, 0.2f}, {0, 0, 0}, false},
    {"capture_regions", 1, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {0.9f, -0.6f, 0.5f}, {30, 0, 10}, true},
    // Cosines past 0.99999 snap to 1 or -1: a target a few millionths short
    // of full reach leaves the arm straight (an unsnapped elbow would bend
    // by 0.0035), one 0.003 from the shoulder folds the elbow to -pi (not
    // -pi + 0.003).
    {"nearly_straight", 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {1.999997f, 0, 0}, {0, 45, 0}, false},
    {"nearly_folded", 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1, 0.5f, 0.2f, 0.2f, 0.2f,
     {0.003f, 0, 0}, {0, 45, 0}, false},
};

using soptest::SopFixture;
using SOP_ArmTest = SopFixture;

TEST_F(SOP_ArmTest, Layout)
{
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("arm");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 0);
    EXPECT_EQ(type->getMaxInputs(), 0);
    std::vector<std::string> expect = {
        "stdswitcher|0x409|4|7,7,1,4||",
        "capttype|0x1|1|0||ellipses,cregions",
        "axis|0x1|1|0||posx,negx",
        "bonerad|0x202|1|0.1||",
        "rotatehand|0x302|1|0|h0..h1|",
        "autoelbow|0x302|1|0|h0..h1|",
        "elbowtwist|0x1242|1|0||",
        "flipelbow|0x101|1|0||",
        "clavlength|0x202|1|0.2||",
        "humlength|0x202|1|1||",
        "ulnalength|0x202|1|1||",
        "handlength|0x202|1|0.5||",
        "shoulder|0x202|1|0.2||",
        "elbow|0x202|1|0.2||",
        "wrist|0x202|1|0.2||",
        "xforms|0x409|3|5,5,5||"};
    for (const std::string joint : {"shoulder", "elbow", "wrist"})
        for (int k = 1; k <= 5; k++)
            expect.push_back(joint + std::to_string(k) + "t|0x212|3|0,0,1||");
    expect.push_back("affector|0x3|1|useend||*");
    expect.push_back("t|0x212|3|1,0,0||");
    expect.push_back("r|0x212|3|0,45,0||");
    expect.push_back("s|0x212|3|0.5,0.5,0.5||");
    EXPECT_EQ(soppacktest::describeAll(type->getTemplates()), expect);
    // The affector menu: channels, a separator, then the objects.
    PRM_Name items[8];
    SOP_Arm::buildAffectorMenu(nullptr, items, 8, 0, 0);
    EXPECT_STREQ(items[0].getToken(), "useend");
    EXPECT_STREQ(items[1].getToken(), "_separator_");
}

TEST_F(SOP_ArmTest, SolveAndSectionsMatchTheTranscription)
{
    std::string input;
    for (const ArmCase &c : theCases)
        input += armLine(c);
    const std::map<std::string, ArmRef> refs = armReference(input);
    ASSERT_EQ(refs.size(), sizeof(theCases) / sizeof(theCases[0]));
    for (const ArmCase &c : theCases) {
        SCOPED_TRACE(c.name);
        auto *n = dynamic_cast<SOP_Arm *>(make("arm"));
        ASSERT_NE(n, nullptr);
        setArm(n, c);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_EQ(d->numPoints(), 36u);
        checkArm(*d, n->getArmState(), refs.at(c.name));
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            EXPECT_EQ(d->primitive(i)->getTypeId(), c.capt ? unsigned(GEOPRIMTUBE)
                                                           : unsigned(GEOPRIMCIRCLE));
    }
}

TEST_F(SOP_ArmTest, ElbowByTheLawOfCosinesAndTheWristOutOfReach)
{
    SOP_Arm *n = dynamic_cast<SOP_Arm *>(make("arm"));
    ASSERT_NE(n, nullptr);
    // (1, 0, 0) with both bones 1: the triangle is equilateral.
    n->getCookedGeo(ctx);
    EXPECT_NEAR(n->getArmState()[GU_ARM_ELBOW_ANGLE], -2 * M_PI / 3, 1e-5);
    n->setInt("flipelbow", 1, 0, 0);
    n->getCookedGeo(ctx);
    EXPECT_NEAR(n->getArmState()[GU_ARM_ELBOW_ANGLE], 2 * M_PI / 3, 1e-5);
    // A name that finds no object, the empty name too, gives the identity,
    // so the rotated hand's wrist is the target at the shoulder nudged
    // along the arm; "t" and "r" are not read.
    n->setFloat("rotatehand", 1, 0, 0);
    for (const char *name : {"nosuchobject", ""}) {
        SCOPED_TRACE(name);
        n->setString(UT_String(name), "affector", 0, 0);
        n->getCookedGeo(ctx);
        EXPECT_NEAR(n->getArmState()[GU_ARM_WRIST_X], 0.01, 1e-6);
        EXPECT_NEAR(n->getArmState()[GU_ARM_WRIST_Y], 0.0, 1e-6);
        EXPECT_LT(n->getErrorManager().getSeverity(), 2) << errors(n);
    }
    n->setFloat("rotatehand", 0, 0, 0);
    n->setString(UT_String("useend"), "affector", 0, 0);
    // Beyond reach: straight, the wrist at distance 2 on the line.
    n->setFloat("t", 3, 0, 0);
    n->setFloat("t", 4, 1, 0);
    n->getCookedGeo(ctx);
    const float *s = n->getArmState();
    EXPECT_NEAR(s[GU_ARM_ELBOW_ANGLE], 0.0, 1e-6);
    EXPECT_NEAR(s[GU_ARM_WRIST_X], 1.2, 1e-5);
    EXPECT_NEAR(s[GU_ARM_WRIST_Y], 1.6, 1e-5);
    // The target at the shoulder is nudged along the arm, +X or -X; with
    // the hand rotated the wrist value is the (nudged) target.
    n->setFloat("t", 0, 0, 0);
    n->setFloat("t", 0, 1, 0);
    n->setFloat("humlength", 0.5f, 0, 0);
    n->setFloat("rotatehand", 1, 0, 0);
    for (int axis : {0, 1}) {
        SCOPED_TRACE(axis);
        n->setInt("axis", axis, 0, 0);
        n->getCookedGeo(ctx);
        // Nearer than |humerus - ulna|: folded.
        EXPECT_NEAR(std::fabs(n->getArmState()[GU_ARM_ELBOW_ANGLE]), M_PI, 1e-6);
        EXPECT_NEAR(n->getArmState()[GU_ARM_WRIST_X], axis == 0 ? 0.01 : -0.01, 1e-6);
    }
}

TEST_F(SOP_ArmTest, CaptureTubesCarryExtentsAndColours)
{
    SOP_Node *n = make("arm");
    n->setInt("capttype", 1, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    ASSERT_EQ(d->numPrimitives(), 36u);
    const int capt = d->findAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    const int cd = d->findDiffuseAttribute(GEO_PRIMITIVE_DICT);
    ASSERT_GE(capt, 0);
    ASSERT_GE(cd, 0);
    // The unposed positions along +X (clavicle 0.2, joints 0.2, bones 1).
    const float x0 = -0.2f, x1 = -0.1f, x2 = -0.05f;
    struct Row {
        unsigned prim;
        float top, bottom, r, g, b;
    } rows[] = {
        {0, x1 - x0, x1 - x0, 0, 0, 1},  // clavicle, both sides to the next
        {1, x1 - x0, x2 - x1, 0, 1, 1},  // the first shoulder slot
        {6, 0.08f, 0.08f, 1, 1, 1},       // humerus
        {17, 0.05f, 0.05f, 1, 1, 0},      // elbow
        {24, 0.08f, 0.08f, 0, 1, 0},      // ulna
        {31, 0.05f, 0.05f, 0.5f, 1, 0.5f}, // wrist
        {34, 0.02f, 0.38f, 0, 0, 10},     // the hand's ten
        {35, 0.38f, 0.38f, 0, 0, 10},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.prim);
        const GB_AttributeData &a = d->primitive(r.prim)->getData();
        const float *c = a.floatAt(capt);
        EXPECT_NEAR(c[0], r.top * 10000, 0.05);
        EXPECT_NEAR(c[1], r.bottom * 10000, 0.05);
        EXPECT_FLOAT_EQ(c[2], 1);
        EXPECT_FLOAT_EQ(c[5], 0);
        const float *col = a.floatAt(cd);
        EXPECT_FLOAT_EQ(col[0], r.r);
        EXPECT_FLOAT_EQ(col[1], r.g);
        EXPECT_FLOAT_EQ(col[2], r.b);
    }
    // Back to ellipses: no capture attributes are left behind.
    n->setInt("capttype", 0, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->findAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT), 0);
    EXPECT_EQ(d->numPrimitives(), 36u);
    EXPECT_EQ(d->numPoints(), 36u);
}

} // namespace

namespace soppacktest {
namespace {

class SOP_ArmProjectTest : public ProjectFixture {};

// An arm whose target moves along X over the first second, flipped by
// "opparm", read by a parameter of another object through arm().
TEST_F(SOP_ArmProjectTest, AnimatedTargetAtTwoFramesAndTheArmFunction)
{
    using sopholes::node;
    Members m = sopholes::project({
        node("arm1", "arm", "    flipelbow\t( 1 )\n    bonerad\t( 0.12 )\n", "",
             sopholes::linearChannel("tx", 0.5, 2.5), true),
    });
    m.push_back({"obj/geo2.init", "type = geo\n"});
    load(m);
    auto *armNode = dynamic_cast<SOP_Arm *>(sop("/obj/geo1/arm1"));
    ASSERT_NE(armNode, nullptr) << loadErrors.str();
    OP_Node *reader = director->findNode("/obj/geo2");
    ASSERT_NE(reader, nullptr);
    reader->setString(UT_String("arm(\"/obj/geo1/arm1\", \"ury\")"), "t", 0, 0.0f);
    reader->setString(UT_String("arm(\"/obj/geo1/arm1\", \"Htx\")"), "t", 1, 0.0f);
    reader->setString(UT_String("arm(\"/obj/geo1/arm1\", \"srx\")"), "t", 2, 0.0f);

    ArmCase c = theCases[1];
    c.name = "frame";
    c.boneRad = 0.12f;
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        c.t[0] = 0.5f + 2.0f * t;
        const std::map<std::string, ArmRef> refs = armReference(armLine(c));
        ASSERT_EQ(refs.count("frame"), 1u);
        GU_Detail *d = cook("/obj/geo1/arm1", t);
        ASSERT_NE(d, nullptr) << errorsOf(armNode);
        const float *s = armNode->getArmState();
        checkArm(*d, s, refs.at("frame"));
        // arm() answers the rotations in degrees, the wrist as held.
        EXPECT_NEAR(reader->evalFloat("t", 0, t), s[GU_ARM_ELBOW_ANGLE] * 180 / M_PI, 1e-3);
        EXPECT_NEAR(reader->evalFloat("t", 1, t), s[GU_ARM_WRIST_X], 1e-5);
        EXPECT_NEAR(reader->evalFloat("t", 2, t), s[GU_ARM_SHOULDER_PITCH] * 180 / M_PI, 1e-3);
    }
    // The flip came from the project: the elbow bends the positive way.
    EXPECT_GT(armNode->getArmState()[GU_ARM_ELBOW_ANGLE], 0.0f);
}

// The hand reaches for a null object's position; an affector naming no
// object reaches for the identity's origin, nudged along the arm. The null
// holds no geometry, so the geometry-object lookup finds no display surface
// for it; the arm reads its transform all the same, because a null is the
// usual affector and an arm that silently reached for the origin while an
// object is named would be a plainly wrong pose.
TEST_F(SOP_ArmProjectTest, AffectorObject)
{
    using sopholes::node;
    Members m = sopholes::project({
        node("arm1", "arm", "    affector\t( target1 )\n    rotatehand\t( 1 )\n", "", "",
             true),
    });
    m.push_back({"obj/target1.init", "type = null\n"});
    m.push_back({"obj/target1.parm", "{\n    t\t( 0.6 0.8 0.4 )\n    r\t( 0 0 30 )\n}\n"});
    load(m);
    auto *armNode = dynamic_cast<SOP_Arm *>(sop("/obj/geo1/arm1"));
    ASSERT_NE(armNode, nullptr) << loadErrors.str();
    ASSERT_NE(cook("/obj/geo1/arm1", 0), nullptr) << errorsOf(armNode);
    const float *s = armNode->getArmState();
    EXPECT_NEAR(s[GU_ARM_WRIST_X], 0.6, 1e-5);
    EXPECT_NEAR(s[GU_ARM_WRIST_Y], 0.8, 1e-5);
    EXPECT_NEAR(s[GU_ARM_WRIST_Z], 0.4, 1e-5);
    // The rotated hand takes the object's turn about Z.
    EXPECT_NEAR(s[GU_ARM_HAND_WORLD_RZ], M_PI / 6, 1e-4);
    // Moving the object cooks the arm again.
    director->findNode("/obj/target1")->setFloat("t", 0.2f, 2, 0);
    ASSERT_NE(cook("/obj/geo1/arm1", 0), nullptr);
    EXPECT_NEAR(armNode->getArmState()[GU_ARM_WRIST_Z], 0.2, 1e-5);

    armNode->setString(UT_String("nothing"), "affector", 0, 0.0f);
    ASSERT_NE(cook("/obj/geo1/arm1", 0), nullptr);
    EXPECT_NEAR(armNode->getArmState()[GU_ARM_WRIST_X], 0.01, 1e-6);
    EXPECT_NEAR(armNode->getArmState()[GU_ARM_WRIST_Y], 0.0, 1e-6);
    EXPECT_LT(armNode->getErrorManager().getSeverity(), 2) << errorsOf(armNode);
}

} // namespace
} // namespace soppacktest
