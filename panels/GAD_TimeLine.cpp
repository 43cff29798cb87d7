/*
 * Draws a time line for the project's global time range and lets the user drag the time along it.
 * The look copies the range, tempo and segment state into a plain scene, a free function turns
 * that scene into a list of primitives, and the look paints the list in order, so later primitives
 * cover earlier ones. The gadget builds a slider bound to the "TIME" value and gives slider and
 * look the same range. Changes of tempo or a tap make it fetch the range again, and a change of
 * one shared value queues a redraw.
 */
#include "panels/GAD_TimeLine.h"

#include "ch/CH_Manager.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "op/OP_Node.h"
#include "panels/GAD_Project.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Item.h"
#include "panels/GAD_Panel.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Bounds on the loops of a drawing: a synth's range cannot make one run
// for long.
const int theMaxBars = 1000;
const int theMaxTicks = 10000;

GAD_TimeLinePrim prim(int kind, float x1, float y1, float x2, float y2,
                      float r, float g, float b, float a = 1.0f)
{
    GAD_TimeLinePrim p;
    p.kind = kind;
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    p.rgba[0] = r;
    p.rgba[1] = g;
    p.rgba[2] = b;
    p.rgba[3] = a;
    return p;
}

void frameLabel(char *out, int size, float seconds)
{
    GAD_Item::frameText(out, size, seconds);
}

} // namespace

// Made on first use and never deleted, so a gadget destroyed late during shutdown can still remove
// its interest from it.
UI_Value &GADtimeLineValue()
{
    static UI_Value *v = new UI_Value(0);
    return *v;
}

// Picks the labelled step and the number of smaller divisions in it. The candidates rise from 1 to
// 30, then repeat times 60 for each round, and the first that fits fewer than six whole times into
// the range wins. A range of 10 s fails at step 1 (10 times) and takes step 2 (5 times) with 6
// divisions, a small tick every third of a second. A range of 400 s passes over 30 and 60 and
// takes 120 with a small tick every 20 s.
void GADrulerStep(float range, float *step, int *divisions)
{
    *step = range / 4.0f;
    *divisions = 4;
    // Written as a negated comparison so that a NaN range also leaves here, with the plain
    // quarters; ranges below one second do the same.
    if (!(range >= 1.0f))
        return;
    static const int multipliers[] = {1, 2, 5, 10, 15, 20, 30};
    static const int minors[] = {6, 6, 5, 5, 3, 5, 6};
    double unit = 1.0;
    // Past hours of hours the range is no time line a user reads.
    for (int round = 0; round < 8; round++, unit *= 60.0)
        for (int i = 0; i < 7; i++)
        {
            const double s = unit * multipliers[i];
            if (std::floor(double(range) / s) <= 5.0)
            {
                *step = float(s);
                *divisions = minors[i];
                return;
            }
        }
    *step = range / 4.0f;
}

// Answers 0 when the beat state or the channels are absent, or when the frame rate is not above
// zero.
float GADgetBeatTime()
{
    // The beat state keeps the frame at which its beat position was set;
    // the channel manager turns that frame into seconds.
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    CH_Manager *ch = GADprojectChannels();
    if (!beat || !ch || !(ch->getFramesPerSecond() > 0))
        return 0.0f;
    return ch->getTime(beat->getBeatFrame());
}

