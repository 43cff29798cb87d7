#include "ui/UI_XCF.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const float theFloatSteps[5] = {10, 1, 0.1f, 0.01f, 0.001f};
const int theIntegerSteps[3] = {100, 10, 1};

bool isFloatKind(int kind)
{
    return kind == UI_XCF_FLOAT || kind == UI_XCF_FLOAT_ARRAY;
}

int rowsOfKind(int kind) { return isFloatKind(kind) ? 5 : 3; }

// Integer division rounding towards minus infinity.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        q--;
    return q;
}

// A start plus a change of integer steps, held to the range of an int: a
// value near either end is dragged to that end, never wrapped round.
int clampedSum(int64_t a, int64_t b)
{
    const int64_t s = a + b;
    return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int(s);
}

int ladderPpu() { return UIpixelsPerUnit(UI_Object::getRenderer()); }
int ladderScreenWidth() { return UIscreenWidth(UI_Object::getRenderer()); }
int ladderScreenHeight() { return UIscreenHeight(UI_Object::getRenderer()); }

} // namespace

UI_XCF::UI_XCF(int kind, UI_Object *owner, UI_Look *look, float width,
               float height)
    : UI_Feel(look, width, height), myKind(kind), myOwner(owner),
      myStartFloat(0), myStartInt(0), myLastDelta(0), myRow(0), myShift(0),
      myStartX(0), myWrapPending(0), myLaps(0), myPressX(0), myPressY(0),
      myLastAbsolute(0), myCaptured(0), myStarted(0), myDirectDraw(0)
{
    setOverlayByOwner();
}

void UI_XCF::setOwner(UI_Object *owner)
{
    myOwner = owner;
    setOverlayByOwner();
}

void UI_XCF::setOverlayByOwner()
{
    setOverlay(myOwner == nullptr);
    setFullOverlay(myOwner == nullptr);
}

UI_XCF::~UI_XCF() = default;

void UI_XCF::setKind(int kind)
{
    myKind = kind >= 0 && kind <= 3 ? kind : 0;
    if (myRow >= getRowCount())
        myRow = getRowCount() - 1;
}

int UI_XCF::getRowCount() const { return rowsOfKind(myKind); }

float UI_XCF::floatStep(int row)
{
    return row >= 0 && row < 5 ? theFloatSteps[row] : 0.0f;
}

int UI_XCF::integerStep(int row)
{
    return row >= 0 && row < 3 ? theIntegerSteps[row] : 0;
}

int UI_XCF::stepsForTravel(int64_t pixels, int ppu)
{
    if (ppu <= 0)
        return 0;
    // |travel| <= 0.25 units: no step. Past it, round(10 (travel -+ 0.25))
    // with halves rounded up, worked in whole pixels so that 0.3 units is
    // exactly half a step over the quarter.
    if (4 * (pixels < 0 ? -pixels : pixels) <= ppu)
        return 0;
    int64_t n = pixels > 0 ? floorDiv(10 * pixels - 2 * int64_t(ppu), ppu)
                           : floorDiv(10 * pixels + 3 * int64_t(ppu), ppu);
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return int(n);
}

void UI_XCF::warpPointer(short x, short y)
{
    UI_DeviceState s;
    UI_Manager::getDeviceState(s, 0);
    s.x = x;
    // Screen positions of the toolkit grow upward from the screen's bottom
    // edge (a window's y is its height less the pointer's row), the
    // pointer's downward from the top: the one is the screen height less
    // the other.
    s.y = int16_t(ladderScreenHeight() - y);
    UI_Manager::setDeviceState(&s, 1);
}

void UI_XCF::warpPointerX(short x)
{
    UI_DeviceState s;
    UI_Manager::getDeviceState(s, 1);
    s.x = x;
    UI_Manager::setDeviceState(&s, 1);
}

void UI_XCF::defaultSize(RE_OGLRender *r)
{
    UI_XCFlook look(myKind, 1, myRow);
    float w = 0, h = 0;
    look.getPreferredSize(r, &w, &h);
    setSize(getUnitWidth() > 0 ? getUnitWidth() : w,
            getUnitHeight() > 0 ? getUnitHeight() : h);
}

