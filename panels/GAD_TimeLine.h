// The time line component: a horizontal slider over the global time range
// bound to "TIME", drawn with an optional ruler of frame numbers, the bar
// and beat lines of the beat state, the segments of the segment state and
// an orange marker at the current time. Every time line redraws when the
// shared time-line value is marked changed.
#pragma once

#include "panels/GAD_Item.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"

#include <string>
#include <vector>

class GAD_Panel;
class GAD_PanelFeel;
class GAD_TimeLineItem;
class RE_OGLFont;

// The value the segment list and the transport mark changed after every
// change of the segments, the mode or the current segment.
UI_Value &GADtimeLineValue();

// The ruler's major step in seconds and its minor divisions for a range
// of that many seconds.
void GADrulerStep(float range, float *step, int *divisions);

// The time of the beat state's beat frame: (frame - 1) / fps.
float GADgetBeatTime();

// One thing the time line draws, in the toolkit's pixels (y up).
struct GAD_TimeLinePrim
{
    enum Kind
    {
        FILL = 0,    // a filled rectangle x1..x2, y1..y2 (inclusive)
        OUTLINE = 1, // a rectangle's frame
        LINE = 2,    // a vertical line of width pixels at x1 from y1 to y2
        TEXT = 3     // text with its left end at x1 and its baseline at y1
    };
    int kind;
    float x1, y1, x2, y2;
    float rgba[4];
    int width = 1;
    std::string text;
};

// What a time line shows: everything its drawing reads.
struct GAD_TimeLineScene
{
    float start = 0, end = 0; // the range in seconds
    float time = 0;           // the shown value
    int showBeats = 1, showSeconds = 1;
    float bpm = 0, beatPosition = 0, phase = 0, beatTime = 0;
    int mode = 0; // the segment state's mode
    struct Span
    {
        float in, out, home, length;
        float rgb[3];
    };
    int hasCurrent = 0;
    Span current{};
    std::vector<Span> sequence;
    // The ruler font's height and descent, and the width of a label.
    int fontHeight = 8, fontDescent = 2;
    int (*labelWidth)(void *data, const char *text) = nullptr;
    void *labelData = nullptr;
};

// The primitives of a time line of w x h pixels at (x, y), in drawing
// order.
void GADtimeLinePrims(const GAD_TimeLineScene &scene, int x, int y, int w,
                      int h, std::vector<GAD_TimeLinePrim> &out);

class GAD_TimeLineLook : public UI_Look
{
public:
    // The ruler's font is scaled by the panel whose area is given (none:
    // unscaled).
    GAD_TimeLineLook(UI_Value *time, int showBeats, int showSeconds,
                     const GAD_PanelFeel *panelArea);
    const char *className() const override { return "GAD_TimeLineLook"; }
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setRange(float start, float end)
    {
        myStart = start;
        myEnd = end;
    }
    float getStart() const { return myStart; }
    float getEnd() const { return myEnd; }
    // The scene of the state now (the font's measures left as they are).
    void fillScene(GAD_TimeLineScene &scene) const;
    // The ruler font: "Screen" at 8 points times the panel's scale (the
    // smaller of the factors its area is shown at), made on first use and
    // kept.
    RE_OGLFont *rulerFont();

private:
    UI_Value *myTime;
    int myShowBeats, myShowSeconds;
    float myStart = 0, myEnd = 0;
    const GAD_PanelFeel *myPanelArea;
    RE_OGLFont *myFont = nullptr;
    // Kept for later use, as the bar lines are drawn.
    float myLastBarX = 0, myBarWidth = 0;
};

// The slider the time line's look draws; it moves "TIME" as any slider.
class GAD_TimeLineSlider : public UI_Slider
{
public:
    GAD_TimeLineSlider() : UI_Slider(nullptr, -1, -1, true) {}
    const char *className() const override { return "GAD_TimeLineSlider"; }
    // The slider's text, shown as its help: the frame number of its value,
    // or "?" without a value.
    const char *getHelp(const UI_DeviceState &state) override;
    // The time line's thumb is the smallest a slider has (3 pixels). A
    // slider limits a thumb fraction by the length it has when the
    // fraction is set, none before layout; so the fraction is set again
    // after every change of the length.
    void layout(RE_OGLRender *r) override;
    void setSize(float w, float h) override;
    void scaleGeometry(float sx, float sy, float dx, float dy) override;

private:
    char myValueText[32] = "?";
};

class GAD_TimeLineItem : public GAD_Item
{
public:
    ~GAD_TimeLineItem() override;
    const char *className() const override { return "GAD_TimeLineItem"; }

    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);
    static UI_Value &getSharedValue() { return GADtimeLineValue(); }
    // The shared value changed: redraw.
    void sharedChanged(UI_Event *event);
    static void beatStateEvent(void *listener, const void *change);
    void followRange();

    GAD_TimeLineSlider *getSlider() const { return mySlider; }
    GAD_TimeLineLook *getLook() const { return myLook; }

private:
    GAD_TimeLineSlider *mySlider = nullptr;
    GAD_TimeLineLook *myLook = nullptr;
    int myListening = 0;
};
