#include "gu/cache/GU_CurveCache.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "math/UT_Convexer.h"
#include "math/UT_PolygonSource.h"
#include "util/UT_Budget.h"
#include "util/UT_BudgetShare.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

// Largest level of detail honoured: a synth's level asks samples per span
// without bound, and more than this are never seen on screen.
const int theMaxLod = 63;
// Largest sample buffer a curve cache makes.
const size_t theMaxSamples = size_t(1) << 24;

// Picks the two coordinates kept when an outline with normal n is laid
// flat: z is dropped when it dominates, else x when |x| >= |y|, else y.
void
dropAxis(UT_Vector3 n, int axes[2])
{
    float x = std::fabs(n.x()), y = std::fabs(n.y()), z = std::fabs(n.z());
    if (z > x && z > y) {
        axes[0] = 0;
        axes[1] = 1;
    } else if (x >= y) {
        axes[0] = 2;
        axes[1] = 1;
    } else {
        axes[0] = 0;
        axes[1] = 2;
    }
}

// Reads an outline through an index-to-position function and writes the
// pieces into a piece list.
template <typename PosFn>
class PieceConvexer : public UT_ConvexerSource {
public:
    PieceConvexer(int n, PosFn pos, const int axes[2], GU_PieceList &list)
        : myN(n), myPos(pos), myList(list)
    {
        myAxes[0] = axes[0];
        myAxes[1] = axes[1];
    }
    int getPointCount() override { return myN; }
    void getPoint(int i, float &x, float &y) override
    {
        const float *p = myPos(i);
        x = p[myAxes[0]];
        y = p[myAxes[1]];
    }
    void beginPiece(int n) override { myList.beginPiece(n); }
    void addVertex(int i) override { myList.addVertex(i); }
    void finish() override { myList.finish(); }

private:
    int myN;
    PosFn myPos;
    int myAxes[2];
    GU_PieceList &myList;
};

template <typename PosFn>
PieceConvexer<PosFn>
makeConvexer(int n, PosFn pos, const int axes[2], GU_PieceList &list)
{
    return PieceConvexer<PosFn>(n, pos, axes, list);
}

} // namespace

// ---------------------------------------------------------------------------

void
GU_PieceList::beginPiece(int n)
{
    if (n < 0)
        n = 0;
    uint16_t marker = n == 3 ? GU_PIECE_TRI : n == 4 ? GU_PIECE_QUAD : GU_PIECE_POLY;
    if (myWide) {
        myWideWords.push_back(GUwidePieceWord(marker));
        myWideWords.resize(myWideWords.size() + size_t(n), 0);
        mySlot = int(myWideWords.size()) - 1;
        return;
    }
    myWords.push_back(marker);
    myWords.resize(myWords.size() + size_t(n), 0);
    // Slots are filled from the last one backwards.
    mySlot = int(myWords.size()) - 1;
    myLength = int(myWords.size());
}

void
GU_PieceList::addVertex(int i)
{
    if (myWide) {
        if (mySlot >= 0 && size_t(mySlot) < myWideWords.size() && i >= 0)
            myWideWords[size_t(mySlot--)] = uint32_t(i);
        return;
    }
    if (mySlot >= 0 && size_t(mySlot) < myWords.size())
        myWords[size_t(mySlot--)] = uint16_t(i);
}

void
GU_PieceList::finish()
{
    if (myWide) {
        myWideWords.push_back(GUwidePieceWord(GU_PIECE_END));
        myWideWords.push_back(GUwidePieceWord(GU_PIECE_LAST));
        return;
    }
    myLength = int(myWords.size());
    myWords.push_back(GU_PIECE_END);
    myWords.push_back(GU_PIECE_LAST);
}

bool
GU_PieceList::split(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                    UT_Interrupt *interrupt, const char *what)
{
    clear();
    return runSplit(conv, maxSides, scratch, interrupt, what);
}

