// Reads arbitrary bytes as a sequence of tagged binary packets, the way the
// readers of stored objects do: every packet is bracketed by beginRead and
// endRead (or read buffered), and part, all or more of each body is read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "util/UT_ErrorManager.h"
#include "io/UT_IMemStream.h"
#include "io/UT_Packet.h"

namespace {

// A stream that cannot seek, like a pipe.
class PipeBuf : public std::streambuf {
public:
    PipeBuf(const char *data, size_t size)
    {
        char *p = const_cast<char *>(data);
        setg(p, p, p + size);
    }
};

void readPackets(std::istream &is, const uint8_t *ctl, size_t nctl)
{
    UT_Packet pkt;
    short cls, code;
    char scratch[64];
    for (size_t i = 0;; i++)
    {
        uint8_t c = nctl ? ctl[i % nctl] : 0;
        if (c & 0x80)
        {
            std::istream *body = pkt.beginBufferedRead(is, cls, code);
            if (!body)
                break;
            while (body->read(scratch, sizeof scratch))
                ;
            pkt.endBufferedRead();
            continue;
        }
        if (!pkt.beginRead(is, cls, code))
            break;
        if (c & 0x40)
        {
            is.read(scratch, c & 0x3f);
            if (pkt.cancelRead() && (c & 1))
            {
                if (!pkt.beginRead(is, cls, code))
                    break;
            }
            else
                break;
        }
        is.read(scratch, c & 0x3f);
        if (!pkt.endRead())
            break;
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
    }
    UTgetErrorManager()->clearErrors();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first bytes steer the reader; the rest is the packet stream.
    size_t nctl = data[0] % 8;
    if (nctl + 1 > size)
        return 0;
    const uint8_t *ctl = data + 1;
    const char *bytes = (const char *)data + 1 + nctl;
    size_t nbytes = size - 1 - nctl;

    UT_IMemStream mem(bytes, nbytes);
    readPackets(mem, ctl, nctl);

    std::istringstream str(std::string(bytes, nbytes));
    readPackets(str, ctl, nctl);

    PipeBuf buf(bytes, nbytes);
    std::istream pipe(&buf);
    readPackets(pipe, ctl, nctl);
    return 0;
}
