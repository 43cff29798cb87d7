/*
 * Talks to a serial device in framed packets: commands go out through sendPacket, and answers and
 * samples come back through a ring buffer. fill moves port bytes into the ring, takePacket cuts
 * one checked packet out into myPacket, and readPacket repeats the two with pauses. The queries
 * and the acknowledgement wait look at myPacket straight after a read, since the next packet taken
 * replaces it. decodePacket turns a data packet into angles, with an entry size set by the last
 * setCycles call.
 */
#include "chop/CHOP_Kinetra.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sys/SYS_Time.h"
#include "util/UT_SerialPort.h"

namespace {

// Framing bytes lie above 127 and the checksum below 128, so a checksum cannot pass for a header
// or a terminator.
constexpr uint8_t HEADER_1 = 0xC1;
constexpr uint8_t HEADER_2 = 0xC2;
constexpr uint8_t HEADER_3 = 0xC3;
constexpr uint8_t TERMINATOR = 0xC0;

// The position is what setBaudIndex sends to the device, so the order of this table is part of the
// protocol.
const int theBauds[CHOP_KINETRA_BAUDS] = {9600, 19200, 38400, 57600, 115200};
const float theRates[CHOP_KINETRA_RATES] = {240, 180, 120, 100, 60, 50, 30, 25,
                                            24,  20,  15,  10,  5,  3,  2,  1};

bool isHeader(uint8_t b) { return b >= HEADER_1 && b <= HEADER_3; }
bool isData(uint8_t letter) { return letter == 'j' || letter == 'J'; }

// Waits of the protocol, in milliseconds, and its retry counts.
constexpr int ACK_DELAY = 20;
constexpr int CYCLES_DELAY = 100;
constexpr int RESET_DELAY = 500;
constexpr int PASS_DELAY = 10;
constexpr int JOINTS_DELAY = 400;
constexpr int ACK_READS = 40;
constexpr int READ_TRIES = 4;
constexpr int BAUD_PASSES = 20;
constexpr int JOINT_POLLS = 20;
// Packets of other letters a version query skips before it gives up (a
// device that never stops talking must not hold the thread for ever).
constexpr int MOST_SKIPPED = 256;

} // namespace

int CHOPkinetraBaud(int index)
{
    // 0 marks an unknown index, and setBaudIndex refuses it before anything is sent.
    return index >= 0 && index < CHOP_KINETRA_BAUDS ? theBauds[index] : 0;
}

float CHOPkinetraRate(int index)
{
    // An index outside the table gives entry 6, which is 30.
    return index >= 0 && index < CHOP_KINETRA_RATES ? theRates[index] : theRates[6];
}

float CHOPkinetraZeroed(double angle, float zero, int turns)
{
    // With turns set, only the zero is subtracted and whole turns survive: 400 less a zero of 30
    // stays 370.
    angle -= zero;
    if (!turns && std::fabs(angle) > 180.0)
        angle = std::fmod(angle + 180.0, 360.0) - 180.0;
    return (float)angle;
}

float CHOPkinetraAngle(int a, int b, int c, int turns, float zero, int zeroActive)
{
    // a and b are the fine and coarse parts of one turn, as one step of b equals 128 of a; c
    // counts whole turns. Without turns, b 100 and a 0 give 288, which becomes -72. With turns the
    // range is 128 turns, and its upper half stands for negative angles: c 127 alone gives 45720,
    // less 46080 is -360, one turn back.
    double angle;
    if (turns) {
        angle = (a * 0.0000625 + b * 0.008 + c) * 360.0;
        if (angle > 23040.0)
            angle -= 46080.0;
    } else {
        angle = (a * 0.0000625 + b * 0.008) * 360.0;
        if (angle > 180.0)
            angle -= 360.0;
    }
    return CHOPkinetraZeroed(angle, zeroActive ? zero : 0.0f, turns);
}

CHOP_KinetraLink::CHOP_KinetraLink()
{
    std::memset(myRing, 0, sizeof myRing);
    std::memset(myPacket, 0, sizeof myPacket);
}

CHOP_KinetraLink::~CHOP_KinetraLink() = default;

void CHOP_KinetraLink::setPort(std::unique_ptr<UT_SerialPort> port) { myPort = std::move(port); }

// Without a stop flag the link counts as running.
int CHOP_KinetraLink::stopped() const { return myStop && myStop->load(); }

void CHOP_KinetraLink::sleepMs(int ms)
{
    // The flag is looked at before the sleep and not during it, so a stop may be noticed only
    // after the whole wait. With mySleeping off the loops keep their number of tries but do not
    // pause.
    if (mySleeping && !stopped())
        SYSsleepMs(ms);
}

