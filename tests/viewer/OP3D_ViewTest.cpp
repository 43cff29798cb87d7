// The viewer pane base: it makes its workbench and floor viewer, is in the
// viewer list while it lives, holds back updates while "OPUI_UpdateLock"
// is set and asks for them again when it is cleared, announces
// "OPUI_UpdateStatus" only on change, and pops its state menu up and down.
#include "viewer/OP3D_View.h"

#include "ui/NT_Window.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Feel.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "viewer/DM_FloorViewData.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_State.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class StatusHeard : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

class OP3D_ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        dialogEnv = std::make_unique<DM_DialogEnv>(myErrors);
    }
    void TearDown() override
    {
        OP3D_View::getUpdateLockValue()->setValue(0);
        dialogEnv.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void pump()
    {
        for (int i = 0; i < 6; i++)
            myQueue.deliverPass();
    }
    std::unique_ptr<OP3D_View> makeView(const char *name)
    {
        std::unique_ptr<OP3D_View> v(
            new OP3D_View(nullptr, name, "Viewer", 0, nullptr, 0, 0, nullptr));
        v->init(nullptr);
        return v;
    }

    UI_Queue myQueue{2048};
    std::ostringstream myErrors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
};

TEST_F(OP3D_ViewTest, PanesMakeTheirViewerAndJoinTheList)
{
    const size_t before = OP3D_View::viewerList().size();
    std::unique_ptr<OP3D_View> a = makeView("view1");
    EXPECT_EQ(myErrors.str().find("FloorViewData.ui"), std::string::npos)
        << myErrors.str();
    ASSERT_NE(a->getWorkbench(), nullptr);
    ASSERT_NE(dynamic_cast<DM_FloorViewData *>(a->getViewData()), nullptr);
    // The perspective view alone, the construction plane on.
    EXPECT_EQ(a->getWorkbench()->layout().getMode(), 1);
    EXPECT_TRUE(a->getWorkbench()->isPlaneOn());
    // The display-options window is titled after the pane.
    auto *options = dynamic_cast<NT_Window *>(a->getViewData()->getOptionWindow());
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(options->getTitle(), "Display Options:  Viewer");
    {
        std::unique_ptr<OP3D_View> b = makeView("other");
        EXPECT_EQ(OP3D_View::viewerList().size(), before + 2);
        std::vector<OP3D_View *> found;
        EXPECT_EQ(OP3D_View::findViewers("view*", found), 1);
        EXPECT_EQ(found[0], a.get());
        EXPECT_EQ(OP3D_View::findViewers("view1 other", found), 1);
        EXPECT_EQ(found.size(), 2u);
    }
    EXPECT_EQ(OP3D_View::viewerList().size(), before + 1);
    a.reset();
    EXPECT_EQ(OP3D_View::viewerList().size(), before);
}

// Each bar's getter reads back its own bar and no other: stowing one bar
// leaves the other getters at 0.
TEST_F(OP3D_ViewTest, BarGettersReadTheirOwnBar)
{
    std::unique_ptr<OP3D_View> v = makeView("bars");
    struct Case {
        const char *bar;
        void (OP3D_View::*stow)(int);
    } cases[] = {{"toolbar", &OP3D_View::stowToolbar},
                 {"viewbar", &OP3D_View::stowViewbar},
                 {"memories", &OP3D_View::stowMemories},
                 {"state tools", &OP3D_View::stowStateTools}};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(cases[i].bar);
        (v.get()->*cases[i].stow)(1);
        const int got[4] = {v->isToolbarStowed(), v->isViewbarStowed(),
                            v->isMemoriesStowed(), v->isStateToolsStowed()};
        for (size_t k = 0; k < 4; k++)
            EXPECT_EQ(got[k], k == i ? 1 : 0) << cases[k].bar;
        (v.get()->*cases[i].stow)(0);
    }
}

