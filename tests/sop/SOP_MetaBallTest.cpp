// The metaball and magnet operators: their parameter layouts, the meta
// primitive the metaball makes (its surface polygonised once), the magnet
// against a numpy transcription (tests/sop/lattice_ref.py), its groups and
// warnings, and a project loaded through the director cooked at two
// frames.
#include "cmd/CMD_Manager.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Magnet.h"
#include "sop/SOP_MetaBall.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimMetaBall.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/LatticeRef.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

// Adds nothing to the fixture; each test makes its own metaball node, so no parameter set in one
// test reaches another.
class SOP_MetaBallTest : public SopFixture {};

// The whole list of rows is compared, so a parameter added, dropped or moved fails here, as does a
// changed default or range.
TEST_F(SOP_MetaBallTest, ParameterLayouts)
{
    EXPECT_EQ(soppacktest::describeAll(SOPgetMetaBallTemplates()),
              (std::vector<std::string>{
                  "rad|0x212|3|1,1,1||",
                  "t|0x212|3|0,0,0||",
                  "metaweight|0x202|1|2|s-5..s10|",
                  "kernel|0x3|1|wyvill||*",
                  "expxy|0x202|1|1|h0..s5|",
                  "expz|0x202|1|1|h0..s5|",
              }));
    // Compares addresses, not menu entries: an equal copy of the menu would fail. Index 3 is the
    // "kernel" row above, so a parameter put in before it shifts this index too.
    EXPECT_EQ(SOPgetMetaBallTemplates()[3].getChoiceListPtr(), &SOPmetaKernelMenu());
    const std::string srt = "srt,str,rst,rts,tsr,trs";
    const std::string xyz = "xyz,xzy,yxz,yzx,zxy,zyx";
    // The 6,4 of "stdswitcher" agrees with the rows after it: six from xOrd to p, four from
    // position to velocity. A parameter added to either run changes that row as well as adding its
    // own.
    EXPECT_EQ(soppacktest::describeAll(SOPgetMagnetTemplates()),
              (std::vector<std::string>{
                  "deformGrp|0x3|1|||*",
                  "magnetGrp|0x3|1|||*",
                  "stdswitcher|0x409|2|6,4||",
                  "xOrd|0x1|1|0||" + srt,
                  "rOrd|0x1|1|0||" + xyz,
                  "t|0x212|3|0,0,0||",
                  "r|0x212|3|0,0,0||",
                  "s|0x212|3|1,1,1||",
                  "p|0x212|3|0,0,0||",
                  "position|0x101|1|1||",
                  "color|0x101|1|0||",
                  "nml|0x101|1|0||",
                  "velocity|0x101|1|0||",
              }));
    const PRM_Template *m = SOPgetMagnetTemplates();
    EXPECT_EQ(m[0].getChoiceListPtr(), &SOPpointGroupMenu());
    // Equal bounds fix the number of inputs: none for the metaball, exactly two for the magnet.
    // The flags are compared whole, so an extra flag fails as well as a missing one.
    struct TypeRow {
        const char *name;
        int minInputs, maxInputs;
        unsigned flags;
    } types[] = {{"metaball", 0, 0, OP_TYPE_SORT_FIRST}, {"magnet", 2, 2, 0}};
    for (const TypeRow &r : types) {
        SCOPED_TRACE(r.name);
        const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType(r.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getMinInputs(), r.minInputs);
        EXPECT_EQ(type->getMaxInputs(), r.maxInputs);
        EXPECT_EQ(type->getFlags(), r.flags);
    }
}

