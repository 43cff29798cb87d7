// Trim pieces: the simple form into which trim primitives turn for
// trimming. A piece is one polynomial Bezier segment of the plane, possibly
// rational (homogeneous (x w, y w, w) control points), or a polyline. It
// covers the loop parameters u0 .. u0 + length; inside it the local
// parameter t runs from 0 to 1.
#pragma once

#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"

#include <vector>

class GD_Detail;
class GD_Primitive;

// One intersection: t on the first piece or loop, s on the second (or the
// coordinate along a line), err the squared residual, info a tag the loop
// code fills.
struct GD_TrimHit {
    float t = 0, s = 0, err = 0;
    int info = 0;
};
using GD_TrimHitArray = std::vector<GD_TrimHit>;

enum GD_TrimPieceKind : int { GD_PIECE_POLY = 1, GD_PIECE_BEZIER = 4 };

class GD_TrimPiece {
public:
    // Splitting tables hold at most this many control points.
    static const int theMaxPoints = 11;

    GD_TrimPiece() {}
    virtual ~GD_TrimPiece();
    GD_TrimPiece(const GD_TrimPiece &) = delete;
    GD_TrimPiece &operator=(const GD_TrimPiece &) = delete;

    virtual GD_TrimPiece *clone() const = 0;
    // Reverses the control points; u0, length and the box stay.
    virtual void reverse();
    // The part over [ua, ub] (clamped to the piece), or null when shorter
    // than 1e-5.
    virtual GD_TrimPiece *extract(float ua, float ub) const = 0;
    virtual int intersect(const GD_TrimPiece &other, GD_TrimHitArray &hits, float tol) const = 0;
    virtual int intersectAxis(float c, int axis, GD_TrimHitArray &hits, float tol,
                              int depth) const = 0;
    virtual GD_Primitive *makePrimitive(GD_Detail *d) const = 0;
    virtual int getKind() const = 0;
    virtual void evaluateRates(float t, UT_Vector2 &p, UT_Vector2 &d1, UT_Vector2 &d2) const = 0;
    virtual void evaluate(float t, UT_Vector2 &p) const = 0;

    void evaluateAt(float u, UT_Vector2 &p) const { evaluate(localOf(u), p); }
    void evaluateRatesAt(float u, UT_Vector2 &p, UT_Vector2 &d1) const
    {
        UT_Vector2 d2;
        evaluateRates(localOf(u), p, d1, d2);
    }
    float localOf(float u) const { return length != 0 ? (u - u0) / length : 0; }

    void computeBBox();
    void setSize(unsigned n, float start, float len, int isRational);
    // The length of the control polygon on the stored x and y.
    float getLength() const;
    // A piece of more than two control points whose interior points lie
    // within 1e-5 (cross product) of the chord becomes its chord. 1 when
    // the piece is straight afterwards.
    int collapseIfStraight();
    // Control point i divided by its weight when the piece is rational.
    UT_Vector2 euclidean(int i) const;
    int numPoints() const { return int(points.size()); }
    float end() const { return u0 + length; }
    int boxesMeet(const GD_TrimPiece &o, float tol) const;

    GD_TrimPiece *next = nullptr; // owned: the rest of the chain
    float u0 = 0;
    float length = 0;
    std::vector<UT_Vector3> points;
    float box[4] = {0, 0, 0, 0};
    int rational = 0;
    int mark = 0;

protected:
    void copyInto(GD_TrimPiece &dst) const;
};

class GD_TrimBezierPiece : public GD_TrimPiece {
public:
    GD_TrimPiece *clone() const override;
    GD_TrimPiece *extract(float ua, float ub) const override;
    int intersect(const GD_TrimPiece &other, GD_TrimHitArray &hits, float tol) const override;
    int intersectAxis(float c, int axis, GD_TrimHitArray &hits, float tol,
                      int depth) const override;
    GD_Primitive *makePrimitive(GD_Detail *d) const override;
    int getKind() const override { return GD_PIECE_BEZIER; }
    void evaluateRates(float t, UT_Vector2 &p, UT_Vector2 &d1, UT_Vector2 &d2) const override;
    void evaluate(float t, UT_Vector2 &p) const override;

    // De Casteljau split at the loop parameter u; either output may be null
    // or this piece. Outputs get boxes widened by pad. 1, or 0 when an
    // output has another point count.
    int split(GD_TrimBezierPiece *left, GD_TrimBezierPiece *right, float u, float pad) const;
    int splitHalf(GD_TrimBezierPiece *left, GD_TrimBezierPiece *right, float pad) const;
    // Hits of two pieces where both are taken as single segments.
    int pairSolve(const GD_TrimBezierPiece &b, GD_TrimHitArray &hits, float tol) const;
    // The split-and-solve of two pieces down to depth halvings; steps (null:
    // not counted) gains one for every pair of parts it looks at.
    int search(const GD_TrimBezierPiece &b, GD_TrimHitArray &hits, float tol, int depth,
               long long *steps = nullptr) const;
    int singleAxisHit(float c, int axis, GD_TrimHitArray &hits, float tol) const;
};

class GD_TrimPolyPiece : public GD_TrimPiece {
public:
    GD_TrimPiece *clone() const override;
    GD_TrimPiece *extract(float ua, float ub) const override;
    int intersect(const GD_TrimPiece &other, GD_TrimHitArray &hits, float tol) const override;
    int intersectAxis(float c, int axis, GD_TrimHitArray &hits, float tol,
                      int depth) const override;
    GD_Primitive *makePrimitive(GD_Detail *d) const override;
    int getKind() const override { return GD_PIECE_POLY; }
    void evaluateRates(float t, UT_Vector2 &p, UT_Vector2 &d1, UT_Vector2 &d2) const override;
    void evaluate(float t, UT_Vector2 &p) const override;

    void appendPoint(float x, float y) { points.push_back(UT_Vector3(x, y, 1)); }
    // Segment i (0 .. n - 2) as a two-point Bezier piece with its own
    // parameters and box.
    void segment(int i, GD_TrimBezierPiece &seg) const;
};

// Destroys a chain of pieces without recursing once per piece.
void GDdeletePieceChain(GD_TrimPiece *first);
