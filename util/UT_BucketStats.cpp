/*
 * Prints the figures collected by addBucket as six labelled lines, guarding each ratio against a
 * zero divisor.
 */
#include "util/UT_BucketStats.h"

void UT_BucketStats::print(FILE *fp) const
{
    std::fprintf(fp, "Table size: %d\n", size);
    std::fprintf(fp, "   Entries: %d\n", count);
    // Three used buckets out of eight print as 0.375.
    std::fprintf(fp, "  Coverage: %g\n",
                 size ? double(used) / double(size) : 0.0);
    std::fprintf(fp, "Collisions: %d\n", collisions);
    std::fprintf(fp, "   Lengths: [%d-%d] avg: %g\n", shortest, longest,
                 used ? double(count) / double(used) : 0.0);
    // Chains of 2 to 6 entries print as (6 - 2) / 2 = 2.
    std::fprintf(fp, " Deviation: %g\n",
                 shortest ? (double(longest) - double(shortest)) /
                                double(shortest)
                          : 0.0);
}
