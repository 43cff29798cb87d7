// The object editor's 3D view: a view over the object network "/obj" that
// shows every object of the scene (scene mode) or the geometry of one
// object (model mode, in the object's own space or in world space) in the
// viewports of a workbench scene. It keeps one display record per object
// (JEDI_ObjectHandler), the light objects, the camera mask cache, template
// geometry beside the shown object, and a camera menu through which each
// viewport looks through a camera object.
//
// The player's viewer owns one, made over "/obj" with no toolbars; its view
// state and its panel pick state are handed to it (setViewState,
// setPanelState) and owned by it.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "ui/UI_Value.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/JEDI_ObjectHandler.h"
#include "viewer/OP3D_View.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class DM_MemoryRecord;
class DM_Selection;
class DM_State;
class DM_ViewState;
class DM_Viewport;
class GU_Detail;
class JEDI_CameraMenu;
class OBJ_Camera;
class OBJ_Node;
class OP_Network;
class OP_Node;
class RE_WindowInfo;

// What the view shows.
enum JEDI_ViewMode {
    JEDI_MODE_SCENE = 0,      // every object of the network
    JEDI_MODE_MODEL = 1,      // one object's geometry in its own space
    JEDI_MODE_MODEL_WORLD = 2 // one object's geometry in world space
};

// Which geometry operator model mode shows.
enum JEDI_SopMode {
    JEDI_SOP_DISPLAY = 0, // the object's display operator
    JEDI_SOP_CURRENT = 1, // its current operator
    JEDI_SOP_KEEP = 2     // the operator chosen when the node was shown
};

// What changed among the picked objects since the last update pass.
enum JEDI_SelectionChange {
    JEDI_SEL_NONE = 0,
    JEDI_SEL_PICKED_CHANGED = 1, // a picked object changed
    JEDI_SEL_SET_CHANGED = 2     // the set of picked objects changed
};

class JEDI_View : public OP3D_View, public DM_OwnerHooks {
public:
    // The player passes 0 for pointer, the six unused arguments,
    // boneDisable, showToolbox and flagC; 1 for flagA, flagB and panel; and
    // its own window description (null: a default one). flagA shows the
    // view's toolbars, flagB and flagC are handed on to the pane.
    JEDI_View(OP_Network *objects, const char *name, const char *title,
              void *pointer, int, int, int, int, int, int,
              const char *extraDialog, UI_Value *boneDisable, int flagA,
              int flagB, int showToolbox, int flagC, int panel,
              RE_WindowInfo *window);
    ~JEDI_View() override;
    const char *className() const override { return "JEDI_View"; }

    // Shows a node: a network (or null) the whole scene, an object or an
    // operator inside one that object's geometry; sop, when it lies in the
    // shown object, is the operator to keep showing.
    void showNode(OP_Node *node, OP_Node *sop);
    // The identifier that pick events carry: given to every viewport and
    // read by the panel state.
    void assignViewerId(int id);
    int getViewerId() const { return myViewerId; }
    // The viewer node the view belongs to (the viewer panel operator that
    // shows it), named by the pick events of its panel state; null when
    // the view belongs to no node.
    void setViewerNode(OP_Node *node);
    OP_Node *getViewerNode() const { return myViewerNode; }
    // Drops the view's state and makes the panel state anew (when the view
    // has the panel flag), construction planes on.
    void rebuildPanelState();
    // Asks every other object-editor view for a refresh.
    static void refreshOtherViews(JEDI_View *except);
    static const std::vector<JEDI_View *> &viewList();

    // The states the view runs: its view state (keys, navigation) and the
    // panel pick state. Each is owned by the view once handed over; the
    // view state becomes the default state and is pushed, the panel state
    // (only with the panel flag) is pushed over it. Until a view state is
    // given, the view data's own view tool stands in for it.
    void setViewState(std::unique_ptr<DM_ViewState> state);
    void setPanelState(std::unique_ptr<DM_State> state);
    DM_ViewState *getViewState() const;
    DM_State *getPanelState() const { return myPanelState.get(); }
    // Saves the current view for the current mode and pops the state.
    void saveViewAndPopState();
    // Pushes the view state as the current state (state flag on).
    void pushViewState();

    // The value whose float is the view's time (the UI manager's "TIME"
    // by default).
    void useTimeValue(UI_Value *time) { setTimeValue(time); }

