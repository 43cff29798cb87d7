// One named channel of a clip: a run of float samples at the integer indices
// 0 .. length-1, with an extend rule on each side that says what the channel
// is worth before its first and after its last sample.
//
// The track's sample count always equals its clip's track length (the clip
// resizes every track when its length changes). Names are sanitised: every
// character that is neither alphanumeric nor one of "-_:/" is stored as '_'.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "util/UT_Budget.h"

class CL_Clip;
class CL_Envelope;
class UT_Interrupt;

// What CL_Track::fftConvolve and CL_Track::convolve keep between the calls
// of a caller that convolves again: the transforms, the kernel's spectrum
// (for fftConvolve made again only for another kernel or power) and the
// buffers, which make no heap call once their sizes are reached.
class CL_ConvolvePlan
{
public:
    CL_ConvolvePlan();
    ~CL_ConvolvePlan();
    CL_ConvolvePlan(const CL_ConvolvePlan &) = delete;
    CL_ConvolvePlan &operator=(const CL_ConvolvePlan &) = delete;

private:
    friend class CL_Track;
    struct Work;
    std::unique_ptr<Work> myWork;
};

// Extend rules, the same codes in clip files, operator menus and tracks.
enum CL_ExtendRule : int
{
    CL_EXTEND_HOLD = 0,
    CL_EXTEND_SLOPE = 1,
    CL_EXTEND_CYCLE = 2,
    CL_EXTEND_MIRROR = 3,
    CL_EXTEND_DEFAULT = 4
};

// The 8-bit wrapping sum of the bytes of name (0 for null or empty).
uint8_t CLnameHash(const char *name);
// The length of name without its trailing decimal digits, and the 8-bit
// wrapping sum of the bytes of that base.
void CLnameBase(const char *name, int &baseLength, uint8_t &baseSum);
// The sanitised copy of name.
std::string CLsanitizeName(const char *name);

// The largest suffix a track keeps: longer digit runs read as this value,
// so that suffix + 1 always fits an int.
constexpr int CL_SUFFIX_MAX = INT_MAX - 1;

// base followed by next in decimal, or, when taken(name) says a track holds
// that name already (only once suffixes reach CL_SUFFIX_MAX), the first
// free name of base, next and a further decimal number. Each probe is a
// distinct name, so the search ends within one probe per taken name.
template <class Taken>
std::string CLnumberedName(const std::string &base, int next, const Taken &taken)
{
    std::string name = base + std::to_string(next);
    if (!taken(name))
        return name;
    const size_t stem = name.size();
    for (unsigned long long k = 0;; k++) {
        name.resize(stem);
        name += std::to_string(k);
        if (!taken(name))
            return name;
    }
}

// Block filter callback: may rewrite the gains of one pair of blocks.
// Called as (data, n, binStep, gains1, gains2, position, pair index x 2).
typedef void (*CL_FilterCallback)(void *data, int n, float binStep,
                                  float *gains1, float *gains2, int position,
                                  int blockIndex);
// Pitch callback: the pitch in octaves at a sample position.
typedef float (*CL_PitchCallback)(void *data, int position, int blockIndex);

class CL_Track
{
public:
    CL_Track(CL_Clip *clip, const char *name);
    CL_Track(CL_Clip *clip, const CL_Track &source);
    CL_Track(const CL_Track &) = delete;
    ~CL_Track();

    // Re-initialises a recycled track for clip under name. Its samples
    // are zeroed, or with zero false left as they are when the track
    // already holds the clip's length (the caller writes them all). With
    // keepStorage, storage larger than the clip's length is kept too.
    void reset(CL_Clip *clip, const char *name, bool zero = true,
               bool keepStorage = false);

    CL_Track &operator=(const CL_Track &source);
    // Copies the rules and the default always, the samples with copyData
    // (resized to this clip's length), the name with copyName.
    void copyFrom(const CL_Track &source, int copyData, int copyName);

    // Names.
    void setName(const char *name);
    const char *getName() const { return myName.c_str(); }
    const std::string &name() const { return myName; }
    uint8_t getNameHash() const;
    int getBaseLength() const { return myBaseLength; }
    uint8_t getBaseSum() const { return myBaseSum; }
    // The number written by the trailing digits (0 when none), at most
    // CL_SUFFIX_MAX.
    int getSuffix() const;

