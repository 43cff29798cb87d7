/*
 * Runs one-dimensional line transforms over the rows and columns of a square complex array, in
 * place in two planes. Going forward the rows come first and the columns second; going back the
 * order is reversed, so rows known to be zero are skipped on the way in and unwanted rows on the
 * way out. A size has to be set before a transform does any work, and the planes carry the data
 * between the steps. The two free functions wrap a temporary transform and convert between natural
 * order and the shifted layout.
 */
#include "math/UT_FFT2D.h"

#include <algorithm>
#include <cstddef>

#include "math/UT_FFTKernels.h"
#include "util/UT_Interrupt.h"

namespace {

// Columns transformed together: read as runs of this many floats a row.
const int theColumnBlock = 16;

bool planIsPowerOfTwo(int n)
{
    // Clearing the lowest set bit leaves zero only for a single bit: 8 & 7 is 0, 12 & 11 is 8. The
    // sign test is needed because 0 would pass the mask.
    return n > 0 && (n & (n - 1)) == 0;
}

int planLog2(int n)
{
    // Exact only for powers of two, which setSize has checked by then; 1 gives 0.
    int l = 0;
    while ((1 << l) < n)
        l++;
    return l;
}

bool planStopped(UT_Interrupt *boss)
{
    return boss && boss->opInterrupt();
}

// The position of frequency k of a line of n in the shifted layout.
size_t shiftedAt(int k, int n)
{
    // For n = 8, frequency 0 goes to (0 + 4 + 7) % 8 = 3, which is n/2 - 1, and frequency 5 wraps
    // round to 0.
    return size_t((k + n / 2 + n - 1) % n);
}

} // namespace

// Defined here rather than in the header, where the kernel class is only forward declared: the
// unique_ptr needs the complete type to delete it.
UT_FFT2D::UT_FFT2D() = default;
UT_FFT2D::~UT_FFT2D() = default;

double UT_FFT2D::workBytes(int n)
{
    // Worked in double, so a size far above the limit can be asked about without integer overflow.
    // The terms are the two planes, the two column blocks and the four single lines.
    const double N = n;
    return (2.0 * N * N + 2.0 * theColumnBlock * N + 4.0 * N) * sizeof(float);
}

bool UT_FFT2D::setSize(int n)
{
    if (!planIsPowerOfTwo(n) || n > MAX_SIZE) {
        myN = 0;
        myKernels.reset();
        // Swapping with an empty temporary gives the storage back; clear() would keep the
        // capacity.
        std::vector<float>().swap(myRe);
        std::vector<float>().swap(myIm);
        return false;
    }
    // The planes keep their former contents here and are not zeroed, so a caller reusing the
    // object must write each row it then declares filled.
    if (myN == n)
        return true;
    myKernels.reset(new UT_FFTKernels(planLog2(n)));
    const size_t N = size_t(n);
    myRe.assign(N * N, 0.0f);
    myIm.assign(N * N, 0.0f);
    myBlockRe.assign(N * theColumnBlock, 0.0f);
    myBlockIm.assign(N * theColumnBlock, 0.0f);
    myLineRe.assign(N, 0.0f);
    myLineIm.assign(N, 0.0f);
    myOutRe.assign(N, 0.0f);
    myOutIm.assign(N, 0.0f);
    myN = n;
    return true;
}

int UT_FFT2D::rowsWithin(int rows) const
{
    return rows < 0 ? 0 : rows > myN ? myN : rows;
}

