// A window bound to a native window of the render library: the native
// window is made when the window opens and goes when it closes; the
// window listens to the queue for the records of its native window.
#pragma once

#include "render/RE_Window.h"
#include "ui/UI_Window.h"

#include <atomic>
#include <memory>
#include <string>

class NT_Window;

// The render window of an NT_Window. Its window procedure (on the input
// thread) runs the toolkit's part in front of the render library's: a
// paint becomes a REDRAW record, a new size a RESIZE record, a move a
// FOCUS_OFF record, each naming the native window; then the render
// library's procedure runs. It writes nothing of the feel: a move is kept
// here for the main thread to take.
class NT_RenderWindow : public RE_Window
{
public:
    NT_RenderWindow(RE_Server *server, const RE_WindowInfo &info);
    ~NT_RenderWindow() override;

    int windowProc(const SYS_InputEvent &e) override;

    // Set while the user moves or sizes the native window.
    void setMoving(int on) { myMoving = on ? 1 : 0; }
    int isMoving() const { return myMoving; }
    // The client position of the latest move the procedure saw (screen
    // pixels, y downward); 1 once per move.
    int takeMove(int *x, int *y);

private:
    std::atomic<int> myMoving{0};
    std::atomic<int> myMoved{0};
    std::atomic<int> myMoveX{0}, myMoveY{0};
    // The client rectangle the procedure saw last (input thread only).
    int mySeen[4] = {0, 0, -1, -1};
};

class NT_Window : public UI_Window
{
public:
    explicit NT_Window(const char *title = nullptr);
    // A window of the given description (title, visual type, style words).
    explicit NT_Window(const RE_WindowInfo &info);
    ~NT_Window() override;

    const char *className() const override { return "NT_Window"; }
    void handleEvent(UI_Event *event) override;
    void doOpen() override;
    void doClose() override;
    // A window drawn while it is not inside its own drawing bracket (a
    // window inside another window's feel tree) makes its own context
    // current for the drawing and gives the outer one back afterwards.
    void draw(RE_OGLRender *r, int x, int y) override;
    int drawsPlainly() const override;
    // Nested: the outermost call makes the window's context current, saves
    // the viewport and matrices and sets the window's 2D projection; the
    // outermost end restores them and the context that was current before.
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override;
    void endDrawing(RE_OGLRender *r) override;
    // The window's selection pass: the renderer picks in the square of
    // side pixels at (x, y) of the window, under the window's 2D
    // projection; endPick answers the hit count.
    int beginPick(RE_OGLRender *r, unsigned *buffer, int words, int x, int y,
                  int side) override;
    int endPick(RE_OGLRender *r, unsigned *buffer) override;
    void redrawNow() override;
    // Top-level windows take the native position (y turned upward against
    // the screen height) and size; child windows only the size.
    void updateFromNative() override;
    // An open window gets a new native window of the visual for the type;
    // the old one goes once the children hang on the new one.
    void setType(int type) override;
    void setTitle(const char *title) override;
    // Also the render window's second name.
    void setIconName(const char *name) override;
    void raise() override;
    void lower() override;
    // Keeps the window above ordinary windows, now and in every render
    // window it opens later: a window asked to stay on top before it has
    // opened (its opening is delivered later) stays on top once it opens.
    void setAlwaysOnTop(int on);
    const char *getTitle() const { return myTitle.c_str(); }
    RE_Window *getRenderWindow() const { return myWindow.get(); }
    // Makes this window's render window (none without one) the render
    // library's current window; forgetCurrent clears it when it is ours.
    void makeCurrent();
    int getNativePosition(int *x, int *y) override;
    void forgetCurrent();
    // A window that follows the pointer lets keys go where the pointer is;
    // one that does not latches them to the window that had them.
    static void setFollowPointer(int on);
    // The request of a feel inside the window (forwarded up to here).
    void setFollowPointer(int on, int unused) override;
    int isMoving() const override
    {
        return myWindow && myWindow->isMoving();
    }
    // Open main windows of this binding.
    static int getOpenMainCount();
    // 1 while some window is inside its drawing bracket (between the
    // outermost beginDrawing and its endDrawing): what runs then runs in
    // the middle of a draw, where no event may be handled.
    static int isDrawInProgress();
    // Raises every other top-level window that has its native window
    // open, in the order they opened, above this one: the program's
    // dialogs stay above a main window made anew (as windows owned by
    // their main window do).
    void raiseOthersAbove();

protected:
    void placeNative() override;
    int getNativeSize(int *w, int *h) override;
    void showCursor(RE_Cursor *c) override;

private:
    void closeNative();
    // The window this one is a child of (the top window of its feel
    // chain) and its render window; null for a top-level window.
    NT_Window *parentWindow();
    // The pixel origin inside the parent window, y upward.
    void originInParent(int *x, int *y);
    // The native top-left for the feel's pixel rectangle: against the
    // screen for a top-level window, against the parent window else.
    void nativeTopLeft(int *x, int *y);
    std::unique_ptr<NT_RenderWindow> makeRenderWindow(const RE_WindowInfo &i);
    void takeMove();

    std::unique_ptr<NT_RenderWindow> myWindow;
    RE_WindowInfo myInfo;
    std::string myTitle;
    int myDrawDepth;
    RE_Window *myOuterWindow;
    bool myCountedMain;
};

// The distance in pixels of a top-level feel's bottom edge from the bottom
// of the screen. A native window keeps its pixel y so (it is placed from it
// turned downward); other top-level feels keep the distance of their top
// edge from the top of the screen.
int NTwindowScreenBottom(UI_Feel *window);


// Forgets the binding's count of open main windows.
void NTresetWindowState();
