// A block filter that analyses audio for its pitch. Each block of n
// samples is windowed (Hamming) and transformed. In band mode the power
// spectrum is summed over a set of frequency bands (linear or logarithmic
// steps). Otherwise the spectrum is smoothed by a small Gaussian, split
// into hills between valleys, optionally grouped into harmonic series, and
// one hill is chosen as the pitch, preferring continuity with the previous
// pitch, nearness to a hint and octave stability.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clip/CL_Filter.h"

class UT_RealFFT;

class CL_PitchDetector : public CL_Filter {
public:
    // One hill of a block's spectrum. next and prev link the members of a
    // harmonic series by index into the peak array (-1: none).
    struct Peak {
        float freq;
        float level;
        float baseLevel;
        int next;
        int prev;
        int isHarmonic;
    };

    // n is the transform length (raised to a power of two from 2 to the
    // largest transform), binWidth the width of one bin in Hz.
    CL_PitchDetector(int n, float binWidth);
    ~CL_PitchDetector() override;

    // Clears the buffer and the tracking: previous pitch 0, band 0 ..
    // 9.9e9, minimum level 0, no neighbour preference.
    void reset(float value) override;
    // Puts the detector back as it was built (buffers, tracking, settings
    // and results), keeping its storage: a caller that analyses again and
    // again with the same window reuses one detector.
    void restart();

    void setBandMode(int on) { myBandMode = on; }
    // Bands from low to high in count steps. A logarithmic low edge must
    // lie above 0: one at or below it starts at the first bin above 0.
    void setBands(float low, float high, int count, int logarithmic);
    // The accepted band, in either order; a previous pitch is kept in it.
    void setRange(float a, float b);
    void setMinLevel(float level) { myMinLevel = level; }
    // A hint in use seeds a tracking that has no previous pitch.
    void setHint(int use, float hint, float bias);
    void setNeighbor(int use, float width);
    void setHarmonic(int use, int correct, float error);
    void setOctaveJumps(int use, float maxJump);

    // The pitch (0 when no hill qualified) and level of the last block.
    void getResult(float *pitch, float *level) const;
    // One level per band of the last block in band mode.
    const float *getBandLevels() const { return myBandLevels.data(); }
    int getBandCount() const { return myBandCount; }
    // Buffer entries from first to the fill become 0, and the fill 0.
    void clearFrom(int first);

    // The peaks of the last block's analysis, kept for inspection until
    // the next block (the choice itself empties its work array).
    const std::vector<Peak> &getLastPeaks() const { return myLastPeaks; }
    float getPreviousPitch() const { return myPrevPitch; }
    int getHalfWidth() const { return myHalf; }
    int getTransformSize() const { return mySize; }
    float getBinWidth() const { return myBinWidth; }

protected:
    void doOp(int k, float *out) override;

private:
    void bandLevels();
    void detectPitch();
    void groupHarmonics();
    void fillGaps();
    int harmonicNumber(float f, float g) const;
    // The sum of smoothed bins a .. b - 1.
    double rangeSum(int a, int b) const;

    float myMinLevel = 0;
    float myBinWidth = 1;
    float myLowFreq = 0;
    float myHighFreq = 9.9e9f;
    int myNeighbor = 0;
    float myNeighborWidth = 1;
    int myHarmonic = 0;
    float myHarmonicError = 0.1f;
    int myHarmonicCorrect = 0;
    int mySmoothJumps = 0;
    float myMaxJump = 0;
    int myUseHint = 0;
    float myHint = 0;
    float myHintBias = 1;
    float myPrevPitch = 0;
    float myPitch = 1;
    float myLevel = 0;
    int myBandMode = 0;
    int myLogBands = 0;
    int myBandCount = 0;
    float myBandLow = 0;
    float myBandHigh = 0;
    int myHalf = 1;
    std::vector<float> myBandLevels;
    std::vector<float> myHamming, myPower, mySmoothed, myGaussian;
    std::vector<uint8_t> mySigns;
    std::vector<Peak> myPeaks;
    std::vector<Peak> myLastPeaks;
    std::unique_ptr<UT_RealFFT> myFFT;
};
