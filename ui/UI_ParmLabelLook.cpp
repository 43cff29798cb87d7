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
        if (isArmed() && w > 2 && h > 2)
            r->drawRectOutline(short(x + 1), short(y + 1), short(x + w - 2),
                               short(y + h - 2));
    }
    // The text look draws the text in its own colour rules; a disabled
    // label hands it a faded foreground instead; the text is drawn in the
    // foreground as it is, with no frame of its own.
    const UT_Color foreground = getForeground();
    const UI_Flags saved = state;
    const int options = getOptions();
    if (!enabled)
    {
        UT_Color faded = foreground;
        faded.lerp(getBackground(), 0.5f);
        setForeground(faded);
        state.set(0x1, 1);
    }
    setFlag(UI_LOOK_BORDERS | UI_LOOK_BACKGROUND, 0);
    if (w > 4 && h > 4)
        UI_Text::render(r, x + 2, y + 2, w - 4, h - 4, extra);
    setFlag(options & (UI_LOOK_BORDERS | UI_LOOK_BACKGROUND), 1);
    state = saved;
    setForeground(foreground);
}
