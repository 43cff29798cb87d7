// Two-dimensional Fourier transform of an n x n complex array held in two
// planes (real and imaginary, row r at [r n]), n a power of two up to
// 4096, in the convention of UT_FFT: every line forward is scaled by 1/n
// (1/n^2 in all) with the twiddles e^(+2 pi i t k / n), every line back is
// unscaled with e^(-2 pi i t k / n). Rows are transformed first forward and
// last back; columns are transformed in blocks gathered row by row.
//
// A transform keeps its plan and its planes between uses, so a caller that
// transforms array after array of one size allocates once. Rows known to
// be zero are not transformed forward, and rows not needed back are not
// transformed back.
//
// The planes hold the frequencies in natural order (zero at [0][0]); the
// shifted layout of UTfft2D and UTifft2D, and of the gains of filter,
// puts frequency (r, c) at row (r + n/2 - 1) mod n, column
// (c + n/2 - 1) mod n.
#pragma once

#include <memory>
#include <vector>

class UT_FFTKernels;
class UT_Interrupt;

class UT_FFT2D {
public:
    // Largest n. Other sizes than powers of two would make the line
    // transforms overrun their rows. The planes hold n x n values each, and
    // n comes from image sizes a synth may choose: at 8192 the two work
    // planes alone take half a gigabyte, beside the caller's own planes.
    enum { MAX_SIZE = 4096 };

    UT_FFT2D();
    ~UT_FFT2D();
    UT_FFT2D(const UT_FFT2D &) = delete;
    UT_FFT2D &operator=(const UT_FFT2D &) = delete;

    // Plans a transform of n x n with zero planes, keeping the plan and
    // planes when n is unchanged. False (and nothing kept) for an n that
    // is not a power of two within 1..MAX_SIZE.
    bool setSize(int n);
    int getSize() const { return myN; }
    // The bytes of work memory a transform of n x n keeps.
    static double workBytes(int n);

    float *getReal() { return myRe.data(); }
    float *getImag() { return myIm.data(); }

    // In place over the planes. The rows from filledRows on are taken as
    // zero (they are set to zero, not transformed); the rows from
    // neededRows on are left unfinished (their columns are transformed,
    // they are not). Each answers false when the interrupt (polled every
    // 64 rows and every block of columns; null: unpolled) stopped it part
    // way, true otherwise.
    bool forward(int filledRows, UT_Interrupt *interrupt = nullptr);
    bool inverse(int neededRows, UT_Interrupt *interrupt = nullptr);
    // forward, every coefficient (real and imaginary part) times its gain
    // (n x n in the shifted layout), then inverse: one pass over the
    // columns does all three.
    bool filter(const float *gains, int filledRows, int neededRows,
                UT_Interrupt *interrupt = nullptr);

private:
    enum ColumnPass { COLUMNS_FORWARD, COLUMNS_INVERSE, COLUMNS_FILTER };

    bool rowsForward(int filledRows, UT_Interrupt *interrupt);
    bool rowsInverse(int neededRows, UT_Interrupt *interrupt);
    bool columns(ColumnPass pass, const float *gains, int neededRows,
                 UT_Interrupt *interrupt);
    int rowsWithin(int rows) const;

    int myN = 0;
    std::unique_ptr<UT_FFTKernels> myKernels;
    std::vector<float> myRe, myIm;           // the n x n planes
    std::vector<float> myBlockRe, myBlockIm; // a block of columns
    std::vector<float> myLineRe, myLineIm;   // one line's input
    std::vector<float> myOutRe, myOutIm;     // one line's result
};

// 2D transforms of an n x n array, n a power of two up to 4096 (others are
// refused: the functions return 0 and write nothing; 1 on success). The
// forward transform is scaled by 1/n^2 and its zero frequency lands at row
// and column n/2 - 1; the inverse undoes both. When im (forward) or outIm
// (inverse) is null, rows are interleaved in the real array: row r's real
// part at [2 r n], its imaginary part at [(2 r + 1) n]. Each call makes
// its own transform; callers that transform often keep a UT_FFT2D.
int UTfft2D(const float *re, const float *im, float *outRe, float *outIm,
            int n);
int UTifft2D(const float *re, const float *im, float *outRe, float *outIm,
             int n);
