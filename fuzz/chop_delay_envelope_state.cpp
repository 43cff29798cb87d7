// A slice-state entry (the slice header, the channel states, the clip) read
// as a Delay's ("slope": four integers and four sample histories per
// channel) and as an Envelope's ("envlp": four floats per channel), each
// node then cooked through two slices over a small input.
#include <string>

#include "chop/CHOP_Delay.h"
#include "chop/CHOP_Envelope.h"
#include "fuzz/FuzzProject.h"

namespace {

template <typename T>
void readAndCook(const char *type, const char *base, const ChopFuzzEntry &entry, CHOP_Node *in)
{
    auto *node = fuzzWiredSession().makeChop<T>(type, base);
    if (!node || !in)
        return;
    node->setInput(0, in);
    node->setInt("units", 1, 0, 0);
    node->setFloat(entry.flags & 2 ? "delay1" : "width", 3, 0, 0);
    fuzzLoadEntry(node, entry, std::string("bts") + base, std::string("ts") + base);
    node->setInt("timeslice", 1, 0, 0);
    fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 0.5f});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("wave", "w");
    if (in)
        in->setFloat("end", 1, 0, 0);
    readAndCook<CHOP_Delay>("delay", "slope", entry, in);
    readAndCook<CHOP_Envelope>("envelope", "envlp", entry, in);
    fuzzWiredSession().clearChannels();
    return 0;
}