// Works on the scene alone and draws nothing itself. The order of the pushes is the painting
// order: background, beats, segment bands, ruler, and the time marker on top. Coordinates are
// whole pixels with both ends included, so a rectangle of width w ends at x + w - 1.
void GADtimeLinePrims(const GAD_TimeLineScene &s, int x, int y, int w, int h,
                      std::vector<GAD_TimeLinePrim> &out)
{
    out.clear();
    const float left = float(x), right = float(x + w - 1);
    const float bottom = float(y), top = float(y + h - 1);
    // The middle of the rectangle; the segment bands split at its row
    // (half the height rounded toward zero).
    const float middle = float(y) + float(h) / 2.0f;
    const float mid = float(y + h / 2);
    out.push_back(prim(GAD_TimeLinePrim::FILL, left, bottom, right, top, 0.6f,
                       0.6f, 0.6f));
    out.push_back(prim(GAD_TimeLinePrim::OUTLINE, left, bottom, right, top, 0, 0,
                       0));
    const float range = s.end - s.start;
    // An empty, reversed or NaN range would make the division in xOf meaningless, so just the
    // background and its outline remain, without a time marker.
    if (!(range >= 1e-5f) || w <= 0 || h <= 0)
        return;
    // Maps the start to x and the end to x + w, one column past the right edge. With x 0, w 400
    // and a range from 0 to 10 s, 2 s lands on 80. It works in double so that large times keep
    // their pixel precision.
    auto xOf = [&](double t) {
        return float(double(left) + (t - double(s.start)) * double(w) / double(range));
    };

    if (s.showBeats)
    {
        const float bps = s.bpm / 60.0f;
        // A tempo of practically zero would give an endless bar, so no beat lines are made for it.
        if (std::fabs(bps) > 1e-5f)
        {
            const double bar = 4.0 / double(bps);
            // p is how many seconds before the start the last bar began. At 120 beats a minute a
            // bar takes 2 s; with beat position 1 set at 5 s, phase 0 and start 0, p is 0.5 - 5 =
            // -4.5. The remainder is -0.5, which is lifted to 1.5, so bars fall on -1.5, 0.5, 2.5
            // and 4.5 s, and beat 1 lies at 5 s as it should.
            double p = (double(s.beatPosition) - double(s.phase)) / double(bps) -
                       (double(s.beatTime) - double(s.start));
            p = std::fmod(p, bar);
            // fmod keeps the sign of its first argument, so a negative remainder is moved up into
            // the bar.
            if (p < 0)
                p += bar;
            const float barGrey[3] = {0.278f, 0.278f, 0.278f};
            const float barBlue[3] = {0.42f, 0.53f, 0.59f};
            const float beatGrey[3] = {0.5f, 0.5f, 0.5f};
            const float beatBlue[3] = {0.48f, 0.55f, 0.59f};
            const float *bc = s.showSeconds ? barBlue : barGrey;
            const float *qc = s.showSeconds ? beatBlue : beatGrey;
            bool done = false;
            // Bar 0 begins at or before the start and is usually out of view, but its later beats
            // may be in view, so the loop has to begin with it.
            for (int k = 0; k < theMaxBars && !done; k++)
            {
                const double t = double(k) * bar - p;
                const float bx = std::floor(xOf(double(s.start) + t));
                if (bx > right)
                    break;
                if (bx >= left)
                {
                    GAD_TimeLinePrim l = prim(GAD_TimeLinePrim::LINE, bx, bottom,
                                              bx, top, bc[0], bc[1], bc[2]);
                    // The width of 2 is also how the look tells a bar line from other lines when
                    // it notes the last bar's position.
                    l.width = 2;
                    out.push_back(l);
                }
                for (int q = 1; q <= 3; q++)
                {
                    const float qx = std::floor(
                        xOf(double(s.start) + t + double(q) * bar / 4.0));
                    if (qx > right)
                    {
                        // Later beats and bars lie further right still, so the outer loop ends
                        // too.
                        done = true;
                        break;
                    }
                    if (qx > left)
                        out.push_back(prim(GAD_TimeLinePrim::LINE, qx,
                                           bottom + 1, qx, top, qc[0], qc[1],
                                           qc[2]));
                }
            }
        }
    }

    // A span from a to b seconds in a band, when it reaches the rectangle.
    auto span = [&](float a, float b, float y1, float y2, const float *rgb,
                    float alpha, bool fill) {
        // Visibility is judged before the left end is clamped; afterwards a span lying wholly to
        // the left could no longer be told apart.
        float x1 = std::floor(xOf(a)), x2 = std::floor(xOf(b));
        if (x2 < left || x1 > right)
            return;
        x1 = std::max(x1, left);
        if (fill)
            out.push_back(prim(GAD_TimeLinePrim::FILL, x1, y1, x2, y2, rgb[0],
                               rgb[1], rgb[2], alpha));
        out.push_back(prim(GAD_TimeLinePrim::OUTLINE, x1, y1, x2, y2, 0, 0, 0));
    };
    // The current segment uses the rows above the middle, the sequence those below it; row mid
    // itself stays free between them. Mode 1 adds an unfilled outline for the stretch from home
    // over the length, drawn over the filled in-to-out span.
    if ((s.mode == 1 || s.mode == 2) && s.hasCurrent)
    {
        const GAD_TimeLineScene::Span &c = s.current;
        span(c.in, c.out, mid + 1, top - 1, c.rgb, 0.5f, true);
        if (s.mode == 1)
            span(c.home, c.home + c.length, mid + 1, top - 1, c.rgb, 0, false);
    }
    else if (s.mode == 3)
        for (const GAD_TimeLineScene::Span &c : s.sequence)
            span(c.in, c.out, bottom + 1, mid - 1, c.rgb, 0.8f, true);

    if (s.showSeconds)
    {
        float step = 0;
        int divisions = 1;
        GADrulerStep(range, &step, &divisions);
        if (step > 0 && divisions > 0)
        {
            // trunc rounds toward zero, so for a negative start it can land after the start; going
            // one step further back prevents a missing first tick. With start -3 and step 2, trunc
            // gives -1, less one is -2, and the ticks begin at -4. Ticks too far left are skipped
            // below.
            const double first =
                (std::trunc(double(s.start) / double(step)) - 1.0) * double(step);
            for (int i = 0; i < theMaxTicks; i++)
            {
                // Multiplied out from the first tick rather than summed, so rounding errors do not
                // build up along the ruler.
                const double t = first + double(i) * double(step);
                if (!(t < double(s.end)))
                    break;
                const float tx = std::floor(xOf(t));
                if (tx < left || tx > right)
                    continue;
                out.push_back(prim(GAD_TimeLinePrim::LINE, tx, middle, tx, top, 0, 0, 0));
                char label[32];
                frameLabel(label, sizeof(label), float(t));
                // Without a measuring function a character counts as 6 pixels.
                const int lw = s.labelWidth ? s.labelWidth(s.labelData, label)
                                            : int(std::strlen(label)) * 6;
                const float lx = tx - float(lw / 2);
                // A label whose left edge falls outside is dropped while its tick stays.
                if (lx >= left && lx <= right)
                {
                    GAD_TimeLinePrim p = prim(GAD_TimeLinePrim::TEXT, lx,
                                              middle - float(s.fontHeight / 2 +
                                                          s.fontDescent),
                                              lx, 0, 0, 0, 0);
                    p.text = label;
                    out.push_back(p);
                }
            }
            const double minor = double(step) / double(divisions);
            const double firstMinor =
                (std::trunc(double(s.start) / minor) - 1.0) * minor;
            for (int i = 0; i < theMaxTicks; i++)
            {
                const double t = firstMinor + double(i) * minor;
                if (!(t <= double(s.end)))
                    break;
                const float tx = std::floor(xOf(t));
                if (tx < left || tx > right)
                    continue;
                out.push_back(prim(GAD_TimeLinePrim::LINE, tx,
                                   std::floor(float(y) + 0.7f * float(h)), tx,
                                   top, 0, 0, 0));
            }
        }
    }

    // Both ends inside the rectangle, a time outside the range included.
    const float mx = std::floor(xOf(s.time));
    auto inside = [&](float v) { return std::min(std::max(v, left), right); };
    // The marker is 7 pixels wide around the time. For a time far outside the range both ends
    // clamp to the same edge, which leaves a single column there.
    out.push_back(prim(GAD_TimeLinePrim::FILL, inside(mx - 3), bottom,
                       inside(mx + 3), top, 1.0f, 0.65f, 0.0f, 0.8f));
}

