/*
 * Connects callers that implement UT_ConvexerSource to the polygon splitter. Each call builds a
 * short-lived ConvexerAdapter that feeds the source's points to the splitter and, in convex,
 * passes the resulting pieces back while counting them.
 */
#include "math/UT_Convexer.h"

#include "math/UT_PolygonSource.h"

#include <algorithm>

namespace {

// Hands a convexer source's outline to the polygon splitter and its pieces
// back to the source.
class ConvexerAdapter : public UT_PolygonSource
{
public:
    // Holds the source by reference, so the adapter must not outlive it.
    ConvexerAdapter(UT_ConvexerSource &src, UT_PolygonScratch *scratch)
        : mySrc(src)
    {
        setScratch(scratch);
    }
    int pointCount() override { return mySrc.getPointCount(); }
    void getPoint(int i, float *x, float *y) override { mySrc.getPoint(i, *x, *y); }
    void beginPolygon(int vertexCount, int) override
    {
        mySrc.beginPiece(vertexCount);
        myPieces++;
    }
    void addVertex(int i) override { mySrc.addVertex(i); }
    void endPolygon() override {}
    int pieces() const { return myPieces; }

private:
    UT_ConvexerSource &mySrc;
    int myPieces = 0;
};

} // namespace

int
UT_Convexer::needsConvexing(UT_ConvexerSource &src, UT_PolygonScratch *scratch)
{
    ConvexerAdapter a(src, scratch);
    return UTpolygonNeedsConvexing(a);
}

int
UT_Convexer::needsConvexingBeyondRounding(UT_ConvexerSource &src, UT_PolygonScratch *scratch)
{
    ConvexerAdapter a(src, scratch);
    if (!UTpolygonNeedsConvexing(a))
        return 0;
    // The range ends at the scratch's count, read after the first test has run on the same
    // adapter; keep this order.
    return UTisPolygonRangeConvexWithinRounding(a, 1, a.scratch().count) ? 0 : 1;
}

int
UT_Convexer::convex(UT_ConvexerSource &src, int maxSides,
                    UT_PolygonScratch *scratch, UT_Interrupt *interrupt)
{
    ConvexerAdapter a(src, scratch);
    // A piece needs at least three corners, so smaller limits are raised to 3.
    UTconvexPolygon(a, std::max(maxSides, 3), interrupt);
    // Called unconditionally, even when no piece was written.
    src.finish();
    return a.pieces();
}
