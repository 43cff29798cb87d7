// The state of a player's object view that turns mouse activity over its
// viewport into pick events: every pointer record and every time step
// sends one DM_PickEvent to the listeners of the process-wide callback
// list. The ray through the scene is cast only when a listener asks for
// the hit (the event's resolver), and only once per event.
#pragma once

#include "viewer/DM_PickEvent.h"
#include "viewer/DM_State.h"

class DM_Viewport;
class ODIN_ViewOwner;

class ODIN_PanelState : public DM_State {
public:
    ODIN_PanelState(ODIN_ViewOwner *owner, DM_SceneManager *scene);
    ~ODIN_PanelState() override;
    const char *className() const override { return "ODIN_PanelState"; }

    void setViewerId(int id) { myViewerId = id; }
    int getViewerId() const { return myViewerId; }

    // Sends the event of the mouse at (x, y), screen pixels counted from
    // the bottom row, with the buttons (bits 0, 1, 2: left, middle,
    // right).
    void sendPickEvent(int buttons, int x, int y);
    // The time step: the last buttons and position again.
    void repeatPickEvent();
    // Fills the hit fields of an event this state sent; nothing when it
    // is already resolved.
    void resolve(DM_PickEvent &event);

    // Rays cast so far (each resolve that reaches the scene casts one).
    int getRayCount() const { return myRayCount; }
    int getLastButtons() const { return myButtons; }
    int getLastX() const { return myX; }
    int getLastY() const { return myY; }
    // The viewport the events are measured in: the scene's current one,
    // else its first.
    DM_Viewport *getViewport() const;

private:
    static int inputCallback(int slot, void *data, const void *event,
                             int playing, int screenWidth, int screenHeight);
    static void timeCallback(void *data);
    static void resolver(void *data, DM_PickEvent *event);

    ODIN_ViewOwner *myViewOwner;
    int myButtons = 0;
    int myX = 0;
    int myY = 0;
    int myInputSlot = -1;
    int myViewerId = 0;
    int myRayCount = 0;
};
