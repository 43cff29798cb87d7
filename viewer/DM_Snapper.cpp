/*
 * Keeps the snap targets and options of one viewer as values that a dialog edits, and turns the
 * targets' priorities into a sequence of pick masks. Targets are added first, init() then names
 * their values and reads the dialog, and after that firstLevel() and repeated nextLevel() calls
 * walk down the levels through the shared myLevel. The walk reads the live values, so an edit
 * between two calls affects the levels still to come.
 */
#include "viewer/DM_Snapper.h"

#include "ui/UI_Feel.h"

#include <memory>

namespace {

UI_Value *snapperValue(UI_SymbolTables &tables, int v)
{
    return tables.adoptValue(std::unique_ptr<UI_Value>(new UI_Value(v)));
}

} // namespace

// The tables base is built before the members, so these initialisers can already give it their
// values.
DM_Snapper::DM_Snapper()
    : myFirst(snapperValue(*this, 0)), myDepthSnap(snapperValue(*this, 1)),
      myGravity(snapperValue(*this, 30)),
      myConsolidate(snapperValue(*this, 0)), myClear(snapperValue(*this, 0)),
      myDialogPath("DirectManip015/DM_SnapperDialog.ui")
{
    myClear->addInterest(
        this, static_cast<UI_EventMethod>(&DM_Snapper::clearPressed));
}

// The clear value belongs to the base tables, which are destroyed after this body, so it is still
// alive here.
DM_Snapper::~DM_Snapper() { myClear->removeInterest(this); }

int DM_Snapper::init(UI_Manager *)
{
    setValueSymbol("snap.clear.val", myClear, 1);
    setValueSymbol("snap.force.val", myGravity, 1);
    setValueSymbol("snap.fullsnap.val", myDepthSnap, 1);
    setValueSymbol("snap.sharedpoint.val", myConsolidate, 1);
    // Targets must be added before this loop, which gives them their symbols and replaces the
    // priority passed to addTarget() with 0.
    for (size_t i = myTargets.size(); i-- > 0;) {
        Target &t = myTargets[i];
        setValueSymbol(t.name.c_str(), t.priority, 1);
        t.priority->setValue(0);
    }
    return readUIFile(myDialogPath.c_str());
}

UI_Feel *DM_Snapper::getGadget()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("snapper.gad"));
}

int DM_Snapper::addTarget(const char *name, unsigned mask, int priority)
{
    Target t;
    t.name = name ? name : "";
    t.priority = snapperValue(*this, priority);
    t.mask = mask;
    myTargets.push_back(std::move(t));
    return int(myTargets.size()) - 1;
}

void DM_Snapper::addSceneTargets()
{
    addTarget("snap.geopoint.val", DM_SNAP_GEO_POINT, 0);
    addTarget("snap.geoedge.val", DM_SNAP_GEO_EDGE, 0);
    addTarget("snap.geoprim.val", DM_SNAP_GEO_PRIM, 0);
    addTarget("snap.breakpoint.val", DM_SNAP_BREAKPOINT, 0);
    addTarget("snap.template.val", DM_SNAP_TEMPLATE, 0);
    addTarget("snap.guidepoint.val", DM_SNAP_GUIDE_POINT, 0);
    addTarget("snap.guideedge.val", DM_SNAP_GUIDE_EDGE, 0);
}

void DM_Snapper::addGridTargets()
{
    addTarget("snap.gridpoint.val", DM_SNAP_GRID_POINT, 0);
    addTarget("snap.gridedge.val", DM_SNAP_GRID_EDGE, 0);
}

UI_Value *DM_Snapper::getPriority(int index) const
{
    if (index < 0 || index >= int(myTargets.size()))
        return nullptr;
    return myTargets[size_t(index)].priority;
}

UI_Value *DM_Snapper::getPriority(const char *name) const
{
    if (!name)
        return nullptr;
    for (const Target &t : myTargets)
        if (t.name == name)
            return t.priority;
    return nullptr;
}

int DM_Snapper::anyEnabled() const
{
    for (const Target &t : myTargets)
        if (t.priority->getInt() != 0)
            return 1;
    return 0;
}

unsigned DM_Snapper::firstLevel()
{
    // Starts one above the target count: priorities 3, 1 and 3 start at 4, then give the two masks
    // of level 3 combined, the mask of level 1, and 0. A priority above the target count is passed
    // over.
    myLevel = int(myTargets.size()) + 1;
    return nextLevel();
}

unsigned DM_Snapper::nextLevel()
{
    int best = 0;
    for (const Target &t : myTargets) {
        const int p = t.priority->getInt();
        if (p > 0 && p < myLevel && p > best)
            best = p;
    }
    if (best == 0)
        return 0;
    myLevel = best;
    unsigned mask = 0;
    for (const Target &t : myTargets)
        if (t.priority->getInt() == best)
            mask |= t.mask;
    return mask;
}

void DM_Snapper::clearTargets()
{
    for (Target &t : myTargets) {
        t.priority->setValue(0);
        t.priority->changed(this);
    }
}

void DM_Snapper::clearPressed(UI_Event *) { clearTargets(); }
