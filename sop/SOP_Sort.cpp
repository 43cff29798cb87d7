/*
 * Reorders the input's points and primitives on one of two paths chosen by takeInput. A whole copy
 * is sorted in place by sortWhole. When gdp still holds the input's structure, just values are
 * written, and sortKept sorts the input's lists and carries the resulting order over to gdp's
 * elements. Both paths pick the actual sort in sortList. The second depends on myPointOrder and
 * myPrimOrder, recorded by the last whole copy before it was sorted, which turn an input index
 * into the gdp element standing for it. myLastPoints and myLastPrims must be emptied whenever
 * gdp's lists may no longer be in the order they record.
 */
#include "sop/SOP_Sort.h"

#include <algorithm>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/GU_ValueCopy.h"
#include "math/UT_Matrix4.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

namespace {

// "none", a separator, then the objects of the root's "obj" network.
void
sortObjectMenu(void *, PRM_Name *items, int max, int, int)
{
    const char *const lead[][2] = {{"none", "none"}, {"_separator_", "_separator_"}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

// A sort changes the relative order of the elements, which the search
// index of an ordered group relies on: the members go in again, in their
// order.
void
reindexOrderedGroups(GB_GroupList &groups)
{
    // Members are read out before the list is cleared, since clearing empties what the loop walks.
    // Appending them in the same sequence keeps the group's own order while its index is built
    // from the new numbers.
    std::vector<std::pair<GB_Element *, GB_Element *>> members;
    for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g)) {
        GB_GroupEntryList *list = g->entryList();
        if (!list)
            continue;
        members.clear();
        for (GB_GroupEntry *e = list->first(); e; e = GB_GroupEntryList::following(e))
            members.emplace_back(e->element(), e->getSub());
        list->clear();
        for (auto &m : members)
            list->appendEntry(m.first, m.second);
    }
}

} // namespace

PRM_Template *
SOPgetSortTemplates()
{
    // Each folder takes the next six templates after the switcher: menu, seed, offset, point,
    // object and vector. A parameter added to one half of t must raise that folder's count, or the
    // following ones land in the wrong folder.
    static PRM_Default folders[] = {PRM_Default(6, "Point"), PRM_Default(6, "Primitive")};
    static PRM_Name ptsortName("ptsort", "Point Sort");
    // The position of an item is its SOP_SortMethod value, because cookGeometry uses the menu
    // index as the method unchanged: "By z" is item 4, SOP_SORT_BY_Z. Items can't be moved without
    // changing the enum too.
    static PRM_Name ptsortItems[] = {
        PRM_Name("none", "No change"),     PRM_Name("vtxord", "By vertex order"),
        PRM_Name("byx", "By x"),           PRM_Name("byy", "By y"),
        PRM_Name("byz", "By z"),           PRM_Name("rev", "Reverse"),
        PRM_Name("seed", "Random"),        PRM_Name("shif", "Shift"),
        PRM_Name("prox", "Proximity to point"), PRM_Name("vector", "Along vector"),
        PRM_Name("object", "Distance to object"), PRM_Name()};
    static PRM_Name primsortName("primsort", "Primitive Sort");
    // Positions here go through primitiveMethod, so this list has to stay the point menu without
    // its second item, in the same order.
    static PRM_Name primsortItems[] = {
        PRM_Name("none", "No change"),     PRM_Name("byx", "By x"),
        PRM_Name("byy", "By y"),           PRM_Name("byz", "By z"),
        PRM_Name("rev", "Reverse"),        PRM_Name("seed", "Random"),
        PRM_Name("shif", "Shift"),         PRM_Name("prox", "Proximity to point"),
        PRM_Name("vector", "Along vector"), PRM_Name("object", "Distance to object"),
        PRM_Name()};
    static PRM_ChoiceList ptsortMenu(PRM_CHOICELIST_SINGLE, ptsortItems);
    static PRM_ChoiceList primsortMenu(PRM_CHOICELIST_SINGLE, primsortItems);
    static PRM_ChoiceList objMenu(PRM_CHOICELIST_SINGLE, sortObjectMenu);
    static PRM_Name pointseedName("pointseed", "Seed"), primseedName("primseed", "Seed");
    static PRM_Name pointoffsetName("pointoffset", "Offset"),
        primoffsetName("primoffset", "Offset");
    static PRM_Name pointproxName("pointprox", "Point"), primproxName("primprox", "Point");
    static PRM_Name pointobjName("pointobj", "Vector Object"),
        primobjName("primobj", "Vector Object");
    static PRM_Name pointdirName("pointdir", "Vector"), primdirName("primdir", "Vector");
    static PRM_Default none(0, "none");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &ptsortName, PRMzeroDefaults, &ptsortMenu),
        PRM_Template(PRM_WORD_INT, 1, &pointseedName, PRMzeroDefaults, nullptr, &PRMrange18),
        PRM_Template(PRM_WORD_INT, 1, &pointoffsetName, PRMzeroDefaults, nullptr, &PRMrange18),
        PRM_Template(PRM_WORD_XYZ, 3, &pointproxName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &pointobjName, &none, &objMenu),
        PRM_Template(PRM_WORD_DIRECTION, 3, &pointdirName, PRMyAxisDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &primsortName, PRMzeroDefaults, &primsortMenu),
        PRM_Template(PRM_WORD_INT, 1, &primseedName, PRMzeroDefaults, nullptr, &PRMrange18),
        PRM_Template(PRM_WORD_INT, 1, &primoffsetName, PRMzeroDefaults, nullptr, &PRMrange18),
        PRM_Template(PRM_WORD_XYZ, 3, &primproxName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &primobjName, &none, &objMenu),
        PRM_Template(PRM_WORD_DIRECTION, 3, &primdirName, PRMyAxisDefaults),
        PRM_Template()};
    return t;
}

