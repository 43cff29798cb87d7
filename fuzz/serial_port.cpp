// Feeds arbitrary bytes through a pseudo-terminal into UT_SerialPort and
// reads them back in pieces whose sizes come from the data, with
// read-ahead tests in between; every byte must come out once, in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "util/UT_SerialPort.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int master = -1, slave = -1;
    static char name[256];
    if (master < 0) {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return 0;
        termios t;
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    if (size < 1)
        return 0;
    size_t payload = size / 2 < 512 ? size / 2 : 512;
    UT_SerialPort port(19200, 8, 0, 1);
    if (!port.open(name, 2))
        return 0;
    if (payload > 0 && write(master, data, payload) != ssize_t(payload))
        return 0;
    tcdrain(master);
    std::string got;
    char buf[64];
    for (size_t i = payload; i < size && got.size() < payload; i++) {
        if (data[i] & 0x80) {
            port.dataAvailable();
            continue;
        }
        int want = data[i] % 64;
        int n = port.read(buf, want);
        if (n < 0 || n > want)
            __builtin_trap();
        got.append(buf, size_t(n));
    }
    // Whatever is left comes out too.
    for (int tries = 0; got.size() < payload && tries < 200; tries++) {
        int n = port.read(buf, 64);
        got.append(buf, size_t(n));
    }
    if (got.size() != payload || memcmp(got.data(), data, payload) != 0)
        __builtin_trap();
    port.close();
    return 0;
}
