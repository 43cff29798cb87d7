#include "si/SI_ConsoleWindow.h"

#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "si/SI_Button.h"
#include "si/SI_Look.h"
#include "si/SI_ScrolledText.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_Time.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_TextDisplay.h"
#include "render/RE_OGLFont.h"
#include "util/UT_Color.h"
#include "util/UT_FontText.h"

#include <algorithm>
#include <cmath>

namespace {

const char theConsoleTitle[] = "Kelvo Console";
// The look of a push button's label (as the notifier's buttons).
const int theConsoleButtonLook = 54;
const int theConsoleDefaultLook = 53;

RE_WindowInfo consoleWindowInfo()
{
    RE_WindowInfo info;
    info.setTitle(theConsoleTitle);
    info.framed = 1;
    info.sizable = 1;
    info.alwaysOnTop = 1;
    info.noFocus = 1;
    return info;
}

UI_EventMethod consoleHandler(void (SI_ConsoleWindow::*fn)(UI_Event *))
{
    return static_cast<UI_EventMethod>(fn);
}

float unitsOf(float pixels)
{
    const int ppu = UIpixelsPerUnit(UI_Object::getRenderer());
    return pixels / float(ppu > 0 ? ppu : 2);
}

// The text as the display takes it: one line feed for each break.
std::string displayText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

// The text with each line wider than width pixels broken, as the text
// box of a console wraps: at the last blank that fits (the blanks at the
// break go), or, in a word wider than the box, after the last character
// that fits. Without a font or a width the text is as it came.
std::string wrapLines(const std::string &text, RE_OGLFont *font, int width)
{
    if (!font || width <= 0)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        size_t start = begin;
        for (;;) {
            int w = 0;
            size_t i = start, blank = std::string::npos;
            while (i < end) {
                const UT_FontChar ch = UTfontCharAt(text, i);
                const int cw = font->getCharWidth(char(ch.glyph));
                if (w + cw > width && i > start)
                    break;
                if (text[i] == ' ')
                    blank = i;
                w += cw;
                i += ch.bytes;
            }
            if (i >= end) {
                out.append(text, start, end - start);
                break;
            }
            const size_t cut = text[i] == ' ' ? i
                             : blank != std::string::npos && blank > start ? blank
                                                                          : i;
            out.append(text, start, cut - start);
            out += '\n';
            start = cut;
            while (start < end && text[start] == ' ')
                start++;
            if (start >= end)
                break;
        }
        if (end >= text.size())
            break;
        out += '\n';
        begin = end + 1;
    }
    return out;
}

struct ConsoleParts {
    // A process that ends without the teardown still takes the sink off
    // the console before the feed goes.
    ~ConsoleParts() { detach(); }
    void detach();
    std::unique_ptr<SI_ConsoleWindow> window;
    std::unique_ptr<SI_ConsoleFeed> feed;
    UT_Console *console = nullptr;
    // Whether console is the process's own, which ends at exit, possibly
    // before the teardown; any other console outlives its attachment.
    bool processConsole = false;
};

ConsoleParts &consoleParts()
{
    static ConsoleParts parts;
    return parts;
}

} // namespace

// ---------------------------------------------------------------------------

SI_ConsoleWindow::SI_ConsoleWindow() : NT_Window(consoleWindowInfo())
{
    myClearValue.addInterest(this, consoleHandler(&SI_ConsoleWindow::onClear));
    myCloseValue.addInterest(this, consoleHandler(&SI_ConsoleWindow::onClose));
}

SI_ConsoleWindow::~SI_ConsoleWindow()
{
    if (isOpen())
        doClose();
    setLook(nullptr);
    myClearValue.removeInterest(this);
    myCloseValue.removeInterest(this);
    if (myClear)
        myClear->setValue(nullptr);
    if (myClose)
        myClose->setValue(nullptr);
}

