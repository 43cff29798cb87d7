// Finds the length of the repeating cycle of a sampled signal (the pitch
// period of a voiced sound): flat ends are trimmed, the steadiest section
// is picked by the spread of its block minima, candidate periods between
// rising zero crossings are compared with the periods that follow them,
// and finally halves of the winner are tried.
#pragma once

class CL_PeriodDetector {
public:
    // The two bounds may come in either order; comparisons is how many
    // following periods each candidate is compared with.
    CL_PeriodDetector(int periodA, int periodB, int comparisons);

    // Searches data[first .. last] (narrowed in place). 1 when a period was
    // found: first .. last then spans one period (both crossing samples
    // counted). With noTrim only the candidate search and the halving run.
    int findPeriod(const float *data, int &first, int &last, int noTrim) const;

    // The steps of findPeriod, usable alone.
    // first moves past the run of samples equal to data[0] at the start,
    // last before the run equal to data[last - first] at the end.
    void trimFlatEnds(const float *data, int &first, int &last) const;
    // Narrows first .. last to the window of blocks whose minima vary least.
    void selectSteadySection(const float *data, int &first, int &last) const;
    // The best candidate period; 0 when none could be scored, else 1 with
    // its mean difference per compared sample in score.
    int matchPeriods(const float *data, int &first, int &last, double &score) const;
    // Tries halves of the period first .. last while they match as well.
    void halvePeriod(const float *data, int first, int &last, double score) const;

    int getLongest() const { return myLongest; }
    int getShortest() const { return myShortest; }
    int getComparisons() const { return myComparisons; }

private:
    int myLongest;
    int myShortest;
    int myComparisons;
};
