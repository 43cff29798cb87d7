// The polyspline operator: its parameters, a project loaded through the
// director and cooked at two frames against numpy's Catmull-Rom, the
// reciprocal tension, and the even-division check.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Polyspline.h"

#include "geo/GEO_Face.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "tests/sop/PatchRef.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;
using soptest::TestGeo;

// Checks the spline operator from its parameter table up to its cooked points. The geometry tests
// write the input points and the spline settings into a text record, let runPatchRef() compute the
// curve, and compare it vertex by vertex with what the node cooks. The record must describe the
// same basis, divisions and tension as the node's parameters, with the tension given as its
// reciprocal. The remaining tests cover input the operator refuses, where the cook returns null
// and leaves a numbered SOP error.
TEST(SOP_PolysplineLayoutTest, ParametersFollowTheTable)
{
    soptest::expectSopLayout(
        "polyspline",
        {{"group", 0x3, 1, "", "", "*"},
         {"basis", 0x1, 1, "0", "", "bezier;sbezier;c1bezier;degree2;bspline;cardinal;linear"},
         {"closure", 0x1, 1, "2", "", "cnone;calways;cifpoly"},
         {"divide", 0x1, 1, "0", "", "standard;evenlen;evenx;eveny;evenz"},
         {"segsize", 0x202, 1, "0.5", "1 0.001 1 10", nullptr},
         {"polydivs", 0x302, 1, "10", "1 0 1 100", nullptr},
         {"edgedivs", 0x302, 1, "10", "1 1 1 100", nullptr},
         {"first", 0x302, 1, "1", "1 1 1 5", nullptr},
         {"last", 0x302, 1, "1", "1 1 1 5", nullptr},
         {"tension", 0x202, 1, "1", "1 0.001 1 10", nullptr}});
    // Asking for the type by name also shows that it is registered, which the null check needs
    // before the input counts are read.
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("polyspline");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 1);
}

// Works on a whole director instead of single nodes, because the test needs a project file with a
// keyed channel. The scratch directory holds that file while the test runs.
class SOP_PolysplineProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

