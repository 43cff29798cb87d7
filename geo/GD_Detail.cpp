#include "geo/GD_Detail.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GB_Read.h"
#include "geo/GD_Curve.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Vector2.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <string>
#include <vector>

GD_Detail::GD_Detail() : GB_Detail(new GD_PointList, new GD_PrimList) {}

GD_Detail::~GD_Detail()
{
    myRegions.clear();
    GB_Detail::clear();
}

void
GD_Detail::clear()
{
    // The trim level is not content of the lists: it stays until a block
    // is read or a detail is merged in.
    myRegions.clear();
    GB_Detail::clear();
}

// ---------------------------------------------------------------------------
// Elements

GD_Primitive *
GD_Detail::newPrimitive(unsigned type)
{
    switch (type) {
    case GD_PRIMPOLY:
        return new GD_PrimPoly(this);
    case GD_PRIMNURBCURVE:
        return GDnewNURBCurve(this);
    case GD_PRIMBEZCURVE:
        return GDnewBezierCurve(this);
    default:
        return nullptr;
    }
}

GB_Primitive *
GD_Detail::appendPrimitive(unsigned type)
{
    return appendPrimitive(type, nullptr);
}

GD_Primitive *
GD_Detail::appendPrimitive(unsigned type, GD_Primitive *before)
{
    return appendPrimitive(newPrimitive(type), before);
}

GD_Primitive *
GD_Detail::appendPrimitive(GD_Primitive *prim, GD_Primitive *before)
{
    if (!prim)
        return nullptr;
    prim->sizeMask(unsigned(primitiveGroups().maskWordCount()), 0);
    return static_cast<GD_Primitive *>(insertPrimitive(prim, before, 1));
}

GD_Point *
GD_Detail::appendPoint(GD_Point *before)
{
    auto *p = new GD_Point;
    insertPoint(p, before);
    return p;
}

GD_Point *
GD_Detail::appendPoint(const UT_Vector3 &pos, GD_Point *before)
{
    GD_Point *p = appendPoint(before);
    p->setPos(pos);
    return p;
}

int
GD_Detail::getPointBBox(UT_BoundingBox *box, const GB_PointGroup *grp) const
{
    int any = 0;
    for (unsigned i = 0; i < numPoints(); i++) {
        GD_Point *p = point(i);
        if (grp && !grp->contains(p))
            continue;
        if (!any)
            box->initBounds(p->pos());
        else
            box->enlargeBounds(p->pos());
        any = 1;
    }
    if (!any)
        box->initBounds(0, 0, 0);
    return any;
}

int
GD_Detail::getPointBoundingSphere(UT_BoundingSphere &s, const GB_PointGroup *grp,
                                  int refine) const
{
    // Refining collects the points for one fit at the end.
    s.reset(refine);
    for (unsigned i = 0; i < numPoints(); i++) {
        GD_Point *p = point(i);
        if (!grp || grp->contains(p))
            s.addPoint(p->pos());
    }
    if (refine)
        s.fit();
    return s.radius >= 0;
}

// ---------------------------------------------------------------------------
// Deleting primitives keeps the regions consistent

void
GD_Detail::forgetPrimitive(const GB_Primitive *prim)
{
    for (unsigned i = unsigned(myRegions.size()); i-- > 0;) {
        GD_TrimRegion *r = myRegions[i].get();
        if (r->removeCurve(static_cast<const GD_Primitive *>(prim)) && !r->numCurves())
            removeRegionAt(i);
    }
}

void
GD_Detail::deletePrimitive(unsigned index, int andPoints)
{
    if (index >= numPrimitives())
        return;
    forgetPrimitive(basePrimitive(index));
    GB_Detail::deletePrimitive(index, andPoints);
}

void
GD_Detail::deletePrimitive(GB_Primitive *prim, int andPoints)
{
    if (prim)
        deletePrimitive(unsigned(prim->getNum()), andPoints);
}

void
GD_Detail::deletePrimitives(const GB_PrimitiveGroup &grp, int andPoints)
{
    for (unsigned i = unsigned(myRegions.size()); i-- > 0;) {
        GD_TrimRegion *r = myRegions[i].get();
        if (r->removeCurvesInGroup(grp) && !r->numCurves())
            removeRegionAt(i);
    }
    GB_Detail::deletePrimitives(grp, andPoints);
}

// ---------------------------------------------------------------------------
// Regions

void
GD_Detail::renumberRegions(unsigned from)
{
    for (unsigned i = from; i < myRegions.size(); i++)
        myRegions[i]->setIndex(int(i));
}

void
GD_Detail::removeRegionAt(unsigned index)
{
    if (index >= myRegions.size())
        return;
    myRegions.erase(myRegions.begin() + index);
    renumberRegions(index);
}