bool
GU_PieceList::splitWide(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                        UT_Interrupt *interrupt, const char *what)
{
    clear();
    setTooBig();
    myWide = true;
    // The arrays grow to about 160 bytes a point, the pieces to at
    // most four words a point: both are asked of the memory budget first,
    // beyond what the arrays hold already.
    const int n = std::max(conv.getPointCount(), 0);
    const double have = scratch ? double(scratch->bytes()) : 0.0;
    const double need = double(UTpolygonScratchBytes(n)) + 16.0 * n + 8.0;
    if (need > have && !UT_MemoryBudget::allows(need - have)) {
        myRefusal = std::string(what) + ": " + UT_MemoryBudget::refusal(need - have);
        return true;
    }
    UT_HeldBytes arrays;
    arrays.set(int64_t(std::max(0.0, need - have)));
    const bool done = splitWideWithin(conv, maxSides, scratch, interrupt, what);
    // A long outline's arrays are given back rather than kept for the next
    // draw: kept, they would hold far more than any short outline needs,
    // counted by no budget.
    if (scratch)
        scratch->release();
    myWideHeld.set(int64_t(myWideWords.capacity() * sizeof(uint32_t)));
    return done;
}

bool
GU_PieceList::splitWideWithin(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                              UT_Interrupt *interrupt, const char *what)
{
    // A convex outline needs no pieces: it is drawn whole, in polygons
    // that share its first vertex sent, which tile it. So is one convex
    // but for the rounding of its points to floats (a circle of many
    // divisions), which the split would take apart at a cost quadratic in
    // its length, only to draw the same.
    if (!UT_Convexer::needsConvexingBeyondRounding(conv, scratch))
        return true;
    myWideWords.reserve(size_t(4) * size_t(std::max(conv.getPointCount(), 0)) + 2);
    return runSplit(conv, maxSides, scratch, interrupt, what);
}

bool
GU_PieceList::runSplit(UT_ConvexerSource &conv, int maxSides, UT_PolygonScratch *scratch,
                       UT_Interrupt *interrupt, const char *what)
{
    UT_FrameBudget *budget = UTcookingBudget(interrupt);
    // A frame whose budget is already spent splits nothing: a later one
    // does.
    if (budget && !budget->checkClock())
        return false;
    const UT_BudgetShare share(budget);
    const UT_StopTracker stops(interrupt);
    UT_Convexer::convex(conv, maxSides, scratch, interrupt);
    switch (stops.cause()) {
    case UT_STOP_NONE:
        return true;
    case UT_STOP_USER:
        return false;
    case UT_STOP_BUDGET:
        break;
    }
    if (!share.stopIsOwn())
        return false;
    myRefusal = std::string(what) + ": " + stops.refusal();
    return true;
}

void
GU_PieceList::setTooBig()
{
    myWords.assign({uint16_t(GU_PIECE_TOO_BIG), uint16_t(GU_PIECE_LAST)});
    myLength = 1;
}

// ---------------------------------------------------------------------------

GU_CurveCache::GU_CurveCache()
    : myLod(-1), myPointList(GB_DICT_POINT, 6), myVertexList(GB_DICT_VERTEX, 6),
      myAttribList(&myPointList), myLastSpans(0), mySampleCount(0), myMode(-1), myNormalValid(nullptr), myWindow{-1, -1},
      myFirstSpan(-1), myCdOffset(-1), myUvOffset(-1), myAttribClass(-1),
      myEvaluations(0), myAxes{0, 1}
{
}

GU_CurveCache::~GU_CurveCache() {}

void
GU_CurveCache::resetTransform()
{
    myPieces.clear();
    myNormalValid = nullptr;
    GU_DisplayCache::resetTransform();
}

void
GU_CurveCache::applyPending()
{
    if (!(myFlags & GU_CACHE_APPLY))
        return;
    for (int i = 0; i < mySampleCount; i++)
        GUxformPoint(myPositions[size_t(i)].data(), myXform);
    myNormalValid = nullptr;
    myFlags &= ~unsigned(GU_CACHE_APPLY);
}

