// Game controllers through the kernel's event devices (/dev/input/event*):
// the devices that report an X axis and joystick or gamepad buttons, read
// without blocking into a state of eight axes (0 .. 10000), four hats (in
// hundredths of a degree clockwise from forward, 0xFFFFFFFF centred) and
// 32 buttons. The device queries go through an ioctl the caller may give,
// so tests feed a pipe of event records with ranges of their own.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

struct input_event;

enum {
    SYS_JOY_AXES = 8,  // X, Y, Z, X rotation, Y rotation, Z rotation, slider 1, slider 2
    SYS_JOY_HATS = 4,
    SYS_JOY_BUTTONS = 32,
    SYS_JOY_RANGE = 10000
};
// A hat at rest.
constexpr uint32_t SYS_JOY_HAT_CENTRED = 0xFFFFFFFFu;

struct SYS_JoystickState
{
    int32_t axes[SYS_JOY_AXES];
    uint32_t hats[SYS_JOY_HATS];
    uint8_t buttons[SYS_JOY_BUTTONS]; // 0x80 while pressed
};

// The device queries (ioctl's signature); null stands for the system's.
typedef int (*SYS_IoctlFunction)(int fd, unsigned long request, void *arg);

struct SYS_JoystickDevice
{
    std::string path;
    std::string name;
};
// The joysticks among the event devices of dir (the readable ones), in the
// order of their numbers.
void SYSlistJoysticks(std::vector<SYS_JoystickDevice> &out, const char *dir = "/dev/input",
                      SYS_IoctlFunction query = nullptr);

// The direction of a hat whose X and Y are -1, 0 or 1 (Y -1 forward).
uint32_t SYSjoystickHatAngle(int x, int y);

class SYS_EvdevJoystick
{
public:
    // query: the device queries' ioctl (null: the system's).
    explicit SYS_EvdevJoystick(SYS_IoctlFunction query = nullptr);
    ~SYS_EvdevJoystick();
    SYS_EvdevJoystick(const SYS_EvdevJoystick &) = delete;
    SYS_EvdevJoystick &operator=(const SYS_EvdevJoystick &) = delete;

    // Opens the device without blocking; 1 on success.
    int open(const char *path);
    // Takes fd over (a pipe in tests) and asks it for its ranges and keys.
    int openFd(int fd);
    void close();
    int isOpen() const { return myFd >= 0; }

    // The dead zone of the six stick axes, in ten-thousandths of their
    // half range around the centre.
    void setDeadZone(int tenThousandths);
    int getDeadZone() const { return myDeadZone; }

    // Reads every record waiting and gives the state; 0 when the device
    // failed or went away.
    int poll(SYS_JoystickState &out);
    // Applies records from memory (whole records only); the bytes used.
    size_t feed(const unsigned char *bytes, size_t n);
    void apply(const input_event &e);
    void getState(SYS_JoystickState &out) const;

    // The range of an axis as the device gave it (tests).
    void setAxisRange(int axis, int minimum, int maximum);

private:
    void queryDevice();
    int32_t scaled(int axis) const;

    int myFd = -1;
    SYS_IoctlFunction myQuery;
    int myDeadZone = 0;
    int32_t myMin[SYS_JOY_AXES];
    int32_t myMax[SYS_JOY_AXES];
    int32_t myRaw[SYS_JOY_AXES];
    int8_t myHat[SYS_JOY_HATS][2];
    uint8_t myButtons[SYS_JOY_BUTTONS];
    // Button number (0 .. 31) of key codes BTN_MISC .. BTN_MISC + 511, -1
    // for keys the device does not have or past the 32nd.
    int8_t myButtonOf[512];
    unsigned char myPending[32];
    size_t myPendingBytes = 0;
};
