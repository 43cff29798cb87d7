// The interactive gadget of the toolkit and the node of every on-screen
// tree: a rectangle in UI units with a cached pixel copy, a look that draws
// it, a bound value, children that it lays out and draws, and the virtual
// operations through which a window routes input to it.
#pragma once

#include "input/UT_DropTarget.h"
#include "ui/UI_Object.h"

#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class RE_Cursor;
class RE_OGLRender;
class UI_Feel;
class UI_HitIndex;
class UI_Look;
struct UI_LookCover;
class UI_Value;
class UI_Window;
class UT_BoundingBox;

// Bits of a feel's flag word (UI_Flags); a look receives a copy before
// every draw.
enum UI_FeelFlag : uint32_t
{
    UI_FEEL_ENABLED = 0x1,
    UI_FEEL_OPEN = 0x2,
    UI_FEEL_ARMED = 0x4,
    UI_FEEL_OVERLAY = 0x10,
    UI_FEEL_FULL_OVERLAY = 0x20,
    UI_FEEL_PIXELS_VALID = 0x80,
    UI_FEEL_INSIDE = 0x100,
    UI_FEEL_MAIN_WINDOW = 0x200,
    UI_FEEL_KEEP_ASPECT = 0x400,
    UI_FEEL_PICK_MODE = 0x800,
    UI_FEEL_SAVE_BACKGROUND = 0x1000,
    UI_FEEL_PICK_NO_BUTTON = 0x2000,
    UI_FEEL_LOOK_PICKS = 0x4000,
    UI_FEEL_MODAL = 0x40000,
    UI_FEEL_IN_LAYOUT = 0x80000,
    UI_FEEL_LAYOUT_VALID = 0x100000,
    UI_FEEL_FOCUS_BOUNDARY = 0x200000,
    UI_FEEL_KEY_STOP = 0x400000,
    UI_FEEL_NATURAL_VALID = 0x800000,
    UI_FEEL_OVERRIDE = 0x1000000,
    UI_FEEL_WIDTH_FOLLOWS = 0x4000000,
    UI_FEEL_HEIGHT_FOLLOWS = 0x8000000,
    UI_FEEL_REDRAW_ON_CHANGE = 0x40000000,
    UI_FEEL_SWAP_ON_REDRAW = 0x80000000u
};
static_assert(UI_FEEL_OPEN == 0x2 && UI_FEEL_LAYOUT_VALID == 0x100000 &&
                  UI_FEEL_SWAP_ON_REDRAW == 0x80000000u,
              "feel flag bits keep their stored values");

// Layout codes of a container: 0 free, bit 0 vertical, bit 1 (without bit
// 0) horizontal, anything else stacked; the modifiers apply to all three.
enum UI_LayoutCode
{
    UI_LAYOUT_FREE = 0,
    UI_LAYOUT_VERTICAL = 0x1,
    UI_LAYOUT_HORIZONTAL = 0x2,
    UI_LAYOUT_STACK = 0x4,
    UI_LAYOUT_UNIFORM = 0x8,
    UI_LAYOUT_CENTER = 0x10,
    UI_LAYOUT_FAR = 0x20
};
static_assert(UI_LAYOUT_VERTICAL == 1 && UI_LAYOUT_UNIFORM == 8 &&
                  UI_LAYOUT_CENTER == 16 && UI_LAYOUT_FAR == 32,
              "layout codes keep their stored values");

// Kinds of UI_Feel::requestRedraw.
enum UI_RedrawKind
{
    UI_REDRAW_NOW = 0,
    UI_REDRAW_QUEUE_INPLACE = 1,
    UI_REDRAW_QUEUE = 2,
    UI_REDRAW_WINDOW = 3,
    UI_REDRAW_NOW_INPLACE = 4
};

// The pixels per UI unit the toolkit uses with a renderer: its own scale,
// never below 2 (a smaller or missing scale would collapse every gadget).
// Without a renderer (dialogs built before a display exists) the UI
// manager's off-screen screen answers (see UI_Manager::
// setOffscreenPixelsPerUnit); without a manager, the screen a manager
// starts with.
int UIpixelsPerUnit(const RE_OGLRender *r);
// The screen size in pixels: the renderer's, else the UI manager's
// off-screen size.
int UIscreenWidth(const RE_OGLRender *r);
int UIscreenHeight(const RE_OGLRender *r);
void UIresetFeelState();
// floor(v + 0.5) as a whole number of pixels.
int UIroundPixels(float v);

