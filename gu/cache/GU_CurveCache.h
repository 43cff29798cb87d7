// Display caches of curves and polygons. A curve cache holds the curve's
// samples at a level of detail and, for a closed curve drawn filled, the
// split of its outline into convex pieces and the normal of its plane. A
// polygon cache holds only the split of a closed polygon's outline.
//
// Piece lists are 16-bit words: per piece a marker (0xFFFD three samples,
// 0xFFFC four, 0xFFFE any other count) followed by the piece's sample
// indices written from its last slot backwards; the list ends with 0xFFFB,
// 0xFFFA. An outline of 0xFFFB or more samples cannot be indexed in 16 bits:
// its list is the two words 0xFFFF, 0xFFFA (length 1). A closed one is
// split all the same, by the same budgeted splitter, into a wide list of
// 32-bit words laid out alike, whose markers are the 16-bit ones with the
// upper half set (GUwidePieceWord): the tessellator, which no budget can
// stop, never gets it whole.
#pragma once

#include "geo/GB_Attribute.h"
#include "gu/cache/GU_CacheAttribs.h"
#include "gu/cache/GU_DisplayCache.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "util/UT_Budget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UT_ConvexerSource;
class UT_Interrupt;
struct UT_PolygonScratch;

enum {
    GU_PIECE_TRI = 0xFFFD,
    GU_PIECE_QUAD = 0xFFFC,
    GU_PIECE_POLY = 0xFFFE,
    GU_PIECE_END = 0xFFFB,
    GU_PIECE_LAST = 0xFFFA,
    GU_PIECE_TOO_BIG = 0xFFFF
};

// A marker in a wide list.
constexpr uint32_t GUwidePieceWord(uint16_t marker) { return 0xFFFF0000u | marker; }

// The marker a word of a list stands for, 0 when it is an index.
inline unsigned GUpieceMarker(uint16_t word) { return word >= GU_PIECE_LAST ? word : 0; }
inline unsigned GUpieceMarker(uint32_t word)
{
    return word >= 0xFFFF0000u ? word & 0xFFFFu : 0;
}

// A piece list under construction; the convexer callbacks write into it.
class GU_PieceList {
public:
    void clear()
    {
        myWords.clear();
        myWideWords.clear();
        myWide = false;
        myLength = 0;
        myRefusal.clear();
        myWideHeld.set(0);
    }
    void beginPiece(int n);
    void addVertex(int i);
    void finish();
    // The list for an outline too large for 16-bit indices.
    void setTooBig();
    const std::vector<uint16_t> &words() const { return myWords; }
    // Whether this is the list of an outline too long for 16-bit indices
    // that was split (splitWide): its pieces are then in wideWords(), none
    // when the outline is convex (it is drawn whole).
    bool wide() const { return myWide; }
    const std::vector<uint32_t> &wideWords() const { return myWideWords; }
    int length() const { return myLength; }
    int empty() const { return myWords.empty(); }

    // Why the last split that wrote this list was stopped (empty: it was
    // whole or made none). A stopped list holds the pieces made before the
    // stop, maybe none: they are drawn, and the outline is not given whole
    // to the tessellator, which would spend the frame again.
    const std::string &refusal() const { return myRefusal; }
    bool stopped() const { return !myRefusal.empty(); }

    // Splits the outline conv reads into pieces of at most maxSides sides
    // written to this list, under interrupt (null: unpolled) and so the
    // budget of the cook or draw it is polled for. Answers false when the
    // split is to be made again in a later frame: the budget was spent
    // before it began, the user stopped it, or the frame's other work had
    // left it too little to judge the outline by (it took less than nine
    // tenths of the budget). A split that took the budget by itself is
    // stopped for good: the list keeps its pieces and its refusal, named
    // with what, until the shape changes.
    bool split(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
               UT_Interrupt *interrupt, const char *what);
    // The split of an outline too long for 16-bit indices: words() become
    // the too-big list and the pieces go to wideWords(), under the same
    // budget, answer and refusal as split. A convex outline gets no pieces.
    // The splitter's arrays for so many points, and the pieces, are
    // counted against the memory budget before they are made: refused, the
    // list is stopped with the budget's text and no pieces. The arrays
    // are given back after (scratch too), and the pieces held while kept.
    bool splitWide(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                   UT_Interrupt *interrupt, const char *what);
private:
    bool splitWideWithin(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                         UT_Interrupt *interrupt, const char *what);
    bool runSplit(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                  UT_Interrupt *interrupt, const char *what);

    std::vector<uint16_t> myWords;
    std::vector<uint32_t> myWideWords;
    bool myWide = false;
    int myLength = 0;
    int mySlot = 0;
    std::string myRefusal;
    UT_HeldBytes myWideHeld; // the wide pieces' bytes
};

