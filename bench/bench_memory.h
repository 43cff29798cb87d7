// Memory figures of benchmark programs: minor page faults, the resident
// set, and running a build in a child process so that what earlier
// benchmarks left in the heap does not hide its growth.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_memory {

// Minor page faults of the process so far.
inline long minorFaults()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

// Minor page faults per iteration of a benchmark's loop since before.
inline void countFaults(benchmark::State &state, long before)
{
    state.counters["minflt"] = benchmark::Counter(double(minorFaults() - before),
                                                  benchmark::Counter::kAvgIterations);
}

// Resident bytes of the process now (getrusage only keeps the peak).
inline double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The peak resident bytes of the process so far.
inline double peakResidentBytes()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) * 1024.0;
}

// Runs fn(v) in a child process with v holding n zeros and reads back the
// figures it writes into v; an empty vector when the child failed. Before
// fn the child calls trim(), which gives memory the parent freed but kept
// back to the system (the general heap is trimmed after it).
template <typename Fn, typename Trim>
std::vector<double> inChild(size_t n, Fn fn, Trim trim)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> v(n, 0.0);
        trim();
        malloc_trim(0);
        fn(v);
        ssize_t w = write(fds[1], v.data(), n * sizeof(double));
        _exit(w == ssize_t(n * sizeof(double)) ? 0 : 1);
    }
    close(fds[1]);
    std::vector<double> v(n, 0.0);
    size_t got = 0;
    while (pid > 0 && got < n * sizeof(double)) {
        ssize_t r = read(fds[0], reinterpret_cast<char *>(v.data()) + got,
                         n * sizeof(double) - got);
        if (r <= 0)
            break;
        got += size_t(r);
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    if (got != n * sizeof(double) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return v;
}

template <typename Fn>
std::vector<double> inChild(size_t n, Fn fn)
{
    return inChild(n, fn, [] {});
}

} // namespace bench_memory
