// The event-device joystick reader: the first 64 bytes give the eight
// axes' ranges (pairs of 32-bit numbers) and a dead zone, the rest is read
// as event records, whole and then through a pipe in two uneven writes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "sys/SYS_Joystick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SYS_EvdevJoystick joy;
    size_t at = 0;
    for (int a = 0; a < SYS_JOY_AXES && at + 8 <= size; a++, at += 8) {
        int32_t lo, hi;
        std::memcpy(&lo, data + at, 4);
        std::memcpy(&hi, data + at + 4, 4);
        joy.setAxisRange(a, lo, hi);
    }
    if (at + 2 <= size) {
        joy.setDeadZone((int)(int16_t)(data[at] | data[at + 1] << 8));
        at += 2;
    }
    SYS_JoystickState s;
    joy.feed(data + at, size - at);
    joy.getState(s);
    for (int a = 0; a < SYS_JOY_AXES; a++)
        if (s.axes[a] < 0 || s.axes[a] > SYS_JOY_RANGE)
            __builtin_trap();

    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const size_t rest = size - at;
    const size_t half = rest / 3;
    if (joy.openFd(fds[0])) {
        if (half && write(fds[1], data + at, half) < 0)
            return 0;
        joy.poll(s);
        if (rest - half && rest - half < 65536 &&
            write(fds[1], data + at + half, rest - half) < 0)
            return 0;
        joy.poll(s);
    }
    close(fds[1]);
    joy.poll(s);
    joy.close();
    return 0;
}
