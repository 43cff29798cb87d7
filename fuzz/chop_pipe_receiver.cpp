// The channel pipe's receiver over a fuzzed byte stream: the first byte
// sets the read size, the rest is cut into reads of that many bytes, framed
// into messages and applied to a clip as a Pipe In applies them. The clip
// must stay within the track and sample budgets whatever arrives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chop/CHOP_PipeIn.h"
#include "chop/CHOP_PipeProtocol.h"
#include "clip/CL_Clip.h"
#include "util/UT_PatternList.h"

namespace {

class FuzzReceiver : public CHOP_PipeReceiver {
public:
    CL_Clip clip;
    std::vector<std::string_view> words;
    UT_PatternList list{10};

protected:
    int handleMessage(const char *text, int) override
    {
        CHOPsplitPipeWords(text, words, list);
        const CHOP_PipeAction a = CHOPapplyPipeMessage(clip, words, CHOP_PIPE_SAMPLE_BUDGET);
        if ((long long)clip.getNumTracks() > CHOP_PIPE_MAX_TRACKS ||
            (long long)clip.getNumTracks() * clip.getTrackLength() > CHOP_PIPE_SAMPLE_BUDGET)
            std::abort();
        return a == CHOP_PIPE_DISCONNECT || a == CHOP_PIPE_UNKNOWN;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + (size_t)data[0] * 37;
    FuzzReceiver r;
    CHOPclearPipeClip(r.clip);
    const char *p = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;
    while (left > 0) {
        const size_t n = left < chunk ? left : chunk;
        if (r.feed(p, (int)n) == 2) {
            // A disconnect: the next connection starts from a cleared clip.
            r.resetMessage();
            CHOPclearPipeClip(r.clip);
        }
        p += n;
        left -= n;
    }
    return 0;
}
