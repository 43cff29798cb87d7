// The one process-wide service object of the UI toolkit: named values and
// objects, text resources, one-shot timers, the UI file path, drop sites,
// the error-message channel and the UI sounds. It listens to the queue for
// timers, pauses and unused key events.
#pragma once

#include "ui/UI_Object.h"
#include "ui/UI_Value.h"

#include <functional>
#include <stdint.h>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UI_Queue;
class UI_EventGenerator;
class UI_Clipboard;
class UI_Window;
class UI_DropSite;
class UI_DragSource;
class UI_Feel;
struct UI_DropChoice;
class RE_OGLRender;

// Severities of the interface's own messages: a scale of their own, which
// starts at the note (the error manager's starts at the message).
enum UI_MessageSeverity {
    UI_MESSAGE_NOTE = 0,
    UI_MESSAGE_WARNING = 1,
    UI_MESSAGE_ERROR = 2,
    UI_MESSAGE_FATAL = 3
};
static_assert(UI_MESSAGE_NOTE == 0 && UI_MESSAGE_WARNING == 1 &&
                  UI_MESSAGE_ERROR == 2 && UI_MESSAGE_FATAL == 3,
              "interface message severities keep their values");

class UI_Manager : public UI_Object
{
public:
    UI_Manager(UI_Queue *queue, RE_OGLRender *renderer);
    ~UI_Manager() override;

    const char *className() const override { return "UI_Manager"; }
    void handleEvent(UI_Event *event) override;
    // A destroyed object is no timer's target any more: its timer goes,
    // as its queued records do.
    void objectDeleted(UI_Object *gone) override;
    int interestingEvent(int type, const UI_DeviceState *state) override;

    void setRenderer(RE_OGLRender *renderer);

    // The screen the toolkit lays out for when no renderer is given
    // (UIpixelsPerUnit, UIscreenWidth, UIscreenHeight): 2 pixels a UI unit
    // on 1280 by 1024 pixels until told otherwise. A program without a
    // display sets it to lay out gadgets and place windows as they would be
    // on such a screen; with a display the renderer answers.
    static constexpr int theDefaultPixelsPerUnit = 2;
    static constexpr int theDefaultScreenWidth = 1280;
    static constexpr int theDefaultScreenHeight = 1024;
    void setOffscreenPixelsPerUnit(int ppu) { myOffscreenPixelsPerUnit = ppu; }
    void setOffscreenScreen(int width, int height)
    {
        myOffscreenWidth = width;
        myOffscreenHeight = height;
    }
    int getOffscreenPixelsPerUnit() const { return myOffscreenPixelsPerUnit; }
    int getOffscreenWidth() const { return myOffscreenWidth; }
    int getOffscreenHeight() const { return myOffscreenHeight; }

    // Main loop and queue access.
    static void run();
    static void processEvents();
    static void quit(int sendClose);
    // The code a key record writes into a key value: the character or key
    // number with 0x800 for Alt and 0x400 for Ctrl (Shift is in the
    // character already); function keys from 0x1000 and arrow keys from
    // 0x2000 also carry 0x200 for Shift. 0 for records that are no key.
    static int keyValueCode(const UI_Event &event);
    static void objectGone(UI_Object *o);
    static void pushGrab(UI_Object *o, int push);
    static int isGrabbed();
    static int addGenerator(UI_EventGenerator *g);
    static void removeGenerator(UI_EventGenerator *g);
    static void addListener(UI_Object *o);
    static void removeListener(UI_Object *o);
    static void setDeviceState(const UI_DeviceState *state,
                               int screenCoordinates);
    static int getDeviceState(UI_DeviceState &out, int withPointer);
    static UI_Clipboard *getClipboard();
    // Puts text on the system clipboard of the primary event generator,
    // owned by the native window of the gadget's top-level ancestor;
    // answers 0 when the generator offers no clipboard.
    static int copyToClipboard(const char *text, UI_Feel *gadget);
    static void setUpDownInterest(void *word);
    static void clearUpDownInterest(void *word);
    // Distributes a BUTTON event as if the user pressed at (x, y) inside
    // the feel (its own pixels, y upward): the position is carried up to
    // the feel's window and turned downward there, the rest of the state
    // is the primary generator's.
    static void sendButtonAt(UI_Feel *feel, uint16_t buttons, int x, int y);

    // Named values and objects.
    UI_Value *findValue(const char *name, int create);
    void setValueSymbol(const char *name, UI_Value *value);
    // Keeps a value for the manager's life (values go latest first).
    UI_Value *adoptValue(std::unique_ptr<UI_Value> value);
    void addValueDependent(const char *name, UI_Object *o);
    void removeValueDependent(const char *name, UI_Object *o);
    void setObjectSymbol(const char *name, UI_Object *o);
    void removeObjectSymbol(const char *name);
    // Forgets the name of a value (a value the manager keeps stays kept).
    void removeValueSymbol(const char *name);
    UI_Object *findObjectSymbol(const char *name) const;
    // The standard window, still closed: an NT_Window with the title, the
    // visual the renderer picks for the window type, framed and sizable when
    // styleFlag is set, and the owner that receives what the window does
    // not use.
    UI_Window *createWindow(const char *title, int windowType,
                            int styleFlag, UI_Object *owner);
    void requestQuit();
    void confirmQuit();