// Defaults: one metaball of radius 1 at the origin, weight 2, "wyvill";
// exponents within 1e-5 of 1 keep a metaball; radii go on the diagonal.
TEST_F(SOP_MetaBallTest, MetaPrimitiveOfTheParameters)
{
    // The two xy rows stand on either side of the tolerance: 1.000005 is 5e-6 away from 1 and
    // stays a metaball, 1.0001 is 1e-4 away and becomes a superquadric. The z row shows that one
    // exponent off 1 is enough.
    struct Case {
        const char *name;
        float expxy, expz;
        float rad[3], t[3];
        float weight;
        const char *kernel;
        unsigned type;
    } cases[] = {
        {"defaults", 1, 1, {1, 1, 1}, {0, 0, 0}, 2, "wyvill", GEOPRIMMETABALL},
        {"xy 1.000005", 1.000005f, 1, {1, 1, 1}, {0, 0, 0}, 2, "wyvill",
         GEOPRIMMETABALL},
        {"xy 1.0001", 1.0001f, 1, {1, 1, 1}, {0, 0, 0}, 2, "wyvill",
         GEOPRIMMETASQUAD},
        {"z 0.5", 1, 0.5f, {1, 1, 1}, {0, 0, 0}, 2, "wyvill", GEOPRIMMETASQUAD},
        {"stretched, moved, eased", 1, 1, {2, 1, 1}, {1, -2, 3}, -1.5f, "eased",
         GEOPRIMMETABALL},
    };
    // One node serves all the rows, so each row sets every parameter; one left out would keep the
    // value of the row before. The "defaults" row too is written out, while the untouched defaults
    // are cooked in the next test.
    SOP_Node *ball = make("metaball");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ball->setFloat("expxy", c.expxy, 0, 0);
        ball->setFloat("expz", c.expz, 0, 0);
        ball->setFloat("metaweight", c.weight, 0, 0);
        ball->setString(UT_String(c.kernel), "kernel", 0, 0);
        for (int i = 0; i < 3; i++) {
            ball->setFloat("rad", c.rad[i], i, 0);
            ball->setFloat("t", c.t[i], i, 0);
        }
        GU_Detail *d = ball->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(ball);
        ASSERT_EQ(d->numPrimitives(), 1u);
        EXPECT_EQ(d->numPoints(), 1u);
        const GEO_Primitive *prim = d->primitive(0);
        EXPECT_EQ(prim->getTypeId(), c.type);
        const GEO_MetaPrim *meta = prim->castToMetaPrim();
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->getWeight(), c.weight);
        EXPECT_STREQ(meta->getKernelName(), c.kernel);
        // Points are row vectors here: the radii stand on the diagonal and the centre in row 3.
        // The stretched row gives m(0,0) = 2 and row 3 = (1, -2, 3).
        UT_Matrix4 m;
        dynamic_cast<const GEO_TransformPrim *>(prim)->getTransform4(m);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(m(i, i), c.rad[i]);
            EXPECT_EQ(m(3, i), c.t[i]);
        }
        EXPECT_EQ(m(0, 1), 0.0f);
        // The exponents must arrive unrounded: 1.0001 is kept as it is and not pulled to 1 once
        // the primitive is a superquadric.
        if (c.type == GEOPRIMMETASQUAD) {
            const auto *sq = dynamic_cast<const GEO_PrimMetaSQuad *>(prim);
            ASSERT_NE(sq, nullptr);
            EXPECT_EQ(sq->getXYExponent(), c.expxy);
            EXPECT_EQ(sq->getZExponent(), c.expz);
        }
    }
}

// The landed metaball polygoniser on this operator's output: the surface
// of a default metaball lies where 2 k(r^2) = 1 (scipy brentq).
TEST_F(SOP_MetaBallTest, DefaultMetaballPolygonisesAtItsIsoRadius)
{
    // No parameter is set, so this cook also covers the operator's own defaults: weight 2 and
    // "wyvill", the same two values the reference is asked for below.
    SOP_Node *ball = make("metaball");
    GU_Detail *d = ball->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(ball);
    // The reference answers each request with a result made of rows; this request gives one row,
    // whose first number is the radius of the surface.
    const std::vector<latticeref::Result> ref = latticeref::run("surface 2 wyvill\nend\n");
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].rows.size(), 1u);
    const double radius = ref[0].rows[0][0];
    GU_Detail surface;
    surface.polygonizeMetaballs(d, 40, 40, 40, nullptr, nullptr);
    // Guards the loop below: an empty surface would have no points to compare and would pass.
    ASSERT_GT(surface.numPoints(), 100u);
    ASSERT_GT(surface.numPrimitives(), 100u);
    for (unsigned i = 0; i < surface.numPoints(); i++) {
        const UT_Vector4 &p = surface.point(i)->getPos();
        // The ball sits at the origin with equal radii, so a point's length is its distance from
        // the centre. The tolerance is far wider than the 2e-5 of the magnet tests because the
        // polygoniser approximates the surface.
        EXPECT_NEAR(std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z()), radius,
                    0.01)
            << i;
    }
}

// A magnet wired to a row of points (input 0) and a default metaball (input 1). The tests change
// the magnet's parameters and compare its output with the points node's own detail, point by
// point.
class SOP_MagnetTest : public SopFixture {
protected:
    void SetUp() override
    {
        SopFixture::SetUp();
        points = geo(1);
        // Runs at the node's cook, after the node has built its own geometry. Without the clear,
        // the one point of geo(1) would come first and shift every index the tests use.
        points->onCook = [](soptest::TestGeo &n) {
            GU_Detail *d = n.getOutputDetail();
            d->clear();
            for (int i = 0; i <= 20; i++) {
                // s runs from -1.2 to 1.2 in steps of 0.12, so point 10 is at (0, 0, 0.1). Points
                // 3 to 17 are less than 1 from the origin, and those at both ends are outside the
                // ball.
                const float s = -1.2f + 2.4f * i / 20.0f;
                d->appendPoint()->setPos(UT_Vector4(s, 0.3f * s, 0.1f, 1.0f));
            }
        };
        ball = make("metaball");
        node = static_cast<SOP_Magnet *>(make("magnet"));
        node->setInput(0, points);
        node->setInput(1, ball);
    }
    // The request line for the reference: centre, radii, weight and kernel of the metaball, then
    // translate, rotate, scale and pivot of the magnet. All but the x translation is fixed at the
    // defaults, so a test that changes another parameter needs a line of its own. The caller adds
    // the newline.
    std::string header(float tx)
    {
        std::ostringstream h;
        h << "magnet 0 0 0 1 1 1 2 wyvill " << tx
          << " 0 0  0 0 0  1 1 1  0 0 0";
        return h.str();
    }
    soptest::TestGeo *points = nullptr;
    SOP_Node *ball = nullptr;
    SOP_Magnet *node = nullptr;
};

