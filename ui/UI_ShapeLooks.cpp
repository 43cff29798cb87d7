/*
 * Draws a family of small looks: an angle dial, a turned triangle, a two-colour ramp, a hue wheel,
 * an underbarred field, outlined text and text with a leader line. Each render reads the look's
 * state bits and flags to choose colours and parts, and the bordered shapes are inset by the
 * border size. Renders that move or turn the matrix push it first and pop it before they return,
 * and those that turn smooth shading on turn it off again. Where a look borrows base class drawing
 * by changing its own state or flags, it saves them first and puts them back afterwards.
 */
#include "ui/UI_ShapeLooks.h"

#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// Standard colour indices these looks read.
enum ShapeLookColor
{
    SHAPE_FIELD_UNDERBAR = 14,
    SHAPE_OFF_ARROW = 15,
    SHAPE_ON_ARROW = 16,
    SHAPE_LOCATE_ARROW = 17,
    SHAPE_OVERRIDE = 18
};

// The overridden bit of a look's state word.
const uint32_t theOverriddenBit = 0x1000000;

UT_Color shapeGrey(float v) { return UT_Color(UT_Color::RGB, v, v, v); }

// 2 x border size in UI units.
float borderAllowance(const UI_Look &look, RE_OGLRender *r)
{
    return 2.0f * float(look.getBorderSize()) / float(UIpixelsPerUnit(r));
}

// Clamps a ramp end; a hue of exactly 360 stays 360, so that a ramp from
// hue 0 to hue 360 runs round the whole circle instead of staying red.
void rampClamp(UT_Color &c)
{
    // Noted before the clamp, which may change the hue. RGB is left out because its component 0 is
    // red, not a hue.
    const bool fullTurn =
        c.getSpace() != UT_Color::RGB && c.getValue(0) == 360.0f;
    c.clamp();
    if (fullTurn)
        c.setValue(360.0f, c.getValue(1), c.getValue(2));
}

void vertexAt(RE_OGLRender *r, float x, float y)
{
    r->getVertexSink()->vertex2f(x, y);
}

} // namespace

// --- UI_Angle

float UI_Angle::shownAngle(float a)
{
    // Angles of two turns or more are folded to between one and two: 800 becomes 440 and -800
    // becomes -440. The result is still at least a full turn, so render keeps showing the full
    // disk beneath the sector.
    if (std::fabs(a) >= 720.0f)
    {
        a = std::fmod(a, 360.0f);
        a = a >= 0 ? a + 360.0f : a - 360.0f;
    }
    return a;
}

void UI_Angle::getPreferredSize(RE_OGLRender *, float *width, float *height)
{
    *width = 0.2f;
    *height = 0.2f;
}