    // Small queries.
    OBJ_Node *getCurrentObject() const;
    static OP_Network *getObjectNetwork();
    OP_Network *getNetwork() const { return myNetwork; }
    const UT_Matrix4 &getShownWorldTransform();
    const UT_Matrix4 &getShownInverseTransform();
    UI_Feel *getSeeAllGadget();
    UI_Feel *getExtraGadget();
    RE_WindowInfo *getWindowInfo() const { return myWindow; }
    int getOptionWord() const { return myOptions; }
    int hasPanel() const { return myPanel; }

    int getViewMode() const { return myViewMode; }
    OBJ_Node *getShownObject() const { return myShownObject; }
    OP_Node *getShownSop() const { return myShownSop; }
    OP_Node *getShownNetwork() const { return myShownNetwork; }
    OP_Node *getRequestedNode() const { return myRequested; }
    UI_Value &modelModeValue() { return myModelMode; }
    UI_Value &sopModeValue() { return mySopMode; }
    UI_Value &worldViewValue() { return myWorldView; }
    UI_Value &pathValue() { return myPath; }
    UI_Value *getWorldViewValue() { return &myWorldView; }
    UI_Feel *getStateMenu() override;
    int getSelectionChange() const { return mySelectionChange; }
    void setSelectionPass(int on) { mySelectionPass = on ? 1 : 0; }
    // The saved view memories of the two modes (null: none).
    DM_MemoryRecord *getSceneMemory() const { return mySceneMemory.get(); }
    DM_MemoryRecord *getModelMemory() const { return myModelMemory.get(); }

    // Viewports and cameras (the camera menu does the work).
    JEDI_CameraMenu *getCameraMenu() const { return myCameraMenu.get(); }
    OBJ_Node *cameraOfViewport(DM_Viewport *vp);
    static void drawCameraMovie(RE_OGLRender *r, DM_Viewport *vp, int w,
                                int h, void *data);
    void lookThrough(OBJ_Node *camera, DM_Viewport *vp);
    // The view commands' side: every viewport may look through a camera,
    // and the option value is the world view value.
    int hasCameras() override { return 1; }
    OBJ_Node *getCamera(DM_Viewport *vp) override { return cameraOfViewport(vp); }
    void setCamera(OBJ_Node *camera, DM_Viewport *vp) override
    {
        lookThrough(camera, vp);
    }
    int hasOption() override { return 1; }
    UI_Value *getOptionValue() override { return &myWorldView; }
    int viewportCount() override;
    DM_Viewport *viewportAt(int index) override;

    // Display records.
    JEDI_ObjectHandler *findRecord(const OP_Node *node);
    JEDI_ObjectHandler *recordAt(int index);
    const std::vector<OBJ_Node *> &getLights() const { return myLights; }
    // With the override on, lit records get no lights.
    void setLightingOverride(int on);
    int getLightingOverride() const { return myLightingOverride; }
    // Every record's geometry cleared and marked dirty, then an update.
    void dirtyAllRecords();
    // Every record's light mask text reset and marked dirty, then an update.
    void relightAllRecords();
    // The camera mask cache.
    int isAllVisible() const { return myAllVisible; }
    int getMaskGeneration() const { return myMaskGeneration; }
    const std::string &getMaskPattern() const { return myMaskPattern; }
    // How many times a record's light list was rebuilt (checks of the
    // "lightmask" cache).
    int getLightRebuilds() const { return myLightRebuilds; }

    // Template geometry beside the shown object.
    JEDI_TemplateEntry *addTemplate(OP_Node *sop, int kindB);
    void addTemplates();
    JEDI_TemplateEntry *findTemplate(const OP_Node *sop);
    void removeTemplate(JEDI_TemplateEntry *entry);
    void removeTemplate(const OP_Node *sop);
    void updateTemplate(JEDI_TemplateEntry *entry);
    void clearTemplates();
    int templateCount() const { return int(myTemplates.size()); }

    // Shows the shown operator's geometry in the scene (origin: who asked;
    // not the scene manager marks it as another object's).
    void refreshModel(void *origin = nullptr);
    // Gives the current view a transform that keeps the picture still
    // while the scene's coordinates change by m (a point p is now p·m).
    void transformView(const UT_Matrix4 &m);