// A polygon circle through a Cardinal spline whose tension is keyed from
// 1 to 4: at frame time 1 the spline's tangents are a quarter long.
TEST_F(SOP_PolysplineProjectTest, ProjectCooksAtTwoFramesAsNumpyCatmullRom)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("spline.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/circle1.init", "type = circle\n"},
         {"obj/geo1/circle1.parm", "{\n    type\t( 1 )\n    divs\t( 7 )\n}\n"},
         {"obj/geo1/polyspline1.init", "type = polyspline\n"},
         {"obj/geo1/polyspline1.def", "inputs\n{\n0\tcircle1\n}\nflags = display on\nend\n"},
         {"obj/geo1/polyspline1.parm", "{\n    basis\t( 5 )\n    edgedivs\t( 3 )\n}\n"},
         {"obj/geo1/polyspline1.chn",
          "{\n    channel tension\n    {\n      segment { length = 1 value = 1 4 "
          "expr = linear() }\n    }\n}\n"}},
        err);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *circle = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/circle1"));
    auto *spline = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/polyspline1"));
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(spline, nullptr);
    struct Frame {
        float t, tension;
    } frames[] = {{0.0f, 1.0f}, {1.0f, 4.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        // Checked ahead of the geometry so that a channel loaded wrongly shows up here and not as
        // a curve that is slightly off.
        EXPECT_FLOAT_EQ(spline->evalFloat("tension", 0, f.t), f.tension);
        GU_Detail *in = circle->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(in->numPrimitives(), 1u);
        const GEO_Primitive *face = in->primitive(0);
        const int n = face->getVertexCount();
        // A closed Catmull-Rom segment draws on four successive points; with fewer vertices some
        // of them would be the same point twice.
        ASSERT_GE(n, 4);
        std::ostringstream rec;
        // Nine significant digits bring a float back unchanged from text, where the stream's
        // default of six would add a rounding error to the comparison.
        rec.precision(9);
        // The 3 repeats the edgedivs of the project and must follow it. The reciprocal is 1 at the
        // first frame and 1 / 4 = 0.25 at the second, which is why the tangents there are a
        // quarter as long.
        rec << "spline s cardinal 3 " << 1.0f / f.tension << " " << n << " 1\n";
        for (int v = 0; v < n; v++) {
            const UT_Vector4 &p = face->getVertex(unsigned(v)).getPos();
            rec << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        soptest::RefRows ref;
        ASSERT_TRUE(soptest::runPatchRef(rec.str(), ref));
        GU_Detail *out = spline->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(spline);
        ASSERT_EQ(out->numPrimitives(), 1u);
        const GEO_Primitive *poly = out->primitive(0);
        EXPECT_TRUE(static_cast<const GEO_Face *>(poly)->isClosed());
        // Compared before the loop, because each reference row starts with a vertex number that is
        // used to index the output polygon.
        ASSERT_EQ(size_t(poly->getVertexCount()), ref["s"].size());
        for (const auto &r : ref["s"]) {
            const UT_Vector4 &p = poly->getVertex(unsigned(r[0])).getPos();
            EXPECT_NEAR(p.x(), r[1], 2e-5) << r[0];
            EXPECT_NEAR(p.y(), r[2], 2e-5) << r[0];
            EXPECT_NEAR(p.z(), r[3], 2e-5) << r[0];
        }
    }
}

class SOP_PolysplineTest : public SopFixture {};

// The even modes need either a segment length or a division count above zero, and one of the two
// is enough. Standard division accepts neither, so the same zeros pass there.
TEST_F(SOP_PolysplineTest, EvenDivisionNeedsALengthOrACount)
{
    struct Case {
        const char *name;
        int divide, polydivs;
        float segsize;
        bool error16;
    };
    // The divide values are positions in the menu: 0 standard, 1 even length, 2 even X, 4 even Z.
    // A segsize of 0 lies below the 0.001 in its range entry, and the failing cases rely on it
    // arriving as 0 rather than being raised.
    const Case cases[] = {
        {"standard with neither", 0, 0, 0.0f, false},
        {"even X with neither", 2, 0, 0.0f, true},
        {"even length with neither", 1, 0, 0.0f, true},
        {"even length with a count", 1, 6, 0.0f, false},
        {"even Z with a length", 4, 0, 0.5f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *src = geo(4);
        SOP_Node *spline = make("polyspline");
        spline->setInput(0, src);
        spline->setInt("divide", c.divide, 0, 0.0f);
        spline->setInt("polydivs", c.polydivs, 0, 0.0f);
        spline->setFloat("segsize", c.segsize, 0, 0.0f);
        GU_Detail *out = spline->getCookedGeo(ctx);
        EXPECT_EQ(spline->getErrorManager().findError("SOP", 16) >= 0, c.error16)
            << errors(spline);
        // With the error the cook fails before the input is copied.
        EXPECT_EQ(out == nullptr, c.error16);
        // The returned pointer is null after an error, so the node's own detail is read instead;
        // it stays empty when the check runs ahead of the copy.
        EXPECT_EQ(spline->getOutputDetail()->numPrimitives() == 0, c.error16);
    }
}

// The operator hands the spline the reciprocal of the tension, and 0 for
// a tension of 0: the Cardinal tangents then vanish.
TEST_F(SOP_PolysplineTest, TensionReachesTheSplineAsItsReciprocal)
{
    struct Case {
        float tension, k;
    };
    // 1 / 4 = 0.25 and 1 / 0.5 = 2, while 0 needs its own branch since it has no reciprocal. If
    // the tension were raised to the 0.001 of its range entry, that case would arrive as 1000
    // instead of 0.
    const Case cases[] = {{4.0f, 0.25f}, {0.0f, 0.0f}, {0.5f, 2.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tension);
        TestGeo *src = geo(5, 1);
        src->onCook = [](TestGeo &g) {
            // A pentagon-ish closed outline, so that the tangents show.
            GU_Detail *d = g.getOutputDetail();
            // One height for each of the five points the source is built with; asking geo() for
            // more points means extending this array, which is indexed by point number.
            const float ys[] = {0.0f, 2.0f, -1.0f, 3.0f, 1.0f};
            for (unsigned i = 0; i < d->numPoints(); i++)
                d->point(i)->getPos().y() = ys[i];
        };
        SOP_Node *spline = make("polyspline");
        spline->setInput(0, src);
        spline->setInt("basis", 5, 0, 0.0f);
        spline->setInt("edgedivs", 4, 0, 0.0f);
        spline->setFloat("tension", c.tension, 0, 0.0f);
        // The heights are set while the source cooks, so it has to cook before its points are
        // copied into the record.
        GU_Detail *in = src->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr);
        std::ostringstream rec;
        // The 4 matches edgedivs and the 5 is the number of points that follow; both must change
        // with the setup above.
        rec << "spline s cardinal 4 " << c.k << " 5 1\n";
        for (unsigned i = 0; i < 5; i++) {
            const UT_Vector4 &p = in->point(i)->getPos();
            rec << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        soptest::RefRows ref;
        ASSERT_TRUE(soptest::runPatchRef(rec.str(), ref));
        GU_Detail *out = spline->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(spline);
        const GEO_Primitive *poly = out->primitive(0);
        ASSERT_EQ(size_t(poly->getVertexCount()), ref["s"].size());
        for (const auto &r : ref["s"]) {
            const UT_Vector4 &p = poly->getVertex(unsigned(r[0])).getPos();
            EXPECT_NEAR(p.x(), r[1], 2e-5) << r[0];
            EXPECT_NEAR(p.y(), r[2], 2e-5) << r[0];
        }
    }
}

// A pattern that matches no primitive counts as an error and not as an empty selection: the caller
// gets null and SOP error 2.
TEST_F(SOP_PolysplineTest, AGroupThatNamesNothingLeavesTheCopy)
{
    auto *src = geo(4);
    SOP_Node *spline = make("polyspline");
    spline->setInput(0, src);
    spline->setString(UT_String("nothere"), "group", 0, 0.0f);
    EXPECT_EQ(spline->getCookedGeo(ctx), nullptr);
    EXPECT_GE(spline->getErrorManager().findError("SOP", 2), 0) << errors(spline);
}

} // namespace
