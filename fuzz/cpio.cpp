// Reads arbitrary bytes as a CPIO archive member by member, the way project
// readers do, and writes every member read into a new archive, which must
// read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/UT_CPIOPacket.h"
#include "util/UT_ErrorManager.h"
#include "io/UT_IMemStream.h"
#include "util/UT_String.h"

namespace {

// One archive member as it was read, kept to be written again and compared.
struct Member {
    std::string name;
    std::string body;
};

void readArchive(std::istream &is, uint8_t ctl, std::vector<Member> *out)
{
    // One packet serves all members, so what it keeps from one member is still there when the next
    // is opened.
    UT_CPIOPacket pkt;
    for (int i = 0;; i++)
    {
        UT_String name("fuzz.cpio");
        if (pkt.openRead(is, name) != 0)
            break;
        // Two bits of the control byte per member, starting again every fourth: 0x1B gives modes
        // 3, 2, 1, 0. Mode 3 touches nothing and leaves the whole body to seekToEnd.
        int mode = (ctl >> (2 * (i % 4))) & 3;
        // A caller that collects members gets each body read, whatever the mode says.
        if (mode == 0 || out)
        {
            std::istream *body = pkt.readBody(is);
            if (!body)
                break;
            if (out)
            {
                Member m;
                m.name = name.buffer();
                m.body.assign(std::istreambuf_iterator<char>(*body),
                              std::istreambuf_iterator<char>());
                // The body stream must end exactly where the member's size says, neither short nor
                // running on.
                if (m.body.size() != size_t(pkt.getBodySize()))
                    std::abort();
                // Stored before the seek below, so a member whose seek fails still counts as read.
                out->push_back(m);
            }
        }
        else if (mode == 1)
        {
            if (pkt.skipBody(is) != 0)
                break;
            // The body is already passed here, so the seek below is left out.
            continue;
        }
        else if (mode == 2)
        {
            // Reads behind the packet's back, up to 16 bytes and past the end of a shorter body,
            // so seekToEnd starts from an unexpected position.
            char scratch[16];
            is.read(scratch, sizeof scratch);
        }
        if (pkt.seekToEnd(is) != 0)
            break;
    }
    // The error manager outlives the run; errors left in it would pile up over later inputs.
    UTgetErrorManager()->clearErrors();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t ctl = data[0];
    std::string bytes((const char *)data + 1, size - 1);

    UT_IMemStream mem(bytes.data(), bytes.size());
    readArchive(mem, ctl, nullptr);

    // The same bytes again through a standard stream, this time collecting the members.
    std::istringstream str(bytes);
    std::vector<Member> members;
    readArchive(str, ctl, &members);

    // What was read is written again, both ways, and must read back.
    std::stringstream out;
    UT_CPIOPacket writer;
    for (size_t i = 0; i < members.size(); i++)
    {
        const Member &m = members[i];
        // Odd members are written to a body stream first and named at the close; even ones are
        // named first and their body goes straight to the output.
        if (i & 1)
        {
            std::ostream *body = writer.openWrite();
            body->write(m.body.data(), std::streamsize(m.body.size()));
            if (writer.closeWrite(out, m.name.c_str()) != 0)
                std::abort();
        }
        else
        {
            if (writer.beginWrite(out, m.name.c_str()) != 0)
                std::abort();
            out.write(m.body.data(), std::streamsize(m.body.size()));
            if (writer.endWrite(out) != 0)
                std::abort();
        }
    }
    if (writer.writeTrailer(out) != 0)
        std::abort();
    std::vector<Member> again;
    readArchive(out, 0, &again);
    if (again.size() != members.size())
        std::abort();
    for (size_t i = 0; i < again.size(); i++)
        if (again[i].name != members[i].name ||
            again[i].body != members[i].body)
            std::abort();
    return 0;
}
