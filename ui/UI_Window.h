// The top of a feel tree that owns a native window: routes the input
// records the queue gives it to the feel under the pointer, the feel that
// holds the pointer grab or the feel with the keyboard focus; keeps a
// cursor stack, its placement and its open state. The platform binding
// supplies the native window through the virtual operations at the end.
#pragma once

#include "ui/UI_Feel.h"

#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class RE_Cursor;

class UI_DragSource;

// A place that takes drags: asked by the UI manager with the drag source,
// the screen position (pixels, y upward) and whether to perform the drop.
class UI_DropSite
{
public:
    virtual ~UI_DropSite() = default;
    virtual int takeDrag(UI_DragSource *source, int x, int y,
                         int perform) = 0;
};

// Forgets the count of open main windows.
void UIresetWindowState();

// Window flag bits.
enum UI_WindowFlag : uint16_t
{
    UI_WINDOW_Y_UP = 0x4,
    UI_WINDOW_PLACEMENT_PENDING = 0x8,
    UI_WINDOW_REDRAW_OWED = 0x10,
    UI_WINDOW_LINE_SMOOTHING = 0x20
};

// A feel asks for locate calls while it holds the grab.
const uint32_t UI_FEEL_GRAB_HOVER = 0x2000000;
// A grab feel that hears drags only through its own lookups.
const uint32_t UI_FEEL_GRAB_LOOKUP = 0x10000;
// A window asked to open while open makes its native window anew instead
// of raising it.
const uint32_t UI_FEEL_REOPEN_NATIVE = 0x20000;
// The window type drawn into the overlay planes.
const int UI_WINDOW_OVERLAY_TYPE = 4;

class UI_Window : public UI_Feel
{
public:
    UI_Window();
    ~UI_Window() override;

    const char *className() const override { return "UI_Window"; }
    int drawsPlainly() const override;
    void handleEvent(UI_Event *event) override;
    int interestingEvent(int type, const UI_DeviceState *state) override;
    void objectDeleted(UI_Object *gone) override;

    void doOpen() override;
    void doClose() override;
    void setOpen(int open) override;
    // The native window's size (pixels) when the desktop gave it and the
    // window has asked for none since (the user resized it); 0 when the
    // size is one the window asked for.
    int getDesktopSize(int *w, int *h);
    void valueChanged(int data) override;
    void setPosition(float x, float y) override;
    // Before the native window exists the smallest size given is kept as
    // the window's minimum size. Once it exists, a size given during a
    // layout keeps a top-level window's top edge, as a desktop window's.
    void setSize(float w, float h) override;
    // A window with a layout type and a native window first takes the
    // native placement and forgets its size, so that its children size it.
    void layout(RE_OGLRender *r) override;
    void setUpDownInterest(void *word, int on, int unused) override;
    UI_Feel *findFeelAt(UI_Event *event) override;

    void setFocus(UI_Feel *f, int on) override;
    UI_Feel *getFocus() override { return myGrab; }
    void setKeyboardFocus(UI_Feel *f, int on) override;
    UI_Feel *getKeyboardFocus() override { return myKeyFocus; }
    void setEnteredFeel(UI_Feel *f) override { myEntered = f; }
    UI_Feel *getEnteredFeel() override { return myEntered; }
    void forwardToOwner(UI_Event *event) override;
    void pushCursor(RE_Cursor *c) override;
    void setCursor(RE_Cursor *c) override;
    void popCursor() override;
    UI_NativeWindow getNativeWindow() const override { return myNative; }

