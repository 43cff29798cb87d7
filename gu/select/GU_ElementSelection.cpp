/*
 * Keeps a selection of points or primitives as membership in one named group of a detail. Picking,
 * stepping and the set operations change that group and then call updateClosures(), while
 * myOwnsGroup decides whether the group is destroyed when the selection lets go of it. Beside the
 * group, myKeep can hold a list of member indices, which lets emptyGroup() clear just those
 * members while holds() confirms that the list still matches. When the detail's contents are
 * swapped, detachContents() comes before and attachContents() after, with the group's name as the
 * link between them.
 */
#include "gu/select/GU_ElementSelection.h"

#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/select/GU_SelectionKeep.h"

#include <string>

GU_ElementSelection::GU_ElementSelection(GU_Detail *detail, const char *name, int kind)
    : GU_Selection(detail, name), myGroup(nullptr), myOwnsGroup(0), myKind(kind)
{
}

// The group is looked up by name in the given detail, because the other selection's pointer
// belongs to its own detail. If no group has that name, this selection starts without one. The
// kept list is not carried over.
GU_ElementSelection::GU_ElementSelection(GU_Detail *detail, const GU_ElementSelection &other)
    : GU_Selection(detail, other), myGroup(nullptr), myOwnsGroup(other.myOwnsGroup),
      myKind(other.myKind)
{
    if (other.myGroup)
        myGroup = groupList().find(other.myGroup->getName());
}

// Only an owned group is destroyed; one that was merely found or adopted stays in the detail.
GU_ElementSelection::~GU_ElementSelection()
{
    if (myGroup && myOwnsGroup)
        switchToGroup(nullptr);
}

// Any kind other than KIND_POINT counts as primitives, here as in groupList() and switchToGroup().
GB_ElementList &
GU_ElementSelection::elementList() const
{
    GU_Detail *d = getDetail();
    return myKind == GB_Group::KIND_POINT ? d->pointList() : d->primitiveList();
}

GB_GroupList &
GU_ElementSelection::groupList() const
{
    GU_Detail *d = getDetail();
    if (myKind == GB_Group::KIND_POINT)
        return d->pointGroups();
    return d->primitiveGroups();
}

int
GU_ElementSelection::isSelected(const GB_Element *e) const
{
    return myGroup && myGroup->contains(e);
}

GB_Element *
GU_ElementSelection::elementOf(int number) const
{
    // Negative numbers are stopped before the cast, which would turn -1 into the largest unsigned
    // index.
    return number < 0 ? nullptr : elementList().entry(unsigned(number));
}

// -- The kept member list ------------------------------------------------------

GU_SelectionKeep &
GU_ElementSelection::kept()
{
    if (!myKeep)
        myKeep = std::make_unique<GU_SelectionKeep>();
    return *myKeep;
}

// Answers 0 when no list has been made yet, and unlike kept() does not create one.
int
GU_ElementSelection::keptGroupHolds()
{
    return myKeep && myKeep->group.holds(myGroup, *getDetail());
}

// Call this after e has joined the group, with a list that matched the group before that. myKeep
// must already exist, as nothing here creates it. The list never outgrows the element count: with
// 10 elements and 10 indices listed, the next add drops the list.
void
GU_ElementSelection::keptAdded(GB_Element *e)
{
    GU_KeptMembers &list = myKeep->group;
    const int num = e->getNum();
    if (num < 0 || elementList().entry(unsigned(num)) != e ||
        list.indices().size() >= size_t(elementList().entries())) {
        // Not at its number, or the list has grown past the elements (a
        // member added and removed over and over): a pass over every
        // element serves better.
        list.drop();
        return;
    }
    list.indices().push_back(unsigned(num));
    list.note(myGroup, *getDetail());
}

// Marks the list as describing the group's present state, so the list must already reflect the
// latest change. It needs an existing myKeep too.
void
GU_ElementSelection::keptNoted()
{
    myKeep->group.note(myGroup, *getDetail());
}

