// The performance monitor window and its log: the "performance" command's
// options, batches of frames ended by count or by a frame trigger, frames
// reported once per rounded frame number, the log's line limit, fitting,
// zooming and panning of its time axis, and drawing only the rows that fit.
#include "app/opui/OPUI_Performance.h"

#include "app/opui/OPUI_LogGadget.h"
#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Context.h"
#include "tests/app/OPUI_WindowFixture.h"
#include "ui/UI_Event.h"
#include "ui/UI_ScrollValue.h"
#include "util/UT_PerfMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A timed event from start to end milliseconds.
UT_PerfEvent timed(double startMs, double endMs)
{
    UT_PerfEvent e;
    auto set = [](double ms, long *sec, long *usec) {
        const long us = long(std::llround(ms * 1000.0));
        *sec = us / 1000000;
        *usec = us % 1000000;
    };
    long s, u;
    set(startMs, &s, &u);
    e.setStart(s, u);
    set(endMs, &s, &u);
    e.setEnd(s, u);
    return e;
}

UI_Event mouse(int x, int buttons)
{
    UI_Event e;
    e.state.x = int16_t(x);
    e.state.buttons = uint16_t(buttons);
    return e;
}

class OPUI_PerformanceTest : public OPUI_WindowFixture
{
protected:
    void SetUp() override
    {
        OPUI_WindowFixture::SetUp();
        monitor = UTgetPerfMonitor();
        savedFlags = monitor->getFlags();
        OPUIresetPerformanceFrame();
        perf = OPUIgetPerformance();
        deliver();
    }
    void TearDown() override
    {
        OPUIreleasePerformance();
        monitor->setFlags(savedFlags);
        monitor->setSortMode(0);
        monitor->clear();
        OPUI_WindowFixture::TearDown();
    }
    void run(const char *line)
    {
        cmd->execute(line);
        deliver();
    }
    int val(const char *name) { return perf->value(name)->getInt(); }
    void frameEnds(float ms)
    {
        UT_PerfEvent e = timed(0, ms);
        OPUI_Performance::report(1, perf, nullptr, &e, 0);
        deliver();
    }

    UT_PerfMonitor *monitor = nullptr;
    OPUI_Performance *perf = nullptr;
    int savedFlags = 0;
};

} // namespace

