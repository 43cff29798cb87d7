#include "si/SI_Install.h"

#include "si/SI_Look.h"
#include "si/SI_Playback.h"

void SIinstall() {}

void SIresetState()
{
    SIresetPlaybackState();
    SIresetLooks();
}
