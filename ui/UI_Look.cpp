/*
 * Turns two colours, option bits and a border style, together with the enabled, armed and inside
 * bits of `state`, into renderer colours and strokes. The colour rules build on each other:
 * getFillColor decides the surface, getEdgeColor picks a value that stands out from it, and text
 * and most line colours come from there. `state` has to be current before a draw, and some borders
 * and fillBackground override one of its bits briefly and put it back. UI_Rectangle shows the
 * whole path: it fills the area inside the border, less what the cover hides, and then strokes the
 * border on top.
 */
#include "ui/UI_Look.h"

#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Object.h"

#include <algorithm>
#include <typeinfo>
#include <math.h>

namespace {

const UT_Color theYellow(UT_Color::RGB, 1, 1, 0);

UT_Color greyColor(float v) { return UT_Color(UT_Color::RGB, v, v, v); }

UT_Color hsvColor(float h, float s, float v)
{
    return UT_Color(UT_Color::HSV, h, s, v);
}

// Lifts a colour under the pointer: dark values grow by 0.19, light ones
// become full value and lose 0.3 of their saturation.
void hoverBrighten(float &s, float &v)
{
    // The limit is 1 minus 0.19, so the sum stays within full value: 0.5 becomes 0.69. A light
    // colour has no room left to grow, so it pales instead: s 0.5, v 0.9 becomes s 0.2, v 1. The
    // saturation stops at 0 rather than going negative.
    if (v <= 0.81f)
        v += 0.19f;
    else
    {
        v = 1.0f;
        s = s <= 0.3f ? 0.0f : s - 0.3f;
    }
}

// The RGB of "ForegroundColor", kept from its first use.
const UT_Color &keptForeground()
{
    // Initialised once, so a later change of the looked-up colour does not reach the strokes that
    // lineColor draws for enabled looks with border highlights.
    static const UT_Color kept = [] {
        float r, g, b;
        UI_Looks::getColor(UI_FOREGROUND_COLOR).getRGB(&r, &g, &b);
        return UT_Color(UT_Color::RGB, r, g, b);
    }();
    return kept;
}

// Line style of dotted strokes in the overlay planes.
const int theDottedLineStyle = 3;
const int theOverlayBufferMode = 4;

// One corner of a line strip between beginLine and endLine, at the centre
// of pixel (x, y): a corner on the pixels' common edge leaves the choice of
// column or row to the rasteriser's tie rule, which lights the pixel before
// it (Mesa draws such frames one pixel left of and below the gadget). The
// pen operations draw segments of their own and leave the pen behind, so a
// strip built from them would start at wherever the last stroke ended.
void stripVertex(RE_OGLRender *r, float x, float y)
{
    r->getVertexSink()->vertex2f(x + 0.5f, y + 0.5f);
}

} // namespace

// With these options a press mixes the background towards the foreground, and the pointer alone
// changes nothing, because UI_LOOK_LOCATE_BG is off.
UI_Look::UI_Look()
    : myForeground(UI_Looks::getColor(UI_FOREGROUND_COLOR)),
      myBackground(UI_Looks::getColor(UI_BACKGROUND_COLOR)),
      myBorderStyle(UI_BORDER_BEVEL),
      myOptions(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS | UI_LOOK_SHIFTED)
{
}

UI_Look::UI_Look(const UT_Color &background)
    : myForeground(UI_Looks::getColor(UI_FOREGROUND_COLOR)),
      myBackground(background), myBorderStyle(UI_BORDER_BEVEL),
      myOptions(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS | UI_LOOK_SHIFTED)
{
}

UI_Look::UI_Look(const UT_Color &background, const UT_Color &foreground)
    : myForeground(foreground), myBackground(background),
      myBorderStyle(UI_BORDER_BEVEL),
      myOptions(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS | UI_LOOK_SHIFTED)
{
}

