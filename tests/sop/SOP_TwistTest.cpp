// The twist operator and its six deformations: the parameter layout, every
// operation against a numpy transcription (tests/sop/twist_ref.py), equal
// axes, groups, normals, factors beyond float range, the box variables,
// and a project loaded through the director cooked at two frames.
#include "cmd/CMD_Manager.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Twist.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/deform/GU_Deform.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix4.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;
using Points = std::vector<UT_Vector3>;

struct DeformCase {
    const char *name;
    int op, paxis, saxis;
    float pivot[3];
    float strength, roll;
    bool flat; // the source is flat along the secondary axis
};

// A 3 x 3 x 3 lattice over [-2, 2] x [-1, 1.5] x [-0.5, 2], or its layer
// y = 0.25 when flat.
Points lattice(bool flat)
{
    Points pts;
    const float xs[] = {-2.0f, 0.5f, 2.0f};
    const float ys[] = {-1.0f, 0.25f, 1.5f};
    const float zs[] = {-0.5f, 1.0f, 2.0f};
    for (float x : xs)
        for (float y : ys)
            for (float z : zs)
                if (!flat || y == 0.25f)
                    pts.emplace_back(x, y, z);
    return pts;
}

void fill(GU_Detail &d, const Points &pts)
{
    d.clear();
    for (const UT_Vector3 &p : pts)
        d.appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
}

// The reference positions of every case, by case name; "error" cases map
// to an empty list.
std::map<std::string, Points> reference(const std::vector<DeformCase> &cases)
{
    std::ostringstream in;
    in.precision(9);
    for (const DeformCase &c : cases) {
        in << "case " << c.name << " " << c.op << " " << c.paxis << " "
           << c.saxis << " " << c.pivot[0] << " " << c.pivot[1] << " "
           << c.pivot[2] << " " << c.strength << " " << c.roll << "\n";
        for (const UT_Vector3 &p : lattice(c.flat))
            in << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    kvtest::ScratchDir dir;
    std::map<std::string, Points> refs;
    std::string out;
    if (!kvtest::writeFile(dir.file("twist.txt"), in.str()) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/twist_ref.py' '" +
                               dir.file("twist.txt") + "'",
                           &out) != 0)
        return refs;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string name, word;
        w >> name >> word;
        Points &p = refs[name];
        if (word == "error")
            continue;
        float x, y, z;
        w >> x >> y >> z;
        p.emplace_back(x, y, z);
    }
    return refs;
}

