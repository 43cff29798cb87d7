#include "gu/select/GU_Selection.h"

#include "geo/GB_Read.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/select/GU_GroupSelection.h"
#include "gu/GU_Primitive.h"
#include "math/UT_CurveFit.h"
#include "math/UT_Plane.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <istream>
#include <string>

GU_Selection::GU_Selection() : myDetail(nullptr), myColor(UT_Color::RGB, 1.0f, 0.0f, 1.0f) {}

GU_Selection::GU_Selection(GU_Detail *detail, const char *name)
    : myDetail(detail), myColor(UT_Color::RGB, 1.0f, 0.0f, 1.0f)
{
    std::string base = name ? name : "";
    myPointClosureName = base + "_pointclosure_";
    myPrimClosureName = base + "_primclosure_";
}

GU_Selection::GU_Selection(GU_Detail *detail, const GU_Selection &other)
    : myDetail(detail), myPointClosureName(other.myPointClosureName),
      myPrimClosureName(other.myPrimClosureName), myColor(other.myColor)
{
    if (other.mySaved)
        mySaved = std::make_unique<std::vector<UT_Vector4>>(*other.mySaved);
}

GU_Selection::~GU_Selection()
{
    // The kinds destroy their own groups in their destructors; the closures
    // go here.
    GU_Selection::destroyGroups();
}

// -- Conversions ---------------------------------------------------------------

GU_Selection &
GU_Selection::assign(const GU_PrimGroupSelection &other)
{
    return assign(static_cast<const GU_PrimSelection &>(other));
}

GU_Selection &
GU_Selection::assign(const GU_PointGroupSelection &other)
{
    return assign(static_cast<const GU_PointSelection &>(other));
}

GU_Selection &
GU_Selection::assignFrom(const GU_Selection &other)
{
    switch (other.getType()) {
    case GU_SELECT_POINT:
        return assign(static_cast<const GU_PointSelection &>(other));
    case GU_SELECT_EDGE:
        return assign(static_cast<const GU_EdgeSelection &>(other));
    case GU_SELECT_BREAKPOINT:
        return assign(static_cast<const GU_BreakpointSelection &>(other));
    case GU_SELECT_PRIM:
        return assign(static_cast<const GU_PrimSelection &>(other));
    case GU_SELECT_POINT_GROUP:
        return assign(static_cast<const GU_PointGroupSelection &>(other));
    case GU_SELECT_PRIM_GROUP:
        return assign(static_cast<const GU_PrimGroupSelection &>(other));
    default:
        return *this;
    }
}

GB_Group *
GU_Selection::updatePointClosure()
{
    return emptiedPointClosure();
}

GB_Group *
GU_Selection::updatePrimClosure()
{
    return emptiedPrimClosure();
}

void
GU_Selection::updateClosures()
{
    updatePointClosure();
    updatePrimClosure();
}

// -- Closures ------------------------------------------------------------------

namespace {

// The closure of that name. Selections of one name share it, so it is
// found by name; but only among the internal groups: a file's groups never
// are, so a group the geometry brought under that name is neither taken,
// cleared nor destroyed with the selection.
GB_Group *
closureGroup(const GB_GroupList &list, const std::string &name)
{
    for (GB_Group *g = list.head(); g; g = GB_GroupList::following(g))
        if (g->isInternal() && g->getName() && name == g->getName())
            return g;
    return nullptr;
}

// The closure emptied (clear) or as it stands, made when absent.
GB_Group *
closureMade(GB_GroupList &list, const std::string &name, bool clear)
{
    GB_Group *g = closureGroup(list, name);
    if (g && !clear)
        return g;
    return g ? list.newGroupLookedUp(name.c_str(), 1, g) : list.newWorkingGroup(name.c_str(), 1);
}

}  // namespace

GB_PointGroup *
GU_Selection::findPointGroup() const
{
    return myDetail ? static_cast<GB_PointGroup *>(
                          closureGroup(myDetail->pointGroups(), myPointClosureName))
                    : nullptr;
}

