/*
 * Draws a log whose lines may carry a timed event, shown as a bar on one time axis shared by the
 * rows. The gadget keeps texts and events in two queues with matching indexes, and the look reads
 * them back through it while drawing. Each render first turns the visible rows into a list of
 * primitives, then paints that list in order, so later entries cover earlier ones. A time in
 * milliseconds lands at x + w * ms * scale + offset; mouse drags on the gadget change that scale
 * and offset, which live in the look. Changes to either scroll value come back as events and queue
 * a redraw.
 */
#include "app/opui/OPUI_LogGadget.h"

#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"
#include "util/UT_PerfMonitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float theGrey[3] = {0.4f, 0.4f, 0.4f};
const float theInnerGrey[3] = {0.5f, 0.5f, 0.5f};
const float theGreen[3] = {0.0f, 1.0f, 0.0f};
const float theBlack[3] = {0.0f, 0.0f, 0.0f};

// The records of one drawing, written over those of the drawing before so
// that a redraw of as many rows allocates nothing (the texts keep their
// room).
class PrimWriter
{
public:
    explicit PrimWriter(std::vector<OPUI_LogPrim> &prims) : myPrims(prims) {}
    // Cuts off records left from a longer previous drawing. The list is final once the writer goes
    // out of scope, so it must not be read before then.
    ~PrimWriter() { myPrims.resize(myUsed); }

    // The returned reference holds until the next add, which may grow the vector and move its
    // records. Clearing the text matters because a reused record still has its old one.
    OPUI_LogPrim &add(OPUI_LogPrim::Kind kind, float x1, float y1, float x2,
                      float y2, const float rgb[3])
    {
        if (myUsed == myPrims.size())
            myPrims.emplace_back();
        OPUI_LogPrim &p = myPrims[myUsed++];
        p.kind = kind;
        p.x1 = x1;
        p.y1 = y1;
        p.x2 = x2;
        p.y2 = y2;
        std::copy(rgb, rgb + 3, p.rgb);
        p.text.clear();
        return p;
    }

private:
    std::vector<OPUI_LogPrim> &myPrims;
    size_t myUsed = 0;
};

// A timed line: an event without a message text.
bool isTimed(const UT_PerfEvent *e)
{
    // A null event counts as untimed, so a plain line gets the grey row and is ignored by home().
    return e && !e->isTextLine();
}

} // namespace

// The look ----------------------------------------------------------------

OPUI_LogLook::OPUI_LogLook(OPUI_LogGadget *gadget) : myGadget(gadget) {}

void OPUI_LogLook::getPreferredSize(RE_OGLRender *, float *width, float *height)
{
    if (width)
        *width = 1.0f;
    if (height)
        *height = 1.0f;
}

void OPUI_LogLook::setScrollValues(UI_Value *h, UI_Value *v)
{
    myH = h;
    myV = v;
    // Hidden counts are never negative, so -1 makes the next drawing send its steps to the newly
    // attached values even when the counts themselves have not changed.
    myHiddenColumns = -1;
    myHiddenRows = -1;
}