// t (1, 0, 0) through a unit ball moves the points inside by (w, 0, 0), w
// the density; a deform group keeps the other points; a magnet group picks
// the magnets.
TEST_F(SOP_MagnetTest, MovesPointsByTheDensityAndHonoursGroups)
{
    node->setFloat("t", 1.0f, 0, 0);
    GU_Detail *d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(node);
    EXPECT_EQ(errors(node), "");
    std::ostringstream text;
    text << header(1.0f) << "\n";
    // The reference gets the points from before the magnet, cooked from the input node, and works
    // out their moved positions itself.
    latticeref::writePoints(text, "pt", *points->getCookedGeo(ctx));
    text << "end\n";
    const std::vector<latticeref::Result> ref = latticeref::run(text.str());
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].rows.size(), d->numPoints());
    const GU_Detail *in = points->getCookedGeo(ctx);
    int inside = 0;
    for (unsigned i = 0; i < d->numPoints(); i++) {
        const UT_Vector4 &p = d->point(i)->getPos();
        // The reference is a separate calculation, hence a tolerance on x. The translation has no
        // y or z part, so those two must come through exactly.
        EXPECT_NEAR(p.x(), ref[0].rows[i][0], 2e-5) << i;
        EXPECT_EQ(p.y(), in->point(i)->getPos().y()) << i;
        EXPECT_EQ(p.z(), in->point(i)->getPos().z()) << i;
        inside += p.x() != in->point(i)->getPos().x();
    }
    // Shows that the density decides: some points move and, of the 21, at least one stays. By
    // distance from the centre 15 are inside the ball.
    EXPECT_GT(inside, 5);
    EXPECT_LT(inside, 21);

    // Points 8 to 12 only.
    node->setString(UT_String("8-12"), "deformGrp", 0, 0);
    d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(node);
    // The results of the ungrouped run still serve, since a group selects points without changing
    // how far they move. Point 7 (s = -0.36) is inside the ball, so it would move here if the
    // group were ignored.
    for (unsigned i = 0; i < d->numPoints(); i++) {
        SCOPED_TRACE(i);
        if (i >= 8 && i <= 12)
            EXPECT_NEAR(d->point(i)->getPos().x(), ref[0].rows[i][0], 2e-5);
        else
            EXPECT_EQ(d->point(i)->getPos().x(), in->point(i)->getPos().x());
    }

    struct GroupCase {
        const char *deform, *magnet, *error;
    } groups[] = {
        {"nosuch", "", "Invalid group (nosuch)."},
        {"", "nomagnet", "Invalid group (nomagnet)."},
    };
    // Both groups are set in each row, so the second row clears the bad deform group and its error
    // can come from the magnet group alone. An unknown name fails the cook with no detail, unlike
    // the warnings in the next test.
    for (const GroupCase &g : groups) {
        SCOPED_TRACE(g.error);
        node->setString(UT_String(g.deform), "deformGrp", 0, 0);
        node->setString(UT_String(g.magnet), "magnetGrp", 0, 0);
        EXPECT_EQ(node->getCookedGeo(ctx), nullptr);
        EXPECT_NE(errors(node).find(g.error), std::string::npos) << errors(node);
    }
    // The magnet's only primitive, by number.
    node->setString(UT_String(""), "deformGrp", 0, 0);
    // Also shows that the node cooks again after a failure. Point 10 is 0.1 from the centre, where
    // the pull is strong, so a magnet left out by the group would show.
    node->setString(UT_String("0"), "magnetGrp", 0, 0);
    d = node->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(node);
    EXPECT_NEAR(d->point(10)->getPos().x(), ref[0].rows[10][0], 2e-5);
}

