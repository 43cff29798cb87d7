// Game controllers as the Joystick operator reads them: a backend lists
// the attached joysticks (their instance names) and opens one as a device
// that is polled without blocking into a state of eight axes (0 .. 10000:
// X, Y, Z, the three rotations, two sliders), four hats in hundredths of a
// degree (UT_JOY_HAT_CENTRED at rest) and 32 buttons (0x80 pressed). The
// process uses one backend: the kernel's event devices unless another was
// installed (a null backend that finds nothing, or a test's fake).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sys/SYS_Joystick.h"

typedef SYS_JoystickState UT_JoystickState;
constexpr uint32_t UT_JOY_HAT_CENTRED = SYS_JOY_HAT_CENTRED;

class UT_JoystickDevice {
public:
    virtual ~UT_JoystickDevice() {}
    // The dead zone of the stick axes in ten-thousandths; 1 when applied.
    virtual int setDeadZone(int tenThousandths) = 0;
    // The current state; 0 when the device cannot be read.
    virtual int poll(UT_JoystickState &out) = 0;
};

class UT_JoystickBackend {
public:
    virtual ~UT_JoystickBackend() {}
    // The attached joysticks' instance names, in a stable order.
    virtual void listDevices(std::vector<std::string> &names) = 0;
    // The device of list index i, or null when it cannot be opened.
    virtual std::unique_ptr<UT_JoystickDevice> open(int index) = 0;
};

// The process's backend (the event devices, made on first use).
UT_JoystickBackend *UTgetJoystickBackend();
// Installs a backend (null: back to the event devices).
void UTsetJoystickBackend(std::unique_ptr<UT_JoystickBackend> backend);
std::unique_ptr<UT_JoystickBackend> UTmakeNullJoystickBackend();
// The event devices of dir, queried through query (null: the system's
// ioctl).
std::unique_ptr<UT_JoystickBackend> UTmakeEvdevJoystickBackend(const char *dir = "/dev/input",
                                                              SYS_IoctlFunction query = nullptr);
