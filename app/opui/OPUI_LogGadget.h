// The performance monitor's log: every line the monitor reports, in a
// fixed-width font, newest at the bottom. A line that carries a copy of the
// monitor's event is drawn over a timing bar placed on a common time axis,
// so that a frame's cooks and draws line up like a chart. The left button
// fits every bar into the width, the middle button zooms (100 pixels to
// the right double the scale), the right button pans.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class OPUI_LogGadget;
class RE_OGLFont;
class UI_Value;
class UT_PerfEvent;

// One thing the look draws, in the pixels of its rectangle.
struct OPUI_LogPrim {
    enum Kind { FILL, OUTLINE, TEXT };
    Kind kind;
    float x1, y1, x2, y2;
    float rgb[3];
    std::string text;
};

class OPUI_LogLook : public UI_Look
{
public:
    explicit OPUI_LogLook(OPUI_LogGadget *gadget);
    const char *className() const override { return "opuiLogLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width, float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h, void *data) override;

    // What a drawing of the rectangle shows with characters cw wide and
    // lines lh high; also gives the scroll values their steps. Only the
    // rows that fit are made.
    void buildPrims(int x, int y, int w, int h, int cw, int lh,
                    std::vector<OPUI_LogPrim> &prims);

    void setScrollValues(UI_Value *h, UI_Value *v);
    float scale = 1.0f;
    float offset = 0.0f;
    // The width of the last drawing, in pixels (fit-all spreads the bars
    // over it).
    int lastWidth = 0;

private:
    OPUI_LogGadget *myGadget;
    RE_OGLFont *myFont = nullptr;
    UI_Value *myH = nullptr;
    UI_Value *myV = nullptr;
    int myHiddenColumns = -1;
    int myHiddenRows = -1;
    // The records of the last drawing, kept for the next one.
    std::vector<OPUI_LogPrim> myPrims;
};

class OPUI_LogGadget : public UI_Feel
{
public:
    OPUI_LogGadget();
    ~OPUI_LogGadget() override;

    // Appends a copy of text and of event (when given); past the line
    // limit the oldest line goes. With last, the view scrolls to the
    // newest line.
    void addLine(const char *text, const UT_PerfEvent *event, int last);
    void setMaxLines(int n) { myMaxLines = n > 0 ? n : 1; }
    int getMaxLines() const { return myMaxLines; }
    void clear();
    int getLineCount() const { return int(myLines.size()); }
    const char *getLine(int i) const;
    const UT_PerfEvent *getEvent(int i) const;
    int getMaxWidth() const { return myMaxWidth; }

    // Follows the scroll values (a change redraws) and hands them to the
    // look; the old ones are let go.
    void setScrollValues(UI_Value *h, UI_Value *v);
    // Fits every timed bar into the width; the redraw is the caller's.
    void home();

    OPUI_LogLook &look() { return *myLook; }
    float getScale() const { return myLook->scale; }
    float getOffset() const { return myLook->offset; }

    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void handleEvent(UI_Event *event) override;

private:
    void drag(UI_Event *event, int buttons);

    std::deque<std::string> myLines;
    std::deque<std::unique_ptr<UT_PerfEvent>> myEvents;
    int myMaxWidth = 0;
    int myMaxLines = 50;
    UI_Value *myH = nullptr;
    UI_Value *myV = nullptr;
    std::unique_ptr<OPUI_LogLook> myLook;
    int myPressX = 0;
    int myPressButtons = 0;
    float myPressScale = 1.0f;
    float myPressOffset = 0.0f;
};