TEST(SOP_TwistDeformTest, EveryOperationMatchesTheTranscription)
{
    const std::vector<DeformCase> cases = {
        {"twist_y", GU_DEFORM_TWIST, 1, 0, {0, 0, 0}, 90, 1, false},
        {"twist_roll0", GU_DEFORM_TWIST, 1, 0, {0, 0, 0}, 30, 0, false},
        {"twist_pivot", GU_DEFORM_TWIST, 2, 2, {0.5f, -1, 0.25f}, 45, 1.5f, false},
        {"bend", GU_DEFORM_BEND, 0, 1, {0, 0.5f, 0}, 60, 1, false},
        {"bend_flat", GU_DEFORM_BEND, 0, 1, {0, 0, 0}, 40, 0.75f, true},
        {"shear_roll2", GU_DEFORM_SHEAR, 0, 1, {0, 0, 0}, 0.5f, 2, false},
        {"taper2", GU_DEFORM_TAPER, 0, 1, {0, 0, 0}, 2, 1, false},
        {"taper_neg", GU_DEFORM_TAPER, 2, 0, {0, 0.5f, 0}, -3, 0.5f, false},
        {"taper_zero", GU_DEFORM_TAPER, 0, 1, {0, 0, 0}, 0, 0.25f, false},
        {"ltaper_neg2", GU_DEFORM_LINEAR_TAPER, 0, 1, {0, 0, 0}, -2, 1, false},
        {"ltaper_pivot", GU_DEFORM_LINEAR_TAPER, 2, 1, {1, 1, 1}, 3, 1, false},
        {"ltaper_flat", GU_DEFORM_LINEAR_TAPER, 0, 1, {0, 0, 0}, 2, 1, true},
        {"squash", GU_DEFORM_SQUASH, 0, 0, {0, 0, 0}, 1, 0.5f, false},
        {"squash_neg", GU_DEFORM_SQUASH, 1, 1, {0.5f, 0.5f, 0.5f}, -1.5f, 2, false},
        {"same_axes", GU_DEFORM_BEND, 2, 2, {0, 0, 0}, 30, 1, false},
    };
    std::map<std::string, Points> refs = reference(cases);
    ASSERT_EQ(refs.size(), cases.size()) << "reference script failed";
    for (const DeformCase &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail src, out;
        const Points pts = lattice(c.flat);
        fill(src, pts);
        fill(out, Points(pts.size(), UT_Vector3(9, 9, 9)));
        GU_TwistParms parms;
        parms.source = &src;
        parms.primaryAxis = c.paxis;
        parms.secondaryAxis = c.saxis;
        parms.pivot = UT_Vector3(c.pivot[0], c.pivot[1], c.pivot[2]);
        parms.strength = c.strength;
        parms.rolloff = c.roll;
        UTgetErrorManager()->clearErrors();
        const int rc = out.twist(c.op, parms);
        const Points &want = refs[c.name];
        if (want.empty()) {
            // Equal axes: an error, and nothing written.
            EXPECT_EQ(rc, -1);
            EXPECT_GE(UTgetErrorManager()->getSeverity(), UT_SEVERITY_ERROR);
            EXPECT_EQ(out.point(0)->getPos().x(), 9.0f);
            UTgetErrorManager()->clearErrors();
            continue;
        }
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(want.size(), out.numPoints());
        for (unsigned i = 0; i < out.numPoints(); i++) {
            const UT_Vector4 &p = out.point(i)->getPos();
            // Taper factors of strength 0 (1e-5 to a power) grow large:
            // compare relative to the magnitude.
            const float tol = 2e-5f * std::max(1.0f, std::fabs(want[i].x()) +
                                                         std::fabs(want[i].y()) +
                                                         std::fabs(want[i].z()));
            EXPECT_NEAR(p.x(), want[i].x(), tol) << i;
            EXPECT_NEAR(p.y(), want[i].y(), tol) << i;
            EXPECT_NEAR(p.z(), want[i].z(), tol) << i;
            EXPECT_EQ(p.w(), 1.0f);
        }
    }

    // Spot values the descriptions give.
    GU_Detail src, out;
    fill(src, {UT_Vector3(1, 1, 0), UT_Vector3(1, -1, 0), UT_Vector3(1, 0, 0)});
    fill(out, Points(3, UT_Vector3(0, 0, 0)));
    GU_TwistParms p;
    p.source = &src;
    p.primaryAxis = 1;
    p.strength = 90;
    p.rolloff = 1;
    out.twist(GU_DEFORM_TWIST, p);
    EXPECT_NEAR(out.point(0)->getPos().x(), 0.0f, 1e-5f);
    EXPECT_NEAR(out.point(0)->getPos().z(), 1.0f, 1e-5f);
    EXPECT_NEAR(out.point(1)->getPos().z(), -1.0f, 1e-5f);
    EXPECT_EQ(out.point(2)->getPos().x(), 1.0f);
    p.primaryAxis = 0;
    p.strength = 1;
    p.rolloff = 0.5f;
    fill(src, {UT_Vector3(1, 1, 1)});
    fill(out, Points(1, UT_Vector3(0, 0, 0)));
    out.twist(GU_DEFORM_SQUASH, p);
    EXPECT_NEAR(out.point(0)->getPos().x(), 2.0f, 1e-6f);
    EXPECT_NEAR(out.point(0)->getPos().y(), 0.70710678f, 1e-6f);

    // Linear taper along y about the pivot (0, 1, 0), strength 2: the box
    // spans y 0 to 2 and the factor reads y relative to the pivot (-1, 0,
    // 1) against that span, so f = 2 + (1/2 - 2) (s - 0) / 2 = 2.75, 2,
    // 1.25; it scales x - 0 = 1 to those (worked by hand). Reading the
    // source's own y instead would give 2, 1.25 and 0.5.
    fill(src, {UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0), UT_Vector3(1, 2, 0)});
    fill(out, Points(3, UT_Vector3(0, 0, 0)));
    p.primaryAxis = 0;
    p.secondaryAxis = 1;
    p.pivot = UT_Vector3(0, 1, 0);
    p.strength = 2;
    p.rolloff = 1;
    EXPECT_EQ(out.twist(GU_DEFORM_LINEAR_TAPER, p), 0);
    const float wantX[] = {2.75f, 2.0f, 1.25f};
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_NEAR(out.point(i)->getPos().x(), wantX[i], 1e-6f) << i;
        EXPECT_EQ(out.point(i)->getPos().y(), float(i));
    }
}

