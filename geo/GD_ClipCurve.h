// Ray crossings of one trim piece: the parity of the number of times the
// piece crosses the ray from a point towards +x, found by Bezier clipping
// and subdivision of the piece translated so that the point is the origin.
#pragma once

#include <cstddef>
#include <vector>

class GD_TrimPiece;

class GD_ClipCurve {
public:
    enum Class : int {
        CLIP_NONE = 0,     // the polygon cannot reach the positive x axis
        CLIP_ONE = 1,      // one crossing
        CLIP_EVEN = 2,     // none or an even number
        CLIP_UNKNOWN = 3,  // undecided
    };

    GD_ClipCurve() {}
    explicit GD_ClipCurve(int n) : points(size_t(n) * 2, 0.0f) {}

    // 0 or 1, the parity of the crossings of the piece with the ray
    // {y = point.y, x > point.x}; -1 when the point lies on the piece within
    // tol, or when the subdivision needs more work than the bound allows.
    static int countCrossings(const GD_TrimPiece &piece, const float point[2], float tol);

    int degree() const { return int(points.size() / 2) - 1; }
    float x(int i) const { return points[size_t(2 * i)]; }
    float y(int i) const { return points[size_t(2 * i + 1)]; }
    // De Casteljau at t (clamped into [0, 1]); either output may be null.
    void split(GD_ClipCurve *left, GD_ClipCurve *right, float t) const;
    // Where the control polygon can cross y = 0 (axis 1) or x = 0 (axis 0):
    // [t0, t1], empty (t0 > t1) when it cannot.
    void clipInterval(int axis, float &t0, float &t1) const;
    float getMaxCoordinate() const;
    int classify(float tol) const;

    // The largest number of curves the subdivision may hold or make.
    static const int theMaxWork = 4096;

    std::vector<float> points; // x0, y0, x1, y1, ...
};