GB_PrimitiveGroup *
GU_Selection::findPrimGroup() const
{
    return myDetail ? static_cast<GB_PrimitiveGroup *>(
                          closureGroup(myDetail->primitiveGroups(), myPrimClosureName))
                    : nullptr;
}

GB_PointGroup *
GU_Selection::emptiedPointClosure()
{
    return myDetail ? static_cast<GB_PointGroup *>(
                          closureMade(myDetail->pointGroups(), myPointClosureName, true))
                    : nullptr;
}

GB_PrimitiveGroup *
GU_Selection::emptiedPrimClosure()
{
    return myDetail ? static_cast<GB_PrimitiveGroup *>(
                          closureMade(myDetail->primitiveGroups(), myPrimClosureName, true))
                    : nullptr;
}

GB_PointGroup *
GU_Selection::getPointClosure()
{
    return myDetail ? static_cast<GB_PointGroup *>(
                          closureMade(myDetail->pointGroups(), myPointClosureName, false))
                    : nullptr;
}

GB_PrimitiveGroup *
GU_Selection::getPrimClosure()
{
    return myDetail ? static_cast<GB_PrimitiveGroup *>(
                          closureMade(myDetail->primitiveGroups(), myPrimClosureName, false))
                    : nullptr;
}

// -- Positions ---------------------------------------------------------------

void
GU_Selection::savePositions()
{
    GB_Group *g = findPointGroup();
    if (!g)
        g = updatePointClosure();
    if (!g)
        return;
    int n = g->entries();
    // Grown when too small, never shrunk.
    if (!mySaved || mySaved->capacity() < size_t(n))
        resizeSavedPositions(unsigned(n));
    mySaved->resize(size_t(n));
    size_t i = 0;
    for (GEO_Point *p = myDetail->points().head(g); p && i < mySaved->size();
         p = myDetail->points().next(p, g))
        (*mySaved)[i++] = p->getPos();
}

void
GU_Selection::resizeSavedPositions(unsigned n)
{
    if (!mySaved) {
        mySaved = std::make_unique<std::vector<UT_Vector4>>();
        mySaved->reserve(n);
        return;
    }
    std::vector<UT_Vector4> kept;
    if (n > 0) {
        kept.reserve(n);
        kept.assign(mySaved->begin(), mySaved->begin() + long(std::min<size_t>(n, mySaved->size())));
    }
    mySaved->swap(kept);
}

int
GU_Selection::restorePositions()
{
    GB_Group *g = findPointGroup();
    if (!mySaved || !g || size_t(g->entries()) != mySaved->size())
        return -1;
    size_t i = 0;
    for (GEO_Point *p = myDetail->points().head(g); p && i < mySaved->size();
         p = myDetail->points().next(p, g))
        p->setPos((*mySaved)[i++]);
    return 0;
}

void
GU_Selection::clear()
{
    if (GB_PointGroup *g = findPointGroup())
        myDetail->pointGroups().clearGroup(*g);
    if (GB_PrimitiveGroup *g = findPrimGroup())
        myDetail->primitiveGroups().clearGroup(*g);
    if (mySaved)
        mySaved->clear();
}

void
GU_Selection::destroyGroups()
{
    if (GB_PointGroup *g = findPointGroup())
        myDetail->destroyPointGroup(g);
    if (GB_PrimitiveGroup *g = findPrimGroup())
        myDetail->destroyPrimitiveGroup(g);
    mySaved.reset();
}

void
GU_Selection::notifyPointsMoved(const GB_Group *group, const GB_Group *prims)
{
    if (!myDetail || !group || !prims || !myDetail->primitiveCachesEnabled())
        return;
    auto *pts = static_cast<const GB_PointGroup *>(group);
    for (GEO_Primitive *p = myDetail->primitives().head(prims); p;
         p = myDetail->primitives().next(p, prims))
        if (GU_Primitive *g = GUprimitive(p))
            g->notifyPointGroup(3, pts);
}