    virtual void pointerFeelChanged(UI_Feel *f, UI_Event *event);
    // Takes the native window's placement into the pixel rectangle.
    virtual void updateFromNative() {}
    virtual int getType() const { return myType; }
    virtual void setType(int type) { myType = type; }
    void setEventOwner(UI_Object *o) { myOwner = o; }
    // Where the native window's client area is, in pixels from the
    // screen's top left (in its parent for a window inside another), the
    // frame left out; 0 when there is no native window to ask.
    virtual int getNativePosition(int * /*x*/, int * /*y*/) { return 0; }
    UI_Object *getEventOwner() const { return myOwner; }
    virtual void setTitle(const char *) {}
    virtual void raise() {}
    virtual void lower() {}
    // The user is moving or sizing the native window: no placement is
    // asked for meanwhile.
    virtual int isMoving() const { return 0; }
    // Smooth lines in the window's drawing (window flag 0x20).
    void setLineSmoothing(int on);
    int getLineSmoothing() const
    {
        return (myWindowFlags & UI_WINDOW_LINE_SMOOTHING) != 0;
    }
    // The smallest size given before the native window existed, in UI
    // units; -1 when none was.
    float getMinimumWidth() const { return myMinW; }
    float getMinimumHeight() const { return myMinH; }
    // The window's second name, shown where the platform shows an icon's.
    virtual void setIconName(const char *name) { myIconName = name ? name : ""; }
    const char *getIconName() const { return myIconName.c_str(); }
    // A look a dialog gave the window; the window does not draw with it.
    void setOptionLook(UI_Look *look) { myOptionLook = look; }
    UI_Look *getOptionLook() const { return myOptionLook; }

    int getCursorDepth() const { return myCursorDepth; }
    RE_Cursor *getCursorAt(int depth) const;
    uint16_t getWindowFlags() const { return myWindowFlags; }
    void setWindowFlag(uint16_t bit, int on);
    UI_Feel *getPressedFeel() const { return myPressed; }
    static int getOpenMainCount();
    // The window's drop site: no unless the window is open and the screen
    // position lies inside it; else the innermost feel under it (or an
    // ancestor, still under it) whose dropTest answers 1 is the target.
    int takeDrag(UI_DragSource *source, int x, int y, int perform);

    // Damage: a feel of this window that asks to be drawn alone while the
    // queue delivers records gives its rectangle (window pixels) here
    // instead, and one record drawn after them draws every damaged
    // rectangle at once: the window's tree scissored to each rectangle
    // (children outside it skipped), copied to the front buffer when the
    // window draws into both. Many rectangles, a layout or a placement
    // still to be done make it a whole redraw; a whole redraw waiting in
    // the queue takes the damage with it.
    void addDamage(int x, int y, int w, int h);
    // Damaged rectangles: x1, y1, x2, y2 inclusive, window pixels.
    struct DamageRect
    {
        int x1, y1, x2, y2;
    };
    // Many rectangles at once (the feels a rebuild moved, added or took
    // away): those that overlap or touch are merged first, so that one
    // changed row of many gadgets is one record, not one per gadget; when
    // they cover three quarters of the window or more it is drawn whole.
    void addDamage(std::vector<DamageRect> rects);
    // While held, the rectangles feels give are dropped: the owner of a
    // tree being rebuilt draws what changed by the rectangles it adds
    // itself, and the new feels' first requests would each draw again.
    void setDamageHeld(int held) { myDamageHeld = held != 0; }
    int isDamageHeld() const { return myDamageHeld; }
    int getDamageCount() const { return int(myDamage.size()); }
    // The window's pixels drawn so far, a whole redraw counting all of
    // them and a damage pass its rectangles; and the rectangles of the
    // latest damage pass.
    long long getDrawnPixels() const { return myDrawnPixels; }
    const std::vector<DamageRect> &getLastDamageDrawn() const
    {
        return myLastDamage;
    }
    void draw(RE_OGLRender *r, int x, int y) override;
    // The most rectangles drawn one by one; more are drawn as their
    // bounding box.
    static const int theMaxDamageRects = 8;
    // The most damage records before the window is drawn whole instead.
    static const int theMaxDamageFeels = 64;

protected:
    // Whether input records have their y turned upward (window flag 4).
    void setYUp(bool on)
    {
        myWindowFlags = on ? (myWindowFlags | UI_WINDOW_Y_UP) : (myWindowFlags & ~UI_WINDOW_Y_UP);
    }
    // Places the native window now; the binding replaces it.
    virtual void placeNative() {}
    // Shows a cursor in the native window (null: the class cursor).
    virtual void showCursor(RE_Cursor *) {}
    // Places the native window from the event loop: one pending request
    // however often the window moves.
    void requestPlacement();
    void setNative(UI_NativeWindow w)
    {
        if (w != myNative)
            treeChanged();
        myNative = w;
    }
    // The binding notes each size (pixels) it asks of the native window.
    // A RESIZE record of one of these sizes that arrives while a
    // placement is pending is the echo of our own request and is left
    // alone; any other size is the desktop's and is taken.
    void noteNativeSizeAsked(int w, int h);
    // The native window's size now (pixels); 0 when there is none to ask.
    virtual int getNativeSize(int * /*w*/, int * /*h*/) { return 0; }
    void releasePointer();
    // The top window of the feel chain above this one (the window a
    // nested window opens in); null for a top-level window.
    UI_Window *topWindow();
    // The windows opened inside this one's feel tree.
    const std::vector<UI_Window *> &getChildWindows() const
    {
        return myChildWindows;
    }

private:
    void placementDue(UI_Event *);
    int isNativeSizeAsked(int w, int h) const;
    // A top-level window whose top edge (pixels, y upward) is no longer at
    // top moves to put it back there; 1 when it moved. Pixel y counts up
    // from the window's bottom edge, so a new height with the bottom edge
    // kept would move the top with the window's first rows, and the place
    // would depend on whether the server's echo of the size before (which
    // gives the native top edge back) came first.
    int keepTopEdge(int top);
    // The desktop sized the native window after the latest size asked of
    // it, and the window still asks that size.
    int isNativeSizedByDesktop();
    // Takes a size the desktop gave the native window while a placement
    // is pending, so that the placement keeps it.
    void adoptNativeSize();
    // Takes away the help popup when it shows over a feel of this window.
    void cancelHelpWithin();
    void recordDamage(int x, int y, int w, int h);
    // The record that draws the damage.
    void damageDue(UI_Event *);
    UI_Feel *lookUp(UI_Event *event);
    void handleButton(UI_Event *event);
    void handleMotion(UI_Event *event);
    void handleKey(UI_Event *event);
    void announceOpen(int open);

