// Group builders: rules that fill or narrow one point or primitive group.

#include "gu/select/GU_GroupBuilder.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PointRef.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_Primitive.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// "GU" error of a combination that misses a group.
const int theGuErrTwoGroups = 3;
// "GEO" warning of a bad number pattern.
const int theGeoWarnBadPattern = 1;

// Degrees to radians as the single-precision factor the tools share.
inline float
groupRadians(float degrees)
{
    // Used for both normal limits, so points and primitives get the same cosine for the same
    // angle; 90 degrees gives about 1.5708.
    return degrees * 0.0055555557f * float(M_PI);
}

inline float
groupDot(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// One operation on the builder's interrupt (none: never stops); polls
// before every 256th step.
class GroupScope {
public:
    GroupScope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        // A zero from opStart leaves the scope closed: ok() is false and stop() answers true from
        // its first call.
        myOpen = myIntr.opStart(label) != 0;
    }
    // Ends the operation on each way out of the enclosing function, early returns included, so
    // callers never pair the start by hand.
    ~GroupScope() { myIntr.opEnd(); }
    bool ok() const { return myOpen; }
    bool stop()
    {
        // The counter is tested before it is raised, so calls 1, 257, 513 and so on poll. Once
        // myOpen is false nothing sets it again, so an interrupt seen in one step also holds for
        // the later ones.
        if ((mySteps++ & 255u) == 0 && myIntr.opInterrupt())
            myOpen = false;
        return !myOpen;
    }
    // Polls now.
    bool stopNow()
    {
        if (myIntr.opInterrupt())
            myOpen = false;
        return !myOpen;
    }

private:
    GU_Poll myIntr;
    unsigned mySteps = 0;
    bool myOpen;
};

// d² / r². A zero radius gives what the quotient gives in floats (0 / 0 or
// d² / 0, neither of which compares at most 1): the point fails, so an
// ellipsoid with a zero radius holds nothing. Computed without dividing.
inline float
ellipsoidTerm(float d, float r2)
{
    if (r2 == 0.0f)
        return INFINITY;
    return d * d / r2;
}

// Decides which primitives the ellipsoid test measures by their vertices; an id passes when it
// shares at least one bit with the four types.
bool
isFaceOrHull(unsigned id)
{
    return (id & (GEOPRIMPOLY | GEOPRIMCURVES | GEOPRIMMESH | GEOPRIMSPLINESURFS)) != 0;
}

// Handed as void* through traversePattern to the callbacks. The pointers are borrowed from
// patternGroup's locals and members, which outlive the walk; removing is set again for each word.
struct PatternWalk {
    const GB_ElementList *elements;
    GB_Group *group;
    const std::function<bool(const GB_Element *)> *eligible;
    bool removing;
    int ordered;
};

int
visitPatternNumber(int n, int sub, void *data)
{
    PatternWalk *w = static_cast<PatternWalk *>(data);
    GB_Element *e = w->elements->entry(unsigned(n));
    // A missing or masked-out element returns the same 1 as a handled one, so it does not show up
    // as a bad pattern.
    if (!e || !(*w->eligible)(e))
        return 1;
    // A negative sub stands for the whole element. When subElement gives null the whole element is
    // added or removed as well.
    GB_Element *s = sub >= 0 ? e->subElement(sub) : nullptr;
    if (w->removing) {
        if (s)
            w->group->removeEntry(e, s);
        else
            w->group->remove(e);
    } else if (s) {
        w->group->addEntry(e, s);
    } else {
        // The ordered flag reaches whole elements only; addEntry above takes no order.
        w->group->add(e, w->ordered);
    }
    return 1;
}

int
patternVertexCount(int n, void *data)
{
    PatternWalk *w = static_cast<PatternWalk *>(data);
    // The cast holds because patternGroup passes this callback only when primitives() is true, so
    // the list's entries are primitives.
    const GB_Primitive *p = static_cast<const GB_Primitive *>(w->elements->entry(unsigned(n)));
    return p ? p->getVertexCount() : 0;
}

// The walk of a word checked without candidates: no number names an
// element, and no element has sub-elements.
int
ignorePatternNumber(int, int, void *)
{
    return 1;
}