// Neither output is written here, so a derived look has to override this before its size can be
// used.
void UI_Look::getPreferredSize(RE_OGLRender *, float *, float *)
{
    UIunimplemented(className(), "getPreferredSize");
}

void UI_Look::render(RE_OGLRender *, int, int, int, int, void *)
{
    UIunimplemented(className(), "render");
}

void UI_Look::setFont(RE_OGLFont *) { UIunimplemented(className(), "setFont"); }

RE_OGLFont *UI_Look::getFont()
{
    UIunimplemented(className(), "getFont");
    return nullptr;
}

// The mask may hold several bits. From 0xD, switching 0x2 on gives 0xF and switching 0x4 off gives
// 0x9; the cast undoes the promotion to int.
void UI_Look::setFlag(int mask, int on)
{
    myOptions = uint16_t(on ? (myOptions | mask) : (myOptions & ~mask));
}

// Gives the inset of the background fill, not a measure of what is drawn. Styles 11 to 17 yield 0
// although most of them stroke something, so the fill runs under those strokes and has to come
// first.
int UI_Look::getBorderWidth(int style)
{
    switch (style)
    {
    case 1: case 3: case 4: case 5: case 8: case 9: case 10:
        return 1;
    case 2: case 6: case 7:
        return 2;
    default:
        return 0;
    }
}

int UI_Look::getBorderSize() const
{
    return has(UI_LOOK_BORDERS) ? getBorderWidth(myBorderStyle) : 0;
}

// --- colour rules

void UI_Look::getFillColor(UT_Color &out, float a) const
{
    // A disabled look keeps its plain background, whatever the armed and inside bits say.
    if (!isEnabled())
    {
        out = myBackground;
        return;
    }
    float h, s, v;
    if (isArmed())
    {
        // The order sets the precedence for a pressed look: UI_LOOK_SELECT_FG wins outright, a
        // missing UI_LOOK_SHIFTED means no change, and only then does UI_LOOK_LOCATE_BG choose
        // between a value shift and a mix.
        if (has(UI_LOOK_SELECT_FG))
            out = myForeground;
        else if (!has(UI_LOOK_SHIFTED))
            out = myBackground;
        else if (has(UI_LOOK_LOCATE_BG))
        {
            int fg = isInside() && has(UI_LOOK_LOCATE_FG);
            (fg ? myForeground : myBackground).getHSV(&h, &s, &v);
            // Shifts towards the far end of the range, so the press shows on light and dark
            // colours alike and, with the 0.3 passed here, the value stays within 0 to 1: 0.8
            // becomes 0.5 and 0.4 becomes 0.7.
            v = v > 0.5f ? v - a : v + a;
            // The hover lift applies on top of the shift, so a pressed 0.8 under the pointer ends
            // at 0.69. With UI_LOOK_LOCATE_FG the foreground already marks the hover, and no lift
            // is added.
            if (isInside() && !has(UI_LOOK_LOCATE_FG))
                hoverBrighten(s, v);
            out = hsvColor(h, s, v);
        }
        else
        {
            out = myBackground;
            // This branch does not use `a`; the strength of the press is fixed.
            out.lerp(myForeground, 0.2f);
        }
        return;
    }
    if (!isInside() || !has(UI_LOOK_LOCATE_BG))
        out = myBackground;
    else if (has(UI_LOOK_LOCATE_FG))
        out = myForeground;
    else
    {
        myBackground.getHSV(&h, &s, &v);
        hoverBrighten(s, v);
        out = hsvColor(h, s, v);
    }
}

void UI_Look::setFillColor(RE_OGLRender *r, float a) const
{
    UT_Color c;
    getFillColor(c, a);
    r->setColor(c, 1.0f);
}

