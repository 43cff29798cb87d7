/*
 * Publishes the current time as channels of one sample each. getTime settles on a moment, taken
 * from the input's channels or from a time source, as whole seconds plus a fraction, and
 * cookMyChop breaks it into local calendar fields. convert scales most of these for the Output
 * menu, and addChannel writes those whose name parameter is not empty. The moon phase comes from
 * the seconds alone; the sun's values are computed from the local date and the given place, and
 * only when one of their channels is named.
 */
#include "chop/CHOP_Clock.h"

#include <cmath>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_TimeSource.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_Time.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Offsets from myBase and at the same time indices into the names table of CHOPgetClockTemplates,
// so the enum, the table and the order of the templates must change together.
enum ClockParm { CLK_MSEC = 0, CLK_SEC, CLK_MIN, CLK_HOUR, CLK_AMPM, CLK_MDAY, CLK_YDAY,
                 CLK_WEEK, CLK_MONTH, CLK_YEAR, CLK_OUTPUT, CLK_HOURFORMAT, CLK_HOURADJUST,
                 CLK_STARTREF, CLK_MOONPHASE, CLK_SUNPHASE, CLK_SUNRISE, CLK_SUNSET,
                 CLK_DECLINATION, CLK_LATITUDE, CLK_NS, CLK_LONGITUDE, CLK_EW };
static_assert(CLK_EW == 22, "Clock parameters keep their table order");
enum ClockOutput { CLK_UNITS = 0, CLK_FRACTIONS = 1 };
// The start menu offers only the first two. Any other value makes getTime stand still at the start
// of 2000.
enum ClockStart { CLK_JAN1 = 0, CLK_PROGRAM = 1, CLK_YEAR2000 = 2 };

constexpr long long CLK_FULL_MOON = 1047983700; // 2003-03-18 10:35:00 UTC
constexpr long long CLK_SYNODIC = 2551442;       // seconds
// Times beyond this many seconds from the epoch (about 3 million years)
// are not dates the clock shows.
constexpr double CLK_MOST_SECONDS = 1e14;

double toRadians(double d) { return d * M_PI / 180.0; }

// Into [0, 2 pi): the integer part of the turns dropped toward zero.
double wrap(double a)
{
    a = (a / (2 * M_PI) - std::trunc(a / (2 * M_PI))) * 2 * M_PI;
    // Truncation keeps the sign: -450 degrees is -1.25 turns, leaves -90 and becomes 270 here.
    return a < 0 ? a + 2 * M_PI : a;
}

// A value of range [lo, hi] as the Output menu shows it.
double convert(double v, int mode, double lo, double hi)
{
    if (mode == CLK_UNITS)
        return std::floor(v + 0.5);
    // Hour 18 on the range 0 to 23 gives 18 / 23, about 0.78. Equal ends would divide by zero, so
    // the value passes unscaled.
    if (mode == CLK_FRACTIONS)
        return hi != lo ? (v - lo) / (hi - lo) : v;
    return v;
}

} // namespace

