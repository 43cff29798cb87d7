#include "ui/UI_CheckLooks.h"

#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Feel.h"

namespace {

// Look state bits the two looks change for the time of their text.
const int theLookEnabled = 0x1;
const int theLookOn = 0x4;
const int theLookInside = 0x100;
// The render's buffer mode of the overlay window: disabled items dim there.
const int theOverlayBufferMode = 4;

// The rectangle inset by the look's border on every side.
struct Inset {
    int x, y, w, h;
};

Inset inset(const UI_Look &look, int x, int y, int w, int h)
{
    const int b = look.getBorderSize();
    return {x + b, y + b, w - 2 * b, h - 2 * b};
}

// Room for a square box as tall as the text beside it.
void boxedTextSize(UI_Text &look, RE_OGLRender *r, float *width,
                   float *height)
{
    float tw = 0, th = 0;
    look.UI_Text::getPreferredSize(r, &tw, &th);
    const float f = 2.0f * float(look.getBorderSize()) /
                    float(UIpixelsPerUnit(r));
    *width = tw + th + f;
    *height = th + f;
}

} // namespace

const float UI_CheckMark::thePoints[UI_CheckMark::thePointCount][2] = {
    {0.0f, 0.5f},  {0.2f, 0.4f},  {0.3f, 0.2f}, {0.35f, 0.0f},
    {0.55f, 0.5f}, {0.8f, 0.8f},  {1.0f, 1.0f}, {0.75f, 0.9f},
    {0.5f, 0.75f}, {0.35f, 0.5f}, {0.2f, 0.7f}};

UI_CheckMark &UI_CheckMark::getInstance()
{
    static UI_CheckMark mark;
    return mark;
}

void UI_CheckMark::drawPolygon(RE_OGLRender *r, float x, float y,
                               float size)
{
    r->beginPolygon(1);
    RE_VertexSink *sink = r->getVertexSink();
    for (const auto &p : thePoints)
        sink->vertex2f(x + p[0] * size, y + p[1] * size);
    r->endPolygon();
}

void UI_CheckMark::build(RE_OGLRender *r)
{
    // Lists do not nest: inside another list's compilation the tick is
    // built at a later draw.
    if (!r || r->isCompiling())
        return;
    if (myList && myGeneration == REgetSharedContextGeneration())
        r->deleteList(myList);
    myList = 0;
    myBuilt = 1;
    myGeneration = REgetSharedContextGeneration();
    if (r->areDisplayListsOff())
        return;
    myList = r->newList();
    drawPolygon(r, 0, 0, 1);
    r->endList();
}

void UI_CheckMark::draw(RE_OGLRender *r, float x, float y, float size)
{
    if (!r || size <= 0)
        return;
    // A list of a closed display went with its context group.
    if (!myBuilt || (myList && myGeneration != REgetSharedContextGeneration()))
        build(r);
    if (!myList)
    {
        // Display lists switched off (or a list being compiled): the tick
        // is drawn in place.
        drawPolygon(r, x, y, size);
        return;
    }
    r->pushMatrix(0);
    r->translate(x, y, 0);
    r->scale(size, size, 1);
    r->callList(myList);
    r->popMatrix(0);
}

// --- the tick box

UI_CheckText::UI_CheckText(const char *text, const UT_Color &background,
                           const UT_Color &boxColor, int borderStyle)
    : UI_Text(text, 4), myBoxColor(boxColor)
{
    setBackground(background);
    setBorderStyle(borderStyle);
}

void UI_CheckText::getPreferredSize(RE_OGLRender *r, float *width,
                                    float *height)
{
    boxedTextSize(*this, r, width, height);
}

