// Interactive states: the tool that owns the mouse and keyboard of a
// scene's viewports (viewing, selecting, snapping, or a derived tool). A
// state is entered as the menu's selected state, as a temporary state
// that falls back to the selected one when it ends, or as an overlay
// that springs in over the current state (while its hotkey is held) and
// resumes it when it ends. A state may carry a toolbox of parameters.
#pragma once

#include "ui/UI_Object.h"
#include "ui/UI_Value.h"

#include <memory>
#include <string>
#include <vector>

class DM_SceneManager;
class GU_Detail;
class DM_State;
class DM_Viewport;
class PRM_Parm;
class PRM_ParmList;
class PRM_Template;
class SI_MemoryButtons;
class UI_Feel;
class UT_String;

// What a state's memory operations make and apply: a record of the state's
// settings kept under a name by a memory collection. Derived states derive
// their own records.
class DM_MemoryRecord {
public:
    virtual ~DM_MemoryRecord() = default;
};

// Entry modes.
enum DM_StateMode {
    DM_STATE_INACTIVE = 0,
    DM_STATE_SELECTED = 1,
    DM_STATE_TEMPORARY = 2,
    DM_STATE_OVERLAY = 4
};

class DM_SimpleState : public UI_Object {
public:
    DM_SimpleState(DM_SceneManager *owner, const char *cursorName,
                   const char *name);
    ~DM_SimpleState() override;
    const char *className() const override { return "DM_SimpleState"; }

    virtual int enter(int mode) = 0;
    virtual void exit() = 0;
    virtual void interrupt(DM_State *) {}
    virtual void resume(DM_State *) {}
    virtual int handleMouseEvent(UI_Event *event) = 0;
    virtual int handleViewerEvent(UI_Event *event) = 0;
    virtual int handleEscape(UI_Event *event) = 0;
    virtual int handleKeyEvent(UI_Event *event);
    virtual int handleOtherEvent(UI_Event *) { return 0; }
    virtual void draw(void *, void *, void *) {}
    virtual int stateId() const { return -1; }
    virtual int editsDetail() const { return 0; }
    virtual int handleKeyboardHit(UI_Event *event);
    virtual int handleKey(UI_Event *, DM_Viewport *) { return 0; }

    DM_SceneManager *getOwner() const { return myOwner; }
    const char *getStateName() const { return myName.c_str(); }
    const char *getCursorName() const
    {
        return myCursor.empty() ? nullptr : myCursor.c_str();
    }
    void setCursorName(const char *name) { myCursor = name ? name : ""; }
    DM_State *getInterruptedState() const { return myInterrupted; }
    // The state's menu and its orthographic menu (the menu when it has
    // none): the gadgets a viewport shows on Ctrl and the right button.
    void setMenus(UI_Feel *menu, UI_Feel *orthoMenu)
    {
        myMenu = menu;
        myOrthoMenu = orthoMenu ? orthoMenu : menu;
    }
    UI_Feel *getMenu() const { return myMenu; }
    UI_Feel *getOrthoMenu() const { return myOrthoMenu; }
    void setFixedViewport(DM_Viewport *vp) { myFixed = vp; }
    DM_Viewport *getFixedViewport() const { return myFixed; }

    // Cursors of every viewport of the scene (with a UI manager only).
    void pushStateCursor();
    void popStateCursor();
    void showStateCursor();
    void showCursor(const char *name);

protected:
    DM_State *myInterrupted = nullptr;

private:
    DM_SceneManager *myOwner;
    std::string myCursor;
    std::string myName;
    DM_Viewport *myFixed = nullptr;
    UI_Feel *myMenu = nullptr;
    UI_Feel *myOrthoMenu = nullptr;
};

class DM_State : public DM_SimpleState {
public:
    // label null: the name is shown.
    DM_State(DM_SceneManager *owner, int hotkey, const char *name,
             const char *label, const char *cursorName);
    ~DM_State() override;
    const char *className() const override { return "DM_State"; }

