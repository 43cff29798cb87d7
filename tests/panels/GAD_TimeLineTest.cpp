// The time line component: its ruler's steps against a Python
// transcription of the rule over a grid of ranges, the beat time, what a
// drawing holds (background alone for an empty range, no beat lines
// without a tempo, bar lines a bar apart, segments by mode, the marker),
// and the gadget a TimeLine panel operator builds.
#include "tests/panels/PanelFixture.h"

#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_TimeLine.h"
#include "render/RE_OGLFont.h"
#include "ui/UI_Feel.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_PointerEvent.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"

#include <array>
#include <cstdio>
#include <sstream>

using namespace paneltest;

namespace {

using Prims = std::vector<GAD_TimeLinePrim>;

std::vector<float> linesOfColour(const Prims &p, float r, int width)
{
    std::vector<float> xs;
    for (const GAD_TimeLinePrim &x : p)
        if (x.kind == GAD_TimeLinePrim::LINE && x.width == width &&
            std::fabs(x.rgba[0] - r) < 1e-4f)
            xs.push_back(x.x1);
    return xs;
}

TEST(GAD_TimeLineRuler, StepsMatchThePythonTranscriptionOverAGrid)
{
    // The cases of the rule, then a grid from 0.01 s to two days.
    struct Named
    {
        float range, step;
        int divisions;
    } named[] = {{0.8f, 0.2f, 4}, {100, 20, 5}, {400, 120, 6}};
    for (const Named &n : named)
    {
        SCOPED_TRACE(n.range);
        float step = 0;
        int div = 0;
        GADrulerStep(n.range, &step, &div);
        EXPECT_FLOAT_EQ(step, n.step);
        EXPECT_EQ(div, n.divisions);
    }
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::vector<float> ranges = {0.0f, 0.5f, 0.999f, 1.0f, 5.0f, 5.999f,
                                 6.0f, 11.9f, 12.0f, 300.0f, 301.0f, 3600.0f};
    for (double r = 0.01; r < 2.0 * 86400; r *= 1.37)
        ranges.push_back(float(r));
    std::ostringstream in;
    for (float r : ranges)
    {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%.9g\n", double(r));
        in << buf;
    }
    const std::string file = kvtest::buildDir() + "/ruler_ranges.txt";
    ASSERT_TRUE(kvtest::writeFile(file, in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                     "/tests/panels/ruler_ref.py < " + file,
                                 &out),
              0)
        << out;
    std::istringstream lines(out);
    size_t n = 0;
    for (float range, step, div; lines >> range >> step >> div; n++)
    {
        SCOPED_TRACE(range);
        ASSERT_LT(n, ranges.size());
        float got = 0;
        int gotDiv = 0;
        GADrulerStep(ranges[n], &got, &gotDiv);
        EXPECT_FLOAT_EQ(got, step);
        EXPECT_EQ(gotDiv, int(div));
    }
    EXPECT_EQ(n, ranges.size());
}

class GAD_TimeLineTest : public PanelFixture
{
protected:
    // A scene over 0 .. 8 s without ruler, drawn 801 pixels wide: a
    // second is 100 pixels.
    GAD_TimeLineScene scene()
    {
        GAD_TimeLineScene s;
        s.start = 0;
        s.end = 8;
        s.showSeconds = 0;
        s.showBeats = 1;
        return s;
    }
    Prims draw(const GAD_TimeLineScene &s, int w = 800, int h = 40)
    {
        Prims p;
        GADtimeLinePrims(s, 0, 0, w, h, p);
        return p;
    }
    // A TimeLine operator of 300 x 40 pixels.
    OP_Node *timeLineNode()
    {
        OP_Node *t = net->createNode("timeline", "tl");
        if (t)
        {
            t->setFloat("size", 300, 0, 0);
            t->setFloat("size", 40, 1, 0);
        }
        return t;
    }
    // The panel's time line, null when it has none.
    static GAD_TimeLineItem *timeLineOf(GAD_Panel &panel)
    {
        GAD_TimeLineItem *g = nullptr;
        for (int i = 0; i < panel.getItemCount(); i++)
            if (auto *x = dynamic_cast<GAD_TimeLineItem *>(panel.getItem(i)))
                g = x;
        return g;
    }
};

TEST_F(GAD_TimeLineTest, AnEmptyRangeDrawsOnlyTheBackground)
{
    GAD_TimeLineScene s = scene();
    s.end = s.start;
    s.bpm = 120;
    s.mode = 3;
    s.sequence.push_back({1, 2, 1, 1, {1, 0, 0}});
    const Prims p = draw(s);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kind, GAD_TimeLinePrim::FILL);
    EXPECT_FLOAT_EQ(p[0].rgba[0], 0.6f);
    EXPECT_EQ(p[1].kind, GAD_TimeLinePrim::OUTLINE);
}

