// The Phoneme operator's saved phoneme list ("bphoneme"/"phoneme": a
// version, a count, the times and the indices) in, read by a node made for
// it in the run's project, then the node cooked.
#include "chop/CHOP_Phoneme.h"
#include "chop/CHOP_PhonemeText.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession &s = fuzzWiredSession();
    const ChopFuzzEntry entry(data, size);
    if (auto *node = s.makeChop<CHOP_Phoneme>("phoneme", "p")) {
        fuzzLoadEntry(node, entry, "bphoneme", "phoneme");
        for (int i : node->getPhonemes())
            if (i < 0 || i >= CHOP_PHONEME_COUNT)
                __builtin_trap();
        OP_Context ctx(0);
        node->getCookedClip(&ctx);
    }
    s.clearChannels();
    return 0;
}
