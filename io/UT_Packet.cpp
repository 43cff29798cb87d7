#include "io/UT_Packet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>

#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "io/UT_IMemStream.h"

namespace {

const char *const theClassNames[] = {
    "OP_Node",       "MAT_TexFunc",  "SOP_Node",     "COP_Node",
    "CH_Expression", "CH_Segment",   "CH_Channel",   "CH_Collection",
    "CH_Manager",    "PRM_Animated", "PRM_Ordinal",  "PRM_String",
    "PRM_ParmList",  "QIXNET_Node",  "CL_Clip",      "CL_Track",
};

const char *const theHeaderLabel = "Binary Packet Header Load";
const char *const theSeekLabel = "Binary Packet Seek To End";
const int theHeaderSize = 8;

void
reportState(const char *operation)
{
    UTprintError("Error. UT_Packet::%s in an invalid state.\n\r",
                 operation);
}

// Puts a failed stream back into a usable state so that it can be moved to
// a known position; a broken (bad) stream stays broken.
void
clearForSeek(std::istream &is)
{
    if (!is.bad())
        is.clear();
}

} // namespace

short
UTgetClassPacketID(const char *className)
{
    if (className)
    {
        const int n = int(sizeof(theClassNames) / sizeof(theClassNames[0]));
        for (int i = 0; i < n; i++)
            if (std::strcmp(className, theClassNames[i]) == 0)
                return short(i + 1);
    }
    UTprintError("UTgetClassPacketID error: %s is not a recognised class "
                 "name\n",
                 className ? className : "");
    return 0;
}

UT_Packet::UT_Packet()
    : myState(IDLE), myLength(0), myStart(0), mySource(nullptr)
{
}

UT_Packet::~UT_Packet()
{
    freeBody();
}

void
UT_Packet::freeBody()
{
    // The stream reads the buffer: it goes first.
    myBodyStream.reset();
    myBody.reset();
}

// Reads the 8-byte header at the current position of is and checks it.
// A length below the header's own size cannot be a packet: following it
// would move the reader backwards (or nowhere) and loop forever, so it fails
// the stream and is reported like any other unreadable header.
int
UT_Packet::readHeader(std::istream &is, short &classId, short &code)
{
    mySource = &is;
    myLength = 0;

    long long pos = (long long)is.tellg();
    int length = 0;
    UTread(is, &length, 1);
    if (pos < 0)
    {
        long long after = (long long)is.tellg();
        pos = after >= 0 ? after - 4 : -1;
    }
    myStart = pos;
    UTread(is, &classId, 1);
    UTread(is, &code, 1);

    if (is && length < theHeaderSize)
        is.setstate(std::ios_base::failbit);
    myLength = length;
    return UTcheckInStream(is, theHeaderLabel, 0);
}

int
UT_Packet::beginRead(std::istream &is, short &classId, short &code)
{
    if (myState != IDLE)
        reportState("beginRead");
    // The packet is entered whatever the header gave: a caller that goes on
    // after a failed header ends it with endRead like any other.
    myState = READING;
    return readHeader(is, classId, code);
}

int
UT_Packet::endRead()
{
    if (myState != READING)
        reportState("endRead");
    myState = IDLE;
    if (!mySource)
        return 0;

    std::istream &is = *mySource;
    long long pos = (long long)is.tellg();
    if (pos < 0)
    {
        // The body reader ran into the end of the stream or failed; the
        // packet's end is still known, so recover and move there.
        clearForSeek(is);
        pos = (long long)is.tellg();
        if (pos < 0)
        {
            is.seekg(-1, std::ios_base::cur);
            pos = (long long)is.tellg();
            if (pos >= 0)
                pos++;
        }
    }
    long long end = myStart + myLength;
    if (pos != end)
    {
        clearForSeek(is);
        is.seekg(std::streamoff(end), std::ios_base::beg);
    }
    return UTcheckInStream(is, theSeekLabel, 0);
}

int
UT_Packet::cancelRead()
{
    if (myState != READING)
    {
        reportState("cancelRead");
        myState = IDLE;
        return mySource && mySource->good() ? 1 : 0;
    }
    myState = IDLE;
    std::istream &is = *mySource;
    clearForSeek(is);
    is.seekg(std::streamoff(myStart), std::ios_base::beg);
    return is.good() ? 1 : 0;
}

std::istream *
UT_Packet::beginBufferedRead(std::istream &is, short &classId, short &code)
{
    if (myState != IDLE)
        reportState("beginRead");
    myState = BUFFERED_READING;
    freeBody();

    if (!readHeader(is, classId, code))
        return nullptr;

    size_t size = size_t(myLength - theHeaderSize);
    myBody.reset(UTreadBlock(is, size, 0));
    if (!UTcheckInStream(is, theHeaderLabel, 0) || !myBody)
    {
        freeBody();
        return nullptr;
    }
    myBodyStream.reset(new UT_IMemStream(myBody.get(), size));
    return myBodyStream.get();
}

int
UT_Packet::endBufferedRead()
{
    freeBody();
    myState = IDLE;
    return 1;
}
