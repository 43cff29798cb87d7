// The rubber-band rectangle a user drags out with the mouse over another
// gadget: an outline from the point where the button went down to the
// pointer, optionally held to a fixed height-over-width ratio, reported on
// the release as four integers (one corner, then the opposite one, in the
// box's own pixels, unsorted) through the box value.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <memory>
#include <stdint.h>

class UI_PickBox;
class UT_Color;

class SI_DragBox : public UI_Feel
{
public:
    // A ratio of exactly 0 means none (stored as -1), like a negative one.
    explicit SI_DragBox(float aspectRatio);
    SI_DragBox(const UT_Color &colour, float aspectRatio);
    SI_DragBox(const UT_Color &colour, const UT_Color &background,
               float aspectRatio);
    ~SI_DragBox() override;

    const char *className() const override { return "SI_DragBox"; }
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void doClose() override;

    // Holds the box after each release; owners add an interest on it.
    UI_Value &getBoxValue() { return myBox; }
    float getBoxRatio() const { return myRatio; }
    int isDragging() const { return myFlags.isSet(UI_FEEL_ARMED); }

private:
    void init(float aspectRatio);
    // Moves the end point to the event's pointer (held to the ratio);
    // answers 0 when it lies on the start point.
    int track(const UI_Event *event);

    UI_Value myBox;
    std::unique_ptr<UI_PickBox> myOutline;
    float myRatio = -1;
    int16_t myStartX = 0, myStartY = 0, myEndX = 0, myEndY = 0;
    uint8_t myCentred = 0;
};
