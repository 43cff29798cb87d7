// The fractal operator: its layout, a box fractalized in a project with a
// keyed scale at two times against the transcription on drand48
// (tests/gu/fractal_ref.py), seeds, and divisions past the table's bound.
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Primitive.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Fractal.h"
#include "tests/sop/SopHolesProject.h"
#include "tests/sop/SopLayout.h"
#include "util/UT_Interrupt.h"

namespace soppacktest {
namespace {

class SOP_FractalTest : public ProjectFixture {};

TEST_F(SOP_FractalTest, Layout)
{
    // The operator is fetched by name from the table, so its registration is tested along with its
    // input counts and parameters.
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("fractal");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    // The whole list is compared, so a parameter added, removed or moved fails just as a changed
    // default does.
    EXPECT_EQ(describeAll(type->getTemplates()), (std::vector<std::string>{"group|0x3|1|-||*",
                                        "divs|0x302|1|2|h1..s5|",
                                        "smooth|0x202|1|0.6|s0..s2|",
                                        "scale|0x202|1|1|s0..s5|", "seed|0x302|1|1||",
                                        "fixed|0x101|1|0||",
                                        "vtxnms|0x101|1|0||",
                                        "dir|0x612|3|0,0,1||"}));
}

// The reference: the box triangulated as the operator does it, then the
// transcription with the scale of each time.
std::string fractalReference(const GU_Detail &box, float scale, int seed, int divs)
{
    // The box is const and convex changes a detail in place, so the triangulation is done on a
    // copy.
    GU_Detail tri;
    tri.copy(box, 0);
    // At most three vertices per polygon: the loop that writes the tri lines reads exactly three
    // from each primitive.
    tri.convex(3, nullptr, UTgetInterrupt());
    // The script's input is one parms line, then the points, then the triangles. The 0.6 equals
    // the default of smooth, which the project leaves unset, so a new default has to be carried
    // over here.
    std::ostringstream in;
    in << "parms " << seed << " 0.6 " << scale << " " << divs << " 0 0 0 1\n";
    // Points go out in index order, because the tri lines refer to them by number.
    for (unsigned i = 0; i < tri.numPoints(); i++) {
        const UT_Vector4 &p = tri.point(i)->getPos();
        in << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < tri.numPrimitives(); i++) {
        const GEO_Primitive *p = tri.primitive(i);
        in << "tri";
        for (int k = 0; k < 3; k++)
            in << " " << p->getVertex(unsigned(k)).getPt()->getNum();
        in << "\n";
    }
    // The directory object has to outlive the command, which reads its input file from there.
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("in.txt"), in.str()) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/gu/fractal_ref.py' '" + dir.file("in.txt") + "'",
                           &out) != 0)
        return "";
    // A failed write or command gives an empty string instead. The caller then reads no words, its
    // two counts stay at 0, and the final comparison with the cooked detail fails.
    return out;
}

TEST_F(SOP_FractalTest, BoxWithKeyedScaleAtTwoTimes)
{
    using sopholes::node;
    // Only seed and the keyed scale are set on the fractal, so divs keeps its default of 2, the
    // value the test passes to the reference.
    load(sopholes::project({
        node("box1", "box", "", ""),
        node("fractal1", "fractal", "    seed\t( 5 )\n", "0\tbox1\n",
             sopholes::linearChannel("scale", 0, 2), true),
    }));
    ASSERT_NE(sop("/obj/geo1/fractal1"), nullptr) << loadErrors.str();
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    // A copy of its own, so the reference and the corner check do not depend on a detail the box
    // node owns while further cooks run.
    GU_Detail input;
    input.copy(*box, 0);
    // The channel runs linearly from 0 to 2, so at 0.5 the scale is 1. At time 0 the scale is 0,
    // the case without displacement.
    struct Time {
        float t, scale;
    } times[] = {{0.0f, 0.0f}, {0.5f, 1.0f}};
    for (const Time &tm : times) {
        SCOPED_TRACE(tm.t);
        std::istringstream ref(fractalReference(input, tm.scale, 5, 2));
        GU_Detail *d = cook("/obj/geo1/fractal1", tm.t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/fractal1"));
        // 6 quadrilaterals: 12 triangles, 16 each after two passes.
        EXPECT_EQ(d->numPrimitives(), 12u * 16u);
        std::string word;
        unsigned pt = 0, tri = 0;
        while (ref >> word) {
            if (word == "pt") {
                // Four numbers follow each pt. The fourth is not compared but has to be read, or
                // the next word taken from the stream would be a number.
                float v[4];
                ref >> v[0] >> v[1] >> v[2] >> v[3];
                ASSERT_LT(pt, d->numPoints());
                const UT_Vector4 &p = d->point(pt)->getPos();
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(p(unsigned(k)), v[k], 2e-6f) << "point " << pt;
                // The corners of the box stay where they were.
                if (pt < input.numPoints()) {
                    // The input's points keep the lowest numbers in the output. The comparison is
                    // exact, and since dir stays at 0,0,1, z is where a moved corner would show.
                    EXPECT_EQ(p.z(), input.point(pt)->getPos().z());
                }
                pt++;
            } else if (word == "tri") {
                int a, b, c;
                ref >> a >> b >> c;
                ASSERT_LT(tri, d->numPrimitives());
                // The increment makes tri the count of triangles read, which is compared with the
                // detail after the loop.
                const GEO_Primitive *p = d->primitive(tri++);
                EXPECT_EQ(p->getVertex(0).getPt()->getNum(), unsigned(a));
                EXPECT_EQ(p->getVertex(1).getPt()->getNum(), unsigned(b));
                EXPECT_EQ(p->getVertex(2).getPt()->getNum(), unsigned(c));
            }
        }
        // The loop checks only what the reference lists, so these counts catch a cooked detail
        // with more points or triangles than that.
        EXPECT_EQ(pt, d->numPoints());
        EXPECT_EQ(tri, d->numPrimitives());
    }
}

// Divisions whose midpoint table would pass 5,000,000 entries stop the
// cook with GU error 50; a synth's huge or negative values do too, or
// count as 1.
TEST_F(SOP_FractalTest, DivisionsPastTheBound)
{
    using sopholes::node;
    // The expected count is used only when no error is due. For -5, taken as one division, each of
    // the box's 12 triangles becomes 4, which gives 48.
    struct Case {
        const char *divs;
        bool error;
        unsigned prims;
    } cases[] = {{"9", true, 0}, {"100000000", true, 0}, {"-5", false, 12u * 4u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.divs);
        load(sopholes::project({
            node("box1", "box", "", ""),
            node("fractal1", "fractal", std::string("    divs\t( ") + c.divs + " )\n",
                 "0\tbox1\n"),
        }));
        SOP_Node *n = sop("/obj/geo1/fractal1");
        ASSERT_NE(n, nullptr) << loadErrors.str();
        GU_Detail *d = cook("/obj/geo1/fractal1", 0);
        if (c.error) {
            EXPECT_EQ(d, nullptr);
            // findError gives an index, negative when the error is not there. Checking for this
            // error tells the bound apart from a cook that failed for some other reason.
            EXPECT_GE(n->getErrorManager().findError("GU", 50), 0) << errorsOf(n);
        } else {
            ASSERT_NE(d, nullptr) << errorsOf(n);
            EXPECT_EQ(d->numPrimitives(), c.prims);
        }
    }
}

} // namespace
} // namespace soppacktest