// Finds a colour with the hue and saturation of `base` that can be told from the current fill.
// Without a background there is no fill to compare with, so the foreground is returned and `base`
// is ignored.
void UI_Look::getEdgeColor(UT_Color &out, const UT_Color &base,
                           float a) const
{
    if (!has(UI_LOOK_BACKGROUND))
    {
        out = myForeground;
        return;
    }
    UT_Color fill;
    getFillColor(fill, a);
    float h, s, v, fh, fs, fv;
    base.getHSV(&h, &s, &v);
    fill.getHSV(&fh, &fs, &fv);
    // A value too close to the fill is mirrored: on a fill of 0.8, a base of 0.7 becomes 0.3,
    // while 0.2 stays as it is.
    if (fabsf(v - fv) < 0.2f)
        v = 1.0f - v;
    // Pulls the edge two thirds of the way to the fill so that it looks faded: edge 0.2 on fill
    // 0.8 gives 0.6. It must follow the mirroring, which would otherwise undo the fading.
    if (!isEnabled())
        v = (2.0f * fv + v) / 3.0f;
    out = hsvColor(h, s, v);
}

void UI_Look::getTextColor(UT_Color &out, float a) const
{
    getEdgeColor(out, myForeground, a);
}

void UI_Look::setTextColor(RE_OGLRender *r, float a) const
{
    UT_Color c;
    getTextColor(c, a);
    r->setColor(c, 1.0f);
}

// Works from the foreground alone and does not compare it with the fill. Disabled values move
// halfway to 0.5, so 1 becomes 0.75. Under the pointer, values above 0.81 drop by 0.19 and the
// others rise by it, which keeps the result in range without touching saturation.
void UI_Look::getForegroundColor(UT_Color &out) const
{
    float h, s, v;
    myForeground.getHSV(&h, &s, &v);
    if (!isEnabled())
        v = (v + 0.5f) / 2.0f;
    else if (isInside() && !isArmed() && has(UI_LOOK_LOCATE_BG))
        v = v > 0.81f ? v - 0.19f : v + 0.19f;
    out = hsvColor(h, s, v);
}

void UI_Look::setForegroundColor(RE_OGLRender *r) const
{
    UT_Color c;
    getForegroundColor(c);
    r->setColor(c, 1.0f);
}

// Returns 1 and writes `out` only for an enabled, armed look with border highlights. On 0 `out` is
// untouched, so callers must supply their own colour. Without a background the text colour comes
// out as the plain foreground.
int UI_Look::pressedHighlight(UT_Color &out) const
{
    if (!has(UI_LOOK_BORDER_HILIGHTS) || !isArmed() || !isEnabled())
        return 0;
    if (has(UI_LOOK_BACKGROUND))
        out = theYellow;
    else
        getTextColor(out, 0.3f);
    return 1;
}

// With border highlights on, the look's own foreground is passed over at rest in favour of the
// shared one, or mid grey when disabled.
void UI_Look::lineColor(UT_Color &out) const
{
    if (has(UI_LOOK_BORDER_HILIGHTS))
    {
        if (!pressedHighlight(out))
            out = isEnabled() ? keptForeground() : greyColor(0.5f);
    }
    else
        getTextColor(out, 0.3f);
}

// --- borders

// Styles 1, 8 and 11 stroke in the line colour; disabled looks in the
// overlay planes stroke black and dotted.
void UI_Look::strokeLine(RE_OGLRender *r, int style, int x, int y, int w,
                         int h)
{
    // Kept in a variable so that the push and the pop of the line style stay paired.
    int dotted = !isEnabled() && r->getBufferMode() == theOverlayBufferMode;
    UT_Color c;
    if (dotted)
    {
        c = greyColor(0);
        r->pushLineStyle(theDottedLineStyle);
    }
    else
        lineColor(c);
    r->setColor(c, 1.0f);
    if (style == UI_BORDER_LINE)
        r->drawRectOutline(short(x), short(y), short(x + w - 1),
                           short(y + h - 1));
    else if (style == UI_BORDER_UNDERLINE)
    {
        r->beginLine();
        stripVertex(r, float(x), float(y));
        stripVertex(r, float(x + w), float(y));
        r->endLine();
    }
    else
    {
        // The circle fits the shorter side and sits against the (x, y) corner rather than in the
        // middle: 20 by 11 gives radius 5 around (x + 5, y + 5).
        int radius = std::min(w, h) / 2;
        r->circle(float(x + radius), float(y + radius), float(radius));
    }
    if (dotted)
        r->popLineStyle();
}

