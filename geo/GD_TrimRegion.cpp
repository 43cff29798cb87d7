#include "geo/GD_TrimRegion.h"
#include "geo/GB_Read.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimPiece.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

GD_TrimLoop *
GD_TrimCurveRef::makeLoop() const
{
    return prim ? prim->makeTrimLoop(u0, u1) : nullptr;
}

namespace {

// At least the pieces a reference's loop has: one per edge or span of the
// curve, which has no more of them than vertices (a closed polygon of one
// vertex has its closing edge).
size_t gdRefPieceBound(const GD_TrimCurveRef &r)
{
    return r.prim ? size_t(std::max(r.prim->getVertexCount(), 1)) : 0;
}

} // namespace

size_t
GD_TrimRegion::pieceBound() const
{
    size_t n = 0;
    for (const GD_TrimCurveRef &r : myCurves)
        n += gdRefPieceBound(r);
    return n;
}

GD_TrimRegion::GD_TrimRegion(int natural)
    : myFlags(REGION_DIRTY | (natural ? unsigned(REGION_NATURAL) : 0u))
{
}

GD_TrimRegion::~GD_TrimRegion() {}

void
GD_TrimRegion::invalidate()
{
    myLoop.reset();
    myFlags |= REGION_DIRTY;
}

void
GD_TrimRegion::clear()
{
    invalidate();
    myCurves.clear();
}

int
GD_TrimRegion::load(GD_Detail &d, std::istream &is, int binary)
{
    clear();
    int natural = 0, count = 0;
    if (binary) {
        int32_t nat, n;
        if (!GBreadI32(is, nat) || !GBreadI32(is, n))
            return -1;
        natural = nat != 0;
        count = n;
    } else {
        std::string word;
        if (!GBreadWord(is, word, 63) || word != "TrimRegion")
            return -1;
        int c = GBskipSpace(is);
        if (c == 'n') {
            if (!GBreadWord(is, word, 63) || word != "natural")
                return -1;
            natural = 1;
        }
        if (!GBreadInt(is, count))
            return -1;
    }
    // Every record takes at least 6 bytes of text (three numbers and their
    // separators) or 12 of binary.
    if (count < 0 || count > GB_Detail::theMaxElements || !GBcanHold(is, count, binary ? 12 : 6))
        return -1;
    if (natural)
        myFlags |= REGION_NATURAL;
    else
        myFlags &= ~unsigned(REGION_NATURAL);
    const int nprims = int(d.numPrimitives());
    for (int i = 0; i < count; i++) {
        int index;
        float u0, u1;
        if (binary) {
            int32_t idx;
            if (!GBreadI32(is, idx) || !GBreadF32(is, u0) || !GBreadF32(is, u1))
                return -1;
            index = idx;
        } else if (!GBreadInt(is, index) || !GBreadFloat(is, u0) || !GBreadFloat(is, u1)) {
            return -1;
        }
        if (index < 0 || index >= nprims || !std::isfinite(u0) || !std::isfinite(u1))
            return -1;
        GD_Primitive *p = d.primitive(unsigned(index));
        if (!(p->getTypeId() & GD_PRIMALL))
            return -1;
        myCurves.push_back({p, u0, u1});
    }
    return 0;
}

int
GD_TrimRegion::copy(GD_Detail &dst, const GD_TrimRegion &src, int primitiveOffset)
{
    clear();
    myFlags = (myFlags & ~unsigned(REGION_NATURAL)) | (src.myFlags & REGION_NATURAL);
    for (const GD_TrimCurveRef &r : src.myCurves) {
        GD_Primitive *p = dst.primitive(unsigned(r.prim->getNum() + primitiveOffset));
        if (p)
            myCurves.push_back({p, r.u0, r.u1});
    }
    return 0;
}

void
GD_TrimRegion::reverse()
{
    std::reverse(myCurves.begin(), myCurves.end());
    for (GD_TrimCurveRef &r : myCurves)
        r.reverse();
    invalidate();
}

int
GD_TrimRegion::usesCurve(const GD_Primitive *prim) const
{
    for (const GD_TrimCurveRef &r : myCurves)
        if (r.prim == prim)
            return 1;
    return 0;
}

int
GD_TrimRegion::countCurvesInGroup(const GB_PrimitiveGroup &grp, int countAll) const
{
    int n = 0;
    for (const GD_TrimCurveRef &r : myCurves)
        if (grp.contains(r.prim)) {
            if (!countAll)
                return 1;
            n++;
        }
    return n;
}

