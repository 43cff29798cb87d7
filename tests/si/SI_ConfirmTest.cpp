// Confirm notices: buttons write their index into the answer, a default
// "Continue", Return pressing the default, placement under the pointer
// kept on the screen, a fatal notice ending the program only when
// answered, and under a private X server the modal window that a close
// request cannot close and a negative answer reopens.
#include "si/SI_Button.h"
#include "si/SI_Confirm.h"
#include "si/SI_Install.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/NT_Window.h"
#include "sys/SYS_Display.h"

#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int theExitCalls = 0;
int theExitStatus = -1;
void recordExit(int status)
{
    theExitCalls++;
    theExitStatus = status;
}

class SI_ConfirmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SIresetState();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        theExitCalls = 0;
        theExitStatus = -1;
        SI_Confirm::setExitHook(recordExit);
    }
    void TearDown() override
    {
        SI_Confirm::setExitHook(nullptr);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        SIresetState();
    }
    void pump()
    {
        for (int i = 0; i < 3; i++)
            myQueue.deliverPass();
    }
    UI_Queue myQueue{256};
};

TEST_F(SI_ConfirmTest, ButtonsAnswerWithTheirIndex)
{
    UI_Value answer(-1);
    SI_Confirm c(&answer, "Overwrite the file?", SI_SEVERITY_WARNING);
    EXPECT_EQ(c.addButton("Overwrite", 1), 1);
    EXPECT_EQ(c.addButton("Cancel", 0), 0);
    EXPECT_STREQ(c.getMessage(), "Overwrite the file?");
    EXPECT_EQ(c.getDefaultButton(), c.getButton(0));
    UI_Event e;
    c.getButton(1)->fire(UI_Value(1), e, 1);
    pump();
    EXPECT_EQ(answer.getInt(), 1);
    c.getButton(0)->fire(UI_Value(1), e, 1);
    EXPECT_EQ(answer.getInt(), 0);

    // Return and line feed, typed as the input thread delivers them (the
    // character in the value, the key's number in the key field), press
    // the default button (at once without a manager); other keys, and the
    // Enter key going down or up, do not.
    struct KeyCase {
        const char *what;
        int type, value, key;
        int pressed;
    } keys[] = {
        {"Return", UI_KEYBOARD, 13, UI_KEY_ENTER, 1},
        {"line feed", UI_KEYBOARD, 10, UI_KEY_OTHER, 1},
        {"a letter", UI_KEYBOARD, 'x', UI_KEY_A + ('x' - 'a'), 0},
        {"Enter going down", UI_KEYUPDOWN, 1, UI_KEY_ENTER, 0},
        {"the key numbered 13 (M)", UI_KEYBOARD, 'm', 13, 0},
    };
    for (const KeyCase &k : keys) {
        SCOPED_TRACE(k.what);
        answer.setValue(-5);
        UI_Event key;
        key.type = k.type;
        key.state.value = k.value;
        key.state.key = uint16_t(k.key);
        c.keyPressed(&key);
        EXPECT_EQ(answer.getInt(), k.pressed ? 0 : -5);
    }
    SI_Confirm none(&answer, "No default", 0);
    none.addButton("A", 0);
    answer.setValue(-5);
    UI_Event key;
    key.type = UI_KEYBOARD;
    key.state.value = 13;
    none.keyPressed(&key);
    EXPECT_EQ(answer.getInt(), -5);

    c.setMessageFormatted("%d files, %s", 3, "overwrite?");
    EXPECT_STREQ(c.getMessage(), "3 files, overwrite?");
}

