// Splits a planar outline into convex pieces through the polygon splitter
// of UT_PolygonSource.h, for callers that keep their own point and piece
// storage behind a source object.
#pragma once

class UT_Interrupt;
struct UT_PolygonScratch;

class UT_ConvexerSource {
public:
    virtual ~UT_ConvexerSource() {}
    virtual int getPointCount() = 0;
    // Point i of the outline, in the plane of the split.
    virtual void getPoint(int i, float &x, float &y) = 0;
    // A piece of n points begins; n calls of addVertex follow.
    virtual void beginPiece(int n) = 0;
    virtual void addVertex(int i) = 0;
    // Every piece has been written.
    virtual void finish() = 0;
};

// Both work in the splitter's arrays that the caller keeps (scratch), so
// that a caller splitting polygon after polygon grows them once; with a
// null scratch each call grows arrays of its own.
class UT_Convexer {
public:
    // 1 when the outline has a reflex corner (it is not convex).
    static int needsConvexing(UT_ConvexerSource &src,
                              UT_PolygonScratch *scratch = nullptr);
    // 1 when the outline has a reflex corner that is more than the
    // rounding of its coordinates to floats (see
    // UTisPolygonRangeConvexWithinRounding): an outline that is convex but
    // for rounding may be drawn whole as a convex polygon.
    static int needsConvexingBeyondRounding(UT_ConvexerSource &src,
                                            UT_PolygonScratch *scratch = nullptr);
    // Writes convex pieces of at most maxSides points (at least 3) in the
    // outline's own turning direction; answers the piece count. An outline
    // of fewer than 4 points, or a convex one of fewer than maxSides
    // points, needs no split and gets no piece: the caller keeps it.
    // The split polls interrupt (null: unpolled) before each range and
    // every 256 vertices written, and counts the points of each range it
    // splits against the budget of the cook or frame the interrupt is
    // polled for, so that the caller's budget ends it; a stop keeps the
    // pieces written so far.
    static int convex(UT_ConvexerSource &src, int maxSides,
                      UT_PolygonScratch *scratch = nullptr,
                      UT_Interrupt *interrupt = nullptr);
};
