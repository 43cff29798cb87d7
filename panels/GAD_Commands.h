// The control panels' commands (controlpanel, snapshot, transport,
// segment, cookmaterial, resetframe, enableviewer, dualmonitor, l4) and
// the expression functions transport_play and transport_state, the
// process-wide transport values they read and set, and the playback range
// that follows the segment state.
#pragma once

#include <string>

class CMD_Manager;
class UI_Value;
struct VFS_Access;

// Transport button states and modes.
enum GAD_TransportButton {
    GAD_TRANSPORT_START = 0,
    GAD_TRANSPORT_PREROLL = 1,
    GAD_TRANSPORT_INTIME = 2,
    GAD_TRANSPORT_STOP = 3,
    GAD_TRANSPORT_PLAY = 4,
    GAD_TRANSPORT_OUTTIME = 5
};
enum GAD_TransportMode {
    GAD_TRANSPORT_LIVE = 0,
    GAD_TRANSPORT_SEGMENT = 1,
    GAD_TRANSPORT_RECORD = 2,
    GAD_TRANSPORT_SEQUENCE = 3
};
static_assert(GAD_TRANSPORT_OUTTIME == 5 && GAD_TRANSPORT_SEQUENCE == 3,
              "transport values keep their stored numbers");

// The process-wide transport values, made on first use: the button (Stop
// at first) and the mode (Live at first).
UI_Value &GADtransportButtonValue();
UI_Value &GADtransportModeValue();

// What "segment -i index [-j] [-l]" calls: the current segment list
// gadget's trigger of the entry with that index. Without one (the gadget
// sets it while it is current) the command does nothing.
typedef void (*GAD_SegmentTrigger)(int index, int jump, int loop);
void GADsetSegmentTrigger(GAD_SegmentTrigger trigger);

// Installs the commands into the root network's command manager and, once,
// the expression functions.
void GADinstallCommands();
void GADinstallCommandsOn(CMD_Manager &manager);

// The numbered name of a snapshot that must not overwrite: the file's
// number (1 without one, raised to first) and onward until a name that
// nothing bears yet, which is created (empty) anew so that no other writer
// takes it. False with error set when none can be made.
bool GADnextSnapshotName(std::string &file, int first,
                         const VFS_Access &access, std::string &error);

// The segment boundary to jump to from time t (backwards or forwards).
float GADfindSegmentTime(float t, int backwards);
// Runs "frange" for the given times, or (withTimes 0) for the range the
// segment state's mode gives.
void GADsetPlayRange(int withTimes, float start, float end);

// The transport values back to their start.
void GADresetCommands();