// One kind of data a drop target would take from a drag source, with the
// label a drop menu shows for it.
struct UI_DropChoice
{
    std::string kind;
    std::string label;
    void *data = nullptr;
};

// The drag-source half of a feel, its drag-and-drop interface: what the
// feel can provide to a drop site and its data, and the drag cursor while
// a drag it started runs (entered at the start, over while it moves, ended
// at the drop).
class UI_DragSource : public UT_DropTarget
{
public:
    explicit UI_DragSource(UI_Feel *feel) : myFeel(feel) {}
    ~UI_DragSource() override = default;

    // Whether the feel can provide data of the type (UI_Feel::canDrop).
    int canDrop(const char *type, void *data) override;
    virtual void *getDragData(const char *kind, int index);
    int hasDragKind(const char *kind) { return canDropType(kind); }
    void dragEnter() override;
    void dragOver(int accepted) override;
    void dragEnd() override;

    UI_Feel *getFeel() const { return myFeel; }
    // Drop position relative to the target window, stored by a drop site.
    int x = 0;
    int y = 0;

private:
    UI_Feel *myFeel;
};

class UI_Feel : public UI_Object
{
public:
    UI_Feel(UI_Look *look = nullptr, float width = -1, float height = -1,
            int layoutType = UI_LAYOUT_FREE, float margin = 0,
            float spacing = 0);
    ~UI_Feel() override;

    // --- events and values
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    const char *className() const override { return "UI_Feel"; }

    virtual float getAspectRatio() { return -1; }
    virtual void saveGeometry();
    virtual void scaleGeometry(float sx, float sy, float dx, float dy);
    virtual int getBounds(UT_BoundingBox &box);
    virtual void setStretch(int x, int y);
    virtual void setValue(UI_Value *v);
    virtual void getNaturalSize(RE_OGLRender *r, float *w, float *h);

    // --- tree
    // Refused (0) for null, for this feel and for any ancestor of it.
    virtual int appendChild(UI_Feel *c);
    virtual void moveChildToFirst(UI_Feel *c);
    virtual void moveChildToLast(UI_Feel *c);
    virtual int removeChild(UI_Feel *c);
    // For a child that floats over this feel at a place of its own and
    // takes no part in the layout (an open menu, a help popup): attached
    // and detached as above, but the layout state of this feel's ancestors
    // stays as it was, so that showing or taking it away starts no layout
    // of the whole window (a layout takes open menus down).
    int appendFloatingChild(UI_Feel *c);
    int removeFloatingChild(UI_Feel *c);
    virtual int replaceChild(UI_Feel *old, UI_Feel *replacement,
                             int keepGeometry);
    int getChildCount() const { return getDependentCount(); }
    UI_Feel *getChild(int i) const
    {
        return static_cast<UI_Feel *>(getDependent(i));
    }
    UI_Feel *getParentFeel() const
    {
        return static_cast<UI_Feel *>(getParent());
    }
    UI_Feel *getTop();
    // The window that holds this feel (the nearest ancestor with a native
    // window, or null), and the feel's rectangle (x, y, width, height) in
    // that window's pixels.
    UI_Window *getWindowRect(int rect[4]);

    // --- geometry and layout
    virtual void setPosition(float x, float y);
    virtual void setSize(float w, float h);
    virtual void layout(RE_OGLRender *r);
    virtual void defaultSize(RE_OGLRender *r);
    virtual void relayout(int arg = 0);
    virtual void valueChanged(int data);
    virtual void setOpen(int open);
    virtual void requestRedraw(int kind, int ignored = 1);
    virtual void requestDelete(int now);

