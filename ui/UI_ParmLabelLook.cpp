#include "ui/UI_ParmLabelLook.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"

void UI_ParmLabelLook::getPreferredSize(RE_OGLRender *r, float *width,
                                        float *height)
{
    UI_Text::getPreferredSize(r, width, height);
    const float grow = 4.0f / float(UIpixelsPerUnit(r));
    *width += grow;
    *height += grow;
}

void UI_ParmLabelLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                              void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const bool enabled = isEnabled();
    if (has(UI_LOOK_BACKGROUND))
    {
        r->setColor(getBackground());
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
    if (has(UI_LOOK_BORDERS))
    {
        UT_Color c = getForeground();
        if (!enabled)
            c.lerp(getBackground(), 0.7f);
        r->setColor(c);
        r->drawRectOutline(short(x), short(y), short(x + w - 1),
                           short(y + h - 1));
        // The inner frame needs a pixel inside the outer one: a label of
        // one or two pixels would otherwise get an inverted rectangle that
        // reaches past its own area.
        if (isArmed() && w > 2 && h > 2)
            r->drawRectOutline(short(x + 1), short(y + 1), short(x + w - 2),
                               short(y + h - 2));
    }
    // A disabled label fades its foreground for the draw only; the text
    // look then draws the text with its own colour rule for the label's
    // state and options, two pixels in from every side.
    const UT_Color foreground = getForeground();
    if (!enabled)
    {
        UT_Color faded = foreground;
        faded.lerp(getBackground(), 0.5f);
        setForeground(faded);
    }
    if (w > 4 && h > 4)
        UI_Text::render(r, x + 2, y + 2, w - 4, h - 4, extra);
    setForeground(foreground);
}
