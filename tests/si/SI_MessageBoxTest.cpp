// The player's message box under a private X server: a message shows in a
// modal notifier with its title, its text and one OK button until OK is
// pressed; a message raised while one is up, or with no display, goes to
// the error stream; a fatal error shows its box and then ends the loop.
#include "si/SI_MessageBox.h"

#include "si/SI_Button.h"
#include "si/SI_Confirm.h"
#include "si/SI_Install.h"
#include "sys/SYS_Dialog.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "ui/NT_Window.h"
#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the user saw in the box, read while it waits.
struct Seen
{
    int boxes = 0;
    std::string title, message, button, windowClass;
    bool open = false, grabbed = false, modal = false;
    int nestedShown = -1;
    int x = -1, width = 0;
    // The message's place in the box, and the text its look lays out there.
    int labelWidth = 0;
    std::string laidOut;
};

// Answers the box from inside its wait, as the user would: looks at it,
// tries to raise a second box, then presses OK.
class User : public UI_Object
{
public:
    explicit User(Seen &seen) : mySeen(seen) {}
    const char *className() const override { return "User"; }
    void look(UI_Event *)
    {
        UI_Queue *q = getQueue();
        auto *box = dynamic_cast<SI_Confirm *>(q->getGrab());
        if (!box) {
            // Nothing to answer: end the wait instead of hanging.
            q->shutdown(0);
            return;
        }
        mySeen.boxes++;
        mySeen.windowClass = box->className();
        mySeen.title = box->getTitle();
        mySeen.message = box->getMessage();
        mySeen.open = box->isOpen();
        mySeen.x = box->getX();
        mySeen.width = box->getWidth();
        mySeen.modal = box->isModal();
        mySeen.grabbed = SImessageBoxIsUp();
        if (UI_Feel *message = box->getChild(0))
            if (auto *label = dynamic_cast<UI_Text *>(message->getLook()))
            {
                mySeen.labelWidth = message->getWidth();
                std::vector<UI_TextPiece> pieces;
                label->layoutText(getRenderer(), 0, 0, message->getWidth(),
                                  message->getHeight(), box->getMessage(), pieces);
                for (const UI_TextPiece &p : pieces)
                    mySeen.laidOut += p.text;
            }
        if (box->getButtonCount() == 1)
            if (auto *t = dynamic_cast<UI_Text *>(box->getButton(0)->getLabelLook()))
                mySeen.button = t->getFixedText();
        // A second message while this one is up is not shown as a box
        // (the platform then writes it to the error stream).
        mySeen.nestedShown = SIshowMessageBox(nullptr, "Second", "while the first is up");
        UI_Event e;
        if (box->getButtonCount() > 0)
            box->getButton(0)->fire(UI_Value(1), e, 1);
        else
            q->shutdown(0);
    }

private:
    Seen &mySeen;
};

class SI_MessageBoxTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        myQueue.reset(new UI_Queue(256));
        myManager.reset(new UI_Manager(myQueue.get(), theRender));
        myOld = SYSgetMessageHook();
        SIinstallMessageBox();
    }
    void TearDown() override
    {
        SYSsetMessageHook(myOld);
        myManager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        myQueue.reset();
        UTunsetEnv("KELVO_PATH");
        SIresetState();
        RenderContextTest::TearDown();
    }
    // The user looks at the box 50 ms after the wait began.
    void answerSoon(User &user)
    {
        myManager->addTimer(&user, 50, static_cast<UI_EventMethod>(&User::look));
    }
    std::unique_ptr<UI_Queue> myQueue;
    std::unique_ptr<UI_Manager> myManager;
    SYS_MessageHook myOld = nullptr;
};