    static const int theCursorSlots = 64;
    RE_Cursor *myCursors[theCursorSlots];
    int myCursorDepth;
    std::vector<UI_Window *> myChildWindows;
    UI_NativeWindow myNative;
    UI_Event myLastEvent;
    UI_Feel *myEntered;
    UI_Feel *myPointer;
    UI_Feel *myPressed;
    UI_Feel *myGrab;
    UI_Feel *myKeyFocus;
    UI_Object *myOwner;
    std::unique_ptr<UI_DropSite> myDropSite;
    std::string myIconName;
    float myMinW = -1;
    float myMinH = -1;
    UI_Look *myOptionLook = nullptr;
    std::vector<DamageRect> myDamage;
    std::vector<DamageRect> myLastDamage;
    // The open feels lying partly outside their parent (an open menu below
    // its button), at their drawing positions from the window's origin
    // (myStraysX, myStraysY): a damage pass draws them again on top. Found
    // by a walk over the whole tree, kept while the tree stamp holds.
    struct DamageStray
    {
        UI_Feel *feel;
        int x, y;
    };
    std::vector<DamageStray> myStrays;
    uint64_t myStraysStamp = 0;
    bool myStraysValid = false;
    int myStraysX = 0, myStraysY = 0;
    const std::vector<DamageStray> &strays(int x, int y);
    long long myDrawnPixels = 0;
    // Set while a damage pass draws: its rectangles are counted by it.
    bool myDrawingDamage = false;
    bool myDamageHeld = false;
    bool myDamageWhole = false;
    // The latest sizes asked of the native window whose echoes may still
    // be on their way, oldest overwritten first.
    struct AskedSize
    {
        int w, h;
    };
    static constexpr int theAskedSizes = 4;
    AskedSize myAsked[theAskedSizes] = {};
    int myAskedCount = 0;
    int myAskedNext = 0;
    // The desktop's size the window took while a placement was pending
    // (the asked sizes then hold it too); none once the window asks again.
    AskedSize myDesktopSize = {};
    bool myDamageQueued = false;
    int myType;
    uint16_t myWindowFlags;
    bool myCountedMain;
};
