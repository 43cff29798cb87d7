#include "clip/CL_Install.h"

#include "io/UT_Packet.h"

void CLinstall()
{
    UTgetClassPacketID("CL_Clip");
    UTgetClassPacketID("CL_Track");
}
