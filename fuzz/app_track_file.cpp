// A track file in: the first byte picks the road. Even: the rest is written
// to a file and opened as the player opens a track (its synth name read,
// the archive mounted, its "network" member loaded in place of "ch"'s
// "mixer" at the synth's trust). Odd: the rest is the "network" member's
// stream itself, loaded in place the same way. The project is cleared
// after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/AP_Install.h"
#include "app/AP_TrackFile.h"
#include "cmd/CMD_Manager.h"
#include "fuzz/FuzzProject.h"
#include "util/UT_String.h"

namespace {

FuzzSession *theSession = nullptr;
std::ostringstream theSink;
std::string thePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession("player");
    fuzzQuietPlayer(*theSession->director->getCommandManager(), theSink);
    thePath = "/tmp/kv_fuzz_track_" + std::to_string(getpid()) + ".kvt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool stream = data[0] & 1;
    ++data;
    --size;
    AP_TrackFile *track = APgetTrackFile();
    CMD_Manager *cmd = theSession->director->getCommandManager();
    cmd->startFrame();
    if (stream) {
        std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
        track->putNetworkInPlace(in);
    } else {
        FILE *f = fopen(thePath.c_str(), "wb");
        if (!f)
            return 0;
        fwrite(data, 1, size, f);
        fclose(f);
        UT_String name;
        AP_TrackFile::readSynthName(thePath.c_str(), name);
        track->setFileName(thePath.c_str());
        track->load();
    }
    cmd->endSynth();
    theSession->clear();
    theSink.str(std::string());
    return 0;
}