int
noSubElements(int, void *)
{
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Tests

bool
GUinsideEllipsoid(const GEO_Point &p, float rx2, float ry2, float rz2, float cx, float cy,
                  float cz)
{
    // Takes squared radii so that a caller squares them once for a whole walk. A point on the
    // surface counts as inside: with radii of 2 around the origin, (1,1,1) sums to 0.75 and
    // (2,0,0) to 1, both inside, while (2,1,0) gives 1.25 and is outside.
    const UT_Vector4 &q = p.getPos();
    return ellipsoidTerm(q.x() - cx, rx2) + ellipsoidTerm(q.y() - cy, ry2) +
               ellipsoidTerm(q.z() - cz, rz2) <=
           1.0f;
}

bool
GUprimInsideEllipsoid(const GEO_Primitive &prim, float rx2, float ry2, float rz2, float cx,
                      float cy, float cz, UT_Interrupt *interrupt)
{
    // Other primitive types are not measured and count as inside, so sphereGroup adds them to an
    // empty group and leaves them in a filled one.
    if (!isFaceOrHull(prim.getTypeId()))
        return true;
    // Opened once per face or hull, inside the operation filter already holds. The scope is not
    // asked whether to stop, so an interrupt does not change the answer.
    GroupScope scope("Inside Sphere", interrupt);
    int n = prim.getVertexCount();
    for (int i = 0; i < n; i++) {
        const GEO_Point *pt = prim.getVertex(unsigned(i)).getPt();
        // The first vertex outside decides. A vertex without a point is passed over, and a
        // primitive with no vertices ends up inside.
        if (pt && !GUinsideEllipsoid(*pt, rx2, ry2, rz2, cx, cy, cz))
            return false;
    }
    return true;
}

bool
GUfacesAway(const UT_Vector3 &point, const UT_Vector3 &normal, const UT_Vector3 &camera)
{
    // Only the sign of the product matters, so the normal need not have unit length. For a point
    // at the origin with normal (0,0,1), a camera at (0,0,5) gives 5, facing it, and one at
    // (0,0,-5) gives -5, facing away. An edge-on or zero normal gives 0 and counts as facing away.
    UT_Vector3 toCamera(camera.x() - point.x(), camera.y() - point.y(), camera.z() - point.z());
    return groupDot(normal, toCamera) <= 0.0f;
}

// Changes its arguments in place. With count 10, a range of -3 to 20 becomes 0 to 9; the period is
// then counted from the clamped start, not from -3. With count 0 the end becomes -1, so nothing
// lies in the range.
void
GUclampRange(int count, int &start, int &end, int &period, int &select)
{
    if (select < 1)
        select = 1;
    // selectRange takes a remainder by period, so a zero here would divide by zero there.
    if (period < 1)
        period = 1;
    if (start <= end) {
        if (start < 0)
            start = 0;
        if (end > count - 1)
            end = count - 1;
    } else {
        // A reversed range is clamped at its opposite ends and not swapped. With count 10, start 8
        // and end 3 stay as they are, and no index passes selectRange's test.
        if (end < 0)
            end = 0;
        if (start > count - 1)
            start = count - 1;
    }
}

// ---------------------------------------------------------------------------
// Base

GU_GroupBuilder::GU_GroupBuilder(GU_Detail *gdp, unsigned typeMask)
    : myDetail(gdp), myTypeMask(typeMask)
{
}

GU_GroupBuilder::~GU_GroupBuilder() {}

// A group that already has this name is emptied and used again rather than replaced, so pointers
// to it stay good but its old members are gone. The derived builders record the name before
// calling this.
GB_Group *
GU_GroupBuilder::newGroup(const char *name)
{
    GB_GroupList &list = groupList();
    GB_Group *g = list.find(name);
    if (g)
        list.clearGroup(*g);
    else
        g = list.newGroup(name, 0);
    myGroup = g;
    return g;
}

GB_Group *
GU_GroupBuilder::findGroup(const char *name) const
{
    return name ? groupList().find(name) : nullptr;
}

// Clearing myGroup makes a second call do nothing, and the rules that check for a group then
// return without effect until newGroup sets one again.
void
GU_GroupBuilder::destroyGroup()
{
    if (!myGroup)
        return;
    if (primitives())
        myDetail->destroyPrimitiveGroup(static_cast<GB_PrimitiveGroup *>(myGroup));
    else
        myDetail->destroyPointGroup(static_cast<GB_PointGroup *>(myGroup));
    myGroup = nullptr;
}

// Writes the result over myGroup's members. A copy reads only group1 and negate1; the other
// operations need both groups. For example, over elements 0 to 4, subtracting the negation of {1}
// from {0,1,2} removes {0,2,3,4} and leaves {1}.
void
GU_GroupBuilder::combine(int operation, const char *group1, int negate1, const char *group2,
                         int negate2)
{
    if (!myGroup)
        return;
    GB_GroupList &list = groupList();
    GB_Group *g1 = group1 && *group1 ? findGroup(group1) : nullptr;
    GB_Group *g2 = nullptr;
    if (operation != GU_GROUP_COMBINE_COPY) {
        g2 = group2 && *group2 ? findGroup(group2) : nullptr;
        // Returns before anything is written, so after this error the builder's group keeps its
        // members.
        if (!g1 || !g2) {
            UTaddError("GU", theGuErrTwoGroups);
            return;
        }
    }
    // Only a copy gets here without a first group; a missing source then means an empty result,
    // with no error.
    if (!g1) {
        list.clearGroup(*myGroup);
        return;
    }
    // All the work is done on temporary copies: negating must not change the named groups, and
    // either of them may be myGroup itself, which is therefore written only at the end.
    GB_Group *t2 = nullptr;
    if (g2) {
        t2 = list.newWorkingGroup("__temp2__", 1);
        list.copyGroup(*t2, *g2);
        if (negate2)
            list.toggleGroup(*t2);
    }
    GB_Group *t1 = list.newWorkingGroup("__temp1__", 1);
    list.copyGroup(*t1, *g1);
    if (negate1)
        list.toggleGroup(*t1);
    switch (operation) {
    case GU_GROUP_COMBINE_UNION:
        list.unionGroup(*t1, *t2);
        break;
    case GU_GROUP_COMBINE_INTERSECT:
        list.intersectGroup(*t1, *t2);
        break;
    case GU_GROUP_COMBINE_XOR:
        list.xorGroup(*t1, *t2);
        break;
    case GU_GROUP_COMBINE_SUBTRACT:
        list.subtractGroup(*t1, *t2);
        break;
    // A copy has nothing to combine: the first temporary, negated if asked, is already the result.
    default:
        break;
    }
    list.copyGroup(*myGroup, *t1);
    // The detail forgets a destroyed group it remembered as last used.
    for (GB_Group *t : {t1, t2}) {
        if (!t)
            continue;
        if (primitives())
            myDetail->destroyPrimitiveGroup(static_cast<GB_PrimitiveGroup *>(t));
        else
            myDetail->destroyPointGroup(static_cast<GB_PointGroup *>(t));
    }
}

// Runs the number, bound and direction rules in that order on one group. The bound and direction
// rules look at the group as they start: if it is empty they fill it from the candidates,
// otherwise they narrow its members. The order therefore matters, and a rule that leaves the group
// empty makes the next one fill it.
void
GU_GroupBuilder::apply(const GU_GroupParms &parms)
{
    if (!myGroup)
        return;
    if (parms.doNumber) {
        // Pattern numbers name elements of the detail's list (the walk
        // skips those the type mask leaves out), so they run over the whole
        // list: bounded by the count of candidates, "*" and any number past
        // that count would miss the later candidates of a masked builder.
        if (parms.numberType == GU_GROUP_NUMBER_PATTERN)
            patternGroup(parms.pattern, int(elementList().entries()), parms.ordered);
        else if (parms.numberType == GU_GROUP_NUMBER_RANGE)
            rangeGroup(candidateCount(), parms.rangeStart, parms.rangeEnd, parms.select,
                       parms.period, parms.ordered);
    }
    if (parms.doBound) {
        const float *c = parms.center, *s = parms.size, *r = parms.rotation;
        if (parms.boundType == GU_GROUP_BOUND_BOX)
            boxGroup(c[0], c[1], c[2], s[0], s[1], s[2], r[0], r[1], r[2]);
        else if (parms.boundType == GU_GROUP_BOUND_SPHERE)
            sphereGroup(c[0], c[1], c[2], s[0], s[1], s[2]);
        else if (parms.boundType == GU_GROUP_BOUND_OBJECT)
            boundObject(parms.boundingObject);
    }
    // Backface takes precedence: with both flags set, the direction and angle are not read.
    if (parms.doBackface) {
        backfaceGroup(UT_Vector3(parms.camera[0], parms.camera[1], parms.camera[2]));
    } else if (parms.doNormal) {
        normalGroup(UT_Vector3(parms.direction[0], parms.direction[1], parms.direction[2]),
                    parms.angle);
    }
}

// Splits the pattern at white space and applies the words from left to right, each to the group
// the earlier words left. Starting from an empty group, "3 5 ^3" adds 3 and 5, then removes 3; "^3
// 3 5" would end with both.
void
GU_GroupBuilder::patternGroup(const char *pattern, int count, int ordered)
{
    if (!myGroup || !pattern)
        return;
    GroupScope scope("Generating Group", myInterrupt);
    if (!scope.ok())
        return;
    const GB_ElementList &elements = elementList();
    // Kept in a named local because the walk stores its address; it gives the file's plain
    // callbacks access to the builder's own eligible().
    std::function<bool(const GB_Element *)> isEligible = [this](const GB_Element *e) {
        return eligible(e);
    };
    PatternWalk walk = {&elements, myGroup, &isEligible, false, ordered};
    const char *p = pattern;
    std::string word;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            p++;
        if (!*p)
            break;
        const char *start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p)))
            p++;
        word.assign(start, size_t(p - start));
        // Polls once per word, whatever the step count. What the earlier words did stays in the
        // group.
        if (scope.stopNow())
            return;
        walk.removing = word[0] == '^';
        UT_String body(word.c_str() + (walk.removing ? 1 : 0));
        // Without candidates nothing is walked, but the word is still
        // checked (over a single number that touches nothing), so that a
        // bad word warns whatever the detail holds.
        const int valid =
            count > 0 ? body.traversePattern(count, &walk, visitPatternNumber,
                                             primitives() ? patternVertexCount : nullptr)
                      : body.traversePattern(1, nullptr, ignorePatternNumber,
                                             primitives() ? noSubElements : nullptr);
        // A bad word only warns, naming the word with its '^', and the loop goes on with the next
        // one.
        if (!valid)
            UTaddWarning("GEO", theGeoWarnBadPattern, word.c_str());
    }
}

