/*
 * Draws small composite looks by lending their own state, option flags and border style to simpler
 * drawing calls and putting them back afterwards. The text looks measure in interface units,
 * convert to pixels with the renderer's pixels per unit, and split the box inside their border
 * between the text and a second part. The folder arrow and the split bar keep nothing between
 * draws. The pick box differs: it remembers the last outline on the screen, and a render settles
 * that one before it draws another.
 */
#include "ui/UI_LabeledLooks.h"

#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Looks.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <cmath>

namespace {

// Standard colour indices these looks read.
enum LabeledLookColor
{
    LABELED_OFF_ARROW = 15,
    LABELED_ON_ARROW = 16,
    LABELED_OVERRIDE = 18
};

// Masks into a look's state flags. Some render methods clear or force a few of them for a while
// and then put the saved flags back.
const uint32_t theLabeledEnabledBit = 0x1;
const uint32_t theLabeledPressedBit = 0x4;
const uint32_t theLabeledInsideBit = 0x100;
const uint32_t theLabeledOverriddenBit = 0x1000000;

// Line style of a dashed pick box.
const int thePickDashedStyle = 2;

// Rounds to the nearest pixel: 1.256 units at 50 pixels per unit is 62.8 and gives 63, where a
// plain cast would give 62.
int labeledPixels(float units, int ppu) { return int(UTround(units * float(ppu))); }

void labeledVertex(RE_OGLRender *r, float x, float y)
{
    r->getVertexSink()->vertex2f(x, y);
}

UT_Color labeledGrey(float v) { return UT_Color(UT_Color::RGB, v, v, v); }

} // namespace

// --- UI_LabeledLook

UI_LabeledLook::UI_LabeledLook(const char *text, UI_Look *subLook,
                               int justify, int placement, int borderStyle)
    : UI_Text(text, justify), mySubLook(subLook), myPlacement(placement)
{
    setPixelMargins(4, 2);
    setBorderStyle(borderStyle);
}

// The second look adds to one axis and can only widen the other. A text of 3 by 1 units with a
// look of 0.5 by 0.5 beside it gives 3.5 by 1, or 4 by 1 when the look is square, both before the
// border is added.
void UI_LabeledLook::getPreferredSize(RE_OGLRender *r, float *width,
                                      float *height)
{
    UI_Text::getPreferredSize(r, width, height);
    const float ppu = float(UIpixelsPerUnit(r));
    if (mySubLook)
    {
        float sw = 0, sh = 0;
        mySubLook->getPreferredSize(r, &sw, &sh);
        // The fixed sizes are in pixels while the sums here are in units, hence the division.
        if (mySubWidth)
            sw = float(mySubWidth) / ppu;
        if (mySubHeight)
            sh = float(mySubHeight) / ppu;
        if (myPlacement & (UI_PLACE_ABOVE | UI_PLACE_BELOW))
        {
            *height += mySquare ? *width : sh;
            if (!mySquare)
                *width = std::max(*width, sw);
        }
        else
        {
            *width += mySquare ? *height : sw;
            if (!mySquare)
                *height = std::max(*height, sh);
        }
    }
    // The border encloses both parts, so it counts at both ends: 2 pixels at 50 pixels per unit
    // add 0.08 units to each axis.
    const float grow = 2.0f * float(getBorderSize()) / ppu;
    *width += grow;
    *height += grow;
}