    // The object under a pane point of a viewport, and where the ray hit
    // it in world space; null when none.
    OBJ_Node *pickObject(DM_Viewport *vp, float x, float y,
                         UT_Vector3 *hit = nullptr);
    // Drags over a viewport go to the object under the drag point: its
    // drop operations answer (0 and no choice without an object).
    // The base's looks, then the same look for the view's switch, toolbox
    // and tools gadgets.
    void setBackgroundLook(UI_Look *look, const UT_Color *colour) override;
    int dropAccept(DM_Viewport *vp, UI_DragSource *source, const char *kind) override;
    int dropTest(DM_Viewport *vp, UI_DragSource *source) override;
    void dropChoices(DM_Viewport *vp, UI_DragSource *source,
                     std::vector<UI_DropChoice> &choices) override;
    OBJ_Node *objectUnderDrag(DM_Viewport *vp, UI_DragSource *source);

    // The operator handler's side.
    void visibilityChanged(UI_Event *event) override;
    int updateHandler(OH_SubHandler *record) override;
    void updateHandlers() override;
    OH_SubHandler *addHandler(OP_Node *node) override;
    OH_SubHandler *newHandler() override;
    void removeHandler(OH_SubHandler *record) override;
    void handlerTimeChanged(UI_Event *event, OH_SubHandler *record) override;
    void opEvent(OP_Node *node, int type, intptr_t data) override;
    void handlerOpEvent(OP_Node *node, int type, intptr_t data) override;

    // Value handlers.
    void modelModeChanged(UI_Event *event);
    void sopModeChanged(UI_Event *event);
    void worldViewChanged(UI_Event *event);
    // The scene's selection changed: the shown operator's selection hook
    // takes it (replacing, or adding for an add event of an operator that
    // takes more than one selection). Without a shown operator nothing.
    void selectionChanged(UI_Event *event);
    // The scene's highlight changed: the shown operator is told (event 26).
    void highlightChanged(UI_Event *event);

private:
    static void sopEvent(OP_Node *node, void *data, int type, intptr_t eventData);
    static void materialEvent(OP_Node *node, void *data, int type,
                              intptr_t eventData);
    void setupView();
    void layoutToolbars(const char *extraDialog);
    void setSopInterest(JEDI_ObjectHandler *record, OP_Node *sop);
    void setMaterialInterest(JEDI_ObjectHandler *record, OP_Node *material);
    void moveShownInterest(OBJ_Node *object, OP_Node *sop);
    OP_Node *chooseSop(OBJ_Node *object, int mode, OP_Node *kept);
    void markDirty(JEDI_ObjectHandler *record);
    void rebuildLights(JEDI_ObjectHandler *record);
    void lightAdded(OBJ_Node *light, int added);
    void updateMaskCache();
    void saveMemoryInto(std::unique_ptr<DM_MemoryRecord> &slot);
    void restoreMemoryOrReset(const std::unique_ptr<DM_MemoryRecord> &slot);
    void resetView();
    void setModelModeValue(int on);
    void refreshSeeAll();
    void enableTemplateToggles();
    UT_Matrix4 templateTransform();

    OP_Network *myNetwork = nullptr;
    RE_WindowInfo *myWindow = nullptr;
    std::vector<OBJ_Node *> myLights;
    std::unique_ptr<DM_ViewState> myViewState;
    std::unique_ptr<DM_State> myPanelState;
    int myOptions = 0;
    int mySelectionChange = JEDI_SEL_NONE;
    int mySelectionPass = 0;
    int myPanel = 0;
    int myViewerId = 0;
    OP_Node *myViewerNode = nullptr;
    UI_Value myWorldView{0};
    UI_Value mySopMode{0};
    UI_Value myModelMode{0};
    int myViewMode = JEDI_MODE_SCENE;
    OBJ_Node *myShownObject = nullptr;
    OP_Node *myShownSop = nullptr;
    OP_Node *myShownNetwork = nullptr;
    OP_Node *myRequested = nullptr;
    std::list<JEDI_TemplateEntry> myTemplates;
    std::unique_ptr<JEDI_CameraMenu> myCameraMenu;
    UI_Value myPath{"/obj"};
    std::unique_ptr<DM_MemoryRecord> myModelMemory;
    std::unique_ptr<DM_MemoryRecord> mySceneMemory;
    // The camera mask cache.
    int myMaskGeneration = -2;
    int myAllVisible = 1;
    int myLightingOverride = 0;
    std::string myMaskPattern;
    OBJ_Node *myMaskCamera = nullptr;
    int myLightRebuilds = 0;
    UT_Matrix4 myShownWorld;
    UT_Matrix4 myShownInverse;
    UI_Feel *myExtraGadget = nullptr;
    // The selection of the shown geometry, made when the scene has none.
    UI_Value mySelectionKind{3};
    UI_Value mySelectionState{0};
    std::unique_ptr<DM_Selection> myOwnSelection;
};
