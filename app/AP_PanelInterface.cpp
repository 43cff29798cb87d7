#include "app/AP_PanelInterface.h"

namespace {

AP_PanelInterface *&currentPanel()
{
    static AP_PanelInterface *panel = nullptr;
    return panel;
}

} // namespace

void AP_PanelInterface::setOpen(int state)
{
    // Announced as a change of the value (reason 1): that is what opens or
    // closes the window bound to it.
    myOpenValue.setValue(state);
    myOpenValue.changed(this, 1);
}

float AP_PanelInterface::playSong(const char *, int)
{
    return -1.0f;
}

float AP_PanelInterface::playChop(OP_Node *)
{
    return -1.0f;
}

AP_PanelInterface *APgetPanelInterface()
{
    AP_PanelInterface *&panel = currentPanel();
    if (!panel)
        panel = new AP_PanelInterface;
    return panel;
}

void APsetPanelInterface(AP_PanelInterface *panel)
{
    AP_PanelInterface *&current = currentPanel();
    if (current == panel)
        return;
    delete current;
    current = panel;
}
