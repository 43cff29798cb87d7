// Ray crossings of one trim piece: the parity of the number of times the
// piece crosses the ray from a point towards +x, found by Bezier clipping
// and subdivision of the piece translated so that the point is the origin.
#pragma once

#include <climits>

class GD_TrimPiece;

class GD_ClipCurve {
public:
    enum Class : int {
        CLIP_NONE = 0,     // the polygon cannot reach the positive x axis
        CLIP_ONE = 1,      // one crossing
        CLIP_EVEN = 2,     // none or an even number
        CLIP_UNKNOWN = 3,  // undecided
    };
    // The most control points a curve holds (the trim pieces' most).
    static const int theMaxPoints = 11;

    GD_ClipCurve() {}
    // n control points (at most theMaxPoints), all at the origin.
    explicit GD_ClipCurve(int n) : myCount(n < 0 ? 0 : n > theMaxPoints ? theMaxPoints : n) {}
    // 0 or 1, the parity of the crossings of the piece with the ray
    // {y = point.y, x > point.x}; -1 when the point lies on the piece within
    // tol, or when the subdivision needs more work than the bound allows.
    // When spent is given, the work done is added to it: 1 for a straight
    // piece, and for a curve that is subdivided the square of its control
    // points for each curve examined (what classifying, clipping and
    // splitting it cost). Once spent would pass limit the work stops there
    // and the answer is -1, as for a piece that needs more than the bound.
    static int countCrossings(const GD_TrimPiece &piece, const float point[2], float tol,
                              long long *spent = nullptr, long long limit = LLONG_MAX);
    int degree() const { return myCount - 1; }
    float x(int i) const { return myPoints[2 * i]; }
    float y(int i) const { return myPoints[2 * i + 1]; }
    void setPoint(int i, float x, float y)
    {
        myPoints[2 * i] = x;
        myPoints[2 * i + 1] = y;
    }
    // De Casteljau at t (clamped into [0, 1]); either output may be null.
    // The points are held in the curve itself: a split allocates nothing.
    void split(GD_ClipCurve *left, GD_ClipCurve *right, float t) const;
    // Where the control polygon can cross y = 0 (axis 1) or x = 0 (axis 0):
    // [t0, t1], empty (t0 > t1) when it cannot.
    void clipInterval(int axis, float &t0, float &t1) const;
    float getMaxCoordinate() const;
    int classify(float tol) const;
    // The largest number of curves the subdivision may hold or make.
    static const int theMaxWork = 4096;

private:
    float myPoints[2 * theMaxPoints] = {}; // x0, y0, x1, y1, ...
    int myCount = 0;
};