void
GU_ElementSelection::emptyGroup(int ordered)
{
    if (!myGroup)
        return;
    GU_KeptMembers &list = kept().group;
    // The list must be checked before the group changes. If it matches, only the listed members
    // need clearing; otherwise the group list clears the whole group.
    if (list.holds(myGroup, *getDetail()))
        list.clearListed(*myGroup, elementList());
    else
        groupList().clearGroup(*myGroup);
    // Adding the first ordered member would otherwise look through every
    // element for members to list.
    if (ordered)
        myGroup->setOrderedEmpty();
    // An empty list describes the emptied group exactly, so noting it gives later adds a valid
    // list to extend.
    list.indices().clear();
    list.note(myGroup, *getDetail());
}

// A group that already exists is borrowed and optionally cleared, so it outlives the selection.
// One created here is owned and goes away with it.
void
GU_ElementSelection::useNamedGroup(const char *groupName, int clearExisting)
{
    GB_GroupList &list = groupList();
    if (GB_Group *g = list.find(groupName ? groupName : "")) {
        myGroup = g;
        myOwnsGroup = 0;
        if (clearExisting)
            list.clearGroup(*g);
    } else {
        myGroup = list.newGroup(groupName ? groupName : "", 1);
        myOwnsGroup = 1;
    }
}

// Destroys the current group if it is owned and differs from the new one, then takes ownership of
// the new one. A caller that only wants to borrow the group must reset myOwnsGroup afterwards, as
// replaceGroup() does. Null leaves the selection with no group.
void
GU_ElementSelection::switchToGroup(GB_Group *group)
{
    if (myGroup && myOwnsGroup && myGroup != group) {
        GU_Detail *d = getDetail();
        if (myKind == GB_Group::KIND_POINT)
            d->destroyPointGroup(static_cast<GB_PointGroup *>(myGroup));
        else
            d->destroyPrimitiveGroup(static_cast<GB_PrimitiveGroup *>(myGroup));
    }
    myGroup = group;
    myOwnsGroup = group ? 1 : 0;
}

// Creates the group without filling it. With no name given, "top" leads to "top_copy"; a name
// already in use gives null rather than the existing group.
GB_Group *
GU_ElementSelection::newCopyGroup(const char *groupName)
{
    if (!myGroup)
        return nullptr;
    const std::string name = groupName ? groupName : std::string(myGroup->getName()) + "_copy";
    GB_GroupList &list = groupList();
    if (list.find(name.c_str()))
        return nullptr;
    return list.newGroup(name.c_str(), myGroup->isInternal());
}

void
GU_ElementSelection::replaceGroup(GB_Group *group, int adopt)
{
    // Returning early for the current group also keeps its ownership, which the adopt branch would
    // clear.
    if (group == myGroup)
        return;
    // Adopting swaps the pointer, and a null group then leaves the selection without one.
    // Otherwise myGroup stays the same object and keeps its ownership.
    if (adopt) {
        switchToGroup(group);
        myOwnsGroup = 0;
    } else if (myGroup && group) {
        groupList().copyGroup(*myGroup, *group);
    }
    updateClosures();
}

// -- Picking -------------------------------------------------------------------

int
GU_ElementSelection::selectPicked(const GU_PickBuffer &buf, GU_PickElement &first, int mode,
                                  int *firstTypeBits, const GU_SelectRegion *region)
{
    first = GU_PickElement();
    if (!myGroup)
        return 0;
    // Selection order is asked for only when the pick holds a single record.
    int ordered = buf.count == 1;
    int changed = 0;
    std::unique_ptr<GU_EdgeTable2D> lasso;
    buf.forEach([&](const int *names, int n) {
        if (n < 2 || !(names[0] & pickBits()))
            return 1;
        GB_Element *e = elementOf(names[1]);
        if (!e || !insideElement(e, region, lasso))
            return 1;
        if (!first.element && firstTypeBits)
            *firstTypeBits = names[0];
        switch (mode) {
        case GU_MODE_TOGGLE:
            if (isSelected(e)) {
                deselectElement(e);
            } else {
                selectElement(e, ordered);
                if (!first.element)
                    first.element = e;
            }
            changed++;
            break;
        case GU_MODE_REMOVE:
            changed += deselectElement(e);
            break;
        case GU_MODE_REPLACE:
            // Emptying waits for the first record that passes the tests, so a replacing pick that
            // hits nothing leaves the old selection alone. Later records see first.element set and
            // just add to the group.
            if (!first.element) {
                emptyGroup(ordered);
                first.element = e;
            }
            selectElement(e, ordered);
            changed++;
            break;
        default:
            if (selectElement(e, ordered))
                changed++;
            if (!first.element)
                first.element = e;
            break;
        }
        return 1;
    });
    if (changed)
        updateClosures();
    return changed ? 1 : 0;
}

