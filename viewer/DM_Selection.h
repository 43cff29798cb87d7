// The selection model of a viewer: the current selection of the scene's
// geometry detail, of one kind (points, edges, breakpoints, primitives,
// point groups, primitive groups), converted when the user switches kind,
// a second selection to swap with, and the stream form of both. It is a
// value itself, announcing every change, so gadgets and the scene can
// watch it.
//
// The detail owns its current selection (its selection field always
// holds the current one); this object owns the other.
#pragma once

#include "ui/UI_Value.h"

#include <iosfwd>
#include <memory>

class GB_Group;
class GEO_Point;
class GEO_Primitive;
class GU_Detail;
class GU_Selection;

// Selection kinds: the kind value's integer and the kind a selection
// reports. Kind 6 and kinds of 8 and above make no selection.
enum DM_SelectionKind {
    DM_SELECT_POINTS = 0,
    DM_SELECT_EDGES = 1,
    DM_SELECT_BREAKPOINTS = 2,
    DM_SELECT_PRIMS = 3,
    DM_SELECT_POINT_GROUPS = 4,
    DM_SELECT_PRIM_GROUPS = 5,
    DM_SELECT_EDGES_B = 7
};
static_assert(DM_SELECT_PRIMS == 3 && DM_SELECT_EDGES_B == 7,
              "selection kinds keep their stored values");

// The data of the selection's change events: how a listener that keeps
// its own copy takes the current selection.
enum DM_SelectionEventData {
    DM_SELECTION_EVENT_NONE = 0,    // no selection handed on
    DM_SELECTION_EVENT_REPLACE = 1, // the current selection is the whole one
    DM_SELECTION_EVENT_ADD = 2      // the current selection adds to the kept one
};
static_assert(DM_SELECTION_EVENT_REPLACE == 1,
              "the selection announces its changes with data 1");

class DM_Selection : public UI_Value {
public:
    // Listens to the kind value; neither value is owned.
    DM_Selection(UI_Value *kind, UI_Value *state);
    ~DM_Selection() override;
    const char *className() const override { return "DM_Selection"; }

    // A new selection of the kind for the detail, its names followed by
    // the suffix; null for a kind without one or without a detail.
    std::unique_ptr<GU_Selection> makeSelection(int kind,
                                                const char *suffix) const;

    // Takes over the detail's selection (made of the kind value's kind
    // when it has none). 1 when something changed.
    int setDetail(GU_Detail *detail);
    GU_Detail *getDetail() const { return myDetail; }
    GU_Selection *current() const;
    GU_Selection *other() const { return myOther.get(); }

    void kindChanged(UI_Event *event);
    void setKind(int kind);
    void syncKind();
    void setStateIndex(int index);
    int getKind() const;
    int isPointKind() const;
    int isPrimKind() const;
    // Rebuilds the selection's groups after a change.
    void update();

    int clearSelection();
    int clearPrimSelection();
    // Selects (toggling with data 2 of a drag event) an element.
    int selectPoint(GEO_Point *pt, int toggle);
    int selectPrimitive(GEO_Primitive *prim, int toggle);
    // Selects an element as a pointer event asks: without an event, or
    // with data 6, it is selected; a press (3) only begins a stroke; a
    // release (1) or a drag (2) restarts the stroke and selects it, a drag
    // toggling. The selection's answer, 0 when nothing was selected, -1
    // without a selection.
    int selectWithEvent(GEO_Point *pt, const UI_Event *event);
    int selectWithEvent(GEO_Primitive *prim, const UI_Event *event);
    // Switch to the family first when the current kind is of the other.
    int selectPoints(GEO_Point *pt);
    int selectPrimitives(GEO_Primitive *prim);
    int makePrimKind();
    // A primitive kind (3, 5) narrows its selection by primitive type:
    // the primitive selection's deselectByType. 0 for the other kinds.
    int primOperation(unsigned typeMask, int keepMatching);

    int unionGroup(const GB_Group &g);
    int subtractGroup(const GB_Group &g);
    int intersectGroup(const GB_Group &g);
    int xorGroup(const GB_Group &g);

    void swap();
    int getSwapIndex() const { return mySwapIndex; }
    int getSwapParity() const { return mySwapParity; }

    // Reads the kind, the other-selection flag (and then the swap index
    // and parity) and the selections. Integers are 4 little-endian bytes
    // in a binary stream, decimals in a text stream. 0, or -1.
    int load(std::istream &is, int binary);

    void clearAll();
    void dropOther();

private:
    // The detail's selection becomes sel (the old one is deleted).
    void install(std::unique_ptr<GU_Selection> sel);
    void setKindValue(int kind);
    int readSelection(std::istream &is, int binary, int kind, bool other);
    // Whether a selection uses a group of the current one.
    int sharesGroups(const GU_Selection &other) const;
    // Notes the detail's selection as the one this object holds.
    void holdCurrent();

    int mySwapIndex = 0;
    int mySwapParity = 0;
    std::unique_ptr<GU_Selection> myOther;
    UI_Value *myKind;
    UI_Value *myState;
    GU_Detail *myDetail = nullptr;
    // The detail's selection as this object last left it, and its kind:
    // a cook that puts another selection on the same detail is seen by
    // either (a new selection may take the address of the one deleted).
    const GU_Selection *myHeld = nullptr;
    int myHeldKind = -1;
};