// The sizes are half extents, measured from the centre each way: cx 1 with hx 2 spans -1 to 3. The
// derived builders call this first, test against myBox and then release it.
void
GU_GroupBuilder::boxGroup(float cx, float cy, float cz, float hx, float hy, float hz, float,
                          float, float)
{
    myBox = std::make_unique<UT_BoundingBox>(cx - hx, cy - hy, cz - hz, cx + hx, cy + hy,
                                             cz + hz);
}

void
GU_GroupBuilder::sphereGroup(float, float, float, float, float, float)
{
}

void
GU_GroupBuilder::normalGroup(const UT_Vector3 &, float)
{
}

// Shared by the box, sphere and primitive normal rules. An empty group gains the candidates that
// pass; a filled one loses the members that fail, and passes is not called for non-members. An
// interrupt keeps the changes made so far.
void
GU_GroupBuilder::filter(const char *label, const std::function<bool(GB_Element *)> &passes)
{
    GroupScope scope(label, myInterrupt);
    if (!scope.ok() || !myGroup)
        return;
    // Must be read once before the walk. The first add makes the group non-empty, so testing it
    // again for each element would switch to narrowing after one hit.
    const bool adding = myGroup->isEmpty() != 0;
    // The walk runs over the detail's elements and not over the group, so adding and removing
    // members does not disturb it.
    forEachCandidate([&](GB_Element *e) {
        if (scope.stop())
            return false;
        if (adding) {
            if (passes(e))
                myGroup->add(e);
        } else if (myGroup->contains(e) && !passes(e)) {
            myGroup->remove(e);
        }
        return true;
    });
}

