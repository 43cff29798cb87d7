#!/usr/bin/python3
"""References for the Clock operator.

  clock_ref.py fullmoons START END   prints the calendar times (seconds) of
      the full moons between two calendar times by python3-ephem, one a
      line, or "skip" when ephem is not installed.
  clock_ref.py FILE                  checks the cases of a JSON list:
      "tz" (a TZ setting), "t" (calendar seconds), "hours24", "got" (the
      channels msec .. year, sunrise, sunset and declination in Units),
      "lat", "lon" (degrees, north and east positive). The clock fields are
      checked against time.localtime; sunrise, sunset, sun phase and
      declination against a transcription of the sun-position rule (the
      day's mean longitude and anomaly at 12:00 UTC of the local date,
      daylight saving adding an hour to both times), within 1e-4 of a day
      and 1e-3 degrees; and sunrise and sunset against NOAA's solar
      calculator at local noon of that day, within 5 minutes (modulo 24
      hours), as a check that the rule places the sun where it is.
Exit status 0 when every case matches.
"""
import calendar
import json
import math
import os
import sys
import time


def noaa(year, month, day, lat, lon, zone):
    """Sunrise and sunset (local hours) and declination (degrees) at local
    noon, by NOAA's solar calculator; zone in hours east of UTC."""
    jd = calendar.timegm((year, month, day, 12, 0, 0)) / 86400.0 + 2440587.5 - zone / 24.0
    jc = (jd - 2451545.0) / 36525.0
    L = (280.46646 + jc * (36000.76983 + jc * 0.0003032)) % 360
    M = 357.52911 + jc * (35999.05029 - 0.0001537 * jc)
    e = 0.016708634 - jc * (0.000042037 + 0.0000001267 * jc)
    rad, deg = math.radians, math.degrees
    C = (math.sin(rad(M)) * (1.914602 - jc * (0.004817 + 0.000014 * jc))
         + math.sin(rad(2 * M)) * (0.019993 - 0.000101 * jc)
         + math.sin(rad(3 * M)) * 0.000289)
    true_long = L + C
    omega = 125.04 - 1934.136 * jc
    app_long = true_long - 0.00569 - 0.00478 * math.sin(rad(omega))
    mean_obliq = 23 + (26 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60) / 60
    obliq = mean_obliq + 0.00256 * math.cos(rad(omega))
    decl = deg(math.asin(math.sin(rad(obliq)) * math.sin(rad(app_long))))
    y = math.tan(rad(obliq / 2)) ** 2
    eqtime = 4 * deg(y * math.sin(2 * rad(L)) - 2 * e * math.sin(rad(M))
                     + 4 * e * y * math.sin(rad(M)) * math.cos(2 * rad(L))
                     - 0.5 * y * y * math.sin(4 * rad(L)) - 1.25 * e * e * math.sin(2 * rad(M)))
    ha = deg(math.acos(math.cos(rad(90.833)) / (math.cos(rad(lat)) * math.cos(rad(decl)))
                       - math.tan(rad(lat)) * math.tan(rad(decl))))
    noon = (720 - 4 * lon - eqtime + zone * 60) / 60.0
    return noon - ha * 4 / 60.0, noon + ha * 4 / 60.0, decl


