/*
 * Draws two looks: a rectangle that takes its background colour from a value at each render, and a
 * band centred in its area. The colour around the band is looked up once through the manager and
 * shared by the bands until UIresetBandState() drops it; the next band drawn then looks it up
 * again.
 */
#include "ui/UI_ColorRect.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <memory>

namespace {

// The band's thickness in pixels.
const int theBandPixels = 10;

// The colour around every band, taken from the resources on first use.
std::unique_ptr<UT_Color> theBandColor;

// Without a manager the colour is grey50, and that fallback is kept like a looked-up one until the
// next reset.
const UT_Color &bandColor()
{
    if (!theBandColor)
    {
        UI_Manager *m = UI_Object::getManager();
        theBandColor.reset(new UT_Color());
        theBandColor->setColorByName(
            m ? m->getResource("BackgroundColor", "grey50") : "grey50");
    }
    return *theBandColor;
}

} // namespace

// A reference that bandColor() returned earlier must not be used after this.
void UIresetBandState() { theBandColor.reset(); }

void UI_ColorRect::render(RE_OGLRender *r, int x, int y, int w, int h,
                          void *extra)
{
    UI_Value *v = extra ? static_cast<UI_Value *>(extra) : myValue;
    // Any value gives three floats: a single number repeats as a grey, a
    // short array pads with zeros.
    if (v)
    {
        float rgb[3];
        v->getValues(rgb, 3);
        setBackground(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
    }
    UI_Rectangle::render(r, x, y, w, h, extra);
}

void UI_Band::getPreferredSize(RE_OGLRender *r, float *width, float *height)
{
    // The border takes room on both sides, so twice its pixels are converted to units.
    const float f = 2.0f * float(getBorderSize()) / float(UIpixelsPerUnit(r));
    *width = 0.25f + f;
    *height = 0.2f + f;
}

void UI_Band::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    r->setColor(bandColor());
    r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    const int b = getBorderSize();
    const int ix = x + b, iy = y + b, iw = w - 2 * b, ih = h - 2 * b;
    int bx, by, bw, bh;
    if (!myVertical)
    {
        // With a border of 2 and h = 40, ih is 36 and the band starts 13 pixels past iy, with 13
        // left beyond it.
        bx = ix;
        by = iy + (ih - theBandPixels) / 2;
        bw = iw;
        bh = theBandPixels;
    }
    else
    {
        bx = ix + (iw - theBandPixels) / 2;
        by = iy;
        bw = theBandPixels;
        bh = ih;
    }
    if (has(UI_LOOK_BACKGROUND))
    {
        setFillColor(r, 0.3f);
        r->fillRect(short(bx), short(by), short(bx + bw - 1),
                    short(by + bh - 1));
    }
    drawBorder(UI_BORDER_BEVEL, r, bx, by, bw, bh);
}
