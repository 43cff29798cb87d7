// The expression functions that read channel-operator data ("chop" to
// "icmin") and the channel commands ("timeslice", "checkexport",
// "exportmap"), with the process-wide time-slice settings the command
// changes.
#pragma once

class CMD_Manager;

void CHOPinstallExprFunctions();
// Registers the channel commands with every root's command manager.
void CHOPinstallCommands();
void CHOPinstallCommandsOn(CMD_Manager &manager);

// The process-wide time-slice settings: the slice size in frames and the
// smart-changes switch (0 "always", 1 "smart").
struct CHOP_SliceSettings {
    float sliceFrames = 60.0f;
    int smartChanges = 0;
    int displayOn = 1;
};
CHOP_SliceSettings &CHOPsliceSettings();
// Back to the start-up values (the shared test fixture calls it).
void CHOPresetState();
