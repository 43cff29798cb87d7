// The state of a player's object view that turns mouse activity over its
// viewport into pick events: every pointer record and every time step
// sends one JEDI_PickEvent to the listeners of the process-wide callback
// list. The ray through the scene is cast only when a listener asks for
// the hit (the event's resolver), and only once per event.
#pragma once

#include "math/UT_Matrix4.h"
#include "chop/JEDI_PickEvent.h"
#include "viewer/DM_State.h"
#include "viewer/JEDI_ObjectHandler.h"

#include <memory>
#include <vector>

class DM_Viewport;
class GEO_Primitive;
class GU_Detail;
class GU_RayTree;
class UT_Vector3;
class ODIN_ViewOwner;
class OP_Node;

class ODIN_PanelState : public DM_State {
public:
    ODIN_PanelState(ODIN_ViewOwner *owner, DM_SceneManager *scene);
    ~ODIN_PanelState() override;
    const char *className() const override { return "ODIN_PanelState"; }

    void setViewerId(int id) { myViewerId = id; }
    int getViewerId() const { return myViewerId; }
    // The viewer node the events name (null: none).
    void setViewerNode(OP_Node *node) { myViewerNode = node; }
    OP_Node *getViewerNode() const { return myViewerNode; }

    // Sends the event of the mouse at (x, y), screen pixels counted from
    // the bottom row, with the buttons (bits 0, 1, 2: left, middle,
    // right).
    void sendPickEvent(int buttons, int x, int y);
    // The time step: the last buttons and position again.
    void repeatPickEvent();
    // Fills the hit fields of an event this state sent; nothing when it
    // is already resolved.
    void resolve(JEDI_PickEvent &event);

    // Rays cast so far (each resolve that reaches the scene casts one).
    int getRayCount() const { return myRayCount; }
    int getLastButtons() const { return myButtons; }
    int getLastX() const { return myX; }
    int getLastY() const { return myY; }
    // The viewport the events are measured in: the scene's current one,
    // else its first.
    DM_Viewport *getViewport() const;
    // The drawer over the owner's object view, every record drawn (no
    // view: no records).
    JEDI_ObjectDrawer &getDrawer() { return myDrawer; }

private:
    static int inputCallback(int slot, void *data, const void *event,
                             int playing, int screenWidth, int screenHeight);
    static void timeCallback(void *data);
    static void resolver(void *data, JEDI_PickEvent *event);
    // A ray tree of a drawn detail, valid while the detail keeps its cache
    // serial, cook count and element counts; with the drawing matrix it
    // was last placed by, that matrix's inverse and the tree's box in
    // world space.
    struct Tree {
        const GU_Detail *detail = nullptr;
        int serial = 0;
        int cook = 0;
        unsigned points = 0;
        unsigned prims = 0;
        std::unique_ptr<GU_RayTree> tree;
        int placed = 0;
        int invertible = 0;
        UT_Matrix4 matrix;
        UT_Matrix4 inverse;
        float lo[3] = {0, 0, 0};
        float hi[3] = {0, 0, 0};
        // Places the tree by a drawing matrix (again only when it moved).
        void place(const UT_Matrix4 &m);
    };
    // The tree of a detail with many primitives (made or rebuilt when its
    // detail changed), or null: fewer primitives, or a failed build.
    Tree *treeFor(const GU_Detail *gdp);
    // The nearest hit of the ray (o, dir) with the detail, distance below
    // 1e17 and tolerance 0.01: through the tree when there is one, else
    // primitive by primitive.
    GEO_Primitive *intersect(const GU_Detail *gdp, Tree *tree, const UT_Vector3 &o,
                             const UT_Vector3 &dir, UT_Vector3 &pos, float &u,
                             float &v);
    // Forgets the trees of details that are no longer drawn.
    void pruneTrees(const std::vector<const GU_Detail *> &drawn);

    std::vector<Tree> myTrees;

    ODIN_ViewOwner *myViewOwner;
    JEDI_ObjectDrawer myDrawer;
    int myButtons = 0;
    int myX = 0;
    int myY = 0;
    int myInputSlot = -1;
    int myViewerId = 0;
    OP_Node *myViewerNode = nullptr;
    int myRayCount = 0;
};