void UI_Angle::render(RE_OGLRender *r, int x, int y, int w, int h,
                      void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    // A value handed in through extra stands in for the look's own; with neither, the angle is 0.
    UI_Value *v = extra ? static_cast<UI_Value *>(extra) : myValue;
    float a = v ? v->getFloat() : 0.0f;
    if (has(UI_LOOK_BACKGROUND))
    {
        // A temporary rectangle paints the background. It gets only the border style and the
        // enabled bit, so the dial's armed state does not alter it.
        UI_Rectangle back(getBackground());
        back.setBorderStyle(getBorderStyle());
        back.state.setBits(isEnabled() ? 0x1 : 0);
        back.render(r, x, y, w, h, nullptr);
    }
    const int b = getBorderSize();
    const int xi = x + b, yi = y + b, wi = w - 2 * b, hi = h - 2 * b;
    const float g = isEnabled() ? 0.0f : 0.5f;
    const UT_Color c0 = shapeGrey(g), c1 = shapeGrey(1 - g);

    r->pushMatrix(0);
    r->setShading(0);
    // The centre of the middle pixel (column and row (w' - 1) / 2): its
    // lines run through pixel centres, not along pixel edges, where the
    // rasteriser's tie rule would draw them a row below and a column left.
    r->translate(float(xi) + float(wi - 1) / 2.0f + 0.5f,
                 float(yi) + float(hi - 1) / 2.0f + 0.5f, 0);
    // Measured between pixel centres, hence the - 1: an inner area of 21 by 21 gives a radius of
    // 10, with the sector drawn at 6.
    const float rad = float(std::min(wi - 1, hi - 1)) / 2.0f;
    const int inner = int(0.6f * rad);
    a = shownAngle(a);

    // The sector in the fill colour of an "on" look.
    UT_Color fill;
    // The bit is set just for the colour lookup and restored at once, because the hand further
    // down is coloured by the real armed state.
    const uint32_t saved = state.bits();
    state.set(0x4, 1);
    getFillColor(fill, 0.3f);
    state.setBits(saved);
    r->setColor(fill);

    // From a full turn on, a whole disk is drawn and the part beyond it gets a radius 3 pixels
    // larger, so that it stands out past the disk's edge.
    const bool turned = std::fabs(a) >= 360.0f;
    float R = float(inner);
    if (turned)
    {
        r->disk(0, 0, float(inner));
        R = float(inner + 3);
    }
    // The pie and arc calls take tenths of a degree: 45 becomes 450. As shownAngle keeps the angle
    // within two turns, t stays within 7200 and fits a short.
    const int t = int(10.0f * a + 0.5f);
    // Exactly one turn either way has no part left over, so the disk alone shows it.
    const bool positive = a > 0 && a != 360.0f;
    const bool negative = a < 0 && a != -360.0f;
    if (positive)
        r->pie(0, 0, R, 0, short(t));
    else if (negative)
        r->pie(0, 0, R, short(t), 0);

    r->setColor(c0);
    if (a != 0)
    {
        if (turned)
            r->circle(0, 0, float(inner));
        if (positive)
            r->arc(0, 0, R, 0, short(t));
        else if (negative)
            r->arc(0, 0, R, short(t), 0);
    }
    // The fixed line marks angle 0. The hand is the same line drawn again after the rotation, and
    // is left out at 0, where the two would coincide.
    r->move2(rad, 0);
    r->draw2(0, 0);
    if (a != 0)
    {
        r->setColor(isArmed() ? c1 : c0);
        r->rotate(a, 'z');
        r->move2(rad, 0);
        r->draw2(0, 0);
    }
    r->popMatrix(0);
}

// --- UI_BevelArrow

UI_BevelArrow::UI_BevelArrow(const UT_Color &background,
                             const UT_Color &foreground, float a, float f)
    : UI_Look(background, foreground), angle(a), fraction(f)
{
    setBorderStyle(0);
    setFlag(UI_LOOK_LOCATE_BG, 1);
}

void UI_BevelArrow::getPreferredSize(RE_OGLRender *, float *width,
                                     float *height)
{
    *width = 0.02f;
    *height = 0.02f;
}

void UI_BevelArrow::render(RE_OGLRender *r, int x, int y, int w, int h,
                           void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    const int xi = x + b, yi = y + b, wi = w - 2 * b, hi = h - 2 * b;
    // Here extra, when given, points to a plain float angle, not to a UI_Value as in UI_Angle.
    float a = extra ? *static_cast<const float *>(extra) : angle;
    // NaN or infinity would come out of fmod as NaN and spoil the rotation, so it counts as 0.
    if (!std::isfinite(a))
        a = 0;
    // Brought into one positive turn: -90 becomes 270 and 450 becomes 90.
    a = std::fmod(a, 360.0f);
    if (a < 0)
        a += 360.0f;
    if (has(UI_LOOK_BACKGROUND))
    {
        r->setColor(getBackground());
        r->fillRect(short(xi), short(yi), short(xi + wi - 1),
                    short(yi + hi - 1));
    }
    // The clamp is written back to the member, so drawing also corrects the stored fraction.
    fraction = std::max(0.0f, std::min(fraction, 1.0f));
    // The side of the square that holds the triangle, rounded to whole pixels: an area of 20 by 30
    // at fraction 0.5 gives 10. At 0 no triangle is drawn.
    const int n = int(float(std::min(wi, hi)) * fraction + 0.5f);
    if (n > 0)
    {
        // Armed wins over inside when both hold.
        UT_Color c = UI_Looks::getColor(isArmed()    ? SHAPE_ON_ARROW
                                        : isInside() ? SHAPE_LOCATE_ARROW
                                                     : SHAPE_OFF_ARROW);
        if (!isEnabled())
            c.lerp(getBackground(), 0.6f);
        r->setColor(c);
        const int m = n - 1;
        r->pushMatrix(0);
        // The matrix calls apply to the vertices in reverse: the triangle is first centred on the
        // origin, then turned, then moved to the middle of the look. In another order it would
        // swing round a corner. At angle 0 its tip points to +x.
        r->translate(float(x) + float(w - 1) / 2.0f,
                     float(y) + float(h - 1) / 2.0f, 0);
        r->rotate(a, 'z');
        r->translate(-float(m) / 2.0f, -float(m) / 2.0f, 0);
        r->beginPolygon(0);
        vertexAt(r, 0, 0);
        vertexAt(r, 0, float(m));
        vertexAt(r, float(m), float(m / 2));
        r->endPolygon();
        r->popMatrix(0);
    }
    if (has(UI_LOOK_BACKGROUND))
        drawBorder(r, x, y, w, h);
}

