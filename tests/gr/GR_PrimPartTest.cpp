// Particle systems: streaks and points by speed, colours and tail alpha,
// thinning, the velocity requirement, and the blending and shading left as
// they were.
#include <algorithm>
#include <cstdio>

#include <GL/gl.h>

#include "geo/GEO_PrimPart.h"
#include "gr/GR_Prims.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "render/RE_OGLRender.h"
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

// The tails fade by their alpha whatever blend function the drawing before
// left (a material's, or the additive one of a scene pass): switching
// blending on also sets source alpha and one minus source alpha.
TEST_F(GR_PrimPartTest, TailsBlendBySourceAlpha)
{
    particle(5, UT_Vector3(3, 0, 0));
    theRender->setBlendFunc(RE_BLEND_SRC_ONE, RE_BLEND_DST_ONE);
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GLint(GL_SRC_ALPHA));
    EXPECT_EQ(dst, GLint(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(rec->matching("blending"), (std::vector<std::string>{"blending 1", "blending 0"}));
    glBlendFunc(GL_ONE, GL_ZERO);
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
    rec->setAlphaBlend(1, 0);
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_EQ(rec->count("blending"), 1);
    rec->setAlphaBlend(0, 0);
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

TEST_F(GR_PrimPartTest, InstanceFrameAxesFollowTheVelocity)
{
    // At (1, 1, 0) moving along +y with blur time 0.5 and normal scale 3:
    // the frame's third row is the unit velocity times the blur time, so
    // the z axis runs from the particle to (1, 1 + 3 * 0.5, 0); the other
    // two rows are unit axes at right angles to it, times 0.5. Drawn z, y,
    // x, each in its axis colour with alpha 1.
    particle(1, UT_Vector3(0, 2, 0));
    part->getRenderAttribs().blur = 0.5f;
    dopt.normalScale = 3;
    dopt.wordA |= GR_A_GUIDE_CARRIED;
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    const std::vector<std::string> &c = rec->calls;
    auto vertex = [](const std::string &line) {
        UT_Vector3 v(0, 0, 0);
        float x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "V %f %f %f", &x, &y, &z) == 3)
            v = UT_Vector3(x, y, z);
        return v;
    };
    std::vector<UT_Vector3> ends;
    for (int axis : {GR_Z_AXES, GR_Y_AXES, GR_X_AXES}) {
        SCOPED_TRACE(axis);
        const auto at = std::find(c.begin(), c.end(),
                                  "setColor " + rgbOf(axis).substr(4) + " 1");
        ASSERT_TRUE(c.end() - at >= 5);
        EXPECT_EQ(at[1], "begin line");
        EXPECT_EQ(at[2], "V 1 1 0");
        EXPECT_EQ(at[4], "end line");
        ends.push_back(vertex(at[3]) - UT_Vector3(1, 1, 0));
    }
    EXPECT_NEAR(ends[0].x(), 0, 1e-5f);
    EXPECT_NEAR(ends[0].y(), 1.5f, 1e-5f);
    EXPECT_NEAR(ends[0].z(), 0, 1e-5f);
    for (int i = 1; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ends[size_t(i)].length(), 1.5f, 1e-5f);
        EXPECT_NEAR(dot(ends[size_t(i)], ends[0]), 0, 1e-5f);
    }
    // x, y, z right-handed: x cross y along z.
    EXPECT_GT(dot(cross(ends[2], ends[1]), ends[0]), 0);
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

// A point Cd colours its particle before the particle's own (vertex) Cd,
// which in turn comes before the common colour; head alpha 1, tail 0.25.
TEST_F(GR_PrimPartTest, ColourSources)
{
    particle(5, UT_Vector3(3, 0, 0));
    offsets.vertexCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
    float *own = part->headLive()->getData().floatAt(offsets.vertexCd);
    own[0] = 0;
    own[1] = 0.5f;
    own[2] = 0;
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_EQ(rec->matching("C4"),
              (std::vector<std::string>{"C4 0 0.5 0 0.25", "C4 0 0.5 0 1"}));
    offsets.pointCd = gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    float *pc = part->headLive()->getPt()->getData().floatAt(offsets.pointCd);
    pc[0] = 0;
    pc[1] = 0;
    pc[2] = 0.75f;
    rec->calls.clear();
    GRdrawParticles(part, rec.get(), &offsets, &dopt, counter, 0);
    EXPECT_EQ(rec->matching("C4"),
              (std::vector<std::string>{"C4 0 0 0.75 0.25", "C4 0 0 0.75 1"}));
    expectBalanced();
}

} // namespace
