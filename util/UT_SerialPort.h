// Thin wrapper over a serial line for the device operators (puppet device,
// glove, tracker): opens the device, applies the line settings it was made
// with on top of the line's current ones, makes reads return at once with
// what has arrived, and puts the settings it found back when it closes. It
// can hold one byte read ahead so that a caller may test whether data is
// waiting.
#pragma once

#include "sys/SYS_Serial.h"

class UT_SerialPort {
public:
    // parity: 0 none, 1 odd, 2 even; stop bits are clamped to 1..2.
    UT_SerialPort(int baud, int dataBits, int parity, int stopBits);
    virtual ~UT_SerialPort();
    UT_SerialPort(const UT_SerialPort &) = delete;
    UT_SerialPort &operator=(const UT_SerialPort &) = delete;

    // 1 on success or when already open, 0 on failure. The second argument
    // is not used.
    int open(const char *device, int unused = 2);
    // Applies a new baud rate to the open line (the stored rate is kept).
    // 1 when applied, else 0.
    int setBaudRate(int baud);
    void close();
    // Bytes read (the held byte first), possibly 0.
    int read(char *buf, int n);
    // Bytes written, 0 on failure or when closed.
    int write(const void *buf, int n);
    // 1 when a byte is held or one could be read ahead.
    int dataAvailable();
    void flush();

    int isOpen() const { return myHandle != -1; }
    int getBaud() const { return myBaud; }
    int getDataBits() const { return myDataBits; }
    int getStopBits() const { return myStopBits; }
    int getParity() const { return myParity; }

private:
    int myBaud;
    int myDataBits;
    int myStopBits;
    int myParity;
    int myHandle;
    SYS_SerialConfig mySaved;
    SYS_SerialConfig myWorking;
    int myHasReadAhead;
    unsigned char myReadAhead;
};
