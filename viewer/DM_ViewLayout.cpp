#include "viewer/DM_ViewLayout.h"

#include "ui/UI_Feel.h"

DM_ViewLayout::DM_ViewLayout() : mySwitcher(0)
{
    const int start[3] = {DM_LAYOUT_QUAD, -1, -1};
    myLayout.setValues(start, 3);
    myRequest.setValues(start, 3);
    myRequest.addInterest(
        this, static_cast<UI_EventMethod>(&DM_ViewLayout::applyRequest));
}

DM_ViewLayout::~DM_ViewLayout() { myRequest.removeInterest(this); }

void DM_ViewLayout::setQuadrants(UI_Feel *q0, UI_Feel *q1, UI_Feel *q2,
                                 UI_Feel *q3)
{
    for (UI_Feel *q : myQuadrants)
        if (q)
            return;
    myQuadrants[0] = q0;
    myQuadrants[1] = q1;
    myQuadrants[2] = q2;
    myQuadrants[3] = q3;
}

int DM_ViewLayout::isFilled() const
{
    for (UI_Feel *q : myQuadrants)
        if (!q)
            return 0;
    return 1;
}

UI_Feel *DM_ViewLayout::getQuadrant(int i) const
{
    return i >= 0 && i < 4 ? myQuadrants[i] : nullptr;
}

int DM_ViewLayout::indexOf(const UI_Feel *pane) const
{
    if (!pane)
        return -1;
    for (int i = 0; i < 4; i++)
        if (myQuadrants[i] == pane)
            return i;
    return -1;
}

int DM_ViewLayout::singleIndex() const
{
    return myMode == DM_LAYOUT_SINGLE ? mySingle : -1;
}

void DM_ViewLayout::pairIndices(int *first, int *second) const
{
    const bool pair =
        myMode == DM_LAYOUT_SIDE_BY_SIDE || myMode == DM_LAYOUT_STACKED;
    if (first)
        *first = pair ? myPair[0] : -1;
    if (second)
        *second = pair ? myPair[1] : -1;
}

void DM_ViewLayout::announce(int mode, int first, int second)
{
    const int v[3] = {mode, first, second};
    myLayout.setValues(v, 3);
    myLayout.changed(this, 1);
}

void DM_ViewLayout::setSwitcher(int child)
{
    mySwitcher.setValue(child);
    mySwitcher.changed(this, 1);
}

void DM_ViewLayout::showSingle(int i)
{
    if (!isFilled() || i < 0 || i > 3 ||
        (myMode == DM_LAYOUT_SINGLE && mySingle == i))
        return;
    if (myMode != DM_LAYOUT_SINGLE)
        setSwitcher(1);
    myMode = DM_LAYOUT_SINGLE;
    mySingle = i;
    myPair[0] = myPair[1] = -1;
    announce(DM_LAYOUT_SINGLE, i, -1);
}

void DM_ViewLayout::placePair(int first, int second, int mode)
{
    if (!isFilled() || first < 0 || first > 3 || second < 0 || second > 3 ||
        first == second)
        return;
    const bool wasPair =
        myMode == DM_LAYOUT_SIDE_BY_SIDE || myMode == DM_LAYOUT_STACKED;
    if (!wasPair)
        setSwitcher(2);
    mySingle = -1;
    myPair[0] = first;
    myPair[1] = second;
    myMode = mode;
    announce(mode, first, second);
}

void DM_ViewLayout::showPairSideBySide(int first, int second)
{
    placePair(first, second, DM_LAYOUT_SIDE_BY_SIDE);
}

void DM_ViewLayout::showPairStacked(int first, int second)
{
    placePair(first, second, DM_LAYOUT_STACKED);
}

void DM_ViewLayout::showQuad()
{
    if (!isFilled() || myMode == DM_LAYOUT_QUAD)
        return;
    mySingle = -1;
    myPair[0] = myPair[1] = -1;
    myMode = DM_LAYOUT_QUAD;
    setSwitcher(0);
    announce(DM_LAYOUT_QUAD, -1, -1);
}

void DM_ViewLayout::applyRequest(UI_Event *)
{
    int r[3] = {0, -1, -1};
    if (myRequest.getCount() >= 3)
        myRequest.getValues(r, 3);
    switch (r[0]) {
    case DM_LAYOUT_QUAD: showQuad(); break;
    case DM_LAYOUT_SINGLE:
        if (r[1] >= 0)
            showSingle(r[1]);
        break;
    case DM_LAYOUT_SIDE_BY_SIDE: showPairSideBySide(r[1], r[2]); break;
    case DM_LAYOUT_STACKED: showPairStacked(r[1], r[2]); break;
    default: break;
    }
}
