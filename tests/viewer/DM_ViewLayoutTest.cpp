// View layout read from its dialog: panes trade places with the dummies of
// the single and pair gadgets, the layout and switcher values announce
// once per change, requests, and a long random walk of requests that
// showQuad undoes completely.
#include "viewer/DM_ViewLayout.h"

#include "ui/UI_Feel.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class LayoutHeard : public UI_Object {
public:
    void heard(UI_Event *e)
    {
        count++;
        if (e && e->value && e->value->getCount() >= 3) {
            int v[3];
            e->value->getValues(v, 3);
            last.assign(v, v + 3);
        }
    }
    int count = 0;
    std::vector<int> last;
};

// A window that counts the full redraws it is handed.
class CountingWindow : public UI_Feel {
public:
    void handleEvent(UI_Event *e) override
    {
        if (e && e->type == UI_REDRAW)
            redraws++;
        UI_Feel::handleEvent(e);
    }
    int redraws = 0;
};

class DM_ViewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        dialogEnv = std::make_unique<DM_DialogEnv>(myErrors);
        myLayout.reset(new DM_ViewLayout());
        for (auto &p : myPanes) {
            p.reset(new UI_Feel(nullptr, 2, 2));
            // Open now: a pane without a parent would only queue it.
            p->doOpen();
        }
        const UI_EventMethod h = static_cast<UI_EventMethod>(&LayoutHeard::heard);
        myLayout->layoutValue().addInterest(&myLayoutHeard, h);
        myLayout->switcherValue().addInterest(&mySwitchHeard, h);
    }
    void TearDown() override
    {
        myLayout->layoutValue().removeInterest(&myLayoutHeard);
        myLayout->switcherValue().removeInterest(&mySwitchHeard);
        myLayout.reset();
        for (auto &p : myPanes)
            p.reset();
        dialogEnv.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void fill()
    {
        ASSERT_EQ(myLayout->init(nullptr), 1) << myErrors.str();
        myLayout->setQuadrants(myPanes[0].get(), myPanes[1].get(),
                               myPanes[2].get(), myPanes[3].get());
        pump();
    }
    void pump()
    {
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
    }
    UI_Feel *pane(int i) { return myPanes[size_t(i)].get(); }
    UI_Feel *gadget(const char *name)
    {
        return dynamic_cast<UI_Feel *>(myLayout->getObjectSymbol(name));
    }
    // Every pane in its own quadrant and every dummy in its gadget.
    void expectQuad()
    {
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            UI_Feel *row = myLayout->getRow(i / 2);
            ASSERT_EQ(pane(i)->getParentFeel(), row);
            EXPECT_EQ(row->getChild(i % 2), pane(i));
            EXPECT_EQ(row->getChildCount(), 2);
        }
        EXPECT_EQ(myLayout->getDummy(0)->getParentFeel(), gadget("single"));
        EXPECT_EQ(gadget("double")->getChild(0), myLayout->getDummy(1));
        EXPECT_EQ(gadget("double")->getChild(1), myLayout->getDummy(2));
    }

    UI_Queue myQueue{512};
    std::ostringstream myErrors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
    std::unique_ptr<DM_ViewLayout> myLayout;
    std::unique_ptr<UI_Feel> myPanes[4];
    LayoutHeard myLayoutHeard, mySwitchHeard;
};

TEST_F(DM_ViewLayoutTest, ReadsItsDialogAndFillsTheRows)
{
    fill();
    EXPECT_EQ(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    ASSERT_NE(myLayout->getGadget(), nullptr);
    expectQuad();
    // Panes are closed when they move into the rows.
    EXPECT_FALSE(pane(0)->isOpen());
    // A second set of quadrants is refused.
    UI_Feel other;
    myLayout->setQuadrants(&other, &other, &other, &other);
    EXPECT_EQ(myLayout->getQuadrant(0), pane(0));
}

// The panes are closed in their rows, at once, rather than by a close asked
// before they leave their old place: a pane not yet in any window only
// queues that close, and it would land after the pane's window opened it,
// leaving a freshly shown viewport closed (blank) until the next layout
// change. A pane opened after the quadrants are set stays open.
TEST_F(DM_ViewLayoutTest, QuadrantsClosedInTheirRowsNotByAQueuedClose)
{
    ASSERT_EQ(myLayout->init(nullptr), 1) << myErrors.str();
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(pane(i)->isOpen());
    myLayout->setQuadrants(pane(0), pane(1), pane(2), pane(3));
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(pane(i)->isOpen());
        // The window showing the view opens its panes before the event
        // loop runs again.
        pane(i)->doOpen();
    }
    pump();
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pane(i)->isOpen());
    }
    expectQuad();
}