// Lays out the rows for a cell of cw by lh pixels. It also has side effects: it stores the width
// that home() needs and updates the steps of the scroll values.
void OPUI_LogLook::buildPrims(int x, int y, int w, int h, int cw, int lh,
                              std::vector<OPUI_LogPrim> &prims)
{
    PrimWriter out(prims);
    lastWidth = w;
    if (cw < 1)
        cw = 1;
    // A zero height would divide by zero below and keep the row loop from advancing.
    if (lh < 1)
        lh = 1;
    const int columns = w / cw;
    const int rows = h / lh;
    const int count = myGadget->getLineCount();
    const int hiddenColumns = std::max(0, myGadget->getMaxWidth() - columns);
    const int hiddenRows = std::max(0, count - rows);
    if (myH && hiddenColumns != myHiddenColumns)
        myH->setSteps(1.0f, float(hiddenColumns));
    if (myV && hiddenRows != myHiddenRows)
        myV->setSteps(1.0f, float(hiddenRows));
    myHiddenColumns = hiddenColumns;
    myHiddenRows = hiddenRows;
    const float hs = myH ? myH->getFloat() : 0.0f;
    const float vs = myV ? myV->getFloat() : 0.0f;
    // With a widest line of 120 characters and 80 columns, 40 are hidden; a scroll of 0.5 starts
    // the text at column 20.
    const int firstColumn = int(std::lround(hiddenColumns * hs));
    // lastLine is one past the bottom row's line. With 100 lines and 20 rows, 80 are hidden: a
    // scroll of 1 gives 100 (newest at the bottom), 0.5 gives 60, and 0 gives 20, the oldest
    // screenful.
    int lastLine = count - int(std::lround(hiddenRows * (1.0f - vs)));
    lastLine = std::min(std::max(lastLine, 0), count);

    // The background takes the look's own colour at drawing time.
    out.add(OPUI_LogPrim::FILL, float(x), float(y), float(x + w), float(y + h),
            theBlack)
        .rgb[0] = -1.0f;
    // Newest at the bottom, upwards until the top is reached (the top row
    // may be cut by the clip).
    int bottom = y + 1;
    for (int i = lastLine - 1; i >= 0 && bottom < y + h - 1; --i, bottom += lh) {
        const UT_PerfEvent *e = myGadget->getEvent(i);
        const float y1 = float(bottom), y2 = float(bottom + lh);
        if (!isTimed(e)) {
            out.add(OPUI_LogPrim::FILL, float(x), y1, float(x + w), y2, theGrey);
        } else {
            // Offset is in pixels and is added after scaling, so zooming leaves time 0 where it
            // is. Bars outside the gadget are still recorded and left to the scissor in render().
            const float s = std::round(x + w * float(e->getStartMs() * scale) + offset);
            const float t = std::round(x + w * float(e->getEndMs() * scale) + offset);
            out.add(OPUI_LogPrim::FILL, s, y1, t, y2, theGreen);
            out.add(OPUI_LogPrim::OUTLINE, s, y1, t, y2, theGrey);
            // Child spans come after the green bar and its outline so that they show on top of
            // them.
            for (int k = 0; k < e->getChildSpanCount(); ++k) {
                float a = 0, b = 0;
                e->getChildSpan(k, &a, &b);
                out.add(OPUI_LogPrim::FILL, std::round(x + w * a * scale + offset),
                        y1, std::round(x + w * b * scale + offset), y2,
                        theInnerGrey);
            }
        }
        const char *line = myGadget->getLine(i);
        const size_t length = line ? std::strlen(line) : 0;
        OPUI_LogPrim &text =
            out.add(OPUI_LogPrim::TEXT, float(x + 2), y1, float(x + w), y2, theBlack);
        // A line that ends left of the first visible column keeps an empty text, which render()
        // skips; without the test the unsigned subtraction would wrap. A 50-character line with
        // firstColumn 10 and 30 columns yields characters 10 to 39.
        if (size_t(firstColumn) < length)
            text.text.assign(line + firstColumn,
                             std::min(length - size_t(firstColumn), size_t(columns)));
    }
}

void OPUI_LogLook::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r)
        return;
    // Looked up on the first drawing and kept; while no font is found, fixed cell sizes stand in.
    if (!myFont)
        myFont = r->findFont("Courier", 9.0f);
    const int cw = myFont ? myFont->getStringWidth(" ") : 7;
    const int lh = myFont ? myFont->getHeight() : 12;
    const int descent = myFont ? myFont->getDescent() : 2;
    std::vector<OPUI_LogPrim> &prims = myPrims;
    buildPrims(x, y, w, h, cw, lh, prims);
    r->pushViewport();
    r->intersectScissor(x + 1, x + w - 2, y + 1, y + h - 2);
    if (myFont)
        r->setFont(myFont);
    for (const OPUI_LogPrim &p : prims) {
        // A negative red marks the background record, which takes the look's fill colour instead
        // of an RGB one.
        if (p.rgb[0] < 0)
            setFillColor(r, 1.0f);
        else
            r->setColorRGB(p.rgb[0], p.rgb[1], p.rgb[2]);
        switch (p.kind) {
        case OPUI_LogPrim::FILL:
            r->fillRectF(p.x1, p.y1, p.x2, p.y2);
            break;
        case OPUI_LogPrim::OUTLINE:
            r->drawRectOutlineF(p.x1, p.y1, p.x2, p.y2);
            break;
        case OPUI_LogPrim::TEXT:
            if (!p.text.empty()) {
                // Raised by the descent so that tails of letters stay inside the row.
                r->setTextPosition2f(p.x1, p.y1 + float(descent));
                r->putString(p.text.c_str());
            }
            break;
        }
    }
    r->popViewport();
}

// The gadget --------------------------------------------------------------

OPUI_LogGadget::OPUI_LogGadget() : myLook(new OPUI_LogLook(this))
{
    setLook(myLook.get());
}

OPUI_LogGadget::~OPUI_LogGadget()
{
    // Both detachments happen while myLook still exists: the first call writes into it, and the
    // second makes the base let go of it before the members are destroyed.
    setScrollValues(nullptr, nullptr);
    setLook(nullptr);
}