SOP_Sort::~SOP_Sort() {}

// Adding one makes up for the missing item: index 1 ("By x") gives 2, SOP_SORT_BY_X, and index 9
// ("Distance to object") gives 10, SOP_SORT_OBJECT. Index 0, negative indices, and 10 or more give
// SOP_SORT_NONE.
int
SOP_Sort::primitiveMethod(int menuIndex)
{
    // The primitive menu has no "By vertex order". An item number past its
    // last item (a synth's) sorts nothing, as one past the methods would.
    return menuIndex <= SOP_SORT_NONE || menuIndex >= SOP_SORT_OBJECT ? SOP_SORT_NONE
                                                                       : menuIndex + 1;
}

// Looks the name up among the children of the root's "obj" network. Each failing step returns
// before origin and dir are written, so the caller's values stay as they were.
bool
SOP_Sort::objectAxis(OP_Context &ctx, const char *name, UT_Vector3 &origin, UT_Vector3 &dir)
{
    if (!name || !*name)
        return false;
    OP_Node *root = getTreeRoot();
    OP_Node *objects = root ? root->findChild("obj") : nullptr;
    OP_Node *object = objects ? objects->findChild(name) : nullptr;
    if (!object)
        return false;
    addExtraInput(object, OP_DEP_DATA);
    addExtraInput(object, OP_DEP_NAME);
    const UT_DMatrix4 m = object->getWorldTransform(ctx);
    // Row vectors: (0, 0, 0) goes to row 3, (0, 0, -1) to row 3 - row 2.
    origin = UT_Vector3(float(m(3, 0)), float(m(3, 1)), float(m(3, 2)));
    // With an unrotated, unscaled object at (1, 2, 3), origin is (1, 2, 3), end is (1, 2, 2) and
    // dir comes out as (0, 0, -1). The direction is not normalised here, so a scale in the matrix
    // shows in its length.
    const UT_Vector3 end(float(m(3, 0) - m(2, 0)), float(m(3, 1) - m(2, 1)),
                         float(m(3, 2) - m(2, 2)));
    dir = UT_Vector3(end.x() - origin.x(), end.y() - origin.y(), end.z() - origin.z());
    return true;
}