// The window stacks the message, then the button row, then the box of
// toggles, whatever order the parts were added in.
TEST_F(SI_ConfirmTest, MessageRowAndTogglesStackInOrder)
{
    UI_Value keep(0);
    const struct {
        const char *what;
        std::vector<char> steps; // m message, b button, t toggle
    } cases[] = {
        {"button, then toggle", {'b', 't'}},
        {"toggle, then button", {'t', 'b'}},
        {"toggle, message, button", {'t', 'm', 'b'}},
        {"message, toggle, button", {'m', 't', 'b'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SI_Confirm n(nullptr, "Stacked?", SI_SEVERITY_MESSAGE);
        for (char step : c.steps) {
            if (step == 'm')
                n.setMessage("Stacked!");
            else if (step == 'b')
                n.addButton("Yes", 1);
            else
                n.addToggle("Ask again", &keep);
        }
        ASSERT_EQ(n.getChildCount(), 3);
        auto *label = dynamic_cast<UI_Text *>(n.getChild(0)->getLook());
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(n.getMessage(), std::count(c.steps.begin(), c.steps.end(), 'm')
                                         ? "Stacked!"
                                         : "Stacked?");
        // The button sits in the strip at the right end of the row.
        ASSERT_EQ(n.getButtonCount(), 1);
        UI_Feel *strip = n.getButton(0)->getParentFeel();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->getParentFeel(), n.getChild(1));
        EXPECT_EQ(n.getChild(1)->getChildCount(), 2);
        EXPECT_EQ(n.getChild(1)->getChild(1), strip);
        // The toggle is in the box below.
        ASSERT_EQ(n.getChild(2)->getChildCount(), 1);
        EXPECT_STREQ(n.getChild(2)->getChild(0)->className(), "SI_Button");
    }
}

TEST_F(SI_ConfirmTest, PlacementKeepsTheWindowOnTheScreen)
{
    struct Case {
        int px, py, yDown, wantX, wantY;
    } cases[] = {
        {500, 400, 1, 350, 320},  // anchor under the pointer
        {500, 400, 0, 350, 320},  // y upward: 800 - 400 - 80
        {10, 10, 1, 0, 0},        // not past the left and bottom edges
        {990, 790, 1, 795, 695},  // 5 pixels inside the right and top
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        int x, y;
        SI_Confirm::placeUnderPointer(c.px, c.py, 150, 80, 200, 100, 1000,
                                      800, c.yDown, x, y);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}

TEST_F(SI_ConfirmTest, FatalEndsWhenAnsweredOrDestroyedOpen)
{
    UI_Value answer(-1);
    {
        SI_Confirm c(&answer, "Out of memory", SI_SEVERITY_FATAL);
        c.addButton("Quit", 1);
    }
    EXPECT_EQ(theExitCalls, 0); // never shown: no exit
    {
        SI_Confirm c(&answer, "Out of memory", SI_SEVERITY_FATAL);
        c.addButton("Quit", 1);
        c.flags().set(UI_FEEL_OPEN, 1); // as if shown
    }
    // Destroyed unanswered while shown: the program still ends.
    EXPECT_EQ(theExitCalls, 1);
    EXPECT_EQ(theExitStatus, 1);
    theExitCalls = 0;
    theExitStatus = -1;

    SI_Confirm c(&answer, "Out of memory", SI_SEVERITY_FATAL);
    c.addButton("Quit", 1);
    c.flags().set(UI_FEEL_OPEN, 1);
    UI_Event e;
    c.getButton(0)->fire(UI_Value(1), e, 1);
    pump();
    EXPECT_EQ(theExitCalls, 1);
    EXPECT_EQ(theExitStatus, 1);
}

// A value bound to the notice (a dialog's VALUE) becomes its answer: the
// pressed button's index goes there, and the window keeps no value bound.
TEST_F(SI_ConfirmTest, BoundValueBecomesTheAnswer)
{
    UI_Value first(-1), bound(-1);
    SI_Confirm c(nullptr, "Overwrite?", SI_SEVERITY_WARNING);
    c.addButton("Yes", 1);
    c.addButton("No", 0);
    c.setValue(&first);
    c.setValue(&bound);
    EXPECT_EQ(c.getValue(), nullptr);
    EXPECT_EQ(c.getAnswerValue(), &bound);
    UI_Event e;
    c.getButton(1)->fire(UI_Value(1), e, 1);
    pump();
    EXPECT_EQ(bound.getInt(), 1);
    EXPECT_EQ(first.getInt(), -1);
}

class SI_ConfirmGLTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
        myManager.reset(new UI_Manager(&myQueue, theRender));
        theExitCalls = 0;
        SI_Confirm::setExitHook(recordExit);
    }
    void TearDown() override
    {
        SI_Confirm::setExitHook(nullptr);
        myManager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UTunsetEnv("KELVO_PATH");
        SIresetState();
        RenderContextTest::TearDown();
    }
    void pump()
    {
        for (int i = 0; i < 3; i++)
            myQueue.deliverPass();
    }
    UI_Queue myQueue{256};
    std::unique_ptr<UI_Manager> myManager;
};

