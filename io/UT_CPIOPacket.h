// Members of CPIO archives in the portable ASCII ("odc") format.
//
// Each member is a 76-character header of zero-padded octal fields, the
// member's name with its NUL, and the member's bytes; the archive ends with a
// member named "TRAILER!!!". Header fields (offset, width):
//   0 6 magic "070707"        36 6 link count
//   6 6 device                42 6 special device
//  12 6 inode                 48 11 modification time
//  18 6 mode                  59 6 name size (name length + 1)
//  24 6 user id               65 11 body size
//  30 6 group id
// Of the fields read only the name size and the body size are used. Members
// are written with device 1, inode 0, mode 0100666 (a regular file), user
// and group 0, link count 1 and the current time.
//
// UT_CPIOPacket reads or writes one member at a time and may be reused for
// one member after another.
//
// Results of the stream operations: 0 success, 1 the trailer was read, 3 the
// stream failed, 4 bad header, 5 bad contents, 6 writing without an open body
// writer.
#pragma once

#include <iosfwd>

#include "util/UT_String.h"

class UT_IMemStream;

class UT_CPIOPacket {
public:
    enum {
        CPIO_OK = 0,
        CPIO_TRAILER = 1,
        CPIO_STREAM_FAILED = 3,
        CPIO_BAD_HEADER = 4,
        CPIO_BAD_CONTENTS = 5,
        CPIO_NOT_OPEN = 6
    };

    UT_CPIOPacket();
    ~UT_CPIOPacket();

    UT_CPIOPacket(const UT_CPIOPacket &) = delete;
    UT_CPIOPacket &operator=(const UT_CPIOPacket &) = delete;

    // Reading. openRead reads the next member's header and name at the
    // current position. On entry name holds the archive's label for
    // messages (usually its path); on return it holds the member's name
    // (left alone for the trailer).
    int openRead(std::istream &is, UT_String &name);
    // Reads the whole body into a buffer owned by the packet (with a NUL
    // after it) and returns a stream over it, owned by the packet; any
    // previous body stream is deleted. Null when no valid member is open or
    // the body could not be read whole.
    std::istream *readBody(std::istream &is);
    // Moves forward by the body size from the current position (meant
    // right after openRead). 0 or 3.
    int skipBody(std::istream &is);
    // Moves to the start of the next member, whatever was read of the body.
    // 0 or 3.
    //
    // After readBody or skipBody (called right after openRead) or seekToEnd
    // the packet knows where it left the stream without asking it (a
    // position query costs system calls on a file), and the next openRead
    // and seekToEnd on the same stream count on from there. A reader that
    // moves the stream itself between members (other than reading within
    // the open member's body) uses a new packet.
    int seekToEnd(std::istream &is);

    // Writing, first way: the body is built in memory. openWrite returns
    // the stream to write the body into; closeWrite writes the header, the
    // name and the body to os. 0, 3, or 6 when openWrite was not called.
    std::ostream *openWrite();
    int closeWrite(std::ostream &os, const char *name);

    // Writing, second way: the body goes straight to os (which must be
    // seekable) and the size is patched into the header afterwards.
    int beginWrite(std::ostream &os, const char *name);
    int endWrite(std::ostream &os);
    // Writes the member "TRAILER!!!" with an empty body.
    int writeTrailer(std::ostream &os);

    // The current member's name and body size.
    const UT_String &getName() const { return myName; }
    int getBodySize() const { return myBodySize; }

private:
    int writeHeader(std::ostream &os, const char *name, long long bodySize,
                    const char *label);
    void freeBody();
    // Records that is stands at the end of the open member's body.
    void atBodyEnd(const std::istream &is);

    UT_String myName;
    UT_IMemStream *myBodyReader;
    std::ostringstream *myBodyWriter;
    char *myBodyBuffer;
    int myBodySize;
    long long myHeaderOffset;
    long long myBodyOffset;
    // Where the packet left myStream after its last body step; -1 when
    // unknown (nothing read yet, a failure, or the caller may have read).
    const std::istream *myStream;
    long long myStreamPos;
};
