/*
 * Opens a terminal device as an exclusively held descriptor and edits its settings in memory
 * before they reach the line. The usual path is to open, read the settings into a record, change
 * the record, apply it, transfer bytes and close. Changing a record touches no descriptor, so
 * nothing takes effect until the record is applied. Baud rates go through one table in both
 * directions, so a rate outside it can be neither set nor reported.
 */
#include "sys/SYS_Serial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static_assert(sizeof(termios) <= sizeof(SYS_SerialConfig::raw),
              "terminal settings fit the record");

namespace {

// The record's bytes are used in place as a termios, which relies on the size check above and on
// the 8-byte alignment of raw.
termios *tio(SYS_SerialConfig *c)
{
    return reinterpret_cast<termios *>(c->raw);
}

const termios *tio(const SYS_SerialConfig *c)
{
    return reinterpret_cast<const termios *>(c->raw);
}

struct Rate {
    int baud;
    speed_t code;
};

const Rate theRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Matches exactly, with no rounding: 9600 gives B9600, 9601 gives -1 and leaves *code unset.
int codeFor(int baud, speed_t *code)
{
    for (const Rate &r : theRates)
        if (r.baud == baud) {
            *code = r.code;
            return 0;
        }
    return -1;
}

} // namespace

int SYSserialOpen(const char *device)
{
    if (!device)
        return -1;
    // Without O_NONBLOCK the open itself could wait for a carrier. The flag stays on, so later
    // reads and writes return instead of waiting.
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!isatty(fd)) {
        close(fd);
        errno = ENOTTY;
        return -1;
    }
    // The line is not shared: a second open of it, from this program or
    // another, fails while this one holds it (the lock also holds against
    // a privileged opener, whom the terminal's exclusive mode lets in).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved because close may change it; a line held elsewhere is reported as EBUSY.
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        errno = e;
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

int SYSserialClose(int fd)
{
    // Exclusive mode belongs to the terminal, not to the descriptor, so it is cleared while the
    // descriptor is still open.
    ioctl(fd, TIOCNXCL);
    return close(fd);
}

int SYSserialGetConfig(int fd, SYS_SerialConfig *config)
{
    // Clearing first leaves valid at 0 when the read fails, and SYSserialSetConfig then refuses
    // the record.
    memset(config, 0, sizeof *config);
    if (tcgetattr(fd, tio(config)) != 0)
        return -1;
    config->valid = 1;
    return 0;
}

int SYSserialSetConfig(int fd, const SYS_SerialConfig *config)
{
    if (!config->valid)
        return -1;
    return tcsetattr(fd, TCSANOW, tio(config)) == 0 ? 0 : -1;
}

int SYSserialConfigure(SYS_SerialConfig *config, int baud, int byteSize,
                       int parity, int stopBits)
{
    // The rate is looked up before any field changes, so that a refused rate leaves the record as
    // it was.
    speed_t code;
    if (codeFor(baud, &code) != 0)
        return -1;
    termios *t = tio(config);
    // Raw bytes: no line editing, echo, signals or translation. Reads do
    // not wait for a byte count (VMIN 0, VTIME 0); the caller waits.
    t->c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                            IGNCR | ICRNL | IXON | IXOFF);
    t->c_oflag &= ~tcflag_t(OPOST);
    t->c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL ignores the modem control lines, so a missing carrier does not stop the transfer.
    t->c_cflag |= CREAD | CLOCAL;
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
    if (byteSize >= 5 && byteSize <= 8) {
        static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
        // CSIZE is a field of several bits, so it is cleared before the new value goes in. A
        // byteSize of 7 picks sizes[2], CS7.
        t->c_cflag = (t->c_cflag & ~tcflag_t(CSIZE)) | sizes[byteSize - 5];
    }
    if (parity == 0)
        t->c_cflag &= ~tcflag_t(PARENB | PARODD);
    else if (parity == 1)
        t->c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        t->c_cflag = (t->c_cflag | PARENB) & ~tcflag_t(PARODD);
    if (stopBits == 2)
        t->c_cflag |= CSTOPB;
    else
        t->c_cflag &= ~tcflag_t(CSTOPB);
    cfsetispeed(t, code);
    cfsetospeed(t, code);
    return 0;
}

int SYSserialSetBaud(SYS_SerialConfig *config, int baud)
{
    speed_t code;
    if (codeFor(baud, &code) != 0)
        return -1;
    cfsetispeed(tio(config), code);
    cfsetospeed(tio(config), code);
    return 0;
}

int SYSserialGetBaud(const SYS_SerialConfig *config)
{
    // Only the output speed is read; a speed missing from the table gives 0.
    speed_t code = cfgetospeed(tio(config));
    for (const Rate &r : theRates)
        if (r.code == code)
            return r.baud;
    return 0;
}

int SYSserialGetByteSize(const SYS_SerialConfig *config)
{
    switch (tio(config)->c_cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

int SYSserialGetParity(const SYS_SerialConfig *config)
{
    tcflag_t c = tio(config)->c_cflag;
    if (!(c & PARENB))
        return 0;
    return (c & PARODD) ? 1 : 2;
}

int SYSserialGetStopBits(const SYS_SerialConfig *config)
{
    return (tio(config)->c_cflag & CSTOPB) ? 2 : 1;
}

long SYSserialRead(int fd, void *buf, size_t size, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (r == 0 || !(p.revents & POLLIN))
        return (p.revents & (POLLERR | POLLNVAL)) ? -1 : 0;
    // The bytes poll announced may be gone by now; the read then fails with EAGAIN, which counts
    // as nothing received.
    ssize_t n = read(fd, buf, size);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return long(n);
}

// May write fewer bytes than asked, and gives -1 with errno EAGAIN when the output queue is full,
// so the caller must send the rest.
long SYSserialWrite(int fd, const void *buf, size_t size)
{
    ssize_t n;
    do
        n = write(fd, buf, size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : long(n);
}

const char *SYSserialLineDevice(int line)
{
    static const char *const theLines[SYS_SERIAL_LINES] = {
        "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    return line >= 0 && line < SYS_SERIAL_LINES ? theLines[line] : nullptr;
}
