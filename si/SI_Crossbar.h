// A patch bay around two child panels, inputs first and outputs second
// (typically button strips whose value is the index pressed). Pressing an
// input and then an output, or an output and then an input, connects the
// output to that input. The connection map is the gadget's value: an
// integer array, one entry per output, holding the index of its input.
// Connections are drawn as lines from input pins to output pins, and while
// one end is chosen a rubber band follows the pointer.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <stdint.h>
#include <vector>

// Feel flag bit: a rubber band is on the screen.
enum SI_CrossbarFlag : uint32_t
{
    SI_CROSSBAR_BAND_SHOWN = 0x100
};

// What the next draw does.
enum SI_CrossbarDraw
{
    SI_CROSSBAR_DRAW_ALL = 0,
    SI_CROSSBAR_DRAW_BAND = 1,
    SI_CROSSBAR_ERASE_BAND = 2
};

class SI_Crossbar : public UI_Feel
{
public:
    SI_Crossbar();
    ~SI_Crossbar() override;

    const char *className() const override { return "SI_Crossbar"; }
    void layout(RE_OGLRender *r) override;
    void valueChanged(int data) override;
    UI_Feel *findFeelAt(UI_Event *event) override;
    // The pointer is followed wherever the container's hit test asks its
    // children, also beside the gadget (where the band is erased): a
    // container's index of the children under the pointer asks this one
    // at every point.
    int hitsOutsideRect() const override { return 1; }
    void beginPress(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    // A panel that leaves (or is deleted) is no longer one.
    int removeChild(UI_Feel *c) override;

    void inputSelected(UI_Event *event);
    void outputSelected(UI_Event *event);

    UI_Feel *getInputs() const { return myInputs; }
    UI_Feel *getOutputs() const { return myOutputs; }
    UI_Value &getInputSelection() { return myInputSelection; }
    UI_Value &getOutputSelection() { return myOutputSelection; }
    const std::vector<int> &getMap() const { return myMap; }
    int hasPendingSelection() const;
    int getDrawState() const { return myDrawState; }
    int isBandShown() const { return (myBandBits & SI_CROSSBAR_BAND_SHOWN) != 0; }
    int getPointerX() const { return myPointerX; }
    int getPointerY() const { return myPointerY; }

    // Pixel position of a pin relative to the gadget (y up); (0, 0) for a
    // missing child.
    void inputPin(int i, int *x, int *y);
    void outputPin(int i, int *x, int *y);

private:
    // Connects the chosen ends; the map is announced with the device state
    // of the change that completed the pair.
    void connect(const UI_DeviceState *state);
    void clearSelections();
    void eraseBand();
    void drawConnections(RE_OGLRender *r, int x, int y);
    void drawRubberBand(RE_OGLRender *r, int x, int y);
    void pin(UI_Feel *panel, int i, bool input, int *x, int *y);

    UI_Value myInputSelection;
    UI_Value myOutputSelection;
    std::vector<int> myMap;
    UI_Feel *myInputs = nullptr;
    UI_Feel *myOutputs = nullptr;
    int16_t myPointerX = 0;
    int16_t myPointerY = 0;
    uint8_t myDrawState = SI_CROSSBAR_DRAW_ALL;
    uint32_t myBandBits = 0;
};
