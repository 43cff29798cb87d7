// CH_TensionSpline: an interpolating spline under tension through up to
// 500 points, in single precision. The caller fills myCount and the x and y
// of each point (x increasing), calls fit() and then evaluate().
#pragma once

enum { CH_SPLINE_MAX_POINTS = 500 };

class CH_TensionSpline {
public:
    struct Point {
        float x;
        float y;
        float curve;    // fitted curvature term
        float scratch;  // work space of the fit
    };

    CH_TensionSpline();

    // Fits the curvature terms to the points (count clamped to 0..500).
    void fit();
    // The value at x (0 with no points, y[0] with one).
    float evaluate(float x) const;
    // The same over n fitted points with the scaled tension of their fit.
    static float evaluatePoints(const Point *points, int n, float sigma,
                                float x);
    // The scaled tension of the last fit.
    float getSigma() const { return mySigma; }

    // Empties the point list.
    void clear() { myCount = 0; }
    // Appends a point; returns 0 when the list is full.
    int append(float x, float y);

    int mySlopeSwitch;  // 1: use myStartSlope and myEndSlope
    int myCount;
    float myTension;
    Point myPoints[CH_SPLINE_MAX_POINTS];
    float myStartSlope;
    float myEndSlope;

private:
    float mySigma;  // scaled tension of the last fit
};

// A fit kept for one run of spline segments: the points it was made from
// with their curvature terms. A run is fitted again only when its points
// change, so evaluating a spline run many times costs one fit.
class CH_SplineFit {
public:
    CH_SplineFit();
    ~CH_SplineFit();
    CH_SplineFit(const CH_SplineFit &) = delete;
    CH_SplineFit &operator=(const CH_SplineFit &) = delete;

    // Whether the spline's points (x and y, bit for bit) are those of this
    // fit and the fit belongs to the given generation.
    bool matches(const CH_TensionSpline &spline, unsigned generation) const;
    // Keeps the fitted points of spline; false when memory runs out (the
    // fit is then empty and never matches).
    bool store(const CH_TensionSpline &spline, unsigned generation);
    float evaluate(float x) const;

private:
    CH_TensionSpline::Point *myPoints;
    int myCount;
    int myCapacity;
    float mySigma;
    unsigned myGeneration;
};
