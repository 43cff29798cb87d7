// Phoneme detection for lip-sync: models learnt from example sounds (a
// smoothed power spectrum for unvoiced sounds, a band of pitch-period
// spectra for voiced sounds, a loudness threshold for silence) score how
// well each stretch of a voice matches them. The detector runs the models
// over a whole voice clip, frame by frame, or slice by slice on live voice
// with a short history and a smoothing ring.
#pragma once

#include <memory>
#include <vector>

#include "clip/CL_PeriodDetector.h"
#include "clip/CL_SampleBuffer.h"
#include "math/UT_FFT.h"
#include "math/UT_Floor.h"

class CL_Clip;
class UT_Interrupt;
class CHOP_PhonemeDetector;

enum CHOP_PhonemeKind : int {
    CHOP_PHONEME_SPECTRUM = 0, // unvoiced examples
    CHOP_PHONEME_CYCLE = 1,    // voiced examples
    CHOP_PHONEME_SILENCE = 2   // the silence threshold
};
static_assert(CHOP_PHONEME_SILENCE == 2, "model kinds keep their numbers");

// round as trunc(v + 0.5), negative values included (saturating).
inline int CHOProundHalfUp(double v) { return UTtruncInt(v + 0.5); }

// The most voice samples one frame may hold, and the most scores (phoneme
// channels x frames) whole-clip detection keeps for one voice track:
// detection past them writes nothing.
constexpr int CHOP_PHONEME_MAX_FRAME = 1 << 22;
constexpr long long CHOP_PHONEME_MAX_SCORES = 1LL << 26;
// The most analysis frames per output sample. Super Sample's slider ends
// at 4 but a value past it may be typed or stored; only past this bound,
// where the frame loops of a slice would grow without limit and the frame
// counts overflow, is the value held back.
constexpr float CHOP_PHONEME_MAX_SUPERSAMPLE = 256.0f;

// The largest base transform size the detector chooses.
constexpr int CHOP_PHONEME_MAX_FFT = 8192;

// A model of one example sound, or (made with only a rate) the analyser of
// the current voice frame that the models of its kind score against.
class CHOP_PhonemeModel {
public:
    CHOP_PhonemeModel(int rate, const CHOP_PhonemeDetector *owner);
    virtual ~CHOP_PhonemeModel();
    CHOP_PhonemeModel(const CHOP_PhonemeModel &) = delete;
    CHOP_PhonemeModel &operator=(const CHOP_PhonemeModel &) = delete;

    virtual int getKind() const = 0;
    virtual int getFeatureSize() const = 0;
    virtual int getCycleLength() const { return 0; }
    // What the model learnt, for display; the count of values it has.
    virtual int getFeatures(float *out, int n) const = 0;
    virtual int analyse(const float *data, int n, int mode, int cycleLength) = 0;
    // 0 .. 1: how well the analysed frame a matches this model.
    virtual float score(const CHOP_PhonemeModel &a) const = 0;
    // Releases what only analysis needs.
    virtual void freeWork();

    int getBins() const { return myBins; }
    float getLevel() const { return myLevel; }
    int getSampleRate() const { return mySampleRate; }
    const float *getSpectrum() const { return myFeatures.data(); }
    // 0 for a model that could not learn its example (it then scores 0).
    int isValid() const { return myValid; }

    // The power spectrum of in[0 .. n-1] zero-padded to size (64 doubled
    // past n when size is 0) into out, weighted by the owner's log table.
    void powerSpectrum(const float *in, float *out, int n, int size);
    // Divides the bins by their sum; the loudness sqrt(2 bins sum).
    float normaliseSum(float *p) const;
    // The peak becomes 4, the other bins (2 p / peak)^2.
    void squarePeak(float *p) const;
    // Smooths the bins of in into out with the Gaussian kernel of width w.
    void smoothBins(const float *in, float *out, int w);

protected:
    void allocWork(int size);
    // Lowers d, the distance of bin i of the reference value ref from the
    // curve b, by searching the neighbouring bins that a pitch shift may
    // move it to.
    float shiftedDistance(float ref, const float *b, int i, int n, float tol, float d) const;