void
GD_TrimRegion::addCurvesToGroup(GB_PrimitiveGroup *grp) const
{
    if (!grp)
        return;
    for (const GD_TrimCurveRef &r : myCurves)
        grp->add(r.prim, 0);
}

int
GD_TrimRegion::removeCurve(const GD_Primitive *prim)
{
    size_t before = myCurves.size();
    myCurves.erase(std::remove_if(myCurves.begin(), myCurves.end(),
                                  [prim](const GD_TrimCurveRef &r) { return r.prim == prim; }),
                   myCurves.end());
    int removed = int(before - myCurves.size());
    if (removed)
        myFlags |= REGION_DIRTY;
    return removed;
}

int
GD_TrimRegion::removeCurvesInGroup(const GB_PrimitiveGroup &grp)
{
    size_t before = myCurves.size();
    myCurves.erase(std::remove_if(myCurves.begin(), myCurves.end(),
                                  [&grp](const GD_TrimCurveRef &r) { return grp.contains(r.prim); }),
                   myCurves.end());
    int removed = int(before - myCurves.size());
    if (removed)
        myFlags |= REGION_DIRTY;
    return removed;
}

void
GD_TrimRegion::appendCurve(GD_Primitive *prim, float u0, float u1)
{
    myCurves.push_back({prim, u0, u1});
    invalidate();
}

namespace {

// The pieces of the loop a region is joining, in chain order, with a
// uniform grid of their boxes: the crossing check of each new curve looks
// only at the joined pieces whose boxes its pieces' boxes meet, so that a
// region of many references does not test every new curve against every
// piece joined before it. The chain only grows at its end and is only cut
// back from a piece on, so a piece's position in it is its chain order.
class GdJoinIndex {
public:
    // ext: the union of the finite boxes of every curve to be joined
    // (xmin, xmax, ymin, ymax); cellW, cellH: a typical such box's size
    // (the medians), which the cells take when the grid stays within some
    // cells per piece.
    GdJoinIndex(const float ext[4], size_t pieces, float cellW, float cellH, float tol,
                long long *sharedWork)
    {
        if (sharedWork)
            myWork = sharedWork;
        myX0 = ext[0] - tol;
        myY0 = ext[2] - tol;
        const double w = double(ext[1]) - ext[0] + 2.0 * tol;
        const double h = double(ext[3]) - ext[2] + 2.0 * tol;
        const double most = double(theMaxCellsPerAxis);
        double cw = std::max({double(cellW), w / most, 1e-30});
        double ch = std::max({double(cellH), h / most, 1e-30});
        const double budget = 4.0 * double(pieces) + 16.0;
        const double cells = std::ceil(w / cw) * std::ceil(h / ch);
        if (cells > budget) {
            const double grow = std::sqrt(cells / budget);
            cw *= grow;
            ch *= grow;
        }
        myCellsX = int(std::min(most, std::max(1.0, std::ceil(w / cw))));
        myCellsY = int(std::min(most, std::max(1.0, std::ceil(h / ch))));
        while (double(myCellsX) * myCellsY > budget * 2 && (myCellsX > 1 || myCellsY > 1)) {
            myCellsX = std::max(1, myCellsX / 2);
            myCellsY = std::max(1, myCellsY / 2);
        }
        myInvW = w > 0 && std::isfinite(w) ? float(myCellsX / w) : 0.0f;
        myInvH = h > 0 && std::isfinite(h) ? float(myCellsY / h) : 0.0f;
        myGrid.resize(size_t(myCellsX) * size_t(myCellsY));
        myEntryCap = (pieces + 16) * theEntriesPerPiece;
    }

    GdJoinIndex(const GdJoinIndex &) = delete;
    GdJoinIndex &operator=(const GdJoinIndex &) = delete;

    size_t size() const { return myChain.size(); }
    GD_TrimPiece *piece(size_t pos) const { return myChain[pos]; }
    // The chain up to and including pos.
    const GD_TrimPrefix &prefix(size_t pos) const { return myPrefix[pos]; }

    // Appends the chain from p on; start: the loop's start parameter.
    void addFrom(GD_TrimPiece *p, float start)
    {
        for (; p; p = p->next) {
            myChain.push_back(p);
            myPrefix.emplace_back();
            const size_t pos = myChain.size() - 1;
            setPrefix(pos);
            const GD_TrimPiece *prev = pos ? myChain[pos - 1] : nullptr;
            myPrefix[pos].numbered = prev ? myPrefix[pos - 1].numbered && p->u0 == prev->u0 + prev->length
                                          : p->u0 == start;
            insert(pos);
        }
    }
    // The last piece has a new box.
    void moved()
    {
        setPrefix(myChain.size() - 1);
        insert(myChain.size() - 1);
    }
    // Drops the pieces from pos on.
    void truncate(size_t pos)
    {
        myChain.resize(pos);
        myPrefix.resize(pos);
        while (!myWide.empty() && myWide.back() >= pos)
            myWide.pop_back();
    }
    // Every piece's u0 follows the one before's (the loop was numbered again).
    void numbered()
    {
        for (GD_TrimPrefix &p : myPrefix)
            p.numbered = true;
    }