TEST_F(OP3D_ViewTest, UpdateLockHoldsBackUpdatesAndReleasesThem)
{
    std::unique_ptr<OP3D_View> a = makeView("a"), b = makeView("b");
    StatusHeard status;
    OP3D_View::getUpdateStatusValue()->addInterest(
        &status, static_cast<UI_EventMethod>(&StatusHeard::heard));
    for (OP3D_View *v : {a.get(), b.get()})
        v->setAlwaysUpdate(1);
    a->setUpdateLocked(1);
    pump();
    for (OP3D_View *v : {a.get(), b.get()}) {
        v->requestUpdate();
        pump();
        // The pass did not run: the request is still there.
        EXPECT_TRUE(v->isFlagSet(OH_UPDATE_REQUESTED));
    }
    a->setUpdateLocked(0);
    pump();
    for (OP3D_View *v : {a.get(), b.get()})
        EXPECT_FALSE(v->isFlagSet(OH_UPDATE_REQUESTED));
    // Nothing was ever pending: the status was never announced.
    EXPECT_EQ(status.count, 0);
    OP3D_View::getUpdateStatusValue()->removeInterest(&status);
}

// A pane whose records have work pending while pending is set.
class PendingView : public OP3D_View {
public:
    PendingView() : OP3D_View(nullptr, "pending", "Viewer", 0, nullptr, 0, 0, nullptr) {}
    int hasDirtyHandlers() override { return pending; }
    int pending = 0;
};

// While the lock holds a requested pass back and the records have work,
// the status turns 1 and is announced once, however many passes are held
// back; releasing the lock runs the pass, after which nothing is pending:
// the status turns 0 and is announced once more.
TEST_F(OP3D_ViewTest, TheStatusIsAnnouncedWhenPendingWorkComesAndGoes)
{
    PendingView v;
    v.init(nullptr);
    v.setAlwaysUpdate(1);
    v.pending = 1;
    UI_Value *status = OP3D_View::getUpdateStatusValue();
    status->setValue(0);
    StatusHeard heard;
    status->addInterest(&heard, static_cast<UI_EventMethod>(&StatusHeard::heard));
    v.setUpdateLocked(1);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        v.requestUpdate();
        pump();
        EXPECT_EQ(status->getInt(), 1);
        EXPECT_EQ(heard.count, 1);
    }
    v.setUpdateLocked(0);
    pump();
    EXPECT_FALSE(v.isFlagSet(OH_UPDATE_REQUESTED));
    EXPECT_EQ(status->getInt(), 0);
    EXPECT_EQ(heard.count, 2);
    status->removeInterest(&heard);
}

// The lock is set and announced whenever it differs from the value asked
// for, also between two non-zero values; asking for the value it holds
// announces nothing.
TEST_F(OP3D_ViewTest, SettingTheLockAnnouncesOnlyAChange)
{
    std::unique_ptr<OP3D_View> a = makeView("a");
    UI_Value *lock = OP3D_View::getUpdateLockValue();
    StatusHeard heard;
    lock->addInterest(&heard, static_cast<UI_EventMethod>(&StatusHeard::heard));
    struct Case {
        int before, on, after, announced;
    } cases[] = {{0, 1, 1, 1}, {1, 1, 1, 0}, {2, 1, 1, 1}, {1, 0, 0, 1}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.on));
        lock->setValue(c.before);
        heard.count = 0;
        a->setUpdateLocked(c.on);
        pump();
        EXPECT_EQ(lock->getInt(), c.after);
        EXPECT_EQ(heard.count, c.announced);
    }
    lock->removeInterest(&heard);
}

TEST_F(OP3D_ViewTest, EventNineTogglesTheStateMenu)
{
    std::unique_ptr<OP3D_View> v = makeView("menu");
    UI_Feel *menu = v->getStateMenu();
    ASSERT_NE(menu, nullptr);
    DM_Viewport *vp = v->getWorkbench()->getActive();
    ASSERT_NE(vp, nullptr);
    UI_Value nine(9);
    UI_Event e(&nine, v.get(), v.get(), 1);
    v->handlePaneEvent(&e);
    EXPECT_EQ(vp->getPopupFeel(), menu);
    v->handlePaneEvent(&e);
    EXPECT_EQ(vp->getPopupFeel(), nullptr);
    v->handlePaneEvent(&e);
    v->stateChosen(nullptr);
    EXPECT_EQ(vp->getPopupFeel(), nullptr);
}

