/*
 * Finds game controllers among the event devices and turns their event records into a state with
 * fixed scales. Opening a device queries its axis ranges, present axis values and keys; from then
 * on poll reads what is waiting and passes it through feed to apply, which stores raw values, hat
 * directions and buttons. getState scales the raw axes and applies the dead zone when asked, so a
 * new range or dead zone takes effect without new events.
 */
#include "sys/SYS_Joystick.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// ioctl is variadic, so its address does not fit SYS_IoctlFunction; this wrapper does.
int systemIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }


// The absolute axis codes of the state's axes, in state order.
const int theAxisCodes[SYS_JOY_AXES] = {ABS_X,  ABS_Y,  ABS_Z,        ABS_RX,
                                        ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};

int axisOfCode(int code)
{
    for (int i = 0; i < SYS_JOY_AXES; i++)
        if (theAxisCodes[i] == code)
            return i;
    return -1;
}

bool testBit(const unsigned char *bits, int n) { return (bits[n / 8] >> (n % 8)) & 1; }

// Joystick and gamepad buttons first (as the joystick driver numbers
// them), then the other buttons.
const int theButtonFirst = BTN_MISC;
// Must match the size of myButtonOf. Counted from BTN_MISC (0x100) it ends at KEY_CNT (0x300), so
// the codes also stay inside the key bit masks.
const int theButtonCount = 512;

} // namespace

uint32_t SYSjoystickHatAngle(int x, int y)
{
    // Other values are cut to their sign so that the table index stays in 0 .. 2: x = 1, y = -1
    // reads angles[0][2], 4500.
    x = x < 0 ? -1 : x > 0 ? 1 : 0;
    y = y < 0 ? -1 : y > 0 ? 1 : 0;
    static const uint32_t angles[3][3] = {
        // y = -1 (forward), 0, 1; by x = -1, 0, 1
        {31500, 0, 4500},
        {27000, SYS_JOY_HAT_CENTRED, 9000},
        {22500, 18000, 13500}};
    return angles[y + 1][x + 1];
}