UT_Vector3
GU_Selection::scaledNormal(UT_Vector3 n, float distance)
{
    double l2 = n.length2();
    if (l2 > double(FLT_MIN) && l2 != 1.0)
        n.normalize();
    return n * distance;
}

int
GU_Selection::projectOntoPlane(const UT_Plane &plane)
{
    GB_Group *g = findPointGroup();
    if (!g)
        g = updatePointClosure();
    if (!g || g->isEmpty())
        return 0;
    for (GEO_Point *p = myDetail->points().head(g); p; p = myDetail->points().next(p, g)) {
        UT_Vector4 &pos = p->getPos();
        UT_Vector3 foot = plane.project(UT_Vector3(pos.x(), pos.y(), pos.z()));
        pos.assign(foot.x(), foot.y(), foot.z(), pos.w());
    }
    notifyPointsMoved(g, findPrimGroup());
    return 0;
}

const UT_Color *
GU_Selection::getMarkerStyle(const char *&font, float &) const
{
    font = nullptr;
    return nullptr;
}

int
GU_Selection::load(std::istream &is, int binary)
{
    // The names are in the string form; a failed read leaves both names
    // as they were, so that the groups made under them stay this
    // selection's.
    UT_String pointText, primText;
    pointText.load(is, binary, 0);
    if (is.fail() || is.bad())
        return -1;
    primText.load(is, binary, 0);
    if (is.fail() || is.bad())
        return -1;
    const std::string pointName = pointText.buffer() ? pointText.buffer() : "";
    const std::string primName = primText.buffer() ? primText.buffer() : "";
    // The closures are destroyed by name with the selection: a stream may
    // not name another group of the detail (another selection's, or the
    // user's), which would then be destroyed under its owner.
    if ((pointName != myPointClosureName &&
         myDetail->pointGroups().find(pointName.c_str())) ||
        (primName != myPrimClosureName &&
         myDetail->primitiveGroups().find(primName.c_str())))
        return -1;
    myPointClosureName = pointName;
    myPrimClosureName = primName;
    return 0;
}

std::unique_ptr<GU_Detail>
GU_Selection::extractDetail()
{
    return std::make_unique<GU_Detail>();
}

void
GU_Selection::appendSuffix(const char *suffix)
{
    if (!suffix)
        return;
    // The groups follow their names, so that later lookups still find
    // them. Left under the old names they would be lost to this selection:
    // never destroyed with it, and taken over by the next selection made
    // under the old name (the viewer's swap makes one at once).
    GB_PointGroup *pg = findPointGroup();
    GB_PrimitiveGroup *rg = findPrimGroup();
    myPointClosureName += suffix;
    myPrimClosureName += suffix;
    if (pg && !myDetail->pointGroups().find(myPointClosureName.c_str()))
        pg->setName(myPointClosureName.c_str());
    if (rg && !myDetail->primitiveGroups().find(myPrimClosureName.c_str()))
        rg->setName(myPrimClosureName.c_str());
}

// -- Helpers of the kinds ----------------------------------------------------------

void
GU_Selection::selectClosurePoints(const GU_Selection &other)
{
    // Updating another selection's closure does not change its members.
    GB_Group *closure = const_cast<GU_Selection &>(other).updatePointClosure();
    GEO_PointList &pts = myDetail->points();
    for (GEO_Point *p = pts.head(closure); closure && p; p = pts.next(p, closure))
        select(p, 0);
    updateClosures();
}

void
GU_Selection::selectClosurePrims(const GU_Selection &other)
{
    GB_Group *closure = const_cast<GU_Selection &>(other).updatePrimClosure();
    GEO_PrimList &prims = myDetail->primitives();
    for (GEO_Primitive *p = prims.head(closure); closure && p; p = prims.next(p, closure))
        select(p, 0);
    updateClosures();
}

int
GU_Selection::readCount(std::istream &is, int binary, int &count)
{
    if (binary) {
        int32_t c;
        if (!GBreadI32(is, c))
            return -1;
        count = c;
        return 0;
    }
    return GBreadInt(is, count) ? 0 : -1;
}

