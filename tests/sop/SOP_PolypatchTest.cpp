// The polypatch operator: its parameters, a project loaded through the
// director and cooked at two frames against the numpy bicubic, and its
// errors.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Polypatch.h"

#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/poly/GU_PolyPatch.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "tests/sop/PatchRef.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

// The tokens of a menu of three: off, on, if the primitive does.
std::string
threeWay(const char *a, const char *b, const char *c)
{
    return std::string(a) + ";" + b + ";" + c;
}

TEST(SOP_PolypatchLayoutTest, ParametersFollowTheTable)
{
    const std::string closeu = threeWay("nonewu", "wu", "ifprimwu");
    const std::string closev = threeWay("nonewv", "wv", "ifprimwv");
    const std::string fu = threeWay("firstuclampoff", "firstuclampon", "firstuclampifprim");
    const std::string lu = threeWay("lastuclampoff", "lastuclampon", "lastuclampifprim");
    const std::string fv = threeWay("firstvclampoff", "firstvclampon", "firstvclampifprim");
    const std::string lv = threeWay("lastvclampoff", "lastvclampon", "lastvclampifprim");
    soptest::expectSopLayout(
        "polypatch",
        {{"group", 0x3, 1, "", "", "*"},
         {"basis", 0x1, 1, "0", "", "cardinal;bspline"},
         // The six shared connectivity entries in their order, then
         // Inherit from Source: the patch can also split its output by the
         // source's own connectivity, and this menu is its only way in.
         {"connecttype", 0x1, 1, "4", "",
          "rows;cols;rowcol;triangles;quads;alttriangles;inheritconnect"},
         {"closeu", 0x1, 1, "2", "", closeu.c_str()},
         {"closev", 0x1, 1, "2", "", closev.c_str()},
         {"firstuclamp", 0x1, 1, "2", "", fu.c_str()},
         {"lastuclamp", 0x1, 1, "2", "", lu.c_str()},
         {"firstvclamp", 0x1, 1, "2", "", fv.c_str()},
         {"lastvclamp", 0x1, 1, "2", "", lv.c_str()},
         {"divisions", 0x312, 2, "4,4", "3 1 1 50", nullptr},
         {"polys", 0x101, 1, "0", "", nullptr}});
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("polypatch");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 1);
}

class SOP_PolypatchProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

// A sphere mesh whose x radius is keyed, patched with a B-spline basis.
TEST_F(SOP_PolypatchProjectTest, ProjectCooksAtTwoFramesAsTheNumpyBicubic)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("patch.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/sphere1.init", "type = sphere\n"},
         {"obj/geo1/sphere1.parm", "{\n    rows\t( 5 )\n    cols\t( 6 )\n}\n"},
         {"obj/geo1/sphere1.chn",
          "{\n    channel radx\n    {\n      segment { length = 1 value = 1 3 "
          "expr = linear() }\n    }\n}\n"},
         {"obj/geo1/polypatch1.init", "type = polypatch\n"},
         {"obj/geo1/polypatch1.def", "inputs\n{\n0\tsphere1\n}\nflags = display on\nend\n"},
         {"obj/geo1/polypatch1.parm", "{\n    basis\t( 1 )\n    divisions\t( 3 2 )\n}\n"}},
        err);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *sphere = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/sphere1"));
    auto *patch = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/polypatch1"));
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(patch, nullptr);
    float lastX = 0;
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *in = sphere->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(in->numPrimitives(), 1u);
        auto *net = dynamic_cast<GEO_Hull *>(in->primitive(0));
        ASSERT_NE(net, nullptr);
        soptest::RefRows ref;
        ASSERT_TRUE(soptest::runPatchRef(soptest::patchRecord("p", *net, 1, net->isWrappedU(),
                                                              net->isWrappedV(), 1, 1, 3, 2),
                                         ref));
        GU_Detail *out = patch->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(patch);
        ASSERT_EQ(out->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(out->primitive(0));
        ASSERT_NE(mesh, nullptr);
        soptest::expectMeshEquals(*mesh, ref["p"], 2e-5);
        EXPECT_NE(mesh->getVertex(0, 1).getPos().x(), lastX);
        lastX = mesh->getVertex(0, 1).getPos().x();
    }
}

