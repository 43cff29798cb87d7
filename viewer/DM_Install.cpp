#include "viewer/DM_Install.h"

void DMinstall() {}