    // --- input routing
    virtual UI_Feel *findFeelAt(UI_Event *event);
    // 1 when findFeelAt may answer for a point outside the feel's own
    // pixel rectangle (windows, feels whose children stray outside them):
    // the container's index of children under the pointer then asks it
    // wherever the pointer is.
    virtual int hitsOutsideRect() const { return isWindow(); }
    virtual UI_Feel *findFeelInWindow(UI_Event *event);
    // The feel under the pointer for menu tracking, the event's position
    // in the pixels of the feel's window: the first child that answers,
    // else this feel; null when it is closed, disabled or not under the
    // pointer. Menu buttons and button strips answer for their menus.
    virtual UI_Feel *findMenuFeelAt(UI_Event *event);
    // 1 when a position in the window's pixels lies inside the feel.
    int containsWindowPoint(const UI_Event *event);
    virtual void beginLocate(UI_Event *event);
    virtual void locate(UI_Event *) {}
    virtual void endLocate(UI_Event *event);
    virtual void beginPress(UI_Event *event);
    virtual void dragMoved(UI_Event *) {}
    virtual void dragLeft(UI_Event *event);
    virtual void dragEntered(UI_Event *event);
    virtual void loseFocus(UI_Event *event);
    virtual int dropAccept(UI_DragSource *, const char *) { return 0; }
    // A drag of this feel's drag part starts, moves or drops at the
    // event's position (relative to the feel's window): the position goes
    // to screen coordinates and the UI manager asks the drop sites.
    // Answers whether a site took it.
    int dragDropStart(UI_Event *event) { return dispatchDrag(event, 0); }
    int dragDropMove(UI_Event *event) { return dispatchDrag(event, 1); }
    int dragDropEnd(UI_Event *event) { return dispatchDrag(event, 2); }
    // Adds the kinds the feel would take from the source.
    virtual void dropChoices(UI_DragSource *, std::vector<UI_DropChoice> &) {}
    // What the feel's drag part offers of a kind (its data items 0, 1, …),
    // null when nothing: a drop target asks it through the drag part.
    virtual void *getDragData(const char *, int) { return nullptr; }
    // Whether the feel's drag part can provide data of the type, without
    // making it: here, whether it offers a first item.
    virtual int canDrop(const char *type, void *)
    {
        return getDragData(type, 0) != nullptr;
    }
    virtual int dropTest(UI_DragSource *source)
    {
        return source == &myDragSource ? -1 : 0;
    }

    // --- focus, keys and cursors (forward to the parent; windows answer)
    virtual void setFocus(UI_Feel *f, int on);
    virtual void focusGained() {}
    virtual void focusMoved(UI_Feel *) {}
    virtual UI_Feel *getFocus();
    virtual void setKeyboardFocus(UI_Feel *f, int on);
    virtual void keyboardFocusGained() {}
    virtual void keyboardFocusLost(UI_Feel *) {}
    virtual UI_Feel *getKeyboardFocus();
    virtual void setEnteredFeel(UI_Feel *f);
    virtual UI_Feel *getEnteredFeel();
    virtual void keyPressed(UI_Event *event);
    virtual void forwardToOwner(UI_Event *event);
    virtual void setUpDownInterest(void *word, int a, int b);
    virtual void setFollowPointer(int a, int b);
    virtual void pushCursor(RE_Cursor *c);
    virtual void setCursor(RE_Cursor *c);
    virtual void popCursor();
    virtual void pushContext();
    virtual void popContext();
    virtual int beginDrawing(RE_OGLRender *r, int *x, int *y);
    virtual void endDrawing(RE_OGLRender *r);
    virtual int acceptsKeyboardFocus() { return 0; }
    virtual UI_NativeWindow getNativeWindow() const { return 0; }