int
GU_Selection::removePointsFrom(GEO_Primitive *prim, const GB_PointGroup &group, int &freeMeta)
{
    int r = prim->deletePointGroupRefs(group);
    if (r == -2) {
        freeMeta |= prim->castToMetaPrim() != nullptr;
        myDetail->deletePrimitive(prim, 0);
        return 1;
    }
    if (r == 0) {
        if (myDetail->primitiveCachesEnabled())
            if (GU_Primitive *g = GUprimitive(prim))
                g->notify(3);
        return 1;
    }
    return 0;
}

void
GU_Selection::addPrimsUsingPoints(GB_PrimitiveGroup &closure, const GB_PointGroup &pts) const
{
    for (unsigned i = 0; i < myDetail->numPrimitives(); i++) {
        GEO_Primitive *p = myDetail->primitive(i);
        // Read through the constant form: the writable vertex counts as a
        // change of the detail's topology.
        const GEO_Primitive *shape = p;
        for (int k = 0, n = shape->getVertexCount(); k < n; k++)
            if (pts.contains(shape->getVertex(unsigned(k)).getPt())) {
                closure.add(p);
                break;
            }
    }
}

// -- The lasso -----------------------------------------------------------------

std::unique_ptr<GU_EdgeTable2D>
GU_Selection::buildLassoPolygon(const int *xy, int count, int closed)
{
    if (!xy || count < 1)
        return nullptr;
    int pairs = count / 2;
    std::vector<float> outline;
    outline.reserve(size_t(pairs + 1) * 2);
    for (int i = 0; i < pairs; i++) {
        outline.push_back(float(xy[2 * i]));
        outline.push_back(float(xy[2 * i + 1]));
    }
    if (closed && pairs > 0) {
        outline.push_back(outline[0]);
        outline.push_back(outline[1]);
    }
    std::vector<UT_Vector2> pts;
    if (closed && pairs > 0) {
        // Smooths the hand-drawn outline: each fitted segment gives its
        // start, and a cubic also a few points along it. The starts alone
        // would be a coarse polygon of a few corners (a round lasso fits
        // as a handful of cubics), leaving much of what was drawn unpicked.
        UT_CurveFit fit;
        int n = int(outline.size() / 2);
        // Drawn in a viewer, outside any cook: the process's interrupt.
        if (fit.fitCurve(outline.data(), n, 1, 2.0f, UTgetInterrupt()) <= 0 ||
            !fit.segments)
            return nullptr;
        const UT_Vector2 last(outline[outline.size() - 2], outline.back());
        for (const UT_CurveFitSegment *s = fit.segments; s; s = s->next) {
            pts.push_back(s->p0);
            if (s->kind)
                continue;
            const UT_Vector2 p3 = s->next ? s->next->p0 : last;
            for (int k = 1; k < 8; k++) {
                float t = k / 8.0f, u = 1.0f - t;
                float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                pts.emplace_back(b0 * s->p0.x() + b1 * s->p1.x() + b2 * s->p2.x() + b3 * p3.x(),
                                 b0 * s->p0.y() + b1 * s->p1.y() + b2 * s->p2.y() + b3 * p3.y());
            }
        }
    } else {
        for (size_t i = 0; i + 1 < outline.size(); i += 2)
            pts.emplace_back(outline[i], outline[i + 1]);
    }
    if (pts.empty())
        return nullptr;
    return std::make_unique<GU_EdgeTable2D>(pts);
}

int
GU_Selection::insideRegion(const UT_Vector3 &pos, const GU_SelectRegion *region,
                           std::unique_ptr<GU_EdgeTable2D> &cache)
{
    if (!region)
        return 1;
    if (!region->project)
        return 0;
    float x = 0.0f, y = 0.0f;
    region->project(pos, &x, &y, region->context);
    if (!cache)
        cache = buildLassoPolygon(region->xy, region->count, 1);
    return cache ? cache->isInside(UT_Vector2(x, y)) : 0;
}
