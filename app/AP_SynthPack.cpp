/*
 * Turns folders into lists of name and bytes pairs, has such lists written as archives, and joins
 * two archives onto a program's bytes. The lists the folder readers fill are what APwriteArchive
 * takes, and the bytes it returns are what APappendArchives takes. Nothing is kept between calls:
 * results leave through reference arguments, and false means failure.
 */
#include "app/AP_SynthPack.h"

#include "io/UT_CPIOPacket.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "io/VFS_Open.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool packReadFile(const fs::path &p, std::string &out)
{
    return APreadFile(p.string(), out);
}

std::string packBe32(uint32_t v)
{
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

// Needs four bytes from at on. The uint8_t casts matter where char is signed: a byte 0xff would
// otherwise widen to 0xffffffff and spoil the higher bytes.
uint32_t packGetBe32(const std::string &s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) |
           (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

} // namespace

bool APreadSynthFolder(const std::string &folder, AP_Members &out,
                       std::string &why)
{
    out.clear();
    const fs::path base = folder;
    std::string order;
    if (!packReadFile(base / "kvs" / "ORDER", order)) {
        why = "no project member list " + (base / "kvs" / "ORDER").string();
        return false;
    }
    // Members gather in cpio and reach out only after the last one was read, so a failure here
    // leaves out empty.
    std::istringstream names(order);
    std::ostringstream cpio;
    std::string name;
    while (std::getline(names, name)) {
        if (name.empty() || name[0] == '#')
            continue;
        std::string body;
        if (!packReadFile(base / "kvs" / name, body)) {
            why = "missing project member " + name;
            return false;
        }
        UT_CPIOPacket p;
        std::ostream *os = p.openWrite();
        os->write(body.data(), std::streamsize(body.size()));
        p.closeWrite(cpio, name.c_str());
    }
    // The trailer ends the CPIO stream, so it follows the last member.
    UT_CPIOPacket trailer;
    trailer.writeTrailer(cpio);
    out.push_back({"kvs", cpio.str()});
    // The settings the player reads from a synth, each from the file of
    // its name when the folder has one.
    for (const char *member :
         {"panel", "browserpanel", "fspanel", "startscript", "title",
          "author", "version", "email", "website", "logo", "usagefile"}) {
        std::string body;
        // An absent setting is simply left out, while an empty file still gives a member with no
        // bytes.
        if (packReadFile(base / member, body))
            out.push_back({member, body});
    }
    return true;
}

bool APreadResourceFolder(const std::string &folder, AP_Members &out,
                          std::string &why)
{
    out.clear();
    const fs::path base = folder;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::path rel = fs::relative(it->path(), base);
        if (it->is_directory()) {
            // Stops the walk from entering the top-level "synths" only; a deeper folder of that
            // name has another relative path and is packed.
            if (rel == "synths")
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || rel == "CMakeLists.txt" ||
            rel.extension() == ".py")
            continue;
        std::string body;
        if (!packReadFile(it->path(), body)) {
            why = "cannot read " + it->path().string();
            return false;
        }
        out.push_back({rel.generic_string(), body});
    }
    // A listing error also ends the loop, so ec tells a broken walk from a finished one.
    if (ec) {
        why = "cannot list " + folder + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified; sorting makes the same files give the same member order.
    std::sort(out.begin(), out.end());
    return true;
}

bool APwriteArchive(const AP_Members &members, int type,
                    const std::string &scratchFile, std::string &out,
                    const AP_Members &dataMembers)
{
    VFS_Archive archive;
    auto add = [&archive](const AP_Members &list, int kind) {
        // The size check comes before the cast to int, which could not hold a larger size.
        for (const auto &m : list)
            if (m.second.size() > 0x7fffffffu ||
                archive.addEntry(m.first.c_str(), kind, m.second.data(),
                                 int(m.second.size())) != 1)
                return false;
        return true;
    };
    if (!add(members, type) || !add(dataMembers, VFS_TYPE_DATA))
        return false;
    UT_String messages; // progress lines, not wanted
    bool ok = archive.write(scratchFile.c_str(), &messages) == 0 &&
              packReadFile(scratchFile, out);
    // The scratch file goes whether or not writing worked; ec keeps a failed removal from throwing
    // or changing the result.
    std::error_code ec;
    fs::remove(scratchFile, ec);
    return ok;
}

bool APappendArchives(std::string &bytes, const std::string &archive0,
                      const std::string &archive1)
{
    // A program packed before keeps only its own bytes.
    const size_t trailerSize = strlen(VFS_TRAILER);
    if (bytes.size() > trailerSize + 4 &&
        bytes.compare(bytes.size() - trailerSize, trailerSize, VFS_TRAILER) ==
            0) {
        // The four bytes before the trailer hold the list's position. With starts 1000 and 1300
        // and the list at 1500, listEnd is 1508, the loop reads both starts, and the cut falls at
        // the smallest, 1000.
        size_t listEnd = bytes.size() - trailerSize - 4;
        size_t listPos = packGetBe32(bytes, listEnd);
        size_t first = listPos;
        for (size_t at = listPos; at + 4 <= listEnd; at += 4)
            first = std::min<size_t>(first, packGetBe32(bytes, at));
        if (first < bytes.size())
            bytes.resize(first);
    }
    if (bytes.size() + archive0.size() + archive1.size() + 64 > 0x7fffffffu)
        return false;
    // Highest archive first, then their starts (highest first), the list's
    // position and the trailer.
    uint32_t start1 = uint32_t(bytes.size());
    bytes += archive1;
    uint32_t start0 = uint32_t(bytes.size());
    bytes += archive0;
    uint32_t listPos = uint32_t(bytes.size());
    bytes += packBe32(start1) + packBe32(start0) + packBe32(listPos) +
             VFS_TRAILER;
    return true;
}

bool APreadFile(const std::string &path, std::string &out)
{
    std::unique_ptr<std::istream> in = vfsOpenRead(
        path.c_str(), VFS_Purpose::USER_FILE, VFS_Access::trusted());
    if (!in)
        return false;
    std::ostringstream s;
    s << in->rdbuf();
    out = s.str();
    // Asks the input stream, not s: copying an empty file sets the fail bit on s, yet that read
    // succeeded.
    return !in->bad();
}

bool APwriteFile(const std::string &path, const std::string &bytes)
{
    std::unique_ptr<std::ostream> o = vfsOpenWrite(
        path.c_str(), VFS_Purpose::USER_FILE, VFS_Access::trusted());
    if (!o)
        return false;
    o->write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing first lets a failed write of buffered bytes show in the returned state.
    o->flush();
    return bool(*o);
}