// Splits the box inside the border. A box 100 by 24 with a border of 2 leaves 96 by 20; a text 60
// wide with an automatic look at its right gives the look 36 pixels from x + 62, and a square look
// 20 pixels from x + 78, leaving 76 for the text.
void UI_LabeledLook::subBox(RE_OGLRender *r, int x, int y, int w, int h,
                            int box[4], int textBox[4])
{
    const int b = getBorderSize();
    const int ix = x + b, iy = y + b, iw = w - 2 * b, ih = h - 2 * b;
    textBox[0] = ix;
    textBox[1] = iy;
    textBox[2] = iw;
    textBox[3] = ih;
    // Without a second look the caller gets an empty box and the text keeps the whole inner area.
    box[0] = box[1] = box[2] = box[3] = 0;
    if (!mySubLook)
        return;
    int tw = 0, th = 0;
    float fw = 0, fh = 0;
    // The base class is named on purpose: this class's own override would count the second look
    // and the border as text.
    UI_Text::getPreferredSize(r, &fw, &fh);
    const int ppu = UIpixelsPerUnit(r);
    tw = labeledPixels(fw, ppu);
    th = labeledPixels(fh, ppu);
    int sw, sh;
    if (myPlacement & (UI_PLACE_ABOVE | UI_PLACE_BELOW))
    {
        sw = mySubWidth ? mySubWidth : iw;
        // A fixed size wins over a square one, and a square one over the automatic size, which is
        // whatever the text leaves free.
        sh = mySubHeight ? mySubHeight : mySquare ? sw : ih - th;
        // A text larger than the box would make the automatic size negative, and a fixed size may
        // exceed the box, so the result is held between 0 and the inner height.
        sh = std::max(0, std::min(sh, ih));
        box[0] = ix + (iw - sw) / 2;
        box[2] = sw;
        box[3] = sh;
        if (myPlacement & UI_PLACE_BELOW)
        {
            // The y axis runs upward, so below means the low end of the box and the text starts
            // above it. If both stacking bits are set, this branch wins.
            box[1] = iy;
            textBox[1] = iy + sh;
        }
        else
            box[1] = iy + ih - sh;
        textBox[3] = ih - sh;
    }
    else
    {
        sh = mySubHeight ? mySubHeight : ih;
        sw = mySubWidth ? mySubWidth : mySquare ? sh : iw - tw;
        sw = std::max(0, std::min(sw, iw));
        box[1] = iy + (ih - sh) / 2;
        box[2] = sw;
        box[3] = sh;
        // Without the left bit the second look goes to the right end, also when no placement bit
        // is set at all.
        if (myPlacement & UI_PLACE_LEFT)
        {
            box[0] = ix;
            textBox[0] = ix + sw;
        }
        else
            box[0] = ix + iw - sw;
        textBox[2] = iw - sw;
    }
}

void UI_LabeledLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                            void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    // The state background colour is current for the second look too,
    // filled or not.
    setFillColor(r, 0.3f);
    if (has(UI_LOOK_BACKGROUND) && w > 2 * b && h > 2 * b)
    {
        r->fillRect(short(x + b), short(y + b), short(x + w - b - 1),
                    short(y + h - b - 1));
    }
    int box[4], text[4];
    subBox(r, x, y, w, h, box, text);
    if (mySubLook && box[2] > 0 && box[3] > 0)
    {
        // Copied at each draw, so that the second look follows the state of this one.
        mySubLook->state = state;
        mySubLook->render(r, box[0], box[1], box[2], box[3], nullptr);
    }
    // The text is drawn with borders off, as its box is only a part of the whole; the border is
    // then drawn once around everything.
    const int options = getOptions();
    setFlag(UI_LOOK_BORDERS, 0);
    UI_Text::render(r, text[0], text[1], text[2], text[3], extra);
    // The option bit itself is the mask: if borders were off before, the mask is 0 and nothing is
    // switched on.
    setFlag(options & UI_LOOK_BORDERS, 1);
    drawBorder(r, x, y, w, h);
}

// --- UI_SelectorLook

UI_SelectorLook::UI_SelectorLook(const char *text, int borderStyle)
    : UI_Text(text, UI_JUSTIFY_LEFT)
{
    setTruncate(1);
    setBorderStyle(borderStyle);
}

// Reserves 10 pixels at the right for the arrow, the same width that render keeps free, plus the
// border on both sides.
void UI_SelectorLook::getPreferredSize(RE_OGLRender *r, float *width,
                                       float *height)
{
    UI_Text::getPreferredSize(r, width, height);
    const float ppu = float(UIpixelsPerUnit(r));
    const int b = getBorderSize();
    *width += float(2 * b + 10) / ppu;
    *height += float(2 * b) / ppu;
}