// Inherit from Source (menu entry 6, as a project stores it) splits each
// patched mesh into polygons by the source's own connectivity. The sphere
// mesh has rows connectivity; with one division and the ends clamped as a
// mesh does (end-interpolated), an R x C source gives an extended net of
// R + 2 (or R + 3 wrapped) rows and likewise columns, an output of
// (rows - 3) + 1 rows (no extra one when wrapped) of (cols - 3) + 1
// columns, and a mesh of rows becomes one polygon per row, closed when
// the mesh wraps in U.
TEST_F(SOP_PolypatchProjectTest, InheritedConnectivityLoadsAndSplitsByTheSources)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("patch.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/sphere1.init", "type = sphere\n"},
         {"obj/geo1/sphere1.parm",
          "{\n    type\t( 2 )\n    surftype\t( 0 )\n    rows\t( 5 )\n    cols\t( 6 )\n}\n"},
         {"obj/geo1/polypatch1.init", "type = polypatch\n"},
         {"obj/geo1/polypatch1.def", "inputs\n{\n0\tsphere1\n}\nflags = display on\nend\n"},
         {"obj/geo1/polypatch1.parm",
          "{\n    connecttype\t( 6 )\n    divisions\t( 1 1 )\n    polys\t( 1 )\n}\n"}},
        err);
    auto *sphere = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/sphere1"));
    auto *patch = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/polypatch1"));
    ASSERT_NE(sphere, nullptr) << err.str();
    ASSERT_NE(patch, nullptr) << err.str();
    EXPECT_EQ(patch->evalInt("connecttype", 0, 0.0f), GU_PATCH_INHERIT_CONNECTIVITY) << err.str();
    OP_Context ctx(0.0f);
    GU_Detail *in = sphere->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPrimitives(), 1u);
    auto *net = dynamic_cast<GEO_Hull *>(in->primitive(0));
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->getConnectivity(), int(GEO_HULL_ROWS));
    const bool wrapU = net->isWrappedU(), wrapV = net->isWrappedV();
    const int rows = int(net->getNumRows()) + (wrapV ? 3 : 2);
    const int cols = int(net->getNumCols()) + (wrapU ? 3 : 2);
    const unsigned outRows = unsigned(rows - 3 + (wrapV ? 0 : 1));
    const int outCols = cols - 3 + (wrapU ? 0 : 1);
    GU_Detail *out = patch->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << SopFixture::errors(patch);
    ASSERT_EQ(out->numPrimitives(), outRows);
    for (unsigned i = 0; i < out->numPrimitives(); i++) {
        SCOPED_TRACE(i);
        auto *poly = dynamic_cast<GEO_Face *>(out->primitive(i));
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->getTypeId(), unsigned(GEOPRIMPOLY));
        EXPECT_EQ(poly->getVertexCount(), outCols);
        EXPECT_EQ(bool(poly->isClosed()), wrapU);
    }
}

class SOP_PolypatchTest : public SopFixture {};

TEST_F(SOP_PolypatchTest, ErrorsOfGroupsAndOfNetsTooSmall)
{
    struct Case {
        const char *name;
        const char *group;
        bool error2, error60;
    };
    const Case cases[] = {
        // One triangle: one row of 3 columns, clamped 3 x 5, too few rows.
        {"a triangle", "", false, true},
        {"a group that names nothing", "nothere", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *src = geo(3);
        SOP_Node *patch = make("polypatch");
        patch->setInput(0, src);
        patch->setString(UT_String(c.group), "group", 0, 0.0f);
        GU_Detail *out = patch->getCookedGeo(ctx);
        EXPECT_EQ(out == nullptr, c.error2 || c.error60);
        const UT_ErrorManager &e = patch->getErrorManager();
        EXPECT_EQ(e.findError("SOP", 2) >= 0, c.error2) << errors(patch);
        EXPECT_EQ(e.findError("SOP", 60) >= 0, c.error60) << errors(patch);
    }
}

TEST_F(SOP_PolypatchTest, OverlargeDivisionsAreRefusedWithAClearError)
{
    SOP_Node *src = make("sphere");
    SOP_Node *patch = make("polypatch");
    patch->setInput(0, src);
    ASSERT_NE(patch->getCookedGeo(ctx), nullptr) << errors(patch);
    // 2^30 by 2^30 divisions from a synth would be a huge allocation and
    // overflow the counts: refused with a clear error instead.
    patch->setInt("divisions", 1 << 30, 0, 0.0f);
    patch->setInt("divisions", 1 << 30, 1, 0.0f);
    EXPECT_EQ(patch->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(patch).find("too many points"), std::string::npos) << errors(patch);
    EXPECT_LT(patch->getErrorManager().findError("SOP", 60), 0);
}

} // namespace