void CHOP_KinetraLink::sendPacket(uint8_t header, const uint8_t *payload, int length)
{
    if (!myPort)
        return;
    // The sum takes in the header but not the terminator. For the stop command, 194 + 109 + 0 is
    // 303, and 303 % 128 is 47.
    unsigned sum = header;
    for (int i = 0; i < length; i++)
        sum += payload[i];
    const uint8_t check = (uint8_t)(sum % 128);
    const uint8_t end = TERMINATOR;
    myPort->write(&header, 1);
    if (length > 0)
        myPort->write(payload, length);
    myPort->write(&check, 1);
    myPort->write(&end, 1);
}

int CHOP_KinetraLink::ackAfter(int ms)
{
    sleepMs(ms);
    return waitAck();
}

int CHOP_KinetraLink::stopStreaming()
{
    const uint8_t p[] = {'m', 0};
    sendPacket(HEADER_2, p, 2);
    const int ok = ackAfter(ACK_DELAY);
    // A missing acknowledgement marks the device as needing to be set up again; success leaves
    // status as it was.
    if (!ok)
        status = NEEDS_INIT;
    return ok;
}

int CHOP_KinetraLink::startStreaming()
{
    const uint8_t p[] = {'m', 2};
    sendPacket(HEADER_2, p, 2);
    const int ok = ackAfter(ACK_DELAY);
    if (!ok)
        status = NEEDS_INIT;
    return ok;
}

void CHOP_KinetraLink::requestSample()
{
    // Nothing is waited for here; whatever the device sends back is picked up by a later read.
    const uint8_t p[] = {'x', 0};
    sendPacket(HEADER_2, p, 2);
}

int CHOP_KinetraLink::setReportRate(int index)
{
    const uint8_t p[] = {'T', (uint8_t)index};
    sendPacket(HEADER_2, p, 2);
    return ackAfter(ACK_DELAY);
}

int CHOP_KinetraLink::sendSCommand()
{
    const uint8_t p[] = {'S', 0};
    sendPacket(HEADER_1, p, 2);
    return ackAfter(ACK_DELAY);
}

void CHOP_KinetraLink::setCycles(int on)
{
    on = on ? 1 : 0;
    // Repeating the present setting sends nothing and saves the wait. decodePacket reads
    // cyclesSent to choose entries of three bytes or two.
    if (on == cyclesSent)
        return;
    cyclesSent = on;
    const uint8_t p[] = {'h', (uint8_t)on};
    sendPacket(HEADER_3, p, 2);
    if (!ackAfter(CYCLES_DELAY))
        std::fprintf(stderr, "NOT SET\n");
}

int CHOP_KinetraLink::setBaudIndex(int index)
{
    if (index == baudIndex)
        return 1;
    if (!CHOPkinetraBaud(index))
        return 0;
    const uint8_t p[] = {'B', (uint8_t)index};
    sendPacket(HEADER_1, p, 2);
    int acked = 0;
    // The acknowledgement is read at the old speed, so the port may change only after it. If none
    // comes, port and baudIndex stay as they were. A silent device holds this for about 40
    // seconds: 20 passes of 40 reads of 50 ms.
    for (int pass = 0; pass < BAUD_PASSES && !acked; pass++) {
        for (int k = 0; k < ACK_READS && !acked; k++) {
            if (stopped())
                return 0;
            acked = readPacket(READ_TRIES, 0) && myPacket[1] == 'A';
        }
        if (acked)
            break;
        if (pass == BAUD_PASSES - 1)
            return 0;
        sleepMs(PASS_DELAY);
        if (stopped())
            return 0;
    }
    if (myPort && !myPort->setBaudRate(CHOPkinetraBaud(index)))
        status = NOT_CONNECTED;
    if (myPort)
        myPort->flush();
    baudIndex = index;
    return 1;
}

int CHOP_KinetraLink::queryVersion()
{
    const uint8_t p[] = {'V'};
    sendPacket(HEADER_1, p, 1);
    int failures = 0, skipped = 0;
    while (failures < 3 && skipped < MOST_SKIPPED && !stopped()) {
        if (!readPacket(READ_TRIES, 0)) {
            if (++failures < 3)
                sleepMs(PASS_DELAY);
            continue;
        }
        // Other packets, such as samples still under way, are passed over and clear the failure
        // count, so only three empty reads in a row end the query. Six bytes are header, letter,
        // two numbers, checksum and terminator.
        if (myPacket[1] != 'V' || myPacketLength < 6) {
            skipped++;
            failures = 0;
            continue;
        }
        char text[32];
        // The minor number comes first in the packet: bytes 5 and 2 give " 2.05", with the leading
        // space.
        std::snprintf(text, sizeof text, " %d.%02d", (int)myPacket[3], (int)myPacket[2]);
        versionText = text;
        return 1;
    }
    return 0;
}

