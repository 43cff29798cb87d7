// The Clock operator under a fixed time zone and an injected time: its
// fields against Python's time.localtime, sunrise, sunset, sun phase and
// declination against a transcription of the sun-position rule and the
// times against NOAA's solar calculator, full moons against
// python3-ephem, the worked cases of its outputs and times, polar days and
// nights, and input times that are not dates.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Clock.h"
#include "chop/CHOP_TimeSource.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

long long theClockNow = 0;
long long theClockProcessMs = 0;

time_t clockCalendar() { return (time_t)theClockNow; }
long long clockProcessMs() { return theClockProcessMs; }

class CHOP_ClockTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        const char *tz = std::getenv("TZ");
        myHadTz = tz != nullptr;
        mySavedTz = tz ? tz : "";
        mySource = CHOPgetTimeSource();
        mySource.calendar = clockCalendar;
        mySource.processMs = clockProcessMs;
        CHOPuseTimeSource(&mySource);
        zone("UTC0");
        run("opadd clock c");
    }
    void TearDown() override
    {
        CHOPuseTimeSource(nullptr);
        if (myHadTz)
            setenv("TZ", mySavedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ChopOpFixture::TearDown();
    }
    static void zone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    // The channels of a cook at calendar time now (each cook at a new
    // time, as the clock cooks when time moves).
    std::map<std::string, float> at(long long now)
    {
        theClockNow = now;
        myTime += 1.0f / 30;
        std::map<std::string, float> got;
        const CL_Clip *out = cook("c", myTime);
        EXPECT_NE(out, nullptr) << errors("c");
        for (int i = 0; out && i < out->getNumTracks(); i++)
            got[out->getTrack(i)->getName()] = (*out->getTrack(i))(0);
        return got;
    }
    CHOP_TimeSource mySource{};
    bool myHadTz = false;
    std::string mySavedTz;
    float myTime = 0;
};

TEST_F(CHOP_ClockTest, Layout)
{
    std::vector<kvtest::ChopParmRow> rows;
    for (const char *n : {"msec", "sec", "min", "hour", "ampm", "mday", "yday", "week", "month",
                          "year"})
        rows.push_back({n, PRM_WORD_STRING, 1, n, ""});
    rows.push_back({"output", PRM_WORD_MENU, 1, "0", "units;fractions"});
    rows.push_back({"hourformat", PRM_WORD_MENU, 1, "0", "12;24"});
    rows.push_back({"houradjust", PRM_WORD_FLOAT, 1, "0", ""});
    rows.push_back({"startref", PRM_WORD_MENU, 1, "0", "jan1;program"});
    rows.push_back({"moonphase", PRM_WORD_STRING, 1, "moonphase", ""});
    rows.push_back({"sunphase", PRM_WORD_STRING, 1, "sunphase", ""});
    rows.push_back({"sunrise", PRM_WORD_STRING, 1, "sunrise", ""});
    rows.push_back({"sunset", PRM_WORD_STRING, 1, "sunset", ""});
    rows.push_back({"declination", PRM_WORD_STRING, 1, "declination", ""});
    rows.push_back({"latitude", PRM_WORD_FLOAT, 2, "43,39", ""});
    rows.push_back({"northsouth", PRM_WORD_MENU, 1, "0", "north;south"});
    rows.push_back({"longitude", PRM_WORD_FLOAT, 2, "79,23", ""});
    rows.push_back({"eastwest", PRM_WORD_MENU, 1, "1", "east;west"});
    kvtest::expectChopLayout("clock", {14, 9}, rows);
}

TEST_F(CHOP_ClockTest, FieldsAndSunAgainstReferences)
{
    struct Place {
        const char *tz;
        double lat, lon;
    } places[] = {
        {"EST5EDT,M3.2.0,M11.1.0", 43.65, -79.38},
        {"UTC0", 0, 0},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", -36.85, 174.76},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 59.91, 10.75},
        {"GMT0", 64.0, -21.9},
        {"<-03>3", -34.6, -58.4},
        {"AKST9AKDT,M3.2.0,M11.1.0", 61.2, -149.9},
        {"JST-9", 35.68, 139.69},
        {"<-04>4", -64.0, -64.0},
    };
    // Across the year (equinoxes, solstices, daylight-saving changes) and
    // at every hour of the day.
    const long long times[] = {946684800,  953553600,  961545600,  969494400,  977356800,
                               1079740800, 1099220400, 1111111111, 1300000000, 1600000000,
                               1710939600, 1719000000, 1734790000};
    std::ostringstream json;
    json << "[";
    bool first = true;
    for (const Place &p : places) {
        zone(p.tz);
        std::ostringstream parms;
        parms << "opparm c latitude " << std::fabs(p.lat) << " 0 northsouth "
              << (p.lat < 0 ? "south" : "north") << " longitude " << std::fabs(p.lon)
              << " 0 eastwest " << (p.lon < 0 ? "west" : "east");
        run(parms.str());
        for (int k = 0; k < (int)(sizeof(times) / sizeof(times[0])); k++) {
            const bool h24 = k % 2 == 0;
            // The menu by position: its tokens read as numbers.
            run(std::string("opparm c hourformat ") + (h24 ? "1" : "0"));
            const long long t = times[k] + 3600LL * 7 * k;
            std::map<std::string, float> got = at(t);
            ASSERT_EQ(got.size(), 15u);
            for (auto &g : got)
                ASSERT_TRUE(std::isfinite(g.second)) << g.first;
            json << (first ? "" : ",\n") << "{\"tz\":\"" << p.tz << "\",\"t\":" << t
                 << ",\"hours24\":" << (h24 ? "true" : "false") << ",\"lat\":" << p.lat
                 << ",\"lon\":" << p.lon << ",\"got\":{";
            first = false;
            bool firstField = true;
            for (auto &g : got) {
                json.precision(9);
                json << (firstField ? "" : ",") << "\"" << g.first << "\":" << g.second;
                firstField = false;
            }
            json << "}}";
        }
    }
    json << "]\n";
    std::string report;
    EXPECT_EQ(reference("clock_ref.py", json.str(), &report), 0) << report;
}