bool UT_FFT2D::rowsForward(int filledRows, UT_Interrupt *boss)
{
    const size_t N = size_t(myN);
    const int rows = rowsWithin(filledRows);
    const float scale = 1.0f / float(myN);
    for (int y = 0; y < rows; y++) {
        // First polled at row 63, so fewer than 64 rows run without a poll.
        if ((y & 63) == 63 && planStopped(boss))
            return false;
        float *re = &myRe[size_t(y) * N], *im = &myIm[size_t(y) * N];
        // The line is copied out because runInto scatters its results in another order and
        // overwrites its input, so input and output cannot share memory.
        std::copy(re, re + N, myLineRe.begin());
        std::copy(im, im + N, myLineIm.begin());
        myKernels->runInto(myLineRe.data(), myLineIm.data(), re, im, scale,
                           scale);
    }
    // Clears what an earlier use left in the unfilled rows, since the column pass reads all n
    // rows.
    std::fill(myRe.begin() + size_t(rows) * N, myRe.end(), 0.0f);
    std::fill(myIm.begin() + size_t(rows) * N, myIm.end(), 0.0f);
    return true;
}

bool UT_FFT2D::rowsInverse(int neededRows, UT_Interrupt *boss)
{
    const size_t N = size_t(myN);
    const int rows = rowsWithin(neededRows);
    for (int y = 0; y < rows; y++) {
        if ((y & 63) == 63 && planStopped(boss))
            return false;
        float *re = &myRe[size_t(y) * N], *im = &myIm[size_t(y) * N];
        // The inverse transforms the conjugate and conjugates back.
        for (size_t x = 0; x < N; x++)
            im[x] = -im[x];
        // The row serves as scratch input, as its contents are replaced next. The imaginary scale
        // of -1 is the second conjugation, turning the kernel's positive exponent into the
        // negative one.
        myKernels->runInto(re, im, myOutRe.data(), myOutIm.data(), 1.0f, -1.0f);
        std::copy(myOutRe.begin(), myOutRe.end(), re);
        std::copy(myOutIm.begin(), myOutIm.end(), im);
    }
    return true;
}

bool UT_FFT2D::columns(ColumnPass pass, const float *gains, int neededRows,
                       UT_Interrupt *boss)
{
    const int n = myN;
    const size_t N = size_t(n);
    const float scale = 1.0f / float(n);
    // Only this many rows are scattered back; the rows below keep their values from before the
    // column pass.
    const size_t back = pass == COLUMNS_FORWARD ? N : size_t(rowsWithin(neededRows));
    float *re = myRe.data(), *im = myIm.data();
    for (int s0 = 0; s0 < n; s0 += theColumnBlock) {
        if (planStopped(boss))
            return false;
        // Less than a full block only when n is below 16; larger powers of two divide evenly.
        const int bw = std::min(theColumnBlock, n - s0);
        // Reads along the rows, in memory order, and lays each column out as a contiguous line for
        // the kernel.
        for (size_t y = 0; y < N; y++)
            for (int j = 0; j < bw; j++) {
                myBlockRe[size_t(j) * N + y] = re[y * N + size_t(s0 + j)];
                myBlockIm[size_t(j) * N + y] = im[y * N + size_t(s0 + j)];
            }
        for (int j = 0; j < bw; j++) {
            float *cr = &myBlockRe[size_t(j) * N], *ci = &myBlockIm[size_t(j) * N];
            if (pass == COLUMNS_FORWARD) {
                myKernels->runInto(cr, ci, myOutRe.data(), myOutIm.data(), scale,
                                   scale);
                std::copy(myOutRe.begin(), myOutRe.end(), cr);
                std::copy(myOutIm.begin(), myOutIm.end(), ci);
                continue;
            }
            if (pass == COLUMNS_FILTER) {
                myKernels->runInto(cr, ci, myOutRe.data(), myOutIm.data(), scale,
                                   scale);
                const size_t col = shiftedAt(s0 + j, n);
                // Times the gains, conjugated for the inverse.
                for (size_t y = 0; y < N; y++) {
                    // After the row pass and this line's transform, y and s0 + j are natural
                    // frequencies. With n = 8 the zero frequency takes gains[3 * 8 + 3].
                    const float g = gains[shiftedAt(int(y), n) * N + col];
                    cr[y] = myOutRe[y] * g;
                    ci[y] = -myOutIm[y] * g;
                }
            } else {
                for (size_t y = 0; y < N; y++)
                    ci[y] = -ci[y];
            }
            // Shared by the inverse and the filter, both of which arrive with the line already
            // conjugated.
            myKernels->runInto(cr, ci, myOutRe.data(), myOutIm.data(), 1.0f, -1.0f);
            std::copy(myOutRe.begin(), myOutRe.end(), cr);
            std::copy(myOutIm.begin(), myOutIm.end(), ci);
        }
        for (size_t y = 0; y < back; y++)
            for (int j = 0; j < bw; j++) {
                re[y * N + size_t(s0 + j)] = myBlockRe[size_t(j) * N + y];
                im[y * N + size_t(s0 + j)] = myBlockIm[size_t(j) * N + y];
            }
    }
    return true;
}

