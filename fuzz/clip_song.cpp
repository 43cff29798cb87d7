// A song file's bytes opened by the song device (the decoder reads them
// through the data door) and, when they open, played from its middle onto
// a device that does not exist: open, length and seek must stay clean.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "clip/AU_FileSong.h"
#include "sys/SYS_Env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        SYSsetEnv("KELVO_AUDIO_DEVICE", "kvfuzz_no_such_device");
        return "/tmp/kv_fuzz_song_" + std::to_string(getpid()) + ".ogg";
    }();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    AU_FileSong song;
    if (song.open(path.c_str())) {
        const float ms = song.lengthMs();
        song.playFrom(long(ms / 2));
        song.pause();
    }
    song.close();
    return 0;
}
