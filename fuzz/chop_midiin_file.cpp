// A MIDI In file cook over a fuzzed file and fuzzed parameters: the first
// bytes choose the layout (prefix, note output, velocity, controller type,
// format, normalization, unwrap, ticks, "entire", rate) and an exclusive
// pattern; the rest is the MIDI file, written to a scratch file that the
// node reads and cooks twice.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "chop/CHOP_MidiIn.h"
#include "cmd/CMD_Manager.h"
#include "fuzz/FuzzProject.h"

namespace {

std::string scratchFile()
{
    static const std::string path = "/tmp/fuzz_midiin_" + std::to_string(getpid()) + ".mid";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    const uint8_t *p = data;
    // Pattern text: printable bytes up to the first 0 (at most 60).
    std::string pattern;
    size_t used = 8;
    while (used < size && data[used] && pattern.size() < 60) {
        const char c = (char)data[used++];
        pattern += (c >= 32 && c < 127 && c != '\'' && c != '\\') ? c : ' ';
    }
    if (used < size)
        used++;
    FILE *f = std::fopen(scratchFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + used, 1, size - used, f);
    std::fclose(f);

    FuzzSession &s = fuzzWiredSession();
    CHOP_MidiIn *node = s.makeChop<CHOP_MidiIn>("midiin", "m");
    if (node) {
        const char *rates[] = {"60", "30", "0.5", "0", "120", "1e-7", "7", "1000"};
        std::string cmd = "opparm /ch/ch1/m source file file '" + scratchFile() + "'";
        cmd += std::string(" prefix '") + ((p[0] & 1) ? "ch" : "") + "'";
        cmd += " notemeth " + std::to_string((p[0] >> 1) & 1);
        cmd += " velocity " + std::to_string((p[0] >> 2) % 3);
        cmd += " velname v aftername a pressname pr pitchname pw progname pc";
        cmd += " pulsename pu rampname ra rampstats rp rs barname ba barstats bp bs songpos sp";
        cmd += " controltype " + std::to_string(p[1] % 25);
        cmd += " format " + std::to_string(p[2] & 1);
        cmd += " norm " + std::to_string((p[2] >> 1) & 3);
        cmd += " unwrap " + std::to_string((p[2] >> 3) & 1);
        cmd += " ticks " + std::to_string(p[3] % 70);
        cmd += " entire " + std::to_string(p[4] & 1);
        cmd += " start " + std::to_string((p[4] >> 1) % 8) + " end " + std::to_string(p[5] % 64);
        cmd += std::string(" rate ") + rates[p[6] & 7];
        cmd += " notescope '" + std::to_string(p[7] % 128) + "-127' controlind '0-127'";
        cmd += " channel '1-" + std::to_string(1 + (p[7] >> 4)) + "'";
        cmd += " exname1 ex exmsg1 '" + pattern + "' barmsg '" + pattern + "'";
        std::ostringstream out, err;
        s.director->getCommandManager()->execute(cmd.c_str(), 0, &out, &err, 1);
        for (int cook = 0; cook < 2; cook++) {
            node->opChanged(OP_PARM_CHANGED);
            OP_Context ctx(0);
            node->getCookedClip(&ctx);
        }
    }
    s.clearChannels();
    return 0;
}
