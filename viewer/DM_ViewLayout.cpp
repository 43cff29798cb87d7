/*
 * Keeps four panes and shows all, one or two of them by trading their places with dummies in the
 * dialog's tree. A change of arrangement goes by way of quad: showSingle and placePair first undo
 * what is shown with returnSingle or endPair, then swap in the new panes, and the result is
 * announced. Requests arrive through applyRequest, which calls the same show methods as direct
 * callers. Before init only modes and values change, and init then repeats the chosen arrangement
 * in the real tree. The panes are borrowed, while the two rows are owned here.
 */
#include "viewer/DM_ViewLayout.h"

#include "si/SI_Look.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"

namespace {

const char *const theDialog = "DirectManip015/DM_ViewLayout.ui";

// The look type of the quad arrangement's rows.
const int DM_ROW_LOOK = 10;

} // namespace

DM_ViewLayout::DM_ViewLayout() : UI_SymbolTables(nullptr), mySwitcher(0)
{
    const int start[3] = {DM_LAYOUT_QUAD, -1, -1};
    myLayout.setValues(start, 3);
    myRequest.setValues(start, 3);
    // Added after the starting values are set, so these cannot reach applyRequest.
    myRequest.addInterest(
        this, static_cast<UI_EventMethod>(&DM_ViewLayout::applyRequest));
}

DM_ViewLayout::~DM_ViewLayout()
{
    // Done first, so that no request or queued raise step can call into a layout being taken
    // apart.
    myRequest.removeInterest(this);
    cancelEvents(UI_APP_SPECIFIC, this);
    // The panes belong to their scene, not to the dialog's tree: each goes
    // back to its quadrant and then out of the tree before the tree goes.
    if (mySinglePane && mySingleDummy)
        swapFeels(mySinglePane, mySingleDummy);
    for (int k = 0; k < 2; k++)
        if (myPairPane[k] && myPairDummy[k])
            swapFeels(myPairPane[k], myPairDummy[k]);
    for (UI_Feel *q : myQuadrants)
        if (q && q->getParentFeel())
            q->getParentFeel()->removeChild(q);
    // The rows are deleted by myRows, so they must be out of the tree before releaseAll.
    for (auto &row : myRows)
        if (row && row->getParentFeel())
            row->getParentFeel()->removeChild(row.get());
    releaseAll();
}

// A forgotten quadrant makes isFilled() answer 0, so operative() does too and the show methods
// return at once until the quadrants are set anew. setQuadrants refuses that while another
// quadrant is still held.
void DM_ViewLayout::paneDeleted(const UI_Feel *pane)
{
    for (UI_Feel *&q : myQuadrants)
        if (q == pane)
            q = nullptr;
    if (mySinglePane == pane)
        mySinglePane = nullptr;
    for (UI_Feel *&p : myPairPane)
        if (p == pane)
            p = nullptr;
}

int DM_ViewLayout::init(UI_Manager *manager)
{
    setValueSymbol("swap.val", &mySwitcher, 1);
    if (!readUIFile(theDialog)) {
        // Never cleared again, so operative() answers 0 for good.
        myInitFailed = 1;
        UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, nullptr);
        return 0;
    }
    // Null when the name is missing or names something other than a feel; hasGadgets() checks the
    // dummies for that.
    auto feel = [this](const char *name) {
        return dynamic_cast<UI_Feel *>(getObjectSymbol(name));
    };
    mySingleDummy = feel("single_dummy");
    myPairDummy[0] = feel("double_dummy1");
    myPairDummy[1] = feel("double_dummy2");
    myPairGadget = feel("double");
    mySingleGadget = feel("single");
    myQuadGadget = feel("quad");
    for (int i = 0; i < 2; i++) {
        std::unique_ptr<UI_Feel> &row = myRows[i];
        UI_Look *look = SIgetLook(DM_ROW_LOOK, nullptr);
        row.reset(new UI_Feel(look, -1, -1,
                              UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER, 0.01f,
                              0.02f));
        myRowLooks[i].reset(SIlookToOwn(look));
        row->setStretch(1, 1);
        if (myQuadGadget)
            myQuadGadget->appendChild(row.get());
    }
    myUpper = myRows[0].get();
    myLower = myRows[1].get();
    // Quadrants set before the dialog was read go into their rows now.
    if (isFilled()) {
        UI_Feel *panes[4] = {myQuadrants[0], myQuadrants[1], myQuadrants[2],
                             myQuadrants[3]};
        // setQuadrants refuses to work while any quadrant is set.
        for (UI_Feel *&q : myQuadrants)
            q = nullptr;
        setQuadrants(panes[0], panes[1], panes[2], panes[3]);
        // The arrangement chosen before is made in the tree.
        const int mode = myMode, single = mySingle;
        const int pair[2] = {myPair[0], myPair[1]};
        // The replay must start from quad, as the tree does. With single 2 chosen earlier,
        // showSingle(2) would otherwise find mode and index already equal and return without
        // moving the pane.
        myMode = DM_LAYOUT_QUAD;
        if (mode == DM_LAYOUT_SINGLE) {
            mySingle = -1;
            showSingle(single);
        } else if (mode == DM_LAYOUT_SIDE_BY_SIDE) {
            showPairSideBySide(pair[0], pair[1]);
        } else if (mode == DM_LAYOUT_STACKED) {
            showPairStacked(pair[0], pair[1]);
        }
    }
    relayoutFeel(myQuadGadget);
    return 1;
}

