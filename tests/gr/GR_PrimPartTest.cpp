// Particle systems: streaks and points by speed, colours and tail alpha,
// thinning, the velocity requirement, and the blending and shading left as
// they were.
#include "geo/GEO_PrimPart.h"
#include "gr/GR_Prims.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "tests/gr/GR_DrawFixture.h"

namespace {

class GR_PrimPartTest : public grtest::DrawTest {
protected:
    void SetUp() override
    {
        grtest::DrawTest::SetUp();
        if (IsSkipped())
            return;
        offsets.pointV = gdp.addAttribute("v", 12, GB_ATTRIB_VECTOR, nullptr, GEO_POINT_DICT);
        part = static_cast<GEO_PrimPart *>(gdp.appendPrimitive(GEOPRIMPART));
    }
    void particle(float x, const UT_Vector3 &v)
    {
        GEO_Point *pt = gdp.appendPoint();
        pt->setPos(UT_Vector4(x, 1, 0, 1));
        float *d = pt->getData().floatAt(offsets.pointV);
        d[0] = v.x();
        d[1] = v.y();
        d[2] = v.z();
        part->appendParticle(pt);
    }
    int counter = 0;
    GU_DisplayAttribOffsets offsets;
    GU_Detail gdp;
    GEO_PrimPart *part = nullptr;
};

TEST_F(GR_PrimPartTest, StreaksAndPointsBySpeed)
{
    particle(2, UT_Vector3(0, 0.000005f, 0));
    particle(5, UT_Vector3(3, 0, 0));
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 1);
    const std::string wire = rgbOf(GR_WIREFRAME).substr(4);
    const std::vector<std::string> want = {
        "blending 1",
        "shading 1",
        "begin points",
        "C4 " + wire + " 1",
        "V 2 1 0",
        "end points",
        "begin line",
        "C4 " + wire + " 0.25",
        "V 4.9 1 0",
        "C4 " + wire + " 1",
        "V 5 1 0",
        "end line",
        "shading 0",
        "blending 0"};
    EXPECT_EQ(rec->calls, want);
    // The primitive's Cd in place of the wireframe colour.
    offsets.primCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_PRIMITIVE_DICT);
    float *cd = part->getData().floatAt(offsets.primCd);
    cd[0] = 0.5f;
    cd[1] = cd[2] = 0;
    rec->calls.clear();
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_EQ(rec->count("C4 0.5 0 0 0.25"), 1);
    EXPECT_EQ(rec->count("shading"), 0);
    expectBalanced();
}

TEST_F(GR_PrimPartTest, ThinningVelocityAndHiddenSystems)
{
    for (int i = 0; i < 6; i++)
        particle(float(i), UT_Vector3(1, 0, 0));
    dopt.cullCount = 1;
    dopt.cullStride = 2;
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_EQ(rec->count("begin line"), 3);
    // Blending already on stays on.
    rec->calls.clear();
    rec->setBlending(1);
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_EQ(rec->count("blending"), 1);
    rec->setBlending(0);
    // Hidden by the render flag, or no "v": nothing.
    part->getRenderAttribs().flags = 4;
    rec->calls.clear();
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_TRUE(rec->calls.empty());
    part->getRenderAttribs().flags = 0;
    offsets.pointV = -1;
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_TRUE(rec->calls.empty());
    expectBalanced();
}

TEST_F(GR_PrimPartTest, ShadedAndPickForms)
{
    particle(1, UT_Vector3(0, 2, 0));
    dopt.wordA |= GR_A_GUIDE_CARRIED;
    GRdrawParticlesUnlit(part, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->count("lighting 0"), 1);
    EXPECT_EQ(rec->count("colorMaterial 1"), 1);
    // The instance frame: three axis lines after the streak.
    EXPECT_EQ(rec->count("begin line"), 4);
    dopt.pickMask = GR_PICK_PRIMS;
    rec->calls.clear();
    GRpickParticles(part, rec.get(), &offsets, &dopt, 1, counter);
    EXPECT_EQ(rec->matching("pushName"), (std::vector<std::string>{"pushName 0x20", "pushName 0x0"}));
    expectBalanced();
}

} // namespace