    // --- drawing and picking
    virtual void draw(RE_OGLRender *r, int x, int y);
    virtual void drawChildren(RE_OGLRender *r, int x, int y);
    // 1 when draw renders the look over the feel's pixel rectangle and
    // then the children, as UI_Feel::draw does: what such a feel's look
    // fills opaquely hides its parent's background there. A class with a
    // draw or drawChildren of its own answers 0 unless it says otherwise.
    virtual int drawsPlainly() const;
    // 1 when draw renders the look over the feel's pixel rectangle before
    // anything else of the feel (its children may be drawn otherwise):
    // what the look fills opaquely hides its parent's background there,
    // though the feel's own children are not looked into. Plain feels do.
    virtual int drawsLookFirst() const { return drawsPlainly(); }
    // What a feel draws over its children once they are drawn (a frame
    // that gadgets reaching its edge must not hide); nothing by default.
    // A feel drawn alone has this redone by its ancestors.
    virtual void drawOverChildren(RE_OGLRender *, int, int) {}
    // Within a draw, keeps this feel's drawOverChildren at (x, y) for the
    // end of the outermost draw and answers 1; outside one answers 0 (the
    // caller draws at once).
    int holdDrawOver(int x, int y);
    // Pick names are handed out from a running counter in drawing order, so
    // every feel of one pick pass has its own name.
    virtual void drawForPick(RE_OGLRender *r, int x, int y, unsigned &name,
                             const UI_DeviceState *state);
    virtual void drawChildrenForPick(RE_OGLRender *r, int x, int y,
                                     unsigned &name,
                                     const UI_DeviceState *state);
    virtual UI_Feel *feelForPickName(unsigned name, unsigned &counter);
    // A pick pass with a square of side s around the pointer; answers 0
    // when nobody takes it.
    virtual int beginPick(RE_OGLRender *r, unsigned *buffer, int words,
                          int x, int y, int side);
    // The hit count of the pass (negative: the buffer overflowed).
    virtual int endPick(RE_OGLRender *r, unsigned *buffer);
    virtual void doOpen();
    virtual void doClose();
    virtual void redrawNow();
    virtual void redrawInPlace();
    virtual void clearPendingRedraws();
    virtual UI_Feel *pickFeel(const UI_DeviceState *state);
    // Deletes the subtree, children from the last to the first, then this.
    virtual void destroy();
    // Whether destroy() takes the children given to this feel with it. A
    // gadget whose only children are its own parts (members it deletes
    // itself, destroying nothing else) answers no: whoever would give it a
    // child keeps that child instead, or it would outlive its parent.
    virtual bool takesChildren() const { return true; }

    static void drawChild(RE_OGLRender *r, int x, int y, UI_Feel *child);
    // After this feel was drawn alone at (x, y): its ancestors draw what
    // they draw over their children again.
    void drawAncestorsOver(RE_OGLRender *r, int x, int y);

    // --- plain setters and getters
    void setLook(UI_Look *look);
    UI_Look *getLook() const { return myLook; }
    UI_Value *getValue() const { return myValue; }
    // The feel watches its key value as it watches its value, so that a key
    // value destroyed first is forgotten and never reached again.
    void setKeyValue(UI_Value *v);
    UI_Value *getKeyValue() const { return myKeyValue; }
    void setMargins(float margin, float spacing);
    float getMargin() const { return myMargin; }
    float getSpacing() const { return mySpacing; }
    void setLayoutType(int code) { myLayoutType = code; }
    int getLayoutType() const { return myLayoutType; }
    void setPerLine(int n) { myPerLine = n < 0 ? 0 : n; }
    int getPerLine() const { return myPerLine; }
    int getStretchX() const { return myStretchX; }
    int getStretchY() const { return myStretchY; }
    // The size a dialog description asked for: a feel that stretches
    // measures its natural size from this instead of from nothing, so
    // that stretching only ever adds to the size it was given.
    void setLeastSize(float w, float h)
    {
        myLeastW = w > 0 ? w : 0;
        myLeastH = h > 0 ? h : 0;
    }
    float getLeastWidth() const { return myLeastW; }
    float getLeastHeight() const { return myLeastH; }
    void setPickSize(int s) { myPickSize = s; }
    int getPickSize() const { return myPickSize; }
    void setPerfName(const char *name) { myPerfName = name ? name : ""; }

    void enable(int on);
    void setOverlay(int on) { setTreeFlag(UI_FEEL_OVERLAY, on); }
    void setFullOverlay(int on) { setTreeFlag(UI_FEEL_FULL_OVERLAY, on); }
    void setPickMode(int on) { setTreeFlag(UI_FEEL_PICK_MODE, on); }
    void setKeepAspect(int on) { setTreeFlag(UI_FEEL_KEEP_ASPECT, on); }
    void setSwapOnRedraw(int on) { setTreeFlag(UI_FEEL_SWAP_ON_REDRAW, on); }
    void setOverride(int on) { myFlags.set(UI_FEEL_OVERRIDE, on); }
    void setKeyCapture(int on);

    UI_Flags &flags() { return myFlags; }
    const UI_Flags &flags() const { return myFlags; }
    int isOpen() const { return myFlags.isSet(UI_FEEL_OPEN); }
    int isEnabled() const { return myFlags.isSet(UI_FEEL_ENABLED); }

    float getUnitX() const { return myX; }
    float getUnitY() const { return myY; }
    float getUnitWidth() const { return myWidth; }
    float getUnitHeight() const { return myHeight; }
    int getX();
    int getY();
    int getWidth();
    int getHeight();
    void updatePixelRect();
    void setUnitsFromPixels();
    // Sets the pixel rectangle directly (windows, after the platform moved
    // or resized them) and marks it valid.
    void setPixelRect(int x, int y, int w, int h);