// --- UI_RampRect

UI_RampRect::UI_RampRect(const UT_Color &from, const UT_Color &to,
                         int borderStyle)
    : UI_Look(from, to)
{
    setBorderStyle(borderStyle);
}

void UI_RampRect::getPreferredSize(RE_OGLRender *r, float *width,
                                   float *height)
{
    const float f = borderAllowance(*this, r);
    *width = 0.25f + f;
    *height = 0.2f + f;
}

// The single polygon blends its corner colours in RGB, so a ramp in another colour space has to be
// drawn line by line. So does a shifted one, whose ends render turns into HSL. Buffer modes 0 and
// 2 are stepped too, and a missing renderer counts as mode 0.
int UI_RampRect::isStepped(RE_OGLRender *r) const
{
    const bool shiftedOn = isArmed() && has(UI_LOOK_SHIFTED);
    const int mode = r ? r->getBufferMode() : 0;
    return shiftedOn || getBackground().getSpace() != UT_Color::RGB ||
           mode == 0 || mode == 2;
}

void UI_RampRect::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    UT_Color A = getBackground(), B = getForeground();
    if (isArmed() && has(UI_LOOK_SHIFTED))
    {
        // Lightness moves by 0.3 across the middle: 0.8 becomes 0.5 and 0.3 becomes 0.6. A and B
        // are copies, so the look's own colours are untouched.
        for (UT_Color *c : {&A, &B})
        {
            c->toHSL();
            float l = c->getValue(2);
            l = l > 0.5f ? l - 0.3f : l + 0.3f;
            c->setValue(c->getValue(0), c->getValue(1), l);
        }
    }
    const int b = getBorderSize();
    const int xi = x + b, yi = y + b, wi = w - 2 * b, hi = h - 2 * b;
    rampClamp(A);
    rampClamp(B);
    if (wi > 0 && hi > 0)
    {
        if (!isStepped(r))
        {
            r->setShading(1);
            r->beginPolygon(0);
            // The ramp runs along the longer side: from A at the bottom to B at the top when
            // taller, from A at the left to B at the right when wider.
            const bool upright = wi <= hi;
            r->setColor(A);
            vertexAt(r, float(xi), float(yi));
            r->setColor(upright ? A : B);
            vertexAt(r, float(xi + wi), float(yi));
            r->setColor(B);
            vertexAt(r, float(xi + wi), float(yi + hi));
            r->setColor(upright ? B : A);
            vertexAt(r, float(xi), float(yi + hi));
            r->endPolygon();
            r->setShading(0);
        }
        else
        {
            r->setLineSmoothing(0);
            r->setShading(0);
            const bool rows = hi > wi;
            const int n = rows ? hi : wi;
            // The step is taken in A's colour space.
            UT_Color step = B;
            // The subtraction only makes sense within one space. Hues are subtracted as plain
            // numbers, so 0 to 360 steps through the whole circle.
            step.setSpace(A.getSpace());
            step -= A;
            // Divided by n, not n - 1: the first line has A's colour and the last is one step
            // short of B. Over 4 lines, a component going from 0 to 1 takes 0, 0.25, 0.5 and 0.75.
            step /= float(n);
            UT_Color c = A;
            // Line k runs through the centres of row (column) k: along a
            // pixel edge it would be left to the rasteriser's tie rule,
            // which may put it in the row below (the column left of) k.
            for (int k = 0; k < n; k++)
            {
                r->setColor(c);
                if (rows)
                {
                    r->move2(float(xi), float(yi + k) + 0.5f);
                    r->draw2(float(xi + wi), float(yi + k) + 0.5f);
                }
                else
                {
                    r->move2(float(xi + k) + 0.5f, float(yi));
                    r->draw2(float(xi + k) + 0.5f, float(yi + hi));
                }
                c += step;
            }
        }
    }
    // Drawn after the ramp, and even when the border leaves no inner area for one.
    drawBorder(r, x, y, w, h);
}

// --- UI_HueCircle

UI_HueCircle::UI_HueCircle() { setBorderStyle(1); }

