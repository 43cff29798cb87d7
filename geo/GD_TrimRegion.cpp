#include "geo/GD_TrimRegion.h"
#include "geo/GB_Read.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"

#include <algorithm>
#include <cmath>
#include <string>

GD_TrimLoop *
GD_TrimCurveRef::makeLoop() const
{
    return prim ? prim->makeTrimLoop(u0, u1) : nullptr;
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

GD_TrimLoop *
GD_TrimRegion::getLoops(const float box[4], float tol, int closeNow)
{
    int mode = (myFlags & REGION_CLOSE_MODE) ? 1 : 0;
    if (myLoop && !isDirty() && (closeNow ? 1 : 0) == mode)
        return myLoop.get();
    if (closeNow)
        myFlags |= REGION_CLOSE_MODE;
    else
        myFlags &= ~unsigned(REGION_CLOSE_MODE);
    myLoop.reset();

    GD_TrimLoop *acc = nullptr;
    GD_TrimLoop *result = nullptr;
    // The loop made by the last reference walked (null when it made none):
    // a loop that is only that curve is left open when its ends meet.
    const GD_TrimLoop *lastMade = nullptr;
    for (const GD_TrimCurveRef &r : myCurves) {
        GD_TrimLoop *l = r.makeLoop();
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
            continue;
        }
        UT_Vector2 e, s;
        acc->endPoint(e);
        l->startPoint(s);
        float dx = e.x() - s.x(), dy = e.y() - s.y();
        if (dx * dx + dy * dy <= tol * tol)
            acc->append(l, 1, 1, 0);
        else if (!acc->joinAtIntersection(l, 1, 1e-4f))
            acc->append(l, 0, 1, 1);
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