    const CHOP_PhonemeDetector *myOwner;
    std::vector<float> myFeatures;
    int myBins = 0;
    int mySampleRate = 0;
    float myLevel = 0;
    int myWorkSize = 0;
    std::vector<float> myReal, myImag;
    std::unique_ptr<UT_FFT> myFFT;
    int mySmoothWidth = 1;
    std::vector<float> mySmoothKernel;
    int myValid = 1;
};

class CHOP_SpectrumModel : public CHOP_PhonemeModel {
public:
    CHOP_SpectrumModel(int rate, const CHOP_PhonemeDetector *owner);
    CHOP_SpectrumModel(const float *data, int n, int rate, const CHOP_PhonemeDetector *owner);
    int getKind() const override { return CHOP_PHONEME_SPECTRUM; }
    int getFeatureSize() const override { return myBins; }
    int getFeatures(float *out, int n) const override;
    int analyse(const float *data, int n, int mode, int cycleLength) override;
    float score(const CHOP_PhonemeModel &a) const override;

private:
    std::vector<float> myChunk, mySum;
};

class CHOP_CycleModel : public CHOP_PhonemeModel {
public:
    CHOP_CycleModel(int rate, const CHOP_PhonemeDetector *owner);
    CHOP_CycleModel(const float *data, int n, int rate, const CHOP_PhonemeDetector *owner);
    int getKind() const override { return CHOP_PHONEME_CYCLE; }
    int getFeatureSize() const override { return myBins; }
    int getCycleLength() const override { return myCycleLength; }
    int getFeatures(float *out, int n) const override;
    int analyse(const float *data, int n, int mode, int cycleLength) override;
    float score(const CHOP_PhonemeModel &a) const override;
    void freeWork() override;

    // Starts an analysis pass: the next frame sets the cycle finder's
    // range from the model it is scored for.
    void startPass() { myFinderRanged = 0; }
    // Lends the model a period finder kept by the caller, set afresh when
    // the model is first ranged (as a new one would be), and takes it back:
    // analysing track after track makes no new finder.
    void lendFinder(std::unique_ptr<CL_PeriodDetector> finder)
    {
        myCycleFinder = std::move(finder);
        myFinderRanged = 0;
    }
    std::unique_ptr<CL_PeriodDetector> takeFinder() { return std::move(myCycleFinder); }

    const std::vector<float> &getLower() const { return myLower; }
    const std::vector<float> &getUpper() const { return myUpper; }

private:
    int train(const float *data, int n);
    int analyseFrame(const float *data, int n, int p);

    std::unique_ptr<CL_PeriodDetector> myCycleFinder;
    std::vector<float> myCycle, myLower, myUpper;
    int myCycleLength = 0;
    int myMode = 0;
    int myFinderRanged = 0;
};

class CHOP_SilenceModel : public CHOP_PhonemeModel {
public:
    CHOP_SilenceModel(int rate, const CHOP_PhonemeDetector *owner);
    CHOP_SilenceModel(float threshold, int rate, const CHOP_PhonemeDetector *owner);
    int getKind() const override { return CHOP_PHONEME_SILENCE; }
    int getFeatureSize() const override { return 1; }
    int getFeatures(float *out, int n) const override;
    int analyse(const float *data, int n, int mode, int cycleLength) override;
    float score(const CHOP_PhonemeModel &a) const override;

private:
    float myThreshold = 0;
};

class CHOP_PhonemeDetector {
public:
    CHOP_PhonemeDetector();
    ~CHOP_PhonemeDetector();

