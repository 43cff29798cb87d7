/*
 * Finds one cycle of a signal by narrowing a range in stages. findPeriod passes the same first and
 * last through trimming, the choice of a steady section, the candidate search and the halving,
 * each stage working on what the one before left. The object holds only its bounds and comparison
 * count, so calls share no state. Sample ranges include both ends, and a crossing test at i also
 * reads i + 1, which is why the crossing loops stop one sample early.
 */
#include "clip/CL_PeriodDetector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A rising zero crossing at i: data[i] below 0, data[i + 1] at or above it.
inline bool risesAt(const float *data, int i)
{
    return data[i] < 0.0f && data[i + 1] >= 0.0f;
}

} // namespace

CL_PeriodDetector::CL_PeriodDetector(int periodA, int periodB, int comparisons)
    : myLongest(std::max(periodA, periodB)), myShortest(std::min(periodA, periodB)),
      myComparisons(comparisons)
{
}

void CL_PeriodDetector::trimFlatEnds(const float *data, int &first, int &last) const
{
    const int n = last - first;
    int i = 1;
    while (i <= n && data[i] == data[0])
        i++;
    int j = n - 1;
    while (j >= 0 && data[j] == data[n])
        j--;
    // One sample of each flat run stays. With first = 0, the samples 0 0 0 5 3 1 1 give 2 .. 5.
    // When two or more samples are all equal, first ends above last, which findPeriod takes as
    // nothing to search.
    first = i - 1;
    last = j + 1;
}

void CL_PeriodDetector::selectSteadySection(const float *data, int &first, int &last) const
{
    const int h = myLongest / 2;
    if (h < 1 || last < first)
        return;
    const int blocks = (last - first) / h + 1;
    // Blocks are half the longest period, so the window has room for a candidate, its followers
    // and a spare half period. With longest 100 and 2 comparisons it is 7 blocks of 50, or 350
    // samples, where 300 are compared.
    const int window = 2 * myComparisons + 3;
    if (blocks <= window || window < 1)
        return;
    std::vector<double> minima((size_t)blocks);
    for (int b = 0; b < blocks; b++) {
        const int a = first + b * h;
        const int e = std::min(a + h - 1, last);
        float m = data[a];
        for (int i = a + 1; i <= e; i++)
            m = std::min(m, data[i]);
        minima[(size_t)b] = m;
    }
    int best = 0;
    double bestSpread = 0;
    // One block is left after the window because last is set to that block's first sample, which
    // must lie inside the data.
    for (int s = 0; s <= blocks - window - 1; s++) {
        double mean = 0;
        for (int k = 0; k < window; k++)
            mean += minima[(size_t)(s + k)];
        mean /= window;
        double spread = 0;
        for (int k = 0; k < window; k++) {
            const double d = minima[(size_t)(s + k)] - mean;
            // Deviations are taken relative to the mean, so loud and quiet windows compare fairly;
            // near a zero mean the division would blow up, so plain squares are used.
            spread += std::fabs(mean) <= 1e-5 ? d * d : (d / mean) * (d / mean);
        }
        if (s == 0 || spread < bestSpread) {
            best = s;
            bestSpread = spread;
        }
    }
    first += best * h;
    last = first + window * h;
}

int CL_PeriodDetector::matchPeriods(const float *data, int &first, int &last,
                                    double &score) const
{
    const int f0 = first;
    const int reps = myComparisons + 1;
    bool found = false;
    int bestStart = 0, bestLength = 0;
    double best = 0;
    int previous = f0;
    for (int c = f0; c + 1 <= last; c++) {
        if (!risesAt(data, c))
            continue;
        // Start points are tried only near the beginning: the search ends once the crossing before
        // this one lies more than the longest period past f0.
        if (previous - f0 > myLongest)
            break;
        previous = c;
        for (int k = std::max(c + myShortest - 1, c + 1); k + 1 <= last; k++) {
            if (!risesAt(data, k))
                continue;
            const long long length = (long long)k - c + 1;
            // A later k only makes the candidate longer, so the search for this start ends. A
            // length of 50 from c = 10 with 2 comparisons needs samples up to 159.
            if (length > myLongest || c + reps * length - 1 > last)
                break;
            double sum = 0;
            const int L = (int)length;
            for (int r = 1; r <= myComparisons; r++)
                for (int t = 0; t < L; t++)
                    sum += std::fabs((double)data[c + t] - data[c + t + r * L]);
            const double s = myComparisons > 0 ? sum / ((double)L * myComparisons) : 0.0;
            // Ties keep the earlier start and, for one start, the shorter length, so an equally
            // good multiple of a period does not replace it.
            if (!found || s < best) {
                found = true;
                best = s;
                bestStart = c;
                bestLength = L;
            }
        }
    }
    if (!found)
        return 0;
    first = bestStart;
    last = bestStart + bestLength - 1;
    score = best;
    return 1;
}

void CL_PeriodDetector::halvePeriod(const float *data, int first, int &last,
                                    double score) const
{
    double d = score;
    for (int h = (last - first + 1) / 2; h >= 1 && h >= myShortest; h /= 2) {
        double s = 0;
        for (int k = 0; k < h; k++)
            s += std::fabs((double)data[first + k] - data[first + k + h]);
        // The two halves are taken as equal, and returning here also keeps a zero s out of the
        // division below.
        if (std::fabs(s) <= 1e-5) {
            last = first + h - 1;
            return;
        }
        if (std::fabs((s - d) / s) >= 0.1)
            return;
        last = first + h - 1;
        d = s;
    }
}

int CL_PeriodDetector::findPeriod(const float *data, int &first, int &last,
                                  int noTrim) const
{
    if (myLongest < 2 || !data || last < first)
        return 0;
    if (!noTrim) {
        trimFlatEnds(data, first, last);
        if (first > last) {
            first = last = 0;
            return 0;
        }
        selectSteadySection(data, first, last);
    }
    double score = 0;
    // On failure first and last keep the narrowed section, not the caller's range.
    if (!matchPeriods(data, first, last, score))
        return 0;
    halvePeriod(data, first, last, score);
    return 1;
}