void UI_XCF::captureStart()
{
    UI_Value *v = getValue();
    if (!v)
        return;
    switch (myKind)
    {
    case UI_XCF_FLOAT:
        myStartFloat = v->getFloat();
        break;
    case UI_XCF_INTEGER:
        myStartInt = v->getInt();
        break;
    case UI_XCF_FLOAT_ARRAY:
        myStartFloats.assign(size_t(std::max(v->getCount(), 0)), 0.0f);
        if (!myStartFloats.empty())
            v->getValues(myStartFloats.data(), int(myStartFloats.size()));
        break;
    default:
        myStartInts.assign(size_t(std::max(v->getCount(), 0)), 0);
        if (!myStartInts.empty())
            v->getValues(myStartInts.data(), int(myStartInts.size()));
        break;
    }
    myCaptured = 1;
}

void UI_XCF::freeStart()
{
    myStartFloats.clear();
    myStartFloats.shrink_to_fit();
    myStartInts.clear();
    myStartInts.shrink_to_fit();
    myCaptured = 0;
}

int UI_XCF::selectRow(int y, int ppu)
{
    const int rows = getRowCount();
    const float height = getUnitHeight();
    const float rowHeight = height / float(rows);
    const float uy = float(y) / float(ppu);
    int row = 0;
    float t = height - rowHeight;
    while (row < rows && uy <= t)
    {
        t -= rowHeight;
        row++;
    }
    return row >= rows ? rows - 1 : row;
}

void UI_XCF::applyDelta(float delta, int integerDelta, int absolute)
{
    UI_Value *v = getValue();
    if (!myCaptured)
        captureStart();
    switch (myKind)
    {
    case UI_XCF_FLOAT:
        v->setValue((absolute ? 0.0f : myStartFloat) + delta);
        break;
    case UI_XCF_INTEGER:
        v->setValue(clampedSum(absolute ? 0 : myStartInt, integerDelta));
        break;
    case UI_XCF_FLOAT_ARRAY:
    {
        std::vector<float> out(myStartFloats.size());
        for (size_t i = out.size(); i-- > 0;)
            out[i] = (absolute ? 0.0f : myStartFloats[i]) + delta;
        if (!out.empty())
            v->setValues(out.data(), int(out.size()));
        break;
    }
    default:
    {
        std::vector<int> out(myStartInts.size());
        for (size_t i = out.size(); i-- > 0;)
            out[i] = clampedSum(absolute ? 0 : myStartInts[i], integerDelta);
        if (!out.empty())
            v->setValues(out.data(), int(out.size()));
        break;
    }
    }
}

int UI_XCF::track(const UI_Event *event, int phase)
{
    const int absolute = (event->state.modifiers & UI_MOD_CTRL) != 0;
    const int freeRow = (event->state.modifiers & UI_MOD_SHIFT) != 0;
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    UI_Value *value = getValue();
    if (!value)
        return 0;
    const int ppu = ladderPpu();
    const int rows = getRowCount();
    if (phase == UI_XCF_PRESS)
    {
        // Wherever the press lies: above the column is the top row, below
        // it the bottom row.
        if (ppu > 0)
            myRow = selectRow(y, ppu);
        myStartX = x;
        myLastDelta = 0;
        myLaps = myWrapPending = 0;
        myStarted = 0;
        myLastAbsolute = 0;
        return 0;
    }
    int gx = x, gy = y;
    localToGlobal(&gx, &gy, 1);
    const int W = ladderScreenWidth();
    int result = 0;
    bool skip = false;
    if (myWrapPending < 0)
    {
        if (gx <= W / 2)
        {
            myLaps++;
            myWrapPending = 0;
        }
        else
            skip = true;
    }
    else if (myWrapPending > 0)
    {
        if (gx >= W / 2)
        {
            myLaps--;
            myWrapPending = 0;
        }
        else
            skip = true;
    }
    if (!skip)
    {
        const int64_t travel = int64_t(x - myStartX) + int64_t(myLaps) * W;
        if (gx >= W - 1)
        {
            warpPointerX(5);
            myWrapPending = -1;
        }
        else if (gx < 2)
        {
            warpPointerX(short(W - 5));
            myWrapPending = 1;
        }
        bool rowChanged = false;
        const bool near = 4 * std::abs(x - myStartX) <= ppu && myLaps == 0;
        if ((freeRow || near) && y >= 0 &&
            float(y) / float(ppu) < getUnitHeight())
        {
            int row = selectRow(y, ppu);
            rowChanged = row != myRow;
            myRow = std::min(row, rows - 1);
        }
        const int n = stepsForTravel(travel, ppu);
        const float delta = float(n) * floatStep(myRow);
        const int integerDelta = clampedSum(int64_t(n) * integerStep(myRow), 0);
        const bool same = absolute == myLastAbsolute && delta == myLastDelta;
        if (!same || (phase == UI_XCF_RELEASE && myStarted))
        {
            applyDelta(isFloatKind(myKind) ? delta : float(integerDelta),
                       integerDelta, absolute);
            int data = phase;
            if (phase == UI_XCF_DRAG && !myStarted)
            {
                data = UI_XCF_PRESS;
                myStarted = 1;
            }
            value->changed(this, data, &event->state);
            myLastAbsolute = uint8_t(absolute);
            // The change is compared by its float delta whatever the kind,
            // so the integer rows repeat a change only when it moved.
            myLastDelta = delta;
        }
        else if (rowChanged)
        {
            requestRedraw(UI_REDRAW_NOW, 1);
            result = 1;
        }
    }
    // A release lets the capture go even when it is ignored after a wrap:
    // the next press captures only when nothing is held, so a kept start
    // would make its drag run from this drag's start value.
    if (phase == UI_XCF_RELEASE)
        freeStart();
    return result;
}