// `armed` only swaps the two tones; the highlight is decided separately from `state`. A disabled
// look has equal tones, so its frame is flat and the swap has no effect.
void UI_Look::bevel(RE_OGLRender *r, int x, int y, int w, int h, int armed)
{
    UT_Color light, dark, p;
    if (pressedHighlight(p))
    {
        light = p;
        light *= 0.9f;
        dark = p;
        dark *= 0.1f;
    }
    else if (isEnabled())
    {
        light = greyColor(0.9f);
        dark = greyColor(0.1f);
    }
    else
        light = dark = greyColor(0.5f);
    if (armed)
        std::swap(light, dark);
    // The strip changes colour halfway. Under OpenGL flat shading a segment takes the colour of
    // its end vertex, so the edges at y and x + w - 1 come out in one tone and those at y + h - 1
    // and x in the other.
    r->setShading(0);
    r->beginLine();
    r->setColor(dark, 1.0f);
    stripVertex(r, float(x), float(y));
    stripVertex(r, float(x + w - 1), float(y));
    stripVertex(r, float(x + w - 1), float(y + h - 1));
    r->setColor(light, 1.0f);
    stripVertex(r, float(x), float(y + h - 1));
    stripVertex(r, float(x), float(y));
    r->endLine();
}

void UI_Look::indentFrame(RE_OGLRender *r, int x, int y, int w, int h)
{
    // The two tones are 0.8 and 0.2 when enabled; when disabled both are 0.5 and the relief
    // disappears.
    float dark = isEnabled() ? 0.2f : 0.5f;
    r->setShading(0);
    r->beginLine();
    r->setColor(greyColor(1.0f - dark), 1.0f);
    stripVertex(r, float(x), float(y));
    stripVertex(r, float(x + w - 1), float(y));
    r->setColor(greyColor(dark), 1.0f);
    stripVertex(r, float(x + w - 1), float(y + h - 1));
    stripVertex(r, float(x), float(y + h - 1));
    stripVertex(r, float(x), float(y));
    r->endLine();
}