// Latitude and longitude are in degrees, north and east positive, and zone is in hours ahead of
// UTC without daylight saving. The times come back as hours of the local day and the declination
// in degrees.
void SUNcomputeRiseSet(double latitude, double longitude, double zone, const struct tm &local,
                       double &sunrise, double &sunset, double &declination)
{
    const long m = local.tm_mon + 1, y = local.tm_year + 1900L, d = local.tm_mday;
    // The integer divisions must truncate, as they carry the month lengths and leap days.
    // 2000-01-01 gives 734000 - 3500 + 30 + 1 = 730531, so n is 0 on that day; 2000-03-01 gives
    // 60.
    const long N = 367 * y - (7 * (y + (m + 9) / 12)) / 4 + (275 * m) / 9 + d;
    // Days from 2000-01-01 12:00 UTC to the day's noon in UTC.
    const double n = (double)(N - 730531);
    // The usual low-precision solar formulas: mean longitude L, mean anomaly g, ecliptic longitude
    // lambda and obliquity e, then declination delta and right ascension alpha.
    const double L = wrap(toRadians(280.461 + 0.9856474 * n));
    const double g = wrap(toRadians(357.528 + 0.9856003 * n));
    const double lambda = wrap(L + toRadians(1.915 * std::sin(g) + 0.02 * std::sin(2 * g)));
    const double e = toRadians(23.439) - toRadians(1) * 4e-7 * n;
    const double delta = std::asin(std::sin(e) * std::sin(lambda));
    const double alpha = std::atan2(std::cos(e) * std::sin(lambda), std::cos(lambda));
    // atan2 returns alpha between -pi and pi while L runs from 0 to 2 pi, so x lies near 0 in the
    // first half of the circle and near 2 pi in the second. Adding a turn in the first half brings
    // both near 2 pi, and Q becomes a small number of minutes: x at 359 degrees gives 1440 / 360 =
    // 4.
    double x = L - alpha;
    if (L < M_PI)
        x += 2 * M_PI;
    const double Q = (1 - x / (2 * M_PI)) * 1440;
    const double h0 = toRadians(0.53 * 0.5 + 0.5666666666666667);
    // h0, about 0.83 degrees, is applied towards the observer's own hemisphere, so it lengthens
    // the day on both sides of the equator.
    const double a = latitude >= 0 ? delta + h0 : delta - h0;
    double c = std::tan(a) * std::tan(toRadians(latitude));
    // Polar day and night: the sun never crosses the horizon, and the
    // arcsine is taken at its ends instead of outside them (where it is
    // not a number, and sunrise and sunset with it).
    if (c > 0.99999)
        c = 1;
    if (c < -1)
        c = -1;
    // H / pi is half the day's length in hours: c = 0 gives 6, c = 1 gives 12 and c = -1 gives 0.
    const double H = (std::asin(c) + M_PI / 2) * 12;
    // Solar noon moves by the distance from the zone's meridian, 15 degrees an hour, and by Q. At
    // longitude -80 in zone -5 the first part is -5 + 5.33, about 20 minutes late.
    sunrise = 12 - H / M_PI + zone - longitude / 15 + Q / 60;
    sunset = H / M_PI + zone + 12 - longitude / 15 + Q / 60;
    declination = delta * 180 / M_PI;
    if (declination < -180)
        declination += 360;
    else if (declination >= 180)
        declination -= 360;
    if (sunrise >= 24)
        sunrise -= 24;
    // Unlike sunrise, a sunset of exactly 24 stays, so a day from 0 to 24 keeps its length.
    if (sunset > 24)
        sunset -= 24;
}

time_t SUNgetYearStart(int years)
{
    struct tm t = {};
    t.tm_mday = 1;
    // tm_year counts from 1900, so years counts from 2000: 3 means local midnight on 1 January
    // 2003. The -1 below leaves it to the conversion to decide on daylight saving.
    t.tm_year = years + 100;
    t.tm_isdst = -1;
    return SYSmakeLocalTime(&t);
}

time_t SUNgetYear2000Time()
{
    // Computed once, so a later change of time zone does not move it.
    static const time_t year2000 = SUNgetYearStart(0);
    return year2000;
}

double SUNgetMoonPhase(long long t)
{
    // The remainder takes the sign of the dividend, so times before the reference full moon need a
    // cycle added.
    long long r = (t - CLK_FULL_MOON) % CLK_SYNODIC;
    if (r < 0)
        r += CLK_SYNODIC;
    // Shifts the cycle so that 0 is the new moon and 0.5 the full moon: at the reference r = 0
    // gives -0.5, which becomes 0.5. The result stays in [0, 1).
    double p = (double)r / CLK_SYNODIC - 0.5;
    if (p < 0)
        p += 1;
    return p;
}