void OPUI_LogGadget::addLine(const char *text, const UT_PerfEvent *event, int last)
{
    myLines.push_back(text ? text : "");
    // The event is copied, so the caller keeps its own. A null is stored for a plain line to keep
    // both queues the same length.
    myEvents.push_back(event ? std::make_unique<UT_PerfEvent>(*event) : nullptr);
    const int length = int(myLines.back().size());
    if (int(myLines.size()) > myMaxLines) {
        const int gone = int(myLines.front().size());
        myLines.pop_front();
        myEvents.pop_front();
        // A full rescan is needed only when the dropped line was as wide as the maximum. The new
        // line is already in the queue and is counted too.
        if (gone >= myMaxWidth) {
            myMaxWidth = 0;
            for (const std::string &l : myLines)
                myMaxWidth = std::max(myMaxWidth, int(l.size()));
        }
    }
    myMaxWidth = std::max(myMaxWidth, length);
    if (last && myV) {
        myV->setValue(1.0f);
        myV->changed(this, 1);
    }
}

void OPUI_LogGadget::clear()
{
    myLines.clear();
    myEvents.clear();
    myMaxWidth = 0;
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// The pointer stays good until the line is dropped by addLine() or clear().
const char *OPUI_LogGadget::getLine(int i) const
{
    return i >= 0 && i < getLineCount() ? myLines[size_t(i)].c_str() : nullptr;
}

const UT_PerfEvent *OPUI_LogGadget::getEvent(int i) const
{
    return i >= 0 && i < getLineCount() ? myEvents[size_t(i)].get() : nullptr;
}

void OPUI_LogGadget::setScrollValues(UI_Value *h, UI_Value *v)
{
    // Needs the old pair as well as the new one, so it runs before the members are overwritten.
    watchPair(myH, myV, h, v);
    myH = h;
    myV = v;
    myLook->setScrollValues(h, v);
}

void OPUI_LogGadget::handleEvent(UI_Event *event)
{
    // The last test keeps a change event without a value from matching a scroll value that is
    // null.
    if (event && event->type == UI_VALUE_CHANGE &&
        (event->value == myH || event->value == myV) && event->value) {
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    UI_Feel::handleEvent(event);
}

// Fits the timed events to the width: the earliest start lands on the left edge and the latest end
// on the right. For events from 200 to 600 ms at 400 pixels, scale is 0.0025 and offset -200, so
// 200 ms maps to 0 and 600 ms to 400. It leaves the redraw to its caller.
void OPUI_LogGadget::home()
{
    double first = 0, last = 0;
    bool any = false;
    for (const auto &e : myEvents)
        if (isTimed(e.get())) {
            if (!any || e->getStartMs() < first)
                first = e->getStartMs();
            if (!any || e->getEndMs() > last)
                last = e->getEndMs();
            any = true;
        }
    if (!any) {
        first = 0;
        last = 1;
    }
    const double span = last - first;
    // A lone instant has no length to fit and would divide by zero.
    if (span == 0) {
        myLook->scale = 1.0f;
        myLook->offset = 0.0f;
        return;
    }
    const int width = myLook->lastWidth > 0 ? myLook->lastWidth : getWidth();
    myLook->scale = float(1.0 / span);
    myLook->offset = float(-double(width) * first / span);
}

// Zoom and pan work from the values saved at the press, not from the previous move, so repeated
// calls at one position do not add up. Dragging 100 pixels right with the middle button doubles
// the scale. Left wins when several buttons are down.
void OPUI_LogGadget::drag(UI_Event *event, int buttons)
{
    const int x = event ? event->state.x : myPressX;
    if (buttons & UI_BUTTON_LEFT)
        home();
    else if (buttons & UI_BUTTON_MIDDLE)
        myLook->scale = myPressScale * std::pow(2.0f, float(x - myPressX) * 0.01f);
    else if (buttons & UI_BUTTON_RIGHT)
        myLook->offset = myPressOffset + float(x - myPressX);
    else
        return;
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void OPUI_LogGadget::beginPress(UI_Event *event)
{
    myPressX = event ? event->state.x : 0;
    myPressButtons = event ? event->state.buttons : 0;
    // Saved before drag() runs, since it computes from them. That first call homes at once on a
    // left press and changes nothing for the other two, the distance being 0.
    myPressScale = myLook->scale;
    myPressOffset = myLook->offset;
    drag(event, myPressButtons);
    UI_Feel::beginPress(event);
}

void OPUI_LogGadget::dragMoved(UI_Event *event)
{
    drag(event, event ? event->state.buttons : 0);
}

void OPUI_LogGadget::loseFocus(UI_Event *event)
{
    // The release carries no button: the one pressed applies.
    drag(event, myPressButtons);
    // Cleared after use, so losing focus again without a new press leaves the view alone.
    myPressButtons = 0;
    UI_Feel::loseFocus(event);
}