def rise_set(lat, lon, zone, year, month, day):
    """Sunrise and sunset (hours) and declination (degrees) by the sun
    position rule, from the calendar date of the local time."""
    pi = math.pi

    def wrap(a):
        a = math.fmod(a / (2 * pi), 1.0) * 2 * pi
        return a + 2 * pi if a < 0 else a

    def tdiv(a, b):
        return int(a / b)

    rad = pi / 180
    m, y, d = month, year, day
    N = 367 * y - tdiv(7 * (y + tdiv(m + 9, 12)), 4) + tdiv(275 * m, 9) + d
    n = float(N - 730531)
    L = wrap(rad * (280.461 + 0.9856474 * n))
    g = wrap(rad * (357.528 + 0.9856003 * n))
    lam = wrap(L + rad * (1.915 * math.sin(g) + 0.02 * math.sin(2 * g)))
    e = rad * 23.439 - rad * 1 * 4e-7 * n
    delta = math.asin(math.sin(e) * math.sin(lam))
    alpha = math.atan2(math.cos(e) * math.sin(lam), math.cos(lam))
    x = L - alpha
    if L < pi:
        x += 2 * pi
    Q = (1 - x / (2 * pi)) * 1440
    h0 = rad * (0.53 * 0.5 + 0.5666666666666667)
    a = delta + h0 if lat >= 0 else delta - h0
    c = math.tan(a) * math.tan(rad * lat)
    if c > 0.99999:
        c = 1.0
    # Departure kept: below -1 (polar night) the arcsine is taken at -1,
    # where the rule would give no number.
    c = max(c, -1.0)
    H = (math.asin(c) + pi / 2) * 12
    rise = 12 - H / pi + zone - lon / 15 + Q / 60
    sset = H / pi + zone + 12 - lon / 15 + Q / 60
    decl = delta / rad
    if decl < -180:
        decl += 360
    elif decl >= 180:
        decl -= 360
    if rise >= 24:
        rise -= 24
    if sset > 24:
        sset -= 24
    return rise, sset, decl


def hours_apart(a, b):
    d = (a - b) % 24.0
    return min(d, 24.0 - d)


def check(case):
    os.environ["TZ"] = case["tz"]
    time.tzset()
    lt = time.localtime(case["t"])
    got = case["got"]
    hour = lt.tm_hour if case["hours24"] else lt.tm_hour % 12
    want = {"sec": lt.tm_sec, "min": lt.tm_min, "hour": hour, "ampm": int(lt.tm_hour >= 12),
            "mday": lt.tm_mday, "yday": lt.tm_yday - 1, "week": lt.tm_wday,
            "month": lt.tm_mon - 1, "year": lt.tm_year - 2000}
    bad = [k for k, v in want.items() if got[k] != v]
    # The rule: the standard zone (hours east of UTC), an hour more on both
    # times while daylight saving is in force.
    rise, sset, decl = rise_set(case["lat"], case["lon"], -time.timezone / 3600.0,
                                lt.tm_year, lt.tm_mon, lt.tm_mday)
    if lt.tm_isdst > 0:
        rise, sset = rise + 1, sset + 1
    day = sset - rise
    now = lt.tm_sec / 3600.0 + lt.tm_min / 60.0 + lt.tm_hour
    rule = {"sunrise": rise / 24, "sunset": sset / 24,
            "sunphase": (now - rise) / day if day != 0 else 0.0}
    for k, v in rule.items():
        if abs(got[k] - v) > 1e-4:
            bad.append("%s %.6f vs rule %.6f" % (k, got[k], v))
    if abs(got["declination"] - decl) > 1e-3:
        bad.append("declination %.5f vs rule %.5f" % (got["declination"], decl))
    # The zone of that day at local noon (daylight saving included).
    noon = time.mktime((lt.tm_year, lt.tm_mon, lt.tm_mday, 12, 0, 0, 0, 0, -1))
    zone = time.localtime(noon).tm_gmtoff / 3600.0
    rise, sset, decl = noaa(lt.tm_year, lt.tm_mon, lt.tm_mday, case["lat"], case["lon"], zone)
    if hours_apart(got["sunrise"] * 24, rise) > 5 / 60.0:
        bad.append("sunrise %.4f vs NOAA %.4f" % (got["sunrise"] * 24, rise))
    if hours_apart(got["sunset"] * 24, sset) > 5 / 60.0:
        bad.append("sunset %.4f vs NOAA %.4f" % (got["sunset"] * 24, sset))
    if bad:
        print(case["tz"], case["t"], case["lat"], case["lon"], "differs:", bad, "want", want)
    return not bad


def main():
    if sys.argv[1] == "fullmoons":
        try:
            import ephem
        except ImportError:
            print("skip")
            return 0
        t, end = float(sys.argv[2]), float(sys.argv[3])
        d = ephem.Date(time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(t)))
        while True:
            d = ephem.next_full_moon(d)
            s = calendar.timegm(d.tuple()[:5] + (0,)) + d.tuple()[5]
            if s > end:
                return 0
            print(int(round(s)))
    cases = json.load(open(sys.argv[1]))
    ok = [check(c) for c in cases]
    return 0 if all(ok) else 1


if __name__ == "__main__":
    sys.exit(main())
