// A window bound to a native window of the render library: the native
// window is made when the window opens and goes when it closes; the
// window listens to the queue for the records of its native window.
#pragma once

#include "ui/UI_Window.h"

#include <memory>
#include <string>

class RE_Window;

class NT_Window : public UI_Window
{
public:
    explicit NT_Window(const char *title = nullptr);
    ~NT_Window() override;

    const char *className() const override { return "NT_Window"; }
    void doOpen() override;
    void doClose() override;
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override;
    void endDrawing(RE_OGLRender *r) override;
    // The window's selection pass: the renderer picks in the square of
    // side pixels at (x, y) of the window, under the window's 2D
    // projection; endPick answers the hit count.
    int beginPick(RE_OGLRender *r, unsigned *buffer, int words, int x, int y,
                  int side) override;
    int endPick(RE_OGLRender *r, unsigned *buffer) override;
    void redrawNow() override;
    void updateFromNative() override;
    void setTitle(const char *title) override;
    // Also the render window's second name.
    void setIconName(const char *name) override;
    void raise() override;
    void lower() override;
    const char *getTitle() const { return myTitle.c_str(); }
    RE_Window *getRenderWindow() const { return myWindow.get(); }

protected:
    void placeNative() override;

private:
    void closeNative();

    std::unique_ptr<RE_Window> myWindow;
    std::string myTitle;
    int myDrawDepth;
};