int CHOP_KinetraLink::queryJoints()
{
    const uint8_t p[] = {'W'};
    sendPacket(HEADER_3, p, 1);
    // A packet of another letter uses up a poll just as silence does. With no answer at all the
    // loop lasts about 9 seconds, 20 times 50 ms of reading and 400 ms of waiting.
    for (int i = 0; i < JOINT_POLLS && !stopped(); i++) {
        if (readPacket(READ_TRIES, 0) && myPacket[1] == 'w' && myPacketLength >= 5) {
            jointCount = myPacket[2];
            return 1;
        }
        sleepMs(JOINTS_DELAY);
    }
    return 0;
}

int CHOP_KinetraLink::resetDevice()
{
    const uint8_t p[] = {'R'};
    sendPacket(HEADER_3, p, 1);
    return ackAfter(RESET_DELAY);
}

void CHOP_KinetraLink::flushInput()
{
    // Port and ring are emptied together; bytes left in either would be read as answers to the
    // next command.
    if (myPort)
        myPort->flush();
    myReadIndex = myWriteIndex = myCount = 0;
}

int CHOP_KinetraLink::feed(const uint8_t *bytes, int n)
{
    int taken = 0;
    // Stops when the ring is full and overwrites nothing; the caller learns from the result how
    // many bytes went in.
    while (taken < n && myCount < RING_SIZE) {
        myRing[myWriteIndex] = bytes[taken++];
        myWriteIndex = (myWriteIndex + 1) % RING_SIZE;
        myCount++;
    }
    return taken;
}

void CHOP_KinetraLink::fill()
{
    if (!myPort)
        return;
    const int space = RING_SIZE - myCount;
    if (space <= 0)
        return;
    // Reads straight into the ring, at most up to the end of the array. In a ring of 100 with 30
    // bytes held and the write index at 90, this asks for 10 and the second read for 60.
    const int first = space < RING_SIZE - myWriteIndex ? space : RING_SIZE - myWriteIndex;
    int got = myPort->read((char *)myRing + myWriteIndex, first);
    if (got < 0)
        got = 0;
    myWriteIndex = (myWriteIndex + got) % RING_SIZE;
    myCount += got;
    // Only a first read that came back full has brought the write index round to 0, where the rest
    // of the space lies in one piece. After a shorter one the second read could run past the
    // array.
    if (got == first && space > first) {
        int more = myPort->read((char *)myRing + myWriteIndex, space - first);
        if (more < 0)
            more = 0;
        myWriteIndex = (myWriteIndex + more) % RING_SIZE;
        myCount += more;
    }
}

int CHOP_KinetraLink::scanOldest(int &start, int &end)
{
    start = -1;
    for (int i = 0; i < myCount; i++) {
        const uint8_t b = myRing[(myReadIndex + i) % RING_SIZE];
        if (isHeader(b)) {
            // A later header replaces an earlier one, so a packet that was cut off is passed over
            // in favour of the whole one behind it. Offsets count from myReadIndex.
            start = i;
        } else if (b == TERMINATOR && start >= 0) {
            end = i;
            return 1;
        }
    }
    return 0;
}

int CHOP_KinetraLink::scanNewest(int nth, int &start, int &end)
{
    int found = 0, lastEnd = -1;
    // Walks back from the newest byte, so a header pairs with the nearest terminator after it.
    // Only data packets count towards nth; answers are passed over.
    for (int i = myCount - 1; i >= 0; i--) {
        const uint8_t b = myRing[(myReadIndex + i) % RING_SIZE];
        if (b == TERMINATOR) {
            lastEnd = i;
        } else if (isHeader(b) && lastEnd > i) {
            if (isData(myRing[(myReadIndex + i + 1) % RING_SIZE])) {
                start = i;
                end = lastEnd;
                if (++found == nth)
                    return 1;
            }
            // Forgetting the terminator keeps an older, unfinished header from claiming it too.
            lastEnd = -1;
        }
    }
    // With fewer than nth data packets in the ring, the oldest one found is used.
    return found > 0;
}