    CL_Clip *getClip() const { return myClip; }

    // Samples.
    int getLength() const { return int(mySamples.size()); }
    float *getData() { return mySamples.data(); }
    const float *getData() const { return mySamples.data(); }
    float &operator()(int i) { return mySamples[size_t(i)]; }
    float operator()(int i) const { return mySamples[size_t(i)]; }

    // Bytes this track counts against the memory budget.
    int64_t getHeldBytes() const { return myHeld.get(); }

    // Extend rules and default.
    void setLeftExtend(int code) { myLeft = code; }
    void setRightExtend(int code) { myRight = code; }
    int getLeftExtend() const { return myLeft; }
    int getRightExtend() const { return myRight; }
    void setDefault(float value) { myDefault = value; }
    float getDefault() const { return myDefault; }
    void getExtend(int &left, int &right) const;
    int clearExtend();
    static const char *getExtendName(int code);
    const char *getLeftExtendName() const { return getExtendName(myLeft); }
    const char *getRightExtendName() const { return getExtendName(myRight); }

    // Evaluation at one fractional index, and n values spread over the
    // index range start..end (never more than n values written).
    float evaluateSingle(float index) const;
    // The linear reading of n samples at fractional index x, held at the
    // first and last sample outside 0..n-1: what evaluateSingle answers
    // inside a track, for callers reading a table of samples they keep.
    static inline float insideValue(const float *d, int n, double x);
    void evaluate(float start, float end, float *out, int n) const;
    void fillFirst(float *out, int n) const;
    void fillLast(float *out, int n) const;
    void fillDefault(float *out, int n) const;

    // Whole-track operations.
    // fill 1: new samples copy the old last; 2 or more: the old first;
    // 0: zeros. A track cut to less than half its storage gives the rest
    // back, unless keepStorage: a caller that cuts and grows the same track
    // on every cook keeps its storage for the next one.
    void setLength(int length, int fill, bool keepStorage = false);
    // Holds storage for at least length samples (the samples unchanged).
    void reserve(int length);
    void constant(float value);
    void getRange(float &minValue, float &maxValue) const;
    int isAnimated() const;
    // completely 1: every sample lies between the smaller and the larger of
    // lo and hi; 0: at least one does. An empty track answers completely.
    int isWithinRange(float lo, float hi, int completely) const;
    void shift(int n);
    void reverse();
    // Every negative sample negated, over the whole track or the samples
    // first to last (inclusive, limited to the track).
    void absolute();
    void absolute(int first, int last);
    void normalize();
    void unwrap(float halfPeriod);
    int64_t getMemoryUsage() const;
    // One line describing the track: rules, range and the value at time.
    std::string printInfo(float time, const char *prefix,
                          const char *suffix) const;