void UI_SelectorLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                             void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    const int ix = x + b, iy = y + b, iw = w - 2 * b, ih = h - 2 * b;
    // With no room inside the border only the border is drawn.
    if (iw <= 0 || ih <= 0)
    {
        drawBorder(r, x, y, w, h);
        return;
    }
    if (has(UI_LOOK_BACKGROUND))
    {
        r->setColor(state.isSet(theLabeledOverriddenBit)
                        ? UI_Looks::getColor(LABELED_OVERRIDE)
                        : getBackground());
        r->fillRect(short(ix), short(iy), short(ix + iw - 1),
                    short(iy + ih - 1));
    }
    float fw = 0, fh = 0;
    UI_Text::getPreferredSize(r, &fw, &fh);
    // The text never reaches into the arrow's 10 pixels. With 96 pixels inside the border, a text
    // of 120 is given 86; with 10 or fewer inside, the width is not positive and the text is
    // skipped.
    const int tw =
        std::min(labeledPixels(fw, UIpixelsPerUnit(r)), iw - 10);
    if (tw > 0)
    {
        const int options = getOptions();
        setFlag(UI_LOOK_BORDERS, 0);
        UI_Text::render(r, ix, iy, tw, ih, extra);
        setFlag(options & UI_LOOK_BORDERS, 1);
    }
    UT_Color c = UI_Looks::getColor(
        state.isSet(theLabeledPressedBit | theLabeledInsideBit) ? LABELED_ON_ARROW
                                                  : LABELED_OFF_ARROW);
    // A disabled arrow is blended with the background so that it looks faded.
    if (!isEnabled())
        c.lerp(getBackground(), 0.6f);
    r->setColor(c);
    // The triangle is 5 pixels wide and 10 high, centred in height. It starts 10 pixels from the
    // inner right edge, which leaves 5 empty pixels after its tip.
    const float ax = float(ix + iw - 10), ay = float(iy + ih / 2 - 5);
    r->beginPolygon(0);
    labeledVertex(r, ax, ay);
    labeledVertex(r, ax, ay + 10);
    labeledVertex(r, ax + 5, ay + 5);
    r->endPolygon();
    drawBorder(r, x, y, w, h);
}

// --- UI_SplitBar

UI_SplitBar::UI_SplitBar(short factor, int withGrip)
    : grip(withGrip), gripFactor(factor)
{
    setBorderStyle(UI_BORDER_NONE);
}

void UI_SplitBar::render(RE_OGLRender *r, int x, int y, int w, int h,
                         void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    // The border style serves as a drawing parameter below, so the caller's style is kept here and
    // put back at the end.
    const int style = getBorderStyle();
    const uint32_t saved = state.bits();
    // The bar never looks pressed.
    setBorderStyle(UI_BORDER_NONE);
    state.set(theLabeledPressedBit, 0);
    UI_Rectangle::render(r, x, y, w, h, extra);
    state.setBits(saved);
    // The grip's length, held to the bar.
    const int64_t across = w > h ? h : w;
    // The longer side sets the direction, and a square bar counts as vertical. The product is
    // taken in 64 bits and then limited: a bar 200 by 6 with a factor of 8 gets a grip of 48
    // pixels starting at x + 76, and a negative factor gives no grip.
    const int64_t along = w > h ? w : h;
    const int length =
        int(std::min<int64_t>(along, std::max<int64_t>(0, across * gripFactor)));
    if (w > h)
    {
        if (!grip)
            drawBorder(UI_BORDER_LINE, r, x, y + h / 2, w, 1);
        else if (length > 0)
        {
            setBorderStyle(UI_BORDER_BEVEL_DOWN);
            UI_Rectangle::render(r, x + (w - length) / 2, y, length, h, extra);
        }
    }
    else
    {
        if (!grip)
            drawBorder(UI_BORDER_LINE, r, x + w / 2, y, 1, h);
        else if (length > 0)
        {
            setBorderStyle(UI_BORDER_BEVEL_DOWN);
            UI_Rectangle::render(r, x, y + (h - length) / 2, w, length, extra);
        }
    }
    setBorderStyle(style);
}

// --- UI_FolderArrow

