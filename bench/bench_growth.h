// The growth of a cost with the size of its work, from times measured at
// several sizes: the exponent k of t = a + b n^k fitted to them (a fixed
// cost apart), and the slope of log t over log n. 1 is a cost that grows
// as the work, 2 one that grows as its square; a fixed cost pulls the
// slope below the fitted exponent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace bench_growth {

// The exponent k of t = a + b n^k that fits the points best (least
// squares, a and b solved for each k of a fine grid, b > 0); 0 when fewer
// than three points.
inline double fitExponent(const std::vector<double> &n, const std::vector<double> &t)
{
    if (n.size() < 3)
        return 0.0;
    // The sizes as fractions of the largest keep the sums well scaled.
    double largest = 0;
    for (double v : n)
        largest = v > largest ? v : largest;
    double best = 0.0, bestErr = -1.0;
    for (double k = 0.2; k <= 3.0001; k += 0.01) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double m = double(n.size());
        for (size_t i = 0; i < n.size(); i++) {
            const double x = std::pow(n[i] / largest, k);
            sx += x;
            sy += t[i];
            sxx += x * x;
            sxy += x * t[i];
        }
        const double det = m * sxx - sx * sx;
        if (det <= 0)
            continue;
        const double b = (m * sxy - sx * sy) / det, a = (sy - b * sx) / m;
        if (b <= 0)
            continue;
        double err = 0;
        for (size_t i = 0; i < n.size(); i++) {
            const double e = a + b * std::pow(n[i] / largest, k) - t[i];
            err += e * e;
        }
        if (bestErr < 0 || err < bestErr) {
            bestErr = err;
            best = k;
        }
    }
    return best;
}

// The least-squares slope of log t over log n (0 when fewer than two
// points or a time is not positive).
inline double logSlope(const std::vector<double> &n, const std::vector<double> &t)
{
    if (n.size() < 2)
        return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n.size(); i++) {
        if (!(n[i] > 0) || !(t[i] > 0))
            return 0.0;
        const double x = std::log(n[i]), y = std::log(t[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double m = double(n.size()), det = m * sxx - sx * sx;
    return det > 0 ? (m * sxy - sx * sy) / det : 0.0;
}

// The median of the values (0 when there are none).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() & 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The sizes a comma-separated list in the environment variable names
// (KV_GROWTH_SIZES), or own when it is unset or names none.
inline std::vector<int> sizesFromEnv(const char *variable, std::vector<int> own)
{
    const char *env = std::getenv(variable);
    if (!env || !*env)
        return own;
    std::vector<int> out;
    for (const char *p = env; *p;) {
        char *end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (v > 0)
            out.push_back(int(v));
        p = *end == ',' ? end + 1 : end;
    }
    return out.empty() ? own : out;
}

// A count from the environment variable, or fallback when it is unset or
// not above 0.
inline int countFromEnv(const char *variable, int fallback)
{
    const char *env = std::getenv(variable);
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : fallback;
}

} // namespace bench_growth