PRM_Template *CHOPgetClockTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("msec", "Millisec"),        PRM_Name("sec", "Second"),
        PRM_Name("min", "Minute"),           PRM_Name("hour", "Hour"),
        PRM_Name("ampm", "AM/PM"),           PRM_Name("mday", "Day of Month"),
        PRM_Name("yday", "Day of Year"),     PRM_Name("week", "Week"),
        PRM_Name("month", "Month"),          PRM_Name("year", "Year"),
        PRM_Name("output", "Output"),        PRM_Name("hourformat", "Hour Format"),
        PRM_Name("houradjust", "Hour Adjust"), PRM_Name("startref", "Start Reference"),
        PRM_Name("moonphase", "Moon Phase"), PRM_Name("sunphase", "Sun Phase"),
        PRM_Name("sunrise", "Sunrise"),      PRM_Name("sunset", "Sunset"),
        PRM_Name("declination", "Declination"), PRM_Name("latitude", "Latitude"),
        PRM_Name("northsouth", "NS"),        PRM_Name("longitude", "Longitude"),
        PRM_Name("eastwest", "EW")};
    // Default channel names: entries 0 to 9 belong to the parameters from CLK_MSEC to CLK_YEAR, 10
    // to 14 to those from CLK_MOONPHASE to CLK_DECLINATION. The second loop below therefore adds
    // 10.
    static PRM_Default texts[] = {
        PRM_Default(0, "msec"),  PRM_Default(0, "sec"),   PRM_Default(0, "min"),
        PRM_Default(0, "hour"),  PRM_Default(0, "ampm"),  PRM_Default(0, "mday"),
        PRM_Default(0, "yday"),  PRM_Default(0, "week"),  PRM_Default(0, "month"),
        PRM_Default(0, "year"),  PRM_Default(0, "moonphase"), PRM_Default(0, "sunphase"),
        PRM_Default(0, "sunrise"), PRM_Default(0, "sunset"), PRM_Default(0, "declination")};
    static PRM_Name outputItems[] = {PRM_Name("units", "Units"),
                                     PRM_Name("fractions", "Fractions"), PRM_Name()};
    static PRM_Name formatItems[] = {PRM_Name("12", "12 hour"), PRM_Name("24", "24 hour"),
                                     PRM_Name()};
    static PRM_Name startItems[] = {PRM_Name("jan1", "Since Jan 1 2000"),
                                    PRM_Name("program", "Since Program Start"), PRM_Name()};
    static PRM_Name nsItems[] = {PRM_Name("north", "North"), PRM_Name("south", "South"),
                                 PRM_Name()};
    static PRM_Name ewItems[] = {PRM_Name("east", "East"), PRM_Name("west", "West"),
                                 PRM_Name()};
    static PRM_ChoiceList outputMenu(PRM_CHOICELIST_SINGLE, outputItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, formatItems);
    static PRM_ChoiceList startMenu(PRM_CHOICELIST_SINGLE, startItems);
    static PRM_ChoiceList nsMenu(PRM_CHOICELIST_SINGLE, nsItems);
    static PRM_ChoiceList ewMenu(PRM_CHOICELIST_SINGLE, ewItems);
    // Two components each, degrees and minutes, which cookMyChop joins. The hemisphere comes from
    // the menu beside them.
    static PRM_Default latitude[] = {PRM_Default(43), PRM_Default(39)};
    static PRM_Default longitude[] = {PRM_Default(79), PRM_Default(23)};
    static PRM_Range adjustRange(PRM_RANGE_UI, -12, PRM_RANGE_UI, 12);
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own;
        for (int i = CLK_MSEC; i <= CLK_YEAR; i++)
            own.emplace_back(PRM_WORD_STRING, 1, &names[i], &texts[i]);
        own.emplace_back(PRM_WORD_MENU, 1, &names[CLK_OUTPUT], PRMzeroDefaults, &outputMenu);
        own.emplace_back(PRM_WORD_MENU, 1, &names[CLK_HOURFORMAT], PRMzeroDefaults, &formatMenu);
        own.emplace_back(PRM_WORD_FLOAT, 1, &names[CLK_HOURADJUST], PRMzeroDefaults, nullptr,
                         &adjustRange);
        own.emplace_back(PRM_WORD_MENU, 1, &names[CLK_STARTREF], PRMzeroDefaults, &startMenu);
        for (int i = CLK_MOONPHASE; i <= CLK_DECLINATION; i++)
            own.emplace_back(PRM_WORD_STRING, 1, &names[i], &texts[i - CLK_MOONPHASE + 10]);
        own.emplace_back(PRM_WORD_FLOAT, 2, &names[CLK_LATITUDE], latitude);
        own.emplace_back(PRM_WORD_MENU, 1, &names[CLK_NS], PRMzeroDefaults, &nsMenu);
        own.emplace_back(PRM_WORD_FLOAT, 2, &names[CLK_LONGITUDE], longitude);
        own.emplace_back(PRM_WORD_MENU, 1, &names[CLK_EW], PRMoneDefaults, &ewMenu);
        return CHOPbuildTemplates({{"Clock", 14}, {"Solar", 9}}, own);
    }();
    return t;
}

