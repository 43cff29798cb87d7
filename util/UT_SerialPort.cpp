/*
 * Drives one serial line through the SYSserial calls, keeping its handle, the settings found at
 * open and a working copy that is changed and sent back. Bytes move only while a handle is held,
 * and close puts the found settings back. dataAvailable tests for input by reading a byte, so it
 * holds that byte and the next successful read delivers it first.
 */
#include "util/UT_SerialPort.h"
#include "util/UT_Diagnostic.h"

#include <cstdio>
#include <cstring>

namespace {
// Reads wait about a millisecond for bytes to arrive.
const int theReadWaitMs = 1;
} // namespace

// Stop bits are forced to 1 or 2 here, so 0 becomes 1 and 3 becomes 2; data bits and parity are
// checked in open.
UT_SerialPort::UT_SerialPort(int baud, int dataBits, int parity, int stopBits)
    : myBaud(baud), myDataBits(dataBits),
      myStopBits(stopBits > 2 ? 2 : stopBits < 1 ? 1 : stopBits),
      myParity(parity), myHandle(-1), myHasReadAhead(0), myReadAhead(0)
{
    memset(&mySaved, 0, sizeof mySaved);
    memset(&myWorking, 0, sizeof myWorking);
}

UT_SerialPort::~UT_SerialPort()
{
    close();
}

int UT_SerialPort::open(const char *device, int)
{
    if (myHandle != -1)
        return 1;
    int fd = SYSserialOpen(device);
    if (fd < 0)
        return 0;
    myHandle = fd;
    // Until the line's own settings are read there is nothing to put back
    // at close.
    mySaved.valid = 0;
    if (SYSserialGetConfig(fd, &mySaved) != 0)
        return 0;
    if (SYSserialGetConfig(fd, &myWorking) != 0)
        return 0;
    int byteSize = 0;
    // An unsupported size is reported and passed on as 0, while an unknown parity is passed on as
    // -1 without a message.
    if (myDataBits >= 5 && myDataBits <= 8)
        byteSize = myDataBits;
    else
        UTprintError("Unsupported data bit size %d\n", myDataBits);
    int parity = myParity >= 0 && myParity <= 2 ? myParity : -1;
    if (SYSserialConfigure(&myWorking, myBaud, byteSize, parity,
                           myStopBits == 2 ? 2 : 1) != 0)
        return 0;
    if (SYSserialSetConfig(fd, &myWorking) != 0)
        return 0;
    return 1;
}

int UT_SerialPort::setBaudRate(int baud)
{
    // Reading the current settings first means only the speed is changed; mySaved is not touched,
    // so close still restores what open found.
    if (myHandle == -1 || SYSserialGetConfig(myHandle, &myWorking) != 0)
        return 0;
    if (SYSserialSetBaud(&myWorking, baud) != 0)
        return 0;
    return SYSserialSetConfig(myHandle, &myWorking) == 0 ? 1 : 0;
}

void UT_SerialPort::close()
{
    if (myHandle == -1)
        return;
    if (mySaved.valid)
        SYSserialSetConfig(myHandle, &mySaved);
    SYSserialClose(myHandle);
    myHandle = -1;
    // A byte held from this line must not turn up in the next one opened.
    myHasReadAhead = 0;
}

int UT_SerialPort::read(char *buf, int n)
{
    // An empty buffer takes nothing, not even the held byte: there is no
    // room to store it, and dropping it would lose data the line sent.
    if (!buf || n <= 0)
        return 0;
    int count = 0;
    char *dst = buf;
    int size = n;
    if (myHasReadAhead) {
        buf[0] = char(myReadAhead);
        count = 1;
        dst = buf + 1;
        size = n - 1;
    }
    // With room for one byte, the held byte alone fills the buffer and the port is not asked.
    if (size <= 0) {
        myHasReadAhead = 0;
        return count;
    }
    if (myHandle == -1)
        return 0;
    long got = SYSserialRead(myHandle, dst, size_t(size), theReadWaitMs);
    if (got < 0)
        return 0; // a held byte stays held
    myHasReadAhead = 0;
    return int(got) + count;
}

int UT_SerialPort::write(const void *buf, int n)
{
    if (myHandle == -1 || !buf || n <= 0)
        return 0;
    long w = SYSserialWrite(myHandle, buf, size_t(n));
    return w < 0 ? 0 : int(w);
}

int UT_SerialPort::dataAvailable()
{
    // A second call must not read again, as there is room to hold only one byte.
    if (myHasReadAhead)
        return 1;
    if (myHandle == -1)
        return 0;
    unsigned char c;
    if (SYSserialRead(myHandle, &c, 1, theReadWaitMs) == 1) {
        myReadAhead = c;
        myHasReadAhead = 1;
        return 1;
    }
    return 0;
}

void UT_SerialPort::flush()
{
}