void
SOP_Sort::sortList(OP_Context &ctx, GU_Detail *owner, UT_PtrArray &list, bool points,
                   const Settings &s)
{
    // Points and primitives each have their own scratch, so sorting one list does not replace what
    // was kept for the other. The list need not be the owner's own array: orderKept passes
    // mySorted with the input as owner.
    GU_SortScratch *scratch = points ? &myPointScratch : &myPrimScratch;
    switch (s.method) {
    case SOP_SORT_VERTEX_ORDER:
        if (points)
            GUsortPointsByVertexOrder(owner, list, scratch, ctx.interrupt);
        break;
    case SOP_SORT_BY_X:
    case SOP_SORT_BY_Y:
    case SOP_SORT_BY_Z:
        // The subtraction turns the method into an axis number: By x gives 0, By y gives 1 and By
        // z gives 4 - 2 = 2. The three methods must therefore stay consecutive in the enum.
        if (points)
            GUsortPointsByAxis(list, s.method - SOP_SORT_BY_X, scratch);
        else
            GUsortPrimsByAxis(list, s.method - SOP_SORT_BY_X, scratch);
        break;
    case SOP_SORT_REVERSE:
        GUreverse(list, ctx.interrupt);
        break;
    case SOP_SORT_RANDOM:
        GUshuffle(list, s.seed, ctx.interrupt);
        break;
    case SOP_SORT_SHIFT:
        GUshift(list, s.offset);
        break;
    case SOP_SORT_PROXIMITY:
        if (points)
            GUsortPointsByProximity(owner, list, s.prox, scratch, ctx.interrupt);
        else
            GUsortPrimsByProximity(owner, list, s.prox, scratch, ctx.interrupt);
        break;
    case SOP_SORT_VECTOR:
    case SOP_SORT_OBJECT: {
        UT_Vector3 origin(0, 0, 0), dir = s.dir;
        // Along vector falls back to the Vector parameter; Distance to
        // object needs the object.
        if (!objectAxis(ctx, s.object, origin, dir)) {
            // Without its object, this method leaves the list in the order it came in and raises
            // no error here.
            if (s.method == SOP_SORT_OBJECT)
                break;
            origin = UT_Vector3(0, 0, 0);
            dir = s.dir;
        }
        if (points)
            GUsortPointsByVector(owner, list, origin, dir, scratch, ctx.interrupt);
        else
            GUsortPrimsByVector(owner, list, origin, dir, scratch, ctx.interrupt);
        break;
    }
    default:
        break;
    }
}

namespace {

void
keepOrder(const UT_PtrArray &from, std::vector<void *> &order)
{
    order.assign(from.data(), from.data() + from.count());
}

// Puts the kept order back into the list; false when the counts differ.
bool
restoreOrder(UT_PtrArray &list, const std::vector<void *> &order)
{
    // The counts are compared before anything is written, so a list that doesn't match is left
    // untouched instead of being half overwritten.
    if (list.count() != order.size())
        return false;
    for (unsigned i = 0; i < list.count(); i++)
        list[i] = order[i];
    return true;
}

// True when every element of the list has its index for its number, as
// the elements of a restored and renumbered copy have.
bool
numberedInOrder(const GB_ElementList &list)
{
    for (unsigned i = 0, n = list.entries(); i < n; i++)
        if (list(i)->getNum() != int(i))
            return false;
    return true;
}

bool
sameOrder(const UT_PtrArray &a, const UT_PtrArray &b)
{
    return a.count() == b.count() &&
           std::equal(a.data(), a.data() + a.count(), b.data());
}

} // namespace

bool
SOP_Sort::takeInput(OP_Context &ctx, GU_Detail *in, bool &pointsOnly)
{
    // Reuse needs a separate input detail, a gdp that is not borrowed, and an unchanged structure.
    // The size tests guarantee that the two order arrays have one gdp element for each input
    // element, since they are handed on as bare pointers without a length.
    if (in && in != gdp && !isBorrowed() && myKept.holds(*in, *gdp) &&
        myPointOrder.size() == in->numPoints() && myPrimOrder.size() == in->numPrimitives()) {
        // When the input's last cook says that it wrote only point values,
        // the vertex and primitive values the copy holds are still the
        // input's.
        pointsOnly =
            in->keptSince(myInputCook, GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS);
        if (GUcopyValuesInto(*gdp, *in, myPointOrder.data(), myPrimOrder.data(), pointsOnly)) {
            // The count moves on after keptSince has been asked about the old one; updating it
            // earlier would hide what the input wrote since this node last took its values.
            myInputCook = in->cookCount();
            return true;
        }
    }
    // Reached also when the values-only copy was tried and failed, so pointsOnly may already be
    // true and has to be reset. The last orders go too: the new copy is in input order, and
    // orderKept would otherwise take it as already sorted.
    pointsOnly = false;
    myKept.drop();
    myLastPoints.clear();
    myLastPrims.clear();
    duplicateInput(0, ctx);
    // The orders are recorded only if the input is still the same detail after the copy, and
    // before any sort runs, while gdp's lists match the input index by index. In other cases
    // myKept stays dropped and the next cook copies whole again.
    if (in && in != gdp && in == inputGeo(0, ctx)) {
        myKept.noteCopied(*in);
        keepOrder(gdp->points().array(), myPointOrder);
        keepOrder(gdp->primitives().array(), myPrimOrder);
        // The storage of the values-only cooks to come, taken now so that
        // they allocate nothing.
        const size_t most = std::max(myPointOrder.size(), myPrimOrder.size());
        if (mySorted.capacity() < most)
            mySorted.resize(unsigned(most));
        myLastPoints.reserve(myPointOrder.size());
        myLastPrims.reserve(myPrimOrder.size());
    }
    myInputCook = in ? in->cookCount() : -1;
    return false;
}