    // The first joined piece (in chain order) that other's pieces cross,
    // and the first of other's it crosses: what a walk over every pair
    // finds. hits holds that pair's hits. 0 when they do not cross, and
    // from the search that passes the work budget on, for every search:
    // the rest of the region's curves are then joined without looking for
    // crossings.
    int find(const GD_TrimLoop &other, float tol, size_t &posA, GD_TrimPiece *&pb,
             GD_TrimHitArray &hits)
    {
        if (*myWork > theMaxWork)
            return 0;
        // Each joined piece is a candidate once, however many of other's
        // pieces meet it: the list never holds more entries than the
        // chain, where one entry per meeting pair would grow with the
        // product of the two curves' piece counts.
        myCandidates.clear();
        if (myMarks.size() < myChain.size())
            myMarks.resize(myChain.size(), 0);
        auto take = [this](size_t pos) {
            if (pos < myChain.size() && !myMarks[pos]) {
                myMarks[pos] = 1;
                myCandidates.push_back(pos);
            }
        };
        auto found = [this](int answer) {
            for (size_t pos : myCandidates)
                myMarks[pos] = 0;
            return answer;
        };
        *myWork += (long long)myWide.size();
        for (size_t pos : myWide)
            take(pos);
        for (const GD_TrimPiece *b = other.first; b; b = b->next) {
            if (myCandidates.size() >= myChain.size())
                break;
            if (++*myWork > theMaxWork)
                return found(0);
            int c[4];
            if (!cellRange(b->box, tol, c)) {
                // A box the grid cannot place: every joined piece is a candidate.
                *myWork += (long long)myChain.size();
                for (size_t i = 0; i < myChain.size(); i++)
                    take(i);
                break;
            }
            for (int y = c[2]; y <= c[3]; y++)
                for (int x = c[0]; x <= c[1]; x++) {
                    const std::vector<Entry> &cell =
                        myGrid[size_t(y) * size_t(myCellsX) + size_t(x)];
                    *myWork += 1 + (long long)cell.size();
                    if (*myWork > theMaxWork)
                        return found(0);
                    for (const Entry &e : cell)
                        if (e.pos < myChain.size() && myChain[e.pos] == e.piece &&
                            e.piece->boxesMeet(*b, tol))
                            take(e.pos);
                }
        }
        std::sort(myCandidates.begin(), myCandidates.end());
        // A piece whose box meets none of other's cannot cross them.
        for (size_t pos : myCandidates) {
            if (pos >= myChain.size())
                continue;
            const GD_TrimPiece *a = myChain[pos];
            for (GD_TrimPiece *b = other.first; b; b = b->next) {
                // A pair whose boxes meet, not both straight, is split and
                // solved as far as the pieces' crossing search goes: it
                // costs as much as thousands of the looks above.
                *myWork += a->boxesMeet(*b, tol) && (a->numPoints() > 2 || b->numPoints() > 2)
                              ? theCurvedPairWork
                              : 1;
                if (*myWork > theMaxWork)
                    return found(0);
                hits.clear();
                if (a->intersect(*b, hits, tol) > 0) {
                    posA = pos;
                    pb = b;
                    return found(1);
                }
            }
        }
        return found(0);
    }

private:
    struct Entry {
        size_t pos;
        const GD_TrimPiece *piece;
    };
    // Boxes over more cells than this are kept apart and tried every time,
    // as are all boxes once the grid holds theEntriesPerPiece entries for
    // every piece there was to begin with: a region of huge pieces cannot
    // make the grid hold more than that.
    static constexpr long long theMaxCellsPerPiece = 64;
    static constexpr size_t theEntriesPerPiece = 16;
    static constexpr int theMaxCellsPerAxis = 1 << 16;
    // The cells, grid entries, candidates and piece pairs the searches of
    // one region (or of the regions sharing a count) may look at: curves whose pieces' boxes meet by the
    // thousands (a synth's) would otherwise take time that grows with the
    // product of their piece counts. A region of ordinary curves looks at a
    // tiny part of it.
    static constexpr long long theMaxWork = 1LL << 24;
    // What one pair of pieces whose boxes meet costs when one of them is
    // curved: the crossing search splits both down to a thousand pairs of
    // parts and solves each pair that still meets, about as long as 16000
    // of the looks counted one each (two nearly coincident cubic spans:
    // some 200 microseconds).
    static constexpr long long theCurvedPairWork = 1LL << 14;

