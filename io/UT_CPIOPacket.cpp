#include "io/UT_CPIOPacket.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "util/UT_ErrorManager.h"
#include "io/UT_IMemStream.h"

namespace {

const char *const theMagic = "070707";
const char *const theTrailer = "TRAILER!!!";

const int theHeaderSize = 76;
const int theBodySizeOffset = 65;
const int theBodySizeWidth = 11;

// Widths of the header's fields after the magic, in order: device, inode,
// mode, user id, group id, link count, special device, modification time,
// name size, body size.
const int theFieldWidths[10] = {6, 6, 6, 6, 6, 6, 6, 11, 6, 11};
const int theNameSizeField = 8;
const int theBodySizeField = 9;

// Largest values the fixed-width octal fields can hold.
const long long theMaxNameSize = 0777777LL;
const long long theMaxOctal11 = 077777777777LL;

const char *const theReadLabel = "CPIO Packet Open Read";
const char *const theBodyLabel = "CPIO Packet Read Body";
const char *const theOpenLabel = "CPIO Packet Open Write";
const char *const theHeaderLabel = "CPIO Packet Write Header";
const char *const theCloseLabel = "CPIO Packet Close Write";

// Converts one octal header field occupying exactly width characters:
// optional leading white space, an optional sign, then octal digits up to
// the end of the field. Returns false when the field holds anything else:
// a scanf-style read would stop at the bad character and start the next
// field there, so the name and body sizes would be taken from the wrong
// columns and the reader would lose its place in the archive.
bool
parseOctalField(const char *field, int width, long long &value)
{
    int i = 0;
    while (i < width && std::isspace((unsigned char)field[i]))
        i++;
    bool negative = false;
    if (i < width && (field[i] == '+' || field[i] == '-'))
    {
        negative = field[i] == '-';
        i++;
    }
    if (i == width)
        return false;
    long long v = 0;
    for (; i < width; i++)
    {
        char c = field[i];
        if (c < '0' || c > '7')
            return false;
        v = v * 8 + (c - '0'); // at most 11 digits: no overflow
    }
    value = negative ? -v : v;
    return true;
}

// Parses a 76-character header into its ten numeric fields.
bool
parseHeader(const char *header, long long fields[10])
{
    if (std::memcmp(header, theMagic, 6) != 0)
        return false;
    const char *p = header + 6;
    for (int i = 0; i < 10; i++)
    {
        if (!parseOctalField(p, theFieldWidths[i], fields[i]))
            return false;
        p += theFieldWidths[i];
    }
    return true;
}

// Bodies up to this size are skipped by reading them rather than seeking.
const int theReadThrough = 16384;

bool
seekForward(std::istream &is, long long count)
{
    is.seekg(std::streamoff(count), std::ios_base::cur);
    return !is.fail();
}

// Marks an output stream as failed for a reason of our own (the stream
// itself is fine) so that the stream check reports it with that reason.
int
failOutput(std::ostream &os, int err, const char *label, const char *path)
{
    errno = err;
    os.setstate(std::ios_base::failbit);
    UTcheckOutStream(os, label, path);
    return UT_CPIOPacket::CPIO_STREAM_FAILED;
}

} // namespace

UT_CPIOPacket::UT_CPIOPacket()
    : myName(), myBodyReader(nullptr), myBodyWriter(nullptr),
      myBodyBuffer(nullptr), myBodySize(-1), myHeaderOffset(-1),
      myBodyOffset(-1), myStream(nullptr), myStreamPos(-1)
{
}

UT_CPIOPacket::~UT_CPIOPacket()
{
    freeBody();
    delete myBodyWriter;
}

void
UT_CPIOPacket::freeBody()
{
    delete myBodyReader;
    myBodyReader = nullptr;
    std::free(myBodyBuffer);
    myBodyBuffer = nullptr;
}