TEST_F(GAD_TimeLineTest, BarAndBeatLinesFollowTheTempo)
{
    struct Case
    {
        float bpm, beatPosition, beatTime;
        std::vector<float> bars; // x of the bar lines
        size_t beats;
    } cases[] = {
        // 120 bpm: a bar of 2 s is 200 pixels.
        {120, 0, 0, {0, 200, 400, 600}, 12},
        // Half a bar on: the bars move left by half a bar (1 s), the
        // first one is before the left edge.
        {120, 2, 0, {100, 300, 500, 700}, 11},
        // The beat frame one second on moves them one second right.
        {120, 0, 1, {100, 300, 500, 700}, 11},
        {0, 0, 0, {}, 0},
        // A negative tempo runs its bars to the left: only the one at the
        // range's start is inside.
        {-60, 0, 0, {0}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.bpm * 100 + c.beatPosition * 10 + c.beatTime);
        GAD_TimeLineScene s = scene();
        s.bpm = c.bpm;
        s.beatPosition = c.beatPosition;
        s.beatTime = c.beatTime;
        const Prims p = draw(s);
        EXPECT_EQ(linesOfColour(p, 0.278f, 2), c.bars);
        EXPECT_EQ(linesOfColour(p, 0.5f, 1).size(), c.beats);
    }
}

// Bar and beat lines of many scenes (tempos both ways, beat positions,
// phases and beat times, ranges starting before and after 0, widths)
// against tests/panels/beats_ref.py, a transcription of the rule.
TEST_F(GAD_TimeLineTest, BarAndBeatLinesMatchThePythonTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Scene
    {
        float bpm, pos, phase, beatTime, start, end;
        int w;
    };
    std::vector<Scene> scenes;
    unsigned seed = 515;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < 60; i++)
    {
        Scene s;
        s.bpm = i % 10 == 9 ? -next(20, 200) : next(20, 400);
        s.pos = next(-20, 20);
        s.phase = next(0, 1);
        s.beatTime = next(-10, 30);
        s.start = next(-5, 10);
        s.end = s.start + next(0.5f, 40);
        s.w = int(next(50, 1200));
        scenes.push_back(s);
    }
    std::ostringstream in;
    for (const Scene &s : scenes)
    {
        char buf[256];
        std::snprintf(buf, sizeof(buf), "%.9g %.9g %.9g %.9g %.9g %.9g 0 %d\n",
                      double(s.bpm), double(s.pos), double(s.phase),
                      double(s.beatTime), double(s.start), double(s.end), s.w);
        in << buf;
    }
    const std::string file = kvtest::buildDir() + "/beat_scenes.txt";
    ASSERT_TRUE(kvtest::writeFile(file, in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                     "/tests/panels/beats_ref.py < " + file,
                                 &out),
              0)
        << out;
    std::istringstream lines(out);
    std::string line;
    size_t n = 0;
    for (; std::getline(lines, line); n++)
    {
        ASSERT_LT(n, scenes.size());
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::string word;
        size_t count = 0;
        std::vector<float> bars, beats;
        words >> word >> count;
        for (size_t k = 0; k < count; k++)
        {
            float x;
            words >> x;
            bars.push_back(x);
        }
        words >> word >> count;
        for (size_t k = 0; k < count; k++)
        {
            float x;
            words >> x;
            beats.push_back(x);
        }
        GAD_TimeLineScene s = scene();
        s.bpm = scenes[n].bpm;
        s.beatPosition = scenes[n].pos;
        s.phase = scenes[n].phase;
        s.beatTime = scenes[n].beatTime;
        s.start = scenes[n].start;
        s.end = scenes[n].end;
        const Prims p = draw(s, scenes[n].w);
        EXPECT_EQ(linesOfColour(p, 0.278f, 2), bars);
        EXPECT_EQ(linesOfColour(p, 0.5f, 1), beats);
    }
    EXPECT_EQ(n, scenes.size());
}