const GB_ElementList &
GU_GroupBuilder::elementList() const
{
    return primitives() ? myDetail->primitiveList() : myDetail->pointList();
}

// Visits in list order until visit returns false. The entry count is read once at the start, so
// visit must not add or delete elements of the detail.
void
GU_GroupBuilder::visitEligible(const GB_ElementList &list,
                               const std::function<bool(GB_Element *)> &visit) const
{
    for (unsigned i = 0, n = list.entries(); i < n; i++) {
        GB_Element *e = list(i);
        if (eligible(e) && !visit(e))
            return;
    }
}

int
GU_GroupBuilder::countCandidates() const
{
    int n = 0;
    forEachCandidate([&n](GB_Element *) {
        n++;
        return true;
    });
    return n;
}

// Start and end index the visited candidates from 0, not element numbers: with a type mask, index
// 2 is the third eligible element. Nothing is removed from the group.
void
GU_GroupBuilder::selectRange(int count, int start, int end, int select, int period,
                             int ordered, bool membersOnly)
{
    if (!myGroup)
        return;
    GroupScope scope("Generating Group", myInterrupt);
    if (!scope.ok())
        return;
    GUclampRange(count, start, end, period, select);
    // With membersOnly a group with members only has its selected members
    // added again, which keeps membership; an empty group always takes the
    // selected candidates.
    const bool adding = !membersOnly || myGroup->isEmpty() != 0;
    int i = 0;
    forEachCandidate([&](GB_Element *e) {
        if (scope.stop())
            return false;
        // Skipped before i is raised, so in this mode the indices count the members alone.
        if (!adding && !myGroup->contains(e))
            return true;
        // From start on, the first select of each period are taken: start 2, end 9, select 2,
        // period 3 takes 2, 3, 5, 6, 8 and 9. Testing start <= i first keeps the remainder from
        // being negative. A select of at least period takes the whole range.
        if (start <= i && i <= end && (i - start) % period < select)
            myGroup->add(e, ordered);
        i++;
        return true;
    });
}