TEST_F(SI_MessageBoxTest, MessageWaitsInANotifierUntilOK)
{
    Seen seen;
    User user(seen);
    answerSoon(user);
    testing::internal::CaptureStderr();
    const std::string name = "/tmp/a-name-too-long" + std::string(500, 'x') + ".kvs";
    SYSshowMessage(nullptr, "Invalid Filename", name.c_str());
    // Shown in the box, not written out.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("a-name-too-long"),
              std::string::npos);
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.windowClass, "SI_Confirm");
    EXPECT_EQ(seen.title, "Invalid Filename");
    EXPECT_EQ(seen.message, name);
    // The whole box, its OK button with it, lies on the screen: the message
    // takes at most half of it, its one long word split into lines there,
    // and every character of it is laid out inside.
    EXPECT_GT(seen.width, 0);
    EXPECT_LE(seen.x + seen.width, theRender->getScreenWidth());
    EXPECT_GE(seen.x, 0);
    EXPECT_GT(seen.labelWidth, 0);
    EXPECT_LE(seen.labelWidth, theRender->getScreenWidth() / 2);
    EXPECT_EQ(seen.laidOut, name);
    EXPECT_EQ(seen.button, "OK");
    EXPECT_TRUE(seen.open);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.grabbed);
    // One box at a time.
    EXPECT_EQ(seen.nestedShown, 0);
    // OK closed it and let go of the input.
    EXPECT_EQ(myQueue->getGrab(), nullptr);
    EXPECT_FALSE(SImessageBoxIsUp());
    EXPECT_TRUE(myQueue->hasRing());
}

// A message raised in the middle of a draw (a window inside its drawing
// bracket) goes to the error stream: the box's wait would run events
// inside the draw. Once the draw ended the box shows again.
TEST_F(SI_MessageBoxTest, MessagesDuringADrawGoToTheErrorStream)
{
    Seen seen;
    User user(seen);
    std::unique_ptr<NT_Window> win(new NT_Window("drawn"));
    win->setSize(2, 2);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    int x = 0, y = 0;
    ASSERT_TRUE(win->beginDrawing(theRender, &x, &y));
    // Nested brackets: the draw lasts until the outermost ends.
    ASSERT_TRUE(win->beginDrawing(theRender, &x, &y));
    win->endDrawing(theRender);
    answerSoon(user);
    testing::internal::CaptureStderr();
    SYSshowMessage(nullptr, "Kelvo Error", "Offscreen PBuffer Creation Failure");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Kelvo Error: Offscreen PBuffer Creation Failure\n");
    EXPECT_EQ(SIshowMessageBox(nullptr, "Kelvo Error", "still drawing"), 0);
    EXPECT_EQ(seen.boxes, 0);
    EXPECT_FALSE(SImessageBoxIsUp());
    win->endDrawing(theRender);
    // The draw is over: the same message shows its box (the user, still
    // waiting on the timer, answers it).
    EXPECT_EQ(SIshowMessageBox(nullptr, "Kelvo Error", "after the draw"), 1);
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.message, "after the draw");
    // A window that goes while it draws ends its draw.
    ASSERT_TRUE(win->beginDrawing(theRender, &x, &y));
    EXPECT_TRUE(NT_Window::isDrawInProgress());
    win.reset();
    EXPECT_FALSE(NT_Window::isDrawInProgress());
}

TEST_F(SI_MessageBoxTest, FatalErrorShowsItsBoxThenEndsTheLoop)
{
    Seen seen;
    User user(seen);
    answerSoon(user);
    testing::internal::CaptureStderr();
    UI_Manager::errorMessage(myManager.get(), UI_MESSAGE_FATAL, "%s", "disk gone");
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("FATAL ERROR: disk gone\n", 0), 0u);
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.title, "Kelvo: Fatal error");
    EXPECT_EQ(seen.message, "FATAL ERROR: disk gone\n");
    EXPECT_EQ(seen.button, "OK");
    // Closed first, then the queue was shut down.
    EXPECT_FALSE(myQueue->hasRing());
}

// Without a display the box cannot show: the message reaches the error
// stream.
TEST(SI_MessageBoxHeadlessTest, WithoutADisplayTheMessageGoesToTheErrorStream)
{
    UI_Queue queue(16);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    const SYS_MessageHook old = SYSgetMessageHook();
    SIinstallMessageBox();
    EXPECT_EQ(SIshowMessageBox(nullptr, "Kelvo Error", "no display"), 0);
    testing::internal::CaptureStderr();
    SYSshowMessage(nullptr, "Kelvo Error", "no display");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelvo Error: no display\n");
    SYSsetMessageHook(old);
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

} // namespace