TEST_F(CHOP_ClockTest, OutputsAndTimes)
{
    const long long noon = 1111147200; // 2005-03-18 12:00:00 UTC, a Friday
    // 14:30:15 in 12-hour units, and its fractions.
    auto got = at(noon + 2 * 3600 + 30 * 60 + 15);
    EXPECT_EQ(got["hour"], 2);
    EXPECT_EQ(got["ampm"], 1);
    EXPECT_EQ(got["min"], 30);
    EXPECT_EQ(got["week"], 4);
    EXPECT_EQ(got["year"], 5);
    EXPECT_EQ(got["ampm"], 1);
    EXPECT_EQ(at(noon - 1800)["ampm"], 0);
    run("opparm c output fractions");
    got = at(noon + 1800 + 100 * 86400);
    EXPECT_FLOAT_EQ(got["min"], 30.0f / 59);
    EXPECT_FLOAT_EQ(got["month"], 5.0f / 11); // June 26th
    EXPECT_EQ(got["year"], 5);
    EXPECT_EQ(got["ampm"], 1);
    // An empty name drops its channel only.
    run("opparm c output units week ''");
    got = at(noon);
    EXPECT_EQ(got.count("week"), 0u);
    EXPECT_EQ(got.size(), 14u);
    // Hour Adjust: 1.5 hours, and 0.36 s going to the milliseconds.
    run("opparm c houradjust 1.5");
    EXPECT_EQ(at(noon)["min"], 30);
    run("opparm c houradjust 0.0001");
    got = at(noon);
    EXPECT_NEAR(got["msec"], 360, 0.5);
    EXPECT_EQ(got["sec"], 0);
    // Since program start: Jan 1 2000 local time plus the process clock.
    run("opparm c houradjust 0 startref program");
    zone("EST5EDT,M3.2.0,M11.1.0");
    theClockProcessMs = 61 * 1000 + 250;
    got = at(0);
    EXPECT_EQ(got["year"], 0);
    EXPECT_EQ(got["yday"], 0);
    EXPECT_EQ(got["hour"], 0);
    EXPECT_EQ(got["min"], 1);
    EXPECT_EQ(got["sec"], 1);
    EXPECT_EQ(got["msec"], 250);
    EXPECT_EQ(SUNgetYear2000Time(), 946702800); // midnight in Toronto
    // The moon: full at the reference, new half a synodic month later.
    zone("UTC0");
    run("opparm c startref jan1");
    EXPECT_FLOAT_EQ(at(1047983700)["moonphase"], 0.5f);
    EXPECT_NEAR(at(1047983700 + 2551442 / 2)["moonphase"], 0.0, 1e-6);
    EXPECT_NEAR(at(1047983700 - 2551442 * 40LL - 2551442 / 4)["moonphase"], 0.25, 1e-6);
}

// Output Fractions maps each field by its own range; the values are
// worked by hand for Friday 2005-03-18 14:30:15.36 UTC (day 77 of the
// year), in 12- and 24-hour format. AM/PM and the year are never scaled.
TEST_F(CHOP_ClockTest, FractionsUseEachRange)
{
    const long long at1430 = 1111147200 + 2 * 3600 + 30 * 60 + 15;
    run("opparm c output fractions houradjust 0.0001");
    struct Case {
        const char *field;
        double want12, want24;
    } cases[] = {
        {"msec", 0.36, 0.36},           {"sec", 15.0 / 59, 15.0 / 59},
        {"min", 30.0 / 59, 30.0 / 59},  {"hour", 2.0 / 11, 14.0 / 23},
        {"ampm", 1, 1},                 {"mday", 17.0 / 30, 17.0 / 30},
        {"yday", 76.0 / 365, 76.0 / 365}, {"week", 4.0 / 6, 4.0 / 6},
        {"month", 2.0 / 11, 2.0 / 11},  {"year", 5, 5},
    };
    for (int h24 : {0, 1}) {
        run(std::string("opparm c hourformat ") + (h24 ? "1" : "0"));
        auto got = at(at1430);
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.field << (h24 ? " 24 hour" : " 12 hour"));
            ASSERT_EQ(got.count(c.field), 1u);
            EXPECT_NEAR(got[c.field], h24 ? c.want24 : c.want12, 1e-5);
        }
    }
}