// `style` need not be the look's own border style: UI_Rectangle::render passes a bevel to lay over
// the normal border.
void UI_Look::drawBorder(int style, RE_OGLRender *r, int x, int y, int w,
                         int h)
{
    if (!has(UI_LOOK_BORDERS) || !r)
        return;
    UT_Color c, p;
    switch (style)
    {
    case UI_BORDER_LINE:
    case UI_BORDER_UNDERLINE:
    case UI_BORDER_CIRCLE:
        strokeLine(r, style, x, y, w, h);
        break;
    case UI_BORDER_LINE2:
    {
        UT_Color g = greyColor(isEnabled() ? 1.0f : 0.5f);
        // Derived before the highlight replaces `g`, so an enabled pressed look pairs the
        // highlight with black.
        UT_Color d = greyColor(1.0f - g.getValue(0));
        if (pressedHighlight(p))
            g = p;
        // Two outlines, offset diagonally by one pixel, give the relief. A press exchanges their
        // colours, and the second covers the first where they cross.
        r->setColor(isArmed() ? g : d, 1.0f);
        r->drawRectOutline(short(x), short(y + 1), short(x + w - 2),
                           short(y + h - 1));
        r->setColor(isArmed() ? d : g, 1.0f);
        r->drawRectOutline(short(x + 1), short(y), short(x + w - 1),
                           short(y + h - 2));
        break;
    }
    case UI_BORDER_BEVEL:
        bevel(r, x, y, w, h, isArmed());
        break;
    case UI_BORDER_BEVEL_DOWN:
    {
        // Drawn as the bevel of an armed look, pressed highlight included;
        // the armed bit is put back as it was.
        UI_Flags saved = state;
        // Passing 1 to bevel is not enough, since pressedHighlight reads the armed bit from
        // `state`. An enabled look with border highlights therefore shows the highlight here even
        // at rest.
        state.set(0x4, 1);
        bevel(r, x, y, w, h, 1);
        state = saved;
        break;
    }
    case UI_BORDER_HIGHLIGHT:
        if (isArmed())
            bevel(r, x, y, w, h, 1);
        else
        {
            UI_Flags saved = state;
            // With the enabled bit forced on, getFillColor does not stop at its disabled case, so
            // the outline follows the pointer even on a disabled look.
            state.set(0x1, 1);
            setFillColor(r, 0.3f);
            state = saved;
            r->drawRectOutline(short(x), short(y), short(x + w - 1),
                               short(y + h - 1));
        }
        break;
    case UI_BORDER_GROOVE:
        r->setShading(0);
        r->setColor(greyColor(1.0f), 1.0f);
        r->beginLine();
        stripVertex(r, float(x), float(y));
        stripVertex(r, float(x + w - 1), float(y));
        stripVertex(r, float(x + w - 1), float(y + h - 1));
        r->endLine();
        r->beginLine();
        stripVertex(r, float(x + 2), float(y + 2));
        stripVertex(r, float(x + 2), float(y + h - 3));
        stripVertex(r, float(x + w - 3), float(y + h - 3));
        r->endLine();
        r->setColor(greyColor(0.6f), 1.0f);
        r->beginLine();
        stripVertex(r, float(x), float(y));
        stripVertex(r, float(x), float(y + h - 1));
        stripVertex(r, float(x + w), float(y + h - 1));
        r->endLine();
        r->beginLine();
        stripVertex(r, float(x + 2), float(y + 2));
        stripVertex(r, float(x + w - 3), float(y + 2));
        stripVertex(r, float(x + w - 3), float(y + h - 2));
        r->endLine();
        // The middle ring goes on last, between the outer and inner strokes, and is the part of
        // the groove that shows a press.
        if (!pressedHighlight(c))
            getTextColor(c, 0.3f);
        r->setColor(c, 1.0f);
        r->drawRectOutline(short(x + 1), short(y + 1), short(x + w - 2),
                           short(y + h - 2));
        break;
    case UI_BORDER_INDENT:
        indentFrame(r, x, y, w, h);
        setTextColor(r, 0.3f);
        r->drawRectOutline(short(x + 1), short(y + 1), short(x + w - 2),
                           short(y + h - 2));
        break;
    // Strokes three sides and leaves the one at y + h - 1 open. The colour comes from the shared
    // line colour, not from the look's foreground, and is mixed towards the background when
    // disabled.
    case UI_BORDER_TABDIALOG:
        c = UI_Looks::getColor(UI_LINE_COLOR);
        if (!isEnabled())
            c.lerp(myBackground, 0.7f);
        r->setShading(0);
        r->setColor(c, 1.0f);
        r->beginLine();
        stripVertex(r, float(x), float(y + h - 1));
        stripVertex(r, float(x), float(y));
        stripVertex(r, float(x + w - 1), float(y));
        stripVertex(r, float(x + w - 1), float(y + h));
        r->endLine();
        break;
    case UI_BORDER_WHITE_UNDERLINE:
        r->setColor(greyColor(isEnabled() ? 1.0f : 0.5f), 1.0f);
        r->beginLine();
        stripVertex(r, float(x), float(y));
        stripVertex(r, float(x + w), float(y));
        r->endLine();
        break;
    // At rest the frame has the colour of the fill and blends into it; a press makes it visible as
    // a line.
    case UI_BORDER_FILL_FRAME:
        if (isArmed())
            strokeLine(r, UI_BORDER_LINE, x, y, w, h);
        else
        {
            setFillColor(r, 0.3f);
            r->drawRectOutline(short(x), short(y), short(x + w - 1),
                               short(y + h - 1));
        }
        break;
    case UI_BORDER_LIGHTLINE:
        myForeground = greyColor(0.4f);
        strokeLine(r, UI_BORDER_LINE, x, y, w, h);
        break;
    case UI_BORDER_SHADOW_LINES:
        r->setShading(0);
        r->setColor(greyColor(0.85f), 1.0f);
        r->beginLine();
        stripVertex(r, float(x), float(y));
        stripVertex(r, float(x + w - 1), float(y));
        r->endLine();
        r->setColor(greyColor(0.15f), 1.0f);
        r->beginLine();
        stripVertex(r, float(x + w - 1), float(y + h - 1));
        stripVertex(r, float(x), float(y + h - 1));
        r->endLine();
        break;
    case UI_BORDER_HGROOVE:
    {
        // Limits the groove to three rows around the middle: y 0 and h 20 give rows 9 to 11, and
        // the outline below shrinks to the single row 10.
        int hh = std::min(h, 3), yy = y + h / 2 - 1;
        indentFrame(r, x, yy, w, hh);
        setTextColor(r, 0.3f);
        r->drawRectOutline(short(x + 1), short(yy + 1), short(x + w - 2),
                           short(yy + hh - 2));
        break;
    }
    case UI_BORDER_VGROOVE:
    {
        // The same groove turned upright: x 0 and w 9 give columns 3 to 5 with the text colour in
        // column 4.
        int ww = std::min(w, 3), xx = x + w / 2 - 1;
        indentFrame(r, xx, y, ww, h);
        setTextColor(r, 0.3f);
        r->drawRectOutline(short(xx + 1), short(y + 1), short(xx + ww - 2),
                           short(y + h - 2));
        break;
    }
    default:
        break; // 0, 15 and unknown styles draw nothing
    }
}

