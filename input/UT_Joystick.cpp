/*
 * Chooses and owns the process's joystick backend and adapts the evdev joystick code to the device
 * and backend interfaces. A caller gets the backend, lists the devices, then opens one by its
 * position in that list and polls it. The backend is created on first request unless one was
 * installed before.
 */
#include "input/UT_Joystick.h"

namespace {

class NullBackend : public UT_JoystickBackend {
public:
    void listDevices(std::vector<std::string> &names) override { names.clear(); }
    std::unique_ptr<UT_JoystickDevice> open(int) override { return nullptr; }
};

class EvdevDevice : public UT_JoystickDevice {
public:
    explicit EvdevDevice(SYS_IoctlFunction query) : myDevice(query) {}
    int openPath(const char *path) { return myDevice.open(path); }
    int setDeadZone(int z) override
    {
        myDevice.setDeadZone(z);
        return 1;
    }
    int poll(UT_JoystickState &out) override { return myDevice.poll(out); }

private:
    SYS_EvdevJoystick myDevice;
};

class EvdevBackend : public UT_JoystickBackend {
public:
    EvdevBackend(const char *dir, SYS_IoctlFunction query)
        : myDir(dir ? dir : "/dev/input"), myQuery(query)
    {
    }
    void listDevices(std::vector<std::string> &names) override
    {
        // The list is kept because open needs the paths, while callers receive only the names.
        SYSlistJoysticks(myDevices, myDir.c_str(), myQuery);
        names.clear();
        for (const SYS_JoystickDevice &d : myDevices)
            names.push_back(d.name);
    }
    std::unique_ptr<UT_JoystickDevice> open(int index) override
    {
        // An index counts into the latest listing, so before the first listDevices call every
        // index yields null.
        if (index < 0 || index >= (int)myDevices.size())
            return nullptr;
        auto d = std::make_unique<EvdevDevice>(myQuery);
        if (!d->openPath(myDevices[(size_t)index].path.c_str()))
            return nullptr;
        return d;
    }

private:
    std::string myDir;
    SYS_IoctlFunction myQuery;
    std::vector<SYS_JoystickDevice> myDevices;
};

std::unique_ptr<UT_JoystickBackend> &theBackend()
{
    static std::unique_ptr<UT_JoystickBackend> b;
    return b;
}

} // namespace

UT_JoystickBackend *UTgetJoystickBackend()
{
    // Also true after a null backend was installed, which is how the event devices come back.
    if (!theBackend())
        theBackend() = UTmakeEvdevJoystickBackend();
    return theBackend().get();
}

void UTsetJoystickBackend(std::unique_ptr<UT_JoystickBackend> backend)
{
    // Destroys the previous backend, so pointers obtained earlier from UTgetJoystickBackend must
    // not be used afterwards.
    theBackend() = std::move(backend);
}

std::unique_ptr<UT_JoystickBackend> UTmakeNullJoystickBackend()
{
    return std::make_unique<NullBackend>();
}

std::unique_ptr<UT_JoystickBackend> UTmakeEvdevJoystickBackend(const char *dir,
                                                              SYS_IoctlFunction query)
{
    return std::make_unique<EvdevBackend>(dir, query);
}
