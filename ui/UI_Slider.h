// The one-dimensional slider: a track drawn by the feel's look and a thumb
// drawn by a second look, moved with the pointer along the width or the
// height. It edits the float of the bound value between a minimum and a
// maximum (optionally on a logarithmic scale) and rounds what it writes to
// what one pixel of travel can show.
#pragma once

#include "ui/UI_Event.h"
#include "ui/UI_HelpFeel.h"

#include <stdint.h>

// The pointer entered (inside 1) or left a gadget with a track and a
// thumb: the pointer-inside bit follows, and the part that highlights is
// redrawn (the whole gadget when its track look does, else only the thumb,
// marked with the gadget's thumb-only bit).
void UIthumbPointerInside(UI_Feel *f, UI_Flags &flags, UI_Look *thumb,
                          uint32_t thumbOnly, int inside);

// The pointer protocol of the gadgets that drag a thumb (the slider and the
// pad): a press arms the gadget and puts the thumb under the pointer, a
// drag moves it with the pointer, and losing the focus (the release)
// disarms it, writes the value once more and gives the focus back. The
// gadget G moves its thumb with moveThumb(event, jump), answering whether
// to redraw and write, and writes its value with publishThumb(reason,
// event), reason 3 press, 2 drag, 1 release.
struct UI_ThumbDrag
{
    template <class G> static void press(G &g, UI_Event *event)
    {
        g.myFlags.set(UI_FEEL_INSIDE, 0);
        g.myFlags.set(UI_FEEL_ARMED, 1);
        if (g.moveThumb(event, 1))
        {
            g.publishThumb(3, event);
            g.requestRedraw(UI_REDRAW_NOW, 1);
        }
    }

    template <class G> static void drag(G &g, UI_Event *event)
    {
        if (g.moveThumb(event, 0))
        {
            g.publishThumb(2, event);
            g.requestRedraw(UI_REDRAW_NOW, 1);
        }
    }

    template <class G> static void release(G &g, UI_Event *event)
    {
        g.myFlags.set(UI_FEEL_ARMED, 0);
        g.myFlags.set(UI_FEEL_INSIDE, 1);
        if (event->type == UI_BUTTON)
            g.moveThumb(event, 0);
        g.publishThumb(1, event);
        g.requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        if (g.getFocus() == &g)
            g.setFocus(&g, 0);
    }
};

class UI_Slider : public UI_HelpFeel
{
    friend struct UI_ThumbDrag;

public:
    // Transform between slider space and the value.
    typedef float (*Transform)(void *data, float v);

    UI_Slider(UI_Look *look, float width, float height, bool horizontal);
    ~UI_Slider() override;

    const char *className() const override { return "UI_Slider"; }
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void scaleGeometry(float sx, float sy, float dx, float dy) override;
    void setSize(float w, float h) override;
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *) override {}
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void doOpen() override;
    void doClose() override;

    void setRange(float lo, float hi);
    void setRangeValue(UI_Value *v);
    void setLogScale(int on);
    // A mapping of the owner's between values and slider positions
    // (toValue after a drag, fromValue before drawing); nulls for none.
    void setTransform(Transform toValue, Transform fromValue, void *data);
    void setThumbSize(float fraction);
    void setThumbSizeValue(UI_Value *v);
    void setThumbBreadth(float fraction) { myThumbBreadth = fraction; }
    void setEndMargin(float units);
    // The rounding scale for a span and a travel in pixels.
    static float getPrecision(float lo, float hi, int16_t pixels);

    float getMinimum() const { return myMinimum; }
    float getMaximum() const { return myMaximum; }
    float getPosition() const { return myPosition; }
    float getThumbSize() const { return myThumbFraction; }
    int getEndMargin() const { return myEndMargin; }
    // Thumb length and travel in pixels from the current size.
    int getTrackLength();
    int getThumbLength();
    int getTravel();

    UI_Look *thumbLook = nullptr; // set by the owner, not owned
    int dragMode = 0;             // 0 absolute, 1 fine

private:
    // The pointer entered or left: the highlighted part is redrawn.
    void pointerInside(int inside);
    void rangeChanged(UI_Event *event);
    void applyRange(float lo, float hi);
    void storePosition();
    float positionFromValue();
    // Moves the position to the pointer; answers whether it moved.
    int moveThumb(UI_Event *event, int isPress);
    // Writes the value from the position (reason 3 press, 2 drag, 1
    // release); answers whether it wrote.
    int publishThumb(int reason, UI_Event *event);

    float myMinimum = 0;
    float myMaximum = 1;
    bool myHorizontal;
    UI_Value *myThumbSizeValue = nullptr;
    UI_Value *myRangeValue = nullptr;
    Transform myToValue = nullptr;
    Transform myFromValue = nullptr;
    void *myTransformData = nullptr;
    float myPosition = 0;
    float myLastPointer = 0;
    float myReferencePosition = 0;
    int16_t myEndMargin = 2;
    float myThumbFraction = 0.05f;
    float myThumbBreadth = 1.0f;
};