    // The cells box (grown by tol) covers, clamped to the grid; false for
    // a box that is not finite.
    bool cellRange(const float box[4], float tol, int c[4]) const
    {
        for (int k = 0; k < 4; k++)
            if (!std::isfinite(box[k]))
                return false;
        auto cell = [](float v, float o, float inv, int n) {
            const float f = (v - o) * inv;
            if (!(f > 0))
                return 0;
            if (f >= float(n - 1))
                return n - 1;
            return int(f);
        };
        c[0] = cell(box[0] - tol, myX0, myInvW, myCellsX);
        c[1] = cell(box[1] + tol, myX0, myInvW, myCellsX);
        c[2] = cell(box[2] - tol, myY0, myInvH, myCellsY);
        c[3] = cell(box[3] + tol, myY0, myInvH, myCellsY);
        return true;
    }

    // The prefix box at pos, folded from the one before as a loop's box is.
    void setPrefix(size_t pos)
    {
        const float *box = myChain[pos]->box;
        float *b = myPrefix[pos].bounds;
        if (pos == 0) {
            std::copy(box, box + 4, b);
            return;
        }
        const float *a = myPrefix[pos - 1].bounds;
        b[0] = std::min(a[0], box[0]);
        b[1] = std::max(a[1], box[1]);
        b[2] = std::min(a[2], box[2]);
        b[3] = std::max(a[3], box[3]);
    }

    void insert(size_t pos)
    {
        const GD_TrimPiece *p = myChain[pos];
        int c[4];
        // Boxes are placed grown by nothing: queries grow theirs by tol.
        const long long cells =
            cellRange(p->box, 0.0f, c) ? (long long)(c[1] - c[0] + 1) * (c[3] - c[2] + 1) : -1;
        if (cells < 0 || cells > theMaxCellsPerPiece || myEntries + size_t(cells) > myEntryCap) {
            if (myWide.empty() || myWide.back() != pos)
                myWide.push_back(pos);
            return;
        }
        for (int y = c[2]; y <= c[3]; y++)
            for (int x = c[0]; x <= c[1]; x++)
                myGrid[size_t(y) * size_t(myCellsX) + size_t(x)].push_back({pos, p});
        myEntries += size_t(cells);
    }

    std::vector<GD_TrimPiece *> myChain;
    std::vector<GD_TrimPrefix> myPrefix;
    std::vector<std::vector<Entry>> myGrid;
    std::vector<size_t> myWide; // ascending positions
    std::vector<size_t> myCandidates;
    // 1 for the chain positions already in myCandidates while find
    // gathers them, 0 everywhere between finds.
    std::vector<unsigned char> myMarks;
    int myCellsX = 1, myCellsY = 1;
    size_t myEntries = 0, myEntryCap = 0;
    // What the searches have looked at (see theMaxWork): this index's own
    // count, or one its caller shares between several indexes.
    long long myOwnWork = 0;
    long long *myWork = &myOwnWork;
    float myX0 = 0, myY0 = 0, myInvW = 0, myInvH = 0;
};

} // namespace