// A magnet that can have no effect is a warning: the cook still returns a detail, with the points
// where they were.
TEST_F(SOP_MagnetTest, WarningsLeaveTheInput)
{
    struct Case {
        const char *name;
        bool polygons;
        float scale;
        const char *text;
    } cases[] = {
        {"only polygons in input 1", true, 1, "The geometry has not been changed."},
        {"scale all 0", false, 0, "No effect.  The scale or rolloff value is zero."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same magnet is used for both rows, so the second must wire the metaball back in
        // before it tests the scale.
        node->setInput(1, c.polygons ? static_cast<SOP_Node *>(geo(3)) : ball);
        // With a translation of 1 a working magnet would move points, so the unchanged x below is
        // a real check.
        node->setFloat("t", 1.0f, 0, 0);
        for (int i = 0; i < 3; i++)
            node->setFloat("s", c.scale, i, 0);
        GU_Detail *d = node->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(node);
        EXPECT_NE(errors(node).find(c.text), std::string::npos) << errors(node);
        const GU_Detail *in = points->getCookedGeo(ctx);
        for (unsigned i = 0; i < d->numPoints(); i++)
            EXPECT_EQ(d->point(i)->getPos().x(), in->point(i)->getPos().x()) << i;
    }
}

// A project written with our archive writer: a grid of points pulled by a
// metaball magnet whose translation is keyed, loaded through the director
// and cooked at two frames.
class SOP_MagnetProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_MagnetProjectTest, AnimatedTranslateCooksAtTwoFrames)
{
    const std::string project = dir.file("magnet.kvn");
    {
        // The block closes the stream, which puts the whole archive on disk before "kvnread" opens
        // it.
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/sphere1.init", "type = sphere\n"},
            {"obj/geo1/sphere1.parm",
             "{\n    type\t( 1 )\n    rad\t( 1.2 1.2 1.2 )\n}\n"},
            {"obj/geo1/metaball1.init", "type = metaball\n"},
            {"obj/geo1/metaball1.parm",
             "{\n    rad\t( 1.5 1 1 )\n    t\t( 0.5 0 0 )\n"
             "    metaweight\t( 3 )\n}\n"},
            {"obj/geo1/magnet1.init", "type = magnet\n"},
            {"obj/geo1/magnet1.parm", "{\n    s\t( 1 1.5 1 )\n}\n"},
            {"obj/geo1/magnet1.chn",
             "{\n    channel ty\n    {\n      segment { length = 1 "
             "value = 0 0.8 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/magnet1.def",
             "inputs\n{\n0\tsphere1\n1\tmetaball1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0,
                                           &out, &err, 1);
    // The cast gives null both for a node that is not there and for one of another type; the
    // load's error text printed with the assertion helps tell which.
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *mag = dynamic_cast<SOP_Magnet *>(director->findNode("/obj/geo1/magnet1"));
    ASSERT_NE(mag, nullptr) << err.str();
    // The key frames must have been loaded as a channel: with a constant "ty" the frame at 0.5
    // could not match the reference.
    ASSERT_NE(mag->getChannel("ty"), nullptr);
    auto *sphere = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/sphere1"));
    ASSERT_NE(sphere, nullptr);
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        OP_Context c(t);
        const GU_Detail *in = sphere->getCookedGeo(c);
        ASSERT_NE(in, nullptr);
        std::ostringstream text;
        // Nine significant digits bring a float back unchanged. The default six would write
        // 1.2345678 as 1.23457, an error of about 2e-6 in an input checked to 2e-5.
        text.precision(9);
        // Repeats the values of the archive above in the order of the magnet request line. The
        // channel is linear from 0 to 0.8 over a length of 1, so the y translation is 0 at the
        // first time and 0.4 at 0.5.
        text << "magnet 0.5 0 0 1.5 1 1 3 wyvill 0 " << 0.8f * t
             << " 0  0 0 0  1 1.5 1  0 0 0\n";
        latticeref::writePoints(text, "pt", *in);
        text << "end\n";
        const std::vector<latticeref::Result> ref = latticeref::run(text.str());
        ASSERT_EQ(ref.size(), 1u);
        // Asks the object, not the magnet, so the display flag in the archive and the path from
        // object to displayed node are tested too.
        const GEO_Detail *shown = geo1->getDisplayGeometry(t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPoints(), in->numPoints());
        ASSERT_EQ(ref[0].rows.size(), shown->numPoints());
        unsigned moved = 0;
        for (unsigned i = 0; i < shown->numPoints(); i++) {
            const UT_Vector4 &p = shown->point(i)->getPos();
            EXPECT_NEAR(p.x(), ref[0].rows[i][0], 2e-5) << i;
            EXPECT_NEAR(p.y(), ref[0].rows[i][1], 2e-5) << i;
            EXPECT_NEAR(p.z(), ref[0].rows[i][2], 2e-5) << i;
            moved += p.y() != in->point(i)->getPos().y();
        }
        // Holds at time 0 as well, where the translation is zero: the y scale of 1.5 still moves
        // points within the ball.
        EXPECT_GT(moved, 0u);
    }
}

} // namespace
