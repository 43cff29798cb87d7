// The fillet operator: its parameter layout, the record it fills (U and V
// roles of the UV pairs, widths clamped to 1), the target from input 2,
// subgroups, a bad group, and a project of lines loaded through the
// director whose animated line moves the fillet.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Fillet.h"

#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "obj/OBJ_Node.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

#include <cmath>

namespace {

using soptest::SopFixture;

TEST(SOP_FilletLayoutTest, ParametersFollowTheTable)
{
    soptest::expectSopLayout(
        "fillet",
        {{"group", 0x3, 1, "", "", "*"},
         {"fillet", 0x1, 1, "0", "", "all;group;skip"},
         {"inc", 0x302, 1, "2", "3 2 1 20", nullptr},
         {"loop", 0x101, 1, "0", "", nullptr},
         {"dir", 0x1, 1, "0", "", "ujoin;vjoin"},
         {"fillettype", 0x1, 1, "0", "", "freeform;convex;circular"},
         {"primtype", 0x1, 1, "0", "", ";poly;nurbs;bezier"},
         {"order", 0x302, 1, "4", "3 2 3 11", nullptr},
         {"leftuv", 0x202, 2, "1 0", "3 0 3 1", nullptr},
         {"rightuv", 0x202, 2, "0 0", "3 0 3 1", nullptr},
         {"lrwidth", 0x202, 2, "1 1", "3 0 3 1", nullptr},
         {"lrscale", 0x202, 2, "0.25 -0.25", "1 -2 1 2", nullptr},
         {"lroffset", 0x202, 2, "0 0", "1 -2 1 2", nullptr},
         {"seamless", 0x101, 1, "1", "", nullptr},
         {"cut", 0x101, 1, "0", "", nullptr}});
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("fillet");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 2);
}

class SOP_FilletTest : public SopFixture {
protected:
    // n open polygons of 3 points along x, polygon i at height 2i.
    SOP_Node *lines(int n, int slot = 0)
    {
        soptest::TestGeo *g = geo(slot);
        g->onCook = [n](soptest::TestGeo &node) {
            GU_Detail *d = node.getOutputDetail();
            d->clear();
            for (int i = 0; i < n; i++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d, 3, 1, 1);
                for (unsigned k = 0; k < 3; k++)
                    p->getVertex(k).getPt()->setPos(
                        UT_Vector4(float(k), 2.0f * float(i), 0, 1));
            }
        };
        return g;
    }
};