// Looks for the first picked element that is selected, or unselected when selectedOnly is 0, and
// stops there by returning 0 from the callback. typeBits is written only for such a match, not for
// the fallback candidate.
GU_PickElement
GU_ElementSelection::findPicked(const GU_PickBuffer &buf, int selectedOnly, int *typeBits,
                                const GU_SelectRegion *region)
{
    GU_PickElement answer, candidate;
    std::unique_ptr<GU_EdgeTable2D> lasso;
    int found = 0;
    buf.forEach([&](const int *names, int n) {
        if (n < 2 || !(names[0] & pickBits()))
            return 1;
        candidate.element = elementOf(names[1]);
        if (!candidate.element)
            return 1;
        int sel = isSelected(candidate.element);
        if ((selectedOnly ? sel : !sel) && insideElement(candidate.element, region, lasso)) {
            answer = candidate;
            if (typeBits)
                *typeBits = names[0];
            found = 1;
            return 0;
        }
        return 1;
    });
    if (found)
        return answer;
    if (selectedOnly || buf.count == entries())
        return GU_PickElement();
    return candidate;
}

// -- Stepping ------------------------------------------------------------------

int
GU_ElementSelection::step(GU_PickElement &first, int mode, int keep, int forward)
{
    if (!myGroup || mode == GU_MODE_TOGGLE)
        return 0;
    GB_ElementList &list = elementList();
    int n = int(list.entries());
    if (mode == GU_MODE_REMOVE) {
        GB_Element *victim = nullptr;
        for (int i = 0; i < n && !victim; i++) {
            GB_Element *e = list(unsigned(forward ? i : n - 1 - i));
            if (isSelected(e))
                victim = e;
        }
        if (!victim)
            return 0;
        deselectElement(victim);
        updateClosures();
        return 1;
    }
    // The candidate follows the last selected element (forward) or
    // precedes the first one; at the end of the list, or with nothing
    // selected, the first unselected element from the other end.
    int edge = -1;
    // With 5 elements and 1 and 3 selected, forward finds edge 3 and proposes 4, while backward
    // finds edge 1 and proposes 0. If 4 is selected too, forward has no successor and falls back
    // to 0.
    for (int i = 0; i < n; i++) {
        int k = forward ? n - 1 - i : i;
        if (isSelected(list(unsigned(k)))) {
            edge = k;
            break;
        }
    }
    GB_Element *candidate = nullptr;
    // The neighbour needs no selected test: edge is the outermost selected element on that side,
    // so whatever lies beyond it is unselected.
    if (edge >= 0 && (forward ? edge < n - 1 : edge > 0))
        candidate = list(unsigned(forward ? edge + 1 : edge - 1));
    else
        for (int i = 0; i < n && !candidate; i++) {
            GB_Element *e = list(unsigned(forward ? i : n - 1 - i));
            if (!isSelected(e))
                candidate = e;
        }
    if (!candidate)
        return 0;
    // Clearing must follow the choice of candidate, which depends on the old selection. If every
    // element is selected, the return above leaves them so.
    if (mode == GU_MODE_REPLACE && !keep)
        clear();
    selectElement(candidate, 1);
    if (!first.element)
        first.element = candidate;
    updateClosures();
    return 1;
}

int
GU_ElementSelection::selectNext(GU_PickElement &first, int mode, int keep, int)
{
    return step(first, mode, keep, 1);
}

