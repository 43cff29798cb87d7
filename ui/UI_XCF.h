// The drag ladder: a narrow column of step rows shown over a numeric gadget
// while a mouse button is held. The row under the pointer picks the step
// (10 .. 0.001 for floats, 100 .. 1 for integers); each tenth of a UI unit
// of horizontal motion beyond the first quarter adds one step. The pointer
// may run off either edge of the screen: it is put back at the other edge
// and the distance keeps counting.
#pragma once

#include <string>

#include "math/UT_Raster.h"
#include "ui/UI_Look.h"
#include "ui/UI_MenuButton.h"

#include <memory>
#include <stdint.h>
#include <vector>

class UI_Object;

// What a ladder's value holds.
enum UI_XCFKind
{
    UI_XCF_FLOAT = 0,
    UI_XCF_INTEGER = 1,
    UI_XCF_FLOAT_ARRAY = 2,
    UI_XCF_INTEGER_ARRAY = 3
};

// The phases of UI_XCF::track, also the data of the value changes it
// announces: 3 the first change of a drag, 2 later ones, 1 on release.
enum UI_XCFPhase
{
    UI_XCF_RELEASE = 1,
    UI_XCF_DRAG = 2,
    UI_XCF_PRESS = 3
};

class UI_XCF : public UI_Feel
{
public:
    UI_XCF(int kind = 0, UI_Object *owner = nullptr, UI_Look *look = nullptr,
           float width = 0, float height = 0);
    ~UI_XCF() override;

    const char *className() const override { return "UI_XCF"; }
    void defaultSize(RE_OGLRender *r) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;

    // Returns 1 when it redrew the ladder itself.
    virtual int track(const UI_Event *event, int phase);

    void setKind(int kind);
    int getKind() const { return myKind; }
    // A ladder without an owner lies in the overlay over what it covers
    // (its own and its children's overlay and full-overlay flags).
    void setOwner(UI_Object *owner);
    UI_Object *getOwner() const { return myOwner; }
    // Drawn directly, the ladder neither keeps nor gives back what lies
    // under it.
    void setDirectDraw(char on)
    {
        myDirectDraw = uint8_t(on);
        myBackgroundSaved = 0;
    }
    void captureStart();
    int getRow() const { return myRow; }
    int getRowCount() const;
    int getLaps() const { return myLaps; }
    int getShift() const { return myShift; }

    // The number of steps a horizontal travel of pixels (whole screen laps
    // included) gives at ppu pixels per UI unit: none within a quarter
    // unit, then one per tenth of a unit, rounded half up.
    static int stepsForTravel(int64_t pixels, int ppu);
    // The running value shown beside the selected row: for arrays with a
    // capture the change of the first element, else the value's own text;
    // an array's readout that is not negative carries a "+".
    std::string readoutText() const;
    static float floatStep(int row);
    static int integerStep(int row);

    static void warpPointer(short x, short y);
    static void warpPointerX(short x);

private:
    int selectRow(int y, int ppu);
    void applyDelta(float delta, int integerDelta, int absolute);
    void freeStart();
    void setOverlayByOwner();
    void drawLadder(RE_OGLRender *r, int x, int y);

    int myKind;
    UI_Object *myOwner;
    float myStartFloat;
    int myStartInt;
    std::vector<float> myStartFloats;
    std::vector<int> myStartInts;
    float myLastDelta;
    int myRow;
    int myShift;
    int myStartX;
    int16_t myWrapPending;
    int16_t myLaps;
    int16_t myPressX, myPressY;
    uint8_t myLastAbsolute;
    uint8_t myCaptured;
    uint8_t myStarted;
    uint8_t myDirectDraw;
    // A press began and the ladder has not been drawn since.
    uint8_t myFreshPress = 0;
    // What lies under the ladder is kept (it shows while this is set), and
    // the window rectangle it was kept for with the window's pixels there.
    uint8_t myBackgroundSaved = 0;
    short mySavedX = 0, mySavedY = 0, mySavedW = 0, mySavedH = 0;
    UT_Raster myUnder;
};

// The ladder's column: step labels in the rows, the running value beside
// the selected row.
class UI_XCFlook : public UI_Look
{
public:
    UI_XCFlook(int kind, int notOverlay, int row);
    const char *className() const override { return "UI_XCFlook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    // extra: the readout text of the selected row, or null.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    // The label of a row's step: "%g" or decimal, a leading "0" dropped.
    static std::string rowLabel(int kind, int row);
    // How far right of a ladder w pixels wide the longest readout (a sign
    // and ten characters) reaches.
    static int readoutReach(RE_OGLRender *r, int w);

    int kind;
    int notOverlay;
    int row;
};

// A menu button whose popup is a ladder; it redraws the popup when its
// value changes.
class UI_XCFButton : public UI_MenuButton
{
public:
    UI_XCFButton(UI_Feel *popup, UI_Look *look, float width = -1,
                 float height = -1);
    const char *className() const override { return "UI_XCFButton"; }
    UI_Feel *findMenuFeelAt(UI_Event *event) override;
    void valueChanged(int data) override;
};
