// The camera menu of the object editor's view: each viewport may look
// through a camera object of "/obj", which then sets the viewport's view
// (transform, projection, clipping, window, fog); a locked viewport writes
// every interactive view change back into its camera, an unlocked one
// drops the camera when the user moves the view. "Save View to Camera"
// writes the current view into the camera named by the "camera"
// parameter, with keys when "Add Keyframes" is on and channels when "Add
// Channels" is on.
//
// Its dialog ("ObjectEditor015/JEDI_CameraMenu.ui") defines the gadget
// "JEDI_CameraMenu.gad": the camera choice ("cameraAppMenu.val", an object
// menu: 0 for no camera, then the cameras by name) and the lock toggle
// ("cameraLock.val").
#pragma once

#include "obj/OBJ_Node.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"
#include "viewer/ODIN_ObjMenu.h"

#include <memory>
#include <string>
#include <vector>

class DM_Viewport;
class GR_ViewState;
class JEDI_CameraMenu;
class JEDI_View;
class OBJ_Camera;
class OBJ_Node;
class OP_Network;
class OP_Node;
class PRM_ParmList;
class PRM_Template;

// Where "Save View to Camera" takes the pivot from ("psource").
enum JEDI_PivotSource {
    JEDI_PIVOT_VIEWPORT = 0,
    JEDI_PIVOT_CAMERA = 1,
    JEDI_PIVOT_SPECIFIED = 2,
    JEDI_PIVOT_OBJECT = 3
};

// A viewport's camera: null while it uses its own view; locked, the camera
// follows the view.
struct JEDI_ViewportCamera {
    DM_Viewport *viewport = nullptr;
    OBJ_Node *camera = nullptr;
    int locked = 0;
    JEDI_CameraMenu *menu = nullptr; // the menu that keeps the record
};

class JEDI_CameraMenu : public UI_SymbolTables {
public:
    explicit JEDI_CameraMenu(JEDI_View *owner);
    ~JEDI_CameraMenu() override;
    const char *className() const override { return "JEDI_CameraMenu"; }

    // The templates of the menu's parameters ("camera", "save",
    // "keyframes", "channels", "psource", "p", "pobject").
    static PRM_Template *getTemplates();
    PRM_ParmList *getParms() const { return myParms.get(); }
    // A parameter changed (its index; -1 answers 1 at once, past the list
    // 0); 1 when a change of "camera" or "psource" changed what is enabled.
    int parmChanged(int index);
    // How many parameters changed their enabled state.
    int updateEnables();
    int isParmEnabled(const char *name) const;

    void setNetwork(OP_Network *objects);
    OP_Network *getNetwork() const { return myNetwork; }
    // Records for viewports made since (the view calls it when its
    // viewports change); the records of viewports that went are dropped.
    void syncViewports();

    OBJ_Node *cameraOfViewport(DM_Viewport *vp);
    int findViewportOfCamera(OBJ_Node *camera, int *index);
    JEDI_ViewportCamera *findRecord(DM_Viewport *vp);
    int viewportsUsing(OBJ_Node *camera, std::vector<DM_Viewport *> &out);
    OBJ_Node *getCurrentCamera() const { return myCurrentCamera; }

    void lookThrough(OBJ_Node *camera, DM_Viewport *vp);
    void dropCamera(OBJ_Node *camera);
    void updateViewsFromCamera(OBJ_Node *camera);
    void saveViewToCamera(DM_Viewport *vp, OBJ_Node *camera);
    // The "save" button: the current viewport into the named camera.
    void saveView();

    void setCameraName(const char *name);
    void setParm(const char *name, int value);
    void setParm(const char *name, float x, float y, float z);

    ODIN_ObjMenu &choiceValue() { return myChoice; }
    UI_Value &lockValue() { return myLock; }
    // The value a parameter dialog of the menu sets to the index of the
    // parameter it changed; each change goes to parmChanged.
    UI_Value &parmChangeValue() { return myParmChange; }
    // The entry of a camera in the choice (0 without one or when it is not
    // listed).
    int menuIndexOf(OBJ_Node *camera);

    // Handlers.
    void choiceChanged(UI_Event *event);
    void lockChanged(UI_Event *event);
    void currentViewportChanged(UI_Event *event);
    void viewChanged(UI_Event *event);
    void viewReset(UI_Event *event);
    void handleParmEvent(UI_Event *event);

private:
    static void cameraEvent(OP_Node *node, void *data, int type, intptr_t);
    // The camera hook of a viewport's view state (data: its record): the
    // view transform from the camera at the drawing time.
    static void cameraHook(void *data);
    static void frameOnPivot(GR_ViewState &vs);
    // Steps of updateViewsFromCamera that place the view: the camera's
    // world transform (in model mode relative to the shown object) as the
    // view's rotation, pivot and translation.
    void setViewFromCamera(JEDI_ViewportCamera &r, OBJ_Camera *camera, float t);
    void announceChoice(int index);
    JEDI_ViewportCamera *recordOfValue(const UI_Value *value, int reset);
    void removeRecord(size_t index);
    void watchCamera(OBJ_Node *camera, int on);
    OBJ_Node *namedCamera();

    JEDI_View *myOwner;
    // The camera choice: "no camera", then the cameras of the network by
    // name (digit runs by value).
    ODIN_ObjMenu myChoice{nullptr, "no camera", OBJ_MASK_CAMERA};
    UI_Value myLock{0};
    UI_Value myParmChange{-1};
    OP_Network *myNetwork = nullptr;
    std::vector<std::unique_ptr<JEDI_ViewportCamera>> myRecords;
    OBJ_Node *myCurrentCamera = nullptr;
    std::unique_ptr<PRM_ParmList> myParms;
    std::vector<int> myEnabled;
    UI_Value *myCurrentValue = nullptr;
};