// The twist turns each point as the identity rotated about the primary
// axis (the matrix library's rotate, axis normalised) turns it as a row
// vector, P x M, by the angle its distance along that axis gives. The
// deformer writes that rotation out per point; this checks it against
// the library's matrix for every axis and both signs of the angle.
TEST(SOP_TwistDeformTest, TwistTurnsAsTheRotationMatrix)
{
    const UT_Vector3 pts[] = {UT_Vector3(0.3f, 1.2f, -0.7f), UT_Vector3(-1.1f, -0.4f, 0.9f),
                              UT_Vector3(2.0f, 0.5f, 1.5f)};
    const UT_Vector3 pivot(0.25f, -0.5f, 0.75f);
    for (int a = 0; a < 3; a++) {
        SCOPED_TRACE(a);
        GU_Detail src, out;
        fill(src, Points(std::begin(pts), std::end(pts)));
        fill(out, Points(3, UT_Vector3(0, 0, 0)));
        GU_TwistParms parms;
        parms.source = &src;
        parms.primaryAxis = a;
        parms.pivot = pivot;
        parms.strength = 35;
        parms.rolloff = 1.5f;
        ASSERT_EQ(out.twist(GU_DEFORM_TWIST, parms), 0);
        for (unsigned i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            const UT_Vector3 p = pts[i] - pivot;
            const float c = p(a);
            const float amount = 35.0f * 0.0055555557f * float(M_PI) * std::pow(std::fabs(c), 1.5f);
            UT_Matrix4 m;
            m.identity();
            UT_Vector3 axis(0, 0, 0);
            axis(a) = 1.0f;
            m.rotate(axis, c >= 0 ? -amount : amount, 1);
            for (int j = 0; j < 3; j++) {
                const float want = p.x() * m[0][j] + p.y() * m[1][j] + p.z() * m[2][j] +
                                   m[3][j] + pivot(j);
                EXPECT_NEAR(out.point(i)->getPos()(j), want, 1e-5f) << j;
            }
        }
    }
}

