// Builds project archives for the loader tests with our own CPIO writer.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "io/UT_CPIOPacket.h"

namespace optest {

inline std::string writeArchive(
    const std::vector<std::pair<std::string, std::string>> &members)
{
    std::ostringstream out;
    for (const auto &m : members) {
        UT_CPIOPacket p;
        std::ostream *body = p.openWrite();
        body->write(m.second.data(), (std::streamsize)m.second.size());
        p.closeWrite(out, m.first.c_str());
    }
    UT_CPIOPacket t;
    t.writeTrailer(out);
    return out.str();
}

// A small project: scripts, a network, a node with flags, parameters and
// channels.
inline std::vector<std::pair<std::string, std::string>> sampleProject()
{
    return {
        {".start", "set -g KVSTART = started\n"},
        {".variables", "set -g KVVAR = 7\n"},
        {"obj.init", "type = subnet\n"},
        {"obj/geo1.init", "type = const\n"},
        {"obj/geo1.def", "comment \"first\"\nposition 2 3\n"
                         "flags = display on render on\nend\n"},
        {"obj/geo1.parm", "{\n    value\t( 4 )\n}\n"},
        {"obj/geo1.chn",
         "{\n    channel tx\n    {\n      segment { length = 1 value = 0 1 "
         "expr = linear() }\n    }\n}\n"},
        {"obj/add1.init", "type = add\n"},
        {"obj/add1.def", "inputs\n{\n0\tgeo1\n}\nend\n"},
        {".application", "set -g KVAPP = 1\n"},
    };
}

} // namespace optest
