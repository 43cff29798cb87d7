// The full-screen overlay: a borderless top-most window that the render
// places over a region of the current window for popups. Its GL
// coordinates match the window beneath, and pointer input on it is
// redirected to that window.
#pragma once

#include "render/RE_Window.h"

class RE_OGLRender;

class RE_OverlayWindow : public RE_Window
{
public:
    RE_OverlayWindow(RE_OGLRender *render, RE_Server *server,
                     const RE_WindowInfo &info);
    ~RE_OverlayWindow() override;

    virtual void hide();
    virtual void show();
    void lower() override { hide(); }
    void raise() override { show(); }
    int makeCurrent(int usePlanes, int map) override;
    void release() override;
    // Takes no place or size from configure notices: showOver alone places
    // and sizes the overlay.
    int windowProc(const SYS_InputEvent &e) override;
    // Opens the native window (on first showing).
    SYS_WindowId open() override { return RE_Window::open(); }

    void showOver(RE_Window *target, int x, int y, int w, int h);
    void hideOver();
    RE_Window *getTarget() const { return myTarget; }
    int isMapped() const { return myMapped; }

private:
    RE_OGLRender *myRender;
    RE_Window *myTarget;
    short myX, myY;
    unsigned char myMapped;
};

const RE_WindowInfo &REgetOverlayWindowInfo();