void SI_ConsoleWindow::build()
{
    if (myScrolled)
        return;
    const float margin = unitsOf(theMarginUnits * thePixelsPerUnitX);
    // A dialog's grey behind the parts.
    myLook = std::make_unique<UI_Rectangle>(
        UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f),
        UT_Color(UT_Color::RGB, 0.0f, 0.0f, 0.0f));
    setLook(myLook.get());
    setLayoutType(UI_LAYOUT_VERTICAL);
    setMargins(margin, margin);
    // The smallest size the user can drag it to (the smallest size given
    // before the window opens): 20 by 10 times a 5-unit square's pixels
    // plus one.
    setSize(unitsOf(20.0f * (std::round(5 * thePixelsPerUnitX) + 1)),
            unitsOf(10.0f * (std::round(5 * thePixelsPerUnitY) + 1)));
    setSize(unitsOf(theWidthUnits * thePixelsPerUnitX),
            unitsOf(theHeightUnits * thePixelsPerUnitY));

    myDisplay = std::make_unique<UI_TextDisplay>(nullptr, 1.0f, 4, nullptr);
    myDisplay->setMode(UI_TEXTDISPLAY_TEXT);
    myDisplay->setStretch(1, 1);
    // The kept text's lines are the display's (its own store drops at a
    // bound of lines too).
    myDisplay->setMaxLines(myText.getLineLimit() + 1);
    myScrolled = std::make_unique<SI_ScrolledText>(myDisplay.get(), 0);
    myScrolled->setStretch(1, 1);
    appendChild(myScrolled.get());

    const float bw = unitsOf(theButtonWidthUnits * thePixelsPerUnitX);
    const float bh = unitsOf(theButtonHeightUnits * thePixelsPerUnitY);
    myRow = std::make_unique<UI_Feel>(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL, 0.0f,
                                      margin);
    myRow->setStretch(1, 0);
    myGap = std::make_unique<UI_Feel>(nullptr, 0.0f, bh);
    myGap->setStretch(1, 0);
    myClear = std::make_unique<SI_Button>("Clear", bw, bh, UI_BUTTON_PUSH,
                                          theConsoleButtonLook);
    myClose = std::make_unique<SI_Button>("Close", bw, bh, UI_BUTTON_PUSH,
                                          theConsoleDefaultLook);
    myClear->setValue(&myClearValue);
    myClose->setValue(&myCloseValue);
    myRow->appendChild(myGap.get());
    myRow->appendChild(myClear.get());
    myRow->appendChild(myClose.get());
    appendChild(myRow.get());
}

UI_TextDisplay *SI_ConsoleWindow::getDisplay() const { return myDisplay.get(); }

void SI_ConsoleWindow::append(const char *text, int length)
{
    if (!text || length <= 0)
        return;
    myText.append(text, length);
    build();
    showText();
    show();
}

void SI_ConsoleWindow::showText()
{
    myDisplay->clear();
    // Appending shows the end of the text.
    myDisplay->appendText(
        wrapLines(displayText(myText.text()), myDisplay->getFont(), myWrapWidth).c_str());
}

void SI_ConsoleWindow::layout(RE_OGLRender *r)
{
    NT_Window::layout(r);
    if (!myDisplay)
        return;
    // The display draws its lines 5 pixels in from either side.
    const int width = myDisplay->getWidth() - 10;
    if (width > 0 && width != myWrapWidth) {
        myWrapWidth = width;
        showText();
    }
}

void SI_ConsoleWindow::clear()
{
    myText.clear();
    if (myDisplay) {
        myDisplay->setText("");
        myDisplay->requestRedraw(UI_REDRAW_QUEUE);
    }
}

void SI_ConsoleWindow::placeAtCorner()
{
    RE_OGLRender *r = getRenderer();
    if (!r)
        return;
    layout(r);
    updatePixelRect();
    // The work area's bottom-right corner (top-down pixels); the feel's y
    // counts up from the bottom of the screen.
    int wa[4];
    REgetWorkArea(wa);
    const int screenH = UIscreenHeight(r);
    if (wa[2] <= wa[0] || wa[3] <= wa[1]) {
        wa[0] = wa[1] = 0;
        wa[2] = UIscreenWidth(r);
        wa[3] = screenH;
    }
    const int x = std::max(wa[0], wa[2] - getWidth());
    const int y = std::max(0, screenH - wa[3]);
    setPosition(unitsOf(float(x)), unitsOf(float(y)));
}

