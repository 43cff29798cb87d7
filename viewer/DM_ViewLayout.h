// How the four viewport panes of a scene are arranged: all four (quad),
// one alone (single) or two side by side or stacked (pair). The panes are
// moved in the gadget tree of the dialog "DirectManip015/DM_ViewLayout.ui"
// rather than made or deleted: a pane shown alone or in a pair trades
// places with the dummy that stands for it, so it keeps its camera, tools
// and values, and going back trades them again.
//
// The layout value announces every change as (mode, first quadrant,
// second quadrant) so that the scene can keep its current viewport among
// the shown ones; the request value asks for a layout the same way.
//
// Quadrants: 0 upper left, 1 upper right, 2 lower left, 3 lower right.
// A layout whose dialog was never read (a scene without a viewer) keeps
// only the modes and values; one whose dialog failed to read does nothing.
#pragma once

#include "ui/UI_Look.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"

#include <memory>

class UI_Feel;
class UI_Manager;

enum DM_LayoutMode {
    DM_LAYOUT_QUAD = 0,
    DM_LAYOUT_SINGLE = 1,
    DM_LAYOUT_SIDE_BY_SIDE = 2,
    DM_LAYOUT_STACKED = 3
};

// The layout codes of the pair gadget: horizontal% and vertical%.
const int DM_PAIR_SIDE_BY_SIDE_LAYOUT = 18;
const int DM_PAIR_STACKED_LAYOUT = 17;

class DM_ViewLayout : public UI_SymbolTables {
public:
    DM_ViewLayout();
    ~DM_ViewLayout() override;

    // Reads the dialog and makes the two rows of the quad arrangement.
    // 1, or 0 (reported as an ERROR) when the dialog cannot be read.
    int init(UI_Manager *manager);
    // "DM_ViewLayout.gad", or null before init.
    UI_Feel *getGadget();

    // Only when no quadrant is set yet. With the dialog read, the panes
    // are closed and go into the rows of the quad arrangement.
    void setQuadrants(UI_Feel *q0, UI_Feel *q1, UI_Feel *q2, UI_Feel *q3);
    int isFilled() const;
    UI_Feel *getQuadrant(int i) const;
    int indexOf(const UI_Feel *pane) const;

    void showSingle(int i);
    void showPairSideBySide(int first, int second);
    void showPairStacked(int first, int second);
    void showQuad();
    // Back from a pair to quad, the panes left closed, nothing announced.
    void endPair();

    int getMode() const { return myMode; }
    int singleIndex() const;
    void pairIndices(int *first, int *second) const;

    UI_Value &layoutValue() { return myLayout; }
    UI_Value &requestValue() { return myRequest; }
    UI_Value &switcherValue() { return mySwitcher; }
    void applyRequest(UI_Event *event);

    // A pane is going away: the layout forgets it.
    void paneDeleted(const UI_Feel *pane);

    // Cancels the queued full redraws of the window that holds the layout
    // (the panes redraw themselves), unless the layout is the top gadget.
    void raiseWindow();

    // Trades the places of two feels in their trees.
    static void swapFeels(UI_Feel *a, UI_Feel *b);

    UI_Feel *getRow(int i) const { return i == 0 ? myUpper : myLower; }
    UI_Feel *getDummy(int i) const;

private:
    int operative() const;
    int hasGadgets() const;
    void announce(int mode, int first, int second);
    void setSwitcher(int child);
    void placePair(int first, int second, int sideBySide);
    // The single pane back in its quadrant (closed); the row laid out.
    void returnSingle();
    void relayoutFeel(UI_Feel *f);
    void queueRaise();
    void raiseStep1(UI_Event *);
    void raiseStep2(UI_Event *);

    UI_Feel *myQuadrants[4] = {nullptr, nullptr, nullptr, nullptr};
    UI_Feel *mySingleDummy = nullptr;
    UI_Feel *myPairDummy[2] = {nullptr, nullptr};
    UI_Feel *mySinglePane = nullptr;
    UI_Feel *myPairPane[2] = {nullptr, nullptr};
    UI_Feel *myUpper = nullptr;
    UI_Feel *myLower = nullptr;
    UI_Feel *myPairGadget = nullptr;
    UI_Feel *mySingleGadget = nullptr;
    UI_Feel *myQuadGadget = nullptr;
    // A row's look, when the look factory made one of its own for it (a
    // panel's background colour); declared first, it goes after its row.
    std::unique_ptr<UI_Look> myRowLooks[2];
    std::unique_ptr<UI_Feel> myRows[2];
    int mySingle = -1;
    int myPair[2] = {-1, -1};
    int myMode = DM_LAYOUT_QUAD;
    int myInitFailed = 0;
    UI_Value mySwitcher;
    UI_Value myLayout;
    UI_Value myRequest;
};
