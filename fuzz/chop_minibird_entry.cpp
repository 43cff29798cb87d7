// The Mini Bird operator's preferences file and saved entry, both from the
// input: the file ("MINIB", a version, the calibration's 27 points and the
// rotation reference) is written where the preferences are looked for and
// read by a new node; then the entry ("bminib"/"minib": a version, the
// points and the reference) is read by it, and tracker records (24 bytes
// each) from the input are turned into channels: the hemisphere and turn
// corrections and, when a calibration is in force, the lattice correction
// of the positions; the bytes are also searched for a record's first byte
// as the serial line is. Bit 0 of the first byte picks the binary form.
// The node is never cooked, so no serial device is opened.
#include <fstream>
#include <string>

#include "chop/CHOP_MiniBird.h"
#include "fuzz/FuzzProject.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string prefs = [] {
        char buf[512];
        if (SYSmakeScratchDir("kvfuzz-minibird-", buf, sizeof(buf)) != 0)
            return std::string("/nonexistent/minibird.pref");
        UTsetEnv("HOME", buf);
        const std::string folder = std::string(buf) + "/kelvo";
        SYSmkdir(folder.c_str());
        return folder + "/minibird.pref";
    }();
    const ChopFuzzEntry entry(data, size);
    {
        std::ofstream out(prefs, std::ios::binary | std::ios::trunc);
        out.write(entry.body.data(), (std::streamsize)entry.body.size());
    }
    auto *node = fuzzWiredSession().makeChop<CHOP_MiniBird>("minibird", "n");
    if (node) {
        fuzzLoadEntry(node, entry, "bminib", "minib");
        const std::string &b = entry.body;
        for (size_t at = 0; at + CHOP_BIRD_RECORD <= b.size(); at += CHOP_BIRD_RECORD)
            node->takeRecord(reinterpret_cast<const unsigned char *>(b.data() + at), 0.0f);
    }
    // The same bytes as the line gives them while a record's first byte is
    // looked for: a byte 0xFF stands for a read that yields nothing.
    size_t at = 0;
    unsigned char first = 0;
    while (at < entry.body.size()) {
        CHOPminiBirdSync(
            [&](unsigned char &byte) {
                if (at >= entry.body.size())
                    return -1;
                byte = (unsigned char)entry.body[at++];
                return byte == 0xFF ? 0 : 1;
            },
            [] {}, &first);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
