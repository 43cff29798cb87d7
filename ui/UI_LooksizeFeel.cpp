#include "ui/UI_LooksizeFeel.h"

#include "ui/UI_Look.h"

void UI_LooksizeFeel::fitToLook(int reopen)
{
    UI_Look *look = getLook();
    if (!look)
        return;
    float w = 0, h = 0;
    look->getPreferredSize(getRenderer(), &w, &h);
    w += 2 * getMargin();
    h += 2 * getMargin();
    if (w == getUnitWidth() && h == getUnitHeight())
        return;
    if (reopen)
    {
        doClose();
        setSize(w, h);
        doOpen();
    }
    else
        setSize(w, h);
}

void UI_LooksizeFeel::doOpen()
{
    fitToLook(0);
    UI_Feel::doOpen();
}

void UI_LooksizeFeel::valueChanged(int reason)
{
    if (reason == 1)
        fitToLook(isOpen());
    UI_Feel::valueChanged(reason);
}