TEST_F(OPUI_PerformanceTest, CommandOptionsSetOnlyOnAndOff)
{
    // The dialog's initial values reached the monitor's flags as they are.
    EXPECT_EQ(val("log.cooktime"), 1);
    EXPECT_EQ(val("log.exporttime"), 0);
    EXPECT_EQ(val("op.info"), 1);
    monitor->setFlags(monitor->getFlags() | 0x10);

    run("performance -c off -e on");
    EXPECT_EQ(val("log.cooktime"), 0);
    EXPECT_EQ(monitor->getFlags() & 0x10, 0);
    EXPECT_EQ(val("log.enable"), 1);
    EXPECT_TRUE(monitor->isEnabled());

    const int flags = monitor->getFlags();
    run("performance -e yes");
    EXPECT_EQ(val("log.enable"), 1);
    EXPECT_EQ(monitor->getFlags(), flags);

    run("performance -s on");
    EXPECT_EQ(val("log.sorted"), 1);
    EXPECT_EQ(monitor->getSortMode(), UT_PerfMonitor::SORT_END);
    run("performance -s 3");
    EXPECT_EQ(val("log.sorted"), 1);
    EXPECT_EQ(monitor->getSortMode(), UT_PerfMonitor::SORT_END);

    const struct {
        const char *line;
        const char *value;
        int bit;
    } cases[] = {
        {"performance -x on", "log.exporttime", 0x20},
        {"performance -g on", "log.longchops", 0x40},
        {"performance -v off", "log.viewporttime", 0x80},
        {"performance -b off", "log.movietime", 0x100},
        {"performance -d off", "log.drawchannelstime", 0x200},
        {"performance -o off", "log.objectviewtime", 0x400},
        {"performance -u off", "log.custompaneltime", 0x800},
        {"performance -m off", "log.midi", 0x1000},
        {"performance -r off", "log.errors", 0x4000},
        {"performance -f off", "log.flength", 0x2000},
        {"performance -f on", "log.flength", 0x2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const int before = monitor->getFlags();
        run(c.line);
        const bool on = std::string(c.line).find(" on") != std::string::npos;
        EXPECT_EQ(val(c.value), on ? 1 : 0);
        EXPECT_EQ(monitor->getFlags(), on ? (before | c.bit) : (before & ~c.bit));
    }
    run("performance -p on");
    EXPECT_TRUE(monitor->isHolding());
    run("performance -p off");
    EXPECT_FALSE(monitor->isHolding());
}

TEST_F(OPUI_PerformanceTest, BatchesEndAfterThreeFramesOrAtTheTrigger)
{
    perf->value("log.batch")->setValue(1);
    perf->value("log.batch")->changed(nullptr);
    deliver();
    EXPECT_EQ(val("log.enable"), 1);
    EXPECT_EQ(val("log.pause"), 1);
    EXPECT_EQ(perf->getBatchCountdown(), 3);
    frameEnds(5);
    frameEnds(5);
    EXPECT_EQ(val("log.batch"), 1);
    frameEnds(5);
    EXPECT_EQ(val("log.batch"), 0);
    EXPECT_EQ(val("log.enable"), 0);
    EXPECT_EQ(val("log.pause"), 0);
    EXPECT_FALSE(monitor->isEnabled());
    // No batch running: frames change nothing.
    frameEnds(100);
    EXPECT_EQ(val("log.enable"), 0);

    perf->value("performance.ftrigger")->setValue(40.0f);
    perf->value("log.batch")->setValue(1);
    perf->value("log.batch")->changed(nullptr);
    deliver();
    for (float ms : {10.f, 39.9f, 20.f, 5.f, 39.f}) {
        frameEnds(ms);
        EXPECT_EQ(val("log.batch"), 1) << ms;
    }
    frameEnds(40.0f);
    EXPECT_EQ(val("log.batch"), 0);
    EXPECT_EQ(val("log.enable"), 0);
}

// The monitor's own frame marker carries the frame's length.
TEST_F(OPUI_PerformanceTest, TheMonitorsFramesReachTheBatch)
{
    // A frame starts before the batch: the first frame it sees is short,
    // whatever frames an earlier test left running.
    monitor->startFrame(0);
    perf->value("performance.ftrigger")->setValue(30.0f);
    perf->value("log.batch")->setValue(1);
    perf->value("log.batch")->changed(nullptr);
    deliver();
    monitor->startFrame(1);
    deliver();
    EXPECT_EQ(val("log.batch"), 1);
    usleep(40000);
    monitor->startFrame(2);
    deliver();
    EXPECT_EQ(val("log.batch"), 0);
}

TEST_F(OPUI_PerformanceTest, TimeChangesWithinOneFrameReportIt)
{
    run("performance -e on -f on");
    cmd->setFramesPerSecond(30);
    UI_Value *time = manager->findValue("TIME", 1);
    auto starts = [&] {
        int n = 0;
        OPUI_LogGadget *log = perf->getLog();
        for (int i = 0; i < log->getLineCount(); ++i)
            if (std::string(log->getLine(i)).find("Start Frame") != std::string::npos)
                ++n;
        return n;
    };
    perf->getLog()->clear();
    for (float t : {1.0f / 30, 1.0f / 30 + 0.000001f}) {
        time->setValue(t);
        time->changed(nullptr);
        deliver();
    }
    EXPECT_EQ(starts(), 1);
    time->setValue(2.0f / 30);
    time->changed(nullptr);
    deliver();
    EXPECT_EQ(starts(), 2);
}

// Kept apart from the window's rule of adding every reported line: the
// renderer records each buffer swap whether or not output is on, so with
// "Enable Output" off the log would fill with a line a frame (and redraw
// itself, swapping again). Lines reach the log only while output is on.
TEST_F(OPUI_PerformanceTest, LinesReachTheLogOnlyWithOutputOn)
{
    OPUI_LogGadget *log = perf->getLog();
    ASSERT_NE(log, nullptr);
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        run(on ? "performance -e on" : "performance -e off");
        log->clear();
        monitor->stopEvent(monitor->startEvent("port", "swapbuffers", nullptr, 1));
        deliver();
        EXPECT_EQ(log->getLineCount(), on);
    }
    run("performance -e off");
}

TEST_F(OPUI_PerformanceTest, TheWindowOpensFromItsHook)
{
    PLAYgetLaterParts().openPerformanceMonitor();
    deliver();
    EXPECT_EQ(val("performance.open"), 1);
    perf->open(0);
    deliver();
    EXPECT_EQ(val("performance.open"), 0);
}

