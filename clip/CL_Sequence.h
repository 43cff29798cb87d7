// Stringing runs of track samples one after another across blend regions,
// the blend shapes and weight curves, the rise-hold-fall envelope and the
// cubic segment they share.
#pragma once

#include <cstddef>
#include <vector>

class CL_Track;
class UT_TransformOrder;
class UT_Interrupt;

// Blend methods (menu "blendmethod").
enum CL_BlendMethod : int
{
    CL_BLEND_PRESERVE = 0, // neighbours share the region
    CL_BLEND_OVERLAP = 1,  // each join removes one region
    CL_BLEND_INSERT = 2    // each join adds one region
};

// Blend shapes (menu "blendfunc").
enum CL_BlendShape : int
{
    CL_SHAPE_LINEAR = 0,
    CL_SHAPE_EASE_IN = 1,
    CL_SHAPE_EASE_OUT = 2,
    CL_SHAPE_EASE_IN_OUT = 3,
    CL_SHAPE_CUBIC = 4,
    CL_SHAPE_ADD = 5
};

// Rise from t0 to t1, hold to t2, fall to t3, times amplitude.
class CL_Envelope
{
public:
    CL_Envelope() { init(); }
    void init();
    void set(float t0, float t1, float t2, float t3, float amplitude,
             int inShape, int outShape);
    float evaluate(float x) const;

    float t[4];
    float amplitude;
    int inShape;
    int outShape;
};

typedef std::vector<const CL_Track *> CL_TrackList;

// n weights rising from near 0 to near 1.
void CLblendWeights(int n, float *out, float bias, int shape);
// Weights first .. first + count - 1 of those n (out is left alone past
// weight n - 1) into out[0 .. count-1], the values CLblendWeights gives
// there: a long run is filled in pieces.
void CLblendWeightsPart(int n, int first, int count, float *out, float bias,
                        int shape);
float CLshapeValue(int shape, float t, int rising);

// The coefficients (a, b, c, d) of a t^3 + b t^2 + c t + d through
// (x0, y0) and (x1, y1) with the given slopes; 0 when x0 and x1 coincide.
int CLcubicSegment(float x0, float y0, float slope0, float x1, float y1,
                   float slope1, float coefficients[4]);
// out[k] = that cubic at x0 + k + 1, k = 0 .. n-1.
void CLcubicFill(int n, float *out, float x0, float y0, float slope0,
                 float x1, float y1, float slope1);
// out[k] = that cubic at x0 + first + k + 1, k = 0 .. count-1: samples
// first .. first + count - 1 of CLcubicFill, for filling in pieces.
void CLcubicFillPart(int first, int count, float *out, float x0, float y0,
                     float slope0, float x1, float y1, float slope1);

// The working buffers of CLsequenceTracks. A caller that sequences again
// and again keeps one, so that a sequence of unchanged lengths makes no
// heap call.
struct CL_SequenceScratch
{
    std::vector<int> counts, firsts;
    std::vector<float> weights, cur, tail, inserted, cubic;

    // The bytes the buffers hold.
    size_t heldBytes() const
    {
        size_t bytes = (counts.capacity() + firsts.capacity()) * sizeof(int);
        for (const std::vector<float> *v : {&weights, &cur, &tail, &inserted, &cubic})
            bytes += v->capacity() * sizeof(float);
        return bytes;
    }
};

// The sequencers: out is resized and filled; the result is the number of
// samples written (0 when the interrupt scope was refused). They poll
// interrupt (a cook's; null: not polled).
int CLsequenceTracks(std::vector<float> &out, const CL_TrackList &segments,
                     int region, float bias, float step, int mirror,
                     int method, int rotational, float cycle, int shape,
                     float firstFraction, float lastFraction,
                     int anchorSegment, int *anchorPosition,
                     UT_Interrupt *interrupt);
int CLsequenceTracks(std::vector<float> &out, const CL_TrackList &segments,
                     int region, float bias, float step, int mirror,
                     int method, int rotational, float cycle, int shape,
                     float firstFraction, float lastFraction,
                     int anchorSegment, int *anchorPosition,
                     CL_SequenceScratch &scratch, UT_Interrupt *interrupt);
int CLsequenceRotations(std::vector<float> &outX, std::vector<float> &outY,
                        std::vector<float> &outZ, const CL_TrackList &segX,
                        const CL_TrackList &segY, const CL_TrackList &segZ,
                        int region, float bias, int method, float stepX,
                        float stepY, float stepZ,
                        const UT_TransformOrder &order, int shape,
                        UT_Interrupt *interrupt);
int CLsequenceTranslations(std::vector<float> &outX, std::vector<float> &outY,
                           std::vector<float> &outZ, const CL_TrackList &segX,
                           const CL_TrackList &segY, const CL_TrackList &segZ,
                           int region, int method, UT_Interrupt *interrupt);
// n Euler triples (degrees) between rotations a and b through quaternions,
// along the shorter of the two arcs between them.
void CLfillRotationBlend(float *outX, float *outY, float *outZ, float ax,
                         float ay, float az, float bx, float by, float bz,
                         int n, const float *weights, const float *spins,
                         const UT_TransformOrder &order);

// (1 - mix x weight) a + weight b; with a positive period both values are
// reduced and brought within half a period of each other first.
float CLblendValue(float a, float b, float mix, float weight, float period);
// Applies the limit rule of CL_Track::limit to one value.
float CLlimitValue(float a, float b, int mode, float value);

// Resamples count source values into dcount destination values (method 0
// nearest, 1 linear or box mean, 2 cubic, 3 pulse preserve). Returns 1, or
// 0 when method 3 gets fewer than 3 values. Polls interrupt (a cook's;
// null: not polled).
int CLresample(const float *source, int count, float *dest, int dcount,
               int method, int scale, int wrap, float period,
               UT_Interrupt *interrupt);
// Marks the steps of source as rises (+1), falls (-1) or neither (0);
// flags[0] is 2. Returns n, or 0 for fewer than 3 values.
int CLclassifySlopes(int *flags, const float *source, int n);

// The value of a weight track for sample k of a clip of length n: the
// weight track at the same fraction of its own index range (1 without a
// track).
float CLweightAt(const CL_Track *weights, int k, int n);
