// A container that shows a window onto content larger than itself: the
// children are laid out at their natural size, the region keeps its own
// size, clips its drawing to its inner area, opens only the children that
// show, and moves the children when one of its two scroll values changes.
// It sets the values' steps, pages and knob sizes from the content.
#pragma once

#include "ui/UI_Feel.h"

#include <climits>

class UI_ScrollValue;

// A deferred update of the scroll values waits in the queue.
const uint32_t UI_FEEL_SCROLL_UPDATE_PENDING = 0x8;

class UI_ScrollRegion : public UI_Feel
{
public:
    // The smallest child size while there is no child. Child pixel sizes
    // are kept in full ints, not 16 bits: a child taller than 65535 pixels
    // would otherwise wrap to a small line step.
    static constexpr int theUnsetSize = INT_MAX;

    UI_ScrollRegion(float width = -1, float height = -1,
                    int layoutType = UI_LAYOUT_VERTICAL);
    ~UI_ScrollRegion() override;

    const char *className() const override { return "UI_ScrollRegion"; }

    void setHValue(UI_ScrollValue *v);
    void setVValue(UI_ScrollValue *v);
    UI_ScrollValue *getHValue() const { return myH; }
    UI_ScrollValue *getVValue() const { return myV; }
    float getHOffset() const;
    float getVOffset() const;
    // Moves every child by (dx, dy) UI units.
    virtual void scrollBy(float dx, float dy);
    void scrollByFraction(float fx, float fy);

    float getContentWidth() const { return myContentW; }
    float getContentHeight() const { return myContentH; }
    float getHFraction() const { return myHFraction; }
    float getVFraction() const { return myVFraction; }
    int getMinChildWidth() const { return myMinChildW; }
    int getMinChildHeight() const { return myMinChildH; }

    void setValue(UI_Value *v) override;
    void valueChanged(int reason) override;
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    int removeChild(UI_Feel *c) override;
    void layout(RE_OGLRender *r) override;
    void doOpen() override;
    void draw(RE_OGLRender *r, int x, int y) override;
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override;
    void endDrawing(RE_OGLRender *r) override;

    // Sets the values' steps, pages and knobs from the content and view.
    void updateScrollBars();
    // Opens the children that show in the inner area, closes the others.
    void updateVisibility();

private:
    void applyAxis(int horizontal, int reason);
    void deferredUpdate(UI_Event *event);
    void setSizeQuietly(float w, float h);
    void reseatChildren();
    int marginPixels();

    UI_ScrollValue *myH;
    UI_ScrollValue *myV;
    float myContentW, myContentH;
    float myHFraction, myVFraction;
    int myMinChildW, myMinChildH;
};