void UI_HueCircle::getPreferredSize(RE_OGLRender *, float *width,
                                    float *height)
{
    *width = 2.5f;
    *height = 2.5f;
}

void UI_HueCircle::render(RE_OGLRender *r, int x, int y, int w, int h,
                          void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    if (has(UI_LOOK_BACKGROUND))
        UI_Rectangle::render(r, x, y, w, h, extra);
    const int b = getBorderSize();
    const int xi = x + b, yi = y + b, wi = w - 2 * b, hi = h - 2 * b;
    const float D = float(std::min(wi, hi));
    const int mode = r->getBufferMode();
    const bool smooth = mode == 1 || mode == 3;
    r->pushMatrix(0);
    r->setShading(smooth ? 1 : 0);
    r->setLineSmoothing(0);
    r->translate(float(xi) + float(wi) / 2.0f, float(yi) + float(hi) / 2.0f,
                 0);
    // The arc length of one of 32 wedges plus a quarter pixel, so that neighbours overlap slightly
    // instead of leaving cracks. A diameter of 64 gives about 6.28 + 0.25 = 6.53.
    const float chord = D * float(M_PI) / 32.0f + 0.25f;
    const float reach = D / 2.0f - 0.5f;
    // Half a wedge back: with smooth shading the first wedge runs from hue -5.625 to 5.625, which
    // puts hue 0 in its middle, at angle 0.
    UT_Color c(UT_Color::HSV, -5.625f, 1, 1);
    const UT_Color step(UT_Color::HSV, 11.25f, 0, 0);
    for (int k = 0; k < 32; k++)
    {
        r->beginPolygon(0);
        if (smooth)
        {
            r->setColor(getBackground());
            vertexAt(r, 0, 0);
            r->setColor(c);
            vertexAt(r, reach, -chord / 2.0f);
            // Advanced between the two rim corners, so each wedge starts with the hue at which the
            // one before it ended.
            c += step;
            r->setColor(c);
            vertexAt(r, reach, chord / 2.0f);
        }
        else
        {
            r->setColor(c);
            vertexAt(r, 0, 0);
            vertexAt(r, reach, -chord / 2.0f);
            vertexAt(r, reach, chord / 2.0f);
            c += step;
        }
        r->endPolygon();
        // The rotations add up: 32 times 11.25 is 360, which closes the circle.
        r->rotate(11.25f, 'z');
    }
    r->setShading(0);
    r->popMatrix(0);
}

// --- UI_InputLook

UI_InputLook::UI_InputLook(const UT_Color &background,
                           const UT_Color &foreground)
    : UI_Look(background, foreground)
{
}

void UI_InputLook::getPreferredSize(RE_OGLRender *, float *width,
                                    float *height)
{
    *width = 0.02f;
    *height = 0.02f;
}

// Reports the rectangle, corners included, that render covers with its background: x = 10 and w =
// 5 give 10 to 14. It has to stay in step with the fill in render, or callers would count on
// pixels that are not painted.
int UI_InputLook::getOpaqueFill(int x, int y, int w, int h, int rect[4]) const
{
    // A look built on this one may draw otherwise: it answers for itself.
    if (typeid(*this) != typeid(UI_InputLook) || w <= 0 || h <= 0 ||
        !has(UI_LOOK_BACKGROUND))
        return 0;
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + w - 1;
    rect[3] = y + h - 1;
    return 1;
}

void UI_InputLook::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const bool overridden = state.isSet(theOverriddenBit);
    if (has(UI_LOOK_BACKGROUND))
    {
        r->setColor(overridden ? UI_Looks::getColor(SHAPE_OVERRIDE)
                               : getBackground());
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
    if (!has(UI_LOOK_BORDERS))
        return;
    UT_Color c = overridden ? UI_Looks::getColor(SHAPE_FIELD_UNDERBAR)
                            : getForeground();
    // Disabled, the bar fades most of the way to the background; under the pointer it goes halfway
    // to white. An armed bar keeps its full colour, even with the pointer inside.
    if (!isEnabled())
        c.lerp(getBackground(), 0.7f);
    else if (isInside() && !isArmed())
        c.lerp(shapeGrey(1), 0.5f);
    r->setColor(c);
    const int o = isArmed() ? 1 : 0;
    // A bracket between the pixel corners (x0, y0) and (x1, y1): its sides
    // and its bottom are the pixels just inside them, filled, so that the
    // bar lies inside the look (a line along a pixel edge is left to the
    // rasteriser's tie rule, which draws it below and left of the look).
    auto bracket = [r](int x0, int y0, int x1, int y1) {
        r->fillRect(short(x0), short(y0), short(x0), short(y1 - 1));
        r->fillRect(short(x0), short(y0), short(x1 - 1), short(y0));
        r->fillRect(short(x1 - 1), short(y0), short(x1 - 1), short(y1 - 1));
    };
    // The sides are 2 pixels high, or 3 when armed. The second bracket then lies one pixel further
    // in and up and ends at the same top row, which makes the bar 2 pixels thick.
    bracket(x + 1, y, x + w, y + 2 + o);
    if (o)
        bracket(x + 2, y + 1, x + w - 1, y + 3);
}

