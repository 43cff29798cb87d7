// Speed of the QZ generalized eigenvalues on a random 100x100 pencil,
// beside LAPACK's sggev (single precision) and dggev.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/UT_MatrixF.h"
#include "math/UT_QZ.h"
#include "math/UT_VectorF.h"

#ifdef KV_HAVE_LAPACK
extern "C" {
// Fortran takes its arguments by address, so even n, the leading dimensions and lwork are
// pointers.
void sggev_(const char *jobvl, const char *jobvr, const int *n, float *a,
            const int *lda, float *b, const int *ldb, float *alphar,
            float *alphai, float *beta, float *vl, const int *ldvl, float *vr,
            const int *ldvr, float *work, const int *lwork, int *info);
void dggev_(const char *jobvl, const char *jobvr, const int *n, double *a,
            const int *lda, double *b, const int *ldb, double *alphar,
            double *alphai, double *beta, double *vl, const int *ldvl,
            double *vr, const int *ldvr, double *work, const int *lwork,
            int *info);
}
#endif

namespace {

const int theN = 100;

// Draws theN * theN values from [-1, 1). A fixed seed repeats the same sequence on each call, so
// the benchmarks, which all ask for seeds 1 and 2, work on the same numbers.
std::vector<float> randomValues(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> v(theN * theN);
    for (float &x : v)
        x = u(rng);
    return v;
}

void BM_QZ100(benchmark::State &state)
{
    std::vector<float> av = randomValues(1), bv = randomValues(2);
    UT_MatrixF a(1, theN, 1, theN), b(1, theN, 1, theN);
    UT_VectorF beta(1, theN), betaIm(1, theN), re(1, theN), im(1, theN);
    for (auto _ : state) {
        // The matrices are indexed from 1 and the flat arrays from 0, row by row: i = 1, j = 2
        // puts av[102] into a(2, 3). The refill is timed here and in lapackQZ alike.
        for (int i = 0; i < theN; i++)
            for (int j = 0; j < theN; j++) {
                a(i + 1, j + 1) = av[size_t(i * theN + j)];
                b(i + 1, j + 1) = bv[size_t(i * theN + j)];
            }
        int r = UTqz(a, b, 1e-7f, 30);
        UTqzEigenvalues(a, b, beta, betaIm, re, im);
        benchmark::DoNotOptimize(r);
        if (r != 0)
            state.SkipWithError("QZ did not converge");
    }
}
BENCHMARK(BM_QZ100)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_LAPACK
// T must match the pointer types fn takes. The inputs start as float, so the double run gets
// exactly the same values.
template <typename T, typename F>
void lapackQZ(benchmark::State &state, F fn)
{
    std::vector<float> av = randomValues(1), bv = randomValues(2);
    std::vector<T> a(theN * theN), b(theN * theN), ar(theN), ai(theN),
        be(theN), work(16 * theN);
    int n = theN, lwork = 16 * theN, one = 1, info = 0;
    for (auto _ : state) {
        // ggev overwrites both matrices, so each pass needs fresh copies. LAPACK reads them by
        // columns and so sees the transpose of the matrices in BM_QZ100; transposing both leaves
        // the generalized eigenvalues unchanged.
        for (int i = 0; i < theN * theN; i++) {
            a[size_t(i)] = av[size_t(i)];
            b[size_t(i)] = bv[size_t(i)];
        }
        // With "N" twice no eigenvectors are computed, so their arrays may be null, but their
        // leading dimensions must still be at least 1.
        fn("N", "N", &n, a.data(), &n, b.data(), &n, ar.data(), ai.data(),
           be.data(), nullptr, &one, nullptr, &one, work.data(), &lwork,
           &info);
        benchmark::DoNotOptimize(info);
    }
}

void BM_LapackSggev100(benchmark::State &state)
{
    lapackQZ<float>(state, sggev_);
}
BENCHMARK(BM_LapackSggev100)->Unit(benchmark::kMillisecond);

void BM_LapackDggev100(benchmark::State &state)
{
    lapackQZ<double>(state, dggev_);
}
BENCHMARK(BM_LapackDggev100)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