TEST_F(SI_ConfirmGLTest, ModalUntilAnswered)
{
    SI_Confirm c(nullptr, "Nothing to save.", SI_SEVERITY_MESSAGE);
    c.doOpen();
    ASSERT_TRUE(c.isOpen());
    EXPECT_TRUE(c.isModal());
    EXPECT_EQ(myQueue.getGrab(), &c);
    // Opened without buttons: one default "Continue" answering the own
    // value.
    ASSERT_EQ(c.getButtonCount(), 1);
    EXPECT_EQ(c.getDefaultButton(), c.getButton(0));
    UI_Value *answer = c.getAnswerValue();
    ASSERT_NE(answer, nullptr);

    c.doClose(); // a close request before the answer
    EXPECT_TRUE(c.isOpen());

    // The message on the list-title colour, inside the notifier margins.
    ASSERT_GT(c.getChildCount(), 0);
    ASSERT_NE(c.getChild(0)->getLook(), nullptr);
    EXPECT_EQ(c.getChild(0)->getLook()->getBackground(),
              UI_Looks::getColor("ListTitleColor"));
    EXPECT_FLOAT_EQ(c.getMargin(), 0.2f);
    // ... in the notifier font of the resources, as the look factory gives
    // it.
    auto *label = dynamic_cast<UI_Text *>(c.getChild(0)->getLook());
    ASSERT_NE(label, nullptr);
    RE_OGLFont *notifierFont = UI_Looks::getFont("NotifierFont", "NotifierFontSize");
    ASSERT_NE(notifierFont, nullptr);
    EXPECT_EQ(label->getFont(), notifierFont);

    UI_Event e;
    c.getButton(0)->fire(UI_Value(1), e, 1);
    pump();
    EXPECT_EQ(answer->getInt(), 0);
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(myQueue.getGrab(), nullptr);

    answer->setValue(-1);
    answer->changed(nullptr);
    pump();
    EXPECT_TRUE(c.isOpen());
    c.getButton(0)->fire(UI_Value(1), e, 1);
    pump();
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(theExitCalls, 0);
}

std::vector<std::string> theSounds;
void recordSound(const char *path, float, float)
{
    theSounds.push_back(path ? path : "");
}

// Opening plays the sound of the notice's severity: 0 Notify, 1 Warning,
// 2 Error, 3 Fatal (the fatal one ends the program when answered).
TEST_F(SI_ConfirmGLTest, OpeningPlaysTheSoundOfItsSeverity)
{
    const UI_Manager::SoundPlayer old = UI_Manager::getSoundPlayer();
    UI_Manager::setSoundPlayer(recordSound);
    const char *const want[] = {"Notify", "Warning", "Error", "Fatal"};
    for (int severity = 0; severity < 4; severity++) {
        SCOPED_TRACE(want[severity]);
        theSounds.clear();
        SI_Confirm c(nullptr, "Heard?", severity);
        c.doOpen();
        ASSERT_EQ(theSounds.size(), 1u);
        const std::string tail = std::string("Audio/") + want[severity] + ".aiff";
        ASSERT_GE(theSounds[0].size(), tail.size());
        EXPECT_EQ(theSounds[0].substr(theSounds[0].size() - tail.size()), tail);
        UI_Event e;
        c.getButton(0)->fire(UI_Value(1), e, 1);
        pump();
        EXPECT_FALSE(c.isOpen());
        EXPECT_EQ(theExitCalls, severity == SI_SEVERITY_FATAL ? 1 : 0);
    }
    UI_Manager::setSoundPlayer(old);
}

// Short labels still give buttons of at least 0.75 units, so that "Ok"
// and "No" are targets a pointer can hit. A severity set while the notice shows puts the grey 0.5 back on
// the window and on the toggles below the buttons.
TEST_F(SI_ConfirmGLTest, ButtonsHaveALeastWidthAndSeverityRegreys)
{
    SI_Confirm c(nullptr, "Replace the file?", SI_SEVERITY_WARNING);
    c.addButton("Ok", 1);
    c.addButton("No", 0);
    UI_Value keep(0);
    c.addToggle("Keep asking", &keep);
    c.doOpen();
    ASSERT_TRUE(c.isOpen());
    const float ppu = float(UIpixelsPerUnit(theRender));
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_GE(c.getButton(i)->getUnitWidth(), 0.75f - 1e-4f);
        EXPECT_GE(c.getButton(i)->getWidth(), int(0.75f * ppu) - 1);
    }

    const UT_Color grey(UT_Color::RGB, 0.5f, 0.5f, 0.5f);
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    UI_Feel *toggle = nullptr;
    for (int i = 0; i < c.getChildCount() && !toggle; i++)
        if (c.getChild(i)->getChildCount() > 0 &&
            c.getChild(i)->getChild(0)->getLook() &&
            std::string(c.getChild(i)->getChild(0)->className()) == "SI_Button" &&
            c.getChild(i)->getChild(0) != c.getButton(0))
            toggle = c.getChild(i)->getChild(0);
    ASSERT_NE(toggle, nullptr);
    c.getLook()->setBackground(red);
    toggle->getLook()->setBackground(red);
    c.setSeverity(SI_SEVERITY_ERROR);
    EXPECT_EQ(c.getSeverity(), SI_SEVERITY_ERROR);
    EXPECT_EQ(c.getLook()->getBackground(), grey);
    EXPECT_EQ(toggle->getLook()->getBackground(), grey);

    UI_Event e;
    c.getButton(1)->fire(UI_Value(1), e, 1);
    pump();
    EXPECT_EQ(c.getAnswerValue()->getInt(), 1);
    EXPECT_FALSE(c.isOpen());
}

