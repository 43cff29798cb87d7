// The resource monitor: its text as Python's '%6.3f' prints the megabytes,
// refreshed at opening, on a press and by its timer while open, and a
// monitor of another kind that shows nothing.
#include "si/SI_Monitor.h"

#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "tests/si/SI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Look.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

class SI_MonitorTest : public SI_GadgetFixture
{
};

TEST_F(SI_MonitorTest, TextIsTheMegabytesAsPythonPrintsThem)
{
    // Expected texts from Python: 'Memory: %6.3f Mb' % (bytes / 1048576).
    struct Case { int64_t bytes; const char *text; };
    const Case cases[] = {
        {3145728, "Memory:  3.000 Mb"},      {0, "Memory:  0.000 Mb"},
        {1, "Memory:  0.000 Mb"},            {524288, "Memory:  0.500 Mb"},
        {1048575, "Memory:  1.000 Mb"},      {1049100, "Memory:  1.000 Mb"},
        {2621440, "Memory:  2.500 Mb"},      {123456789, "Memory: 117.738 Mb"},
        {1572864000, "Memory: 1500.000 Mb"}, {10737418240LL, "Memory: 10240.000 Mb"},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.bytes);
        EXPECT_EQ(SI_ResourceMonitor::formatMemory(k.bytes), k.text);
    }
}

TEST_F(SI_MonitorTest, RefreshesOnOpeningPressAndTimerOnly)
{
    int64_t bytes = 3145728;
    int reads = 0;
    auto source = [&]() {
        reads++;
        return bytes;
    };
    {
        // Without an interval: no timer, the text follows opening and
        // presses only.
        SI_ResourceMonitor m(SI_MONITOR_MEMORY, 0);
        m.setMemorySource(source);
        EXPECT_EQ(m.getPeriodMs(), 0);
        m.layout(nullptr);
        EXPECT_STREQ(m.getText(), "Memory:  3.000 Mb");
        ASSERT_NE(m.getLook(), nullptr);
        EXPECT_EQ(std::string(m.getLook()->className()), "UI_Label");
        bytes = 2621440;
        m.doOpen();
        EXPECT_STREQ(m.getText(), "Memory:  2.500 Mb");
        EXPECT_EQ(manager->getTimerCount(), 0);
        bytes = 524288;
        const int before = reads;
        UI_Event e;
        m.fire(UI_Value(1), e, 1);
        EXPECT_EQ(reads, before + 1);
        EXPECT_STREQ(m.getText(), "Memory:  0.500 Mb");
        m.doClose();
    }
    {
        // Every ten seconds while open; closing stops it.
        SI_ResourceMonitor m(SI_MONITOR_MEMORY, 10.0f);
        m.setMemorySource(source);
        EXPECT_EQ(m.getPeriodMs(), 10000);
        m.layout(nullptr);
        m.doOpen();
        EXPECT_EQ(manager->getTimerCount(), 1);
        bytes = 1572864000;
        m.refresh(nullptr);
        EXPECT_STREQ(m.getText(), "Memory: 1500.000 Mb");
        EXPECT_EQ(manager->getTimerCount(), 1);
        m.doClose();
        EXPECT_EQ(manager->getTimerCount(), 0);
        // A timer that fires after closing does not arm again.
        m.refresh(nullptr);
        EXPECT_EQ(manager->getTimerCount(), 0);
    }
    {
        SI_ResourceMonitor other(1, 10.0f);
        other.setMemorySource(source);
        other.layout(nullptr);
        other.doOpen();
        EXPECT_STREQ(other.getText(), "");
        other.doClose();
    }
}

TEST_F(SI_MonitorTest, DialogsBuildTheMonitorOfTheProcess)
{
    SIinstallListGadgets();
    UI_SymbolTables owner("owner");
    const char *text = "w = { LAYOUT(vertical)\n  mon = MONITOR heap;\n}\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "monitor.ui", &owner), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("plain feel"), std::string::npos) << err;
    auto *m = dynamic_cast<SI_ResourceMonitor *>(owner.getObjectSymbol("mon"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getPeriodMs(), 10000);
    m->layout(nullptr);
    // The process holds some megabytes: a number above zero shows.
    const std::string shown = m->getText();
    ASSERT_EQ(shown.rfind("Memory: ", 0), 0u) << shown;
    EXPECT_GT(std::stod(shown.substr(8)), 0.0) << shown;
}

} // namespace
