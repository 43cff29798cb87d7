// Looks drawn into the back buffer of a private X server's window and
// checked by tests/ui/data/look_model.py, a model of the looks' pictures
// written from their rules with numpy: a test draws one or more looks,
// describes each (one line: kind, rectangle, the colours and settings it
// gave the look), and the model compares the picture with what the rules
// put at every pixel it can tell.
#pragma once

#include "tests/render/RE_TestContext.h"
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Install.h"
#include "ui/UI_Object.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

class LookModelTest : public RenderContextTest
{
protected:
    static const int theSize = 240;

    // The shipped colour and resource files, through the archive layer as
    // the player reads them; the render is the looks' render (fonts).
    static void SetUpTestSuite()
    {
        kvtest::useShippedData();
        UIresetState();
        openWindow(theSize);
        UI_Object::setGlobals(nullptr, nullptr, theRender);
    }
    static void TearDownTestSuite()
    {
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        RenderContextTest::TearDownTestSuite();
        UIresetState();
        UTunsetEnv("KELVO_PATH");
    }
    void SetUp() override
    {
        RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        theRender->applyViewport(0, theSize - 1, 0, theSize - 1);
        theRender->ortho2D(0, float(theSize), 0, float(theSize));
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        myCases.str("");
    }

    // A case line for the model.
    std::ostream &describe() { return myCases; }
    static std::string rgb(float r, float g, float b)
    {
        std::ostringstream s;
        s << r << "," << g << "," << b;
        return s.str();
    }
    static std::string rgb(const UT_Color &c)
    {
        float r, g, b;
        c.getRGB(&r, &g, &b);
        return rgb(r, g, b);
    }

    // The whole back buffer, rows from the top, RGB.
    static std::vector<unsigned char> picture()
    {
        glFinish();
        std::vector<unsigned char> up(size_t(theSize) * theSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, theSize, theSize, GL_RGB, GL_UNSIGNED_BYTE,
                     up.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        std::vector<unsigned char> down(up.size());
        const size_t row = size_t(theSize) * 3;
        for (int y = 0; y < theSize; y++)
            std::copy(up.begin() + long(y * row), up.begin() + long((y + 1) * row),
                      down.begin() + long((theSize - 1 - y) * row));
        return down;
    }

    // Writes the picture and the case lines and runs the model over them.
    void checkWithModel()
    {
        if (!haveProgram("/usr/bin/python3"))
            GTEST_SKIP() << "no python3";
        ScratchDir dir;
        std::vector<unsigned char> px = picture();
        std::ostringstream ppm;
        ppm << "P6\n" << theSize << " " << theSize << "\n255\n";
        ppm.write(reinterpret_cast<const char *>(px.data()),
                  std::streamsize(px.size()));
        ASSERT_TRUE(writeFile(dir.file("picture.ppm"), ppm.str()));
        ASSERT_TRUE(writeFile(dir.file("cases.txt"), myCases.str()));
        std::string out;
        const int rc = runCommand(
            "/usr/bin/python3 '" + sourceDir() + "/tests/ui/data/look_model.py' '" +
                sourceDir() + "' '" + dir.file("picture.ppm") + "' '" +
                dir.file("cases.txt") + "' 2>&1",
            &out);
        EXPECT_EQ(rc, 0) << myCases.str() << out;
    }

private:
    std::ostringstream myCases;
};

} // namespace kvtest