void SI_ConsoleWindow::show()
{
    if (!isOpen()) {
        if (!myPlaced) {
            myPlaced = true;
            placeAtCorner();
        }
        doOpen();
        // Told once: the message itself may come back here as text.
        if (!getRenderWindow() && !myOpenFailTold) {
            myOpenFailTold = true;
            SYSshowMessage(nullptr, "Kelvo Error",
                           "Could not display the Kelvo Console.\n\n"
                           "Some error messages will not be visible.");
        }
    } else if (RE_Window *w = getRenderWindow()) {
        // Up again, without the keyboard.
        w->restack();
    }
    requestRedraw(UI_REDRAW_QUEUE);
}

void SI_ConsoleWindow::onClear(UI_Event *) { clear(); }

void SI_ConsoleWindow::onClose(UI_Event *) { doClose(); }

// ---------------------------------------------------------------------------

SI_ConsoleFeed::SI_ConsoleFeed(SI_ConsoleWindow *window)
    : myWindow(window),
      myLimit(size_t(window ? window->getConsoleText().getCharLimit()
                            : UT_ConsoleText().getCharLimit()))
{
    myDescriptor = -1;
}

SI_ConsoleFeed::~SI_ConsoleFeed() = default;

void SI_ConsoleFeed::post(const char *text, int length)
{
    if (!text || length <= 0)
        return;
    {
        std::lock_guard<std::mutex> g(myLock);
        myPending.append(text, size_t(length));
        // The window keeps no more than its character limit: older text
        // waiting here would be dropped there.
        if (myPending.size() > myLimit)
            myPending.erase(0, myPending.size() - myLimit);
        myWaiting = 1;
    }
    if (UI_Queue *q = getQueue())
        q->wake();
}

size_t SI_ConsoleFeed::pendingSize()
{
    std::lock_guard<std::mutex> g(myLock);
    return myPending.size();
}

UI_DeviceState *SI_ConsoleFeed::getEvent()
{
    std::string text;
    {
        std::lock_guard<std::mutex> g(myLock);
        text.swap(myPending);
        myWaiting = 0;
    }
    if (myWindow && !text.empty())
        myWindow->append(text.data(), int(text.size()));
    return nullptr;
}

void SI_ConsoleFeed::sink(const char *text, int length, void *data)
{
    static_cast<SI_ConsoleFeed *>(data)->post(text, length);
}

// ---------------------------------------------------------------------------

void SIattachConsoleWindow(UT_Console *console)
{
    ConsoleParts &p = consoleParts();
    if (!console || !console->showsWindow() || p.window)
        return;
    p.window = std::make_unique<SI_ConsoleWindow>();
    p.feed = std::make_unique<SI_ConsoleFeed>(p.window.get());
    UI_Manager::addGenerator(p.feed.get());
    p.console = console;
    p.processConsole = console == UTgetConsole();
    const std::string before = console->getText();
    p.feed->post(before.data(), int(before.size()));
    console->setSink(SI_ConsoleFeed::sink, p.feed.get());
    UTsetConsoleExitWait([](void *) { SIwaitForConsoleWindow(); }, nullptr);
}

void SIwaitForConsoleWindow()
{
    ConsoleParts &p = consoleParts();
    if (!p.window || !p.feed)
        return;
    p.feed->getEvent();
    UI_Queue *q = p.feed->getQueue();
    while (q && p.window->isOpen() && p.window->getRenderWindow()) {
        q->pollGenerators();
        q->processEvents(0);
        SYSsleepMs(10);
    }
}

void SIdetachConsoleWindow() { consoleParts().detach(); }

void ConsoleParts::detach()
{
    if (!window)
        return;
    UTsetConsoleExitWait(nullptr, nullptr);
    // No sink runs once this returns: the process's console, ended at
    // exit, has taken its readers (and sink) with it.
    if (console && (!processConsole || console == UTgetConsole()))
        console->setSink(nullptr, nullptr);
    console = nullptr;
    if (UI_Queue *q = feed->getQueue())
        q->removeGenerator(feed.get());
    feed.reset();
    window.reset();
}

SI_ConsoleWindow *SIgetConsoleWindow() { return consoleParts().window.get(); }