    void setInputClip(const CL_Clip *voice) { myInput = voice; }
    void setOutput(CL_Clip *out, float superSample);
    void configure(float shiftRatio, float silenceLevel, int noiseFilter, int vocalLow,
                   int vocalHigh, int quality, float rate, float voicedWeight,
                   float unvoicedWeight);
    // Adds a model of the kind; null when the kind is unknown.
    CHOP_PhonemeModel *addModel(const float *data, int n, int rate, int channel, int kind);
    void clearModels();
    int getNumModels() const { return (int)myModels.size(); }
    CHOP_PhonemeModel *getModel(int i) const { return myModels[(size_t)i].get(); }

    // Whole-clip detection of every voice track, polling interrupt (none
    // when null).
    void detect(int channelsPerTrack, float minScore, int convert,
                UT_Interrupt *interrupt = nullptr);
    int wasInterrupted() const { return myInterrupted; }

    void setupSlices(int voiceTracks);
    void freeSlices();
    void analyseSlice(int track, float minScore, const float *data, int count, int convert);

    // Smooths scores (C channels by T frames, channel-major) along time,
    // keeps one winner per frame and closes short gaps.
    void convertScores(std::vector<float> &scores, int C, int T);

    // Settings the models read.
    int getFFTSize() const { return myFFTSize; }
    const float *getLogTable() const { return myLogTable.data(); }
    float getSilenceLevel() const { return mySilenceLevel; }
    int getNoiseFilter() const { return myNoiseFilter; }
    int getVocalLow() const { return myVocalLow; }
    int getVocalHigh() const { return myVocalHigh; }
    float getShiftRatio() const { return myShiftRatio; }
    float getSuperSample() const { return mySuperSample; }
    int getHistoryLength() const { return myHistoryLength; }
    // The slice history of a voice track, or null.
    const CL_SampleBuffer *getHistory(int track) const
    {
        return track >= 0 && track < (int)myHistories.size() ? myHistories[(size_t)track].get()
                                                              : nullptr;
    }
    int getRingLength() const { return myRingLength; }
    int getChannelsPerTrack() const { return myChannelsPerTrack; }
    const std::vector<int> &getChannelMap() const { return myChannelMap; }

private:
    void analyseTrack(int t, int C);
    int pollInterrupt(int &counter);
    void flushOutput(int base, int j);

    const CL_Clip *myInput = nullptr;
    CL_Clip *myOutput = nullptr;
    std::vector<std::unique_ptr<CHOP_PhonemeModel>> myModels;
    std::vector<int> myChannelMap;
    float mySuperSample = 1.0f;
    float myShiftRatio = 0.2f;
    float mySilenceLevel = 0.01f;
    int myConvert = 0;
    float myMinScore = 0.1f;
    int myNoiseFilter = 40;
    int myVocalLow = 50, myVocalHigh = 200;
    int myFFTSize = 512;
    float myVoicedWeight = 1, myUnvoicedWeight = 1;
    std::vector<float> myLogTable;
    // Per voice track the last samples of the previous slices (a sliding
    // window of historyLength samples).
    std::vector<std::unique_ptr<CL_SampleBuffer>> myHistories;
    int myHistoryLength = 0;
    std::vector<std::vector<float>> myRings;
    std::vector<float> myRingKernel;
    int myRingLength = 0;
    int myRingPos = 0;
    std::vector<float> myFrameMax, mySmoothed, myFrameBuffer;
    std::unique_ptr<CHOP_SpectrumModel> mySliceSpectrum;
    std::unique_ptr<CHOP_CycleModel> mySliceCycle;
    std::unique_ptr<CHOP_SilenceModel> mySliceSilence;
    float myOutStep = 1, myHop = 1;
    int myFrameLength = 0;
    int myChannelsPerTrack = 0;
    int mySlicesReady = 0;
    UT_Interrupt *myInterrupt = nullptr;
    int myInterrupted = 0;
    std::vector<float> myScores;
    // Work lists of a whole-clip detection, kept between detections: a
    // frame of voice, the smoothing kernel and the smoothed scores.
    std::vector<float> myFrame, myKernel, mySmoothedScores;
    // The period finder lent to each track's cycle analysis.
    std::unique_ptr<CL_PeriodDetector> myTrackFinder;
};
