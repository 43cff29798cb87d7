/*
 * Connects dialog feels to their bound values: one writes its open state to the value, the other
 * reads its proportions from it.
 */
#include "ui/UI_OpenNotifier.h"

#include "ui/UI_Value.h"

// The value is announced before the base class opens, and only if not yet open, so repeated
// opening announces nothing.
void UI_OpenNotifier::doOpen()
{
    if (UI_Value *v = getValue())
        if (!isOpen())
        {
            v->setValue(1);
            v->changed(this, 1, nullptr);
        }
    UI_HelpFeel::doOpen();
}

void UI_OpenNotifier::doClose()
{
    if (UI_Value *v = getValue())
        if (isOpen())
        {
            v->setValue(0);
            v->changed(this, 1, nullptr);
        }
    UI_HelpFeel::doClose();
}

float UI_AspectPreserver::getAspectRatio()
{
    UI_Value *v = getValue();
    if (!v)
        return UI_Feel::getAspectRatio();
    // The value becomes an int array of at least two elements.
    const int h = *v->intArrayRef(1);
    const int w = *v->intArrayRef(0);
    // Values 4 and 3 give about 1.33; a zero or negative side gives -1.
    if (w > 0 && h > 0)
        return float(w) / float(h);
    return -1;
}

void UI_AspectPreserver::valueChanged(int data)
{
    if (data >= 1 && data <= 3)
    {
        myFlags.set(UI_FEEL_LAYOUT_VALID, 0);
        layout(getRenderer());
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}