// The first opening places the window at (0, 1) and sizes it to 1.7 times
// its preferred width and 5.5 times its preferred height; opening it again
// keeps the size and place the user gave it.
TEST_F(OPUI_PerformanceTest, TheFirstOpeningPlacesAndSizesTheWindow)
{
    auto *window = dynamic_cast<UI_Feel *>(perf->getObjectSymbol("performance.gad"));
    ASSERT_NE(window, nullptr);
    float w = 0, h = 0;
    window->getNaturalSize(UI_Object::getRenderer(), &w, &h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    perf->open(1);
    deliver();
    EXPECT_FLOAT_EQ(window->getUnitX(), 0.0f);
    EXPECT_FLOAT_EQ(window->getUnitY(), 1.0f);
    EXPECT_NEAR(window->getUnitWidth(), 1.7f * w, 1e-4);
    EXPECT_NEAR(window->getUnitHeight(), 5.5f * h, 1e-4);

    window->setPosition(2.0f, 3.0f);
    window->setSize(4.0f, 5.0f);
    perf->open(0);
    perf->open(1);
    deliver();
    EXPECT_FLOAT_EQ(window->getUnitX(), 2.0f);
    EXPECT_FLOAT_EQ(window->getUnitY(), 3.0f);
    EXPECT_FLOAT_EQ(window->getUnitWidth(), 4.0f);
    EXPECT_FLOAT_EQ(window->getUnitHeight(), 5.0f);
}

// The first opening keeps the window below the screen's top: where 5.5
// times the preferred height would pass it, the height is the screen's
// less one unit, so that the buttons along the window's bottom stay on the
// screen and the window can still be closed. Here a screen of 50 pixels at
// 10 pixels a unit: 4 units.
TEST_F(OPUI_PerformanceTest, TheFirstOpeningStaysWithinTheScreen)
{
    auto *window = dynamic_cast<UI_Feel *>(perf->getObjectSymbol("performance.gad"));
    ASSERT_NE(window, nullptr);
    float w = 0, h = 0;
    window->getNaturalSize(UI_Object::getRenderer(), &w, &h);
    ASSERT_GT(5.5f * h, 4.0f);
    manager->setOffscreenScreen(manager->getOffscreenWidth(), 50);
    perf->open(1);
    deliver();
    EXPECT_NEAR(window->getUnitWidth(), 1.7f * w, 1e-4);
    EXPECT_NEAR(window->getUnitHeight(), 4.0f, 1e-4);
}

// The log ---------------------------------------------------------------------

TEST(OPUI_LogGadget, TheOldestLineGoesPastTheLimit)
{
    OPUI_LogGadget log;
    log.setMaxLines(1500);
    UT_PerfEvent e = timed(1, 2);
    log.addLine(std::string(80, 'w').c_str(), &e, 0);
    for (int i = 1; i < 1500; ++i)
        log.addLine(("line " + std::to_string(i)).c_str(), i % 2 ? &e : nullptr, 0);
    EXPECT_EQ(log.getLineCount(), 1500);
    EXPECT_EQ(log.getMaxWidth(), 80);
    log.addLine("line 1500", nullptr, 0);
    EXPECT_EQ(log.getLineCount(), 1500);
    EXPECT_STREQ(log.getLine(0), "line 1");
    EXPECT_NE(log.getEvent(0), nullptr);
    EXPECT_EQ(log.getEvent(1), nullptr);
    EXPECT_STREQ(log.getLine(1499), "line 1500");
    EXPECT_EQ(log.getMaxWidth(), int(std::string("line 1499").size()));
}

TEST(OPUI_LogGadget, ALastLineScrollsToTheNewest)
{
    OPUI_LogGadget log;
    UI_ScrollValue h(0.01f, 0.1f, 0, 1), v(0.01f, 0.1f, 0, 1);
    log.setScrollValues(&h, &v);
    v.setValue(0.25f);
    log.addLine("a", nullptr, 0);
    EXPECT_FLOAT_EQ(v.getFloat(), 0.25f);
    log.addLine("b", nullptr, 1);
    EXPECT_FLOAT_EQ(v.getFloat(), 1.0f);
    log.setScrollValues(nullptr, nullptr);
}

TEST(OPUI_LogGadget, HomeZoomAndPan)
{
    OPUI_LogGadget log;
    std::vector<OPUI_LogPrim> prims;
    log.look().buildPrims(0, 0, 200, 100, 7, 12, prims);
    // Only untimed and message lines: the axis maps 0..1 ms on the width.
    UT_PerfEvent message = timed(5, 50);
    message.setText("an error");
    log.addLine("plain", nullptr, 0);
    log.addLine("error", &message, 0);
    log.home();
    EXPECT_FLOAT_EQ(log.getScale(), 1.0f);
    EXPECT_FLOAT_EQ(log.getOffset(), 0.0f);
    // Timed lines from 10 to 30 ms fill the 200 pixels.
    UT_PerfEvent a = timed(10, 20), b = timed(15, 30);
    log.addLine("a", &a, 0);
    log.addLine("b", &b, 0);
    log.home();
    EXPECT_FLOAT_EQ(log.getScale(), 1.0f / 20);
    EXPECT_FLOAT_EQ(log.getOffset(), -100.0f);
    log.look().buildPrims(0, 0, 200, 100, 7, 12, prims);
    std::vector<std::pair<float, float>> bars;
    for (const OPUI_LogPrim &p : prims)
        if (p.kind == OPUI_LogPrim::FILL && p.rgb[1] == 1.0f)
            bars.push_back({p.x1, p.x2});
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], std::make_pair(50.0f, 200.0f)); // b, newest first
    EXPECT_EQ(bars[1], std::make_pair(0.0f, 100.0f));

    // The middle button zooms: 100 pixels left halve the scale, and the
    // release keeps it.
    const float scale = log.getScale();
    UI_Event press = mouse(300, UI_BUTTON_MIDDLE), move = mouse(250, UI_BUTTON_MIDDLE),
             move2 = mouse(200, UI_BUTTON_MIDDLE), release = mouse(200, 0);
    log.beginPress(&press);
    log.dragMoved(&move);
    EXPECT_NEAR(log.getScale(), scale / std::sqrt(2.0f), 1e-7);
    log.dragMoved(&move2);
    log.loseFocus(&release);
    EXPECT_FLOAT_EQ(log.getScale(), scale / 2);
    // The right button pans by the pixels moved.
    UI_Event rp = mouse(10, UI_BUTTON_RIGHT), rm = mouse(45, UI_BUTTON_RIGHT);
    log.beginPress(&rp);
    log.dragMoved(&rm);
    EXPECT_FLOAT_EQ(log.getOffset(), -65.0f);
    // The left button fits again.
    UI_Event lp = mouse(0, UI_BUTTON_LEFT);
    log.beginPress(&lp);
    EXPECT_FLOAT_EQ(log.getScale(), 1.0f / 20);
    EXPECT_FLOAT_EQ(log.getOffset(), -100.0f);
}