    // Resources and UI files.
    const char *getResource(const char *name, const char *def) const;
    float getResourceFloat(const char *name, float def) const;
    // Reads resource pairs from text (the contents of "config/resources").
    void parseResources(const char *text);
    int findUIFile(std::string &out, const char *name);
    int findUIFiles(const char *name, std::vector<std::string> &out, int max);
    std::string findUIFilePath(const char *name);
    const std::vector<std::string> &getUIPath();

    // Timers: one pending timer per target.
    void addTimer(UI_Object *target, int ms, UI_EventMethod handler);
    void removeTimer(UI_Object *target);
    int getTimerCount() const { return int(myTimers.size()); }
    // The milliseconds left on the target's pending timer when the head of
    // the list was last brought up to date; -1 when it has none.
    int getTimerRemaining(const UI_Object *target) const;

    // Messages and sounds. The severity is a UI_MessageSeverity; a fatal
    // message shows a dialog and shuts the queue down.
    static void errorMessage(UI_Manager *m, int severity, const char *fmt,
                             ...) __attribute__((format(printf, 3, 4)));
    static void systemError(UI_Manager *m, int severity, const char *fmt,
                            ...) __attribute__((format(printf, 3, 4)));
    // Appends "time: text" to the error log file (theErrorLogPath); the
    // time is the first 16 characters of the local time in ctime form.
    // Nothing happens when the file cannot be opened.
    static constexpr const char *theErrorLogPath = "/usr/tmp/zorb_errorlog";
    static void appendErrorLog(UI_Manager *m, const char *fmt, ...)
        __attribute__((format(printf, 2, 3)));
    // The same into the file at path.
    static void appendErrorLogTo(const char *path, const char *fmt, ...)
        __attribute__((format(printf, 2, 3)));
    void playSound(int kind);
    void playSoundNamed(const char *name);
    // Plays a sound file at a volume; installed by the audio layer.
    typedef void (*SoundPlayer)(const char *path, float left, float right);
    static void setSoundPlayer(SoundPlayer fn);
    static SoundPlayer getSoundPlayer();

    // Drop sites (not owned) and the drop menu.
    void addDropSite(UI_DropSite *site);
    void removeDropSite(UI_DropSite *site);
    // A drag at a screen position, mode 0 start, 1 move, 2 drop: the drop
    // sites are asked in order, the first that takes it ends the asking.
    // Answers whether one took it.
    int dispatchDrag(UI_DragSource *source, int x, int y, int mode);
    // The kind a target takes from a source: its only choice, or the one
    // the drop chooser picks among several. 0 when there is none.
    static int chooseDropKind(UI_Feel *target, UI_DragSource *source, int x,
                              int y, std::string &kind);
    // Shows the drop menu for several choices and answers the index picked
    // (negative: none); without one several choices drop nothing.
    typedef std::function<int(const std::vector<UI_DropChoice> &choices,
                              int x, int y)>
        DropChooser;
    void setDropChooser(DropChooser chooser) { myDropChooser = chooser; }
    int getDropSiteCount() const { return int(myDropSites.size()); }
    void setDropMenu(UI_Object *o) { myDropMenu = o; }
    UI_Object *getDropMenu() const { return myDropMenu; }

private:
    struct Timer
    {
        UI_Object *target;
        UI_EventMethod handler;
        int remaining;
        long sec;
        long usec;
    };
    void updateTimer(Timer &t, long sec, long usec);
    void armHead();
    // Moves the timer at it to the spare nodes.
    void dropTimer(std::list<Timer>::iterator it);
    void setKeyValue(const char *name, int v, UI_Event *event);
    void loadResources();
    void buildUIPath();

    // Looked up by the caller's text itself (no key string made for a
    // lookup): values are found by name on every frame.
    std::map<std::string, UI_Value *, std::less<>> myValues;
    std::vector<std::unique_ptr<UI_Value>> myOwnedValues;
    std::map<std::string, std::string> myResources;
    std::map<std::string, UI_Object *> myObjects;
    std::list<Timer> myTimers;
    // The nodes of timers gone, taken again by the next timers set: a
    // timer set again every frame allocates nothing.
    std::list<Timer> mySpareTimers;
    std::vector<std::string> myUIPath;
    int myPathFlags;
    std::vector<UI_DropSite *> myDropSites;
    DropChooser myDropChooser;
    UI_Object *myDropMenu;
    int myOffscreenPixelsPerUnit = theDefaultPixelsPerUnit;
    int myOffscreenWidth = theDefaultScreenWidth;
    int myOffscreenHeight = theDefaultScreenHeight;
};
