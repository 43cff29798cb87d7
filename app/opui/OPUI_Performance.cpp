/*
 * Ties the values of a dialog to the process-wide performance monitor in both directions. A
 * changed value runs a handler that sets the monitor's flags, hold, sorting or output, and the
 * monitor calls report() back with lines for the log and with the ends of frames. Changes of the
 * TIME value tell the monitor when a new frame starts. The command takes the same path, changing
 * the values and letting their handlers act, so window and command agree. A batch closes the
 * circle: onBatch() starts it, frame ends count it down, and endBatch() clears the batch value so
 * that onBatch() runs again to release the held lines.
 */
#include "app/opui/OPUI_Performance.h"

#include "app/AP_Project.h"
#include "app/opui/OPUI_LogGadget.h"
#include "app/PLAY_Application.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_CommandsC.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ScrollValue.h"
#include "util/UT_HelpBrowser.h"
#include "util/UT_PerfMonitor.h"

#include <cstring>

namespace {

// The monitor flag of each log value, in the order of the window's flag
// values.
struct PerfFlag {
    const char *value;
    // The letter by which command() finds this flag among its arguments.
    char option;
    int bit;
    int initial;
};
// A row's position is also its index in myFlags, which has room for exactly these 11 rows. A new
// row needs a larger array there as well as a bound name and a handler below.
const PerfFlag thePerfFlags[] = {
    {"log.cooktime", 'c', 0x10, 1},
    {"log.exporttime", 'x', 0x20, 0},
    {"log.longchops", 'g', 0x40, 0},
    {"log.midi", 'm', 0x1000, 1},
    {"log.objectviewtime", 'o', 0x400, 1},
    {"log.custompaneltime", 'u', 0x800, 1},
    {"log.viewporttime", 'v', 0x80, 1},
    {"log.movietime", 'b', 0x100, 1},
    {"log.drawchannelstime", 'd', 0x200, 1},
    {"log.flength", 'f', 0x2000, 1},
    {"log.errors", 'r', 0x4000, 1},
};
const int thePerfFlagCount = int(sizeof(thePerfFlags) / sizeof(*thePerfFlags));

// Paired with thePerfHandlers by position. The flags stand in a different order here than in
// thePerfFlags, which does no harm because onFlag() finds its row by the value's address.
const char *const thePerfValueNames[] = {
    "log.pause",          "log.sorted",          "log.cooktime",
    "log.exporttime",     "log.longchops",       "log.midi",
    "log.objectviewtime", "log.drawchannelstime", "log.custompaneltime",
    "log.viewporttime",   "log.movietime",       "log.flength",
    "log.errors",         "text.clear",          "log.enable",
    "log.batch",          "log.home",            "performance.ftrigger",
    "performance.help",   nullptr};

AP_ValueHandler perfHandler(void (OPUI_Performance::*m)(UI_Event *))
{
    // The cast to the base class's member pointer is valid only while the handler is called on an
    // OPUI_Performance, so register these handlers with no other object.
    return static_cast<AP_ValueHandler>(m);
}

const AP_ValueHandler thePerfHandlers[] = {
    perfHandler(&OPUI_Performance::onPause),
    perfHandler(&OPUI_Performance::onSorted),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onFlag),
    perfHandler(&OPUI_Performance::onClear),
    perfHandler(&OPUI_Performance::onEnable),
    perfHandler(&OPUI_Performance::onBatch),
    perfHandler(&OPUI_Performance::onHome),
    perfHandler(&OPUI_Performance::onTrigger),
    perfHandler(&OPUI_Performance::onHelp),
};
// The one taken off is the closing nullptr: 20 names against 19 handlers. Only the counts are
// compared, so a swapped pair would still compile.
static_assert(sizeof(thePerfHandlers) / sizeof(*thePerfHandlers) ==
                  sizeof(thePerfValueNames) / sizeof(*thePerfValueNames) - 1,
              "one handler per bound value name");

OPUI_Performance *thePerformance = nullptr;
// The frame last given to the monitor.
float theLastPerfFrame = 0.0f;

} // namespace

OPUI_Performance::OPUI_Performance()
    : AP_Interface("OPUI_Performance", thePerfValueNames, thePerfHandlers)
{
    initialise();
    bindValues(UI_Object::getManager());
    myOpInfo.setValue(1);
    myOpInfo.changed(this, 1);
}

