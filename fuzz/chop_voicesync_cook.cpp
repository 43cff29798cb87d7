// A Voice Sync cook over a short random voice and random voiced and
// unvoiced libraries: three text clips made of the input bytes (one rate,
// lengths, channel names with and without trailing numbers, samples of a
// tone under noise) read by File nodes, the operator's settings from the
// bytes too; the whole-clip cook, the debug cook, the set-up and a few
// slices must stay within their arrays and budgets.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "chop/CHOP_VoiceSync.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"

namespace {

// Writes a clip of tracks x length samples taken from the input.
std::string writeClip(FuzzReader &in, const char *tag, float rate, int tracks, int length)
{
    std::ostringstream clip;
    clip.precision(6);
    clip << "{ rate = " << rate << " start = 0 tracklength = " << length
         << " tracks = " << tracks << "\n";
    for (int t = 0; t < tracks; t++) {
        clip << "{ name = " << (char)('a' + in.byte() % 4);
        const int number = in.byte() % 4;
        if (number)
            clip << number;
        clip << " data =";
        const double f = 0.01 + (in.byte() % 64) * 0.004;
        for (int i = 0; i < length; i++)
            clip << " " << (0.4 * std::sin(i * f) + (int8_t)in.byte() / 512.0);
        clip << " }\n";
    }
    clip << "}\n";
    const std::string path =
        "/tmp/kv_fuzz_voicesync_" + std::string(tag) + std::to_string(getpid()) + ".clip";
    std::ofstream out(path);
    out << clip.str();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    static const float rates[] = {8000, 11025, 4000, 2000};
    const float rate = rates[in.byte() % 4];
    const uint8_t flags = in.byte();
    const std::string voicePath =
        writeClip(in, "v", rate, 1 + in.byte() % 2, 1 + (in.take<uint16_t>() % 4000));
    const std::string voicedPath =
        writeClip(in, "a", rate, 1 + in.byte() % 3, 1 + (in.take<uint16_t>() % 2000));
    const std::string unvoicedPath =
        writeClip(in, "u", rate, 1 + in.byte() % 2, 1 + (in.take<uint16_t>() % 1000));
    FuzzSession &s = fuzzWiredSession();
    auto *voice = s.makeChop<CHOP_Node>("file", "voice");
    auto *voiced = s.makeChop<CHOP_Node>("file", "voiced");
    auto *unvoiced = s.makeChop<CHOP_Node>("file", "unvoiced");
    auto *node = s.makeChop<CHOP_VoiceSync>("voicesync", "vs");
    if (voice && voiced && unvoiced && node) {
        voice->setString(UT_String(voicePath.c_str()), "file", 0, 0);
        voiced->setString(UT_String(voicedPath.c_str()), "file", 0, 0);
        unvoiced->setString(UT_String(unvoicedPath.c_str()), "file", 0, 0);
        node->setInput(0, voice);
        if (flags & 1)
            node->setInput(1, voiced);
        if (flags & 2)
            node->setInput(2, unvoiced);
        node->setInt("quality", in.byte() % 3, 0, 0);
        node->setFloat("silencelevel", in.byte() / 255.0f * 0.1f, 0, 0);
        node->setFloat("maxshift", in.byte() / 255.0f, 0, 0);
        node->setInt("vocalrange", 1 + in.byte(), 0, 0);
        node->setInt("vocalrange", 1 + in.byte() * 2, 1, 0);
        node->setInt("noisefilter", 1 + in.byte(), 0, 0);
        node->setFloat("supersamp", 1 + (in.byte() % 31) / 10.0f, 0, 0);
        node->setFloat("rate", 5 + in.byte() % 60, 0, 0);
        node->setFloat("bias", in.byte() / 127.5f - 1, 0, 0);
        node->setInt("convert", (flags >> 2) & 1, 0, 0);
        node->setInt("testpeaks", (flags & 0x18) == 0x18, 0, 0);
        if (flags & 0x20)
            node->setString(UT_String(""), "silencename", 0, 0);
        fuzzCookAt(*s.director, node, {0.0f});
        if (flags & 0x40) {
            node->setInt("timeslice", 1, 0, 0);
            node->setup(0);
            fuzzCookAt(*s.director, node, {0.0f, 0.1f, 0.2f});
        }
    }
    s.clearChannels();
    return 0;
}
