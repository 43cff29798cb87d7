#include "util/UT_Clock.h"
#include "util/UT_PerfMonitor.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <string>
#include <vector>

namespace {

struct Report
{
    int kind;
    std::string text;
    bool hasText;
    UT_PerfEvent *event;
    int first;
    int value;
};

struct Recorder
{
    std::vector<Report> reports;

    static void callback(int kind, void *data, const char *text,
                         UT_PerfEvent *event, int first)
    {
        Recorder *r = static_cast<Recorder *>(data);
        r->reports.push_back({kind, text ? text : "", text != nullptr, event,
                              first, event ? event->getValue() : -1});
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const Report &r : reports)
            if (r.kind == 0)
                out.push_back(r.text);
        return out;
    }
};

bool
startsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

TEST(UT_PerfFormatTest, DurationsAndRates)
{
    struct Case
    {
        std::string got;
        const char *expected;
    } cases[] = {
        {UTformatDuration(1500.25f, "", ""), "    1.500 sec"},
        {UTformatDuration(16.667f, "", ""), "   16.667 ms "},
        {UTformatDuration(1000.0f, "", ""), " 1000.000 ms "},
        {UTformatDuration(0.0004f, "", ""), "    0.000 ms "},
        {UTformatDuration(2.0f, "<", ">"), "<    2.000 ms> "},
        {UTformatDuration(-3.5f, "", ""), "   -3.500 ms "},
        {UTformatRate(16.667f, "", ""), "    60.00 Hz"},
        {UTformatRate(1.0f, "", ""), "  1000.00 Hz"},
        {UTformatRate(0.5f, "", ""), "     2.00 KHz"},
        {UTformatRate(40.0f, "[", "]"), "[    25.00 Hz]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.got);

    // Null prefixes and suffixes count as empty; no rate of a zero
    // duration crashes.
    EXPECT_EQ("    2.000 ms ", UTformatDuration(2.0f, nullptr, nullptr));
    EXPECT_FALSE(UTformatRate(0.0f, nullptr, nullptr).empty());
}

TEST(UT_PerfEventTest, NamesAreCutAndTextLinesKeepTheirText)
{
    UT_PerfEvent ev;
    std::string longName(300, 'n');
    ev.setName(longName.c_str());
    ev.setDetail(nullptr);
    EXPECT_EQ(127u, strlen(ev.getName()));
    EXPECT_STREQ("", ev.getDetail());

    ev.setCategory("cook");
    ev.setValue(7);
    ev.setLevel(0);
    ev.setStart(1, 0);
    ev.setEnd(1, 2500);
    ev.setDetail("/obj/geo1");
    ev.setName("short");
    EXPECT_FLOAT_EQ(2.5f, ev.getDuration());
    // duration, value as %4d, category, level + 1 blanks, a blank, detail,
    // then the name in parentheses.
    EXPECT_STREQ("    2.500 ms     7 cook  /obj/geo1 (short)", ev.getText());

    ev.setValue(-1);
    ev.setLevel(30); // indentation stops at 11 blanks
    ev.setName("");
    EXPECT_STREQ("    2.500 ms   cook            /obj/geo1", ev.getText());

    // Child spans: nothing is written for an index outside the range.
    ev.addChildSpan(1.0f, 2.0f);
    float s = -7, e = -7;
    ev.getChildSpan(1, &s, &e);
    EXPECT_EQ(-7, s);
    ev.getChildSpan(0, &s, &e);
    EXPECT_EQ(1.0f, s);
    EXPECT_EQ(2.0f, e);

    ev.setText("a line");
    EXPECT_STREQ("a line", ev.getText());
    UT_PerfEvent copy(ev);
    ev.setText("changed");
    EXPECT_STREQ("a line", copy.getText());
    EXPECT_EQ(1, copy.getChildSpanCount());
}

// The monitor's clock is a hand-set time of day: every time below is
// exact, and the expected lines were worked from the formats by hand
// (and with Python's printf-style formatting).
class UT_PerfMonitorClockTest : public testing::Test
{
protected:
    static long long theMicros;
    static int fakeTimeOfDay(struct timeval *tv)
    {
        tv->tv_sec = (time_t)(theMicros / 1000000);
        tv->tv_usec = (suseconds_t)(theMicros % 1000000);
        return 0;
    }
    void SetUp() override
    {
        theMicros = 100900000LL; // 100.900000 s
        UTuseTimeOfDaySource(fakeTimeOfDay);
    }
    void TearDown() override { UTuseTimeOfDaySource(nullptr); }
    void advanceUs(long long us) { theMicros += us; }
};

long long UT_PerfMonitorClockTest::theMicros = 0;

TEST_F(UT_PerfMonitorClockTest, NestedEventsSplitOwnAndChildTime)
{
    UT_PerfMonitor mon;
    // A disabled frame start only moves the origin to now (100.9 s).
    mon.startFrame(0);
    Recorder rec;
    mon.setCallback(Recorder::callback, &rec);

    // A 10 ms event inside a 30 ms one; the inner one starts past a whole
    // second of the origin's microseconds, so its relative time borrows.
    advanceUs(90000);
    EXPECT_EQ(1, mon.startEvent("cook", "outer", "/obj/a", 1));
    advanceUs(10000);
    EXPECT_EQ(2, mon.startEvent("cook", "inner", "/obj/b", 2));
    advanceUs(10000);
    EXPECT_FLOAT_EQ(10.0f, mon.stopEvent(1));
    advanceUs(10000);

    ASSERT_EQ(1u, rec.reports.size());
    EXPECT_EQ("   10.000 ms     2 cook   /obj/b (inner)", rec.reports[0].text);
    EXPECT_EQ(1, rec.reports[0].first);
    EXPECT_EQ(0, rec.reports[0].kind);

    EXPECT_FLOAT_EQ(20.0f, mon.stopEvent(1));
    ASSERT_EQ(2u, rec.reports.size());
    EXPECT_EQ("   20.000 ms     1 cook  /obj/a (outer)", rec.reports[1].text);
    UT_PerfEvent *outer = rec.reports[1].event;
    ASSERT_NE(nullptr, outer);
    EXPECT_EQ(0, outer->getLevel());
    EXPECT_DOUBLE_EQ(90.0, outer->getStartMs());
    EXPECT_DOUBLE_EQ(120.0, outer->getEndMs());
    EXPECT_FLOAT_EQ(30.0f, outer->getDuration());
    EXPECT_FLOAT_EQ(10.0f, outer->getChildTime());
    ASSERT_EQ(1, outer->getChildSpanCount());
    float s = 0, e = 0;
    outer->getChildSpan(0, &s, &e);
    EXPECT_FLOAT_EQ(100.0f, s);
    EXPECT_FLOAT_EQ(110.0f, e);
    EXPECT_EQ(0, mon.getDepth());

    // Records are reused by depth: a new event starts clean.
    mon.startEvent("draw", nullptr, nullptr, -1);
    advanceUs(1500250);
    EXPECT_FLOAT_EQ(1500.25f, mon.stopEvent(1));
    EXPECT_EQ(0, rec.reports.back().event->getChildSpanCount());
    EXPECT_EQ(0.0f, rec.reports.back().event->getChildTime());
    EXPECT_EQ("    1.500 sec  draw  ", rec.reports.back().text);
}

TEST_F(UT_PerfMonitorClockTest, UnrecordedEventsStillCountForTheirParent)
{
    UT_PerfMonitor mon;
    Recorder rec;
    mon.setCallback(Recorder::callback, &rec);
    mon.startEvent("cook", "outer", "", 0);
    advanceUs(1000);
    mon.startEvent("cook", "inner", "", 0);
    advanceUs(2000);
    EXPECT_FLOAT_EQ(2.0f, mon.stopEvent(0));
    EXPECT_TRUE(rec.reports.empty());
    advanceUs(500);
    EXPECT_FLOAT_EQ(1.5f, mon.stopEvent(1));
    ASSERT_EQ(1u, rec.reports.size());
    EXPECT_EQ(1, rec.reports[0].event->getChildSpanCount());
    EXPECT_FLOAT_EQ(2.0f, rec.reports[0].event->getChildTime());
}

TEST_F(UT_PerfMonitorClockTest, FramesReportDurationRateAndAverage)
{
    UT_PerfMonitor mon;
    Recorder rec;
    mon.setCallback(Recorder::callback, &rec);

    // Disabled: only the frame marker.
    mon.startFrame(1);
    ASSERT_EQ(1u, rec.reports.size());
    EXPECT_EQ(1, rec.reports[0].kind);
    EXPECT_FALSE(rec.reports[0].hasText);
    EXPECT_NE(nullptr, rec.reports[0].event);
    EXPECT_EQ(0, rec.reports[0].first);

    rec.reports.clear();
    mon.setEnabled(1);
    mon.startFrame(1);
    advanceUs(16667);
    mon.startFrame(2);
    // Measured events do not count as accounted: the unaccounted time is
    // the whole frame.
    mon.startEvent("cook", "", "", 0);
    advanceUs(5000);
    mon.stopEvent(0);
    advanceUs(28333);
    mon.startFrame(3);
    std::vector<std::string> lines = rec.lines();
    ASSERT_EQ(9u, lines.size());
    // The first frame closes the last frame number seen by the process,
    // without times.
    EXPECT_TRUE(startsWith(lines[0], "   End Frame  ")) << lines[0];
    EXPECT_EQ(':', lines[0].back()) << lines[0];
    const char *expected[] = {
        " Start Frame     1:",
        "   End Frame     1:    16.667 ms      60.00 Hz",
        "  Unaccounted Time:    16.667 ms ",
        " Start Frame     2:",
        "   End Frame     2:    33.333 ms      30.00 Hz",
        "  Unaccounted Time:    33.333 ms ",
        "   Average of    2:    25.000 ms      40.00 Hz",
        " Start Frame     3:",
    };
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], lines[i + 1]);
    }
    EXPECT_EQ(2, mon.getFrameCount());
    EXPECT_EQ(0, mon.resetFrameStatistics());
    EXPECT_EQ(0, mon.getFrameCount());
}