void
SOP_Sort::sortWhole(OP_Context &ctx, const Settings &point, const Settings &prim)
{
    if (point.method != SOP_SORT_NONE) {
        sortList(ctx, gdp, gdp->points().array(), true, point);
        // Renumbering follows the sort so that numbers agree with the new positions, and the
        // ordered groups are rebuilt last, from those numbers.
        gdp->renumberPoints(0);
        reindexOrderedGroups(gdp->pointGroups());
    }
    if (prim.method != SOP_SORT_NONE) {
        sortList(ctx, gdp, gdp->primitives().array(), false, prim);
        gdp->renumberPrimitives(0);
        reindexOrderedGroups(gdp->primitiveGroups());
    }
}

bool
SOP_Sort::orderKept(OP_Context &ctx, GU_Detail &in, bool points, const Settings &s)
{
    const GB_ElementList &from = points ? in.pointList() : in.primitiveList();
    const std::vector<void *> &map = points ? myPointOrder : myPrimOrder;
    const unsigned n = from.entries();
    mySorted.clear();
    if (mySorted.capacity() < n)
        mySorted.resize(n);
    for (unsigned i = 0; i < n; i++)
        mySorted.append(from(i));
    if (s.method != SOP_SORT_NONE)
        sortList(ctx, &in, mySorted, points, s);
    // A sort that returned a different number of elements can't be matched one to one with gdp's
    // list, so the caller falls back.
    if (mySorted.count() != n)
        return false;
    // The order the last cook gave the list: it still has it.
    std::vector<void *> &last = points ? myLastPoints : myLastPrims;
    // Both sides hold the input's elements, so an equal sequence means gdp needs no write,
    // renumbering or group rebuild.
    if (n && last.size() == n && std::equal(last.begin(), last.end(), mySorted.data()))
        return true;
    // Must be stored before the loop below, which overwrites mySorted with gdp's elements; the
    // next cook compares input elements.
    last.assign(mySorted.data(), mySorted.data() + n);
    // The input's elements in their new order become the copy's that
    // stand for them.
    for (unsigned i = 0; i < n; i++) {
        // If the input's points 0, 1, 2 sort to 2, 0, 1 and map holds a, b, c, mySorted becomes c,
        // a, b.
        const int k = static_cast<GB_Element *>(mySorted[i])->getNum();
        if (k < 0 || unsigned(k) >= n) {
            // The order just stored was never given to gdp, so it must not let a later cook return
            // early.
            last.clear();
            return false;
        }
        mySorted[i] = map[size_t(k)];
    }
    const GU_Detail &self = *gdp;
    // This happens on the first values-only cook after a whole copy: the last order is empty, yet
    // sortWhole may already have left gdp in this order.
    if (sameOrder(points ? self.pointList().array() : self.primitiveList().array(), mySorted))
        return true;
    UT_PtrArray &list = points ? gdp->points().array() : gdp->primitives().array();
    for (unsigned i = 0; i < n; i++)
        list[i] = mySorted[i];
    if (points)
        gdp->renumberPoints(0);
    else
        gdp->renumberPrimitives(0);
    if (s.method != SOP_SORT_NONE) {
        if (points)
            reindexOrderedGroups(gdp->pointGroups());
        else
            reindexOrderedGroups(gdp->primitiveGroups());
    }
    // Tells cookGeometry that more than point values changed, so it reports the whole detail as
    // written.
    myReordered = true;
    return true;
}