void UI_XCF::beginPress(UI_Event *event)
{
    int px = event->state.x, py = event->state.y;
    windowToLocal(px, py);
    localToGlobal(&px, &py, 1);
    myPressX = int16_t(px);
    myPressY = int16_t(py);
    UI_Feel::beginPress(event);
    myFlags.set(UI_FEEL_INSIDE, 0);
    myFlags.set(UI_FEEL_ARMED, 1);
    myFreshPress = 1;
    if (isFloatKind(myKind) && myShift == 0)
    {
        // A float ladder pressed near the top or bottom of the screen is
        // moved to stay on it.
        const int ppu = ladderPpu();
        const int H = ladderScreenHeight();
        const int half = int(std::lround(float(ppu) * getUnitHeight())) / 2;
        if (myPressY + half > H)
            myShift = myPressY - H + half;
        else if (myPressY < half)
            myShift = myPressY - half;
        if (myShift != 0)
        {
            setPosition(getUnitX(), getUnitY() - float(myShift) / float(ppu));
            myPressY = int16_t(myPressY - myShift);
            warpPointer(myPressX, myPressY);
        }
    }
    if (!track(event, UI_XCF_PRESS))
        requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_XCF::dragMoved(UI_Event *event) { track(event, UI_XCF_DRAG); }

void UI_XCF::dragEntered(UI_Event *event)
{
    if (getFocus() != this)
        beginPress(event);
}

void UI_XCF::loseFocus(UI_Event *event)
{
    if (getFocus() == this)
        setFocus(this, 0);
    warpPointer(myPressX, short(myPressY + myShift));
    myFlags.set(UI_FEEL_ARMED, 0);
    if (!track(event, UI_XCF_RELEASE))
        requestRedraw(UI_REDRAW_NOW, 1);
    if (myShift != 0)
    {
        const int ppu = ladderPpu();
        setPosition(getUnitX(), getUnitY() + float(myShift) / float(ppu));
        myShift = 0;
    }
    // The drawing with the button up gives back what lay under it.
    if (myBackgroundSaved && !myDirectDraw &&
        myFlags.isSet(UI_FEEL_OVERLAY))
        requestRedraw(UI_REDRAW_NOW, 1);
}

// A ladder in the overlay keeps what lies under it at its first drawing of
// a press (or whenever nothing is kept) and gives it back at a drawing with
// the button up, after which it shows no more; it shows while something is
// kept. With overlay planes only the planes change; on this display the
// full overlay is a window of its own over the ladder's rectangle, shown
// while it is kept.
void UI_XCF::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen() || !r)
        return;
    updatePixelRect();
    const int inOverlay = myFlags.isSet(UI_FEEL_OVERLAY) && !myDirectDraw;
    if (!inOverlay)
    {
        // A ladder with an owner lies in its window's own planes, which the
        // window redraws under it: keeping and giving back what lies under
        // it there would hide an idle ladder at every other drawing, so it
        // is drawn as directly as one set to draw directly.
        myBackgroundSaved = 1;
        drawLadder(r, x, y);
        return;
    }
    const int save = myFreshPress || !myBackgroundSaved;
    if (save)
    {
        // The overlay covers the column and the readout beside it, within
        // the window, and shows the window's own pixels around them.
        UI_Feel *top = getTop();
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + getWidth() + UI_XCFlook::readoutReach(r, getWidth()),
                                top->getWidth());
        const int y1 = std::min(y + getHeight(), top->getHeight());
        mySavedX = short(x0);
        mySavedY = short(y0);
        mySavedW = short(std::max(x1 - x0, 0));
        mySavedH = short(std::max(y1 - y0, 0));
        if (mySavedW > 0 && mySavedH > 0)
        {
            myUnder.sizeToOverwrite(mySavedW, mySavedH);
            if (!r->readDrawnPixels(mySavedX, mySavedY, mySavedW, mySavedH,
                                    myUnder.getPixels()))
                r->readFrontBuffer(mySavedX, mySavedY, mySavedW, mySavedH, myUnder);
        }
    }
    r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY), 1,
                   myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    if (save)
    {
        r->saveBackground(mySavedX, mySavedY, mySavedW, mySavedH);
        myFreshPress = 0;
        myBackgroundSaved = 1;
    }
    else if (!myFlags.isSet(UI_FEEL_ARMED))
    {
        r->eraseOverlayArea(mySavedX, mySavedY, mySavedW, mySavedH);
        myBackgroundSaved = 0;
    }
    if (myBackgroundSaved && mySavedW > 0 && mySavedH > 0)
    {
        r->drawRaster(mySavedX, mySavedY, mySavedW, mySavedH, myUnder);
        drawLadder(r, x, y);
    }
    r->popOverlay();
}