CHOP_Clock::CHOP_Clock(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("msec") : -1;
}

// Returns 1 with the moment in seconds and fraction, or 0 after adding an error. An input with
// channels takes precedence over Start Reference.
int CHOP_Clock::getTime(OP_Context &ctx, long long &seconds, double &fraction)
{
    const CHOP_TimeSource &source = CHOPgetTimeSource();
    const CL_Clip *in = nInputs() > 0 ? getInputClip(0, ctx) : nullptr;
    const int start = evalInt(myBase + CLK_STARTREF, 0, 0.0f);
    fraction = 0;
    if (in && in->getNumTracks() > 0) {
        double v[5] = {0, 0, 0, 0, 0};
        const double index = ctx.time * in->getRate() - in->getStart();
        // Up to five channels are read in the order years since 2000, days, hours, minutes,
        // seconds; missing ones stay 0.
        for (int i = 0; i < 5 && i < in->getNumTracks(); i++)
            v[i] = in->getTrack(i)->evaluateSingle((float)index);
        // Years far outside the calendar (or not numbers) are never turned
        // into integers.
        const double y0 = std::floor(v[0]);
        if (!std::isfinite(y0) || std::fabs(y0) > 1e6) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "The input's year is not a date.");
            return 0;
        }
        const double f = v[0] - y0;
        // A fractional year is placed between two year starts, so leap years get their true
        // length: 3.5 is midway between 1 January 2003 and 1 January 2004.
        double T = (1 - f) * (double)SUNgetYearStart((int)y0) +
                   f * (double)SUNgetYearStart((int)y0 + 1);
        // Days count from 0, so a day value of 0 is 1 January.
        T += 86400 * v[1] + 3600 * v[2] + 60 * v[3] + v[4];
        // Converting a double that is not finite or too large to an integer is undefined, so the
        // test must come before the cast.
        if (!std::isfinite(T) || std::fabs(T) > CLK_MOST_SECONDS) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "The input's time is not a date.");
            return 0;
        }
        // floor rather than a cast keeps the fraction from going negative: -0.25 becomes second -1
        // and fraction 0.75.
        seconds = (long long)std::floor(T);
        fraction = T - std::floor(T);
    } else if (start == CLK_JAN1) {
        seconds = (long long)source.calendar();
    } else if (start == CLK_PROGRAM) {
        const long long c = source.processMs();
        // The running time is laid onto the start of 2000, so 1500 ms shows as one and a half
        // seconds into that year.
        seconds = c / 1000 + (long long)SUNgetYear2000Time();
        fraction = (double)(c % 1000) * 0.001;
    } else {
        seconds = (long long)SUNgetYear2000Time();
    }
    const double adjust = (double)evalFloat(myBase + CLK_HOURADJUST, 0, 0.0f) * 3600;
    if (!std::isfinite(adjust) || std::fabs(adjust) > CLK_MOST_SECONDS) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The hour adjustment is not a time.");
        return 0;
    }
    seconds += (long long)std::floor(adjust);
    fraction += adjust - std::floor(adjust);
    return 1;
}

void CHOP_Clock::addChannel(int parm, double value)
{
    UT_String name;
    evalString(name, myBase + parm, 0, 0.0f);
    // An empty name parameter switches its channel off.
    if (!name.buffer() || !*name.buffer())
        return;
    // Two parameters may hold the same name; the later one is then made unique and does not share
    // the earlier one's track.
    const std::string unique = myClip->getTrack(name.buffer())
                                   ? myClip->makeUniqueName(name.buffer())
                                   : std::string(name.buffer());
    if (CL_Track *track = myClip->addTrack(unique.c_str()))
        track->constant((float)value);
}

