// The shared fixture of the drawing-layer tests: the render tests' X
// server, render and window, a recording stand-in for the render calls,
// the drawing layer's process-wide state reset around each test, and
// small geometry builders.
#pragma once

#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Install.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gr/GR_RecordingRender.h"
#include "tests/render/RE_TestContext.h"

#include <GL/gl.h>
#include <memory>
#include <string>
#include <vector>

namespace grtest {

// Lights the scene with GL light 0 alone: at position (taken in eye space),
// in the diffuse colour, with no specular or ambient part of its own, under
// the model ambient; the render's lighting on.
inline void lightOne(RE_OGLRender *r, const float position[4], const float diffuse[4],
                     const float modelAmbient[4])
{
    const float black[4] = {0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    r->setLighting(1);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glEnable(GL_LIGHT0);
}

class DrawTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        GRresetState();
        rec.reset(new RecordingRender(theRender));
        // Scene colours that tell each other apart in the log.
        for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
            dopt.color(i) = UT_Color(UT_Color::RGB, float(i + 1) / 100.0f, 0, 0);
    }
    void TearDown() override
    {
        rec.reset();
        if (theX->ok())
            GRresetState();
        kvtest::RenderContextTest::TearDown();
    }

    // The red channel the fixture gave scene colour which, for the log.
    static std::string rgbOf(int which)
    {
        char buf[64];
        snprintf(buf, sizeof(buf), "rgb %g 0 0", double(float(which + 1) / 100.0f));
        return buf;
    }

    // Every stack and state of the recorder back at its start.
    void expectBalanced() const
    {
        EXPECT_EQ(rec->colorDepth, 0);
        EXPECT_EQ(rec->lineWidthDepth, 0);
        EXPECT_EQ(rec->materialDepth, 0);
        EXPECT_EQ(rec->nameDepth, 0);
        EXPECT_EQ(rec->openPrims, 0);
        EXPECT_EQ(rec->depthFunc, 1);
        EXPECT_EQ(rec->depthWrite, 1);
        EXPECT_EQ(rec->alphaTest, 0);
        EXPECT_EQ(rec->culling, 0);
        EXPECT_EQ(rec->offsetOn, 0);
        EXPECT_EQ(rec->colorMaterial, 0);
        EXPECT_EQ(rec->lightingOff, 0);
        EXPECT_EQ(rec->matrixDepth, 0);
        EXPECT_EQ(rec->lineStyleDepth, 0);
        EXPECT_EQ(rec->blending, 0);
        EXPECT_EQ(rec->compiling, 0);
    }

    // The positions of each begin ... end run of a kind ("line", "strip",
    // ...), in order.
    std::vector<std::vector<UT_Vector3>> runs(const std::string &kind) const
    {
        std::vector<std::vector<UT_Vector3>> out;
        bool in = false;
        for (const std::string &c : rec->calls) {
            if (c == "begin " + kind) {
                out.emplace_back();
                in = true;
            } else if (in && c.compare(0, 2, "V ") == 0) {
                float x, y, z;
                sscanf(c.c_str() + 2, "%g %g %g", &x, &y, &z);
                out.back().push_back(UT_Vector3(x, y, z));
            } else if (c.compare(0, 4, "end ") == 0) {
                in = false;
            }
        }
        return out;
    }

    // A closed (or open) polygon through the given (x, y) corners at z.
    static GEO_PrimPoly *polygon(GU_Detail &gdp, const std::vector<float> &xy, int open = 0,
                                 float z = 0)
    {
        const int n = int(xy.size() / 2);
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, n, open, 1);
        for (int i = 0; i < n; i++)
            p->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(xy[size_t(2 * i)], xy[size_t(2 * i + 1)], z, 1));
        return p;
    }
    // n unit triangles side by side.
    static void triangles(GU_Detail &gdp, int n)
    {
        for (int i = 0; i < n; i++)
            polygon(gdp, {float(i), 0, float(i) + 1, 0, float(i), 1});
    }

    GR_DisplayOption dopt;
    std::unique_ptr<RecordingRender> rec;
};

} // namespace grtest
