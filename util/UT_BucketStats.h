// Chain-length figures of a bucketed hash table, gathered one bucket at a
// time and printed in the tables' common statistics layout.
#pragma once

#include <climits>
#include <cstdio>

struct UT_BucketStats {
    int size = 0;  // the number of buckets
    int count = 0;
    int used = 0;
    int collisions = 0;
    // The shortest and longest non-empty chain; shortest stays INT_MAX
    // while no bucket is in use.
    int shortest = INT_MAX;
    int longest = 0;

    void addBucket(int length)
    {
        if (!length)
            return;
        ++used;
        count += length;
        collisions += length - 1;
        if (length < shortest)
            shortest = length;
        if (length > longest)
            longest = length;
    }

    // Table size, entries, coverage (used buckets over all), collisions,
    // the range and mean of the chain lengths and their spread relative to
    // the shortest. Ratios without a divisor print as 0.
    void print(FILE *fp) const;
};