void UI_CheckText::render(RE_OGLRender *r, int x, int y, int w, int h,
                          void *extra)
{
    if (!r)
        return;
    const Inset in = inset(*this, x, y, w, h);
    if (has(UI_LOOK_BACKGROUND) && in.w > 0 && in.h > 0) {
        r->setColor(getBackground());
        r->fillRect(short(in.x), short(in.y), short(in.x + in.w - 1),
                    short(in.y + in.h - 1));
    }
    if (getBorderStyle() == UI_BORDER_BEVEL)
        drawBorder(r, x, y, w, h);

    const int mv = getMarginY();
    const int s = in.h - 2 * mv;
    UT_Color outline = getForeground();
    if (!isEnabled())
        outline.lerp(getBackground(), 0.7f);
    if (s > 0) {
        const int bx = in.x + mv, by = in.y + mv;
        r->setColor(myBoxColor);
        r->fillRect(short(bx), short(by), short(bx + s - 1),
                    short(by + s - 1));
        r->setColor(outline);
        r->drawRectOutline(short(bx), short(by), short(bx + s - 1),
                           short(by + s - 1));
        if (state.isSet(theLookOn))
            UI_CheckMark::getInstance().draw(r, float(bx), float(by),
                                             float(s));
    }

    const UI_Flags saved = state;
    const UT_Color fg = getForeground();
    state.set(theLookInside, 0);
    if (!isEnabled()) {
        UT_Color dim = fg;
        dim.lerp(getBackground(), 0.5f);
        setForeground(dim);
    }
    const int box = s > 0 ? s : 0;
    UI_Text::render(r, in.x + mv + box, in.y, in.w - mv - box, in.h, extra);
    setForeground(fg);
    state = saved;
}

// --- the radio button

UI_RadioText::UI_RadioText(const char *text, const UT_Color &background,
                           int borderStyle)
    : UI_Text(text, 4)
{
    setBackground(background);
    setBorderStyle(borderStyle);
}

void UI_RadioText::getPreferredSize(RE_OGLRender *r, float *width,
                                    float *height)
{
    boxedTextSize(*this, r, width, height);
}

void UI_RadioText::render(RE_OGLRender *r, int x, int y, int w, int h,
                          void *extra)
{
    if (!r)
        return;
    const int dimmed =
        !isEnabled() && r->getBufferMode() == theOverlayBufferMode;

    // The whole rectangle as a plain one: enabled, off, pointer outside.
    UI_Rectangle plain(getBackground(), getForeground());
    plain.setBorderStyle(getBorderStyle());
    plain.state = UI_Flags();
    plain.state.set(theLookEnabled, 1);
    plain.state.set(theLookOn, 0);
    plain.state.set(theLookInside, 0);
    plain.render(r, x, y, w, h, nullptr);

    const Inset in = inset(*this, x, y, w, h);
    const int mv = getMarginY();
    const int rho = in.h / 2 - mv;
    const int d = 2 * rho;
    UT_Color outline;
    // The disc and its outline are drawn at their radius each time, not as
    // kept display lists of a unit circle: a list kept for the process
    // would outlive the render whose context made it, could not be begun
    // while the render compiles a list of its own, and would ignore the
    // render's switch that turns display lists off.
    if (rho > 0) {
        const float cx = float(in.x + mv + rho), cy = float(in.y + mv + rho);
        const UI_Flags saved = state;
        state.set(theLookEnabled, 1);
        setFillColor(r, 0.3f);
        state = saved;
        r->disk(cx, cy, float(rho));
        if (dimmed)
            outline = UT_Color(UT_Color::RGB, 0, 0, 0);
        else
            getTextColor(outline, 0.3f);
        r->setColor(outline);
        r->circle(cx, cy, float(rho));
        if (state.isSet(theLookOn))
            UI_CheckMark::getInstance().draw(r, float(in.x + 2 * mv),
                                             float(in.y + mv), float(d));
    }

    const UI_Flags saved = state;
    const UT_Color fg = getForeground();
    state.set(theLookOn, 0);
    state.set(theLookInside, 0);
    if (dimmed)
        setForeground(UT_Color(UT_Color::RGB, 0.4f, 0.4f, 0.4f));
    const int box = d > 0 ? d : 0;
    UI_Text::render(r, in.x + 2 * mv + box, in.y, in.w - mv - box, in.h,
                    extra);
    setForeground(fg);
    state = saved;
}
