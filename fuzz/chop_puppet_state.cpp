// The Puppet operator's slice states ("bts.pup"/"ts.pup": the slice header,
// the channel states and the clip) and its preferences file, both from
// the input: the file is written where the preferences are looked for and
// read by a new node, then the states are read by it. Bit 0 of the first
// byte picks the binary form. The node is never cooked, so no serial
// device is opened.
#include <fstream>
#include <string>

#include "chop/CHOP_Puppet.h"
#include "fuzz/FuzzProject.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string prefs = [] {
        char buf[512];
        if (SYSmakeScratchDir("kvfuzz-puppet-", buf, sizeof(buf)) != 0)
            return std::string("/nonexistent/kinetra.pref");
        UTsetEnv("HOME", buf);
        const std::string folder = std::string(buf) + "/kelvo";
        SYSmkdir(folder.c_str());
        return folder + "/kinetra.pref";
    }();
    const ChopFuzzEntry entry(data, size);
    {
        std::ofstream out(prefs, std::ios::binary | std::ios::trunc);
        out.write(entry.body.data(), (std::streamsize)entry.body.size());
    }
    auto *node = fuzzWiredSession().makeChop<CHOP_Puppet>("puppet", "n");
    if (node)
        fuzzLoadEntry(node, entry, "bts.pup", "ts.pup");
    fuzzWiredSession().clearChannels();
    return 0;
}
