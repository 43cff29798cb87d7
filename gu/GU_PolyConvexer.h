// Splitting one closed polygon of a detail into convex pieces: the polygon
// is shown to the convexer in a 2D projection of its plane, and the pieces
// come back as polygons of the detail. The last piece reuses the source
// polygon (its own vertices, values and groups stay); the others are new
// polygons with copied vertex values, the source's primitive values and its
// primitive groups.
#pragma once

#include <cstddef>
#include <vector>

#include "math/UT_PolygonSource.h"

class GB_PrimitiveGroup;
class GEO_Primitive;
class GEO_PrimPoly;
class GU_Detail;
class UT_Interrupt;

// One splitter serves many polygons in turn (setPolygon starts the next):
// its working arrays, the convexer's scratch among them, are kept and grow
// to the largest polygon, so a caller that keeps one splits without
// allocating once they have grown. Arrays grown past theKeptBytes by a
// long polygon are given back after its split instead.
class GU_PolyConvexer : public UT_PolygonSource {
public:
    GU_PolyConvexer() {}
    ~GU_PolyConvexer() override;

    // Starts the split of poly, forgetting the previous polygon's; each
    // piece joins the source's groups polling interrupt (null: none).
    void setPolygon(GU_Detail *detail, GEO_PrimPoly *poly, UT_Interrupt *interrupt = nullptr);

    // Chooses the two coordinates of the projection from the normal.
    void prepare() override { setupProjection(); }
    void setupProjection();
    int pointCount() override;
    void getPoint(int i, float *u, float *v) override;
    void beginPolygon(int vertexCount, int reuseSource) override;
    void addVertex(int i) override;
    void endPolygon() override;

    int axisU() const { return myAxisU; }
    int axisV() const { return myAxisV; }
    // Pieces written, and whether the source took one of them.
    int pieces() const { return myPieces; }
    bool sourceReused() const { return mySourceReused; }

    // The bytes the working arrays take now.
    size_t bytes() const;
    // The most bytes the working arrays grow to in the split of a polygon
    // of n vertices, and the most they grow by from what they hold now.
    static size_t splitBytes(int n);
    size_t growthBytes(int n) const;
    // Gives the working arrays' memory back.
    void release();
    // The most bytes of working arrays kept from one split to the next:
    // about ten thousand vertices (some 160 bytes each).
    static constexpr size_t theKeptBytes = size_t(1600) << 10;

private:
    GU_Detail *myDetail = nullptr;
    UT_Interrupt *myInterrupt = nullptr;
    GEO_PrimPoly *mySource = nullptr;
    GEO_PrimPoly *myCurrent = nullptr;
    int myAxisU = 0;
    int myAxisV = 1;
    // Source vertex indices of the piece that reuses the source; -1 when
    // no such piece is being recorded.
    int myKeptCount = -1;
    std::vector<int> myKept;
    // Per source vertex, whether the piece that reuses the source keeps it.
    std::vector<char> myKeep;
    int myPieces = 0;
    bool mySourceReused = false;
};

// Splits a closed polygon of more than 3 vertices into convex pieces of at
// most max(maxSides, 3) sides; other polygons are left alone. The piece
// count (0 when nothing was split). Polls interrupt (null: unpolled);
// splitter (null: one of the call's own) holds the working arrays across
// calls.
int GUconvexPolygon(GU_Detail *detail, GEO_PrimPoly *poly, int maxSides,
                    UT_Interrupt *interrupt,
                    GU_PolyConvexer *splitter = nullptr);
// 1 for a closed polygon of more than 3 vertices that is convex.
int GUisConvexPolygon(GEO_PrimPoly *poly);
// 1 when a closed polygon of more than 3 vertices of the group (null: every
// polygon) is convex, looking from the last to the first.
int GUhasConvexPolygon(GU_Detail *detail, const GB_PrimitiveGroup *group);
