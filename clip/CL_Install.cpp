#include "clip/CL_Install.h"

#include "util/UT_HookList.h"

#include "clip/AU_AudioInput.h"

#include "io/UT_Packet.h"

void CLinstall()
{
    UTgetClassPacketID("CL_Clip");
    UTgetClassPacketID("CL_Track");
    // The sound recorder every Audio In operator asks for its captures.
    if (!UTgetAudioDevice())
        UTsetAudioDevice(new AU_AudioInput(0, 0));
}

const UT_ModuleHooks CLmoduleHooks = {"clip", CLinstall, nullptr, nullptr};
