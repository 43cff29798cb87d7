// Interactive states: the tool that owns the mouse and keyboard of a
// scene's viewports (viewing, selecting, snapping, or a derived tool). A
// state is entered as the menu's selected state, as a temporary state
// that falls back to the selected one when it ends, or as an overlay
// that springs in over the current state (while its hotkey is held) and
// resumes it when it ends. A state may carry a toolbox of parameters.
#pragma once

#include "ui/UI_SymbolTables.h"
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
class RE_OGLRender;
class SI_MemoryButtons;
class UI_Feel;
class UI_Manager;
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

// A state is an application object of its own: its menu description is
// read into its tables, and its menus send key codes to its value
// "state.keyboard.hit", which hands them on as keys of the viewport that
// showed the menu.
class DM_SimpleState : public UI_SymbolTables {
public:
    DM_SimpleState(DM_SceneManager *owner, const char *cursorName,
                   const char *name);
    ~DM_SimpleState() override;
    const char *className() const override { return "DM_SimpleState"; }

    // Once after construction: stores the dialog directory of every state
    // set up from now on (null: "DirectManip015/"), reads the state's menu
    // description (init) and listens to "state.keyboard.hit".
    void setup(const char *dialogDir);
    // Reads "<dialog directory><name>.menu.ui"; the menu is its gadget
    // "<name>.menu" and the orthographic menu "<name>.ortho.menu" (the
    // menu when the description has none). Without a name, or when the
    // description cannot be read, the state has no menus.
    virtual void init(UI_Manager *manager);
    // The dialog directory the next set-up stores unless it names one.
    static const char *dialogDirectory();

    virtual int enter(int mode) = 0;
    virtual void exit() = 0;
    virtual void interrupt(DM_State *) {}
    virtual void resume(DM_State *) {}
    virtual int handleMouseEvent(UI_Event *event) = 0;
    virtual int handleViewerEvent(UI_Event *event) = 0;
    virtual int handleEscape(UI_Event *event) = 0;
    virtual int handleKeyEvent(UI_Event *event);
    virtual int handleOtherEvent(UI_Event *) { return 0; }
    // Drawn over the scene's details in every viewport pass, with the
    // viewport's render and pane origin.
    virtual void draw(RE_OGLRender *, int, int) {}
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
    void keyboardHitEvent(UI_Event *event);

    DM_SceneManager *myOwner;
    std::string myCursor;
    std::string myName;
    DM_Viewport *myFixed = nullptr;
    UI_Feel *myMenu = nullptr;
    UI_Feel *myOrthoMenu = nullptr;
    UI_Value *myKeyboardHit = nullptr;
};

// What names one toolbox parameter: its name (the last of that name) or
// its index in the toolbox.
struct DM_ToolParmKey {
    DM_ToolParmKey(const char *n) : name(n) {}
    DM_ToolParmKey(int i) : index(i), byIndex(true) {}
    const char *name = nullptr;
    int index = -1;
    bool byIndex = false;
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
    // The group the state belongs to: by default its own name.
    virtual const char *getStateGroup() const { return getStateName(); }
    virtual void notify(int) {}
    virtual void setOptionFlag(int v) { myOptionBit = v & 1; }
    // The gadget that shows the state's options (none here).
    virtual UI_Feel *getOptionGadget() { return nullptr; }
    // Memories: the state's memory buttons (none here), a new record of
    // its current settings (none here; the caller owns it), freeing a
    // record and applying one (nothing here).
    virtual SI_MemoryButtons *getMemoryGadget() { return nullptr; }
    virtual DM_MemoryRecord *saveMemory() { return nullptr; }
    virtual void freeMemory(DM_MemoryRecord *) {}
    virtual int restoreMemory(DM_MemoryRecord *) { return 0; }
    // The value of the memory buttons, or null when the state has none.
    UI_Value *getMemoryValue();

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

    // Once after construction: stores the toolbox templates of every state
    // set up from now on (null: none), then the simple state's set-up.
    void setup(const char *dialogDir, PRM_Template *toolboxTemplates);
    // With toolbox templates set, makes the toolbox value and parameters
    // first.
    void init(UI_Manager *manager) override;
    // The gadget "toolbox" of the state's dialog, or null.
    UI_Feel *getToolbox();
    UI_Value *getToolboxValue() const { return myToolboxValue.get(); }

    // The toolbox: parameters built from the templates (ended by a template
    // of type 0). Without one every access below does nothing and answers
    // 0; so does a missing name or an index past the end.
    PRM_ParmList *getToolParms() const { return myToolbox.get(); }
    PRM_Parm *getToolParm(DM_ToolParmKey parm) const;
    void setToolString(DM_ToolParmKey parm, const char *v, float time = 0);
    void setToolInt(DM_ToolParmKey parm, int v, float time = 0);
    // Floats from -1e-5 to 1e-5 are stored as 0.
    void setToolFloat(DM_ToolParmKey parm, float v, float time = 0);
    void setToolFloat2(DM_ToolParmKey parm, float v0, float v1,
                       float time = 0);
    void setToolFloat3(DM_ToolParmKey parm, float v0, float v1, float v2,
                       float time = 0);
    void evalToolString(DM_ToolParmKey parm, UT_String &out,
                        float time = 0) const;
    int evalToolInt(DM_ToolParmKey parm, float time = 0) const;
    float evalToolFloat(DM_ToolParmKey parm, float time = 0) const;
    void evalToolInt2(DM_ToolParmKey parm, int out[2], float time = 0) const;
    void evalToolFloat2(DM_ToolParmKey parm, float out[2],
                        float time = 0) const;
    void evalToolFloat3(DM_ToolParmKey parm, float out[3],
                        float time = 0) const;
    // Stores the enable flag of the parameter's value; 1 when it changed.
    int setToolEnable(DM_ToolParmKey parm, int enable);

private:
    // The scene detail this state edits (null when it edits none), and
    // the steps that start and end an edit of it.
    GU_Detail *editedDetail() const;
    void detailStarted();
    void detailFinished();
    void sceneChangedEvent(UI_Event *event);
    void toolboxEvent(UI_Event *) {}
    void setToolFloats(DM_ToolParmKey parm, const float *v, int n, float time);
    void evalToolFloats(DM_ToolParmKey parm, float *out, int n,
                        float time) const;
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
