// The FifthGlove operator's saved calibration ("bglove"/"glove": a version,
// a count and pairs of extremes) read by a node in the run's project, and
// glove records (nine bytes each) from the rest of the input turned into
// channel values; the same bytes as a line read by the wait for "U" of the
// handshake (a zero byte stands for a read that gives nothing). Bit 0 of
// the first byte picks the binary form. The node is never cooked, so no
// serial device is opened.
#include "chop/CHOP_FifthGlove.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *node = fuzzWiredSession().makeChop<CHOP_FifthGlove>("fglove", "n");
    if (node) {
        fuzzLoadEntry(node, entry, "bglove", "glove");
        const std::string &b = entry.body;
        for (size_t at = 0; at + 9 <= b.size(); at += 9) {
            float raw[CHOP_GLOVE_VALUES], out[7];
            if (!CHOPgloveRecordValues(reinterpret_cast<const unsigned char *>(b.data() + at),
                                       raw))
                continue;
            if (entry.flags & 2)
                node->updateCalibration(raw);
            node->toChannels(raw, 0.0f, out);
        }
        size_t at = 0;
        CHOPgloveWaitForU(
            [&](char &c) {
                if (at >= b.size())
                    return 0;
                c = b[at++];
                return c ? 1 : 0;
            },
            [] {});
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
