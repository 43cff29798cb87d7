// How the four viewport panes of a scene are arranged: all four (quad),
// one alone (single) or two side by side or stacked (pair). The layout
// value announces every change as (mode, first quadrant, second quadrant)
// so that the scene can keep its current viewport among the shown ones;
// the request value asks for a layout the same way.
//
// Quadrants: 0 upper left, 1 upper right, 2 lower left, 3 lower right.
#pragma once

#include "ui/UI_Object.h"
#include "ui/UI_Value.h"

class UI_Feel;

enum DM_LayoutMode {
    DM_LAYOUT_QUAD = 0,
    DM_LAYOUT_SINGLE = 1,
    DM_LAYOUT_SIDE_BY_SIDE = 2,
    DM_LAYOUT_STACKED = 3
};

class DM_ViewLayout : public UI_Object {
public:
    DM_ViewLayout();
    ~DM_ViewLayout() override;
    const char *className() const override { return "DM_ViewLayout"; }

    // Only when no quadrant is set yet.
    void setQuadrants(UI_Feel *q0, UI_Feel *q1, UI_Feel *q2, UI_Feel *q3);
    int isFilled() const;
    UI_Feel *getQuadrant(int i) const;
    int indexOf(const UI_Feel *pane) const;

    void showSingle(int i);
    void showPairSideBySide(int first, int second);
    void showPairStacked(int first, int second);
    void showQuad();

    int getMode() const { return myMode; }
    int singleIndex() const;
    void pairIndices(int *first, int *second) const;

    UI_Value &layoutValue() { return myLayout; }
    UI_Value &requestValue() { return myRequest; }
    UI_Value &switcherValue() { return mySwitcher; }

private:
    void applyRequest(UI_Event *event);
    void announce(int mode, int first, int second);
    void setSwitcher(int child);
    void placePair(int first, int second, int mode);

    UI_Feel *myQuadrants[4] = {nullptr, nullptr, nullptr, nullptr};
    int mySingle = -1;
    int myPair[2] = {-1, -1};
    int myMode = DM_LAYOUT_QUAD;
    UI_Value mySwitcher;
    UI_Value myLayout;
    UI_Value myRequest;
};
