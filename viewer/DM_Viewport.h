// A viewport of a scene: one pane that shows the scene through its own
// view state. This holds what the scene manager keeps and asks of its
// viewports (name, type, camera, redraw requests, the default view
// value); the drawing passes and picking build on it.
#pragma once

#include "gr/GR_ViewState.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <string>

class DM_SceneManager;

// Viewport types: the three orthographic-only views and the perspective
// view; a mask of 0xFFF selects every viewport.
enum DM_ViewportType {
    DM_VIEW_TOP = 1,
    DM_VIEW_FRONT = 2,
    DM_VIEW_RIGHT = 4,
    DM_VIEW_PERSPECTIVE = 0xF00,
    DM_VIEW_ALL = 0xFFF
};
static_assert(DM_VIEW_PERSPECTIVE == 3840 && DM_VIEW_ALL == 4095,
              "viewport types keep their stored values");

class DM_Viewport : public UI_Feel {
public:
    typedef void (*RedrawCallback)(void *data);

    DM_Viewport(DM_SceneManager *scene, const char *name, int type, int arg);
    ~DM_Viewport() override;
    const char *className() const override { return "DM_Viewport"; }

    const char *getName() const { return myName.c_str(); }
    void setName(const char *name) { myName = name ? name : ""; }
    int getType() const { return myType; }
    void setType(int type) { myType = type; }
    // Orthographic-only types have a non-zero low byte.
    int isOrthoOnly() const { return (myType & 0xFF) != 0; }

    GR_ViewState &getViewState() { return myViewState; }
    DM_SceneManager *getScene() const { return myScene; }
    // The scene manager is going away: nothing to tell it any more.
    void detachScene() { myScene = nullptr; }

    // The view value the scene hands to each default viewport.
    void setDefaultViewValue(UI_Value *v) { myDefaultViewValue = v; }
    UI_Value *getDefaultViewValue() const { return myDefaultViewValue; }
    // Announced with this viewport's changes of view.
    UI_Value &viewChangeValue() { return myViewChange; }

    // Asks for a redraw (how: 1 queued in place); a callback attached is
    // called once after the next redraw.
    virtual void requestViewRedraw(int how, int arg);
    void setAfterRedraw(RedrawCallback cb, void *data);
    int getRedrawRequests() const { return myRedrawRequests; }
    void draw(RE_OGLRender *r, int x, int y) override;

private:
    DM_SceneManager *myScene;
    std::string myName;
    int myType;
    GR_ViewState myViewState;
    UI_Value *myDefaultViewValue = nullptr;
    UI_Value myViewChange;
    RedrawCallback myAfterRedraw = nullptr;
    void *myAfterRedrawData = nullptr;
    int myRedrawRequests = 0;
};