class GEO_Curve;

class GU_CurveCache : public GU_DisplayCache {
public:
    GU_CurveCache();
    ~GU_CurveCache() override;

    void resetTransform() override;
    void applyPending() override;

    // parms.primitive is the curve; always answers 0.
    int update(GU_DisplayCacheParms &parms);
    // Splits the sample outline into convex pieces of at most maxSides
    // samples, in the splitter's arrays kept in scratch (may be null), under
    // interrupt (the drawer's; null: unpolled); null (and no list) when it
    // is drawn whole. A split to be made again later (GU_PieceList::split)
    // is made at the next update.
    const GU_PieceList *buildFacePieces(int maxSides, UT_PolygonScratch *scratch,
                                        UT_Interrupt *interrupt = nullptr);
    // Records that the curve changed between knot indices first and last;
    // the next update evaluates only the spans there.
    void markSpansChanged(int first, int last);

    const GU_PieceList *getPieces() const { return myPieces.empty() ? nullptr : &myPieces; }
    // The pieces when the last split was stopped (see GU_PieceList::split),
    // else null.
    const GU_PieceList *getStoppedPieces() const
    {
        return myPieces.stopped() ? &myPieces : nullptr;
    }
    // The split of the filled outline is to be made at the next update.
    bool piecesPending() const { return myPiecesPending; }
    int getSampleCount() const { return mySampleCount; }
    // Why the last evaluation left no samples (the memory budget or the
    // samples' limit refused them); empty when it made them or there was
    // nothing to draw.
    const std::string &getSampleRefusal() const { return mySampleRefusal; }
    const std::vector<UT_Vector4> &positions() const { return myPositions; }
    float getLod() const { return myLod; }
    int getMode() const { return myMode; }
    // The plane normal when current (shaded closed curves), else null.
    const UT_Vector3 *getNormal() const { return myNormalValid; }
    int getCdOffset() const { return myCdOffset; }
    int getUvOffset() const { return myUvOffset; }
    int getAttribClass() const { return myAttribClass; }
    int getEvaluationCount() const { return myEvaluations; }
    // Spans evaluated by the last evaluation (all of them, or those of a
    // changed range).
    int getLastEvaluatedSpans() const { return myLastSpans; }
    // The colour (getCdOffset()) and texture coordinates (getUvOffset())
    // of a sample; null when no attributes are cached.
    const GB_AttributeData *getSampleAttributes(int i) const
    {
        return i >= 0 && i < mySampleCount ? myAttribs.block(size_t(i)) : nullptr;
    }
    int getAttribSize() const { return myAttribs.blockSize(); }
    // The coordinates kept by the last split: 0 x, 1 y, 2 z for each.
    void getSplitAxes(int &a, int &b) const
    {
        a = myAxes[0];
        b = myAxes[1];
    }

private:
    // Samples from knot index w0 to w1 into the buffers from index start,
    // L divisions per span; the count written, or -1.
    int evaluateRange(const GEO_Curve &curve, int w0, int w1, int L, size_t start);
    // Distinct knot intervals from knot index a to b.
    static int spansBetween(const GEO_Curve &curve, int a, int b);
    int listAttributes(const GEO_Curve &curve, int shaded, int closed);

    float myLod;
    std::vector<UT_Vector4> myPositions;
    GU_CacheAttribs myAttribs;
    GB_AttribOffsetList myPointList, myVertexList;
    GB_AttribOffsetList *myAttribList;
    int myLastSpans;
    int mySampleCount;
    std::string mySampleRefusal;
    int myMode;
    std::unique_ptr<UT_Vector3> myNormal;
    const UT_Vector3 *myNormalValid;
    int myWindow[2];
    int myFirstSpan;
    int myCdOffset, myUvOffset;
    int myAttribClass;
    GU_PieceList myPieces;
    // The split is to be made again at the next update.
    bool myPiecesPending = false;
    int myEvaluations;
    int myAxes[2];
};

class GU_PolyCache : public GU_DisplayCache {
public:
    GU_PolyCache();
    ~GU_PolyCache() override;

    void resetTransform() override;
    // parms.primitive is the polygon; always answers 0. The split polls
    // parms.interrupt; one to be made again later (GU_PieceList::split)
    // leaves the cache dirty.
    int update(GU_DisplayCacheParms &parms);
    void fill(GU_CacheRequest &request) override { update(request); }

    const GU_PieceList *getPieces() const { return myPieces.empty() ? nullptr : &myPieces; }
    const GU_PieceList *getStoppedPieces() const
    {
        return myPieces.stopped() ? &myPieces : nullptr;
    }
    float getLod() const { return myLod; }

private:
    float myLod;
    GU_PieceList myPieces;
};