TEST_F(GAD_TimeLineTest, SegmentsByModeAndTheMarker)
{
    GAD_TimeLineScene s = scene();
    s.showBeats = 0;
    s.time = 8.5f; // past the end: the marker keeps inside
    s.hasCurrent = 1;
    s.current = {2, 4, 1, 2, {1, 0, 0}};
    s.sequence = {{-3, -1, -3, 2, {0, 1, 0}}, // wholly left: not drawn
                  {-1, 1, -1, 2, {0, 0, 1}},  // clamped to the left edge
                  {5, 6, 5, 1, {1, 1, 0}}};
    struct Case
    {
        int mode;
        std::vector<std::array<float, 5>> rects; // kind, x1, y1, x2, y2
    } cases[] = {
        {1, {{0, 200, 21, 400, 38}, {1, 200, 21, 400, 38}, {1, 100, 21, 300, 38}}},
        {2, {{0, 200, 21, 400, 38}, {1, 200, 21, 400, 38}}},
        {3, {{0, 0, 1, 100, 19}, {1, 0, 1, 100, 19}, {0, 500, 1, 600, 19},
             {1, 500, 1, 600, 19}}},
        {0, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.mode);
        s.mode = c.mode;
        const Prims p = draw(s);
        // Between the background and the marker: the segments.
        ASSERT_EQ(p.size(), c.rects.size() + 3);
        for (size_t i = 0; i < c.rects.size(); i++)
        {
            SCOPED_TRACE(i);
            const GAD_TimeLinePrim &r = p[i + 2];
            EXPECT_EQ(r.kind, int(c.rects[i][0]));
            EXPECT_FLOAT_EQ(r.x1, c.rects[i][1]);
            EXPECT_FLOAT_EQ(r.y1, c.rects[i][2]);
            EXPECT_FLOAT_EQ(r.x2, c.rects[i][3]);
            EXPECT_FLOAT_EQ(r.y2, c.rects[i][4]);
        }
        const GAD_TimeLinePrim &m = p.back();
        EXPECT_EQ(m.kind, GAD_TimeLinePrim::FILL);
        EXPECT_FLOAT_EQ(m.x1, 799);
        EXPECT_FLOAT_EQ(m.x2, 799);
        EXPECT_FLOAT_EQ(m.rgba[1], 0.65f);
        EXPECT_FLOAT_EQ(m.rgba[3], 0.8f);
    }
}

TEST_F(GAD_TimeLineTest, RulerTicksAndFrameLabels)
{
    OPgetRootManager()->setFramesPerSecond(30);
    GAD_TimeLineScene s = scene();
    s.showBeats = 0;
    s.showSeconds = 1;
    // 8 s: a step of 2 s with 6 minor divisions; the ticks start a step
    // before the range. Major ticks run from the middle y + h/2 (not
    // rounded: only the segment bands round it), labels sit half the
    // font's height (8, rounded toward zero) plus its descent (2) below
    // it, minor ticks start at row y + 0.7 h.
    struct Case
    {
        int h;
        float middle, minorRow, baseline;
    } cases[] = {{40, 20, 28, 14}, {41, 20.5f, 28, 14.5f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.h);
        const Prims p = draw(s, 800, c.h);
        std::vector<float> majors, minors;
        std::vector<std::string> labels;
        for (const GAD_TimeLinePrim &x : p)
        {
            if (x.kind == GAD_TimeLinePrim::LINE && x.y1 == c.middle)
                majors.push_back(x.x1);
            else if (x.kind == GAD_TimeLinePrim::LINE && x.y1 == c.minorRow)
                minors.push_back(x.x1);
            else if (x.kind == GAD_TimeLinePrim::TEXT)
            {
                labels.push_back(x.text);
                EXPECT_EQ(x.y1, c.baseline);
            }
        }
        EXPECT_EQ(majors, (std::vector<float>{0, 200, 400, 600}));
        EXPECT_EQ(minors.size(), 24u); // 0 .. 8 s by a third of a second
        // The first label would start left of the edge.
        EXPECT_EQ(labels, (std::vector<std::string>{"61", "121", "181"}));
    }
}

