// The Joystick operator: a game controller's axes, sliders, buttons and
// hats as channels of one sample, read from the device at every cook. All
// joystick nodes share the list of attached joysticks, made again when a
// node is made; each node keeps its own device open until its source
// changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "input/UT_Joystick.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

class PRM_Name;

PRM_Template *CHOPgetJoystickTemplates();
// The Joystick Source menu: the attached joysticks' names.
void CHOPjoystickSourceMenu(void *node, PRM_Name *items, int max, int, int);

// The warnings of the operator, beside their lines of the message file.
enum CHOP_JoystickCode {
    CHOP_WARN_JOY_INIT = 31,       // Error initializing DirectInput.
    CHOP_WARN_NO_JOYSTICK = 128,   // No joysticks were found attached to the computer.
    CHOP_WARN_JOYSTICK_ERROR = 129 // DirectInput joystick error.
};

// The most channels one joystick node makes: name patterns from a synth
// may expand to far more names than a device has buttons.
constexpr int CHOP_JOYSTICK_MAX_CHANNELS = 1024;

// The channels of a hat direction (hundredths of a degree): X and Y from
// 0 to 1, 0.5 at rest.
void CHOPjoystickHat(uint32_t direction, float &x, float &y);

class CHOP_Joystick : public CHOP_Node {
public:
    CHOP_Joystick(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Joystick() override;

    int cookMyChop(OP_Context &ctx) override;
    int isAutoRecording() const override { return 1; }
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // The listed joysticks ("%d - %s"), shared by every joystick node.
    static const std::vector<std::string> &getDeviceNames();
    int isDeviceOpen() const { return myDevice != nullptr; }
    int getDeadZone() const { return myDeadZone; }

private:
    // Opens the listed device for source (see the cook); 1 on success.
    int openSource(const std::string &source, float t);

    int myBase = -1;
    std::unique_ptr<UT_JoystickDevice> myDevice;
    std::string myOpenSource;
    int myDeadZone = 0;
    UT_PatternList myNames;
    UT_PatternList myHatNames;
    // Texts of the last cook (kept so that a warm cook copies no text):
    // the source, the eight axis names and the two patterns.
    UT_String mySource;
    UT_String myAxisNames[SYS_JOY_AXES];
    UT_String myPatterns[2];
    // The hats' channel names and numbers for the present hat pattern.
    std::vector<std::string> myHatChannels;
    std::vector<int> myHatNumbers;
    // The cook's channel list, kept to reuse its storage.
    std::vector<const char *> myTrackNames;
    std::vector<float> myTrackValues;
};
