#include "cmd/CMD_Install.h"

#include "cmd/CMD_Manager.h"

void CMDinstall()
{
    CMDinstallExpressionFunctions();
}
