// The lattice operator: its parameter layout, the Points method against a
// scipy transcription (tests/sop/lattice_ref.py), the weights it keeps
// between cooks, its errors, and a project loaded through the director and
// cooked at two frames with both methods.
#include "cmd/CMD_Manager.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Lattice.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_MetaBall.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/LatticeRef.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;
using Points = std::vector<UT_Vector3>;

// Appends in order, so point i of the detail is pts[i]; the tests rely on that when they index
// sourcePoints and the script's rows by point number. Every point gets w = 1.
void latticeFill(GU_Detail &d, const Points &pts)
{
    // reference() refills one detail three times, so without this the deformed cage would be
    // written after the points of the rest cage.
    d.clear();
    for (const UT_Vector3 &p : pts)
        d.appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
}

// A 3 x 3 x 3 cage over [0, 2]^3, with point moved (when not -1) by by.
Points latticeCageOf(int moved = -1, UT_Vector3 by = UT_Vector3(0, 0, 0))
{
    // The last axis runs fastest, so point (i, j, k) has index 9i + 3j + k. The tests move points
    // by that number: 0 is the corner (0, 0, 0), 4 is (0, 1, 1), 13 is the centre (1, 1, 1) and 14
    // is (1, 1, 2).
    Points pts;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                pts.emplace_back(float(i), float(j), float(k));
    // Any negative index leaves the cage regular. There is no upper check, so moved has to stay
    // below 27.
    if (moved >= 0)
        pts[size_t(moved)] += by;
    return pts;
}

// Points scattered through the cage.
Points latticeSamplePoints()
{
    Points pts;
    // Each axis takes the fraction of i times its own constant and stretches it to between -0.1
    // and 2.1, so some samples fall just outside the cage. Sample 0 is (-0.1, -0.1, -0.1) and
    // sample 1 is about (1.26, 0.81, 1.51). The points are the same on every run.
    for (int i = 0; i < 30; i++)
        pts.emplace_back(2.2f * std::fmod(i * 0.618034f, 1.0f) - 0.1f,
                         2.2f * std::fmod(i * 0.414214f, 1.0f) - 0.1f,
                         2.2f * std::fmod(i * 0.732051f, 1.0f) - 0.1f);
    // This is point 30 of the list and sits exactly on cage point 13, which the radius 0 case
    // needs: there only coinciding points are moved.
    pts.emplace_back(1, 1, 1); // on a cage point
    return pts;
}

// Wires a lattice to three test sources whose geometry comes from the vectors below. A test
// changes a vector, touches the matching source and cooks; reference() then describes the same
// vectors to the script, so node and script work from one set of numbers.
class SOP_LatticeTest : public SopFixture {
protected:
    void SetUp() override
    {
        SopFixture::SetUp();
        source = geo(1);
        rest = geo(1);
        deformed = geo(1);
        // The hook captures this and reads sourcePoints when it runs, so a test can replace the
        // whole vector later and the next cook of the source picks it up. The other two hooks work
        // the same way.
        source->onCook = [this](soptest::TestGeo &n) {
            latticeFill(*n.getOutputDetail(), sourcePoints);
        };
        rest->onCook = [this](soptest::TestGeo &n) {
            latticeFill(*n.getOutputDetail(), restPoints);
        };
        deformed->onCook = [this](soptest::TestGeo &n) {
            latticeFill(*n.getOutputDetail(), deformedPoints);
        };
        node = static_cast<SOP_Lattice *>(make("lattice"));
        node->setInput(0, source);
        node->setInput(1, rest);
        node->setInput(2, deformed);
        // 1 selects the Points method and 0 the Lattice method with its divisions. Tests of the
        // Lattice method have to switch back to 0 themselves.
        node->setInt("stdswitcher", 1, 0, 0);
    }
    // The script's answer for the current inputs and parameters.
    latticeref::Result reference(const std::string &header)
    {
        std::ostringstream text;
        // Nine significant digits are enough to give a float back exactly, so the script does not
        // start from rounded coordinates.
        text.precision(9);
        text << header << "\n";
        GU_Detail d;
        latticeFill(d, restPoints);
        latticeref::writePoints(text, "rest", d);
        latticeFill(d, deformedPoints);
        latticeref::writePoints(text, "def", d);
        latticeFill(d, sourcePoints);
        latticeref::writePoints(text, "pt", d);
        text << "end\n";
        std::vector<latticeref::Result> r = latticeref::run(text.str());
        // An empty answer becomes a result with an error text. expectPoints() compares that text
        // with "", so a script that did not run shows up as a failed check instead of an index
        // into an empty vector.
        return r.empty() ? latticeref::Result{"script failed", {}} : r[0];
    }
    // The ASSERT macros need a function that returns void, and a fatal failure leaves only this
    // helper, not the test that called it. The row count is compared before the loop because the
    // loop indexes the script's rows by point number.
    void expectPoints(const GU_Detail *d, const latticeref::Result &ref,
                      double tol = 2e-5)
    {
        ASSERT_NE(d, nullptr) << errors(node);
        ASSERT_EQ(ref.error, "");
        ASSERT_EQ(ref.rows.size(), d->numPoints());
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            EXPECT_NEAR(p.x(), ref.rows[i][0], tol) << i;
            EXPECT_NEAR(p.y(), ref.rows[i][1], tol) << i;
            EXPECT_NEAR(p.z(), ref.rows[i][2], tol) << i;
        }
    }

    soptest::TestGeo *source = nullptr, *rest = nullptr, *deformed = nullptr;
    SOP_Lattice *node = nullptr;
    // googletest builds a new fixture object for each test, so each one starts from these samples
    // and two equal, undeformed cages, whatever an earlier test did to its own.
    Points sourcePoints = latticeSamplePoints();
    Points restPoints = latticeCageOf();
    Points deformedPoints = latticeCageOf();
};

