#include "clip/CL_Install.h"

#include "util/UT_HookList.h"

#include "io/UT_Packet.h"

void CLinstall()
{
    UTgetClassPacketID("CL_Clip");
    UTgetClassPacketID("CL_Track");
}

const UT_ModuleHooks CLmoduleHooks = {"clip", CLinstall, nullptr, nullptr};