// --- the look -----------------------------------------------------------

GAD_TimeLineLook::GAD_TimeLineLook(UI_Value *time, int showBeats,
                                   int showSeconds,
                                   const GAD_PanelFeel *panelArea)
    : myTime(time), myShowBeats(showBeats), myShowSeconds(showSeconds),
      myPanelArea(panelArea)
{
}

// The font is kept once found; while none is found, the next call asks again.
RE_OGLFont *GAD_TimeLineLook::rulerFont()
{
    if (!myFont)
        myFont = GADpanelScreenFont(myPanelArea, 8.0f);
    return myFont;
}

// Gathers the shared state afresh for a drawing, so nothing here has to be told of changes.
// Without a beat state the tempo, position and phase keep the values the scene came with.
void GAD_TimeLineLook::fillScene(GAD_TimeLineScene &s) const
{
    s.start = myStart;
    s.end = myEnd;
    s.time = myTime ? myTime->getFloat() : 0.0f;
    s.showBeats = myShowBeats;
    s.showSeconds = myShowSeconds;
    if (const UT_MidiBeatState *beat = UTgetMidiBeatState())
    {
        s.bpm = beat->getBeatsPerMinute();
        s.beatPosition = beat->getBeatPosition();
        s.phase = beat->getPhase();
    }
    s.beatTime = GADgetBeatTime();
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    s.mode = state.getMode();
    auto spanOf = [](const CHOP_Segment &e) {
        GAD_TimeLineScene::Span sp;
        sp.in = e.inTime;
        sp.out = e.getOutTime();
        sp.home = e.homeTime;
        sp.length = e.length;
        e.color.getRGB(&sp.rgb[0], &sp.rgb[1], &sp.rgb[2]);
        return sp;
    };
    s.hasCurrent = state.getSegment() != nullptr;
    if (s.hasCurrent)
        s.current = spanOf(*state.getSegment());
    // Emptied first because a scene filled before would otherwise keep its old spans; then the
    // entries with their sequence flag set are added in list order.
    s.sequence.clear();
    if (const CHOP_SegmentList *list = state.getList())
        for (int i = 0; i < list->entries(); i++)
            if (list->getEntry(i)->sequence)
                s.sequence.push_back(spanOf(*list->getEntry(i)));
}

