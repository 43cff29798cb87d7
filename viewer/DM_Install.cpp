#include "viewer/DM_Install.h"

#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"

void DMinstall() {}

void DMresetState()
{
    DMresetPlaneColors();
    DMfreePickBuffers();
    DMresetWorkbenchPickFlags();
}