TEST(OPUI_LogGadget, OnlyTheRowsThatFitAreDrawn)
{
    OPUI_LogGadget log;
    log.setMaxLines(1500);
    for (int i = 0; i < 1500; ++i)
        log.addLine(("row " + std::to_string(i)).c_str(), nullptr, 0);
    UI_ScrollValue h(0.01f, 0.1f, 0, 1), v(0.01f, 0.1f, 0, 1);
    log.setScrollValues(&h, &v);
    std::vector<OPUI_LogPrim> prims;
    auto texts = [&] {
        std::vector<std::string> out;
        for (const OPUI_LogPrim &p : prims)
            if (p.kind == OPUI_LogPrim::TEXT)
                out.push_back(p.text);
        return out;
    };
    // 120 pixels of 12-pixel lines show 10 rows (the top one cut by the
    // margin); at the bottom of the scroll range the newest ten.
    v.setValue(1.0f);
    log.look().buildPrims(0, 0, 300, 120, 7, 12, prims);
    std::vector<std::string> rows = texts();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), "row 1499");
    EXPECT_EQ(rows.back(), "row 1490");
    // At the top, the oldest.
    v.setValue(0.0f);
    log.look().buildPrims(0, 0, 300, 120, 7, 12, prims);
    rows = texts();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), "row 9");
    EXPECT_EQ(rows.back(), "row 0");
    // Scrolled right in a gadget three characters wide: the longest line
    // ("row 1499") hides five columns.
    v.setValue(1.0f);
    h.setValue(1.0f);
    log.look().buildPrims(0, 0, 21, 120, 7, 12, prims);
    rows = texts();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), "499");
    log.setScrollValues(nullptr, nullptr);
}