// The pointer where a generator reports it: screen pixels counted down
// from the top, over a window that is none of the notice's.
class PointerAt : public UI_EventGenerator {
public:
    PointerAt(int x, int y) : myX(x), myY(y) {}
    UI_Clipboard *getClipboard() override { return nullptr; }
    int eventsWaiting() override { return 0; }
    int getDeviceState(UI_DeviceState &out, int) override
    {
        out = UI_DeviceState();
        out.window = 0;
        out.x = int16_t(myX);
        out.y = int16_t(myY);
        return 1;
    }

private:
    int myX, myY;
};

// The centre of a feel in its window's pixels (y upward).
void centreInWindow(UI_Feel *f, int &x, int &y)
{
    x = f->getWidth() / 2;
    y = f->getHeight() / 2;
    for (; f && !f->getNativeWindow(); f = f->getParentFeel()) {
        x += f->getX();
        y += f->getY();
    }
}

// The notice opens with its default button under the pointer: the pointer
// counted down from the screen's top, the window's position up from its
// bottom. Return then presses that button through the window (its strip
// is the window's pressed feel at once, whichever window the pointer was
// over) and releases it 100 ms later, which answers with its index. Sent
// with the window of the current device state, the press would land in
// whatever window the pointer was last over, and Return would leave the
// notice unanswered.
TEST_F(SI_ConfirmGLTest, DefaultButtonOpensUnderThePointerAndReturnClicksIt)
{
    const int sw = theRender->getScreenWidth(), sh = theRender->getScreenHeight();
    ASSERT_GT(sh, 300);
    PointerAt pointer(sw / 2, 150);
    UI_Manager::addGenerator(&pointer);
    UI_Queue::resetLastButtons();
    UI_Value answer(-1);
    SI_Confirm c(&answer, "Replace the file?", SI_SEVERITY_WARNING);
    c.addButton("Replace", 0);
    c.addButton("Keep", 1);
    c.doOpen();
    ASSERT_TRUE(c.isOpen());
    int bx = 0, by = 0;
    centreInWindow(c.getDefaultButton(), bx, by);
    EXPECT_NEAR(c.getX() + bx, sw / 2, 1);
    EXPECT_NEAR(sh - (c.getY() + by), 150, 1);

    UI_Event key;
    key.type = UI_KEYBOARD;
    key.state.value = 13;
    key.state.key = UI_KEY_ENTER;
    c.keyPressed(&key);
    pump();
    // The strip holding the button takes the press and passes it on.
    ASSERT_NE(c.getPressedFeel(), nullptr);
    EXPECT_EQ(c.getPressedFeel(), c.getDefaultButton()->getParentFeel());
    EXPECT_EQ(answer.getInt(), -1);
    // The release waits on the window's own timer of 100 ms; the timer
    // event the queue sends when it is due fires it.
    ASSERT_EQ(myManager->getTimerCount(), 1);
    const int wait = myManager->getTimerRemaining(&c);
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, 100);
    UI_Event tick(UI_TIMER, myManager.get(), myManager.get());
    myManager->handleEvent(&tick);
    pump();
    EXPECT_EQ(answer.getInt(), 1);
    EXPECT_FALSE(c.isOpen());
    UI_Manager::removeGenerator(&pointer);
    UI_Queue::resetLastButtons();
}

// The button row spans the window and its empty feel takes the room the
// message leaves, so the buttons sit at the right under a long message.
TEST_F(SI_ConfirmGLTest, ButtonsSitAtTheRightUnderALongMessage)
{
    SI_Confirm c(nullptr, "Save the changes?", SI_SEVERITY_WARNING);
    c.addButton("Save", 1);
    c.doOpen();
    ASSERT_TRUE(c.isOpen());
    // A message 8 units wide, however the test's fonts measure the text.
    ASSERT_GT(c.getChildCount(), 1);
    c.getChild(0)->setSize(8, 0.5f);
    c.setLayoutValid(0);
    c.layout(theRender);
    const int ppu = UIpixelsPerUnit(theRender);
    const int border = UIroundPixels(0.2f * float(ppu));
    SI_Button *b = c.getDefaultButton();
    int bx = 0, by = 0;
    centreInWindow(b, bx, by);
    const int right = bx - b->getWidth() / 2 + b->getWidth();
    ASSERT_GE(c.getWidth(), 8 * ppu);
    EXPECT_NEAR(right, c.getWidth() - border, 1);
    b->fire(UI_Value(1), UI_Event(), 1);
    pump();
    EXPECT_FALSE(c.isOpen());
}

