// Platform layer: serial lines through the terminal interface. A line's
// settings travel as an opaque record so that the caller can keep the
// settings it found and put them back.
#pragma once

#include <stddef.h>

struct SYS_SerialConfig {
    // The terminal settings; only this layer looks inside.
    alignas(8) unsigned char raw[128];
    int valid;
};

// Opens a terminal device for reading and writing without making it the
// controlling terminal and without blocking, held exclusively until
// SYSserialClose; -1 when it cannot be opened, is not a terminal or is
// held by another open.
int SYSserialOpen(const char *device);
int SYSserialClose(int fd);
// The line's current settings. 0 or -1.
int SYSserialGetConfig(int fd, SYS_SerialConfig *config);
// Applies settings at once. 0 or -1.
int SYSserialSetConfig(int fd, const SYS_SerialConfig *config);
// Changes a record: raw byte transfer, the baud rate, the byte size (5 to
// 8; 0 keeps it), the parity (0 none, 1 odd, 2 even; other values keep
// it) and 1 or 2 stop bits. 0, or -1 for a baud rate the line cannot use
// (the record is then unchanged).
int SYSserialConfigure(SYS_SerialConfig *config, int baud, int byteSize,
                       int parity, int stopBits);
// Only the baud rate. 0 or -1.
int SYSserialSetBaud(SYS_SerialConfig *config, int baud);
// Read back from a record: baud rate, byte size, parity (0, 1, 2), stop
// bits (1, 2).
int SYSserialGetBaud(const SYS_SerialConfig *config);
int SYSserialGetByteSize(const SYS_SerialConfig *config);
int SYSserialGetParity(const SYS_SerialConfig *config);
int SYSserialGetStopBits(const SYS_SerialConfig *config);
// The bytes that arrive within timeoutMs (0 when none), or -1.
long SYSserialRead(int fd, void *buf, size_t size, int timeoutMs);
// Bytes written, or -1.
long SYSserialWrite(int fd, const void *buf, size_t size);

// How many serial lines have a fixed device name here.
constexpr int SYS_SERIAL_LINES = 4;
// The device of serial line 0 .. SYS_SERIAL_LINES - 1, null for any other
// number. Linux names the machine's first four serial lines /dev/ttyS0 to
// /dev/ttyS3; names of the /dev/ttyd1 .. /dev/ttyd4 kind do not exist on
// it, so a line picked by number must be opened by the Linux name.
const char *SYSserialLineDevice(int line);