void CHOP_KinetraLink::take(int start, int end)
{
    const int length = end - start + 1;
    myPacketLength = 0;
    // A packet longer than the buffer is no packet of this protocol: its
    // bytes are dropped with everything before them, so that the reader
    // finds its footing again at the next header.
    if (length <= PACKET_SIZE) {
        for (int i = 0; i < length; i++)
            myPacket[i] = myRing[(myReadIndex + start + i) % RING_SIZE];
        myPacketLength = length;
    }
    myReadIndex = (myReadIndex + end + 1) % RING_SIZE;
    // At least two bytes have just been taken, so equal indices can only mean an empty ring here,
    // not a full one.
    myCount = (myWriteIndex - myReadIndex + RING_SIZE) % RING_SIZE;
}

int CHOP_KinetraLink::takePacket(int nth)
{
    int start = -1, end = -1;
    const int found = nth <= 0 ? scanOldest(start, end) : scanNewest(nth, start, end);
    if (!found)
        return 0;
    // Taken before the checksum test, so a damaged packet leaves the ring and is not found again.
    // Everything older goes with it, while newer packets stay.
    take(start, end);
    if (myPacketLength < 2)
        return 0;
    unsigned sum = 0;
    for (int i = 0; i < myPacketLength - 2; i++)
        sum += myPacket[i];
    if (myPacket[myPacketLength - 2] != sum % 128) {
        // Length 0 makes decodePacket refuse what is left in myPacket.
        myPacketLength = 0;
        return 0;
    }
    return 1;
}

int CHOP_KinetraLink::readPacket(int tries, int nth)
{
    if (!myPort)
        return 0;
    // tries 0 means one look without a pause; tries 4 means five looks, 10 ms apart.
    for (int pass = 0; pass <= tries; pass++) {
        fill();
        if (takePacket(nth))
            return 1;
        if (tries == 0 || stopped())
            return 0;
        sleepMs(PASS_DELAY);
    }
    return 0;
}

int CHOP_KinetraLink::waitAck()
{
    // Other packets that come before the acknowledgement are dropped, each using up one of the 40
    // reads. Silence lasts about 2 seconds before this gives up.
    for (int i = 0; i < ACK_READS && !stopped(); i++)
        if (readPacket(READ_TRIES, 0) && myPacket[1] == 'A')
            return 1;
    return 0;
}

int CHOP_KinetraLink::decodePacket(int total, float *values, const float *zero, int zeroCount,
                                   int zeroActive)
{
    if (myPacketLength < 4 || !values)
        return 0;
    const int turns = cyclesSent == 1;
    const int entry = turns ? 3 : 2;
    // The bytes between the command letter and the checksum.
    const int body = myPacketLength - 2;
    // Bytes above 127 come out negative, which is why the channel numbers are tested against 0
    // below.
    auto arg = [this](int at) { return (int)(int8_t)myPacket[at]; };
    auto decode = [&](int channel, int at) {
        // A channel beyond the list of zeros is decoded with a zero of 0.
        const float z = zero && channel < zeroCount ? zero[channel] : 0.0f;
        values[channel] =
            CHOPkinetraAngle(arg(at), arg(at + 1), turns ? arg(at + 2) : 0, turns, z, zeroActive);
    };
    if (myPacket[1] == 'J') {
        if (body < 4)
            return 0;
        int channel = arg(2);
        const int n = arg(3);
        // A run starting below channel 0 addresses nothing of the table.
        if (channel < 0)
            return 0;
        // Stops at the count, the end of the table or the checksum, whichever comes first. With
        // first channel 2, count 3 and two-byte entries, channels 2, 3 and 4 come from offsets 4,
        // 6 and 8.
        for (int k = 0, at = 4; k < n && channel < total && at + entry <= body;
             k++, at += entry)
            decode(channel++, at);
        return 1;
    }
    if (myPacket[1] == 'j') {
        const int channel = arg(2);
        // A channel outside the table drops the packet.
        if (channel < 0 || channel >= total || 3 + entry > body)
            return 0;
        decode(channel, 3);
        return 1;
    }
    return 0;
}

int CHOP_KinetraLink::decodeSamples(int total, float *values, int nth, int retry,
                                    const float *zero, int zeroCount, int zeroActive)
{
    if (!myPort)
        return 0;
    // With nth 0 the oldest packet of any letter is taken, so an answer in front of the samples is
    // used up and gives 0. With nth 1 the newest data packet is decoded and older ones are
    // dropped.
    if (!readPacket(retry ? READ_TRIES : 0, nth))
        return 0;
    return decodePacket(total, values, zero, zeroCount, zeroActive);
}