void
GU_CurveCache::markSpansChanged(int first, int last)
{
    myFirstSpan = -1;
    bool had = (myFlags & GU_CACHE_POINTS) != 0;
    markPointsChanged();
    if (!(myFlags & GU_CACHE_POINTS))
        return;
    if (!had) {
        myWindow[0] = first;
        myWindow[1] = last;
    } else {
        myWindow[0] = std::min(myWindow[0], first);
        myWindow[1] = std::max(myWindow[1], last);
    }
}

const GU_PieceList *
GU_CurveCache::buildFacePieces(int maxSides, UT_PolygonScratch *scratch,
                               UT_Interrupt *interrupt)
{
    myPiecesPending = false;
    int n = mySampleCount;
    if (n < 4) {
        myPieces.clear();
        return nullptr;
    }
    // Newell normal of the sample outline.
    double nx = 0, ny = 0, nz = 0;
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &a = myPositions[size_t(i)], &b = myPositions[size_t((i + 1) % n)];
        nx += double(a[2] + b[2]) * (b[1] - a[1]);
        ny += double(a[0] + b[0]) * (b[2] - a[2]);
        nz += double(a[1] + b[1]) * (b[0] - a[0]);
    }
    dropAxis(UT_Vector3(float(nx), float(ny), float(nz)), myAxes);
    const std::vector<UT_Vector4> &pos = myPositions;
    auto conv = makeConvexer(n, [&pos](int i) { return pos[size_t(i)].data(); }, myAxes, myPieces);
    if (n >= GU_PIECE_END) {
        myPiecesPending = !myPieces.splitWide(conv, maxSides, scratch, interrupt, "Curve");
        return &myPieces;
    }
    // An outline convex but for the rounding of its samples is drawn whole
    // as a convex one (see GU_PieceList::splitWide).
    if (UT_Convexer::needsConvexingBeyondRounding(conv, scratch) || n > maxSides) {
        myPiecesPending = !myPieces.split(conv, maxSides, scratch, interrupt, "Curve");
        return &myPieces;
    }
    myPieces.clear();
    return nullptr;
}

int
GU_CurveCache::spansBetween(const GEO_Curve &curve, int a, int b)
{
    const std::vector<float> &k = curve.getBasis()->knots();
    int spans = 0;
    for (int i = a; i < b && size_t(i + 1) < k.size(); i++)
        if (k[size_t(i + 1)] > k[size_t(i)])
            spans++;
    return spans;
}

int
GU_CurveCache::listAttributes(const GEO_Curve &curve, int shaded, int closed)
{
    myAttribList = myAttribClass == 1 ? &myVertexList : &myPointList;
    myAttribList->clear();
    const GEO_Detail *gdp = curve.getDetail();
    int size = 0;
    if (gdp && myAttribClass == 1)
        size = gdp->vertexAttribs().getDataSize();
    else if (gdp && myAttribClass == 0)
        size = gdp->pointAttribs().getDataSize();
    // Offsets that do not fit the curve's value blocks (a stale offsets
    // block) are not cached.
    auto add = [&](int &offset) {
        if (offset < 0)
            return;
        if (size <= 0 || offset > size - 12 || offset % 4) {
            offset = -1;
            return;
        }
        for (int k = 0; k < 3; k++)
            myAttribList->append(offset + 4 * k);
    };
    add(myCdOffset);
    if (shaded && closed)
        add(myUvOffset);
    else
        myUvOffset = -1;
    return myAttribList->entries() > 0 ? size : 0;
}

int
GU_CurveCache::evaluateRange(const GEO_Curve &curve, int w0, int w1, int L, size_t start)
{
    myLastSpans = spansBetween(curve, w0, w1);
    GB_AttributeData *values = myAttribs.blockSize() > 0 ? myAttribs.blocks() : nullptr;
    // The buffers hold (L + 1) samples for each knot index of the valid
    // range and one more, which bounds what the curve's sampling writes
    // from any start this cache derives.
    if (!values)
        return curve.evaluateSamples(w0, w1, L, myPositions.data() + start);
    return curve.evaluateSamplesWithAttributes(w0, w1, L, myPositions.data() + start,
                                               values + start, *myAttribList);
}