// Bend and squash turn the normal by the inverse of the point matrix's
// upper 3x3, the normal taken as a column; shear and the tapers leave it.
// Values worked by hand: a bend of 90 degrees about X x Y = Z of a source
// flat along Y (t = rolloff = 1) turns (1, 1, 0) to (-1, 1, 0); a squash of
// strength 1 along X scales by (2, 0.5, 0.5), whose inverse takes (1, 1, 0)
// to (0.5, 2, 0), not renormalised.
TEST(SOP_TwistDeformTest, NormalsTurnByTheInverseMatrix)
{
    const struct {
        const char *what;
        int op;
        float strength, roll;
        UT_Vector3 want;
    } cases[] = {
        {"bend", GU_DEFORM_BEND, 90, 1, UT_Vector3(-1, 1, 0)},
        {"squash", GU_DEFORM_SQUASH, 1, 1, UT_Vector3(0.5f, 2, 0)},
        {"shear", GU_DEFORM_SHEAR, 1, 1, UT_Vector3(1, 1, 0)},
        {"taper", GU_DEFORM_TAPER, 2, 1, UT_Vector3(1, 1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, out;
        fill(src, {UT_Vector3(1, 0, 0.5f), UT_Vector3(-1, 0, 2)});
        fill(out, Points(2, UT_Vector3(0, 0, 0)));
        for (GU_Detail *d : {&src, &out}) {
            const int off = d->addNormalAttribute(GEO_POINT_DICT);
            for (unsigned i = 0; i < d->numPoints(); i++) {
                float *n = d->point(i)->getData().floatAt(off);
                n[0] = 1;
                n[1] = 1;
                n[2] = 0;
            }
        }
        GU_TwistParms parms;
        parms.source = &src;
        parms.primaryAxis = 0;
        parms.secondaryAxis = 1;
        parms.strength = c.strength;
        parms.rolloff = c.roll;
        ASSERT_EQ(out.twist(c.op, parms), 0);
        const int off = out.findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        for (unsigned i = 0; i < 2; i++) {
            const float *n = out.point(i)->getData().floatAt(off);
            EXPECT_NEAR(n[0], c.want.x(), 1e-5f) << i;
            EXPECT_NEAR(n[1], c.want.y(), 1e-5f) << i;
            EXPECT_NEAR(n[2], c.want.z(), 1e-5f) << i;
        }
    }
}

// Factors beyond float range (a taper of strength 0 reaches 1e-5 to large
// powers) leave the point at its source position and are counted.
TEST(SOP_TwistDeformTest, FactorsBeyondFloatRangeKeepTheSourcePosition)
{
    GU_Detail src, out;
    fill(src, {UT_Vector3(1, 60, 0), UT_Vector3(1, 0.5f, 0)});
    fill(out, Points(2, UT_Vector3(0, 0, 0)));
    GU_TwistParms p;
    p.source = &src;
    p.primaryAxis = 0;
    p.secondaryAxis = 1;
    p.strength = 0;
    p.rolloff = 1;
    int nonFinite = 0;
    EXPECT_EQ(out.twist(GU_DEFORM_TAPER, p, &nonFinite), 0);
    EXPECT_EQ(nonFinite, 1);
    EXPECT_EQ(out.point(0)->getPos().x(), 1.0f);
    EXPECT_EQ(out.point(0)->getPos().y(), 60.0f);
    EXPECT_TRUE(std::isfinite(out.point(1)->getPos().x()));
    EXPECT_NE(out.point(1)->getPos().x(), 1.0f);
}

class SOP_TwistTest : public SopFixture {
protected:
    // A twist of a test input holding the points given.
    SOP_Node *twistOf(const Points &pts)
    {
        soptest::TestGeo *g = geo(1);
        g->onCook = [pts](soptest::TestGeo &n) {
            GU_Detail *d = n.getOutputDetail();
            fill(*d, pts);
        };
        input = g;
        SOP_Node *tw = make("twist");
        tw->setInput(0, g);
        return tw;
    }
    soptest::TestGeo *input = nullptr;
};

TEST_F(SOP_TwistTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        int size;
        const char *defaults;
    } rows[] = {
        {"group", 0x3, 1, ""},
        {"op", 0x1, 1, "0"},
        {"paxis", 0x1, 1, "0"},
        {"saxis", 0x1, 1, "1"},
        {"p", 0x202, 3, "0 0 0"},
        {"strength", 0x202, 1, "1"},
        {"roll", 0x202, 1, "1"},
    };
    const PRM_Template *t = SOPgetTwistTemplates();
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        std::string got;
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            if (k)
                got += " ";
            if (i == 0)
                got += d && d->getString() ? d->getString() : "";
            else
                got += std::to_string(int(d ? d->getFloat() : -99));
        }
        EXPECT_EQ(got, r.defaults);
    }
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPpointGroupMenu());
    EXPECT_EQ(listedTokens(t[1].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"twist", "bend", "shear", "taper", "ltaper", "squash"}));
    for (int i : {2, 3})
        EXPECT_EQ(listedTokens(t[i].getChoiceListPtr()->getItems(), 10),
                  (std::vector<std::string>{"x", "y", "z"}));
    struct Range {
        int index;
        float lo, hi;
    } ranges[] = {{5, 0, 360}, {6, 0, 180}};
    for (const Range &r : ranges) {
        const PRM_Range *range = t[r.index].getRangePtr();
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinFlags(), PRM_RANGE_UI);
        EXPECT_EQ(range->getMaxFlags(), PRM_RANGE_UI);
        EXPECT_EQ(range->getMinValue(), r.lo);
        EXPECT_EQ(range->getMaxValue(), r.hi);
    }
    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("twist");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
}

// Equal axes for a bend stop it with GU error 32 and the input passes
// through; a group limits the change to its points; a group naming nothing
// is SOP error 2.
TEST_F(SOP_TwistTest, ErrorsAndGroups)
{
    SOP_Node *tw = twistOf({UT_Vector3(1, 1, 0), UT_Vector3(2, 1, 0),
                            UT_Vector3(3, 1, 0)});
    tw->setInt("op", GU_DEFORM_SHEAR, 0, 0);
    tw->setInt("paxis", 1, 0, 0);
    tw->setInt("saxis", 1, 0, 0);
    EXPECT_EQ(tw->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(tw).find("Primary and Secondary axis cannot be the same."),
              std::string::npos)
        << errors(tw);

    tw->setInt("saxis", 0, 0, 0); // shear x by y: x += y * 1
    tw->setString(UT_String("0 2"), "group", 0, 0);
    GU_Detail *d = tw->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(tw);
    EXPECT_EQ(d->point(0)->getPos().x(), 2.0f);
    EXPECT_EQ(d->point(1)->getPos().x(), 2.0f);
    EXPECT_EQ(d->point(2)->getPos().x(), 4.0f);

    tw->setString(UT_String("nosuchgroup"), "group", 0, 0);
    EXPECT_EQ(tw->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(tw).find("Invalid group (nosuchgroup)."), std::string::npos)
        << errors(tw);
}