// Fills the area inside the border without consulting the cover.
void UI_Look::fillBackground(RE_OGLRender *r, int x, int y, int w, int h)
{
    if (!has(UI_LOOK_BACKGROUND) || !r)
        return;
    int b = getBorderSize();
    if (w - 2 * b <= 0 || h - 2 * b <= 0)
        return;
    UI_Flags saved = state;
    // An invisible-border look is filled as if enabled, so hover and press colours show even when
    // it is disabled.
    if (myBorderStyle == UI_BORDER_INVISIBLE)
        state.set(0x1, 1);
    setFillColor(r, 0.3f);
    state = saved;
    r->fillRect(short(x + b), short(y + b), short(x + w - b - 1),
                short(y + h - b - 1));
}

// Cuts the fill into horizontal bands and fills the gaps in each. The cover's count must not
// exceed theMaxRects, because the arrays here are sized by it. Without a cover the whole rectangle
// is filled at once.
void UI_Look::fillUncovered(RE_OGLRender *r, int x1, int y1, int x2,
                            int y2) const
{
    if (x1 > x2 || y1 > y2)
        return;
    // The cover clipped to the fill; one that holds it all leaves nothing.
    int c[UI_LookCover::theMaxRects][4];
    int n = 0;
    for (int i = 0; myCover && i < myCover->count; i++)
    {
        const int *k = myCover->rects[i];
        const int a[4] = {std::max(k[0], x1), std::max(k[1], y1),
                          std::min(k[2], x2), std::min(k[3], y2)};
        // Inclusive corners that cross after clipping mean the rectangle lies outside the fill.
        if (a[0] > a[2] || a[1] > a[3])
            continue;
        if (a[0] == x1 && a[1] == y1 && a[2] == x2 && a[3] == y2)
            return;
        for (int j = 0; j < 4; j++)
            c[n][j] = a[j];
        n++;
    }
    if (n == 0)
    {
        r->fillRect(short(x1), short(y1), short(x2), short(y2));
        return;
    }
    // Bands between the rows where a rectangle starts or ends; in each,
    // the runs that no rectangle crossing the band covers are filled.
    int ys[2 * UI_LookCover::theMaxRects + 2];
    // Holds the first row of each band, so inclusive ends are stored plus one. Filling rows 0 to 9
    // around a cover of rows 3 to 6 gives 0, 3, 7, 10, that is bands 0 to 2, 3 to 6 and 7 to 9.
    int ny = 0;
    ys[ny++] = y1;
    ys[ny++] = y2 + 1;
    for (int i = 0; i < n; i++)
    {
        ys[ny++] = c[i][1];
        ys[ny++] = c[i][3] + 1;
    }
    // unique drops only neighbouring duplicates, hence the sort. A repeated row would produce a
    // band that ends before it starts.
    std::sort(ys, ys + ny);
    ny = int(std::unique(ys, ys + ny) - ys);
    struct Run
    {
        int from, to;
    };
    Run runs[UI_LookCover::theMaxRects];
    for (int band = 0; band + 1 < ny; band++)
    {
        const int b1 = ys[band], b2 = ys[band + 1] - 1;
        int m = 0;
        // No rectangle starts or ends inside a band, so each one spans it fully or misses it.
        for (int i = 0; i < n; i++)
            if (c[i][1] <= b1 && c[i][3] >= b2)
                runs[m++] = {c[i][0], c[i][2]};
        std::sort(runs, runs + m,
                  [](const Run &a, const Run &b) { return a.from < b.from; });
        // `x` is the first column not yet filled or covered. With columns 0 to 9 and a run from 2
        // to 5, the band fills 0 to 1 and then 6 to 9.
        int x = x1;
        for (int i = 0; i < m; i++)
        {
            if (runs[i].from > x)
                r->fillRect(short(x), short(b1), short(runs[i].from - 1),
                            short(b2));
            // Runs may overlap or nest: after 2 to 8, a run of 3 to 5 must not pull `x` back from
            // 9 to 6, or covered columns would be filled.
            x = std::max(x, runs[i].to + 1);
        }
        if (x <= x2)
            r->fillRect(short(x), short(b1), short(x2), short(b2));
    }
}

