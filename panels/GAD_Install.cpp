#include "panels/GAD_Install.h"

void GADinstall()
{
}

void GADresetState()
{
}