int
GU_CurveCache::update(GU_DisplayCacheParms &parms)
{
    const GEO_Curve *curve = dynamic_cast<const GEO_Curve *>(parms.primitive);
    if (!curve || !curve->getBasis())
        return 0;
    int first, last;
    curve->getBasis()->getValidInterval(first, last);
    int lod = parms.lod > 0 ? int(std::min(parms.lod, float(theMaxLod))) : 0;
    int closed = curve->isClosed();
    int shaded = parms.mode == 1;

    UT_PerfMonitor *perf = UTgetPerfMonitor();
    bool timed = perf && (perf->getFlags() & 0x401) == 0x401;
    if (timed)
        perf->startEvent("gu", "curve cache", "", 0);

    // Attributes: vertex colour or texture when there are any, else point.
    const GU_DisplayAttribOffsets *o = parms.offsets;
    int cls = -1, cd = -1, uv = -1;
    if (o) {
        if (o->vertexCd >= 0 || o->vertexUv >= 0) {
            cls = 1;
            cd = o->vertexCd;
            uv = o->vertexUv;
        } else {
            cls = 0;
            cd = o->pointCd;
            uv = o->pointUv;
        }
    }
    if (cls != myAttribClass) {
        myAttribClass = cls;
        myCdOffset = myUvOffset = -1;
        markDirty();
    }
    if (cd >= 0 && cd != myCdOffset) {
        myCdOffset = cd;
        markDirty();
    } else if (cd < 0) {
        myCdOffset = -1;
    }
    // Texture coordinates only matter for the filled form of closed curves:
    // an open curve forgets them, a closed one drawn filled takes them when
    // not yet cached. A closed curve drawn as wire keeps what it cached, so
    // that filling it again needs no evaluation; they are forgotten only
    // when it is evaluated as wire.
    if (!closed || uv < 0) {
        myUvOffset = -1;
    } else if (shaded && uv != myUvOffset) {
        myUvOffset = uv;
        markDirty();
    }

    int modeChanged = parms.mode != myMode;
    int transformed = 0;
    if (!(myFlags & GU_CACHE_INVALID) && float(lod) == myLod) {
        if ((myFlags & GU_CACHE_TRANSLATE) && !(myFlags & GU_CACHE_XFORM)) {
            for (int i = 0; i < mySampleCount; i++) {
                myPositions[size_t(i)][0] += myTranslate.x();
                myPositions[size_t(i)][1] += myTranslate.y();
                myPositions[size_t(i)][2] += myTranslate.z();
            }
        } else if (myFlags & GU_CACHE_XFORM) {
            if (myFlags & GU_CACHE_APPLY)
                applyPending();
            else
                for (int i = 0; i < mySampleCount; i++)
                    GUxformPoint(myPositions[size_t(i)].data(), myXform);
            transformed = 1;
        }
        myFlags &= ~unsigned(GU_CACHE_XFORM | GU_CACHE_TRANSLATE | GU_CACHE_APPLY);
    } else if (float(lod) != myLod) {
        markDirty();
    }
    myLod = float(lod);

    if (isDirty()) {
        myMode = parms.mode;
        int attribSize = listAttributes(*curve, shaded, closed);
        size_t want = size_t(lod + 1) * size_t(std::max(last, 0) + 1) + 1;
        int full = (myFlags & GU_CACHE_INVALID) != 0;
        // A changed range is evaluated alone only into buffers laid out as
        // before: the same sample count, and blocks of the same size.
        if (!full && (myPositions.size() < want || mySampleCount == 0 ||
                      attribSize != std::max(0, myAttribs.blockSize()) ||
                      (attribSize > 0 && myAttribs.entries() < want)))
            full = 1;
        // Nothing to draw, far too much, or more than the memory budget
        // leaves: no samples (nothing is drawn rather than the process
        // running out of memory) until the curve or the request changes.
        const double bytes =
            double(want) * (sizeof(UT_Vector4) + double(std::max(0, attribSize)));
        // The reason samples were refused is kept for the drawer to say.
        mySampleRefusal.clear();
        if (last >= first && want > theMaxSamples)
            mySampleRefusal = "Spline curve: " + std::to_string(want) +
                              " samples are more than a curve may have (" +
                              std::to_string(theMaxSamples) + ").";
        else if (last >= first && !holdSamples(bytes))
            mySampleRefusal = "Spline curve: " + sampleRefusal(bytes);
        if (last < first || !mySampleRefusal.empty()) {
            myPositions = std::vector<UT_Vector4>();
            myAttribs.clear();
            releaseSamples();
            mySampleCount = 0;
            myLastSpans = 0;
        } else {
            if (myPositions.size() < want)
                myPositions.resize(want, UT_Vector4(0, 0, 0, 1));
            if (attribSize > 0 && (full || myAttribs.entries() < want) &&
                !myAttribs.resize(want, attribSize))
                attribSize = 0;
            if (attribSize <= 0) {
                myAttribs.clear();
                myAttribList->clear();
                myCdOffset = myUvOffset = -1;
            }
            int w0 = first, w1 = last;
            if (!full) {
                w0 = std::max(first, std::min(myWindow[0], last));
                w1 = std::max(w0, std::min(myWindow[1], last));
            }
            myWindow[0] = w0;
            myWindow[1] = w1;
            myFirstSpan = spansBetween(*curve, first, w0);
            size_t start = size_t(lod + 1) * size_t(myFirstSpan);
            int n = -1;
            if (full || w0 < w1)
                n = evaluateRange(*curve, w0, w1, lod, start);
            else
                myLastSpans = 0;
            if (n >= 0) {
                if (w1 >= last)
                    mySampleCount = int(start) + n;
                myEvaluations++;
            }
        }
        if (shaded && closed)
            buildFacePieces(parms.maxSides, parms.convexScratch, parms.interrupt);
        else
            myPieces.clear();
        myNormalValid = nullptr;
        myFlags &= ~0x1fu;
    } else if ((modeChanged || myPiecesPending) && shaded && closed) {
        buildFacePieces(parms.maxSides, parms.convexScratch, parms.interrupt);
        myMode = parms.mode;
    } else if (modeChanged) {
        myMode = parms.mode;
    }

    if (myMode == 1) {
        if (!myNormal)
            myNormal.reset(new UT_Vector3(0, 0, 0));
        if (!myNormalValid || transformed)
            *myNormal = curve->computeNormal();
        myNormalValid = myNormal.get();
    }
    if (timed)
        perf->stopEvent(1);
    return 0;
}