TEST_F(SOP_LatticeTest, ParameterLayout)
{
    EXPECT_EQ(soppacktest::describeAll(SOPgetLatticeTemplates()),
              (std::vector<std::string>{
                  "group|0x3|1|||*",
                  "stdswitcher|0x20000401|2|1,2||",
                  "divs|0x312|3|3,3,3|h1..s50|",
                  "kernel|0x3|1|wyvill||*",
                  "radius|0x202|1|1|h0..s5|",
              }));
    const PRM_Template *t = SOPgetLatticeTemplates();
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPpointGroupMenu());
    EXPECT_EQ(t[3].getChoiceListPtr(), &SOPmetaKernelMenu());
    // The kernel menu lists the kernel list, built-in kernels first.
    PRM_Name *items = nullptr;
    SOPmetaKernelMenu().getChoiceNames(items, node);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(std::vector<std::string>(listedTokens(items, 4)),
              (std::vector<std::string>{"wyvill", "eased", "blinn", "links"}));
    // A menu of room for two holds one kernel and the end.
    PRM_Name two[2];
    SOPmetaKernelMenu().getGenerator()(node, two, 2, 0, 0);
    EXPECT_STREQ(two[0].getToken(), "wyvill");
    EXPECT_EQ(two[1].getToken(), nullptr);
    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("lattice");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 3);
    EXPECT_EQ(type->getMaxInputs(), 3);
}

