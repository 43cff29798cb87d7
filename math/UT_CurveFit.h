// Fits a run of 2D sample points with a chain of cubic Bezier segments that
// stay within a squared-distance tolerance of the points.
#pragma once

#include <vector>

#include "math/UT_Vector2.h"

class UT_Interrupt;

// One segment of a fitted chain. The end point is the next segment's p0, or
// the last input point for the last segment.
class UT_CurveFitSegment {
public:
    UT_CurveFitSegment() : kind(0), next(nullptr) {}

    UT_Vector2 p0, p1, p2;     // start point and the two inner controls
    int kind;                  // 1 straight or two-point segment, 0 cubic
    UT_CurveFitSegment *next;
};

class UT_CurveFit {
public:
    UT_CurveFit();
    ~UT_CurveFit();

    UT_CurveFit(const UT_CurveFit &) = delete;
    UT_CurveFit &operator=(const UT_CurveFit &) = delete;

    // Fits n points (x, y pairs in xy). With closed set the list is a loop
    // whose last point repeats the first. Returns the number of segments.
    // n < 1 or a null xy gives no chain and 0. The fit polls interrupt
    // (null: it is not polled) and ends early when it answers stop.
    int fitCurve(const float *xy, int n, int closed, float tolerance,
                 UT_Interrupt *interrupt = nullptr);

    // Lets go of the chain of the last fit. Its segments are kept for the
    // next fit, so that refitting as many points makes no heap call.
    void clearSegments();

    int fitted;                    // a cubic met the tolerance
    float tolerance;               // bound on squared point-curve distance
    UT_CurveFitSegment *segments;  // the chain, owned by the fitter
    int pointCount;
    int closed;
    int segmentCount;
    int functionMode;              // points are samples y(x), x rising
    int mode;                      // 0 cubics, 1 straight, 2 mixed
    // The point distances the last fit measured: its work, which grows as
    // n log n of its points however they lie.
    long long measured = 0;

private:
    struct Piece {
        UT_CurveFitSegment *head;
        UT_CurveFitSegment *tail;
        int count;
    };

    UT_Vector2 pt(int i) const;
    UT_Vector2 tangent(int i) const;
    void chordParameters(int first, int last, float *u) const;
    // A run of points still to fit, with the end tangents of its cubic.
    struct Span {
        int first, last;
        UT_Vector2 t0, t1;
    };
    // Outcome of fitting one span on its own.
    enum SpanResult { SPAN_FAILED = -1, SPAN_FITTED = 0, SPAN_SPLIT = 1 };

    Piece fitLine(int first, int last, int recurse);
    Piece fitCubic(int first, int last, const UT_Vector2 &t0,
                   const UT_Vector2 &t1);
    SpanResult lineSpan(int first, int last, UT_CurveFitSegment *&seg,
                        int &split);
    SpanResult cubicSpan(const Span &span, UT_CurveFitSegment *&seg,
                         int &split);
    void append(Piece &piece, UT_CurveFitSegment *seg) const;
    void generate(int first, int last, const UT_Vector2 &t0,
                  const UT_Vector2 &t1, const float *u, UT_Vector2 *b) const;
    float error(int first, int last, const UT_Vector2 *b, const float *u,
                int &split) const;
    float functionError(int first, int last, const UT_Vector2 *b,
                        int &split) const;
    // A cleared segment from the kept ones, or a new one (null when out of
    // memory).
    UT_CurveFitSegment *newSegment();
    // Puts a chain back among the kept segments.
    void freeChain(UT_CurveFitSegment *seg);
    static void deleteChain(UT_CurveFitSegment *seg);
    // The kept parameter buffer, grown to count values (null when out of
    // memory). One fitting step uses it at a time.
    float *scratch(int count);

    const float *myXY;
    int myN;
    UT_Interrupt *myInterrupt = nullptr;  // the running fit's, or null
    UT_CurveFitSegment *myFree;
    std::vector<float> myScratch;
    // The spans still to fit, kept between fits so that a warm fit makes no
    // heap call. One fit uses it at a time.
    std::vector<Span> mySpans;
};
