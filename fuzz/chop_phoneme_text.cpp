// Random bytes through the text-to-phoneme translator with modes from the
// first byte, then the phoneme strings turned into indices.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chop/CHOP_PhonemeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int modes = size ? data[0] : 0;
    CHOP_PhonemeTranslator tr;
    tr.setErrorStream(nullptr);
    tr.setModes(modes & 1, modes & 2, modes & 4);
    if (size)
        tr.setSource(reinterpret_cast<const char *>(data) + 1, size - 1);
    tr.setOutput(1);
    tr.phonTranslate();
    std::vector<int> indices;
    CHOPphonemeIndices(tr.getResult(), indices, nullptr);
    for (int i : indices)
        if (i < 0 || i >= CHOP_PHONEME_COUNT)
            __builtin_trap();
    return 0;
}
