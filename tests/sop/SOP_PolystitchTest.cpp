// The polystitch operator: its parameters, the clamped tolerance, and a
// project of two polygon tubes across a small gap, loaded through the
// director and cooked at two frames: within the tolerance the rings meet.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Polystitch.h"

#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

#include <cmath>

namespace {

using soptest::SopFixture;

// Checks the stitch operator's table, its limits and errors, and then its effect on two tubes
// whose gap widens over time. The project test cooks the merged tubes and the stitched result at
// the same time and measures both with ringGap(), so the gap before stitching is the yardstick for
// the gap after it. That measure tells the tubes apart by point number alone, which ties it to the
// order of the merge inputs.
TEST(SOP_PolystitchLayoutTest, ParametersFollowTheTable)
{
    soptest::expectSopLayout(
        "polystitch",
        {{"stitch", 0x3, 1, "", "", "*"},
         {"corners", 0x3, 1, "", "", "*"},
         {"tol3d", 0x202, 1, "0.002", "3 0 3 1", nullptr},
         {"consolidate", 0x101, 1, "0", "", nullptr},
         {"findcorner", 0x101, 1, "0", "", nullptr},
         {"angle", 0x202, 1, "45", "1 0 1 180", nullptr}});
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("polystitch");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 1);
}

class SOP_PolystitchTest : public SopFixture {};

TEST_F(SOP_PolystitchTest, ToleranceAboveOneReadsOneAndBadGroupsStitchNothing)
{
    SOP_Node *stitch = make("polystitch");
    stitch->setFloat("tol3d", 2.0f, 0, 0.0f);
    // The 2 is cut to the upper end of the range when it is read back, and no input or cook is
    // needed to see it.
    EXPECT_FLOAT_EQ(stitch->evalFloat("tol3d", 0, 0.0f), 1.0f);

    struct Case {
        const char *name, *parm, *text;
    };
    const Case cases[] = {{"stitch group", "stitch", "nothere"},
                          {"corner group", "corners", "nothere"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *s = make("polystitch");
        s->setInput(0, geo(4));
        s->setString(UT_String(c.text), c.parm, 0, 0.0f);
        EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
        EXPECT_GE(s->getErrorManager().findError("SOP", 2), 0) << errors(s);
        // The message has to quote the pattern, so that a user can tell which of the two group
        // fields is wrong.
        EXPECT_NE(errors(s).find("nothere"), std::string::npos);
    }
}

class SOP_PolystitchProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

// The closest distance between a point of the top ring of the lower tube
// (y near 0.5) and a point of the bottom ring of the upper one.
float
ringGap(const GU_Detail &d, unsigned lowerPoints)
{
    // Remains the result if no lower point lies in the band around 0.5.
    float best = 1e30f;
    for (unsigned i = 0; i < lowerPoints; i++) {
        const UT_Vector4 &a = d.point(i)->getPos();
        // The band of 0.01 leaves out the bottom ring but is wider than the gaps tested, so a ring
        // point that stitching has shifted slightly still counts.
        if (std::fabs(a.y() - 0.5f) > 0.01f)
            continue;
        // The upper tube needs no such filter: its far ring is about a whole tube height away and
        // cannot supply the smallest distance.
        for (unsigned j = lowerPoints; j < d.numPoints(); j++) {
            const UT_Vector4 &b = d.point(j)->getPos();
            best = std::min(best, std::sqrt((a.x() - b.x()) * (a.x() - b.x()) +
                                            (a.y() - b.y()) * (a.y() - b.y()) +
                                            (a.z() - b.z()) * (a.z() - b.z())));
        }
    }
    return best;
}

TEST_F(SOP_PolystitchProjectTest, RingsWithinTheToleranceMeet)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("stitch.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/tube1.init", "type = tube\n"},
         {"obj/geo1/tube1.parm", "{\n    type\t( 1 )\n    rows\t( 2 )\n    cols\t( 8 )\n}\n"},
         {"obj/geo1/tube2.init", "type = tube\n"},
         {"obj/geo1/tube2.parm", "{\n    type\t( 1 )\n    rows\t( 2 )\n    cols\t( 8 )\n}\n"},
         {"obj/geo1/tube2.chn",
          "{\n    channel ty\n    {\n      segment { length = 1 value = 1.001 1.003 "
          "expr = linear() }\n    }\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\ttube1\n1\ttube2\n}\nend\n"},
         {"obj/geo1/polystitch1.init", "type = polystitch\n"},
         {"obj/geo1/polystitch1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
         {"obj/geo1/polystitch1.parm", "{\n    tol3d\t( 0.002 )\n}\n"}},
        err);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *merge = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/merge1"));
    auto *stitch = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/polystitch1"));
    ASSERT_NE(merge, nullptr);
    ASSERT_NE(stitch, nullptr);
    struct Frame {
        float t;
        bool meets;
    } frames[] = {{0.0f, true}, {1.0f, false}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        GU_Detail *in = merge->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr);
        // Both tubes have the same rows and columns, so the first half of the merged points
        // belongs to tube1. The same split is applied to the output, which therefore must keep its
        // points and their order.
        const unsigned lower = in->numPoints() / 2;
        const float before = ringGap(*in, lower);
        // Slightly under 0.001 to allow for float rounding; it shows that the rings were apart
        // before stitching.
        EXPECT_GT(before, 0.0009f);
        GU_Detail *out = stitch->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(stitch);
        // Stitching moves points and must not add or drop faces.
        EXPECT_EQ(out->numPrimitives(), in->numPrimitives());
        if (f.meets)
            EXPECT_LT(ringGap(*out, lower), 1e-6f);
        else
            EXPECT_NEAR(ringGap(*out, lower), before, 1e-6f);
    }
}

} // namespace
