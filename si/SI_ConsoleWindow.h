// The "Kelvo Console" window: what the program writes to its standard
// output and error when nobody reads them (the program was started from
// the desktop). A read-only scrolled text with "Clear" and "Close" below
// it, at the bottom-right corner of the screen above other windows. It
// shows itself on each new text; Close hides it and keeps the text, Clear
// empties it. The console's reader thread hands its text to a feed that
// the main loop polls: the window is only touched on the main thread.
#pragma once

#include "ui/NT_Window.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Value.h"
#include "util/UT_Console.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class SI_Button;
class SI_ScrolledText;
class UI_Look;
class UI_TextDisplay;

class SI_ConsoleWindow : public NT_Window
{
public:
    // The window's size and its parts', in dialog units: a unit is a
    // quarter of a character's width across and an eighth of its height
    // down, for the 8-point dialog font (6 by 13 pixels).
    static constexpr int theWidthUnits = 310, theHeightUnits = 100;
    static constexpr int theMarginUnits = 5;
    static constexpr int theButtonWidthUnits = 50, theButtonHeightUnits = 14;
    static constexpr float thePixelsPerUnitX = 1.5f, thePixelsPerUnitY = 1.625f;

    SI_ConsoleWindow();
    ~SI_ConsoleWindow() override;
    const char *className() const override { return "SI_ConsoleWindow"; }

    // Adds text as written: a line feed or a carriage return breaks the
    // line, a pair of the two (either order) once; the first lines go
    // while over the line or character limit. Opens the window (or brings
    // it up again) without taking the keyboard.
    void append(const char *text, int length);
    void clear();
    // The kept text, lines broken by carriage return plus line feed.
    const std::string &getText() const { return myText.text(); }
    const UT_ConsoleText &getConsoleText() const { return myText; }
    UI_TextDisplay *getDisplay() const;
    SI_Button *getClearButton() const { return myClear.get(); }
    SI_Button *getCloseButton() const { return myClose.get(); }
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    // Lays the parts out; a new width of the text breaks its lines anew.
    void layout(RE_OGLRender *r) override;

private:
    void build();
    void showText();
    void show();
    void placeAtCorner();
    void onClear(UI_Event *event);
    void onClose(UI_Event *event);

    UT_ConsoleText myText;
    UI_Value myClearValue{0};
    UI_Value myCloseValue{0};
    std::unique_ptr<UI_Look> myLook;
    // The parts, each leaving its parent as it goes (the buttons first).
    std::unique_ptr<UI_TextDisplay> myDisplay;
    std::unique_ptr<SI_ScrolledText> myScrolled;
    std::unique_ptr<UI_Feel> myRow;
    std::unique_ptr<UI_Feel> myGap;
    std::unique_ptr<SI_Button> myClear, myClose;
    // Pixels a line of the text may take before it breaks (0: not laid
    // out yet, lines are not broken).
    int myWrapWidth = 0;
    bool myPlaced = false;
    bool myOpenFailTold = false;
};

// Carries console text from any thread to the window: the text waits here
// (at most the window's character limit of it, the oldest going first)
// until the main loop polls the feed and appends it.
class SI_ConsoleFeed : public UI_EventGenerator
{
public:
    explicit SI_ConsoleFeed(SI_ConsoleWindow *window);
    ~SI_ConsoleFeed() override;
    const char *className() const override { return "SI_ConsoleFeed"; }
    UI_Clipboard *getClipboard() override { return nullptr; }
    int eventsWaiting() override { return myWaiting.load(); }
    // Each post wakes the main loop.
    int wakesQueue() const override { return 1; }
    UI_DeviceState *getEvent() override;
    void generateEvent(UI_DeviceState *) override {}
    void upDownInterest(void *, int) override {}

    // Any thread: keeps the text and wakes the main loop.
    void post(const char *text, int length);
    // What waits (tests).
    size_t pendingSize();
    // The console's sink (data: the feed).
    static void sink(const char *text, int length, void *data);

private:
    SI_ConsoleWindow *myWindow;
    const size_t myLimit;
    std::mutex myLock;
    std::string myPending;
    std::atomic<int> myWaiting{0};
};

// Start-up: when the console's text is for a window (standard output led
// nowhere), makes the window and its feed and attaches the feed as the
// console's sink; the text written before is shown first. Main thread,
// once the interface's queue runs.
void SIattachConsoleWindow(UT_Console *console);
// Detaches the sink and deletes the feed and the window (teardown).
void SIdetachConsoleWindow();
// The console's wait at exit: the text still in the feed goes to the
// window, and while the window is open the main loop's events are handled
// (every 10 ms), so that the user reads the text and closes the window.
// Returns at once when no window shows. Main thread.
void SIwaitForConsoleWindow();
// The window, or null.
SI_ConsoleWindow *SIgetConsoleWindow();