// The moon and the four sun channels are given as they are, whatever the
// Output menu says: Fractions (or a menu value set through an expression)
// scales the clock fields only. Values checked against a Units cook at
// the same instant: sunrise and sunset stay fractions of a day, the
// declination stays in degrees (here negative, in December).
TEST_F(CHOP_ClockTest, SolarChannelsIgnoreTheOutputMode)
{
    const long long when = 1103630400; // 2004-12-21 12:00:00 UTC
    const char *solar[] = {"moonphase", "sunphase", "sunrise", "sunset", "declination"};
    auto units = at(when);
    ASSERT_LT(units["declination"], -23.0f);
    for (const char *mode : {"fractions", "2"}) {
        run(std::string("opparm c output ") + mode);
        auto got = at(when);
        for (const char *name : solar) {
            SCOPED_TRACE(::testing::Message() << mode << " " << name);
            ASSERT_EQ(got.count(name), 1u);
            EXPECT_FLOAT_EQ(got[name], units[name]);
        }
    }
}

TEST_F(CHOP_ClockTest, InputTimes)
{
    source("when", {"years"}, {{3.5f}});
    run("opwire when -0 c");
    auto got = at(0);
    // Halfway between Jan 1 2003 and Jan 1 2004: July 2nd at noon.
    EXPECT_EQ(got["year"], 3);
    EXPECT_EQ(got["yday"], 182);
    EXPECT_EQ(got["hour"], 0);
    EXPECT_EQ(got["ampm"], 1);
    // Days, hours, minutes and seconds add on.
    source("when", {"years", "days", "hours", "minutes", "seconds"}, {{1}, {2}, {3}, {4}, {5.5f}});
    got = at(0);
    EXPECT_EQ(got["mday"], 3);
    EXPECT_EQ(got["hour"], 3);
    EXPECT_EQ(got["min"], 4);
    EXPECT_EQ(got["sec"], 5);
    EXPECT_EQ(got["msec"], 500);
    // Years that are not dates fail the cook with a message; nothing is
    // converted. An infinite, NaN or huge year has no whole-number year to
    // start from (turning it into an int is undefined), so the cook stops
    // rather than showing a made-up date.
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3e38f}) {
        SCOPED_TRACE(bad);
        source("when", {"years"}, {{bad}});
        myTime += 1;
        EXPECT_EQ(cook("c", myTime), nullptr);
        EXPECT_NE(errors("c").find("not a date"), std::string::npos) << errors("c");
    }
    source("when", {"years", "days"}, {{1}, {1e30f}});
    myTime += 1;
    EXPECT_EQ(cook("c", myTime), nullptr);
}

TEST_F(CHOP_ClockTest, PolarDaysAndNights)
{
    // Midwinter and midsummer at 80 degrees north: the sun neither rises
    // nor sets, and nothing is not a number. Taken outside -1..1 the
    // arcsine of the hour angle has no value, and sunrise, sunset and sun
    // phase would come out as NaN for every cook at such a place (a third
    // of the year in the far north): a NaN channel spreads into every
    // operator and expression that reads it. So the hour angle is limited
    // at -1 as it already is at the upper end: polar night gives sunrise
    // equal to sunset (no day, sun phase 0), polar day a full 24 hours.
    run("opparm c latitude 80 0 longitude 0 0");
    const long long winter = 977400000, summer = 961588800;
    auto night = at(winter);
    EXPECT_FLOAT_EQ(night["sunrise"], night["sunset"]);
    EXPECT_EQ(night["sunphase"], 0);
    auto day = at(summer);
    EXPECT_NEAR(std::fmod(day["sunset"] - day["sunrise"] + 1, 1.0), 0, 1e-5);
    EXPECT_TRUE(std::isfinite(day["sunphase"]));
    run("opparm c northsouth south");
    night = at(summer);
    EXPECT_EQ(night["sunphase"], 0);
    for (auto &g : night)
        EXPECT_TRUE(std::isfinite(g.second)) << g.first;
}

TEST_F(CHOP_ClockTest, FullMoonsAgainstEphem)
{
    std::string report;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/chop/clock_ref.py' fullmoons 946684800 1893456000";
    ASSERT_EQ(kvtest::runCommand(cmd, &report), 0) << report;
    if (report.rfind("skip", 0) == 0)
        GTEST_SKIP() << "python3-ephem is not installed";
    // The phase follows a mean month from one full moon, so the true full
    // moons of 2000 to 2030 lie within 0.035 of 0.5 (the moon's orbit
    // moves them by up to a day), and on average much closer.
    std::istringstream lines(report);
    long long t = 0;
    int n = 0;
    double sum = 0;
    while (lines >> t) {
        SCOPED_TRACE(t);
        const double off = at(t)["moonphase"] - 0.5;
        EXPECT_LT(std::fabs(off), 0.035);
        sum += std::fabs(off);
        n++;
    }
    EXPECT_GT(n, 350);
    EXPECT_LT(sum / n, 0.015);
}

} // namespace