TEST_F(DM_ViewLayoutTest, SingleAnnouncesOnceAndSwapsBack)
{
    fill();
    for (int i = 0; i < 4; i++)
        pane(i)->setOpen(1);
    myLayout->showSingle(1);
    myLayout->showSingle(1);
    pump();
    EXPECT_EQ(myLayoutHeard.count, 1);
    EXPECT_EQ(myLayoutHeard.last, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(mySwitchHeard.count, 1);
    EXPECT_EQ(pane(1)->getParentFeel(), gadget("single"));
    EXPECT_EQ(myLayout->getDummy(0)->getParentFeel(), myLayout->getRow(0));
    EXPECT_TRUE(pane(1)->isOpen());

    // Quadrant 2 alone after 1: 1 goes back to the upper row first; the
    // switcher stays on the single gadget without a second announcement.
    myLayout->showSingle(2);
    pump();
    EXPECT_EQ(myLayoutHeard.count, 2);
    EXPECT_EQ(mySwitchHeard.count, 1);
    EXPECT_EQ(myLayout->getRow(0)->getChild(1), pane(1));
    EXPECT_EQ(pane(2)->getParentFeel(), gadget("single"));
    EXPECT_EQ(myLayout->singleIndex(), 2);
}

// The switcher centres a page at its natural size unless the page
// stretches: the single and pair pages stretch, so a pane shown alone or
// in a pair fills the whole view rather than a small box in its middle.
TEST_F(DM_ViewLayoutTest, ShownPagesFillTheView)
{
    fill();
    UI_Feel *top = myLayout->getGadget();
    ASSERT_NE(top, nullptr);
    top->setSize(40, 30);
    myLayout->showSingle(1);
    for (const char *page : {"single", "double"}) {
        SCOPED_TRACE(page);
        if (!strcmp(page, "double"))
            myLayout->showPairSideBySide(0, 3);
        top->setLayoutValid(0);
        top->layout(nullptr);
        const float m = top->getMargin();
        EXPECT_FLOAT_EQ(gadget(page)->getUnitWidth(), top->getUnitWidth() - 2 * m);
        EXPECT_FLOAT_EQ(gadget(page)->getUnitHeight(), top->getUnitHeight() - 2 * m);
    }
}

// Showing an open pane alone cancels the full redraws queued for the
// window that holds the layout two passes of the event loop later (the
// panes redraw themselves); a redraw queued with no change stays, and a
// layout that is itself the top cancels nothing.
TEST_F(DM_ViewLayoutTest, ShowingAPaneCancelsTheWindowsRedrawsTwoPassesLater)
{
    fill();
    UI_Feel *top = myLayout->getGadget();
    ASSERT_NE(top, nullptr);
    CountingWindow window;
    window.appendChild(top);
    for (int i = 0; i < 4; i++)
        pane(i)->setOpen(1);
    auto redraw = [&](UI_Object *target) {
        myQueue.queueEvent(UI_Event(UI_REDRAW, target, (UI_Object *)nullptr), 0);
    };
    // Nothing shown: the window's redraw is handed to it.
    redraw(&window);
    pump();
    EXPECT_EQ(window.redraws, 1);
    // A pane shown alone: the redraw queued after the first pass is still
    // there, and the second pass cancels it before it is handed over.
    myLayout->showSingle(1);
    myQueue.deliverPass();
    redraw(&window);
    EXPECT_TRUE(myQueue.hasEvent(UI_REDRAW, &window));
    pump();
    EXPECT_FALSE(myQueue.hasEvent(UI_REDRAW, &window));
    EXPECT_EQ(window.redraws, 1);
    window.removeChild(top);

    // The layout at the top itself: its own redraw stays queued.
    redraw(top);
    myLayout->raiseWindow();
    EXPECT_TRUE(myQueue.hasEvent(UI_REDRAW, top));
    pump();
}

TEST_F(DM_ViewLayoutTest, PairsAndRequests)
{
    fill();
    myLayout->showPairStacked(0, 0);
    myLayout->showPairSideBySide(1, 4);
    pump();
    EXPECT_EQ(myLayoutHeard.count, 0);
    EXPECT_EQ(myLayout->getMode(), DM_LAYOUT_QUAD);

    const int request[3] = {2, 3, 1};
    myLayout->requestValue().setValues(request, 3);
    myLayout->requestValue().changed(nullptr, 1);
    pump();
    EXPECT_EQ(myLayoutHeard.last, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(mySwitchHeard.count, 1);
    EXPECT_EQ(myLayout->switcherValue().getInt(), 2);
    EXPECT_EQ(gadget("double")->getChild(0), pane(3));
    EXPECT_EQ(gadget("double")->getChild(1), pane(1));
    EXPECT_EQ(gadget("double")->getLayoutType(), DM_PAIR_SIDE_BY_SIDE_LAYOUT);
    int a = 0, b = 0;
    myLayout->pairIndices(&a, &b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1);

    myLayout->showPairStacked(0, 2);
    EXPECT_EQ(gadget("double")->getLayoutType(), DM_PAIR_STACKED_LAYOUT);
    EXPECT_EQ(gadget("double")->getChild(0), pane(0));
    EXPECT_EQ(myLayout->getRow(1)->getChild(1), pane(3));
    pump();
    EXPECT_EQ(mySwitchHeard.count, 1);
    myLayout->showQuad();
    expectQuad();
}

TEST_F(DM_ViewLayoutTest, RandomRequestsThenQuadRestoreEverything)
{
    fill();
    std::mt19937 rng(60);
    for (int n = 0; n < 1000; n++) {
        const int r[3] = {int(rng() % 5), int(rng() % 5) - 1, int(rng() % 5) - 1};
        myLayout->requestValue().setValues(r, 3);
        myLayout->requestValue().changed(nullptr, 1);
        pump();
        // Whatever is shown, each pane is in exactly one place.
        for (int i = 0; i < 4; i++)
            ASSERT_NE(pane(i)->getParentFeel(), nullptr) << n;
    }
    myLayout->showSingle(0);
    myLayout->showQuad();
    expectQuad();
    EXPECT_EQ(myLayout->getMode(), DM_LAYOUT_QUAD);
    EXPECT_EQ(myLayout->switcherValue().getInt(), 0);
}

TEST_F(DM_ViewLayoutTest, MissingDialogIsAnErrorAndLayoutsDoNothing)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/tests").c_str());
    VFSinstall();
    EXPECT_EQ(myLayout->init(nullptr), 0);
    EXPECT_NE(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    // The layout's report has no text of its own (a null format): the
    // manager's message value keeps the reader's line, where an empty text
    // would have stored and printed a bare "ERROR: \n" over it.
    ASSERT_NE(UI_Object::getManager(), nullptr);
    const UI_Value *last = UI_Object::getManager()->findValue("UI_ErrorMessage", 0);
    ASSERT_NE(last, nullptr);
    const std::string line = last->getString();
    EXPECT_NE(line, "ERROR: \n");
    EXPECT_EQ(line.rfind("ERROR: ", 0), 0u) << line;
    EXPECT_NE(myErrors.str().find(line), std::string::npos) << myErrors.str();
    EXPECT_EQ(myErrors.str().find("ERROR: \n"), std::string::npos) << myErrors.str();
    myLayout->setQuadrants(pane(0), pane(1), pane(2), pane(3));
    myLayout->showSingle(1);
    pump();
    EXPECT_EQ(myLayout->getMode(), DM_LAYOUT_QUAD);
    EXPECT_EQ(myLayoutHeard.count, 0);
}

} // namespace