std::string UI_XCF::readoutText() const
{
    UI_Value *v = getValue();
    if (!v)
        return "";
    char buf[64] = "";
    if (myKind == UI_XCF_INTEGER_ARRAY && myCaptured && !myStartInts.empty())
    {
        int first = 0;
        v->getValues(&first, 1);
        // Worked in 64 bits: the difference of two ints can pass an int.
        std::snprintf(buf, sizeof(buf), "%lld",
                      static_cast<long long>(first) - static_cast<long long>(myStartInts[0]));
    }
    else if (myKind == UI_XCF_FLOAT_ARRAY && myCaptured && !myStartFloats.empty())
    {
        float first = 0;
        v->getValues(&first, 1);
        std::snprintf(buf, sizeof(buf), "%g", double(first - myStartFloats[0]));
    }
    else
        v->getString(buf, sizeof(buf));
    std::string s = buf[0] ? std::string(buf).substr(0, 10) : "0";
    const bool signedKind = myKind == UI_XCF_FLOAT_ARRAY || myKind == UI_XCF_INTEGER_ARRAY;
    if (signedKind && s[0] != '-')
        s = "+" + s;
    return s;
}

void UI_XCF::drawLadder(RE_OGLRender *r, int x, int y)
{
    updatePixelRect();
    const int W = getWidth(), H = getHeight();
    if (UI_Look *own = getLook())
    {
        own->state = myFlags;
        own->render(r, x, y, W, H, nullptr);
    }
    char text[64] = "";
    if (getValue())
        std::snprintf(text, sizeof(text), "%s", readoutText().c_str());
    UI_XCFlook look(myKind, !myFlags.isSet(UI_FEEL_OVERLAY), myRow);
    look.state = myFlags;
    look.render(r, x, y, W, H, text);
}

// --- UI_XCFlook

UI_XCFlook::UI_XCFlook(int k, int n, int r) : kind(k), notOverlay(n), row(r)
{
}

void UI_XCFlook::getPreferredSize(RE_OGLRender *, float *width,
                                  float *height)
{
    *width = 0.57f;
    *height = 0.5f * float(rowsOfKind(kind));
}