int
UT_CPIOPacket::openRead(std::istream &is, UT_String &name)
{
    // The label may be held by name itself, which changes below.
    std::string label(name.buffer() ? name.buffer() : "");
    myName.assign(label.c_str());
    myBodySize = -1;
    myBodyOffset = -1;
    // The header starts where the last body step left this stream, or
    // wherever the stream says it is.
    long long start = (&is == myStream) ? myStreamPos : -1;
    myStream = nullptr;
    myStreamPos = -1;
    if (start < 0)
        start = (long long)is.tellg();

    char header[theHeaderSize + 1];
    is.read(header, theHeaderSize);
    if (!UTcheckInStream(is, theReadLabel, 0, label.c_str()))
        return CPIO_STREAM_FAILED;
    header[theHeaderSize] = '\0';

    long long fields[10];
    // Every name is written with its NUL, so a name size below 1 can only
    // come from a damaged header.
    if (!parseHeader(header, fields) || fields[theNameSizeField] < 1)
    {
        UTaddCommonError(UT_ERR_CPIO_HEADER, label.c_str());
        return CPIO_BAD_HEADER;
    }

    // The name and its NUL; the block gets one more NUL of our own, so a
    // name without its terminator still ends.
    size_t nameSize = size_t(fields[theNameSizeField]);
    char *memberName = UTreadBlock(is, nameSize, 1);
    if (!UTcheckInStream(is, theReadLabel, 0, label.c_str()) || !memberName)
    {
        std::free(memberName);
        return CPIO_STREAM_FAILED;
    }

    myBodyOffset = start < 0 ? -1 : start + theHeaderSize + (long long)nameSize;
    myName.assign(memberName);
    std::free(memberName);

    if (myName == theTrailer)
    {
        long long size = fields[theBodySizeField];
        myBodySize = (size >= 0 && size <= INT_MAX) ? int(size) : 0;
        return CPIO_TRAILER;
    }

    name.assign(myName.buffer());
    long long size = fields[theBodySizeField];
    // The body size is held in an int: a field beyond INT_MAX would wrap to
    // a wrong size, and the body and the next member would be read from the
    // wrong bytes. It is bad contents, like a negative size.
    if (size < 0 || size > INT_MAX)
    {
        UTaddCommonError(UT_ERR_CPIO_CONTENTS, myName.buffer());
        return CPIO_BAD_CONTENTS;
    }
    myBodySize = int(size);
    return CPIO_OK;
}

std::istream *
UT_CPIOPacket::readBody(std::istream &is)
{
    if (myBodySize < 0)
        return nullptr;
    freeBody();
    myBodyBuffer = UTreadBlock(is, size_t(myBodySize), 1);
    // A body cut short gives no stream: a stream over the bytes that did
    // arrive would hand the caller a shorter member as if it were whole.
    if (!myBodyBuffer)
    {
        UTcheckInStream(is, theBodyLabel, 0, myName.buffer());
        return nullptr;
    }
    myBodyReader = new UT_IMemStream(myBodyBuffer, size_t(myBodySize));
    atBodyEnd(is);
    return myBodyReader;
}

int
UT_CPIOPacket::skipBody(std::istream &is)
{
    if (myBodySize < 0)
        return CPIO_STREAM_FAILED;
    is.clear();
    if (myBodySize <= theReadThrough || !seekForward(is, myBodySize))
    {
        // A small body, or a stream that cannot seek (a pipe): read it away.
        is.clear();
        is.ignore(myBodySize);
        if (is.gcount() != myBodySize)
            return CPIO_STREAM_FAILED;
    }
    if (!is.good())
        return CPIO_STREAM_FAILED;
    atBodyEnd(is);
    return CPIO_OK;
}

int
UT_CPIOPacket::seekToEnd(std::istream &is)
{
    if (myBodySize < 0 || myBodyOffset < 0)
        return CPIO_STREAM_FAILED;
    is.clear();
    long long end = myBodyOffset + myBodySize;
    // The packet read the body itself: the stream is at the end already.
    if (&is == myStream && myStreamPos == end)
        return CPIO_OK;
    myStream = nullptr;
    myStreamPos = -1;
    long long here = (long long)is.tellg();
    // A seek makes a file stream drop its buffer: when the reader is at the
    // end already, or a little before it, stay or read forward instead.
    if (here == end)
    {
        atBodyEnd(is);
        return CPIO_OK;
    }
    if (here >= 0 && here < end && end - here <= theReadThrough)
    {
        is.ignore(std::streamsize(end - here));
        if (is.gcount() == end - here)
        {
            atBodyEnd(is);
            return CPIO_OK;
        }
        is.clear();
    }
    is.seekg(std::streamoff(end), std::ios_base::beg);
    if (!is.good())
        return CPIO_STREAM_FAILED;
    atBodyEnd(is);
    return CPIO_OK;
}

void
UT_CPIOPacket::atBodyEnd(const std::istream &is)
{
    if (myBodyOffset < 0 || myBodySize < 0)
        return;
    myStream = &is;
    myStreamPos = myBodyOffset + myBodySize;
}

std::ostream *
UT_CPIOPacket::openWrite()
{
    myName.assign("");
    delete myBodyWriter;
    myBodyWriter = new std::ostringstream(std::ios_base::out |
                                          std::ios_base::binary);
    UTcheckOutStream(*myBodyWriter, theOpenLabel, 0);
    return myBodyWriter;
}