// Twist turns normals with the points; the taper warning names the points
// it left in place.
TEST_F(SOP_TwistTest, NormalsWarningsAndBoxVariables)
{
    SOP_Node *tw = twistOf({});
    input->onCook = [](soptest::TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        fill(*d, {UT_Vector3(1, 1, 0), UT_Vector3(1, 60, 0)});
        const int off = d->addNormalAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; i < d->numPoints(); i++) {
            float *nrm = d->point(i)->getData().floatAt(off);
            nrm[0] = 1;
            nrm[1] = 0;
            nrm[2] = 0;
        }
    };
    tw->setInt("paxis", 1, 0, 0);
    tw->setFloat("strength", 90, 0, 0);
    GU_Detail *d = tw->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(tw);
    const int off = d->findNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    // Point 0 turned by -90 degrees about y: (1, 0, 0) becomes (0, 0, 1).
    const float *n0 = d->point(0)->getData().floatAt(off);
    EXPECT_NEAR(n0[0], 0.0f, 1e-5f);
    EXPECT_NEAR(n0[2], 1.0f, 1e-5f);

    tw->setInt("op", GU_DEFORM_TAPER, 0, 0);
    tw->setInt("saxis", 0, 0, 0);
    tw->setInt("paxis", 0, 0, 0);
    tw->setInt("saxis", 1, 0, 0);
    tw->setFloat("strength", 0, 0, 0);
    d = tw->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(tw);
    EXPECT_NE(errors(tw).find("1 points keep their positions"), std::string::npos)
        << errors(tw);
    EXPECT_EQ(d->point(1)->getPos().x(), 1.0f);
}

// A project written with our archive writer: a box twisted with a keyed
// strength, loaded through the director and cooked at two frames.
class SOP_TwistProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_TwistProjectTest, AnimatedStrengthCooksAtTwoFrames)
{
    const std::string project = dir.file("twist.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm",
             "{\n    size\t( 2 4 2 )\n    t\t( 1 2 3 )\n"
             "    consolidatepts\t( 1 )\n}\n"},
            {"obj/geo1/twist1.init", "type = twist\n"},
            {"obj/geo1/twist1.parm",
             "{\n    op\t( 1 )\n    paxis\t( 0 )\n    saxis\t( 1 )\n"
             "    roll\t( 0.5 )\n}\n"},
            {"obj/geo1/twist1.chn",
             "{\n    channel strength\n    {\n      segment { length = 1 "
             "value = 0 90 expr = linear() }\n    }\n"
             // The pivot at the input box's centre and its lower y.
             "    channel px\n    {\n      segment { length = 1 "
             "value = 0 0 expr = \"$CEX\" }\n    }\n"
             "    channel py\n    {\n      segment { length = 1 "
             "value = 0 0 expr = \"$YMAX - $SIZEY\" }\n    }\n"
             "    channel pz\n    {\n      segment { length = 1 "
             "value = 0 0 expr = \"$CEZ\" }\n    }\n}\n"},
            {"obj/geo1/twist1.def",
             "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0,
                                           &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *tw = dynamic_cast<SOP_Twist *>(director->findNode("/obj/geo1/twist1"));
    ASSERT_NE(tw, nullptr) << err.str();
    ASSERT_NE(tw->getChannel("strength"), nullptr);
    auto *box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
    ASSERT_NE(box, nullptr);
    OP_Context c0(0.0f);
    GU_Detail *in = box->getCookedGeo(c0);
    ASSERT_NE(in, nullptr);
    const unsigned count = in->numPoints();
    ASSERT_GE(count, 8u);

    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        // The box's corners bent by the strength of the frame.
        std::ostringstream ref;
        // The pivot: the box's centre x and z, its lower y.
        ref << "case f 1 0 1 1 0 3 " << 90.0f * t << " 0.5\n";
        for (unsigned i = 0; i < in->numPoints(); i++) {
            const UT_Vector4 &p = in->point(i)->getPos();
            ref << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        kvtest::ScratchDir scratch;
        std::string refOut;
        ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), ref.str()));
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/sop/twist_ref.py' '" +
                                         scratch.file("in.txt") + "'",
                                     &refOut),
                  0);
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPoints(), count);
        ASSERT_EQ(shown->numPrimitives(), 6u);
        std::istringstream lines(refOut);
        std::string name;
        unsigned i;
        float x, y, z;
        unsigned seen = 0;
        while (lines >> name >> i >> x >> y >> z) {
            ASSERT_LT(i, count);
            const UT_Vector4 &p = shown->point(i)->getPos();
            EXPECT_NEAR(p.x(), x, 1e-5f) << i;
            EXPECT_NEAR(p.y(), y, 1e-5f) << i;
            EXPECT_NEAR(p.z(), z, 1e-5f) << i;
            seen++;
        }
        EXPECT_EQ(seen, count);
    }
}

} // namespace