TEST_F(GAD_TimeLineTest, BeatTimeIsTheBeatFrameLessOneOverTheFrameRate)
{
    OPgetRootManager()->setFramesPerSecond(30);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const float pos = beat->getBeatPosition(), frame = beat->getBeatFrame();
    for (float f : {1.0f, 31.0f, 46.0f})
    {
        beat->setBeat(pos, f);
        EXPECT_FLOAT_EQ(GADgetBeatTime(), (f - 1.0f) / 30.0f) << f;
    }
    beat->setBeat(pos, frame);
}

TEST_F(GAD_TimeLineTest, TheOperatorBuildsASliderOverTheGlobalRange)
{
    OPgetRootManager()->setFramesPerSecond(30);
    OPgetRootManager()->setFrameCount(301);
    OP_Node *t = timeLineNode();
    ASSERT_NE(t, nullptr);
    auto panel = GAD_Panel::openInHost(t, nullptr);
    GAD_TimeLineItem *g = timeLineOf(*panel);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->getSlider(), nullptr);
    EXPECT_EQ(g->getSlider()->getValue(), manager->findValue("TIME", 0));
    EXPECT_FLOAT_EQ(g->getSlider()->getMinimum(), 0.0f);
    EXPECT_NEAR(g->getSlider()->getMaximum(), 10.0f, 1e-4);
    EXPECT_NEAR(g->getLook()->getEnd(), 10.0f, 1e-4);
    // A tempo change follows a changed range.
    OPgetRootManager()->setFrameCount(601);
    UT_MidiBeatChange tempo{UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE,
                            UT_MIDIBEAT_NONE, 0, 0, 0, 1, 0, 0, 0};
    UTgetMidiBeatState()->notifyListeners(&tempo, nullptr);
    EXPECT_NEAR(g->getSlider()->getMaximum(), 20.0f, 1e-4);
    EXPECT_NEAR(g->getLook()->getEnd(), 20.0f, 1e-4);
    // The slider's text (its help) is the frame of "TIME" at 30 frames a
    // second: trunc(30 t + 0.5) + 1; "?" for a slider without a value.
    UI_Value *time = manager->findValue("TIME", 0);
    ASSERT_NE(time, nullptr);
    struct Frame
    {
        float seconds;
        const char *text;
    } frames[] = {{0.0f, "1"}, {1.0f, "31"}, {0.49f, "16"}, {2.51f, "76"}};
    UI_DeviceState state{};
    for (const Frame &f : frames)
    {
        SCOPED_TRACE(f.seconds);
        time->setValue(f.seconds);
        const char *text = g->getSlider()->getHelp(state);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, f.text);
    }
    GAD_TimeLineSlider unbound;
    EXPECT_STREQ(unbound.getHelp(state), "?");
    panel.reset();
}