int
UT_CPIOPacket::writeHeader(std::ostream &os, const char *name,
                           long long bodySize, const char *label)
{
    if (!name)
        name = "";
    size_t nameLen = std::strlen(name);
    // Values that do not fit their fields would shift every later field:
    // refuse them rather than write a header nobody can read.
    if ((long long)nameLen + 1 > theMaxNameSize)
        return failOutput(os, ENAMETOOLONG, label, name);
    if (bodySize < 0 || bodySize > INT_MAX)
        return failOutput(os, EFBIG, label, name);

    long long now = (long long)std::time(nullptr);
    if (now < 0)
        now = 0;
    if (now > theMaxOctal11)
        now = theMaxOctal11;

    // Mode 0100666: a regular file that everyone may read and write. The
    // file-type bits matter to standard cpio tools, which refuse to extract
    // a member without them; readers here ignore the mode.
    std::string header(size_t(theHeaderSize) + nameLen + 1, '\0');
    char fixed[theHeaderSize + 1];
    std::snprintf(fixed, sizeof(fixed),
                  "070707%06o%06o%06o%06o%06o%06o%06o%011llo%06o%011llo", 1u,
                  0u, 0100666u, 0u, 0u, 1u, 0u, (unsigned long long)now,
                  unsigned(nameLen + 1), (unsigned long long)bodySize);
    std::memcpy(&header[0], fixed, theHeaderSize);
    std::memcpy(&header[theHeaderSize], name, nameLen);
    os.write(header.data(), std::streamsize(header.size()));
    if (!UTcheckOutStream(os, label, name))
        return CPIO_STREAM_FAILED;
    return CPIO_OK;
}

int
UT_CPIOPacket::closeWrite(std::ostream &os, const char *name)
{
    if (!myBodyWriter)
        return CPIO_NOT_OPEN;
    std::string body = myBodyWriter->str();
    delete myBodyWriter;
    myBodyWriter = nullptr;

    myName.assign(name);
    int result = writeHeader(os, name, (long long)body.size(), theHeaderLabel);
    if (result != CPIO_OK)
        return result;
    myBodySize = int(body.size());
    os.write(body.data(), std::streamsize(body.size()));
    if (!UTcheckOutStream(os, theCloseLabel, name))
        return CPIO_STREAM_FAILED;
    return CPIO_OK;
}

int
UT_CPIOPacket::beginWrite(std::ostream &os, const char *name)
{
    myName.assign(name);
    myBodyOffset = -1;
    myHeaderOffset = (long long)os.tellp();
    // The size is patched in afterwards, so the stream must be seekable;
    // failing now writes nothing, where a header left with body size 0
    // would make readers take the body for the next member.
    if (myHeaderOffset < 0)
        return failOutput(os, ESPIPE, theOpenLabel, name);
    int result = writeHeader(os, name, 0, theHeaderLabel);
    if (result != CPIO_OK)
        return result;
    myBodyOffset = (long long)os.tellp();
    if (myBodyOffset < 0)
        return failOutput(os, ESPIPE, theOpenLabel, name);
    return CPIO_OK;
}

int
UT_CPIOPacket::endWrite(std::ostream &os)
{
    // Without beginWrite there is no header to patch: writing the size at
    // an unknown offset would overwrite other bytes of the stream.
    if (myHeaderOffset < 0 || myBodyOffset < 0)
        return failOutput(os, EINVAL, theCloseLabel, myName.buffer());
    long long here = (long long)os.tellp();
    if (here < 0)
        return failOutput(os, ESPIPE, theCloseLabel, myName.buffer());
    long long size = here - myBodyOffset;
    if (size < 0 || size > INT_MAX)
        return failOutput(os, EFBIG, theCloseLabel, myName.buffer());

    char digits[theBodySizeWidth + 1];
    std::snprintf(digits, sizeof(digits), "%011llo", (unsigned long long)size);
    os.seekp(std::streamoff(myHeaderOffset + theBodySizeOffset),
             std::ios_base::beg);
    os.write(digits, theBodySizeWidth);
    os.seekp(std::streamoff(here), std::ios_base::beg);
    myBodySize = int(size);
    myHeaderOffset = -1;
    myBodyOffset = -1;
    if (!UTcheckOutStream(os, theCloseLabel, myName.buffer()))
        return CPIO_STREAM_FAILED;
    return CPIO_OK;
}

int
UT_CPIOPacket::writeTrailer(std::ostream &os)
{
    int result = beginWrite(os, theTrailer);
    if (result != CPIO_OK)
        return result;
    return endWrite(os);
}