void
SOP_Sort::sortKept(OP_Context &ctx, GU_Detail &in, const Settings &point, const Settings &prim)
{
    // The sorts run on the input's own lists, which read as the copy's
    // would once put back into the input's order and renumbered: the same
    // elements' values in the same order, equal keys going by number. That
    // holds while the input's elements are numbered by their index.
    const bool numbered =
        (point.method == SOP_SORT_NONE || numberedInOrder(in.pointList())) &&
        (prim.method == SOP_SORT_NONE || numberedInOrder(in.primitiveList()));
    // The points may already be carried over when the primitives fail. That does no harm, as the
    // fallback below restores and sorts both lists from the start.
    if (numbered && orderKept(ctx, in, true, point) && orderKept(ctx, in, false, prim))
        return;
    myLastPoints.clear();
    myLastPrims.clear();
    // Else as after a whole copy: both lists back in the input's order and
    // renumbered, then sorted.
    restoreOrder(gdp->points().array(), myPointOrder);
    restoreOrder(gdp->primitives().array(), myPrimOrder);
    // Equal keys go by number, so the numbers must be back in input order before sortWhole runs,
    // or ties would follow the previous cook's result.
    gdp->renumberPoints(0);
    gdp->renumberPrimitives(0);
    myReordered = true;
    sortWhole(ctx, point, prim);
}

int
SOP_Sort::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        // With the record dropped, the next cook that gets its input makes a whole copy.
        myKept.drop();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    GU_Detail *in = inputGeo(0, ctx);
    bool pointsOnly = false;
    const bool kept = takeInput(ctx, in, pointsOnly);
    myReordered = false;

    const float t = ctx.time;
    Settings prim, point;
    prim.offset = evalInt("primoffset", 0, t);
    prim.seed = evalInt("primseed", 0, t);
    prim.prox = UT_Vector3(evalFloat("primprox", 0, t), evalFloat("primprox", 1, t),
                           evalFloat("primprox", 2, t));
    point.prox = UT_Vector3(evalFloat("pointprox", 0, t), evalFloat("pointprox", 1, t),
                            evalFloat("pointprox", 2, t));
    point.offset = evalInt("pointoffset", 0, t);
    point.seed = evalInt("pointseed", 0, t);
    UT_String pointObj, primObj;
    evalString(pointObj, "pointobj", 0, t);
    evalString(primObj, "primobj", 0, t);
    // Settings holds bare pointers into these strings, which therefore have to outlive the sorts.
    point.object = pointObj.buffer();
    prim.object = primObj.buffer();
    point.dir = UT_Vector3(evalFloat("pointdir", 0, t), evalFloat("pointdir", 1, t),
                           evalFloat("pointdir", 2, t));
    prim.dir = UT_Vector3(evalFloat("primdir", 0, t), evalFloat("primdir", 1, t),
                          evalFloat("primdir", 2, t));
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // Both menus are read at time 0, unlike the values above, so the method doesn't follow
        // animation.
        point.method = evalInt("ptsort", 0, 0.0f);
        prim.method = primitiveMethod(evalInt("primsort", 0, 0.0f));
        if (kept)
            sortKept(ctx, *in, point, prim);
        else
            sortWhole(ctx, point, prim);
    }
    // The input stays locked until here because sortKept reads its lists and element numbers, not
    // just takeInput.
    unlockInputs();
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        myKept.noteCooked(*gdp);
        // A values-only cook that kept the order wrote point values alone;
        // a soft lock writes into the detail after the cook.
        gdp->noteWritten(kept && pointsOnly && !myReordered && getLock() != OP_SOFT_LOCK
                             ? GU_Detail::GU_WROTE_POINTS
                             : GU_Detail::GU_WROTE_ALL);
    } else {
        // After an error gdp may be unsorted or partly sorted, so nothing recorded about it can be
        // reused and the whole detail counts as written.
        myKept.drop();
        myLastPoints.clear();
        myLastPrims.clear();
        gdp->noteWritten(GU_Detail::GU_WROTE_ALL);
    }
    return getErrorManager().getSeverity();
}
