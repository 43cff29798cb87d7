// Reads arbitrary bytes as the text form of a linked list and checks that
// the list read is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "util/UT_LinkList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    UT_LinkList l;
    int n = l.load(is);
    int count = 0;
    for (UT_LinkNode *x = l.head(); x; x = x->next())
        ++count;
    if (count != l.entries() || (n >= 0 && n != count))
        std::abort();
    return 0;
}