TEST_F(SOP_FilletTest, SubgroupsLoopAndTarget)
{
    struct Case {
        const char *name;
        int lines, mode, inc, loop, target;
        unsigned primitives;
    };
    const Case cases[] = {
        {"all: one fillet per neighbour pair", 4, 0, 2, 0, 0, 7},
        {"groups of 2 over 4: two fillets", 4, 1, 2, 0, 0, 6},
        {"inc 1 counts as 2", 4, 1, 1, 0, 0, 6},
        {"loop of three", 3, 0, 2, 1, 0, 6},
        // With no group every line of the output takes part, input 2's first
        // line too: four fillets onto input 2's last line.
        {"each line to input 2's last line", 3, 0, 2, 0, 1, 3 + 2 + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *s = make("fillet");
        s->setInput(0, lines(c.lines));
        if (c.target)
            s->setInput(1, lines(2, 1));
        s->setInt("fillet", c.mode, 0, 0.0f);
        s->setInt("inc", c.inc, 0, 0.0f);
        s->setInt("loop", c.loop, 0, 0.0f);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        EXPECT_EQ(out->numPrimitives(), c.primitives);
        if (c.target) {
            // Every fillet ends at the start of the target (y = 2).
            for (unsigned i = 5; i < out->numPrimitives(); i++) {
                const GEO_Primitive *f = out->primitive(i);
                EXPECT_NEAR(f->getVertex(unsigned(f->getVertexCount() - 1)).getPos().y(), 2.0f,
                            1e-5);
            }
        }
    }
}

TEST_F(SOP_FilletTest, UVRolesFollowTheDirection)
{
    // Two 3x3 meshes side by side; filleting in V attaches at rows.
    soptest::TestGeo *g = geo(0);
    g->onCook = [](soptest::TestGeo &node) {
        GU_Detail *d = node.getOutputDetail();
        d->clear();
        for (int m = 0; m < 2; m++) {
            GU_PrimMesh *h = GU_PrimMesh::build(d, 3, 3, 4, 0, 0, 1);
            for (unsigned r = 0; r < 3; r++)
                for (unsigned c = 0; c < 3; c++)
                    h->getVertex(r, c).getPt()->setPos(
                        UT_Vector4(float(c), float(r) + 3.0f * float(m), 0, 1));
        }
    };
    SOP_Node *s = make("fillet");
    s->setInput(0, g);
    s->setInt("dir", 1, 0, 0.0f);
    s->setInt("seamless", 0, 0, 0.0f);
    // In V, component 1 is the attachment and component 0 the start of
    // the covered range.
    s->setFloat("leftuv", 0.0f, 0, 0.0f);
    s->setFloat("leftuv", 1.0f, 1, 0.0f);
    GU_Detail *out = s->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(s);
    ASSERT_EQ(out->numPrimitives(), 3u) << errors(s);
    auto *f = dynamic_cast<GEO_Hull *>(out->primitive(2));
    ASSERT_NE(f, nullptr);
    // 4 rows along the fillet, one column per matched column.
    EXPECT_EQ(f->getNumRows(), 4u);
    EXPECT_EQ(f->getNumCols(), 3u);
    // From the first mesh's last row (y = 2) to the second's first (y = 3).
    EXPECT_NEAR(f->getVertex(0, 1).getPos().y(), 2.0f, 1e-5);
    EXPECT_NEAR(f->getVertex(3, 1).getPos().y(), 3.0f, 1e-5);
}

TEST_F(SOP_FilletTest, BadGroupIsNamedAndMixedKindsReportGU51)
{
    SOP_Node *s = make("fillet");
    s->setInput(0, lines(2));
    s->setString(UT_String("nothere"), "group", 0, 0.0f);
    EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
    EXPECT_GE(s->getErrorManager().findError("SOP", 2), 0) << errors(s);

    soptest::TestGeo *g = geo(2);
    g->onCook = [](soptest::TestGeo &node) {
        GU_Detail *d = node.getOutputDetail();
        d->clear();
        GEO_PrimPoly *p = GU_PrimPoly::build(d, 2, 1, 1);
        p->getVertex(1).getPt()->setPos(UT_Vector4(1, 0, 0, 1));
        GU_PrimMesh::build(d, 2, 2, 4, 0, 0, 1);
    };
    SOP_Node *m = make("fillet");
    m->setInput(0, g);
    m->getCookedGeo(ctx);
    EXPECT_GE(m->getErrorManager().findError("GU", 51), 0) << errors(m);
}

class SOP_FilletProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_FilletProjectTest, AnimatedLineMovesTheFillet)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("fillet.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( 2 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( 2 1 paz )\n    pb\t( 2 2 0 )\n    points\t( 2 )\n}\n"},
         {"obj/geo1/line2.chn",
          "{\n    channel paz\n    {\n      segment { length = 1 value = 0 2 "
          "expr = linear() }\n    }\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tline1\n1\tline2\n}\nend\n"},
         {"obj/geo1/fillet1.init", "type = fillet\n"},
         {"obj/geo1/fillet1.parm", "{\n    primtype\t( 2 )\n    lrscale\t( 1 -1 )\n}\n"},
         {"obj/geo1/fillet1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"}},
        err);
    auto *fillet = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/fillet1"));
    ASSERT_NE(fillet, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *out = fillet->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(fillet);
        ASSERT_EQ(out->numPrimitives(), 3u);
        const GEO_Primitive *f = out->primitive(2);
        ASSERT_EQ(f->getTypeId(), unsigned(GEOPRIMNURBCURVE));
        ASSERT_EQ(f->getVertexCount(), 4);
        const float z = 2.0f * t;
        // Ends on (1, 0, 0) and (2, 1, z).
        const UT_Vector4 &a = f->getVertex(0).getPos();
        const UT_Vector4 &d = f->getVertex(3).getPos();
        EXPECT_NEAR(a.x(), 1.0f, 1e-5);
        EXPECT_NEAR(d.z(), z, 1e-5);
        // Handles: the tangent lines x-axis and (2, 1, z) + s (0, 1, -z)
        // pass closest at (2, 0, 0) and (2, 1 - q, z - qz)... both handle
        // lengths are min(|X - P|, dist) along the unit tangents.
        const UT_Vector4 &b = f->getVertex(1).getPos();
        const UT_Vector4 &c = f->getVertex(2).getPos();
        EXPECT_NEAR(b.y(), 0.0f, 1e-5);
        EXPECT_NEAR(b.z(), 0.0f, 1e-5);
        EXPECT_GT(b.x(), 1.0f);
        EXPECT_NEAR(c.x(), 2.0f, 1e-5);
        // The right handle points back along the second line (scale -1).
        EXPECT_LT(c.y(), 1.0f);
    }
}

} // namespace
