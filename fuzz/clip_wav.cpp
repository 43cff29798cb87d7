// Feeds arbitrary bytes to the wav reader, then decodes the frames and
// imports them into a clip.
#include "clip_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return clipFuzzAudio(data, size, CL_AUDIO_WAV);
}
