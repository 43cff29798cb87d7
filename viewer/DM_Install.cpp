#include "viewer/DM_Install.h"

#include "viewer/DM_ConstructionPlane.h"

void DMinstall() {}

void DMresetState() { DMresetPlaneColors(); }