// --- the plain rectangle

void UI_Rectangle::getPreferredSize(RE_OGLRender *, float *width,
                                    float *height)
{
    *width = 0.02f;
    *height = 0.02f;
}

int UI_Rectangle::getOpaqueFill(int x, int y, int w, int h,
                                int rect[4]) const
{
    // A look built on this one may draw otherwise: it answers for itself.
    if (typeid(*this) != typeid(UI_Rectangle) || w <= 0 || h <= 0 ||
        !has(UI_LOOK_BACKGROUND))
        return 0;
    // Must match the rectangle that render fills, as callers may rely on it being opaque. At x 0,
    // a width of 10 and a border of 1 give columns 1 to 8. If the border leaves no room, the
    // result is 0 although `rect` has been written.
    const int b = getBorderSize();
    rect[0] = x + b;
    rect[1] = y + b;
    rect[2] = x + w - b - 1;
    rect[3] = y + h - b - 1;
    return rect[0] <= rect[2] && rect[1] <= rect[3];
}

void UI_Rectangle::render(RE_OGLRender *r, int x, int y, int w, int h,
                          void *)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    int b = getBorderSize();
    if (has(UI_LOOK_BACKGROUND))
    {
        setFillColor(r, 0.3f);
        fillUncovered(r, x + b, y + b, x + w - b - 1, y + h - b - 1);
    }
    if (has(UI_LOOK_BORDERS))
    {
        drawBorder(getBorderStyle(), r, x, y, w, h);
        // The hover bevel goes over the normal border, so it has to be drawn second; style 0 gets
        // none.
        if (isInside() && has(UI_LOOK_LOCATE_BG) && getBorderStyle() != 0)
            drawBorder(UI_BORDER_BEVEL, r, x, y, w, h);
    }
}
