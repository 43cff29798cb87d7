#include "viewer/DM_Viewport.h"

#include "viewer/DM_SceneManager.h"

DM_Viewport::DM_Viewport(DM_SceneManager *scene, const char *name, int type,
                         int)
    : myScene(scene), myName(name ? name : ""), myType(type)
{
    // Orthographic-only views start with an orthographic camera.
    myViewState.setOrtho(isOrthoOnly());
}

DM_Viewport::~DM_Viewport()
{
    if (myScene)
        myScene->viewportDeleted(this);
}

void DM_Viewport::requestViewRedraw(int how, int)
{
    myRedrawRequests++;
    requestRedraw(how == 1 ? UI_REDRAW_QUEUE_INPLACE : UI_REDRAW_QUEUE);
}

void DM_Viewport::setAfterRedraw(RedrawCallback cb, void *data)
{
    myAfterRedraw = cb;
    myAfterRedrawData = data;
}

void DM_Viewport::draw(RE_OGLRender *r, int x, int y)
{
    UI_Feel::draw(r, x, y);
    if (RedrawCallback cb = myAfterRedraw) {
        myAfterRedraw = nullptr;
        cb(myAfterRedrawData);
    }
}