void SYSlistJoysticks(std::vector<SYS_JoystickDevice> &out, const char *dir,
                      SYS_IoctlFunction query)
{
    const SYS_IoctlFunction deviceQuery = query ? query : systemIoctl;
    out.clear();
    DIR *d = opendir(dir ? dir : "/dev/input");
    if (!d)
        return;
    std::vector<std::pair<int, std::string>> found;
    while (struct dirent *e = readdir(d)) {
        int n = -1;
        if (std::sscanf(e->d_name, "event%d", &n) != 1 || n < 0)
            continue;
        found.emplace_back(n, std::string(dir) + "/" + e->d_name);
    }
    closedir(d);
    // Directory order is arbitrary; sorting the pairs by number first puts event2 before event10.
    std::sort(found.begin(), found.end());
    for (const auto &f : found) {
        const int fd = ::open(f.second.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        unsigned char abs[(ABS_CNT + 7) / 8] = {};
        unsigned char keys[(KEY_CNT + 7) / 8] = {};
        char name[256] = {};
        const bool ok = deviceQuery(fd, EVIOCGBIT(EV_ABS, sizeof abs), abs) >= 0 &&
                        deviceQuery(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) >= 0;
        bool buttons = false;
        // Mouse buttons lie below BTN_JOYSTICK and pen and touch codes start at BTN_DIGI, so a
        // touchpad with an X axis does not pass.
        for (int k = BTN_JOYSTICK; ok && k < BTN_DIGI; k++)
            buttons = buttons || testBit(keys, k);
        if (ok && testBit(abs, ABS_X) && buttons) {
            // A joystick that cannot describe itself is left out of the
            // list, with a line on the error stream.
            if (deviceQuery(fd, EVIOCGNAME(sizeof name - 1), name) < 0) {
                std::cerr << "Failed to get joystick info.\n";
            } else {
                name[sizeof name - 1] = 0;
                out.push_back({f.second, name});
            }
        }
        ::close(fd);
    }
}

SYS_EvdevJoystick::SYS_EvdevJoystick(SYS_IoctlFunction query)
    : myQuery(query ? query : systemIoctl)
{
    for (int i = 0; i < SYS_JOY_AXES; i++) {
        myMin[i] = 0;
        myMax[i] = SYS_JOY_RANGE;
        myRaw[i] = SYS_JOY_RANGE / 2;
    }
    std::memset(myHat, 0, sizeof myHat);
    std::memset(myButtons, 0, sizeof myButtons);
    std::fill(myButtonOf, myButtonOf + theButtonCount, (int8_t)-1);
}

SYS_EvdevJoystick::~SYS_EvdevJoystick() { close(); }

int SYS_EvdevJoystick::open(const char *path)
{
    close();
    const int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    return fd >= 0 ? openFd(fd) : 0;
}

int SYS_EvdevJoystick::openFd(int fd)
{
    close();
    if (fd < 0)
        return 0;
    myFd = fd;
    // poll reads until the descriptor has nothing left, so on a blocking one it would hang.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    queryDevice();
    return 1;
}

void SYS_EvdevJoystick::queryDevice()
{
    for (int i = 0; i < SYS_JOY_AXES; i++) {
        struct input_absinfo info;
        std::memset(&info, 0, sizeof info);
        // The kernel reports changes, so the present value is asked for here; otherwise a held
        // stick would read as centred until it moved. A descriptor that cannot answer, such as a
        // pipe, gets the range 0 .. 10000.
        if (myQuery(myFd, EVIOCGABS(theAxisCodes[i]), &info) >= 0) {
            setAxisRange(i, info.minimum, info.maximum);
            myRaw[i] = info.value;
        } else {
            setAxisRange(i, 0, SYS_JOY_RANGE);
            myRaw[i] = SYS_JOY_RANGE / 2;
        }
    }
    unsigned char keys[(KEY_CNT + 7) / 8] = {};
    std::fill(myButtonOf, myButtonOf + theButtonCount, (int8_t)-1);
    if (myQuery(myFd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0)
        return;
    int next = 0;
    auto number = [&](int from, int to) {
        for (int k = from; k < to && next < SYS_JOY_BUTTONS; k++)
            if (testBit(keys, k))
                myButtonOf[k - theButtonFirst] = (int8_t)next++;
    };
    // The numbers run on across both calls: a device with just BTN_JOYSTICK and BTN_MISC gives
    // them 0 and 1. Keys past the 32nd keep -1, and apply drops their events.
    number(BTN_JOYSTICK, theButtonFirst + theButtonCount);
    number(theButtonFirst, BTN_JOYSTICK);
}

void SYS_EvdevJoystick::setAxisRange(int axis, int minimum, int maximum)
{
    if (axis < 0 || axis >= SYS_JOY_AXES)
        return;
    myMin[axis] = std::min(minimum, maximum);
    myMax[axis] = std::max(minimum, maximum);
}

void SYS_EvdevJoystick::close()
{
    if (myFd >= 0)
        ::close(myFd);
    myFd = -1;
    // Half a record from the old device must not be joined to the first bytes of the next.
    myPendingBytes = 0;
}

void SYS_EvdevJoystick::setDeadZone(int tenThousandths)
{
    myDeadZone = std::max(0, std::min(tenThousandths, (int)SYS_JOY_RANGE));
}

void SYS_EvdevJoystick::apply(const input_event &e)
{
    if (e.type == EV_ABS) {
        const int axis = axisOfCode(e.code);
        if (axis >= 0) {
            myRaw[axis] = e.value;
            return;
        }
        if (e.code >= ABS_HAT0X && e.code <= ABS_HAT3Y) {
            // Hat codes come in X, Y pairs: ABS_HAT1Y is 3 past ABS_HAT0X, giving hat 1, element
            // 1.
            const int hat = (e.code - ABS_HAT0X) / 2;
            myHat[hat][(e.code - ABS_HAT0X) % 2] = (int8_t)(e.value < 0 ? -1 : e.value > 0 ? 1 : 0);
        }
        return;
    }
    if (e.type == EV_KEY && e.code >= theButtonFirst && e.code < theButtonFirst + theButtonCount) {
        const int b = myButtonOf[e.code - theButtonFirst];
        if (b >= 0)
            myButtons[b] = e.value ? 0x80 : 0;
    }
}

size_t SYS_EvdevJoystick::feed(const unsigned char *bytes, size_t n)
{
    size_t used = 0;
    while (n - used >= sizeof(input_event)) {
        input_event e;
        std::memcpy(&e, bytes + used, sizeof e);
        apply(e);
        used += sizeof e;
    }
    return used;
}

int32_t SYS_EvdevJoystick::scaled(int axis) const
{
    // 64 bits hold both a range wider than an int and the product with 10000. For -32768 .. 32767
    // a raw 0 gives 32768 * 10000 / 65535 = 5000. An empty range reads as the centre.
    const int64_t lo = myMin[axis], hi = myMax[axis];
    int64_t v = myRaw[axis];
    v = std::max(lo, std::min(v, hi));
    int64_t out = hi > lo ? (v - lo) * SYS_JOY_RANGE / (hi - lo) : SYS_JOY_RANGE / 2;
    if (axis < 6 && myDeadZone > 0) {
        // Within the dead zone the axis rests at its centre; outside it
        // the rest of the half range stretches over the whole half.
        const int64_t half = SYS_JOY_RANGE / 2;
        const int64_t zone = half * myDeadZone / SYS_JOY_RANGE;
        const int64_t d = out - half;
        const int64_t m = d < 0 ? -d : d;
        // With a dead zone of 2000, zone is 1000: 8000 is 3000 from the centre and becomes 5000 +
        // 2000 * 5000 / 4000 = 7500, while 10000 stays 10000. A zone as wide as the half would
        // divide by zero, hence the second test.
        if (m <= zone || zone >= half)
            out = half;
        else
            out = half + (d < 0 ? -1 : 1) * (m - zone) * half / (half - zone);
    }
    return (int32_t)out;
}

void SYS_EvdevJoystick::getState(SYS_JoystickState &out) const
{
    for (int i = 0; i < SYS_JOY_AXES; i++)
        out.axes[i] = scaled(i);
    for (int h = 0; h < SYS_JOY_HATS; h++)
        out.hats[h] = SYSjoystickHatAngle(myHat[h][0], myHat[h][1]);
    std::memcpy(out.buttons, myButtons, sizeof myButtons);
}

int SYS_EvdevJoystick::poll(SYS_JoystickState &out)
{
    if (myFd < 0)
        return 0;
    unsigned char buf[sizeof(input_event) * 64];
    for (;;) {
        // The tail of a record cut by the last read goes first, so that this read completes it.
        std::memcpy(buf, myPending, myPendingBytes);
        const ssize_t got = ::read(myFd, buf + myPendingBytes, sizeof buf - myPendingBytes);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            close();
            return 0;
        }
        if (got == 0) {
            // The device (or the pipe's writer) went away.
            close();
            return 0;
        }
        const size_t have = myPendingBytes + (size_t)got;
        const size_t used = feed(buf, have);
        // feed leaves less than one record. With 24-byte records, 100 bytes use 96 and carry 4
        // over.
        myPendingBytes = have - used;
        std::memcpy(myPending, buf + used, myPendingBytes);
    }
    getState(out);
    return 1;
}
