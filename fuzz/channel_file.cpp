// Feeds arbitrary bytes to the channel file reader, in the text form (first
// byte even) or the binary form (first byte odd), into a fresh collection,
// then evaluates what was loaded.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CH_Manager *manager = nullptr;
    if (!manager)
    {
        CHinstall();
        manager = new CH_Manager(1);
        manager->makeCurrent();
    }
    if (size == 0)
        return 0;
    int binary = data[0] & 1;
    std::istringstream is(
        std::string(reinterpret_cast<const char *>(data + 1), size - 1));

    UTgetErrorManager()->clearErrors();
    EXPRerrorNumber = 0;
    {
        CH_Collection collection(manager);
        collection.setName("fuzz");
        collection.load(is, binary, binary ? "fuzz.bchn" : "fuzz.chn");

        UTgetErrorManager()->clearErrors();
        unsigned n = collection.getChannelCount();
        for (unsigned i = 0; i < n && i < 8; i++)
        {
            CH_Channel *channel = collection.getChannelAt(i);
            for (float t = -1.0f; t <= 3.0f; t += 0.5f)
                collection.evalChannel(channel, t);
        }
        collection.findNearestKey(0.5f, 1);
    }
    UTgetErrorManager()->clearErrors();
    EXPRerrorNumber = 0;
    return 0;
}
