// The per-frequency gain filter of a raster: each channel of the channel
// mask padded with zeros to n x n (n the power of two of
// IMG_Raster::getSpectrumSize), transformed (rows, then columns), every
// coefficient multiplied by its gain, transformed back (columns, then
// rows) and rounded into the channel. Two channels travel together as the
// real and imaginary parts of one transform. The gains are n x n with the
// zero frequency at row and column n / 2 - 1, in the convention of
// UTfft2D.
//
// A filter keeps its transform plan and work planes between uses, so a
// caller that filters frame after frame at one size allocates once. Rows
// of the padding are never transformed forward, and only the image's rows
// are transformed back; columns are transformed in blocks read row by row.
#pragma once

#include <memory>
#include <vector>

class IMG_Raster;
class UT_FFTKernels;
class UT_Interrupt;

class IMG_SpectrumFilter {
public:
    IMG_SpectrumFilter();
    ~IMG_SpectrumFilter();
    IMG_SpectrumFilter(const IMG_SpectrumFilter &) = delete;
    IMG_SpectrumFilter &operator=(const IMG_SpectrumFilter &) = delete;

    // Filters the raster's masked channels with the n x n gains; nothing
    // happens (answer 0) for a raster without pixels or too large a
    // transform. Interrupt scope "Filtering" on interrupt (a cook's;
    // null: unpolled).
    int apply(IMG_Raster &raster, const float *gains, UT_Interrupt *interrupt);

    // The bytes of work memory a transform of n x n keeps.
    static double workBytes(int n);

private:
    void prepare(int n);

    int myN = 0;
    std::unique_ptr<UT_FFTKernels> myKernels;
    std::vector<float> myRe, myIm;         // the n x n planes
    std::vector<float> myBlockRe, myBlockIm; // a block of columns
    std::vector<float> myLineRe, myLineIm, myOutRe, myOutIm;
};
