// The hole operator: its layout, two coplanar circles (the inner one's
// radius keyed) bridged in a project at two times against shapely, the
// bridge undone by "Un-bridge Holes", and a group naming nothing (an error,
// the work runs over everything).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Hole.h"
#include "tests/sop/SopHolesProject.h"
#include "tests/sop/SopLayout.h"
#include "util/UT_Interrupt.h"

namespace soppacktest {
namespace {

class SOP_HoleTest : public ProjectFixture {};

// Shoelace sum over x and y only, so it suits polygons lying in a plane of constant z. A bridged
// outline walks its bridge once in each direction and those two terms cancel, while a hole ring
// wound against the outline subtracts: a 4 by 4 square bridged to a 1 by 1 hole gives 16 - 1 = 15.
// The final fabs makes the overall winding irrelevant.
double holeArea(const GEO_Primitive *p)
{
    double a = 0;
    const int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &u = p->getVertex(unsigned(i)).getPos();
        // The modulo closes the ring by pairing the last vertex with vertex 0.
        const UT_Vector4 &v = p->getVertex(unsigned((i + 1) % n)).getPos();
        a += double(u.x()) * v.y() - double(v.x()) * u.y();
    }
    return std::fabs(0.5 * a);
}

// Writes one line of x y pairs after the tag. The stream's default precision keeps six significant
// digits, so the reference works on slightly rounded coordinates and the areas can't be expected
// to match exactly.
void ring(std::ostringstream &s, const char *tag, const GEO_Primitive *p)
{
    s << tag;
    for (int i = 0; i < p->getVertexCount(); i++)
        s << " " << p->getVertex(unsigned(i)).getPos().x() << " "
          << p->getVertex(unsigned(i)).getPos().y();
    s << "\n";
}

TEST_F(SOP_HoleTest, Layout)
{
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("hole");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    // Vector equality also compares order and length, so adding, removing or reordering a
    // parameter fails here.
    EXPECT_EQ(describeAll(type->getTemplates()), (std::vector<std::string>{"group|0x3|1|-||*",
                                        "break|0x101|1|0||",
                                        "dist|0x202|1|0.001|h0..s0.1|",
                                        "angle|0x202|1|1|h0..s90|",
                                        "snap|0x101|1|0||"}));
}

TEST_F(SOP_HoleTest, CirclesBridgedAtTwoTimesAndUnbridged)
{
    using sopholes::node;
    // The inner radius runs linearly from 0.5 to 1.5, so it is 1 at time 0.5. An octagon of radius
    // r covers about 2.83 r², hence holes of about 0.71 and 2.83 in an outline of area 12. That
    // difference of about 2.12 is what the closing check against 1.0 relies on.
    load(sopholes::project({
        node("outer", "circle", "    type\t( 1 )\n    rad\t( 2 2 )\n    divs\t( 12 )\n", ""),
        node("inner", "circle",
             "    type\t( 1 )\n    divs\t( 8 )\n    t\t( 0.3 0.2 0 )\n", "",
             "{\n    channel radx\n    {\n      segment { length = 1 value = 0.5 1.5 expr = "
             "linear() }\n    }\n    channel rady\n    {\n      segment { length = 1 value = "
             "0.5 1.5 expr = linear() }\n    }\n}\n"),
        node("merge1", "merge", "", "0\touter\n1\tinner\n"),
        node("hole1", "hole", "", "0\tmerge1\n", "", true),
        node("hole2", "hole", "    break\t( 1 )\n", "0\thole1\n"),
    }));
    ASSERT_NE(sop("/obj/geo1/hole1"), nullptr) << loadErrors.str();
    std::ostringstream in;
    const float times[] = {0.0f, 0.5f};
    // Both times are written to one text first, so a single reference call serves them all. The
    // case name uses int(t * 10), giving t0 and t5; times within the same tenth would collide.
    for (float t : times) {
        GU_Detail *merged = cook("/obj/geo1/merge1", t);
        ASSERT_NE(merged, nullptr);
        ASSERT_EQ(merged->numPrimitives(), 2u);
        in << "case t" << int(t * 10) << " holes\n";
        // The merge lists outer as input 0 and inner as input 1, and the tags depend on that
        // order.
        ring(in, "outer", merged->primitive(0));
        ring(in, "hole", merged->primitive(1));
    }
    auto ref = sopholes::reference(in.str());
    for (float t : times) {
        SCOPED_TRACE(t);
        GU_Detail *d = cook("/obj/geo1/hole1", t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/hole1"));
        ASSERT_EQ(d->numPrimitives(), 1u);
        // The bridge visits its end vertex on each ring twice, which adds 2 to the 12 + 8 original
        // vertices.
        EXPECT_EQ(d->primitive(0)->getVertexCount(), 12 + 8 + 2);
        // The key must be built exactly as the case name was above.
        const auto &r = ref["t" + std::to_string(int(t * 10))];
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(holeArea(d->primitive(0)), r[0], 1e-4);
        // Un-bridging gives the outline and the hole back.
        GU_Detail *back = cook("/obj/geo1/hole2", t);
        ASSERT_NE(back, nullptr) << errorsOf(sop("/obj/geo1/hole2"));
        ASSERT_EQ(back->numPrimitives(), 2u);
        std::vector<int> counts = {back->primitive(0)->getVertexCount(),
                                   back->primitive(1)->getVertexCount()};
        // Sorting lets the two polygons come back in either order.
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, (std::vector<int>{8, 12}));
    }
    // The inner radius moved between the two times.
    EXPECT_GT(std::fabs(ref["t0"][0] - ref["t5"][0]), 1.0);
}

// The operations opened on the cook's interrupt.
std::vector<std::string> &openedLabels()
{
    // The callback is a plain function with no state of its own, so it shares this list with the
    // test, which has to empty it before each cook.
    static std::vector<std::string> labels;
    return labels;
}

void recordOpened(UT_Interrupt *, int code, const char *label)
{
    // The label test matters because building a std::string from a null pointer is undefined.
    if (code == UT_INTERRUPT_PUSH && label)
        openedLabels().push_back(label);
}

// A group that names nothing is SOP error 2, and the work still runs over
// every primitive (the failed cook's output is then dropped): the bridge
// builder and the un-bridging open their operations.
TEST_F(SOP_HoleTest, GroupNamingNothingIsAnErrorAndTheWorkRuns)
{
    using sopholes::node;
    load(sopholes::project({
        node("outer", "circle", "    type\t( 1 )\n    rad\t( 2 2 )\n", ""),
        node("inner", "circle", "    type\t( 1 )\n", ""),
        node("merge1", "merge", "", "0\touter\n1\tinner\n"),
        node("hole1", "hole", "    group\t( nosuch )\n", "0\tmerge1\n"),
        node("hole2", "hole", "    group\t( nosuch )\n    break\t( 1 )\n", "0\tmerge1\n"),
    }));
    // Cooking the shared input alone first keeps a broken merge from passing as the expected
    // failure below.
    ASSERT_NE(cook("/obj/geo1/merge1", 0), nullptr) << loadErrors.str();
    struct Case {
        const char *path;
        const char *label;
    } cases[] = {{"/obj/geo1/hole1", "Building bridges"},
                 {"/obj/geo1/hole2", "Building UnHoles"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SOP_Node *n = sop(c.path);
        ASSERT_NE(n, nullptr) << loadErrors.str();
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(recordOpened);
        // Without this, labels left by the previous case could satisfy the search below.
        openedLabels().clear();
        OP_Context ctx(0.0f);
        ctx.interrupt = &own;
        EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
        // Recording ends before the checks, so the list holds only what this cook opened.
        own.setCallback(nullptr);
        EXPECT_GE(n->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0) << errorsOf(n);
        // A search rather than an equality test, so the cook may open other operations as well.
        EXPECT_NE(std::find(openedLabels().begin(), openedLabels().end(), c.label),
                  openedLabels().end());
    }
}

} // namespace
} // namespace soppacktest