// Each case cooks the node and sends the script a header with the same radius and kernel. The
// checks after the loop use the state the last case leaves behind, radius 0 with cage point 13
// moved, so a new case has to go before it.
TEST_F(SOP_LatticeTest, PointsMethodMatchesTheTranscription)
{
    struct Case {
        const char *name;
        int moved;
        UT_Vector3 by;
        float radius;
        const char *kernel;
    } cases[] = {
        {"equal cages", -1, UT_Vector3(0, 0, 0), 1.0f, "wyvill"},
        {"centre moved, radius 1", 13, UT_Vector3(0.3f, -0.2f, 0.5f), 1.0f, "wyvill"},
        {"corner moved, radius 1.6", 0, UT_Vector3(-0.4f, 0, 0.2f), 1.6f, "wyvill"},
        {"eased kernel", 13, UT_Vector3(0.3f, -0.2f, 0.5f), 1.3f, "eased"},
        {"radius 0: coinciding points only", 13, UT_Vector3(0.3f, 0.3f, 0.3f), 0.0f,
         "wyvill"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        deformedPoints = latticeCageOf(c.moved, c.by);
        deformed->touch();
        node->setFloat("radius", c.radius, 0, 0);
        node->setString(UT_String(c.kernel), "kernel", 0, 0);
        GU_Detail *d = node->getCookedGeo(ctx);
        std::ostringstream header;
        header << "points " << c.radius << " " << c.kernel;
        expectPoints(d, reference(header.str()));
        // With equal cages the displacement is zero, and x has to come back bit for bit, hence
        // EXPECT_EQ here and not the tolerance used against the script.
        if (c.moved < 0) {
            for (unsigned i = 0; i < d->numPoints(); i++)
                EXPECT_EQ(d->point(i)->getPos().x(), sourcePoints[i].x()) << i;
        }
    }
    // With radius 0 only the point on cage point 13 moves, by the whole
    // displacement.
    GU_Detail *d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    // Cage point 13 moved by 0.3 in x, so the sample on it goes from 1 to 1.3. Sample 0 coincides
    // with no cage point and has to keep its exact value.
    EXPECT_NEAR(d->point(30)->getPos().x(), 1.3f, 1e-6f);
    EXPECT_EQ(d->point(0)->getPos().x(), sourcePoints[0].x());
}

// A new deformed cage alone reuses the weights; the radius, the kernel,
// input 0 and input 1 rebuild them. A kernel name that names no kernel
// picks one by its first letter.
TEST_F(SOP_LatticeTest, WeightsAreKeptUntilTheirInputsChange)
{
    ASSERT_NE(node->getCookedGeo(ctx), nullptr) << errors(node);
    EXPECT_EQ(node->weightBuilds(), 1);
    // builds is the running total since the node was made, not the number added by the step. The
    // steps therefore depend on their order, and one inserted in the middle shifts the totals
    // after it.
    struct Step {
        const char *name;
        std::function<void()> change;
        int builds;
    } steps[] = {
        {"deformed cage", [&] {
             deformedPoints = latticeCageOf(13, UT_Vector3(0.5f, 0, 0));
             deformed->touch();
         }, 1},
        {"deformed cage again", [&] {
             deformedPoints = latticeCageOf(4, UT_Vector3(0, 0.5f, 0));
             deformed->touch();
         }, 1},
        {"radius", [&] { node->setFloat("radius", 1.2f, 0, 0); }, 2},
        {"kernel", [&] { node->setString(UT_String("eased"), "kernel", 0, 0); }, 3},
        {"same kernel by its first letter", [&] {
             // "easy" picks the same kernel as "eased", yet the total goes from 3 to 4: a changed
             // kernel text is enough to rebuild the weights, even when the kernel it leads to
             // stays the same.
             node->setString(UT_String("easy"), "kernel", 0, 0);
         }, 4},
        {"input 0", [&] { source->touch(); }, 5},
        {"input 1", [&] { rest->touch(); }, 6},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        GU_Detail *d = node->getCookedGeo(ctx);
        EXPECT_EQ(node->weightBuilds(), s.builds);
        std::ostringstream header;
        UT_String k;
        // A step changes one thing and leaves the rest as earlier steps set it, so the header is
        // built from the node's present values. After the radius step, for example, the later
        // headers keep 1.2.
        node->evalString(k, "kernel", 0, 0.0f);
        header << "points " << node->evalFloat("radius", 0, 0.0f) << " "
               << k.buffer();
        expectPoints(d, reference(header.str()));
    }
}

TEST_F(SOP_LatticeTest, ErrorsOfBothMethods)
{
    // The full cage has 27 points, which is what divs 2 asks for: 2 + 1 points a side, 3 * 3 * 3
    // in all. A restCount of 26 therefore breaks the match with the deformed cage in one method
    // and with the divisions in the other.
    struct Case {
        const char *name;
        int method;
        int divs;
        const char *group;
        int restCount;
        const char *text;
    } cases[] = {
        {"points: unmatched cages", 1, 2, "", 26,
         "The two sources have unmatched geometry."},
        {"points: bad group", 1, 2, "nosuch", 27, "Invalid group (nosuch)."},
        {"lattice: divisions 31", 0, 31, "", 27,
         "Source geometry bounding divisions do not match lattice divisions."},
        {"lattice: rest count", 0, 2, "", 26,
         "Rest geometry bounding divisions do not match lattice divisions."},
        {"lattice: bad group", 0, 2, "nosuch", 27, "Invalid group (nosuch)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a whole cage in every case, so a cage cut to 26 points does not carry over
        // into the next one. The method, divisions and group are set each time for the same
        // reason.
        restPoints = latticeCageOf();
        restPoints.resize(size_t(c.restCount));
        rest->touch();
        node->setInt("stdswitcher", c.method, 0, 0);
        for (int i = 0; i < 3; i++)
            node->setInt("divs", c.divs, i, 0);
        node->setString(UT_String(c.group), "group", 0, 0);
        EXPECT_EQ(node->getCookedGeo(ctx), nullptr);
        EXPECT_NE(errors(node).find(c.text), std::string::npos) << errors(node);
    }
    // Back to a good cage: the Lattice method deforms again.
    restPoints = latticeCageOf();
    deformedPoints = latticeCageOf(13, UT_Vector3(0.2f, 0.1f, 0));
    rest->touch();
    deformed->touch();
    // The last case leaves the Lattice method, divs 2 and the group "nosuch". Once the group is
    // cleared and both cages are whole, the node matches the "lattice 2 2 2" header without
    // setting anything else.
    node->setString(UT_String(""), "group", 0, 0);
    expectPoints(node->getCookedGeo(ctx), reference("lattice 2 2 2"));
}

// The weight lists count against the synth's memory budget, asked before
// they grow: past it the cook fails with the budget's error and keeps no
// weights; with room again it builds them.
TEST_F(SOP_LatticeTest, WeightListsAreBoundedByTheMemoryBudget)
{
    sourcePoints.clear();
    for (int i = 0; i < 3000; i++)
        sourcePoints.emplace_back(2.0f * std::fmod(i * 0.618034f, 1.0f),
                                  2.0f * std::fmod(i * 0.414214f, 1.0f),
                                  2.0f * std::fmod(i * 0.732051f, 1.0f));
    source->touch();
    // At radius 0 a sample pairs only with a cage point it coincides with, so this cook needs next
    // to no weights. It runs before the limit is lowered, so whatever it holds is already part of
    // getHeld().
    node->setFloat("radius", 0.0f, 0, 0);
    ASSERT_NE(node->getCookedGeo(ctx), nullptr) << errors(node);
    // The limit is set through static calls and outlives the node, so it is put back below. Only
    // EXPECT checks stand in between: a failing ASSERT would leave the test with the lowered limit
    // in force.
    const int64_t saved = UT_MemoryBudget::getLimit();
    // Every point finds all 27 cage points: 3000 * 27 pairs of 8 bytes.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 200000);
    // The cage's diagonal is about 3.46, so radius 5 reaches every cage point from every sample.
    // The lists then need 3000 * 27 * 8 = 648000 bytes against the 200000 left.
    node->setFloat("radius", 5.0f, 0, 0);
    EXPECT_EQ(node->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(node).find("Lattice point weights"), std::string::npos)
        << errors(node);
    // Read after the failed cook, so the comparison below counts only the build that follows once
    // the limit is back.
    const int builds = node->weightBuilds();
    UT_MemoryBudget::setLimit(saved);
    // 4 is still longer than the diagonal, so the lists are as large as those just refused, while
    // the changed value makes the node cook again.
    node->setFloat("radius", 4.0f, 0, 0);
    ASSERT_NE(node->getCookedGeo(ctx), nullptr) << errors(node);
    EXPECT_EQ(node->weightBuilds(), builds + 1);
}

// A project written with our archive writer: a sphere inside a box cage
// whose twisted copy (a keyed strength) is the deformed cage, through both
// methods (the Points method with a keyed radius), loaded through the
// director and cooked at two frames.
class SOP_LatticeProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_LatticeProjectTest, BothMethodsCookAtTwoFrames)
{
    const std::string project = dir.file("lattice.kvn");
    {
        // The inner block closes the stream, and so writes out its buffer, before kvnread opens
        // the file.
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/sphere1.init", "type = sphere\n"},
            {"obj/geo1/sphere1.parm",
             "{\n    type\t( 1 )\n    rad\t( 0.6 0.6 0.6 )\n"
             "    t\t( 0.1 0.2 0 )\n}\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm",
             "{\n    size\t( 2 2 2 )\n    consolidatepts\t( 1 )\n}\n"},
            {"obj/geo1/twist1.init", "type = twist\n"},
            {"obj/geo1/twist1.chn",
             "{\n    channel strength\n    {\n      segment { length = 1 "
             "value = 0 60 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/twist1.def", "inputs\n{\n0\tbox1\n}\nend\n"},
            {"obj/geo1/lattice1.init", "type = lattice\n"},
            {"obj/geo1/lattice1.parm", "{\n    divs\t( 1 1 1 )\n}\n"},
            {"obj/geo1/lattice1.def",
             "inputs\n{\n0\tsphere1\n1\tbox1\n2\ttwist1\n}\nend\n"},
            {"obj/geo1/lattice2.init", "type = lattice\n"},
            {"obj/geo1/lattice2.parm",
             "{\n    stdswitcher\t( 1 )\n    radius\t( 1.5 )\n}\n"},
            {"obj/geo1/lattice2.chn",
             "{\n    channel radius\n    {\n      segment { length = 1 "
             "value = 1.5 2.5 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/lattice2.def",
             "inputs\n{\n0\tsphere1\n1\tbox1\n2\ttwist1\n}\nflags = display on\n"
             "end\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0,
                                           &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *byDivisions =
        dynamic_cast<SOP_Lattice *>(director->findNode("/obj/geo1/lattice1"));
    auto *byPoints =
        dynamic_cast<SOP_Lattice *>(director->findNode("/obj/geo1/lattice2"));
    ASSERT_NE(byDivisions, nullptr) << err.str();
    ASSERT_NE(byPoints, nullptr) << err.str();
    // The expected radius below is 1.5 + t, which holds only if the keyed channel was loaded; the
    // plain value in the .parm entry would stay at 1.5.
    ASSERT_NE(byPoints->getChannel("radius"), nullptr);
    auto sop = [&](const char *name) {
        return dynamic_cast<SOP_Node *>(director->findNode(name));
    };
    // At 0 the twist strength is 0 and the deformed cage equals the box. At 0.75 the linear
    // segments give a strength of 45 and a radius of 2.25.
    for (float t : {0.0f, 0.75f}) {
        SCOPED_TRACE(t);
        OP_Context c(t);
        const GU_Detail *sphere = sop("/obj/geo1/sphere1")->getCookedGeo(c);
        const GU_Detail *box = sop("/obj/geo1/box1")->getCookedGeo(c);
        const GU_Detail *twisted = sop("/obj/geo1/twist1")->getCookedGeo(c);
        ASSERT_TRUE(sphere && box && twisted);
        ASSERT_EQ(box->numPoints(), 8u);
        std::ostringstream text;
        const std::string points = "points " + std::to_string(1.5f + t) + " wyvill";
        for (const std::string &header : {std::string("lattice 1 1 1"), points}) {
            text << header << "\n";
            latticeref::writePoints(text, "rest", *box);
            latticeref::writePoints(text, "def", *twisted);
            latticeref::writePoints(text, "pt", *sphere);
            text << "end\n";
        }
        const std::vector<latticeref::Result> refs = latticeref::run(text.str());
        ASSERT_EQ(refs.size(), 2u);
        // The order has to follow the two headers above, divisions first and points second,
        // because one script run answers both blocks and refs is indexed by m.
        SOP_Lattice *nodes[] = {byDivisions, byPoints};
        for (int m = 0; m < 2; m++) {
            SCOPED_TRACE(m);
            const GU_Detail *d = nodes[m]->getCookedGeo(c);
            ASSERT_NE(d, nullptr) << SopFixture::errors(nodes[m]);
            ASSERT_EQ(refs[size_t(m)].error, "");
            ASSERT_EQ(d->numPoints(), sphere->numPoints());
            ASSERT_EQ(refs[size_t(m)].rows.size(), d->numPoints());
            unsigned changed = 0;
            for (unsigned i = 0; i < d->numPoints(); i++) {
                const UT_Vector4 &p = d->point(i)->getPos();
                const std::vector<double> &r = refs[size_t(m)].rows[i];
                EXPECT_NEAR(p.x(), r[0], 2e-5) << i;
                EXPECT_NEAR(p.y(), r[1], 2e-5) << i;
                EXPECT_NEAR(p.z(), r[2], 2e-5) << i;
                const UT_Vector4 &q = sphere->point(i)->getPos();
                // The comparisons are joined before +=, so a point adds 1 however many of its
                // coordinates differ. They are exact: the slightest move counts.
                changed += p.x() != q.x() || p.y() != q.y() || p.z() != q.z();
            }
            // The twist moves the cage only at the second frame.
            if (t > 0.0f) {
                EXPECT_GT(changed, 0u);
            }
        }
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->numPoints(), sphere->numPoints());
    }
}

} // namespace

namespace {

// The normals a drawing keeps in the lattice's output ("internalN") follow
// its points whichever input moves them, and the output is what a lattice
// made afresh on the same inputs gives.
TEST_F(SOP_LatticeTest, TheDrawingsNormalsFollowThePoints)
{
    float phase = 0.0f;
    source->onCook = [&](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        // Normals need faces, so the source is a mesh of 6 rows and 7 columns here and not loose
        // points. It spans 0.2 to 1.7 in x and y and stays within 0.7 to 1.3 in z, which keeps it
        // inside the cage while phase bends it.
        GU_PrimMesh *m = GU_PrimMesh::build(d, 6, 7, GEO_HULL_QUAD, 0, 0, 1);
        for (unsigned r = 0; r < 6; r++)
            for (unsigned c = 0; c < 7; c++)
                (*m)(r, c).getPt()->setPos(
                    UT_Vector4(0.2f + 0.25f * float(c), 0.2f + 0.3f * float(r),
                               1.0f + 0.3f * std::sin(0.9f * float(c) + phase) *
                                          std::cos(0.7f * float(r)),
                               1));
    };
    // The cage's three points a side.
    auto divisions = [](SOP_Node *n) {
        n->setInt("stdswitcher", 0, 0, 0);
        for (int i = 0; i < 3; i++)
            n->setInt("divs", 2, i, 0);
    };
    divisions(node);
    struct Step {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"first cook", [] {}},
        {"deformed cage", [&] {
             deformedPoints = latticeCageOf(13, UT_Vector3(0.4f, 0.2f, 0.5f));
             deformed->touch();
         }},
        {"deformed cage again", [&] {
             deformedPoints = latticeCageOf(14, UT_Vector3(-0.3f, 0, 0.6f));
             deformed->touch();
         }},
        {"input 0 moved", [&] {
             phase = 0.8f;
             source->touch();
         }},
        {"deformed cage once more", [&] {
             deformedPoints = latticeCageOf(4, UT_Vector3(0, 0.5f, -0.4f));
             deformed->touch();
         }},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        GU_Detail *d = node->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(node);
        // A lattice made for this step alone has nothing kept from earlier cooks, so any
        // difference from it comes from what the long-lived node carries between cooks.
        SOP_Node *fresh = make("lattice");
        divisions(fresh);
        fresh->setInput(0, source);
        fresh->setInput(1, rest);
        fresh->setInput(2, deformed);
        GU_Detail *want = fresh->getCookedGeo(ctx);
        ASSERT_NE(want, nullptr) << errors(fresh);
        ASSERT_EQ(d->numPoints(), want->numPoints());
        // The offset is negative until the output has such normals. The first step therefore
        // compares positions only and computes normals at its end, and later steps check that
        // those were brought up to date.
        int n = d->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        const int f = want->computeNormals(1, nullptr, nullptr);
        ASSERT_GE(f, 0);
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos(), &q = want->point(i)->getPos();
            for (int k = 0; k < 3; k++)
                ASSERT_NEAR(p(k), q(k), 1e-6) << "point " << i;
            if (n < 0)
                continue;
            const float *a = d->point(i)->getData().floatAt(n);
            const float *b = want->point(i)->getData().floatAt(f);
            for (int k = 0; k < 3; k++)
                ASSERT_NEAR(a[k], b[k], 2e-6) << "normal of point " << i;
        }
        // A drawing gives the shown output its normals.
        if (n < 0)
            d->computeNormals(1, nullptr, nullptr);
    }
}

} // namespace