// --- UI_FolderText

UI_FolderText::UI_FolderText(const char *text, const UT_Color &background)
    : UI_Text(text, 4)
{
    setBackground(background);
    setBorderStyle(3);
    setMargins(0.04f, 0.02f);
}

void UI_FolderText::render(RE_OGLRender *r, int x, int y, int w, int h,
                           void *extra)
{
    if (!r)
        return;
    // State and options are changed below so that the base class draws plain, borderless, unarmed
    // text. They are saved here, and the armed state is read before its bit is cleared, since the
    // outline colour needs it.
    const uint32_t savedState = state.bits();
    const int savedOptions = getOptions();
    const bool wasOn = isArmed();
    state.set(0x4, 0);
    setFlag(UI_LOOK_BORDERS, 0);
    const int b = getBorderSize();
    const int wi = w - 2 * b, hi = h - 2 * b;
    if (has(UI_LOOK_BACKGROUND) && wi > 0 && hi > 0)
    {
        const uint32_t before = state.bits();
        // With an invisible border, a disabled look takes the fill colour of an enabled one. The
        // bit is put back right after, so the text is still drawn as disabled.
        if (getBorderStyle() == UI_BORDER_INVISIBLE && !isEnabled())
            state.set(0x1, 1);
        setFillColor(r, 0.3f);
        state.setBits(before);
        r->fillRect(short(x + b), short(y + b), short(x + b + wi - 1),
                    short(y + b + hi - 1));
    }
    r->setColor(UI_Looks::getColor(wasOn ? UI_FOREGROUND_COLOR
                                         : UI_LINE_COLOR));
    r->drawRectOutlineF(float(x + 1), float(y), float(x + w - 1),
                        float(y + h - 1));
    // The fill and outline are already there; a background from UI_Text would cover them.
    setFlag(UI_LOOK_BACKGROUND, 0);
    UI_Text::render(r, x, y, w, h, extra);
    // Everything is cleared first because setting the saved options alone could only add flags,
    // not drop ones turned on meanwhile.
    setFlag(0xffff, 0);
    setFlag(savedOptions, 1);
    state.setBits(savedState);
}

// --- UI_FloaterText

UI_FloaterText::UI_FloaterText(const char *text) : UI_Text(text, 4)
{
    setBorderStyle(3);
}

// Asks for no room, because the text is drawn beyond the look's right edge and should not widen
// the layout.
void UI_FloaterText::getPreferredSize(RE_OGLRender *, float *width,
                                      float *height)
{
    *width = 0;
    *height = 0;
}

void UI_FloaterText::render(RE_OGLRender *r, int x, int y, int w, int h,
                            void *extra)
{
    // The text appears only while the look is armed.
    if (!r || !isArmed())
        return;
    // The text measured is the one drawn: a text handed in through extra
    // stands in for the look's own, so the leader and the text's box take
    // its width (measuring the look's own text would size them to a text
    // that is not shown).
    const char *text = extra ? static_cast<const char *>(extra) : getText();
    if (!text)
        text = "";
    RE_OGLFont *font = getFont();
    const int tw = font ? font->getStringWidth(text) : 0;
    const int fh = font ? font->getHeight() : 0;
    setTextColor(r, 0.3f);
    // The leader starts at the look's lower right corner and runs under the text, including the 5
    // pixel gap before it: a text 40 pixels wide gets a line of 45.
    r->move2(float(x + w), float(y));
    r->draw2(float(x + w + tw + 5), float(y));
    (void)h;
    // The box is just the measured text, 5 pixels right of the look and 3 above its bottom.
    // Passing extra on keeps the drawn text the same as the measured one.
    UI_Text::render(r, x + w + 5, y + 3, tw, fh, extra);
}