// The shipped state menu, popped up by event 9 and used as a user does: a
// press and a release on its entry "View" through the strip. A menu strip
// announces nothing itself, so the entry sends the index of the state it
// names; the choice enters the default state in mode 1 (a temporary entry
// of it becomes a selected one; another tool pushed as a temporary entry,
// as a player's panel pushes its pick state, ends) and hides the menu.
TEST_F(OP3D_ViewTest, ChoosingTheStateMenusEntryEntersItsStateAndHidesTheMenu)
{
    std::unique_ptr<OP3D_View> v = makeView("choose");
    DM_Workbench *wb = v->getWorkbench();
    DM_State *def = wb->getDefaultState();
    ASSERT_NE(def, nullptr);
    DM_State pick(wb, 0, "pick", "Pick", nullptr);
    wb->addState(&pick);
    auto *menu = dynamic_cast<UI_ButtonStrip *>(v->getStateMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getChildCount(), 1);
    UI_Feel *entry = menu->getChild(0);
    DM_Viewport *vp = wb->getActive();
    ASSERT_NE(vp, nullptr);

    struct Case {
        const char *name;
        DM_State *current; // null: none
        int mode;
    } cases[] = {{"the default state selected", def, DM_STATE_SELECTED},
                 {"the default state temporary", def, DM_STATE_TEMPORARY},
                 {"another tool pushed as temporary", &pick, DM_STATE_TEMPORARY},
                 {"no state current", nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wb->clearStates();
        if (c.current) {
            ASSERT_GE(wb->chooseState(c.current, c.mode), 0);
        }
        pump();
        UI_Value nine(9);
        UI_Event tab(&nine, v.get(), v.get(), 1);
        v->handlePaneEvent(&tab);
        pump();
        ASSERT_EQ(vp->getPopupFeel(), menu);
        // The pane is on no screen here: the menu opens as it does when
        // it joins a shown pane.
        menu->doOpen();

        // The middle of the entry, in the pixels of the window events
        // are measured in.
        int ox = 0, oy = 0;
        menu->windowToLocal(ox, oy);
        const int x = entry->getX() + entry->getWidth() / 2 - ox;
        const int y = entry->getY() + entry->getHeight() / 2 - oy;
        UI_Event click(UI_BUTTON, menu, menu);
        click.state.x = int16_t(x);
        click.state.y = int16_t(y);
        click.state.buttons = UI_BUTTON_LEFT;
        menu->beginPress(&click);
        click.state.buttons = 0;
        menu->loseFocus(&click);
        pump();

        EXPECT_EQ(vp->getPopupFeel(), nullptr);
        EXPECT_EQ(wb->getCurrentState(), def);
        EXPECT_EQ(def->getMode(), DM_STATE_SELECTED);
        EXPECT_EQ(pick.getMode(), DM_STATE_INACTIVE);
        EXPECT_EQ(wb->getSelectedEntry(), 0);
        EXPECT_EQ(v->stateValue().getInt(), 0);
    }
    wb->clearStates();
    wb->removeState(&pick);
}

// A look given to the pane reaches the viewer's switchers and their
// children (but for the memory menu buttons), the view buttons, the view
// parameter and view area gadgets and every viewport; not the tool bars.
TEST_F(OP3D_ViewTest, ALookReachesTheViewersGadgetsAndViewports)
{
    std::unique_ptr<OP3D_View> v = makeView("look");
    DM_ViewData *vd = v->getViewData();
    ASSERT_NE(vd, nullptr);
    auto gadget = [vd](const char *n) {
        return dynamic_cast<UI_Feel *>(vd->getObjectSymbol(n));
    };
    UI_Feel switcher, memories, parameter, a, b, mbutton, memButton;
    switcher.appendChild(&a);
    switcher.appendChild(&mbutton);
    memories.appendChild(&b);
    memories.appendChild(&memButton);
    const std::pair<const char *, UI_Feel *> added[] = {
        {"switcher.gad", &switcher}, {"memoryswitcher.gad", &memories},
        {"viewparameter.gad", &parameter}, {"mbutton", &mbutton},
        {"mem_mbutton", &memButton}};
    for (const auto &g : added)
        vd->setObjectSymbol(g.first, g.second, 0);
    UI_Feel *buttons = gadget("viewbuttons.gad"), *area = gadget("viewarea.gad"),
            *bars = gadget("viewtoolbars.gad");
    ASSERT_TRUE(buttons && area && bars);
    UI_Look *barsLook = bars->getLook();
    UI_Look look;
    v->setBackgroundLook(&look, nullptr);
    for (UI_Feel *f : {&switcher, &a, &memories, &b, &parameter, buttons, area}) {
        SCOPED_TRACE(testing::Message() << f);
        EXPECT_EQ(f->getLook(), &look);
    }
    for (UI_Feel *f : {&mbutton, &memButton})
        EXPECT_NE(f->getLook(), &look);
    EXPECT_EQ(bars->getLook(), barsLook);
    DM_ViewportList &vps = v->getWorkbench()->viewports();
    ASSERT_EQ(vps.entries(), 4);
    for (int i = 0; i < vps.entries(); i++)
        EXPECT_EQ(vps(i)->getLook(), &look);
    for (const auto &g : added)
        vd->removeObjectSymbol(g.first);
    switcher.removeChild(&a);
    switcher.removeChild(&mbutton);
    memories.removeChild(&b);
    memories.removeChild(&memButton);
    for (int i = 0; i < vps.entries(); i++)
        vps(i)->setLook(nullptr);
    buttons->setLook(nullptr);
    area->setLook(nullptr);
}

// Without a look the pane makes a plain one of the colour given, else of
// the standard button colour (colour 5), and wears it.
TEST_F(OP3D_ViewTest, APlainLookIsMadeWhenNoneIsGiven)
{
    std::unique_ptr<OP3D_View> v = makeView("plain look");
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    struct Case {
        const char *what;
        const UT_Color *given;
        UT_Color expected;
    } cases[] = {{"no colour", nullptr, UI_Looks::getColor("ButtonColor")},
                 {"red", &red, red}};
    DM_ViewportList &vps = v->getWorkbench()->viewports();
    ASSERT_GT(vps.entries(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        v->setBackgroundLook(nullptr, c.given);
        UI_Feel *pane = v->getPaneFeel();
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(pane->getLook(), nullptr);
        EXPECT_TRUE(pane->getLook()->getBackground() == c.expected);
        // The viewer's gadgets wear the made look too, in place of the
        // one made before.
        for (int i = 0; i < vps.entries(); i++)
            EXPECT_EQ(vps(i)->getLook(), pane->getLook());
    }
    // The look is the pane's: it goes after the viewer that wears it.
}

// A pane that wears a look of its own on a viewer it was given takes the
// look off that viewer when it goes: the viewer lives on and must not
// draw with a look that is gone.
TEST_F(OP3D_ViewTest, APlainLookLeavesAGivenViewerWithThePane)
{
    std::unique_ptr<OP3D_View> donor = makeView("owner");
    DM_ViewportList &vps = donor->getWorkbench()->viewports();
    ASSERT_GT(vps.entries(), 0);
    const UI_Look *worn = nullptr;
    {
        OP3D_View borrower(nullptr, "borrower", "Borrower", 0,
                           donor->getViewData(), 0, 0, nullptr);
        borrower.setBackgroundLook(nullptr, nullptr);
        worn = borrower.getPaneFeel()->getLook();
        ASSERT_NE(worn, nullptr);
        EXPECT_TRUE(worn->getBackground() == UI_Looks::getColor("ButtonColor"));
        EXPECT_EQ(vps(0)->getLook(), worn);
    }
    EXPECT_NE(donor->getPaneFeel()->getLook(), worn);
    for (int i = 0; i < vps.entries(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(vps(i)->getLook(), worn);
    }
}

// The pane's own window, made once, holds the all gadget, is titled with
// the label and takes the pane's keys into the event value; without a
// window the all gadget takes them.
TEST_F(OP3D_ViewTest, TheOwnWindowHoldsThePaneAndTakesItsKeys)
{
    UI_Manager manager(&myQueue, nullptr);
    {
        std::unique_ptr<OP3D_View> plain = makeView("plain");
        plain->attachEvents();
        EXPECT_TRUE(plain->eventsAttached());
        EXPECT_EQ(plain->getAllGadget()->getKeyValue(), &plain->eventValue());
    }
    std::unique_ptr<OP3D_View> v = makeView("win");
    UI_Feel *all = v->getAllGadget();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(v->getWindow(), nullptr);
    EXPECT_FALSE(v->eventsAttached());
    UI_Value open(0);
    v->openWindow(&open, 1);
    auto *w = dynamic_cast<NT_Window *>(v->getWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(all->getParentFeel(), w);
    EXPECT_STREQ(w->getTitle(), "Viewer");
    EXPECT_EQ(w->getType(), 3);
    EXPECT_FALSE(w->isOpen());
    EXPECT_TRUE(v->eventsAttached());
    EXPECT_EQ(w->getKeyValue(), &v->eventValue());
    v->openWindow(&open, 0);
    EXPECT_EQ(v->getWindow(), w);
    v->setWindowTitle("Other");
    EXPECT_STREQ(w->getTitle(), "Other");
    v->setWindowType(0);
    EXPECT_EQ(w->getType(), 1);
    v.reset();
}

// The base pane shows no viewports; a derived pane answers through the
// base's operations.
TEST_F(OP3D_ViewTest, TheBaseShowsNoViewports)
{
    std::unique_ptr<OP3D_View> v = makeView("none");
    EXPECT_EQ(v->viewportCount(), 0);
    EXPECT_EQ(v->viewportAt(0), nullptr);
}

TEST_F(OP3D_ViewTest, GivenViewDataWithoutWorkbenchIsReported)
{
    DM_ViewData plain(nullptr, nullptr, nullptr, nullptr);
    testing::internal::CaptureStderr();
    {
        OP3D_View v(nullptr, "plain", "Plain", 0, &plain, 0, 0, nullptr);
        EXPECT_EQ(v.getWorkbench(), nullptr);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "No workbench associated with the viewdata"),
              std::string::npos);
}

// A workbench that counts how many of its kind live.
class CountedWorkbench : public DM_Workbench {
public:
    CountedWorkbench(UI_Value *shown, UI_Value *menu, DM_StatusLine *status)
        : DM_Workbench(shown, menu, status)
    {
        alive++;
    }
    ~CountedWorkbench() override { alive--; }
    static int alive;
};
int CountedWorkbench::alive = 0;

DM_Workbench *makeCounted(UI_Value *shown, UI_Value *menu, DM_StatusLine *status)
{
    return new CountedWorkbench(shown, menu, status);
}

// A pane that made its viewer and takes another's lets its own go: the
// workbench it made is deleted at once and the handlers it registered for
// it (the update lock's, the state value's) are gone, so that a later
// change of either reaches nothing deleted.
TEST_F(OP3D_ViewTest, TakingAViewDataDropsTheViewerThePaneMade)
{
    std::unique_ptr<OP3D_View> donor = makeView("donor");
    const int lockInterests = OP3D_View::getUpdateLockValue()->getInterestCount();
    {
        std::unique_ptr<OP3D_View> v(new OP3D_View(nullptr, "taker", "Taker", 0,
                                                   nullptr, 0, 0, nullptr,
                                                   nullptr, makeCounted));
        v->init(nullptr);
        ASSERT_EQ(CountedWorkbench::alive, 1);
        EXPECT_EQ(OP3D_View::getUpdateLockValue()->getInterestCount(),
                  lockInterests + 1);
        EXPECT_GT(v->stateValue().getInterestCount(), 0);
        EXPECT_EQ(v->getOptionFlags() & 1, 1);

        v->takeViewData(donor->getViewData());
        EXPECT_EQ(CountedWorkbench::alive, 0);
        EXPECT_EQ(v->getViewData(), donor->getViewData());
        EXPECT_EQ(v->getWorkbench(), donor->getWorkbench());
        EXPECT_EQ(v->getOptionFlags() & 1, 0);
        EXPECT_EQ(OP3D_View::getUpdateLockValue()->getInterestCount(),
                  lockInterests);
        EXPECT_EQ(v->stateValue().getInterestCount(), 0);
        v->stateValue().setValue(1);
        v->stateValue().changed(nullptr, 1);
        v->setUpdateLocked(1);
        v->setUpdateLocked(0);
        pump();
    }
    // The donor's viewer is untouched by the pane that borrowed it.
    ASSERT_NE(donor->getWorkbench(), nullptr);
    EXPECT_GT(donor->getWorkbench()->viewports().entries(), 0);
    EXPECT_NE(donor->getWorkbench()->getActive(), nullptr);
}

} // namespace
