/*
 * Spreads a pick of one point or primitive to the visible groups that hold it. The select and
 * deselect of both classes pass their selection group, the detail's group list and the element to
 * one helper, which changes the element first and its groups' members after it. Assigning from the
 * same class copies through the base class, while the other assignments go through selectPointsOf
 * or selectPrimsOf.
 */
#include "gu/select/GU_GroupSelection.h"

#include "gu/GU_Detail.h"

namespace {

// Adds (or removes) e and every member of each visible group of list that
// holds e. 0 when e was already in (or out of) the selection group.
int
spreadOverGroups(GB_Group &sel, GB_GroupList &list, GB_Element *e, int ordered, int add)
{
    if (!e || (add ? sel.contains(e) : !sel.contains(e)))
        return 0;
    // The visible groups holding e, taken before e changes membership.
    std::vector<GB_Group *> holders;
    for (GB_Group *g = list.head(); g; g = GB_GroupList::following(g))
        if (!g->isInternal() && g->contains(e))
            holders.push_back(g);
    if (add)
        sel.add(e, ordered);
    else
        sel.remove(e);
    GB_ElementList &elements = *list.elements();
    // The spread goes one step, since the groups of each m are not looked up in turn. With visible
    // groups {1, 2} and {2, 3}, picking 1 selects 1 and 2, while picking 2 selects all three.
    for (GB_Group *g : holders)
        for (GB_Element *m = elements.head(g); m; m = elements.next(m, g)) {
            if (add)
                sel.add(m, ordered);
            else
                sel.remove(m);
        }
    return 1;
}

} // namespace

// -- Points ---------------------------------------------------------------------

std::unique_ptr<GU_Selection>
GU_PointGroupSelection::clone(GU_Detail &forDetail) const
{
    return std::make_unique<GU_PointGroupSelection>(&forDetail, *this);
}

int
GU_PointGroupSelection::select(GEO_Point *pt, int ordered)
{
    return myGroup ? spreadOverGroups(*myGroup, getDetail()->pointGroups(), pt, ordered, 1) : 0;
}

int
GU_PointGroupSelection::deselect(GEO_Point *pt, int)
{
    return myGroup ? spreadOverGroups(*myGroup, getDetail()->pointGroups(), pt, 0, 0) : 0;
}

GU_Selection &
GU_PointGroupSelection::assign(const GU_PointGroupSelection &other)
{
    return GU_PointSelection::assign(static_cast<const GU_PointSelection &>(other));
}

GU_Selection &
GU_PointGroupSelection::assign(const GU_PrimGroupSelection &other)
{
    // The cast picks the overload for plain primitive selections. Without it the call would
    // resolve to this same function and recurse without end.
    return assign(static_cast<const GU_PrimSelection &>(other));
}

GU_Selection &
GU_PointGroupSelection::assign(const GU_PointSelection &other)
{
    // selectPointsOf empties this group before it reads the other's closure, so assigning a
    // selection to itself would lose its members. The 1 carries the source's order over; the
    // primitive form passes 0.
    if (&other != this)
        selectPointsOf(other, 1);
    return *this;
}

GU_Selection &
GU_PointGroupSelection::assign(const GU_PrimSelection &other)
{
    selectPointsOf(other, 0);
    return *this;
}

// -- Primitives ---------------------------------------------------------------

std::unique_ptr<GU_Selection>
GU_PrimGroupSelection::clone(GU_Detail &forDetail) const
{
    return std::make_unique<GU_PrimGroupSelection>(&forDetail, *this);
}

int
GU_PrimGroupSelection::select(GEO_Primitive *prim, int ordered)
{
    return myGroup ? spreadOverGroups(*myGroup, getDetail()->primitiveGroups(), prim, ordered, 1)
                   : 0;
}

int
GU_PrimGroupSelection::deselect(GEO_Primitive *prim, int)
{
    return myGroup ? spreadOverGroups(*myGroup, getDetail()->primitiveGroups(), prim, 0, 0) : 0;
}

GU_Selection &
GU_PrimGroupSelection::assign(const GU_PrimGroupSelection &other)
{
    return GU_PrimSelection::assign(static_cast<const GU_PrimSelection &>(other));
}

GU_Selection &
GU_PrimGroupSelection::assign(const GU_PointGroupSelection &other)
{
    return assign(static_cast<const GU_PointSelection &>(other));
}

GU_Selection &
GU_PrimGroupSelection::assign(const GU_PrimSelection &other)
{
    if (&other != this)
        selectPrimsOf(other, 1);
    return *this;
}

GU_Selection &
GU_PrimGroupSelection::assign(const GU_PointSelection &other)
{
    selectPrimsOf(other, 0);
    return *this;
}