// The build asks for the smallest thumb, 3 pixels, before the slider has
// a size; once laid out (and after the panel is fitted to a host) the
// thumb is 3 pixels of the track's length, the track's end margins being
// 2 pixels. A press beside the thumb centres it on the pointer: the thumb
// starts one pixel (3 / 2) before the pointer's track pixel, within the
// travel of length - 3, and the value is that start's share of the
// travel over 0 .. 10 s, rounded to hundredths (a travel of 293 or 593
// pixels over 10 s). Worked by hand: 300 pixels, press at 148: track
// pixel 146, start 145, 145 / 293 x 10 = 4.9488, 4.95; a press on the last
// track pixel reaches the range's end.
TEST_F(GAD_TimeLineTest, TheThumbIsThreePixelsOnceLaidOut)
{
    OPgetRootManager()->setFramesPerSecond(30);
    OPgetRootManager()->setFrameCount(301);
    OP_Node *t = timeLineNode();
    ASSERT_NE(t, nullptr);
    struct Case
    {
        const char *what;
        float hostW; // units; 0: no host
        int length;
        int pressX;
        float value;
    } cases[] = {
        {"as built, in the middle", 0, 296, 148, 4.95f},
        {"as built, the last pixel", 0, 296, 297, 10.0f},
        {"fitted to a host 600 pixels wide, the last pixel", 200, 596, 597, 10.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        UI_Feel host(nullptr, 0, 0);
        auto panel = GAD_Panel::openInHost(t, c.hostW > 0 ? &host : nullptr);
        if (c.hostW > 0)
        {
            host.setSize(c.hostW, 40);
            panel->fitToHost();
        }
        GAD_TimeLineItem *g = timeLineOf(*panel);
        ASSERT_NE(g, nullptr);
        GAD_TimeLineSlider *s = g->getSlider();
        ASSERT_EQ(s->getTrackLength(), c.length);
        EXPECT_EQ(s->getThumbLength(), 3);
        EXPECT_EQ(s->getTravel(), c.length - 3);
        EXPECT_FLOAT_EQ(s->getThumbSize(), 3.0f / float(c.length));

        UI_Value *time = manager->findValue("TIME", 0);
        ASSERT_NE(time, nullptr);
        time->setValue(0.0f);
        int gx = 0, gy = 0;
        s->localToGlobal(&gx, &gy, 0);
        UI_Event press = UItestPointer(UI_BUTTON, gx + c.pressX, gy + 5, UI_BUTTON_LEFT);
        s->beginPress(&press);
        UI_Event release = UItestPointer(UI_BUTTON, gx + c.pressX, gy + 5, 0);
        s->loseFocus(&release);
        EXPECT_FLOAT_EQ(time->getFloat(), c.value);
        panel.reset();
    }
}

// The ruler's font is "Screen" at 8 points scaled by the panel: a panel
// shown in a host area takes the smaller of the factors that fill the host
// (the 300 x 40 pixel time line is 100 x 13.3 units at 3 pixels a unit).
// The font is made when the look first needs it, so a host sized after the
// build (as the player's window is laid out after the panels) counts.
TEST_F(GAD_TimeLineTest, TheRulerFontIsScaledByThePanel)
{
    OP_Node *t = timeLineNode();
    ASSERT_NE(t, nullptr);
    struct Case
    {
        const char *what;
        bool hosted;
        float hostW, hostH; // units
        float points;
    } cases[] = {
        {"no host", false, 0, 0, 8.0f},
        {"twice as wide, three times as high", true, 200, 40, 16.0f},
        {"half as wide", true, 50, 20, 4.0f},
        {"a host without a size", true, 0, 0, 8.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        UI_Feel host(nullptr, 0, 0);
        auto panel = GAD_Panel::openInHost(t, c.hosted ? &host : nullptr);
        if (c.hosted)
        {
            host.setSize(c.hostW, c.hostH);
            panel->fitToHost();
        }
        GAD_TimeLineItem *g = timeLineOf(*panel);
        ASSERT_NE(g, nullptr);
        RE_OGLFont *font = g->getLook()->rulerFont();
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->getFace(), "Screen");
        EXPECT_FLOAT_EQ(font->getPoints(), c.points);
        // Kept: a later resize of the host leaves the font as it was made.
        if (c.hosted)
        {
            host.setSize(c.hostW * 3, c.hostH * 3);
            panel->fitToHost();
        }
        EXPECT_EQ(g->getLook()->rulerFont(), font);
        panel.reset();
    }
}

} // namespace