    // Signal processing.
    // The long operations below poll interrupt (a cook's; null: not
    // polled).
    int convolve(const float *kernel, int length, int passes,
                 UT_Interrupt *interrupt);
    int directConvolve(const float *kernel, int length, int passes,
                       UT_Interrupt *interrupt);
    // As convolve, with its buffers kept in plan between calls, polling
    // interrupt (a cook's; null: not polled). A kernel longer than
    // DIRECT_TAPS taps (up to half the largest transform) is convolved in
    // the frequency domain by overlap-add, the others by direct summation:
    // both give the same sums, apart from float rounding.
    int convolve(const float *kernel, int length, int passes, CL_ConvolvePlan &plan,
                 UT_Interrupt *interrupt);
    static constexpr int DIRECT_TAPS = 64;
    static bool convolvesByTransform(double kernelLength);
    // The floats of work (beyond the track and the kernel) that convolve
    // holds for a track of trackLength samples and a kernel of
    // kernelLength taps: for a caller's budget, asked before the call.
    static double convolveScratch(double trackLength, double kernelLength);
    int convolveTracks(const CL_Track &a, const CL_Track &b, int accumulate,
                       UT_Interrupt *interrupt);
    // As filter, the bins multiplied by the complex gains re + i im (a
    // response with phase; the callback may rewrite both tables).
    int filterComplex(int n, float binStep, float overlapFraction,
                      float padFraction, float *re, float *im,
                      CL_FilterCallback callback, void *data, int crossfade,
                      UT_Interrupt *interrupt);
    int fftConvolve(const float *kernel, int length, float power,
                    UT_Interrupt *interrupt);
    // The same for a caller that convolves again: plan keeps the
    // transform, the kernel's spectrum and the buffers between calls.
    int fftConvolve(const float *kernel, int length, float power,
                    CL_ConvolvePlan &plan, UT_Interrupt *interrupt);
    // The block size used by fftConvolve for a kernel length (0: none).
    static int fftChunkSize(int kernelLength);
    int filter(int n, float binStep, float overlapFraction,
               float padFraction, float *gains1, float *gains2,
               CL_FilterCallback callback, void *data, int crossfade,
               UT_Interrupt *interrupt);
    // Polls interrupt (a cook's; null: not polled).
    void despike(float threshold, float effect, int maxWidth, UT_Interrupt *interrupt);
    int pitchShift(float pitch, int hop, const CL_Track *pitchTrack,
                   CL_PitchCallback callback, void *data,
                   UT_Interrupt *interrupt);
    int resample(float *out, int count, int method, int scale, int wrap,
                 float period, UT_Interrupt *interrupt) const;
    // A range reaching past the samples is first read into scratch (a
    // caller's kept buffer, or a buffer of the call's own).
    int resampleRange(float *out, int count, float first, float last,
                      int method, int scale, int wrap, float period,
                      UT_Interrupt *interrupt,
                      std::vector<float> *scratch = nullptr) const;
    void quantize(float upper, float lower, int mode, float step,
                  float offset, int keepInRange, int first, int last);
    void limit(float a, float b, int mode, int first, int last);
    void blendShape(float index, const float *values, int n, float mix,
                    const CL_Envelope &envelope, float period);
    void blendTrack(float index, const float *values, int n, float mix,
                    const CL_Track *weights, float period);
    void mixIn(const CL_Track &source, float time, int clearFirst);
    int findRises(float threshold, std::vector<float> &times,
                  std::vector<float> &values) const;

    // Loading (text: one track block; binary: track packets, a samples
    // packet filling no more than it holds). Returns 1 on success.
    int load(std::istream &is, int binary, const char *path);

private:
    // Sets the name without telling the clip (a track not yet in its
    // clip's list).
    void assignName(const char *name);
    void evaluateRegion(float a, float b, int region, float *out,
                        int count) const;
    float extendValue(float x, int rule) const;
    int loadText(std::istream &is, const char *path);
    // Stores count copies of value from sample at, growing the samples
    // (up to length) when they end before.
    void putSamples(int at, int count, float value, int length);
    int loadBinary(std::istream &is, const char *path);
    void blendWith(float index, const float *values, int n, float mix,
                   float period, const CL_Envelope *envelope,
                   const CL_Track *weights);
    // convolve and directConvolve: byTransform picks overlap-add of
    // transforms over direct summation.
    int convolveWith(const float *kernel, int length, int passes, CL_ConvolvePlan &plan,
                     UT_Interrupt *interrupt, bool byTransform);
    // Counts the samples held against the memory budget (after every
    // change of their storage).
    void countHeld()
    {
        myHeld.set(int64_t(mySamples.capacity() * sizeof(float)) +
                   int64_t(sizeof(CL_Track)));
    }

    std::string myName;
    std::vector<float> mySamples;
    CL_Clip *myClip;
    int myBaseLength;
    mutable int mySuffix;
    uint8_t myBaseSum;
    mutable uint8_t myNameHash;
    mutable bool myHashStale;
    mutable bool mySuffixStale;
    int myLeft;
    int myRight;
    float myDefault;
    UT_HeldBytes myHeld;
};

inline float CL_Track::insideValue(const float *d, int n, double x)
{
    if (n < 2)
        return d[0];
    const double at = std::floor(x);
    if (at >= double(n - 1))
        return d[n - 1];
    if (at < 0)
        return d[0];
    const int64_t i = at == at ? int64_t(at) : 0;
    const float f = float(x - double(i));
    return (1.0f - f) * d[i] + f * d[i + 1];
}