UI_Feel *DM_ViewLayout::getGadget()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("DM_ViewLayout.gad"));
}

UI_Feel *DM_ViewLayout::getDummy(int i) const
{
    return i == 0 ? mySingleDummy : i == 1 || i == 2 ? myPairDummy[i - 1] : nullptr;
}

// Answers 0 until init has found the dummies and made the rows; the show methods then change only
// mode, indices and values.
int DM_ViewLayout::hasGadgets() const
{
    return mySingleDummy && myPairDummy[0] && myPairDummy[1] && myUpper &&
           myLower;
}

// A dialog that was never read does not count as failed, so a filled layout works without one.
int DM_ViewLayout::operative() const { return isFilled() && !myInitFailed; }

void DM_ViewLayout::relayoutFeel(UI_Feel *f)
{
    if (!f)
        return;
    f->setLayoutValid(0);
    f->layout(getRenderer());
}

// Both feels need a parent, else nothing moves. With a in a row and b in the single gadget, the
// row first holds temp, then b's old place holds a, then the row holds b. temp keeps a's position
// among its siblings and is out of the tree again before it is destroyed.
void DM_ViewLayout::swapFeels(UI_Feel *a, UI_Feel *b)
{
    if (!a || !b || a == b)
        return;
    UI_Feel *pa = a->getParentFeel(), *pb = b->getParentFeel();
    if (!pa || !pb)
        return;
    UI_Feel temp;
    pa->replaceChild(a, &temp, 1);
    pb->replaceChild(b, a, 1);
    pa->replaceChild(&temp, b, 1);
}

