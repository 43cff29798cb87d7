// Programs run over the points of a detail through the geometry binding:
// batches, globals loaded and stored, normals computed for reading and
// recomputed after moves, exports turned into attributes, and other point
// attributes bound to parameters.
#include "tests/qel/QEL_LibHarness.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_GeoBinding.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <gtest/gtest.h>

using namespace qellibtest;

namespace {

class QEL_GeoBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELsetVaryingSize(256);
        QELinstallLibrary();
        ctx = std::make_unique<QEL_GeoContext>("Sop");
        ctx->addOpGroups(QEL_GROUP_ALL);
    }

    // Loads the text and runs it once over every point of gdp.
    bool cook(GU_Detail &gdp, const std::string &text, std::vector<const char *> args = {"t"})
    {
        auto code = std::make_unique<QEL_Code>(*ctx);
        if (!code->loadText(text.c_str()))
            return false;
        code->setName("t");
        QEL_Code *c = ctx->adoptCode(std::move(code));
        std::unique_ptr<QEL_GlobalDecls> decls = QELmakeAttribDecls(gdp, 222);
        std::unique_ptr<QEL_Instance> inst(c->createInstance(
            (int)args.size(), args.data(), decls.get(), QELgetGeoWritableGlobals(), 256));
        if (!inst)
            return false;
        QEL_GeoData data;
        QEL_AttribBinding attribs(222);
        data.bindInstance(inst.get());
        attribs.match(gdp, *inst);
        return QELrunGeoProgram(*inst, data, attribs, gdp, nullptr, 1.0f, 25.0f, 1.0f / 24) != 0;
    }

    static void points(GU_Detail &gdp, int n)
    {
        for (int i = 0; i < n; i++)
            gdp.appendPoint()->setPos(UT_Vector4((float)i, 0.5f * i, 0, 1));
    }
    // A square in the XY plane.
    static void square(GU_Detail &gdp)
    {
        GEO_Primitive *p = GU_PrimPoly::build(&gdp, 4, 0, 1);
        const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (unsigned i = 0; i < 4; i++)
            p->getVertex(i).getPt()->setPos(UT_Vector4(xy[i][0], xy[i][1], 0, 1));
    }
    static const float *pointFloats(const GU_Detail &gdp, int pt, const char *name, int size,
                                    int type)
    {
        int off = gdp.pointAttribs().getOffset(name, size, type);
        if (off < 0)
            return nullptr;
        return reinterpret_cast<const float *>(gdp.point((unsigned)pt)->getData().data() + off);
    }

    MessageSink sink;
    std::unique_ptr<QEL_Context> ctx;
};

// 257 points run as one batch of 256 and one of 1: every point gets its own
// number and position back.
TEST_F(QEL_GeoBindingTest, BatchesCoverEveryPoint)
{
    GU_Detail gdp;
    points(gdp, 257);
    ASSERT_TRUE(cook(gdp, "_decl f float local\n_decl one vector const 1 0 0\n"
                          "set@FI f ptnum\nset@VF Cd f\nadd P one\n"));
    for (int i : {0, 1, 255, 256}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gdp.point((unsigned)i)->getPos().x(), (float)i + 1);
        EXPECT_EQ(gdp.point((unsigned)i)->getPos().y(), 0.5f * i);
        const float *cd = pointFloats(gdp, i, "Cd", 12, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(cd);
        EXPECT_EQ(cd[2], (float)i);
    }
    // An empty detail runs no batch.
    GU_Detail empty;
    EXPECT_TRUE(cook(empty, "_decl one vector const 1 0 0\nadd P one\n"));
}

// Reading N on a detail without normals sees computed ones and leaves no
// attribute; moving P without writing N recomputes normals.
TEST_F(QEL_GeoBindingTest, NormalsForReadingAndAfterMoves)
{
    GU_Detail read;
    square(read);
    ASSERT_TRUE(cook(read, "set Cd N\n"));
    EXPECT_LT(read.pointAttribs().getOffset("N", 12, GB_ATTRIB_VECTOR), 0);
    const float *cd = pointFloats(read, 0, "Cd", 12, GB_ATTRIB_FLOAT);
    ASSERT_TRUE(cd);
    EXPECT_EQ(std::fabs(cd[2]), 1.0f);

    // (x, y, z) -> (x, z, y): the square turns into the XZ plane.
    GU_Detail moved;
    square(moved);
    ASSERT_TRUE(cook(moved, "_decl x float local\n_decl y float local\n_decl z float local\n"
                            "assign@FFFV x y z P\nset@VFFF P x z y\n"));
    const float *n = pointFloats(moved, 2, "N", 12, GB_ATTRIB_VECTOR);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::fabs(n[1]), 1.0f);
    EXPECT_EQ(n[2], 0.0f);

    // Writing N keeps the attribute with the written values.
    GU_Detail written;
    square(written);
    ASSERT_TRUE(cook(written, "_decl up vector const 0 5 0\nset N up\n"));
    n = pointFloats(written, 1, "N", 12, GB_ATTRIB_VECTOR);
    ASSERT_TRUE(n);
    EXPECT_EQ(n[1], 5.0f);
}

// Exports become point attributes named after the parameter: a varying
// value per point, a uniform one on every point, none for a string.
TEST_F(QEL_GeoBindingTest, ExportsBecomeAttributes)
{
    GU_Detail gdp;
    points(gdp, 300);
    ASSERT_TRUE(cook(gdp, "_decl k float export 0\n_decl u float export 0\n"
                          "_decl s string export abc\n_decl five float const 5\n"
                          "set@FI k ptnum\nset u five\n"));
    for (int i : {0, 299}) {
        const float *k = pointFloats(gdp, i, "k", 4, GB_ATTRIB_FLOAT);
        const float *u = pointFloats(gdp, i, "u", 4, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(k && u);
        EXPECT_EQ(*k, (float)i);
        EXPECT_EQ(*u, 5.0f);
    }
    for (const GB_Attribute *a = gdp.pointAttribs().head(); a; a = a->nextAttrib())
        EXPECT_STRNE(a->getName(), "s");
}

// A parameter of a point attribute's name and type reads the attribute.
TEST_F(QEL_GeoBindingTest, AttributesBindToParameters)
{
    GU_Detail gdp;
    points(gdp, 3);
    const float def = 0;
    int off = gdp.pointAttribs().addAttribute("mass", 4, GB_ATTRIB_FLOAT, &def);
    for (int i = 0; i < 3; i++)
        *reinterpret_cast<float *>(gdp.point((unsigned)i)->getData().data() + off) = 10.0f + i;
    ASSERT_TRUE(cook(gdp, "_decl mass float parm 1\nset@VF Cd mass\n"));
    for (int i = 0; i < 3; i++) {
        const float *cd = pointFloats(gdp, i, "Cd", 12, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(cd);
        EXPECT_EQ(cd[0], 10.0f + i);
    }
}

} // namespace
