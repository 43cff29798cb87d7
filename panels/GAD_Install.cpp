#include "panels/GAD_Install.h"

#include "panels/GAD_Panel.h"

void GADinstall()
{
}

void GADresetState()
{
    GADresetPanelList();
}
