// Tagged binary packets.
//
// The binary form of a stored object is a sequence of packets. Each packet
// starts with an 8-byte big-endian header:
//   offset 0, 4 bytes: total length of the packet including the header
//   offset 4, 2 bytes: class packet id (see UTgetClassPacketID)
//   offset 6, 2 bytes: packet code, interpreted by that class only
// followed by length - 8 bytes of body. Because every packet carries its
// length, a reader can skip a packet it does not understand and always lands
// on the next one.
//
// UT_Packet brackets the reading of one packet at a time:
//   beginRead, reads of the body from the source stream, endRead (or
//   cancelRead); or
//   beginBufferedRead, reads from the returned stream, endBufferedRead.
// One UT_Packet may read any number of packets one after the other.
#pragma once

#include <cstdlib>
#include <iosfwd>
#include <memory>

class UT_IMemStream;

// The class packet id of a stored class (1 "OP_Node" ... 16 "CL_Track"),
// matched by exact, case-sensitive name. An unknown name prints
// "UTgetClassPacketID error: <name> is not a recognised class name" on the
// error stream and gives 0.
short UTgetClassPacketID(const char *className);

class UT_Packet {
public:
    enum State { IDLE = 0, READING = 1, BUFFERED_READING = 3 };

    UT_Packet();
    ~UT_Packet();

    UT_Packet(const UT_Packet &) = delete;
    UT_Packet &operator=(const UT_Packet &) = delete;

    // Reads the header at the current position of is. Returns 1 when the
    // header was read whole and is well formed, else 0 (with a "Common"
    // error recorded under "Binary Packet Header Load").
    int beginRead(std::istream &is, short &classId, short &code);
    // Moves the source stream to the end of the packet, however much of the
    // body the caller read (also back, when it read too far). Returns 1 when
    // the stream is good.
    int endRead();
    // Moves the source stream back to the packet's header so that the same
    // packet is read again. Returns 1 when the stream is good.
    int cancelRead();

    // Reads the header and the whole body, and returns a stream over the
    // body (owned by the packet), or null when the source stream failed or
    // the header is malformed.
    std::istream *beginBufferedRead(std::istream &is, short &classId,
                                    short &code);
    // Frees the body stream and buffer. Returns 1.
    int endBufferedRead();

    State getState() const { return myState; }
    // Total length of the current packet, header included.
    int getLength() const { return myLength; }

private:
    int readHeader(std::istream &is, short &classId, short &code);
    void freeBody();

    // Frees a block read with UTreadBlock (allocated with malloc).
    struct FreeBlock {
        void operator()(char *p) const { std::free(p); }
    };

    State myState;
    int myLength;
    long long myStart;
    std::unique_ptr<UT_IMemStream> myBodyStream;
    std::istream *mySource;
    std::unique_ptr<char, FreeBlock> myBody;
};
