// What the states of an object view need of the view that owns them: its
// scene manager, the objects it draws (each with its drawing matrix and
// geometry) and its camera operations. The object view answers from its
// own display records; ODIN_NetworkOwner answers from an object network
// directly.
#pragma once

#include "math/UT_Matrix4.h"

#include <memory>
#include <vector>

class DM_SceneManager;
class DM_State;
class GU_Detail;
class JEDI_View;
class OBJ_Node;
class OP_Network;

// One object the view draws.
struct ODIN_Record {
    OBJ_Node *object = nullptr;
    UT_Matrix4 matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GU_Detail *detail = nullptr; // null: no geometry
    int displayed = 1;
    int picked = 0;
};

class ODIN_ViewOwner {
public:
    virtual ~ODIN_ViewOwner() = default;

    virtual DM_SceneManager *getSceneManager() = 0;
    // The view's records at its current time, in drawing order.
    virtual void getRecords(std::vector<ODIN_Record> &out) = 0;
    // The camera the scene's first viewport looks through, or null.
    virtual OBJ_Node *getLookThroughCamera() { return nullptr; }
    // Brings the records up to date at once.
    virtual void refreshRecords() {}
    // Saves the current viewport's view into the camera it looks through.
    virtual void saveViewToCamera() {}
    // The object view whose display records the states draw, or null.
    virtual JEDI_View *getView() { return nullptr; }
};

// An owner over the objects of a network: every child object, its world
// transform at the owner's time and its display geometry.
class ODIN_NetworkOwner : public ODIN_ViewOwner {
public:
    ODIN_NetworkOwner(OP_Network *objects, DM_SceneManager *scene)
        : myObjects(objects), myScene(scene)
    {
    }
    DM_SceneManager *getSceneManager() override { return myScene; }
    void getRecords(std::vector<ODIN_Record> &out) override;
    OBJ_Node *getLookThroughCamera() override { return myCamera; }
    void setLookThroughCamera(OBJ_Node *camera) { myCamera = camera; }
    void setTime(float t) { myTime = t; }
    float getTime() const { return myTime; }

private:
    OP_Network *myObjects;
    DM_SceneManager *myScene;
    OBJ_Node *myCamera = nullptr;
    float myTime = 0;
};

// An owner over an object view's display records.
class ODIN_JediOwner : public ODIN_ViewOwner {
public:
    explicit ODIN_JediOwner(JEDI_View *view) : myView(view) {}
    DM_SceneManager *getSceneManager() override;
    void getRecords(std::vector<ODIN_Record> &out) override;
    OBJ_Node *getLookThroughCamera() override;
    void refreshRecords() override;
    void saveViewToCamera() override;
    JEDI_View *getView() override { return myView; }

private:
    JEDI_View *myView;
};

// Gives an object view its view tool (the default state, which owns the
// owner over the view's records).
void ODINinstallStates(JEDI_View *view);
// A new panel pick state over the view tool's owner, with the view's viewer
// id and node; null without the panel flag or before the view tool.
std::unique_ptr<DM_State> ODINnewPanelState(JEDI_View *view);