    void globalToLocal(int *x, int *y, int throughWindow);
    // A position in the pixels of the feel's window into this feel's own.
    void windowToLocal(int &x, int &y);
    void localToGlobal(int *x, int *y, int throughWindow);
    UI_Feel *findNextFocus(UI_Feel *after, int direction);
    UI_Feel *findNextOfClass(const char *name, UI_Feel *after, int direction);

    // --- layout helpers
    void setLayoutValid(int valid);
    void resizeToContent();
    void clearSavedGeometry();
    int hasSavedGeometry() const { return mySaved != nullptr; }
    // Moves the saved (unscaled) place up or down, for a feel that its
    // owner moves within a scaled parent; nothing without a saved place.
    void setSavedY(float y)
    {
        if (mySaved)
            mySaved->y = y;
    }
    int getNaturalPixelWidth() const { return myNaturalW; }
    int getNaturalPixelHeight() const { return myNaturalH; }

    UI_DragSource &dragSource() { return myDragSource; }

protected:
    // The feel's own layout step by its layout code.
    void layoutVertical(RE_OGLRender *r);
    void layoutHorizontal(RE_OGLRender *r);
    void layoutStacked(RE_OGLRender *r);
    void layoutFree(RE_OGLRender *r);
    void invalidateUpward(uint32_t selfBits, uint32_t ancestorBits);
    // The pixel rectangle is made again from the units when next asked.
    void invalidatePixels();
    // Sets or clears the open bit; a change counts as a change of the tree
    // (what is open decides what a window draws).
    void setOpenFlag(int open);
    // The first child (in child order) under a point given in this feel's
    // own pixels, as its findFeelAt answers; many children are looked up
    // through an index of their rectangles.
    UI_Feel *findChildAt(UI_Event *event);
    int dispatchDrag(UI_Event *event, int mode);
    void setTreeFlag(uint32_t bit, int on);
    void clearNaturalIfNeeded();
    // Records the feel's current size in pixels as its natural size, unless
    // one is recorded and the current size is at least as large both ways.
    void refreshRecordedSize(RE_OGLRender *r);
    int stretches() const { return myStretchX || myStretchY; }
    void clearFocusFor(UI_Feel *c);
    int isWindow() const { return getNativeWindow() != 0; }
    void restoreBackAfterSwap(RE_OGLRender *r);
    // 1 when the window this feel is drawn in has a redraw of its whole
    // self waiting in the queue: that redraw draws the feel as it is then.
    int windowRedrawQueued();
    // While the queue defers drawing (UI_Queue::defersDrawing), a feel
    // inside an open window gives its rectangle to the window's damage
    // instead of being drawn alone; 1 when it did.
    int deferToWindow();
    // Children lying wholly outside this rectangle (x1, y1, x2, y2
    // inclusive, in the drawing's pixels) are not drawn; null: all are.
    // A window drawing its damage sets it around each pass.
    static void setDrawClip(const int *rect);
    // The rectangle set, in rect; 0 when none is.
    static int getDrawClip(int rect[4]);

    UI_Flags myFlags;

private:
    struct SavedGeometry
    {
        float x, y, w, h;
    };
    UI_Feel *findChildFocus(UI_Feel *after, int direction,
                            const char *className);
    UI_Feel *pickName(unsigned name, unsigned &counter);

    float myX, myY, myWidth, myHeight;
    UI_Look *myLook;
    UI_Value *myValue;
    UI_Value *myKeyValue;
    float myMargin, mySpacing;
    int myLayoutType;
    uint8_t myStretchX, myStretchY;
    // Adds to cover what the looks of the descendants drawn after this
    // feel's look fill opaquely within own (this feel drawn at x, y).
    void gatherCover(int x, int y, const int own[4], UI_LookCover &cover,
                     int depth);
    int myPixelX, myPixelY, myPixelW, myPixelH;
    int myNaturalW, myNaturalH;
    float myLeastW = 0, myLeastH = 0;
    int myPerLine;
    int myPickSize;
    std::string myPerfName;
    std::unique_ptr<SavedGeometry> mySaved;
    std::unique_ptr<UI_HitIndex> myHitIndex;
    UI_DragSource myDragSource;
};