UI_FolderArrow::UI_FolderArrow(const UT_Color &background,
                               const UT_Color &foreground)
    : UI_BevelArrow(background, foreground, 0.0f, 1.0f)
{
    setFlag(UI_LOOK_BORDERS, 0);
    setBorderStyle(UI_BORDER_BEVEL);
}

void UI_FolderArrow::render(RE_OGLRender *r, int x, int y, int w, int h,
                            void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    // The whole state is saved, and enabled and armed are read, before the bits are forced below.
    // Reading them later would give the forced values.
    const UI_Flags saved = state;
    const bool enabled = isEnabled();
    const float light = enabled ? 1.0f : 0.5f, dark = 1.0f - light;
    const float a = isArmed() ? 270.0f : 0.0f;
    state.set(theLabeledEnabledBit, 1);
    state.set(theLabeledPressedBit, 0);
    if (has(UI_LOOK_BACKGROUND))
    {
        const uint32_t inside = state.bits();
        // The fill is chosen as if the pointer were elsewhere; the inside bit comes back before
        // the triangle gets its colour.
        state.set(theLabeledInsideBit, 0);
        setFillColor(r, 0.3f);
        state.setBits(inside);
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
    // The triangle spans nine tenths of the shorter side, rounded: a box 20 by 20 gives 18.
    const int s = int(std::floor(float(std::min(w, h)) * 0.9f + 0.5f));
    if (s > 0)
    {
        const float n = float(s - 1);
        // Corners are relative to the centre, so the rotation turns the triangle in place.
        // Unrotated it points right; 270 degrees counterclockwise turn the tip down.
        const float px[3] = {n / 4 - n / 2, n / 4 - n / 2, 3 * n / 4 - n / 2};
        const float py[3] = {-n / 2, n / 2, 0};
        r->pushMatrix(0);
        r->translate(float(x) + float(w) / 2.0f, float(y) + float(h) / 2.0f,
                     0);
        r->rotate(a, 'z');
        setTextColor(r, 0.3f);
        r->beginPolygon(0);
        for (int i = 0; i < 3; i++)
            labeledVertex(r, px[i], py[i]);
        r->endPolygon();
        if (enabled)
        {
            // Back edge (0-1), upper edge (1-2), lower edge (0-2).
            const bool backLight = a >= 45 && a < 225;
            const bool upperLight = a >= 161 && a <= 341;
            const bool lowerDark = a >= 108 && a < 288;
            const int ends[3][2] = {{0, 1}, {1, 2}, {0, 2}};
            const float shade[3] = {backLight ? light : dark,
                                    upperLight ? light : dark,
                                    lowerDark ? dark : light};
            for (int e = 0; e < 3; e++)
            {
                r->setColor(labeledGrey(shade[e]));
                r->beginLine();
                labeledVertex(r, px[ends[e][0]], py[ends[e][0]]);
                labeledVertex(r, px[ends[e][1]], py[ends[e][1]]);
                r->endLine();
            }
        }
        r->popMatrix(0);
    }
    if (has(UI_LOOK_BACKGROUND))
    {
        // The border option is off from the constructor, so it is switched on just for this call
        // and then restored.
        const int options = getOptions();
        setFlag(UI_LOOK_BORDERS, 1);
        drawBorder(r, x, y, w, h);
        setFlag(UI_LOOK_BORDERS, options & UI_LOOK_BORDERS);
    }
    state = saved;
}

// --- UI_PickBox

UI_PickBox::UI_PickBox(const UT_Color &foreground, short dashed)
    : UI_Look(UT_Color(UT_Color::RGB, 0, 0, 0), foreground), myDashed(dashed)
{
}

UI_PickBox::UI_PickBox(const UT_Color &foreground,
                       const UT_Color &background, short dashed)
    : UI_Look(background, foreground), myDashed(dashed)
{
}

void UI_PickBox::getPreferredSize(RE_OGLRender *, float *width,
                                  float *height)
{
    *width = 1.0f;
    *height = 1.0f;
}

// For use when the screen under the box has been redrawn: a second XOR there would draw the box
// instead of removing it.
int UI_PickBox::reset()
{
    myDrawn = 0;
    return 0;
}

// Worked out once and then kept, so a foreground changed later has no effect on it. Components
// below 0.85 are inverted and the others kept: 1.0, 0.2, 0.5 becomes 1.0, 0.8, 0.5.
void UI_PickBox::prepareXorColor()
{
    if (myXorReady)
        return;
    float c[3];
    getForeground().getRGB(&c[0], &c[1], &c[2]);
    for (float &v : c)
        if (v < 0.85f)
            v = 1.0f - v;
    myXorColor = UT_Color(UT_Color::RGB, c[0], c[1], c[2]);
    myXorReady = 1;
}

void UI_PickBox::outline(RE_OGLRender *r, int x, int y, int w, int h)
{
    // A negative extent runs back from the corner.
    const int x1 = w < 0 ? x + w - 1 : x, x2 = w < 0 ? x : x + w - 1;
    // With y = 5, a height of 10 covers 5 to 14 and a height of -3 covers 1 to 5. The ends are
    // clamped before the casts, as a value outside the short range would otherwise change.
    const int y1 = h < 0 ? y + h - 1 : y, y2 = h < 0 ? y : y + h - 1;
    r->drawRectOutline(short(std::max(-32768, std::min(32767, x1))),
                       short(std::max(-32768, std::min(32767, y1))),
                       short(std::max(-32768, std::min(32767, x2))),
                       short(std::max(-32768, std::min(32767, y2))));
}

// Both drawing and erasing go through here, since the colour, line style and corners must be
// identical for the second pass to cancel the first.
void UI_PickBox::xorOutline(RE_OGLRender *r, int x, int y, int w, int h)
{
    prepareXorColor();
    r->pushColor();
    r->pushNoDither();
    r->setColor(myXorColor);
    r->enableLogicOp();
    r->setLogicXor();
    if (myDashed)
        r->pushLineStyle(thePickDashedStyle);
    outline(r, x, y, w, h);
    if (myDashed)
        r->popLineStyle();
    r->disableLogicOp();
    r->popNoDither();
    r->popColor();
}

void UI_PickBox::erase(RE_OGLRender *r)
{
    if (!myDrawn || !r)
        return;
    if (r->getBufferMode() == 4)
    {
        r->setColorIndex(0);
        outline(r, myBox[0], myBox[1], myBox[2], myBox[3]);
    }
    else
        xorOutline(r, myBox[0], myBox[1], myBox[2], myBox[3]);
    myDrawn = 0;
}

void UI_PickBox::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r)
        return;
    // An armed box that has not moved stays on the screen. In XOR mode it must not be drawn again,
    // because that would remove it; a moved or released box is erased at its old place first.
    const bool same = myDrawn && myBox[0] == x && myBox[1] == y &&
                      myBox[2] == w && myBox[3] == h;
    if (myDrawn && !(isArmed() && same))
        erase(r);
    // A box of no width or height (a press not moved yet) is drawn too,
    // from x to x + w - 1.
    if (!isArmed())
        return;
    // Every buffer mode but the overlay planes draws with XOR, also the
    // single- and double-buffered RGBA windows: erase takes a box away by
    // drawing it again with XOR, which gives back what lay beneath only
    // when the box itself was drawn with XOR.
    if (r->getBufferMode() == 4)
    {
        // Overlay planes: drawn plainly, taken away with the clear index.
        if (has(UI_LOOK_BACKGROUND))
        {
            UT_Color back;
            getFillColor(back, 0.3f);
            float hh, ss, vv;
            back.getHSV(&hh, &ss, &vv);
            // The outline contrasts with the fill colour: black for a value of 0.5 or more, white
            // below.
            r->setColor(labeledGrey(vv >= 0.5f ? 0.0f : 1.0f));
            outline(r, x, y, w, h);
        }
        setTextColor(r, 0.3f);
        outline(r, x, y, w, h);
    }
    else if (!same)
        xorOutline(r, x, y, w, h);
    // Records the exact arguments, negative extents included, because erase has to repeat the same
    // outline.
    myDrawn = 1;
    myBox[0] = x;
    myBox[1] = y;
    myBox[2] = w;
    myBox[3] = h;
}
