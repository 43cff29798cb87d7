// The serial protocol of the Kinetra puppet armature: packets framed as
// header (0xC1..0xC3), command letter, arguments, a checksum (the sum of
// the bytes before it, mod 128) and the terminator 0xC0, in both
// directions. The link keeps a receive ring of 8096 bytes that reads fill
// with all that has arrived, takes packets out of it (oldest first, or the
// nth newest data packet), sends the commands with their waits and
// retries, and decodes joint angles.
//
// Every operation blocks for the waits the device needs (up to seconds
// when nothing answers), so the Puppet operator runs the link on a device
// thread of its own and never calls it from a cook. A stop flag, when
// given, ends the long waits early.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UT_SerialPort;

// Speeds by baud index and report rates by rate index.
constexpr int CHOP_KINETRA_BAUDS = 5;
constexpr int CHOP_KINETRA_RATES = 16;
int CHOPkinetraBaud(int index);
float CHOPkinetraRate(int index);

// The angle of one entry (bytes read as signed 8-bit values); with three
// bytes c counts whole turns. zero is subtracted when zeroActive.
float CHOPkinetraAngle(int a, int b, int c, int turns, float zero, int zeroActive);
// A decoded angle less its zero: without turn counting the result is
// brought back within half a turn, as the decoder does.
float CHOPkinetraZeroed(double angle, float zero, int turns);

class CHOP_KinetraLink {
public:
    static constexpr int RING_SIZE = 8096;
    static constexpr int PACKET_SIZE = 1024;

    // Link status: 0 not connected, 1 connected, 2 needs re-initialising.
    enum Status { NOT_CONNECTED = 0, CONNECTED = 1, NEEDS_INIT = 2 };

    CHOP_KinetraLink();
    ~CHOP_KinetraLink();
    CHOP_KinetraLink(const CHOP_KinetraLink &) = delete;
    CHOP_KinetraLink &operator=(const CHOP_KinetraLink &) = delete;

    // The open line (none: every send is skipped and reads find nothing).
    void setPort(std::unique_ptr<UT_SerialPort> port);
    UT_SerialPort *getPort() const { return myPort.get(); }
    // Ends the long waits early while *stop is set (null: never).
    void setStopFlag(const std::atomic<int> *stop) { myStop = stop; }
    // Sleeps of the waits; tests of the ring alone turn them off.
    void setSleeping(int on) { mySleeping = on; }

    // --- Commands.
    void sendPacket(uint8_t header, const uint8_t *payload, int length);
    int stopStreaming();
    int startStreaming();
    void requestSample();
    int setReportRate(int index);
    int sendSCommand();
    void setCycles(int on);
    int setBaudIndex(int index);
    int queryVersion();
    int queryJoints();
    int resetDevice();
    void flushInput();
    int readPacket(int tries, int nth);
    int waitAck();
    // Decodes the newest (nth) data packet into values[0 .. total - 1];
    // zero (zeroCount channels, the rest counting 0) is subtracted while
    // zeroActive.
    int decodeSamples(int total, float *values, int nth, int retry, const float *zero = nullptr,
                      int zeroCount = 0, int zeroActive = 0);

    // Decodes the packet last taken: 1 for a data packet ("j" or "J")
    // whose channels lie inside the table; any other packet changes
    // nothing.
    int decodePacket(int total, float *values, const float *zero, int zeroCount,
                     int zeroActive);
    // Steps 3 to 6 of a read on what the ring holds, without reading or
    // waiting: 1 when a packet with a good checksum was taken.
    int takePacket(int nth);

    // Puts bytes into the ring as a read would (what does not fit is
    // dropped); the bytes taken.
    int feed(const uint8_t *bytes, int n);

    int status = NOT_CONNECTED;
    int baudIndex = -1;
    int cyclesSent = -1;
    int jointCount = 0;
    std::string versionText;

    const uint8_t *getPacket() const { return myPacket; }
    int getPacketLength() const { return myPacketLength; }
    int getCount() const { return myCount; }

private:
    void fill();
    int scanOldest(int &start, int &end);
    int scanNewest(int nth, int &start, int &end);
    void take(int start, int end);
    void sleepMs(int ms);
    int stopped() const;
    int ackAfter(int ms);

    std::unique_ptr<UT_SerialPort> myPort;
    const std::atomic<int> *myStop = nullptr;
    int mySleeping = 1;
    uint8_t myRing[RING_SIZE];
    int myReadIndex = 0;
    int myWriteIndex = 0;
    int myCount = 0;
    uint8_t myPacket[PACKET_SIZE];
    int myPacketLength = 0;
};