// ---------------------------------------------------------------------------

GU_PolyCache::GU_PolyCache() : myLod(-1) {}

GU_PolyCache::~GU_PolyCache() {}

void
GU_PolyCache::resetTransform()
{
    myPieces.clear();
    GU_DisplayCache::resetTransform();
}

int
GU_PolyCache::update(GU_DisplayCacheParms &parms)
{
    if (!isDirty())
        return 0;
    const GEO_Face *face = dynamic_cast<const GEO_Face *>(parms.primitive);
    myPieces.clear();
    if (face) {
        int n = face->getVertexCount();
        if (n >= GU_PIECE_END && !face->isClosed()) {
            myPieces.setTooBig();
        } else if (face->isClosed() && n > 3) {
            int axes[2];
            dropAxis(face->computeNormal(), axes);
            auto conv = makeConvexer(
                n,
                [face](int i) -> const float * {
                    static const float zero[4] = {0, 0, 0, 1};
                    const GEO_Point *pt = face->getVertex(unsigned(i)).getPt();
                    return pt ? pt->getPos().data() : zero;
                },
                axes, myPieces);
            int maxSides = std::max(3, parms.maxSides);
            if (n >= GU_PIECE_END) {
                if (!myPieces.splitWide(conv, maxSides, parms.convexScratch, parms.interrupt,
                                        "Polygon"))
                    return 0;
            } else if ((UT_Convexer::needsConvexingBeyondRounding(conv, parms.convexScratch) ||
                        n > maxSides) &&
                !myPieces.split(conv, maxSides, parms.convexScratch, parms.interrupt,
                                "Polygon"))
                return 0;
        }
    }
    myFlags &= ~0x1fu;
    return 0;
}