OPUI_Performance::~OPUI_Performance()
{
    // The monitor, the timer and the TIME value each hold a bare pointer to this object, so all
    // three are cut off before anything is taken apart.
    UTgetPerfMonitor()->setCallback(nullptr, nullptr);
    if (UI_Manager *m = UI_Object::getManager())
        m->removeTimer(this);
    if (myTime)
        myTime->removeInterest(this);
    unbindValues(UI_Object::getManager());
    if (myLog) {
        // Members are destroyed in reverse order of declaration, so the scroll values die before
        // the log. It has to let go of them here.
        myLog->setScrollValues(nullptr, nullptr);
        // The log is this object's own: out of the dialog's tree before
        // the tree goes.
        if (UI_Feel *parent = myLog->getParentFeel())
            parent->removeChild(myLog.get());
    }
    releaseAll();
}

void OPUI_Performance::initialise()
{
    UI_Manager *manager = UI_Object::getManager();
    myLog.reset(new OPUI_LogGadget);
    myLog->setStretch(1, 1);
    setObjectSymbol("log.window", myLog.get(), 1);
    setValueSymbol("performance.open", &myOpen, 1);
    for (int i = 0; i < thePerfFlagCount; ++i) {
        myFlags[i].setValue(thePerfFlags[i].initial);
        setValueSymbol(thePerfFlags[i].value, &myFlags[i], 1);
    }
    setValueSymbol("log.pause", &myPause, 1);
    setValueSymbol("log.sorted", &mySorted, 1);
    setValueSymbol("log.enable", &myEnable, 1);
    setValueSymbol("log.batch", &myBatch, 1);
    setValueSymbol("log.home", &myHome, 1);
    setValueSymbol("performance.ftrigger", &myTrigger, 1);
    setValueSymbol("op.info", &myOpInfo, 1);
    setValueSymbol("op.hilight", &myOpHilight, 1);
    setValueSymbol("log.file", &myFile, 1);
    myScrollH.reset(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
    myScrollV.reset(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
    myScrollV->setValue(1.0f);
    setValueSymbol("log.scrollh", myScrollH.get(), 1);
    setValueSymbol("log.scrollv", myScrollV.get(), 1);
    // On failure myWindow and myTime stay null and no callback is set. open() then only changes
    // its value, and onTime() returns early.
    if (!readUIFile("Operators015/OPUI_Performance.ui")) {
        UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, nullptr);
        return;
    }
    myWindow = getObjectSymbol("performance.gad");
    UTgetPerfMonitor()->setCallback(report, this);
    myLog->setMaxLines(1500);
    myLog->setScrollValues(getValueSymbol("log.scrollh", 0),
                           getValueSymbol("log.scrollv", 0));
    myTime = manager ? manager->findValue("TIME", 1) : nullptr;
    if (myTime)
        myTime->addInterest(this, perfHandler(&OPUI_Performance::onTime));
    myLog->clear();
}

void OPUI_Performance::open(int state)
{
    auto *window = dynamic_cast<UI_Feel *>(myWindow);
    // The placing is done once, so a later opening keeps the size and position the user chose.
    // myOpened stays 0 while there is no window to place.
    if (state && !myOpened && window) {
        myOpened = 1;
        window->setPosition(0.0f, 1.0f);
        RE_OGLRender *r = UI_Object::getRenderer();
        float w = 0, h = 0;
        window->getNaturalSize(r, &w, &h);
        w *= 1.7f;
        h *= 5.5f;
        // Never past the screen's top: the buttons at its bottom stay in
        // reach (the screen of the display, or the one an offscreen
        // manager lays out for).
        const int ppu = UIpixelsPerUnit(r);
        if (ppu > 0) {
            // One unit is kept free. For example, 1080 pixels at 50 per unit give 20.6 units, so a
            // natural height of 4, stretched to 22, is cut to 20.6.
            const float screen = float(UIscreenHeight(r)) / float(ppu) - 1.0f;
            if (screen > 0.0f && h > screen)
                h = screen;
        }
        window->setSize(w, h);
        window->setLayoutValid(0);
    }
    myOpen.setValue(state);
    myOpen.changed(this, 1);
}

// Handlers ------------------------------------------------------------------

void OPUI_Performance::onFlag(UI_Event *e)
{
    UT_PerfMonitor *monitor = UTgetPerfMonitor();
    // Without an event every flag is applied; with one, only the flag whose value changed. The
    // monitor's other bits are kept: clearing 0x4000 in 0x4010 leaves 0x10.
    for (int i = 0; i < thePerfFlagCount; ++i)
        if (!e || e->value == &myFlags[i]) {
            int flags = monitor->getFlags();
            if (myFlags[i].getInt() & 1)
                flags |= thePerfFlags[i].bit;
            else
                flags &= ~thePerfFlags[i].bit;
            monitor->setFlags(flags);
        }
}

void OPUI_Performance::onPause(UI_Event *)
{
    // Has to be read before setHold(), which changes the answer. myReleasing is up only during
    // that call, so report() lets the held lines through even when output is already off, as at
    // the end of a batch.
    const int releasing = UTgetPerfMonitor()->isHolding() && !myPause.getInt();
    myReleasing = releasing;
    UTgetPerfMonitor()->setHold(myPause.getInt());
    myReleasing = 0;
}

void OPUI_Performance::onSorted(UI_Event *)
{
    UTgetPerfMonitor()->setSortMode(mySorted.getInt());
}

void OPUI_Performance::onClear(UI_Event *)
{
    if (myLog)
        myLog->clear();
}

void OPUI_Performance::onEnable(UI_Event *)
{
    UTgetPerfMonitor()->setEnabled(myEnable.getInt());
}

void OPUI_Performance::onBatch(UI_Event *)
{
    if (myBatch.getInt()) {
        // With no trigger time set, the third frame end from here finishes the batch. Any value
        // but 0 also marks a batch as running.
        myBatchCountdown = 3;
        if (myLog)
            myLog->clear();
        // Announced without a source, so that this object's own handlers
        // drive the monitor.
        myPause.setValue(1);
        myPause.changed(nullptr, 1);
        myEnable.setValue(1);
        myEnable.changed(nullptr, 1);
        return;
    }
    // Reached both when the user switches the batch off and from endBatch(). Output stops before
    // the hold is released, so no new lines mix with the held ones.
    myBatchCountdown = 0;
    myEnable.setValue(0);
    myEnable.changed(nullptr, 1);
    myPause.setValue(0);
    myPause.changed(nullptr, 1);
    // Comes after the pause has ended, when the held lines are in the log and can be fitted.
    if (myFirstBatch) {
        // The first batch ends with its lines fitted into view.
        myHome.changed(nullptr, 1);
        myFirstBatch = 0;
    }
}

void OPUI_Performance::onHome(UI_Event *)
{
    if (myLog) {
        myLog->home();
        myLog->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void OPUI_Performance::onShowNewest(UI_Event *)
{
    // Cleared ahead of the early return, because report() asks for no further drawing while it is
    // set.
    myRedrawPending = 0;
    if (!myLog)
        return;
    if (UI_Value *v = getValueSymbol("log.scrollv", 0)) {
        v->setValue(1.0f);
        v->changed(myLog.get(), 1);
    }
    myLog->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void OPUI_Performance::onTrigger(UI_Event *)
{
    // Read by the batch when a frame ends.
}

void OPUI_Performance::onHelp(UI_Event *)
{
    if (UT_HelpBrowser *help = UTgetHelpBrowser())
        help->showDialogHelp("perform_monitor");
}

void OPUI_Performance::onTime(UI_Event *)
{
    OP_RootNetwork *root = APproject();
    CMD_Manager *cmd = root ? root->getCommandManager() : nullptr;
    if (!myTime || !cmd)
        return;
    // Frames count from 1: time 0 is frame 1, and 2.5 seconds at 60 frames per second is frame
    // 151. Rounding keeps float noise from making one frame look like two.
    const float frame =
        CHroundToDigits(myTime->getFloat() * cmd->getFramesPerSecond() + 1.0f, 5);
    // TIME may be announced repeatedly for the same frame; the monitor is told only once.
    if (frame != theLastPerfFrame) {
        theLastPerfFrame = frame;
        UTgetPerfMonitor()->startFrame(frame);
    }
}

// The monitor's reports -----------------------------------------------------

void OPUI_Performance::report(int type, void *data, const char *text,
                              UT_PerfEvent *event, int last)
{
    auto *self = static_cast<OPUI_Performance *>(data);
    if (!self)
        return;
    // Type 0 brings a line for the log, type 1 the end of a frame with its duration in the event.
    if (type == 0) {
        // With output off nothing is recorded, whatever the monitor's
        // callers report.
        if (!self->myLog || (!UTgetPerfMonitor()->isEnabled() && !self->myReleasing))
            return;
        // Drawing the log is reported too: the newest line is brought into
        // view and drawn at most every 200 ms, so that the lines of one
        // drawing do not ask for the next one at once.
        self->myLog->addLine(text, event, 0);
        if (last && !self->myRedrawPending) {
            UI_Manager *m = UI_Object::getManager();
            if (m) {
                self->myRedrawPending = 1;
                m->addTimer(self, 200, perfHandler(&OPUI_Performance::onShowNewest));
            } else {
                // There is no timer without a manager, so the newest line is shown at once.
                self->onShowNewest(nullptr);
            }
        }
    } else if (type == 1 && event) {
        self->frameEnded(event->getDuration());
    }
}

void OPUI_Performance::frameEnded(float ms)
{
    if (!myBatchCountdown)
        return;
    const float trigger = myTrigger.getFloat();
    // A trigger above 0 replaces the countdown, which then stays at 3: with 20 ms, frames of 12
    // and 18 ms pass and one of 25 ms ends the batch.
    if (trigger <= 0.0f) {
        if (--myBatchCountdown > 0)
            return;
    } else if (ms < trigger) {
        return;
    }
    endBatch();
}

void OPUI_Performance::endBatch()
{
    // Output goes off directly first. The batch value is then announced without a source, so that
    // onBatch() resets the countdown and releases the hold.
    UTgetPerfMonitor()->setEnabled(0);
    myBatch.setValue(0);
    myBatch.changed(nullptr, 1);
}

// The command ---------------------------------------------------------------

void OPUI_Performance::command(CMD_Args &args)
{
    OPUI_Performance *self = OPUIgetPerformance();
    struct Setting {
        char option;
        UI_Value *value;
    };
    // The order here is the order of applying: the flags, pause and sorting are in place before
    // output is switched on.
    std::vector<Setting> settings;
    for (int i = 0; i < thePerfFlagCount; ++i)
        settings.push_back({thePerfFlags[i].option, &self->myFlags[i]});
    settings.push_back({'p', &self->myPause});
    settings.push_back({'s', &self->mySorted});
    settings.push_back({'e', &self->myEnable});
    std::vector<int> now;
    for (const Setting &s : settings)
        now.push_back(s.value->getInt());
    bool any = false;
    for (size_t i = 0; i < settings.size(); ++i)
        if (args.found(settings[i].option)) {
            any = true;
            // A word other than "on" or "off", or none, leaves the setting as it is.
            const char *word = args.argp(settings[i].option);
            if (word && !std::strcmp(word, "on"))
                now[i] = 1;
            else if (word && !std::strcmp(word, "off"))
                now[i] = 0;
        }
    for (char ignored : {'h', 'i', 'l'})
        if (args.found(ignored))
            any = true;
    if (!any)
        return;
    // Only real differences are announced, so repeating a command does not run the handlers again.
    for (size_t i = 0; i < settings.size(); ++i)
        if (settings[i].value->getInt() != now[i]) {
            settings[i].value->setValue(now[i]);
            settings[i].value->changed(nullptr, 1);
        }
}

OPUI_Performance *OPUIgetPerformance()
{
    // The pointer is set only after the constructor returns, so nothing run by the constructor may
    // call this function: it would build a second object.
    if (!thePerformance)
        thePerformance = new OPUI_Performance;
    return thePerformance;
}

void OPUIreleasePerformance()
{
    OPUI_Performance *p = thePerformance;
    // Cleared before the delete, so the pointer never leads to a half-destroyed object.
    thePerformance = nullptr;
    delete p;
}

void OPUIresetPerformanceFrame()
{
    // Lets the next TIME change start its frame even if that number was the last one given.
    theLastPerfFrame = 0.0f;
}

void OPUIinstallPerformance()
{
    OPsetPerformanceCommand(OPUI_Performance::command);
    // Neither hook builds anything now; the object is made when one is first called. This one
    // makes it without opening the window.
    PLAYgetLaterParts().createPerformanceMonitor = [] { OPUIgetPerformance(); };
    PLAYgetLaterParts().openPerformanceMonitor = [] {
        OPUIgetPerformance()->open(1);
    };
}