bool UT_FFT2D::forward(int filledRows, UT_Interrupt *boss)
{
    if (myN == 0)
        return true;
    return rowsForward(filledRows, boss) &&
           columns(COLUMNS_FORWARD, nullptr, myN, boss);
}

bool UT_FFT2D::inverse(int neededRows, UT_Interrupt *boss)
{
    if (myN == 0)
        return true;
    return columns(COLUMNS_INVERSE, nullptr, neededRows, boss) &&
           rowsInverse(neededRows, boss);
}

bool UT_FFT2D::filter(const float *gains, int filledRows, int neededRows,
                      UT_Interrupt *boss)
{
    if (myN == 0 || !gains)
        return true;
    // A stop in one step skips the later ones and leaves the planes partly transformed.
    return rowsForward(filledRows, boss) &&
           columns(COLUMNS_FILTER, gains, neededRows, boss) &&
           rowsInverse(neededRows, boss);
}

int UTfft2D(const float *re, const float *im, float *outRe, float *outIm, int n)
{
    UT_FFT2D t;
    // setSize comes last, so a null pointer is refused before anything is allocated.
    if (!re || !outRe || !outIm || !t.setSize(n))
        return 0;
    const size_t N = size_t(n);
    for (size_t r = 0; r < N; ++r) {
        // Interleaved with n = 4, row 1 has its real part at 8 and its imaginary part at 12.
        const float *srcRe = im ? re + r * N : re + 2 * r * N;
        const float *srcIm = im ? im + r * N : re + (2 * r + 1) * N;
        std::copy(srcRe, srcRe + N, t.getReal() + r * N);
        std::copy(srcIm, srcIm + N, t.getImag() + r * N);
    }
    t.forward(n);
    for (int r = 0; r < n; ++r) {
        // Outputs are written only after the whole input was copied into the planes, so they may
        // share its memory.
        const size_t dr = shiftedAt(r, n) * N;
        for (int c = 0; c < n; ++c) {
            const size_t d = dr + shiftedAt(c, n);
            outRe[d] = t.getReal()[size_t(r) * N + size_t(c)];
            outIm[d] = t.getImag()[size_t(r) * N + size_t(c)];
        }
    }
    return 1;
}

int UTifft2D(const float *re, const float *im, float *outRe, float *outIm, int n)
{
    UT_FFT2D t;
    // Unlike outIm, im is required: the interleaved form exists only on the output side here.
    if (!re || !im || !outRe || !t.setSize(n))
        return 0;
    const size_t N = size_t(n);
    for (int r = 0; r < n; ++r) {
        const size_t sr = shiftedAt(r, n) * N;
        for (int c = 0; c < n; ++c) {
            const size_t s = sr + shiftedAt(c, n);
            t.getReal()[size_t(r) * N + size_t(c)] = re[s];
            t.getImag()[size_t(r) * N + size_t(c)] = im[s];
        }
    }
    t.inverse(n);
    for (size_t r = 0; r < N; ++r) {
        float *dstRe = outIm ? outRe + r * N : outRe + 2 * r * N;
        float *dstIm = outIm ? outIm + r * N : outRe + (2 * r + 1) * N;
        std::copy(t.getReal() + r * N, t.getReal() + (r + 1) * N, dstRe);
        std::copy(t.getImag() + r * N, t.getImag() + (r + 1) * N, dstIm);
    }
    return 1;
}