GD_TrimLoop *
GD_TrimRegion::getLoops(const float box[4], float tol, int closeNow, long long *searchWork)
{
    int mode = (myFlags & REGION_CLOSE_MODE) ? 1 : 0;
    if (myLoop && !isDirty() && (closeNow ? 1 : 0) == mode)
        return myLoop.get();
    if (closeNow)
        myFlags |= REGION_CLOSE_MODE;
    else
        myFlags &= ~unsigned(REGION_CLOSE_MODE);
    myLoop.reset();

    // Every reference's loop up to the first closed one (which ends the
    // walk), for the extent of the crossing index, while the pieces they
    // may have stay within theMaxPieces.
    std::vector<std::unique_ptr<GD_TrimLoop>> made;
    made.reserve(myCurves.size());
    size_t bound = 0;
    float ext[4] = {0, 0, 0, 0};
    bool haveExt = false;
    size_t pieces = 0;
    std::vector<float> widths, heights;
    for (const GD_TrimCurveRef &r : myCurves) {
        bound += gdRefPieceBound(r);
        if (bound > theMaxPieces)
            break;
        made.emplace_back(r.makeLoop());
        const GD_TrimLoop *l = made.back().get();
        if (!l)
            continue;
        for (const GD_TrimPiece *p = l->first; p; p = p->next, pieces++) {
            if (!(std::isfinite(p->box[0]) && std::isfinite(p->box[1]) &&
                  std::isfinite(p->box[2]) && std::isfinite(p->box[3])))
                continue;
            widths.push_back(p->box[1] - p->box[0]);
            heights.push_back(p->box[3] - p->box[2]);
            if (!haveExt) {
                std::copy(p->box, p->box + 4, ext);
                haveExt = true;
            }
            ext[0] = std::min(ext[0], p->box[0]);
            ext[1] = std::max(ext[1], p->box[1]);
            ext[2] = std::min(ext[2], p->box[2]);
            ext[3] = std::max(ext[3], p->box[3]);
        }
        if (l->isClosed())
            break;
    }
    const float crossTol = 1e-4f;
    auto median = [](std::vector<float> &v) {
        if (v.empty())
            return 0.0f;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    GdJoinIndex index(ext, pieces, median(widths), median(heights), crossTol, searchWork);
    // The join at a crossing finds its pair through the index of the
    // accumulated loop's pieces, and the index learns where the chain was
    // cut and whether the pieces before the cut kept their numbering.
    struct IndexFinder : GD_TrimCrossingFinder {
        GdJoinIndex &index;
        GD_TrimHitArray hits;
        size_t posA = 0;
        GD_TrimPiece *prevA = nullptr;
        bool renumbered = false;
        explicit IndexFinder(GdJoinIndex &i) : index(i) {}
        GD_TrimHitArray *find(const GD_TrimLoop &, const GD_TrimLoop &other, float tol,
                              GD_TrimPiece *&pa, GD_TrimPiece *&before, GD_TrimPiece *&pb,
                              const GD_TrimPrefix *&prefix) override
        {
            if (!index.find(other, tol, posA, pb, hits))
                return nullptr;
            prevA = posA > 0 ? index.piece(posA - 1) : nullptr;
            prefix = prevA ? &index.prefix(posA - 1) : nullptr;
            renumbered = !prefix || !prefix->numbered;
            pa = index.piece(posA);
            before = prevA;
            return &hits;
        }
    } finder(index);

    GD_TrimLoop *acc = nullptr;
    GD_TrimLoop *result = nullptr;
    // The loop made by the last reference walked (null when it made none):
    // a loop that is only that curve is left open when its ends meet.
    const GD_TrimLoop *lastMade = nullptr;
    for (std::unique_ptr<GD_TrimLoop> &m : made) {
        GD_TrimLoop *l = m.release();
        lastMade = l;
        if (!l)
            continue;
        if (l->isClosed()) {
            delete acc;
            acc = nullptr;
            result = l;
            break;
        }
        if (!acc) {
            acc = l;
            index.addFrom(acc->first, acc->start);
            continue;
        }
        UT_Vector2 e, s;
        acc->endPoint(e);
        l->startPoint(s);
        float dx = e.x() - s.x(), dy = e.y() - s.y();
        GD_TrimPiece *lastBefore = acc->last;
        if (dx * dx + dy * dy <= tol * tol) {
            acc->append(l, 1, 1, 0);
            if (lastBefore) {
                index.moved();
                index.addFrom(lastBefore->next, acc->start);
            } else {
                index.addFrom(acc->first, acc->start);
            }
            continue;
        }
        if (acc->joinAtIntersection(l, 1, crossTol, &finder)) {
            index.truncate(finder.posA);
            if (finder.renumbered)
                index.numbered();
            index.addFrom(finder.prevA ? finder.prevA->next : acc->first, acc->start);
            continue;
        }
        acc->append(l, 0, 1, 1);
        index.addFrom(lastBefore ? lastBefore->next : acc->first, acc->start);
    }
    if (!result && acc) {
        result = acc;
        if (acc != lastMade && acc->isClosedWithin(1e-4f))
            acc->close(1);
    }
    if (result && !result->isClosed()) {
        if (!closeNow && isNatural()) {
            // The detail closes all open natural loops together.
        } else {
            GD_TrimLoop *c = result->closeAlongBoundary(box, tol, isNatural());
            if (c && c != result) {
                delete result;
                result = c;
            }
            if (!result->isClosed())
                result->close(1);
        }
    }
    myLoop.reset(result);
    myFlags &= ~unsigned(REGION_DIRTY);
    return result;
}