GD_TrimRegion *
GD_Detail::newTrimRegion(int natural)
{
    myRegions.emplace_back(new GD_TrimRegion(natural));
    myRegions.back()->setIndex(int(myRegions.size()) - 1);
    return myRegions.back().get();
}

void
GD_Detail::deleteTrimRegion(GD_TrimRegion *region)
{
    for (unsigned i = 0; i < myRegions.size(); i++)
        if (myRegions[i].get() == region) {
            removeRegionAt(i);
            return;
        }
}

void
GD_Detail::deleteTrimRegion(unsigned index)
{
    removeRegionAt(index);
}

void
GD_Detail::deleteTrimRegions(int deleteCurves)
{
    GB_PrimitiveGroup *grp = nullptr;
    if (deleteCurves) {
        grp = static_cast<GB_PrimitiveGroup *>(primitiveGroups().newWorkingGroup("_gd_delgroup_", 1));
        for (auto &r : myRegions)
            r->addCurvesToGroup(grp);
    }
    myRegions.clear();
    if (grp) {
        GB_Detail::deletePrimitives(*grp, 1);
        destroyPrimitiveGroup(grp);
    }
}

int
GD_Detail::loadTrimRegions(int n, std::istream &is, int binary)
{
    if (n < 1)
        return 0;
    // A region that fails stays with the records read before the fault;
    // each of them names a primitive of this detail.
    for (int i = 0; i < n; i++)
        if (newTrimRegion(0)->load(*this, is, binary) < 0)
            return -1;
    return 0;
}

int
GD_Detail::countPrimitives(int *insideCount) const
{
    int n = 0, inside = 0;
    for (GD_Primitive *p = prims().head(GD_PRIMALL); p; p = prims().next(p, GD_PRIMALL)) {
        n++;
        if (insideCount && p->classifyInDomain() != 0)
            inside++;
    }
    if (insideCount)
        *insideCount = inside;
    return n;
}

int
GD_Detail::hasValidTrimLoops() const
{
    for (size_t i = myRegions.size(); i-- > 0;)
        if (myRegions[i]->hasLoop() && !myRegions[i]->isDirty())
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The stored block

namespace {

// A whole decimal integer word.
bool gdParseInt(const std::string &w, int &v)
{
    if (w.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    long x = std::strtol(w.c_str(), &end, 10);
    if (*end || errno || x < -2147483647L - 1 || x > 2147483647L)
        return false;
    v = int(x);
    return true;
}

// The header lines are read whole: a line longer than this fails the load
// rather than being read on as the next record.
const size_t theGdMaxLine = 8190;

// One header line: keyword count pairs, each keyword exact.
bool gdReadHeaderLine(std::istream &is, const char *const *keys, int n, int *values)
{
    std::string line;
    if (GBskipSpace(is) == EOF || !GBreadLine(is, line, theGdMaxLine))
        return false;
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && GBisSpace((unsigned char)line[i]))
            i++;
        size_t j = i;
        while (j < line.size() && !GBisSpace((unsigned char)line[j]))
            j++;
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j;
    }
    if (int(words.size()) != 2 * n)
        return false;
    for (int k = 0; k < n; k++)
        if (words[size_t(2 * k)] != keys[k] || !gdParseInt(words[size_t(2 * k + 1)], values[k]))
            return false;
    return true;
}

} // namespace

int
GD_Detail::load(std::istream &is, int binary)
{
    const int level = myTrimLevel;
    clear();
    if (loadBlock(is, binary) < 0) {
        // Nothing half-read stays, the block's trim level included: a
        // surface never keeps partial trims.
        clear();
        myTrimLevel = level;
        return -1;
    }
    return 0;
}