// ---------------------------------------------------------------------------
// Primitives

GU_PrimGroupBuilder::GU_PrimGroupBuilder(GU_Detail *gdp, unsigned typeMask)
    : GU_GroupBuilder(gdp, typeMask)
{
}

GU_PrimGroupBuilder::~GU_PrimGroupBuilder() {}

GB_Group *
GU_PrimGroupBuilder::newGroup(const char *name)
{
    myName = name ? name : "";
    return GU_GroupBuilder::newGroup(name);
}

GB_GroupList &
GU_PrimGroupBuilder::groupList() const
{
    return myDetail->primitiveGroups();
}

bool
GU_PrimGroupBuilder::eligible(const GB_Element *e) const
{
    // One shared bit is enough, so a mask may combine several types.
    return (static_cast<const GEO_Primitive *>(e)->getTypeId() & myTypeMask) != 0;
}

void
GU_PrimGroupBuilder::forEachCandidate(const std::function<bool(GB_Element *)> &visit) const
{
    visitEligible(myDetail->primitiveList(), visit);
}

int
GU_PrimGroupBuilder::candidateCount() const
{
    return countCandidates();
}

void
GU_PrimGroupBuilder::rangeGroup(int count, int start, int end, int select, int period,
                                int ordered)
{
    // With false, the index runs over all candidates and the selected ones join the group even
    // when it already has members; the point builder passes true.
    selectRange(count, start, end, select, period, ordered, false);
}

void
GU_PrimGroupBuilder::boxGroup(float cx, float cy, float cz, float hx, float hy, float hz,
                              float rx, float ry, float rz)
{
    GU_GroupBuilder::boxGroup(cx, cy, cz, hx, hy, hz, rx, ry, rz);
    const UT_BoundingBox &box = *myBox;
    // The primitive's whole bounding box must fit, faces touching included; one that crosses the
    // boundary fails even if most of it is inside.
    filter("Bounding Box", [&box](GB_Element *e) {
        UT_BoundingBox b;
        static_cast<GEO_Primitive *>(e)->getBBox(&b);
        return b.xmin >= box.xmin && b.xmax <= box.xmax && b.ymin >= box.ymin &&
               b.ymax <= box.ymax && b.zmin >= box.zmin && b.zmax <= box.zmax;
    });
    // Released only after filter returns, since the test holds a reference to the box.
    myBox.reset();
}

void
GU_PrimGroupBuilder::sphereGroup(float cx, float cy, float cz, float rx, float ry, float rz)
{
    const float rx2 = rx * rx, ry2 = ry * ry, rz2 = rz * rz;
    filter("Bounding Sphere", [&](GB_Element *e) {
        return GUprimInsideEllipsoid(*static_cast<GEO_Primitive *>(e), rx2, ry2, rz2, cx, cy,
                                     cz, myInterrupt);
    });
}

void
GU_PrimGroupBuilder::normalGroup(const UT_Vector3 &direction, float angle)
{
    UT_Vector3 dir = direction;
    GU_Primitive::normalizeUnlessTiny(dir);
    // A larger cosine means a smaller angle, so the test is >= limit. With 60 degrees the limit is
    // 0.5: a unit normal 45 degrees off gives about 0.71 and passes, one 75 degrees off gives
    // about 0.26 and fails.
    const float limit = std::cos(groupRadians(angle));
    filter("Generating Group", [&](GB_Element *e) {
        return groupDot(static_cast<GEO_Primitive *>(e)->computeNormal(), dir) >= limit;
    });
}