    int enter(int mode) override;
    void exit() override;
    void interrupt(DM_State *overlay) override;
    void resume(DM_State *ended) override;
    int handleMouseEvent(UI_Event *) override { return 0; }
    int handleViewerEvent(UI_Event *) override { return 0; }
    int handleEscape(UI_Event *event) override;
    int editsDetail() const override { return myEditsDetail; }
    // With a hotkey set, every viewport of the scene is asked to report
    // that key's down and up events; deactivating passes the request with
    // "off", which the viewports ignore.
    virtual void activateHotkey();
    virtual void deactivateHotkey();
    virtual int isHotkey(int key) const { return myHotkey && myHotkey == key; }
    virtual int acceptsEvent(UI_Event *) { return 0; }
    virtual void sceneChanged() {}
    virtual const char *getName() const { return getStateName(); }
    virtual void notify(int) {}
    virtual void setOptionFlag(int v) { myOptionBit = v & 1; }
    // Memories: the state's memory buttons (none here), a new record of
    // its current settings (none here; the caller owns it), freeing a
    // record and applying one (nothing here).
    virtual SI_MemoryButtons *getMemoryGadget() { return nullptr; }
    virtual DM_MemoryRecord *saveMemory() { return nullptr; }
    virtual void freeMemory(DM_MemoryRecord *) {}
    virtual int restoreMemory(DM_MemoryRecord *) { return 0; }

    int getMode() const { return myMode; }
    int isInterrupted() const { return myInterruptedFlag; }
    int changeMode(int mode);
    int isHotkeyEvent(const UI_Event *event) const;
    int canSpringIn(const UI_Event *event) const;
    int getHotkey() const { return myHotkey; }
    const char *getLabel() const { return myLabel.c_str(); }
    int getListIndex() const { return myListIndex; }
    void setListIndex(int i) { myListIndex = i; }
    int isSelectable() const { return mySelectable; }
    void setEnterable(int on) { myEnterable = on ? 1 : 0; }
    int isEnterable() const { return myEnterable; }
    void setEditsDetail(int on) { myEditsDetail = on ? 1 : 0; }
    int getOptionBit() const { return myOptionBit; }
    int clicksDetected() const { return myClickDetect; }
    void setClickDetect(int on) { myClickDetect = on ? 1 : 0; }

    // The toolbox: parameters built from templates (ended by a template of
    // type 0). Without one every access below does nothing and answers 0.
    void setToolbox(PRM_Template *templates);
    PRM_ParmList *getToolbox() const { return myToolbox.get(); }
    PRM_Parm *getToolParm(const char *name) const;
    PRM_Parm *getToolParm(int index) const;
    void setToolFloat(const char *name, float v, float time = 0);
    void setToolFloat(int index, float v, float time = 0);
    void setToolFloat3(const char *name, const float v[3], float time = 0);
    void setToolInt(const char *name, int v, float time = 0);
    void setToolString(const char *name, const char *v, float time = 0);
    float evalToolFloat(const char *name, float time = 0) const;
    int evalToolInt(const char *name, float time = 0) const;
    void evalToolFloat3(const char *name, float out[3], float time = 0) const;
    void evalToolString(const char *name, UT_String &out,
                        float time = 0) const;

private:
    // The scene detail this state edits (null when it edits none), and
    // the steps that start and end an edit of it.
    GU_Detail *editedDetail() const;
    void detailStarted();
    void detailFinished();
    void sceneChangedEvent(UI_Event *event);
    // Asks every viewport of the scene to report (or stop reporting) the
    // hotkey's down and up events.
    void requestHotkeyReports(int on);
    // While an overlay sprung in by its hotkey runs, keys are reported
    // against the window that had them when it began (on), so that the
    // key's release ends it wherever the pointer went; off lets keys
    // follow the pointer again.
    void latchKeyboardWindow(int on);
    int myHotkey;
    std::string myLabel;
    int myListIndex = -1;
    // The flag field, one named member per flag.
    int mySelectable = 1;
    int myMode = DM_STATE_INACTIVE;
    int myInterruptedFlag = 0;
    int myOptionBit = 0;
    int myClickDetect = 0;
    int myOwnsToolbox = 1;
    int myEnterable = 1;
    int myEditsDetail = 0;
    std::unique_ptr<PRM_ParmList> myToolbox;
    std::unique_ptr<UI_Value> myToolboxValue;
};

// The states of a scene in their order; owns them only for deleteAll.
class DM_StateList {
public:
    int add(DM_State *s);
    // Null drops the last state. The former index, or -1.
    int remove(DM_State *s);
    // The last state of that id (and label, when given).
    DM_State *find(int id, const char *label) const;
    int indexOf(const DM_State *s) const;
    DM_State *findHotkeyState(const UI_Event *event) const;
    void activateHotkeys();
    void deactivateHotkeys();
    void deleteAll();
    int entries() const { return int(myStates.size()); }
    DM_State *operator()(int i) const { return myStates[size_t(i)]; }

private:
    std::vector<DM_State *> myStates;
};
