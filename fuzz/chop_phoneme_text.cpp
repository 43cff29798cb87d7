// Random bytes through the text-to-phoneme translator with modes from the
// first byte, then the phoneme strings turned into indices; and the same
// bytes translated straight into indices under a limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chop/CHOP_PhonemeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int modes = size ? data[0] : 0;
    auto prepare = [&](CHOP_PhonemeTranslator &tr) {
        tr.setErrorStream(nullptr);
        tr.setModes(modes & 1, modes & 2, modes & 4);
        if (size)
            tr.setSource(reinterpret_cast<const char *>(data) + 1, size - 1);
        tr.setOutput(1);
    };
    CHOP_PhonemeTranslator tr;
    prepare(tr);
    tr.phonTranslate();
    std::vector<int> indices;
    CHOPphonemeIndices(tr.getResult(), indices, nullptr);
    for (int i : indices)
        if (i < 0 || i >= CHOP_PHONEME_COUNT)
            __builtin_trap();
    // A limit from the second byte: the same indices when they fit, none
    // past the limit when they do not.
    const size_t limit = size > 1 ? size_t(data[1]) * 4 : 0;
    CHOP_PhonemeTranslator sunk;
    prepare(sunk);
    std::vector<int> direct;
    sunk.setIndexSink(&direct, limit);
    sunk.phonTranslate();
    if (direct.size() > limit || direct.capacity() > limit ||
        !sunk.getResult().empty() || sunk.overflowed() != (indices.size() > limit))
        __builtin_trap();
    if (!sunk.overflowed() && direct != indices)
        __builtin_trap();
    return 0;
}
