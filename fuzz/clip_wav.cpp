// Feeds arbitrary bytes to the wav reader, then decodes the frames and
// imports them into a clip.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "util/UT_ErrorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::istringstream is(bytes);
        std::unique_ptr<CL_AudioFile> file = CLreadAudio(is, CL_AUDIO_WAV);
        if (file)
        {
            std::vector<float> out(size_t(CLgetAudioChannels(file.get())) * 64);
            while (CLreadAudioFrames(file.get(), 0, out.data(), 64) > 0)
            {
            }
        }
    }
    std::istringstream is(bytes);
    UTgetErrorManager()->clearErrors();
    CL_Clip clip;
    clip.setLoadBudget(1 << 20);
    clip.loadAudioStream(is, CL_AUDIO_WAV);
    UTgetErrorManager()->clearErrors();
    return 0;
}
