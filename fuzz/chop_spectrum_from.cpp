// The Spectrum operator converting arbitrary channels back from a
// spectrum: the input is a text clip made of the input bytes (rate, start,
// length, up to four channels named with or without the magnitude and
// phase suffixes, arbitrary samples) read by a File node, and the
// operator's segment, units and range come from the bytes too. Its reads
// and writes must stay within the channels and its arrays.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    const uint8_t flags = in.byte();
    const int tracks = 1 + in.byte() % 4;
    const int length = 1 + (int)(in.take<uint16_t>() % 600);
    const float rate = std::fabs(in.number());
    const float start = in.number();
    static const char *const suffixes[] = {"m", "p", "", "mp"};
    std::ostringstream clip;
    clip.precision(9);
    clip << "{ rate = " << (std::isfinite(rate) && rate > 0 ? rate : 30.0f)
         << " start = " << (std::isfinite(start) ? std::fmod(start, 1e6f) : 0.0f)
         << " tracklength = " << length << " tracks = " << tracks << "\n";
    for (int t = 0; t < tracks; t++) {
        clip << "{ name = c" << (int)(in.byte() % 3) << suffixes[in.byte() % 4] << " data =";
        for (int i = 0; i < length; i++) {
            const float v = in.size ? in.number() : (float)i;
            clip << " " << (std::isfinite(v) ? v : 0.0f);
        }
        clip << " }\n";
    }
    clip << "}\n";
    const std::string path = "/tmp/kv_fuzz_spectrum_" + std::to_string(getpid()) + ".clip";
    {
        std::ofstream out(path);
        out << clip.str();
    }
    FuzzSession &session = fuzzWiredSession();
    auto *file = session.makeChop<CHOP_Node>("file", "f");
    auto *spec = session.makeChop<CHOP_Node>("spectrum", "s");
    if (file && spec) {
        file->setString(UT_String(path.c_str()), "file", 0, 0);
        spec->setInput(0, file);
        spec->setInt("convert", 1, 0, 0);
        spec->setInt("segment", flags & 1, 0, 0);
        spec->setInt("relative", (flags >> 1) & 3, 0, 0);
        spec->setInt("units", (flags >> 3) % 3, 0, 0);
        spec->setFloat("start", in.number(), 0, 0);
        spec->setFloat("end", in.number(), 0, 0);
        spec->setString(UT_String(suffixes[(flags >> 5) & 3]), "magsuffix", 0, 0);
        spec->setString(UT_String(suffixes[(flags >> 6) & 3]), "phasesuffix", 0, 0);
        fuzzCookAt(*session.director, spec, {0.0f, 0.75f});
    }
    session.clearChannels();
    std::remove(path.c_str());
    return 0;
}