// A batch records what the monitor reports while it runs (held by its
// pause) and leaves those lines in the log when it ends by itself, with the
// output off again: the frame lines of its three frames and the cook of a
// node cooked in one of them.
TEST_F(OPUI_PerformanceTest, ABatchLeavesItsFramesAndCooksInTheLog)
{
    auto *geo1 = static_cast<OP_Network *>(objects->createNode("geo", "geo1"));
    ASSERT_NE(geo1, nullptr);
    OP_Node *box = geo1->createNode("box", "box1");
    ASSERT_NE(box, nullptr);
    perf->value("log.batch")->setValue(1);
    perf->value("log.batch")->changed(nullptr);
    deliver();
    for (int frame = 1; frame <= 4; frame++) {
        monitor->startFrame(float(frame));
        if (frame == 2) {
            OP_Context ctx(0);
            box->cook(ctx);
        }
        deliver();
    }
    EXPECT_EQ(val("log.batch"), 0);
    EXPECT_EQ(val("log.enable"), 0);
    EXPECT_FALSE(monitor->isEnabled());
    OPUI_LogGadget *log = perf->getLog();
    ASSERT_NE(log, nullptr);
    int ends = 0, cooks = 0;
    for (int i = 0; i < log->getLineCount(); i++) {
        const std::string line = log->getLine(i) ? log->getLine(i) : "";
        ends += line.find("End Frame") != std::string::npos;
        if (line.find(" cook ") != std::string::npos &&
            line.find("/geo1/box1") != std::string::npos)
            cooks++;
    }
    EXPECT_EQ(ends, 3) << log->getLineCount() << " lines";
    EXPECT_EQ(cooks, 1);
}

// Inner intervals sit on the bar's time axis as grey (0.5) fills; a line
// without an event and a message line get a grey (0.4) band over the whole
// width; the scroll values' steps become (1, hidden count) once the counts
// change. Positions worked by hand: x + w * ms * scale + offset, rounded.
TEST(OPUI_LogGadget, InnerIntervalsBandsAndScrollSteps)
{
    OPUI_LogGadget log;
    UI_ScrollValue h(0.01f, 0.1f, 0, 1), v(0.01f, 0.1f, 0, 1);
    log.setScrollValues(&h, &v);
    UT_PerfEvent e = timed(10, 30);
    e.addChildSpan(12, 15);
    e.addChildSpan(20.25f, 29);
    UT_PerfEvent message = timed(0, 100);
    message.setText("an error");
    log.addLine("plain line of twenty", nullptr, 0); // 20 characters
    log.addLine("error", &message, 0);
    log.addLine("timed", &e, 0);
    std::vector<OPUI_LogPrim> prims;
    v.setValue(1.0f);
    // 100 pixels wide at x = 10: scale 1/40, offset -5.
    log.look().scale = 1.0f / 40;
    log.look().offset = -5.0f;
    log.look().buildPrims(10, 0, 100, 24, 10, 12, prims);
    std::vector<std::vector<float>> inner, green, bands;
    for (const OPUI_LogPrim &p : prims) {
        if (p.kind != OPUI_LogPrim::FILL)
            continue;
        if (p.rgb[0] == 0.5f)
            inner.push_back({p.x1, p.x2});
        else if (p.rgb[1] == 1.0f)
            green.push_back({p.x1, p.x2});
        else if (p.rgb[0] == 0.4f)
            bands.push_back({p.x1, p.x2});
    }
    // 10 + 100 * 10 / 40 - 5 = 30; 30 ms: 80; 12: 35; 15: 42.5 -> 43;
    // 20.25: 55.625 -> 56; 29: 77.5 -> 78.
    ASSERT_EQ(green.size(), 1u);
    EXPECT_EQ(green[0], (std::vector<float>{30, 80}));
    EXPECT_EQ(inner, (std::vector<std::vector<float>>{{35, 43}, {56, 78}}));
    // Two rows fit (24 / 12): the timed line and the message line; the
    // message line is a band, not a bar.
    EXPECT_EQ(bands, (std::vector<std::vector<float>>{{10, 110}}));
    // 10 columns visible of 20: 10 hidden; 3 lines in 2 rows: 1 hidden.
    EXPECT_FLOAT_EQ(h.getLineStep(), 1.0f);
    EXPECT_FLOAT_EQ(h.getPageStep(), 10.0f);
    EXPECT_FLOAT_EQ(v.getLineStep(), 1.0f);
    EXPECT_FLOAT_EQ(v.getPageStep(), 1.0f);
    log.setScrollValues(nullptr, nullptr);
}