// Ruler text is measured with the same font that draws it. Without a font the labels are placed by
// the estimated width but not painted.
void GAD_TimeLineLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                              void *)
{
    if (!r)
        return;
    rulerFont();
    GAD_TimeLineScene scene;
    fillScene(scene);
    if (myFont)
    {
        scene.fontHeight = myFont->getHeight();
        scene.fontDescent = myFont->getDescent();
        scene.labelWidth = [](void *font, const char *text) {
            return static_cast<RE_OGLFont *>(font)->getStringWidth(text);
        };
        scene.labelData = myFont;
    }
    std::vector<GAD_TimeLinePrim> prims;
    GADtimeLinePrims(scene, x, y, w, h, prims);
    // Blending is switched for each primitive by its alpha, so the caller's setting is kept here
    // and put back at the end.
    const int blending = r->getBlending();
    for (const GAD_TimeLinePrim &p : prims)
    {
        r->setBlending(p.rgba[3] < 1.0f);
        r->setColorRGB(p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
        switch (p.kind)
        {
        case GAD_TimeLinePrim::FILL:
            // The primitives name their last pixel, while the fill takes the edge beyond it, hence
            // the added 1.
            r->fillRectF(p.x1, p.y1, p.x2 + 1, p.y2 + 1);
            break;
        case GAD_TimeLinePrim::OUTLINE:
            r->drawRectOutlineF(p.x1, p.y1, p.x2, p.y2);
            break;
        case GAD_TimeLinePrim::LINE:
            r->fillRectF(p.x1, p.y1, p.x1 + float(p.width), p.y2 + 1);
            if (p.width == 2)
                myLastBarX = p.x1;
            break;
        case GAD_TimeLinePrim::TEXT:
            if (myFont)
            {
                r->setFont(myFont);
                r->setTextPosition2f(p.x1, p.y1);
                r->putString(p.text.c_str());
            }
            break;
        default:
            break;
        }
    }
    r->setBlending(blending);
    const float bps = scene.bpm / 60.0f;
    // The width of one bar in pixels: at 120 beats a minute, 400 pixels and a range of 10 s it is
    // 2 * 400 / 10 = 80. With no tempo or range the previous width stays.
    if (std::fabs(bps) > 1e-5f && scene.end > scene.start)
        myBarWidth = 4.0f / bps * float(w) / (scene.end - scene.start);
}

// --- the slider ---------------------------------------------------------

void GAD_TimeLineSlider::layout(RE_OGLRender *r)
{
    // The base class goes first, here and in the two methods below, so whatever thumb size its
    // work leaves is replaced by zero.
    UI_Slider::layout(r);
    setThumbSize(0.0f);
}

void GAD_TimeLineSlider::setSize(float w, float h)
{
    UI_Slider::setSize(w, h);
    setThumbSize(0.0f);
}

void GAD_TimeLineSlider::scaleGeometry(float sx, float sy, float dx, float dy)
{
    UI_Slider::scaleGeometry(sx, sy, dx, dy);
    setThumbSize(0.0f);
}

// The text lives in the slider's own buffer, so it is valid until the next call or the end of the
// slider.
const char *GAD_TimeLineSlider::getHelp(const UI_DeviceState &)
{
    if (const UI_Value *v = getValue())
        GAD_Item::frameText(myValueText, int(sizeof(myValueText)), v->getFloat());
    else
        std::snprintf(myValueText, sizeof(myValueText), "?");
    return myValueText;
}

// --- the gadget ---------------------------------------------------------

GAD_TimeLineItem::~GAD_TimeLineItem()
{
    // Both registrations hold a bare pointer to this gadget, so they must go before it does. The
    // beat state is looked up again because it may be gone by now.
    GADtimeLineValue().removeInterest(this);
    if (myListening)
        if (UT_MidiBeatState *beat = UTgetMidiBeatState())
            beat->removeListener(this, &GAD_TimeLineItem::beatStateEvent);
}

// The slider and the look must both exist before followRange, which skips whichever is missing.
// Without a manager there is no time value: the look then shows time 0 and the slider stays
// unbound.
UI_Feel *GAD_TimeLineItem::build(GAD_Panel &panel, const GAD_Description &d,
                                 OP_Node *node, UI_Feel *parent)
{
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
    {
        beat->addListener(this, &GAD_TimeLineItem::beatStateEvent);
        myListening = 1;
    }
    UI_Manager *m = UI_Object::getManager();
    UI_Value *time = m ? m->findValue("TIME", 1) : nullptr;
    mySlider = new GAD_TimeLineSlider;
    mySlider->setThumbBreadth(1.0f);
    mySlider->setThumbSize(0.0f);
    myLook = static_cast<GAD_TimeLineLook *>(adoptLook(std::unique_ptr<UI_Look>(
        new GAD_TimeLineLook(time, d.timeline.showBeats, d.timeline.showSeconds,
                             panel.getArea()))));
    mySlider->setLook(myLook);
    followRange();
    parent->appendChild(mySlider);
    GAD_Item::build(&d, mySlider, node, nullptr, -1, nullptr);
    mySlider->setStretch(1, 1);
    if (time)
        mySlider->setValue(time);
    GADtimeLineValue().addInterest(
        this, static_cast<UI_EventMethod>(&GAD_TimeLineItem::sharedChanged));
    return mySlider;
}

// Slider and look get the same numbers, so a drag lands on the time drawn under the pointer.
// Without channels both ends are 0, and the drawing stops after its background.
void GAD_TimeLineItem::followRange()
{
    CH_Manager *ch = GADprojectChannels();
    const float start = ch ? ch->getGlobalStart() : 0.0f;
    const float end = ch ? ch->getGlobalEnd() : 0.0f;
    if (myLook)
        myLook->setRange(start, end);
    if (mySlider)
        mySlider->setRange(start, end);
}

void GAD_TimeLineItem::sharedChanged(UI_Event *)
{
    if (mySlider)
        mySlider->requestRedraw(UI_REDRAW_QUEUE);
}

// The listener arrives as the untyped pointer given to addListener, so it must be registered as a
// GAD_TimeLineItem for the cast to hold. Changes that are neither a tap nor a new tempo are
// ignored.
void GAD_TimeLineItem::beatStateEvent(void *listener, const void *change)
{
    const auto *c = static_cast<const UT_MidiBeatChange *>(change);
    if (c && (c->tap || c->tempo))
        static_cast<GAD_TimeLineItem *>(listener)->followRange();
}