int
GU_ElementSelection::selectPrevious(GU_PickElement &first, int mode, int keep, int)
{
    return step(first, mode, keep, 0);
}

// -- Whole-selection operations -------------------------------------------------

int
GU_ElementSelection::selectAll()
{
    GB_ElementList &list = elementList();
    if (!myGroup || !list.entries())
        return 0;
    int all = 1;
    for (unsigned i = 0; i < list.entries() && all; i++)
        all = isSelected(list(i));
    if (all)
        return 0;
    // The group is emptied first, so members are added afresh in list order.
    groupList().clearGroup(*myGroup);
    for (unsigned i = 0; i < list.entries(); i++)
        myGroup->add(list(i));
    updateClosures();
    return 1;
}

int
GU_ElementSelection::toggleAll()
{
    GB_ElementList &list = elementList();
    if (!myGroup || !list.entries())
        return 0;
    for (unsigned i = 0; i < list.entries(); i++)
        myGroup->toggle(list(i));
    updateClosures();
    return 1;
}

int
GU_ElementSelection::deselectLast()
{
    if (!myGroup)
        return 0;
    GB_Element *last = elementList().tail(myGroup);
    return last ? deselectElement(last) : 0;
}

// Empties the group but keeps it, along with its ownership, for further selecting.
void
GU_ElementSelection::clear()
{
    if (myGroup)
        groupList().clearGroup(*myGroup);
    GU_Selection::clear();
}

// An owned group is destroyed, while a borrowed one is only forgotten and remains in the detail.
void
GU_ElementSelection::destroyGroups()
{
    if (myOwnsGroup)
        switchToGroup(nullptr);
    myGroup = nullptr;
    myOwnsGroup = 0;
    GU_Selection::destroyGroups();
}

int
GU_ElementSelection::entries() const
{
    return myGroup ? groupList().entries(*myGroup) : 0;
}

// Like the three operations after it, this changes myGroup in place, skips the group step when
// there is none, and returns the selection so calls can be chained.
GU_Selection &
GU_ElementSelection::unionGroup(const GB_Group &g)
{
    if (myGroup)
        groupList().unionGroup(*myGroup, g);
    updateClosures();
    return *this;
}

GU_Selection &
GU_ElementSelection::subtractGroup(const GB_Group &g)
{
    if (myGroup)
        groupList().subtractGroup(*myGroup, g);
    updateClosures();
    return *this;
}

GU_Selection &
GU_ElementSelection::intersectGroup(const GB_Group &g)
{
    if (myGroup)
        groupList().intersectGroup(*myGroup, g);
    updateClosures();
    return *this;
}

GU_Selection &
GU_ElementSelection::xorGroup(const GB_Group &g)
{
    if (myGroup)
        groupList().xorGroup(*myGroup, g);
    updateClosures();
    return *this;
}

// Run this while the old contents still exist, because the name is read from the group itself.
// Clearing the pointer and the ownership flag keeps later calls from destroying a group that went
// with those contents.
void
GU_ElementSelection::detachContents()
{
    GU_Selection::detachContents();
    if (myKeep)
        myKeep->drop();
    myDetachedName = myGroup ? myGroup->getName() : "";
    myGroup = nullptr;
    myOwnsGroup = 0;
}

// Run this once the new contents are in place, as the lookup searches them. The kept list is
// dropped because its indices refer to the earlier elements.
void
GU_ElementSelection::attachContents()
{
    // A group of the same name among the new contents takes the old one's
    // place; the copy made it, so it is not owned.
    myGroup = myDetachedName.empty() ? nullptr : groupList().find(myDetachedName.c_str());
    myOwnsGroup = 0;
    if (myKeep)
        myKeep->drop();
}

// The group is renamed only if the longer name is free: "top" with "_1" becomes "top_1", but stays
// "top" when another group already has that name.
void
GU_ElementSelection::appendSuffix(const char *suffix)
{
    GU_Selection::appendSuffix(suffix);
    if (myGroup && suffix) {
        std::string name = std::string(myGroup->getName()) + suffix;
        if (!groupList().find(name.c_str()))
            myGroup->setName(name.c_str());
    }
}