TEST(UT_PerfMonitorTest, StopWithoutStartReportsUnderflow)
{
    UT_PerfMonitor mon;
    testing::internal::CaptureStderr();
    float net = mon.stopEvent(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0.0f, net);
    EXPECT_EQ("Programming Error: performance monitor underflow\n\r", err);
    EXPECT_EQ(0, mon.getDepth());
}

TEST(UT_PerfMonitorTest, HoldKeepsTheNewest1500AndReportsThemOnRelease)
{
    UT_PerfMonitor mon;
    Recorder rec;
    mon.setCallback(Recorder::callback, &rec);
    mon.setSortMode(UT_PerfMonitor::SORT_START);
    mon.setHold(1);
    for (int i = 0; i < 1600; ++i)
    {
        mon.startEvent("cook", "", "", i);
        mon.stopEvent(1);
    }
    EXPECT_TRUE(rec.reports.empty());
    EXPECT_EQ(1500, mon.getHistoryCount());

    mon.setHold(0);
    EXPECT_EQ(0, mon.getHistoryCount());
    ASSERT_EQ(1500u, rec.reports.size());
    for (int i = 0; i < 1500; ++i)
    {
        // Events started in this order, so sorting by start keeps it.
        EXPECT_EQ(100 + i, rec.reports[(size_t)i].value) << i;
        EXPECT_EQ(i == 0 ? 1 : 0, rec.reports[(size_t)i].first) << i;
    }
}