std::string UI_XCFlook::rowLabel(int kind, int row)
{
    char buf[32];
    if (isFloatKind(kind))
        std::snprintf(buf, sizeof(buf), "%g", double(UI_XCF::floatStep(row)));
    else
        std::snprintf(buf, sizeof(buf), "%d", UI_XCF::integerStep(row));
    std::string s = buf;
    if (s.size() > 1 && s[0] == '0')
        s.erase(0, 1);
    return s;
}

int UI_XCFlook::readoutReach(RE_OGLRender *r, int w)
{
    const int ppu = UIpixelsPerUnit(r);
    const int colW = int(std::lround(0.5 * ppu));
    const int colX = w / 2 - int(std::lround(0.25 * ppu));
    UI_Text black(UT_Color(UT_Color::RGB, 0, 0, 0), nullptr, 0);
    const int tw = black.getFont() ? black.tabbedWidth(r, "+0000000000") : 0;
    return std::max(colX + colW + 2 + std::max(tw + 4, colW) - w, 0);
}

void UI_XCFlook::render(RE_OGLRender *r, int x, int y, int w, int h,
                        void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int ppu = UIpixelsPerUnit(r);
    const int rows = rowsOfKind(kind);
    const int colW = int(std::lround(0.5 * ppu));
    const int colX = x + w / 2 - int(std::lround(0.25 * ppu));
    UI_Text white(UT_Color(UT_Color::RGB, 1, 1, 1), nullptr, 0);
    UI_Text black(UT_Color(UT_Color::RGB, 0, 0, 0), nullptr, 0);
    white.setFlag(UI_LOOK_BACKGROUND, 0);
    black.setFlag(UI_LOOK_BACKGROUND, 0);
    white.setBorderStyle(0);
    black.setBorderStyle(0);
    white.state.setBits(0x1);
    black.state.setBits(0x1);
    if (!notOverlay)
    {
        r->setColorRGB(0.5f, 0.5f, 0.5f);
        r->fillRect(short(colX), short(y), short(colX + colW - 1),
                    short(y + h - 1));
    }
    r->setColorRGB(0, 0, 0);
    r->pushLineWidth(2);
    r->move2(float(colX), float(y));
    r->draw2(float(colX + colW), float(y));
    for (int i = 1; i < rows; i++)
    {
        const float ry = float(y + h * i / rows);
        r->move2(float(colX), ry);
        r->draw2(float(colX + colW), ry);
    }
    r->move2(float(colX), float(y + h));
    r->draw2(float(colX + colW), float(y + h));
    if (!notOverlay)
    {
        r->move2(float(colX), float(y));
        r->draw2(float(colX), float(y + h));
        r->move2(float(colX + colW), float(y));
        r->draw2(float(colX + colW), float(y + h));
    }
    r->popLineWidth();
    for (int i = 0; i < rows; i++)
    {
        // Row i from the top lies between these two lines.
        const int bottom = y + h * (rows - 1 - i) / rows;
        const int top = y + h * (rows - i) / rows;
        const std::string label = rowLabel(kind, i);
        if (i == row && extra)
        {
            const char *readout = static_cast<const char *>(extra);
            RE_OGLFont *font = black.getFont();
            const int tw = font ? black.tabbedWidth(r, readout) : 0;
            black.setJustify(tw > colW ? UI_JUSTIFY_LEFT : 0);
            black.render(r, colX + colW + 2, bottom, std::max(tw + 4, colW),
                         top - bottom, const_cast<char *>(readout));
        }
        white.render(r, colX, bottom, colW, top - bottom,
                     const_cast<char *>(label.c_str()));
    }
}

// --- UI_XCFButton

UI_XCFButton::UI_XCFButton(UI_Feel *popup, UI_Look *look, float width,
                           float height)
    : UI_MenuButton(popup, look, width, height)
{
}

// The plain feel's test: the button (or a child of it) under the pointer,
// not the popup's children as a menu button answers.
UI_Feel *UI_XCFButton::findMenuFeelAt(UI_Event *event)
{
    return UI_Feel::findMenuFeelAt(event);
}

void UI_XCFButton::valueChanged(int data)
{
    UI_MenuButton::valueChanged(data);
    if (UI_Feel *popup = getMenu())
        popup->requestRedraw(UI_REDRAW_NOW, 1);
}