int CHOP_Clock::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    // Follows destroyClip, so the cook starts from an empty clip; the length of 1 makes each
    // channel a single sample.
    myClip->setRate(getOutputRate());
    myClip->setTrackLength(1);
    myClip->setStart(0);
    // The clock moves on without a change of parameter or input, so the node is marked as
    // depending on time.
    myFlags.timeDependent = 1;
    const int mode = evalInt(myBase + CLK_OUTPUT, 0, 0.0f);
    const bool hours24 = evalInt(myBase + CLK_HOURFORMAT, 0, 0.0f) == 1;
    long long S = 0;
    double F = 0;
    if (!getTime(ctx, S, F))
        return severity();
    struct tm local = {};
    SYSlocalTime((time_t)S, &local);
    const int hour = local.tm_hour;
    addChannel(CLK_MSEC, convert(F * 1000, mode, 0, 1000));
    addChannel(CLK_SEC, convert(local.tm_sec, mode, 0, 59));
    addChannel(CLK_MIN, convert(local.tm_min, mode, 0, 59));
    // In the 12 hour format noon and midnight both show as 0, and 15 shows as 3.
    addChannel(CLK_HOUR, convert(hours24 ? hour : hour % 12, mode, 0, hours24 ? 23 : 11));
    addChannel(CLK_AMPM, hour >= 12 ? 1 : 0);
    addChannel(CLK_MDAY, convert(local.tm_mday, mode, 1, 31));
    addChannel(CLK_YDAY, convert(local.tm_yday, mode, 0, 365));
    // tm_wday starts at Sunday; here Monday is 0 and Sunday 6.
    addChannel(CLK_WEEK, convert(local.tm_wday == 0 ? 6 : local.tm_wday - 1, mode, 0, 6));
    addChannel(CLK_MONTH, convert(local.tm_mon, mode, 0, 11));
    // Years since 2000. The equal ends make convert pass the number through in Fractions mode.
    addChannel(CLK_YEAR, convert(local.tm_year - 100, mode, 0, 0));
    addChannel(CLK_MOONPHASE, SUNgetMoonPhase(S));
    bool sun = false;
    // The solar work is skipped unless at least one of these four channels has a name.
    for (int p = CLK_SUNPHASE; p <= CLK_DECLINATION; p++) {
        UT_String name;
        evalString(name, myBase + p, 0, 0.0f);
        sun = sun || (name.buffer() && *name.buffer());
    }
    if (sun) {
        double latitude = evalFloat(myBase + CLK_LATITUDE, 0, t) +
                          evalFloat(myBase + CLK_LATITUDE, 1, t) / 60.0;
        double longitude = evalFloat(myBase + CLK_LONGITUDE, 0, t) +
                           evalFloat(myBase + CLK_LONGITUDE, 1, t) / 60.0;
        if (evalInt(myBase + CLK_NS, 0, t) == 1)
            latitude = -latitude;
        if (evalInt(myBase + CLK_EW, 0, t) == 1)
            longitude = -longitude;
        // Hours ahead of UTC: 18000 seconds west of it give -5.
        const double zone = -(double)SYSgetTimezoneSeconds() / 3600;
        double sunrise = 0, sunset = 0, declination = 0;
        SUNcomputeRiseSet(latitude, longitude, zone, local, sunrise, sunset, declination);
        // zone leaves out daylight saving, while the local hour used below includes it, so both
        // times move forward by the same hour.
        if (local.tm_isdst > 0) {
            sunrise += 1;
            sunset += 1;
        }
        // With sunset at sunrise (polar night) the day has no phase.
        const double day = sunset - sunrise;
        const double now = local.tm_sec / 3600.0 + local.tm_min / 60.0 + hour;
        // 0 at sunrise and 1 at sunset: with 6 and 18, three in the afternoon gives 9 / 12 = 0.75.
        // At night the value lies outside that range.
        addChannel(CLK_SUNPHASE, day != 0 ? (now - sunrise) / day : 0.0);
        // Sunrise and sunset are given as parts of a day, whatever the Output menu says: 6 o'clock
        // is 0.25.
        addChannel(CLK_SUNRISE, sunrise / 24);
        addChannel(CLK_SUNSET, sunset / 24);
        addChannel(CLK_DECLINATION, declination);
    }
    return severity();
}