// Not built on filter because narrowing works the other way round: an empty group receives the
// primitives facing away, while a filled one loses them and keeps those facing the camera.
void
GU_PrimGroupBuilder::backfaceGroup(const UT_Vector3 &camera)
{
    GroupScope scope("Generating Backface Group", myInterrupt);
    if (!scope.ok() || !myGroup)
        return;
    const bool adding = myGroup->isEmpty() != 0;
    forEachCandidate([&](GB_Element *e) {
        if (scope.stop())
            return false;
        if (!adding && !myGroup->contains(e))
            return true;
        const GEO_Primitive *p = static_cast<GEO_Primitive *>(e);
        // The first vertex stands for the whole primitive's position; one without vertices is
        // judged from the origin.
        UT_Vector3 at(0, 0, 0);
        if (p->getVertexCount() > 0) {
            const UT_Vector4 &q = p->getVertex(0).getPos();
            at = UT_Vector3(q.x(), q.y(), q.z());
        }
        if (GUfacesAway(at, p->computeNormal(), camera)) {
            if (adding)
                myGroup->add(e);
            else
                myGroup->remove(e);
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// Points

GU_PointGroupBuilder::GU_PointGroupBuilder(GU_Detail *gdp, unsigned typeMask)
    : GU_GroupBuilder(gdp, typeMask), myAllPoints(typeMask == ~0u)
{
    // A mask with all bits set needs no table. In every other case myTable exists from here on,
    // which eligible() relies on.
    if (!myAllPoints)
        myTable = std::make_unique<GEO_PointRefTable>(*gdp, typeMask);
}

// Works on a group that already exists and does not empty it, so if it has members the bound and
// direction rules narrow them. All points are candidates.
GU_PointGroupBuilder::GU_PointGroupBuilder(GU_Detail *gdp, GB_PointGroup *group)
    : GU_GroupBuilder(gdp, ~0u), myAllPoints(true)
{
    myGroup = group;
    if (group && group->getName())
        myName = group->getName();
}

GU_PointGroupBuilder::~GU_PointGroupBuilder() {}

GB_Group *
GU_PointGroupBuilder::newGroup(const char *name)
{
    myName = name ? name : "";
    return GU_GroupBuilder::newGroup(name);
}

GB_GroupList &
GU_PointGroupBuilder::groupList() const
{
    return myDetail->pointGroups();
}

bool
GU_PointGroupBuilder::eligible(const GB_Element *e) const
{
    // myAllPoints must be tested first: when it is set there is no table to look in.
    return myAllPoints || (*myTable)(e->getNum()) != nullptr;
}

void
GU_PointGroupBuilder::forEachCandidate(const std::function<bool(GB_Element *)> &visit) const
{
    visitEligible(myDetail->pointList(), visit);
}

int
GU_PointGroupBuilder::candidateCount() const
{
    // Every point is eligible here, so the list's length is the count and no walk is needed.
    if (myAllPoints)
        return int(myDetail->pointList().entries());
    return countCandidates();
}

void
GU_PointGroupBuilder::rangeGroup(int count, int start, int end, int select, int period,
                                 int ordered)
{
    // With true, a group that already has members is indexed by member and comes out with the same
    // members; only an empty one gains points.
    selectRange(count, start, end, select, period, ordered, true);
}

void
GU_PointGroupBuilder::boxGroup(float cx, float cy, float cz, float hx, float hy, float hz,
                               float rx, float ry, float rz)
{
    GU_GroupBuilder::boxGroup(cx, cy, cz, hx, hy, hz, rx, ry, rz);
    const UT_BoundingBox &box = *myBox;
    filter("Bounding Box", [&box](GB_Element *e) {
        const UT_Vector4 &p = static_cast<GEO_Point *>(e)->getPos();
        return p.x() >= box.xmin && p.x() <= box.xmax && p.y() >= box.ymin &&
               p.y() <= box.ymax && p.z() >= box.zmin && p.z() <= box.zmax;
    });
    myBox.reset();
}

void
GU_PointGroupBuilder::sphereGroup(float cx, float cy, float cz, float rx, float ry, float rz)
{
    const float rx2 = rx * rx, ry2 = ry * ry, rz2 = rz * rz;
    filter("Bounding Sphere", [&](GB_Element *e) {
        return GUinsideEllipsoid(*static_cast<GEO_Point *>(e), rx2, ry2, rz2, cx, cy, cz);
    });
}

// Fills an empty group with the points inside the object, or removes the members outside it.
// Without a group or an object nothing changes, and an interrupt leaves the points already handled
// as they are.
void
GU_PointGroupBuilder::objectGroup(GU_RayTree *object)
{
    GroupScope scope("Bounding Object", myInterrupt);
    if (!scope.ok() || !myGroup || !object)
        return;
    // A tree whose build failed is empty, not the object: its error is
    // reported and the group left as it is.
    if (object->reportFailure())
        return;
    const bool adding = myGroup->isEmpty() != 0;
    const GB_ElementList &pts = myDetail->pointList();
    for (unsigned i = 0, n = pts.entries(); i < n; i++) {
        if (scope.stop())
            return;
        GB_Element *e = pts(i);
        if (!adding && !myGroup->contains(e))
            continue;
        const UT_Vector4 &p = static_cast<GEO_Point *>(e)->getPos();
        bool inside = object->isInside(UT_Vector3(p.x(), p.y(), p.z()));
        if (adding && inside)
            myGroup->add(e);
        else if (!adding && !inside)
            myGroup->remove(e);
    }
}

// Hands each candidate's point normal to test, computing temporary normals when the detail has
// none. An empty group gains what passes. A filled one loses what fails, or what passes when
// removePassing is set.
void
GU_PointGroupBuilder::withPointNormals(
    const char *label, const std::function<bool(GB_Element *, const UT_Vector3 &)> &test,
    bool removePassing)
{
    GroupScope scope(label, myInterrupt);
    if (!scope.ok() || !myGroup)
        return;
    bool made = false;
    int offset = myDetail->findNormalAttribute(GEO_POINT_DICT);
    if (offset < 0) {
        // On failure made is still false and the group has not been touched, so there is nothing
        // to undo.
        if (myDetail->computeNormals(0, nullptr, myInterrupt) < 0)
            return;
        // The attribute did not exist at the first lookup, so its offset has to be fetched again.
        offset = myDetail->findNormalAttribute(GEO_POINT_DICT);
        made = true;
    }
    if (offset >= 0) {
        const bool adding = myGroup->isEmpty() != 0;
        forEachCandidate([&](GB_Element *e) {
            // This return leaves only the lambda. The walk ends, but the function goes on to
            // destroy the normals it made, even after an interrupt.
            if (scope.stop())
                return false;
            if (!adding && !myGroup->contains(e))
                return true;
            const float *v = static_cast<GEO_Point *>(e)->getData().floatAt(offset);
            UT_Vector3 n(v[0], v[1], v[2]);
            // Normalizes a local copy; the values stored in the detail stay as they were.
            GU_Primitive::normalizeUnlessTiny(n);
            bool passes = test(e, n);
            if (adding && passes)
                myGroup->add(e);
            else if (!adding && passes == removePassing)
                myGroup->remove(e);
            return true;
        });
    }
    // Only normals computed here are destroyed; an attribute the detail already had is kept.
    if (made)
        myDetail->destroyNormalAttribute(GEO_POINT_DICT);
}

void
GU_PointGroupBuilder::normalGroup(const UT_Vector3 &direction, float angle)
{
    UT_Vector3 dir = direction;
    GU_Primitive::normalizeUnlessTiny(dir);
    // The same limit as for primitives. The false passed below makes a filled group lose the
    // points whose normal is outside the cone.
    const float limit = std::cos(groupRadians(angle));
    withPointNormals(
        "Generating Group",
        [&](GB_Element *, const UT_Vector3 &n) { return groupDot(n, dir) >= limit; }, false);
}

void
GU_PointGroupBuilder::backfaceGroup(const UT_Vector3 &camera)
{
    // Each point is judged from its own position. The true at the end makes a filled group lose
    // the points facing away, matching the primitive builder.
    withPointNormals(
        "Generating Backface Group",
        [&](GB_Element *e, const UT_Vector3 &n) {
            const UT_Vector4 &p = static_cast<GEO_Point *>(e)->getPos();
            return GUfacesAway(UT_Vector3(p.x(), p.y(), p.z()), n, camera);
        },
        true);
}
