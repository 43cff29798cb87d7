// The snapping settings of one viewer: snap targets (kinds of things the
// pointer can snap to, each with a pick mask and a priority level edited
// in the snap dialog) and the dialog's global options. The scene walks the
// priority levels from the highest down, picking with each level's
// combined mask until something is hit.
#pragma once

#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"

#include <string>
#include <vector>

class UI_Feel;
class UI_Manager;

// Pick masks of the snap targets.
enum DM_SnapMask : unsigned {
    DM_SNAP_GEO_POINT = 0x1,
    DM_SNAP_GEO_EDGE = 0x4,
    DM_SNAP_GEO_PRIM = 0x20,
    DM_SNAP_BREAKPOINT = 0x200,
    DM_SNAP_TEMPLATE = 0x10000,
    DM_SNAP_GUIDE_POINT = 0x1002,
    DM_SNAP_GUIDE_EDGE = 0x2008,
    DM_SNAP_GRID_POINT = 0x4000,
    DM_SNAP_GRID_EDGE = 0x8000
};
static_assert(DM_SNAP_TEMPLATE == 0x10000 && DM_SNAP_GRID_EDGE == 0x8000,
              "snap masks keep their stored values");

// The snapper names its values and reads its dialog description into its
// own tables; the values it makes are owned by the tables so that they
// outlive the gadgets bound to them.
class DM_Snapper : public UI_SymbolTables {
public:
    DM_Snapper();
    ~DM_Snapper() override;
    const char *className() const override { return "DM_Snapper"; }

    // Appends a target; the index of its record.
    int addTarget(const char *name, unsigned mask, int priority);
    int getTargetCount() const { return int(myTargets.size()); }
    // The priority value of a target (index or name), or null.
    UI_Value *getPriority(int index) const;
    UI_Value *getPriority(const char *name) const;
    // The plain scene's seven targets, and the construction plane's two.
    void addSceneTargets();
    void addGridTargets();

    // Names the option values and every target's priority (set to 0), then
    // reads the dialog description, whose assignments give the defaults.
    // 1, or 0 when the description could not be read (every priority stays
    // 0 and the reader has reported why).
    int init(UI_Manager *manager);
    // The dialog's gadget "snapper.gad", or null.
    UI_Feel *getGadget();

    int anyEnabled() const;
    // The combined mask of the highest enabled level, then of each next
    // lower one; 0 when no level is left.
    unsigned firstLevel();
    unsigned nextLevel();
    int getCurrentLevel() const { return myLevel; }
    void clearTargets();

    UI_Value &depthSnap() { return *myDepthSnap; }
    UI_Value &gravity() { return *myGravity; }
    UI_Value &consolidate() { return *myConsolidate; }
    UI_Value &clearValue() { return *myClear; }
    const char *getDialogPath() const { return myDialogPath.c_str(); }
    void setDialogPath(const char *path) { myDialogPath = path ? path : ""; }

private:
    struct Target {
        std::string name;
        UI_Value *priority; // owned by the tables
        unsigned mask;
    };
    void clearPressed(UI_Event *event);

    UI_Value *myFirst;
    UI_Value *myDepthSnap;
    UI_Value *myGravity;
    UI_Value *myConsolidate;
    UI_Value *myClear;
    int myLevel = 0;
    std::string myDialogPath;
    std::vector<Target> myTargets;
};