void DM_ViewLayout::setQuadrants(UI_Feel *q0, UI_Feel *q1, UI_Feel *q2,
                                 UI_Feel *q3)
{
    for (UI_Feel *q : myQuadrants)
        if (q)
            return;
    UI_Feel *panes[4] = {q0, q1, q2, q3};
    // Panes 0 and 1 go to the upper row, 2 and 3 to the lower, appended in that order. A row is
    // laid out once its second pane is in.
    for (int i = 0; i < 4; i++) {
        myQuadrants[i] = panes[i];
        if (!hasGadgets() || !panes[i])
            continue;
        if (UI_Feel *p = panes[i]->getParentFeel())
            p->removeChild(panes[i]);
        UI_Feel *row = i < 2 ? myUpper : myLower;
        row->appendChild(panes[i]);
        // Closed at once in its row: a pane not yet in a window would
        // otherwise be closed by a queued event after its window opened.
        panes[i]->doClose();
        if (i == 1 || i == 3)
            relayoutFeel(row);
    }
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
    // An emptied quadrant holds null too, so a null pane would match it.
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

// Closes the pane before it moves. After the swap its parent is its row again, and that row is
// what gets laid out. Nothing is announced here, so the caller must set the mode that follows and
// announce it.
void DM_ViewLayout::returnSingle()
{
    if (mySinglePane) {
        mySinglePane->setOpen(0);
        swapFeels(mySinglePane, mySingleDummy);
        relayoutFeel(mySinglePane->getParentFeel());
    }
    mySinglePane = nullptr;
    mySingle = -1;
    myMode = DM_LAYOUT_QUAD;
}

void DM_ViewLayout::showSingle(int i)
{
    if (!operative() || i < 0 || i > 3 ||
        (myMode == DM_LAYOUT_SINGLE && mySingle == i))
        return;
    const int wasSingle = myMode == DM_LAYOUT_SINGLE;
    UI_Feel *pane = myQuadrants[i];
    // Read before endPair or returnSingle, which close the panes they put back. From single to
    // single the new pane takes over the state of the one it replaces.
    int open = pane->isOpen();
    if (myMode == DM_LAYOUT_SIDE_BY_SIDE || myMode == DM_LAYOUT_STACKED) {
        endPair();
    } else if (wasSingle) {
        open = mySinglePane ? mySinglePane->isOpen() : open;
        returnSingle();
    }
    if (hasGadgets()) {
        pane->setOpen(0);
        swapFeels(pane, mySingleDummy);
        relayoutFeel(mySingleGadget);
        if (open)
            pane->setOpen(1);
        mySinglePane = pane;
    }
    if (!wasSingle)
        setSwitcher(DM_LAYOUT_SINGLE);
    myMode = DM_LAYOUT_SINGLE;
    mySingle = i;
    myPair[0] = myPair[1] = -1;
    announce(DM_LAYOUT_SINGLE, i, -1);
    if (open && hasGadgets())
        queueRaise();
}

void DM_ViewLayout::endPair()
{
    if (!operative() ||
        (myMode != DM_LAYOUT_SIDE_BY_SIDE && myMode != DM_LAYOUT_STACKED))
        return;
    for (int k = 0; k < 2; k++) {
        UI_Feel *pane = myPairPane[k];
        if (!pane)
            continue;
        pane->setOpen(0);
        swapFeels(pane, myPairDummy[k]);
        // The swap has put the pane back in its row, so this lays out the row and not the pair
        // gadget.
        relayoutFeel(pane->getParentFeel());
        myPairPane[k] = nullptr;
    }
    relayoutFeel(myPairGadget);
    myPair[0] = myPair[1] = -1;
    myMode = DM_LAYOUT_QUAD;
}

// Moves the panes but leaves the new myMode to the callers, which set it and announce afterwards.
// From single 0 to the pair 0 and 2, the open state is read from pane 0, returnSingle puts it
// back, then panes 0 and 2 trade with the two dummies and both open if pane 0 was open.
void DM_ViewLayout::placePair(int first, int second, int sideBySide)
{
    const int wasPair =
        myMode == DM_LAYOUT_SIDE_BY_SIDE || myMode == DM_LAYOUT_STACKED;
    int open = 0;
    if (myMode == DM_LAYOUT_SINGLE) {
        open = mySinglePane ? mySinglePane->isOpen()
                            : myQuadrants[mySingle]->isOpen();
        returnSingle();
    } else if (wasPair) {
        for (int k = 0; k < 2; k++)
            if (myPairPane[k] && myPairPane[k]->isOpen())
                open = 1;
        // Without gadgets myPairPane is empty, so the quadrants are asked.
        if (!hasGadgets())
            open = myQuadrants[first]->isOpen() || myQuadrants[second]->isOpen();
        endPair();
    } else {
        open = myQuadrants[first]->isOpen() || myQuadrants[second]->isOpen();
    }
    if (hasGadgets()) {
        const int which[2] = {first, second};
        for (int k = 0; k < 2; k++) {
            swapFeels(myQuadrants[which[k]], myPairDummy[k]);
            myPairPane[k] = myQuadrants[which[k]];
        }
        if (myPairGadget) {
            myPairGadget->setLayoutType(sideBySide ? DM_PAIR_SIDE_BY_SIDE_LAYOUT
                                                   : DM_PAIR_STACKED_LAYOUT);
            relayoutFeel(myPairGadget);
        }
        if (open)
            for (UI_Feel *p : myPairPane)
                p->setOpen(1);
    }
    mySingle = -1;
    myPair[0] = first;
    myPair[1] = second;
    // Both pair modes use switcher child 2, stacked too, although its mode number is 3.
    if (!wasPair)
        setSwitcher(2);
}

void DM_ViewLayout::showPairSideBySide(int first, int second)
{
    if (!operative() || first < 0 || first > 3 || second < 0 || second > 3 ||
        first == second)
        return;
    placePair(first, second, 1);
    myMode = DM_LAYOUT_SIDE_BY_SIDE;
    announce(DM_LAYOUT_SIDE_BY_SIDE, first, second);
}

void DM_ViewLayout::showPairStacked(int first, int second)
{
    if (!operative() || first < 0 || first > 3 || second < 0 || second > 3 ||
        first == second)
        return;
    placePair(first, second, 0);
    myMode = DM_LAYOUT_STACKED;
    announce(DM_LAYOUT_STACKED, first, second);
}

void DM_ViewLayout::showQuad()
{
    if (!operative() || myMode == DM_LAYOUT_QUAD)
        return;
    if (myMode == DM_LAYOUT_SINGLE) {
        // Kept here because returnSingle clears mySinglePane and leaves the pane closed.
        UI_Feel *pane = mySinglePane;
        const int open = pane && pane->isOpen();
        returnSingle();
        if (open)
            pane->setOpen(1);
    } else {
        endPair();
    }
    mySingle = -1;
    myPair[0] = myPair[1] = -1;
    myMode = DM_LAYOUT_QUAD;
    setSwitcher(DM_LAYOUT_QUAD);
    announce(DM_LAYOUT_QUAD, -1, -1);
}

void DM_ViewLayout::applyRequest(UI_Event *)
{
    // These stand when the request has fewer than three values, so such a request shows quad. A
    // full request of (2, 0, 1) puts the two upper panes side by side.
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

// Raising ------------------------------------------------------------------------

void DM_ViewLayout::raiseWindow()
{
    UI_Feel *gadget = getGadget();
    if (!gadget)
        return;
    UI_Feel *top = gadget->getTop();
    if (top != gadget)
        cancelEvents(UI_REDRAW, top);
}

// raiseWindow runs two events later, as step 1 only sends step 2. Both events are made for this
// layout, and the destructor's cancelEvents drops one still waiting.
void DM_ViewLayout::queueRaise()
{
    UI_Event e(UI_APP_SPECIFIC, this,
               static_cast<UI_EventMethod>(&DM_ViewLayout::raiseStep1), this);
    sendEvent(&e, 0);
}

void DM_ViewLayout::raiseStep1(UI_Event *)
{
    UI_Event e(UI_APP_SPECIFIC, this,
               static_cast<UI_EventMethod>(&DM_ViewLayout::raiseStep2), this);
    sendEvent(&e, 0);
}

void DM_ViewLayout::raiseStep2(UI_Event *) { raiseWindow(); }
