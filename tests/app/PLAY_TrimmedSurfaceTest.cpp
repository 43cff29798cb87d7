// A synth's trimmed NURBS surface in the running player: a 2 x 2 grid with
// a hole cut by a circle of radius 0.8 projected onto it. The player's view
// draws it with the hole (the viewer's picture, read back from the X
// server), and a convert operator turns it into polygons that cover the
// grid less the disc.
#include "tests/app/PLAY_PlayerFixture.h"

#include "app/PLAY_Application.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "panels/GAD_PlayerView.h"
#include "render/RE_OGLRender.h"
#include "sop/SOP_Node.h"
#include "tests/support/KvTestSupport.h"
#include "viewer/DM_Viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *theTrimSynth =
    "opcf /obj/geo1\nopadd grid gr\nopparm gr type 2 size 2 2 rows 12 cols 12\n"
    "opadd circle c\nopparm c type 1 divs 64 rad 0.8 0.8 t 0 0 3\n"
    "opadd project pj\nopwire c -0 pj\nopwire gr -1 pj\n"
    "opadd trim tr\nopwire pj -0 tr\nopparm tr optype 0\n"
    "opadd convert cv\nopwire tr -0 cv\nopparm cv totype 0 lodu 1 lodv 1\n"
    "opset -d on tr\n";

class PLAY_TrimmedSurfaceTest : public kvtest::PlayerFixture {
protected:
    // The screen as rows of RGB bytes, read from the X server; also kept
    // in the build folder for a person to look at.
    bool grabScreen(std::vector<unsigned char> &rgb, int &w, int &h)
    {
        const std::string ppm = work.file("screen.ppm");
        if (kvtest::runCommand("import -display '" + x->display() + "' -window root -depth 8 'ppm:" + ppm +
                               "'") != 0)
            return false;
        kvtest::runCommand("convert '" + ppm + "' '" + kvtest::buildDir() +
                           "/PLAY_TrimmedSurfaceTest.png'");
        std::ifstream is(ppm, std::ios::binary);
        std::string magic;
        int maxval = 0;
        is >> magic >> w >> h >> maxval;
        is.get();
        if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255)
            return false;
        rgb.resize(size_t(w) * size_t(h) * 3);
        is.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
        return bool(is);
    }
};

// The viewer's region of the player's window (the default panel's layout):
// left, top, width and height.
bool viewerRegion(int &left, int &top, int &width, int &height)
{
    std::string out, name;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/app/player_panel_model.py' --viewer 0 20 1280 700",
                           &out) != 0)
        return false;
    std::istringstream region(out);
    return bool(region >> name >> left >> top >> width >> height);
}

// The surface is lit grey on the viewer's black.
bool lit(const std::vector<unsigned char> &rgb, int w, int px, int py)
{
    return kvtest::litGrey(&rgb[(size_t(py) * size_t(w) + size_t(px)) * 3]);
}

} // namespace

// Looking at the grid, the drawn surface fills a square less a disc of 0.8
// of its half width (plain geometry: a hole of pi 0.64 / 4 = 0.503 of the
// square): the disc's middle is the viewer's background, and about half of
// the square as drawn is dark. Converted to polygons, the surface's kept part comes
// out: polygons of the 2 x 2 grid whose area is 4 - 0.64 pi (to the
// loop's sampling), none of them reaching into the disc.
TEST_F(PLAY_TrimmedSurfaceTest, ATrimmedSurfaceShowsItsHoleAndConvertsToPolygons)
{
    const std::string synth = work.file("trim.kvs");
    kvtest::writePlayerSynth(synth, {{"startscript", theTrimSynth}});
    start({"kelvoplayer", synth});
    auto *cv = dynamic_cast<SOP_Node *>(player->getProject()->findNode("/obj/geo1/cv"));
    ASSERT_NE(cv, nullptr) << loadMessages;

    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(viewerRegion(left, top, vw, vh));
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (int i = 0; i < 10 && x1 < 0; i++) {
        pump(2);
        ASSERT_TRUE(drawView());
        ASSERT_TRUE(grabScreen(rgb, w, h));
        // The lit pixels' box inside the viewer, a frame's pixel in.
        x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int py = top + 2; py < std::min(h, top + vh - 2); py++)
            for (int px = left + 2; px < std::min(w, left + vw - 2); px++)
                if (lit(rgb, w, px, py)) {
                    x0 = std::min(x0, px);
                    y0 = std::min(y0, py);
                    x1 = std::max(x1, px);
                    y1 = std::max(y1, py);
                }
    }
    ASSERT_GE(x1, 0) << "nothing drawn";
    const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
    const double rx = 0.5 * (x1 - x0 + 1), ry = 0.5 * (y1 - y0 + 1);
    ASSERT_GT(rx, 20);
    ASSERT_GT(ry, 20);
    // The disc's middle is dark; within each row's lit span (the square's
    // outline as drawn, slanted a little by the view), the dark pixels are
    // the hole.
    int inner = 0, innerLit = 0, span = 0, spanDark = 0;
    for (int py = y0; py <= y1; py++) {
        int first = -1, last = -1;
        for (int px = x0; px <= x1; px++)
            if (lit(rgb, w, px, py)) {
                if (first < 0)
                    first = px;
                last = px;
            }
        for (int px = x0; px <= x1; px++) {
            const double dx = (px + 0.5 - cx) / rx, dy = (py + 0.5 - cy) / ry;
            const bool on = lit(rgb, w, px, py);
            if (dx * dx + dy * dy < 0.6 * 0.6) {
                inner++;
                innerLit += on;
            }
            if (first >= 0 && px >= first && px <= last) {
                span++;
                spanDark += !on;
            }
        }
    }
    EXPECT_LE(double(innerLit) / inner, 0.02) << "the hole is drawn over";
    EXPECT_NEAR(double(spanDark) / span, M_PI * 0.64 / 4, 0.04);

    OP_Context ctx(0);
    GU_Detail *gdp = cv->getCookedGeo(ctx);
    ASSERT_NE(gdp, nullptr);
    double area = 0;
    int polys = 0;
    double nearest = 1e9;
    for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
        auto *p = dynamic_cast<GEO_PrimPoly *>(gdp->primitive(i));
        if (!p)
            continue;
        polys++;
        const unsigned n = unsigned(p->getVertexCount());
        double a = 0;
        for (unsigned k = 0; k < n; k++) {
            const UT_Vector4 &s = p->getVertex(k).getPt()->getPos();
            const UT_Vector4 &t = p->getVertex((k + 1) % n).getPt()->getPos();
            a += double(s.x()) * t.y() - double(t.x()) * s.y();
            nearest = std::min(nearest, std::hypot(double(s.x()), double(s.y())));
        }
        area += std::fabs(0.5 * a);
    }
    EXPECT_GT(polys, 0);
    EXPECT_NEAR(area, 4 - 0.64 * M_PI, 0.02);
    EXPECT_GE(nearest, 0.8 - 0.01);
}
