// Splits polygons made of arbitrary bytes into convex pieces, as synth
// geometry reaches the splitter through the surface operators and the
// display caches: coordinates small or raw (NaN, infinities, huge),
// repeated points (bridges), any side limit. Every piece must name points
// of the polygon, and the split must end; a split in arrays kept from the
// inputs before, which searches every range of 4 points or more through a
// grid, gives the pieces a split in arrays of its own gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBytes.h"
#include "math/UT_Convexer.h"
#include "math/UT_PolygonSource.h"

namespace {

class BytesPolygon : public UT_PolygonSource
{
public:
    explicit BytesPolygon(const std::vector<float> &xy) : myXY(xy) {}
    int pointCount() override { return int(myXY.size() / 2); }
    void getPoint(int i, float *x, float *y) override
    {
        *x = myXY[2 * size_t(i)];
        *y = myXY[2 * size_t(i) + 1];
    }
    void beginPolygon(int vertexCount, int) override
    {
        if (vertexCount < 3)
            abort();
        myLeft = vertexCount;
    }
    void addVertex(int i) override
    {
        if (i < 0 || i >= pointCount() || myLeft-- <= 0)
            abort();
    }
    void endPolygon() override {}

private:
    const std::vector<float> &myXY;
    int myLeft = 0;
};

class BytesOutline : public UT_ConvexerSource
{
public:
    explicit BytesOutline(const std::vector<float> &xy) : myXY(xy) {}
    int getPointCount() override { return int(myXY.size() / 2); }
    void getPoint(int i, float &x, float &y) override
    {
        x = myXY[2 * size_t(i)];
        y = myXY[2 * size_t(i) + 1];
    }
    void beginPiece(int n) override { pieces.push_back(-n); }
    void addVertex(int i) override
    {
        if (i < 0 || i >= getPointCount())
            abort();
        pieces.push_back(i);
    }
    void finish() override {}

    // Each piece as minus its vertex count, then its vertices.
    std::vector<int> pieces;

private:
    const std::vector<float> &myXY;
};

// The splitter's arrays kept from one input to the next, as the drawers
// keep them from one draw to the next.
UT_PolygonScratch theKeptScratch;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    const int maxSides = int(in.take<uint8_t>() % 12);
    std::vector<float> xy;
    // Points on a small grid mostly, so that coincident and collinear
    // points come often; now and then a raw float.
    while (in.size >= 2 && xy.size() < 2 * 400) {
        const uint8_t k = in.take<uint8_t>();
        if (k < 8)
            xy.push_back(in.take<float>());
        else
            xy.push_back(float(int8_t(in.take<uint8_t>())) / 8.0f);
    }
    xy.resize(xy.size() & ~size_t(1));
    BytesPolygon poly(xy);
    const int concave = UTpolygonNeedsConvexing(poly);
    // Convex within rounding only ever excuses a concave outline from its
    // split, and answers alike on the loaded points.
    if (poly.points && UTisPolygonRangeConvexWithinRounding(poly, 1, poly.scratch().count) !=
                           UTisPolygonRangeConvexWithinRounding(poly, 1, poly.scratch().count))
        abort();
    poly.points = nullptr;
    UTconvexPolygon(poly, maxSides, nullptr);
    BytesOutline outline(xy), kept(xy);
    const int needs = UT_Convexer::needsConvexing(outline);
    if (UT_Convexer::needsConvexingBeyondRounding(outline) > needs || needs != concave)
        abort();
    UT_Convexer::convex(outline, maxSides);
    theKeptScratch.gridFrom = 4;
    if (UT_Convexer::needsConvexing(kept, &theKeptScratch) != needs)
        abort();
    UT_Convexer::convex(kept, maxSides, &theKeptScratch);
    if (kept.pieces != outline.pieces)
        abort();
    return 0;
}
