// Viewport guides: the gnomon's size limit, the 4:3 safe frame, when the
// origin-axes and gnomon lists are built, empty viewports, and the order
// and balance of the world-space guides.
#include "gr/GR_Guides.h"
#include "gr/GR_ViewState.h"
#include "tests/gr/GR_DrawFixture.h"

#include <sstream>

namespace {

class GR_GuidesTest : public grtest::DrawTest {
protected:
    void viewport(int w, int h)
    {
        rec->viewport[0] = 0;
        rec->viewport[1] = w - 1;
        rec->viewport[2] = 0;
        rec->viewport[3] = h - 1;
    }
    GR_ViewState view;
};

TEST_F(GR_GuidesTest, GnomonNeedsSixtyPixels)
{
    view.wordA |= GR_A_GUIDE_VIEW_AXES;
    view.wordB &= ~uint32_t(GR_B_FIELD_CHART | GR_B_SAFE_AREA);
    struct Case {
        int w, h, lists;
    } cases[] = {{59, 200, 0}, {200, 59, 0}, {61, 61, 1}, {0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        GRresetGuides();
        rec->calls.clear();
        viewport(c.w, c.h);
        view.drawScreenGuides(rec.get(), short(c.w), short(c.h));
        EXPECT_EQ(rec->count("callList"), c.lists);
        EXPECT_EQ(rec->count("begin line"), 3 * c.lists);
    }
    expectBalanced();
}

TEST_F(GR_GuidesTest, SafeFrameIsTheFourByThreeFrame)
{
    struct Case {
        int w, h;
        std::vector<std::string> rects;
    } cases[] = {
        {800, 600, {"rect 0 0 1 1", "rect 0.05 0.05 0.95 0.95", "rect 0.1 0.1 0.9 0.9"}},
        {1000, 600, {"rect 0.1 0 0.9 1", "rect 0.14 0.05 0.86 0.95", "rect 0.18 0.1 0.82 0.9"}},
        {600, 900, {"rect 0 0.25 1 0.75", "rect 0.05 0.275 0.95 0.725", "rect 0.1 0.3 0.9 0.7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        rec->calls.clear();
        viewport(c.w, c.h);
        view.drawSafeArea(rec.get());
        const std::vector<std::string> got = rec->matching("rect");
        ASSERT_EQ(got.size(), 3u);
        for (size_t k = 0; k < 3; k++) {
            float a[4], b[4];
            sscanf(got[k].c_str(), "rect %g %g %g %g", &a[0], &a[1], &a[2], &a[3]);
            sscanf(c.rects[k].c_str(), "rect %g %g %g %g", &b[0], &b[1], &b[2], &b[3]);
            for (int i = 0; i < 4; i++)
                EXPECT_NEAR(a[i], b[i], 1e-5) << got[k];
        }
        EXPECT_EQ(rec->count("pushLineStyle 2"), 1);
    }
    // An empty scissor box: no chart, no safe area, nothing pushed.
    rec->calls.clear();
    viewport(0, 600);
    view.drawFieldChart(rec.get());
    view.drawSafeArea(rec.get());
    EXPECT_TRUE(rec->calls.empty());
    expectBalanced();
}

TEST_F(GR_GuidesTest, ListsAreRebuiltOnlyWhenTheyChange)
{
    viewport(300, 200);
    // Origin axes: the first two drawings build anew, then the list stays
    // until the length changes.
    for (int i = 0; i < 4; i++)
        view.drawOriginAxes(rec.get(), 0.3f);
    EXPECT_EQ(GRgetGuideListBuilds(), 3);
    view.drawOriginAxes(rec.get(), 0.6f);
    view.drawOriginAxes(rec.get(), 0.6f);
    EXPECT_EQ(GRgetGuideListBuilds(), 4);
    // The gnomon: turning the view rebuilds it, tracking does not.
    GRresetGuides();
    view.drawViewAxes(rec.get(), 300, 200);
    view.track(5, 3);
    view.updateView();
    view.drawViewAxes(rec.get(), 300, 200);
    EXPECT_EQ(GRgetGuideListBuilds(), 1);
    view.rotate(1, 30.0f);
    view.drawViewAxes(rec.get(), 300, 200);
    EXPECT_EQ(GRgetGuideListBuilds(), 2);
    view.drawViewAxes(rec.get(), 301, 200);
    EXPECT_EQ(GRgetGuideListBuilds(), 3);
    // The rotation is compared by value: a zero that changed its sign is
    // the same rotation and keeps the list.
    view.block().rotation(0, 1) = 0.0f;
    view.drawViewAxes(rec.get(), 301, 200);
    const int builds = GRgetGuideListBuilds();
    view.block().rotation(0, 1) = -0.0f;
    view.drawViewAxes(rec.get(), 301, 200);
    EXPECT_EQ(GRgetGuideListBuilds(), builds);
    expectBalanced();
}

TEST_F(GR_GuidesTest, WorldGuidesGridsThenAxes)
{
    view.wordB |= GR_B_GRID_XY | GR_B_GRID_XZ | GR_B_GRID_YZ;
    view.wordA |= GR_A_GUIDE_ORIGIN;
    view.block().homeRadius = 2.0f;
    view.drawWorldGuides(rec.get());
    const std::vector<std::string> rotations = rec->matching("rotate");
    EXPECT_EQ(rotations, (std::vector<std::string>{"rotate 0 x", "rotate 90 x", "rotate 90 y"}));
    // 21 lines each way and the two centre lines, per grid; a grid spans
    // twice the radius.
    EXPECT_EQ(rec->count("begin line") - rec->count("begin lines"), 3 * (2 * 21 + 2));
    EXPECT_EQ(rec->count("begin lines"), 1);
    EXPECT_EQ(rec->count("V -2 -2 0"), 3 * 2);
    EXPECT_EQ(rec->count("pushLineWidth 2"), 3);
    EXPECT_EQ(rec->count("newList"), 1);
    EXPECT_EQ(rec->count("V 0.6 0 0"), 1);
    expectBalanced();
}

// Each guide in its colour and at its place: a grid of size s has 21 lines
// each way at c = i * s * 0.05 - s / 2 and its two centre lines again in
// the scene colour "GridColor"; the field chart has 25 lines each way at
// i / 24 of the 4:3 frame (x from 0.1 to 0.9 in a 1000 x 600 viewport),
// also in "GridColor"; the safe area takes Guide1Color; the origin axes
// take AxesColor, then XaxesColor, YaxesColor and ZaxesColor for their
// lines and letters. Expected values are worked from those rules here.
TEST_F(GR_GuidesTest, EachGuideInItsColourAndPlace)
{
    for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
        view.color(i) = UT_Color(UT_Color::RGB, float(i + 1) / 100.0f, 0, 0);
    GRloadSceneColors();
    std::istringstream scheme("GridColor: 0.5 0.25 0\n");
    GRreadSceneColors(scheme);
    const std::vector<std::string> gridColour = {"setColor 0.5 0.25 0 1"};
    auto expectLines = [this](const std::vector<std::vector<float>> &want) {
        const std::vector<std::vector<UT_Vector3>> got = runs("line");
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); k++) {
            SCOPED_TRACE(k);
            ASSERT_EQ(got[k].size(), 2u);
            for (int e = 0; e < 2; e++)
                for (int i = 0; i < 2; i++)
                    EXPECT_NEAR(got[k][size_t(e)][i], want[k][size_t(2 * e + i)], 1e-5);
        }
    };

    {
        SCOPED_TRACE("grid");
        rec->calls.clear();
        const double s = 3.0, h = s / 2;
        std::vector<std::vector<float>> want;
        for (int i = 0; i <= 20; i++) {
            const float c = float(i * s * 0.05 - h);
            want.push_back({float(-h), c, float(h), c});
            want.push_back({c, float(-h), c, float(h)});
        }
        want.push_back({float(-h), 0, float(h), 0});
        want.push_back({0, float(-h), 0, float(h)});
        view.drawGridPlane(rec.get(), 'z', 0, float(s));
        expectLines(want);
        EXPECT_EQ(rec->matching("setColor"), gridColour);
    }
    {
        SCOPED_TRACE("field chart");
        rec->calls.clear();
        viewport(1000, 600);
        std::vector<std::vector<float>> want;
        for (int i = 0; i <= 24; i++) {
            const float t = float(i) / 24.0f;
            want.push_back({0.1f, t, 0.9f, t});
            want.push_back({0.1f + 0.8f * t, 0, 0.1f + 0.8f * t, 1});
        }
        view.drawFieldChart(rec.get());
        expectLines(want);
        EXPECT_EQ(rec->matching("setColor"), gridColour);
    }
    {
        SCOPED_TRACE("safe area");
        rec->calls.clear();
        view.drawSafeArea(rec.get());
        EXPECT_EQ(rec->matching("setColor"),
                  (std::vector<std::string>{"setColor 0.19 0 0 1"}));
    }
    {
        SCOPED_TRACE("origin axes");
        GRresetGuides();
        rec->calls.clear();
        view.drawOriginAxes(rec.get(), 0.6f);
        const std::vector<std::string> colours = rec->matching("setColor");
        ASSERT_GE(colours.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(colours.begin(), colours.begin() + 4),
                  (std::vector<std::string>{"setColor 0.03 0 0 1", "setColor 0.04 0 0 1",
                                            "setColor 0.05 0 0 1", "setColor 0.06 0 0 1"}));
        const char *letters[3] = {"char 120 @0.6,0,0 rgb 0.04 0 0", "char 121 @0,0.6,0 rgb 0.05 0 0",
                                  "char 122 @0,0,0.6 rgb 0.06 0 0"};
        for (const char *l : letters)
            EXPECT_EQ(rec->count(l), 1) << l;
    }
    expectBalanced();
}

// The gnomon's axes are the world axes as the view's rotation turns them
// (row vectors: axis k goes to row k of the rotation), made a unit long and
// halved, under the projection -0.6 .. 0.028 x (x2 - x1) by -0.6 .. 0.028 x
// (y2 - y1), depth -20 .. 20. The rotation here scales x by 3 and turns it
// to +y and turns y to -x, so a transposed or unscaled reading shows.
TEST_F(GR_GuidesTest, GnomonShowsTheTurnedAxesHalfAUnitLong)
{
    GRresetGuides();
    viewport(300, 200);
    UT_Matrix4 &rot = view.block().rotation;
    rot.identity();
    rot(0, 0) = 0;
    rot(0, 1) = 3;
    rot(1, 0) = -1;
    rot(1, 1) = 0;
    view.drawViewAxes(rec.get(), 300, 200);
    EXPECT_EQ(rec->matching("ortho"),
              (std::vector<std::string>{"ortho -0.6 8.372 -0.6 5.572 -20 20"}));
    const std::vector<std::vector<UT_Vector3>> lines = runs("line");
    const UT_Vector3 ends[3] = {UT_Vector3(0, 0.5f, 0), UT_Vector3(-0.5f, 0, 0),
                                UT_Vector3(0, 0, 0.5f)};
    ASSERT_EQ(lines.size(), 3u);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        ASSERT_EQ(lines[size_t(k)].size(), 2u);
        EXPECT_EQ(lines[size_t(k)][0], UT_Vector3(0, 0, 0));
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(lines[size_t(k)][1][i], ends[k][i], 1e-6);
    }
    expectBalanced();
}

} // namespace