// A notice takes every click, so it must stay in sight: a window raised
// over it after it opened (the player's main window placed once the load
// that asked the version question is done) hides it and leaves the
// program deaf. The queue answers the covering window's next redraw by
// sending the notice OPEN; the open notice then comes back in front,
// without being placed, grabbed or sounded again.
TEST_F(SI_ConfirmGLTest, OpenNoticeComesBackInFrontOfAWindowRaisedOverIt)
{
    SI_Confirm c(nullptr, "The file is newer than this program.",
                 SI_SEVERITY_WARNING);
    c.addButton("Yes", 1);
    c.addButton("No", 0);
    c.doOpen();
    ASSERT_TRUE(c.isOpen());
    const int x = c.getX(), y = c.getY();
    SYS_Display *d = theRender->getServer()->getDisplay();
    const int sw = theRender->getScreenWidth(), sh = theRender->getScreenHeight();
    // The middle of the notice, counted down from the screen's top.
    const int px = x + c.getWidth() / 2, py = sh - (y + c.getHeight() / 2);
    auto seen = [&]() {
        SYSsyncDisplay(d);
        return SYSwindowAtPoint(d, px, py);
    };
    ASSERT_EQ(seen(), c.getNativeWindow());

    const float ppu = float(UIpixelsPerUnit(theRender));
    NT_Window cover("cover");
    cover.setPosition(0, 0);
    cover.setSize(float(sw) / ppu, float(sh) / ppu);
    cover.doOpen();
    ASSERT_NE(cover.getNativeWindow(), 0u);
    ASSERT_EQ(seen(), cover.getNativeWindow()) << "the new window lies over the notice";

    // The covering window is drawn anew, as its exposure makes it.
    UI_DeviceState st;
    st.window = cover.getNativeWindow();
    myQueue.distributeEvent(UI_REDRAW, &st);
    pump();
    EXPECT_EQ(seen(), c.getNativeWindow()) << "the notice is back in front";
    EXPECT_EQ(myQueue.getGrab(), &c) << "grabbed once, not twice";
    EXPECT_EQ(c.getX(), x);
    EXPECT_EQ(c.getY(), y);

    c.getDefaultButton()->fire(UI_Value(1), UI_Event(), 1);
    pump();
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(myQueue.getGrab(), nullptr);
    cover.doClose();
}

} // namespace

// The dialog keyword builds the notifier: the title as its message, the
// kind as its severity, the buttons in order with the first the default;
// without buttons it has none of its own until it opens.
TEST_F(SI_ConfirmTest, TheDialogKeywordBuildsTheNotifier)
{
    SIinstall();
    const struct {
        const char *text;
        int severity;
        std::vector<std::string> buttons;
    } cases[] = {
        {"c = CONFIRM \"Really quit?\" WARNING \"Yes\" \"No\";", SI_SEVERITY_WARNING,
         {"Yes", "No"}},
        {"c = CONFIRM \"Lost\" FATAL \"Quit\";", SI_SEVERITY_FATAL, {"Quit"}},
        {"c = CONFIRM \"Note\" MESSAGE \"A\" \"B\" \"C\";", SI_SEVERITY_MESSAGE,
         {"A", "B", "C"}},
        {"c = CONFIRM \"Bare\" ERROR;", SI_SEVERITY_ERROR, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        UI_SymbolTables app("owner");
        const std::string text = c.text;
        ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "test.ui", &app), 1);
        auto *n = dynamic_cast<SI_Confirm *>(app.getObjectSymbol("c"));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getSeverity(), c.severity);
        const std::string title = text.substr(text.find('"') + 1);
        EXPECT_EQ(n->getMessage(), title.substr(0, title.find('"')));
        ASSERT_EQ(n->getButtonCount(), int(c.buttons.size()));
        if (!c.buttons.empty()) {
            EXPECT_EQ(n->getDefaultButton(), n->getButton(0));
        }
    }
    UIresetDialogReader();
    UIresetWidgetFactory();
}