int
GD_Detail::loadBlock(std::istream &is, int binary)
{
    int h[6];
    if (binary) {
        int32_t v[6];
        if (!GBreadI32s(is, v, 6))
            return -1;
        for (int i = 0; i < 6; i++)
            h[i] = v[i];
    } else {
        static const char *const l1[] = {"NPoints", "NPrims", "NLoops"};
        static const char *const l2[] = {"NPointGroups", "NPrimGroups"};
        static const char *const l3[] = {"TrimLevel"};
        if (!gdReadHeaderLine(is, l1, 3, h) || !gdReadHeaderLine(is, l2, 2, h + 3) ||
            !gdReadHeaderLine(is, l3, 1, h + 5))
            return -1;
    }
    const int npoints = h[0], nprims = h[1], nregions = h[2];
    if (npoints < 0 || nprims < 0 || npoints > theMaxElements || nprims > theMaxElements)
        return -1;
    // The level offsets the nesting depth of every loop: beyond any count
    // of loops it means nothing, and the depths it is taken from overflow.
    if (h[5] < -theMaxElements || h[5] > theMaxElements)
        return -1;
    myTrimLevel = h[5];
    // A point takes at least 6 bytes of text (three numbers and a
    // separator, which the last one may leave out when it ends the block)
    // or 12 of binary: a count the block cannot hold fails before anything
    // is made.
    if (binary ? !GBcanHold(is, npoints, 12) : int64_t(npoints) > (GBbytesLeft(is) + 1) / 6)
        return -1;
    for (int i = 0; i < npoints; i++)
        if (appendPoint()->load(is, binary) < 0)
            return -1;
    if (loadPrimitives(nprims, is, binary) < 0)
        return -1;
    if (nregions > theMaxElements || (nregions > 0 && !GBcanHold(is, nregions, binary ? 8 : 12)))
        return -1;
    if (loadTrimRegions(nregions, is, binary) < 0)
        return -1;
    if (loadGroups(is, h[3], h[4], binary) < 0)
        return -1;
    return is.bad() ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Merging

namespace {

// Each source group's members, renumbered by offset, join the group of the
// same name here (made with the source's internal flag when there is none).
// The group keeps an ordered member list exactly when the source's has one,
// and the members are added in the source's member order.
// The destination's working group (skip) is never merged into: a source
// group of the same name gets a group of its own.
void gdMergeGroups(const GB_GroupList &srcGroups, const GB_ElementList &srcList,
                   GB_GroupList &dstGroups, const GB_ElementList &dstList, int offset,
                   const GB_Group *skip = nullptr)
{
    for (GB_Group *g = srcGroups.head(); g; g = GB_GroupList::following(g)) {
        GB_Group *dst = dstGroups.find(g->getName(), skip);
        if (!dst)
            dst = dstGroups.newGroupLookedUp(g->getName(), g->isInternal(), nullptr);
        const int ordered = g->isOrdered();
        dst->setOrdered(ordered);
        for (GB_Element *e = srcList.head(g); e; e = srcList.next(e, g))
            if (GB_Element *d = dstList.entry(unsigned(e->getNum() + offset)))
                dst->add(d, ordered);
    }
}

} // namespace

void
GD_Detail::mergePoints(const GD_Detail &src)
{
    const int base = int(numPoints());
    for (unsigned i = 0; i < src.numPoints(); i++)
        appendPoint(src.point(i)->pos());
    gdMergeGroups(src.pointGroups(), src.pointList(), pointGroups(), pointList(), base);
}

void
GD_Detail::merge(const GD_Detail &src, int dropOutside)
{
    if (&src == this)
        return;
    const int pointBase = int(numPoints());
    const int primBase = int(numPrimitives());
    const unsigned regionBase = unsigned(myRegions.size());
    (void)pointBase;
    myTrimLevel = src.myTrimLevel;
    mergePoints(src);
    // A working group of its own, held by pointer (a group of the same name
    // in either detail is neither used nor emptied); it is destroyed again
    // at the end of the merge, once its primitives are deleted.
    GB_Group *invisible = nullptr;
    if (dropOutside && src.numPrimitives())
        invisible = primitiveGroups().newWorkingGroup("__gd_invisible_prims__", 1);
    for (unsigned i = 0; i < src.numPrimitives(); i++) {
        const GD_Primitive *sp = src.primitive(i);
        GD_Primitive *p = appendPrimitive(sp->getTypeId(), nullptr);
        if (!p)
            continue;
        p->copyFrom(*sp, pointBase);
        if (invisible && p->classifyInDomain() == 0)
            invisible->add(p, 0);
    }
    for (const auto &r : src.myRegions)
        newTrimRegion(0)->copy(*this, *r, primBase);
    gdMergeGroups(src.primitiveGroups(), src.primitiveList(), primitiveGroups(),
                  primitiveList(), primBase, invisible);
    if (invisible) {
        auto *grp = static_cast<GB_PrimitiveGroup *>(invisible);
        for (unsigned i = unsigned(myRegions.size()); i-- > regionBase;) {
            GD_TrimRegion *r = myRegions[i].get();
            int in = r->countCurvesInGroup(*grp, 1);
            if (in == r->numCurves()) {
                removeRegionAt(i);
            } else if (in > 0) {
                for (int k = 0; k < r->numCurves(); k++)
                    grp->remove(r->curve(k).prim);
            }
        }
        deletePrimitives(*grp, 1);
        destroyPrimitiveGroup(grp);
    }
}

// ---------------------------------------------------------------------------
// Transforms

void
GD_Detail::transformOrTranslate(const UT_Matrix3 *m, const UT_Vector2 *d,
                                const GB_PrimitiveGroup *primGrp, const GB_PointGroup *ptGrp,
                                const char *tmpName)
{
    auto apply = [m, d](GD_Point *p) {
        if (m) {
            float x = p->x, y = p->y;
            p->x = (*m)(0, 0) * x + (*m)(1, 0) * y + (*m)(2, 0);
            p->y = (*m)(0, 1) * x + (*m)(1, 1) * y + (*m)(2, 1);
        } else {
            p->x += d->x();
            p->y += d->y();
        }
    };
    if (!primGrp) {
        for (unsigned i = numPoints(); i-- > 0;)
            if (!ptGrp || ptGrp->contains(point(i)))
                apply(point(i));
        return;
    }
    GB_PointGroup *tmp = nullptr;
    const GB_PointGroup *pts = ptGrp;
    if (!pts) {
        tmp = pointGroups().newWorkingGroup(tmpName, 1);
        for (unsigned i = 0; i < numPrimitives(); i++)
            if (primGrp->contains(primitive(i)))
                primitive(i)->addPointRefToGroup(*tmp);
        pts = tmp;
    }
    for (unsigned i = numPoints(); i-- > 0;)
        if (pts->contains(point(i)))
            apply(point(i));
    if (tmp)
        destroyPointGroup(tmp);
}

void
GD_Detail::transform(const UT_Matrix3 &m, const GB_PrimitiveGroup *primGrp,
                     const GB_PointGroup *ptGrp)
{
    transformOrTranslate(&m, nullptr, primGrp, primGrp ? ptGrp : nullptr,
                         "__gd_transform_detail__");
}

void
GD_Detail::translate(const UT_Vector2 &d, const GB_PrimitiveGroup *primGrp,
                     const GB_PointGroup *ptGrp)
{
    transformOrTranslate(nullptr, &d, primGrp, primGrp ? ptGrp : nullptr,
                         "__gd_translate_detail__");
}

void
GD_Detail::transformPoints(const UT_Matrix3 &m, const GB_PointGroup *ptGrp)
{
    transformOrTranslate(&m, nullptr, nullptr, ptGrp, nullptr);
}

void
GD_Detail::translatePoints(const UT_Vector2 &d, const GB_PointGroup *ptGrp)
{
    transformOrTranslate(nullptr, &d, nullptr, ptGrp, nullptr);
}

// ---------------------------------------------------------------------------
// Region builders

GD_TrimRegion *
GD_Detail::addDomainRegion(float margin, int reuse)
{
    float umin, vmin, umax, vmax;
    getDomain(umin, vmin, umax, vmax);
    if (margin != 0) {
        umin -= margin;
        vmin -= margin;
        umax += margin;
        vmax += margin;
    }
    const float cx[4] = {umin, umax, umax, umin}, cy[4] = {vmin, vmin, vmax, vmax};
    // The first closed polygon on the domain's four corners (in order,
    // weight 1) is the domain polygon: its region when one refers to it
    // alone, else a new region over it, so that no second one is made.
    GD_Primitive *poly = nullptr;
    if (reuse) {
        for (GD_Primitive *p = prims().head(GD_PRIMPOLY); p && !poly;
             p = prims().next(p, GD_PRIMPOLY)) {
            auto *f = static_cast<GD_Face *>(p);
            if (!f->isClosed() || f->getVertexCount() != 4)
                continue;
            int same = 1;
            for (unsigned k = 0; k < 4 && same; k++) {
                const GD_Point *q = f->getPoint(k);
                same = q && q->x == cx[k] && q->y == cy[k] && q->w == 1.0f;
            }
            if (same)
                poly = p;
        }
        if (poly)
            for (size_t i = myRegions.size(); i-- > 0;)
                if (myRegions[i]->numCurves() == 1 && myRegions[i]->curve(0).prim == poly)
                    return myRegions[i].get();
    }
    if (!poly) {
        GD_PrimPoly *rect = GD_PrimPoly::build(this, 4, 1, 1);
        for (unsigned k = 0; k < 4; k++)
            rect->getPoint(k)->setPos(UT_Vector3(cx[k], cy[k], 1));
        poly = rect;
    }
    GD_TrimRegion *r = newTrimRegion(0);
    r->appendCurve(poly, 0.0f, 4.0f);
    return r;
}

void
GD_Detail::buildRegionsFromLoops(const GD_TrimLoop *tree)
{
    // Pre-order without recursion: the loop, its siblings, then its
    // children.
    std::vector<const GD_TrimLoop *> stack;
    if (tree)
        stack.push_back(tree);
    while (!stack.empty()) {
        const GD_TrimLoop *l = stack.back();
        stack.pop_back();
        if (l->first) {
            GD_TrimRegion *r = newTrimRegion(1);
            for (const GD_TrimPiece *p = l->first; p; p = p->next) {
                auto *prim = static_cast<GD_Face *>(p->makePrimitive(this));
                if (!prim)
                    continue;
                float u0, u1;
                prim->getParameterRange(u0, u1);
                r->appendCurve(prim, u0, u1);
            }
        }
        if (l->child)
            stack.push_back(l->child);
        if (l->next)
            stack.push_back(l->next);
    }
}