TEST(UT_PerfMonitorTest, ReleasedHistoryIsSortedBetweenTextLines)
{
    // Three events on each side of the frame lines, with times set by hand
    // so that every sort key gives another order:
    //            start  end  child  net  gross
    //   event 0    6    10     0     4     4
    //   event 1    0    12    11     1    12
    //   event 2    3     9     0     6     6
    struct Times
    {
        long start, end;
        float child;
    } times[3] = {{6, 10, 0.0f}, {0, 12, 11.0f}, {3, 9, 0.0f}};
    struct Case
    {
        int mode;
        std::vector<int> order;
    } cases[] = {{UT_PerfMonitor::SORT_START, {1, 2, 0}},
                 {UT_PerfMonitor::SORT_END, {2, 0, 1}},
                 {UT_PerfMonitor::SORT_NET, {1, 0, 2}},
                 {UT_PerfMonitor::SORT_GROSS, {0, 2, 1}}};

    for (const Case &c : cases)
    {
        UT_PerfMonitor mon;
        Recorder rec;
        mon.setCallback(Recorder::callback, &rec);
        mon.setEnabled(1);
        mon.setSortMode(c.mode);
        mon.setHold(1);
        for (int i = 0; i < 3; ++i)
        {
            mon.startEvent("cook", "", "", i);
            mon.stopEvent(1);
        }
        mon.startFrame(1); // two frame lines go into the history
        for (int i = 0; i < 3; ++i)
        {
            mon.startEvent("cook", "", "", 10 + i);
            mon.stopEvent(1);
        }
        ASSERT_EQ(8, mon.getHistoryCount());
        for (int i = 0; i < 8; ++i)
        {
            UT_PerfEvent *ev = mon.getHistoryEntry(i);
            if (ev->isTextLine())
                continue;
            const Times &t = times[ev->getValue() % 10];
            ev->setStart(0, t.start * 1000);
            ev->setEnd(0, t.end * 1000);
            ev->addChildTime(t.child - ev->getChildTime());
        }
        rec.reports.clear(); // the frame marker
        mon.setHold(0);

        std::vector<int> values;
        for (const Report &r : rec.reports)
            values.push_back(r.value);
        // Text lines (value -1) keep their places.
        std::vector<int> expected;
        for (int v : c.order)
            expected.push_back(v);
        expected.push_back(-1);
        expected.push_back(-1);
        for (int v : c.order)
            expected.push_back(10 + v);
        EXPECT_EQ(expected, values) << "sort mode " << c.mode;
        ASSERT_EQ(8u, rec.reports.size());
        EXPECT_TRUE(startsWith(rec.reports[3].text, "   End Frame  "));
        EXPECT_EQ(" Start Frame     1:", rec.reports[4].text);
        EXPECT_EQ(1, rec.reports[0].first);
        EXPECT_EQ(0, rec.reports[7].first);
    }
}

TEST(UT_PerfMonitorTest, FlagsAndClearing)
{
    UT_PerfMonitor mon;
    EXPECT_EQ(0x6f90, mon.getFlags());
    EXPECT_EQ(0, mon.isEnabled());
    mon.setEnabled(1);
    EXPECT_EQ(0x6f91, mon.getFlags());
    mon.setHold(1);
    EXPECT_EQ(0x6f99, mon.getFlags());

    Recorder rec;
    mon.setCallback(Recorder::callback, &rec);
    mon.startEvent("cook", "", "", 1);
    mon.stopEvent(1);
    mon.logText("plain", nullptr, 1);
    ASSERT_EQ(1u, rec.reports.size());
    EXPECT_EQ("plain", rec.reports[0].text);

    // clear drops the history without reporting.
    mon.clear();
    EXPECT_EQ(0, mon.getHistoryCount());
    mon.setHold(0);
    EXPECT_EQ(1u, rec.reports.size());

    // A process-wide monitor exists once.
    EXPECT_EQ(UTgetPerfMonitor(), UTgetPerfMonitor());
}
