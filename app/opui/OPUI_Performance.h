// The "Performance Monitor" window and the "performance" command: the
// user's switchboard for the process-wide performance monitor. It chooses
// which kinds of work are recorded, pauses and enables recording, sorts,
// records batches of frames, and shows every reported line in its log.
#pragma once

#include "app/AP_Interface.h"
#include "ui/UI_Value.h"

#include <memory>

class CMD_Args;
class OPUI_LogGadget;
class UI_ScrollValue;
class UT_PerfEvent;

class OPUI_Performance : public AP_Interface
{
public:
    OPUI_Performance();
    ~OPUI_Performance() override;

    const char *className() const override { return "OPUI_Performance"; }

    // Opens (the first time placed and sized) or closes the window.
    void open(int state);
    OPUI_LogGadget *getLog() const { return myLog.get(); }
    UI_Value *value(const char *name) { return getValueSymbol(name, 0); }
    int getBatchCountdown() const { return myBatchCountdown; }

    // The monitor's report callback (data: the window).
    static void report(int type, void *data, const char *text,
                       UT_PerfEvent *event, int last);
    // The "performance" command.
    static void command(CMD_Args &args);

    // Handlers.
    void onFlag(UI_Event *e);
    void onPause(UI_Event *e);
    void onSorted(UI_Event *e);
    void onClear(UI_Event *e);
    void onEnable(UI_Event *e);
    void onBatch(UI_Event *e);
    void onHome(UI_Event *e);
    void onTrigger(UI_Event *e);
    void onHelp(UI_Event *e);
    void onTime(UI_Event *e);
    void onShowNewest(UI_Event *e);

private:
    void initialise();
    void endBatch();
    void frameEnded(float ms);

    std::unique_ptr<OPUI_LogGadget> myLog;
    std::unique_ptr<UI_ScrollValue> myScrollH;
    std::unique_ptr<UI_ScrollValue> myScrollV;
    UI_Object *myWindow = nullptr;
    UI_Value *myTime = nullptr;
    int myBatchCountdown = 0;
    int myFirstBatch = 1;
    int myOpened = 0;
    int myRedrawPending = 0;
    // Set while the monitor reports what it held during a pause (a batch's
    // frames): those lines were recorded with output on, whatever the
    // output is when the pause ends.
    int myReleasing = 0;
    UI_Value myOpen{0};
    UI_Value myFlags[11];
    UI_Value myPause{0};
    UI_Value mySorted{0};
    UI_Value myEnable{0};
    UI_Value myBatch{0};
    UI_Value myHome{0};
    UI_Value myTrigger{0.0f};
    UI_Value myOpInfo{0};
    UI_Value myOpHilight{0};
    UI_Value myFile{""};
};

// The process-wide window, made on first use.
OPUI_Performance *OPUIgetPerformance();
// Deletes it (tests).
void OPUIreleasePerformance();
// The frame last given to the monitor (process-wide; 0 at the start).
void OPUIresetPerformanceFrame();

// Fills the player's performance hook and makes "performance" the real
// command of every command interpreter made from now on.
void OPUIinstallPerformance();
