// Treats arbitrary bytes as the machine's shared segment table (which any
// process of the user can write) and prunes it: the routine must stay
// inside the table, leave a terminated table, and report each key whose
// last record went exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "util/UT_SharedMem.h"

namespace {

int
isGone(int32_t pid, void *)
{
    return (pid & 3) == 1;
}

void
keyGone(int32_t key, void *data)
{
    std::multiset<int32_t> &keys = *static_cast<std::multiset<int32_t> *>(data);
    keys.insert(key);
}

int32_t
word(const unsigned char *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte chooses how much of the table the routine may see.
    int tableSize = UT_SHM_LOCK_OFFSET;
    if (size > 0 && (data[0] & 1))
        tableSize = static_cast<int>(size);
    if (tableSize > UT_SHM_LOCK_OFFSET)
        tableSize = UT_SHM_LOCK_OFFSET;
    // Exactly tableSize bytes, so that a stray write is caught.
    std::vector<unsigned char> table(static_cast<size_t>(tableSize), 0);
    memcpy(table.data(), data,
           size < table.size() ? size : table.size());
    std::multiset<int32_t> gone;
    int left = UTshmPruneTable(table.empty() ? nullptr : table.data(),
                               tableSize, isGone, keyGone, &gone);
    if (left < 0 || left > UT_SHM_MAX_RECORDS)
        abort();
    if (left > 0 || tableSize >= UT_SHM_RECORD_SIZE)
    {
        // The records left are all live and the table is terminated.
        for (int i = 0; i < left; i++)
        {
            const unsigned char *r = table.data() + i * UT_SHM_RECORD_SIZE;
            if (word(r + 36) == 0 || isGone(word(r + 48), nullptr))
                abort();
            if (gone.count(word(r + 32)))
                abort();
        }
        if ((left + 1) * UT_SHM_RECORD_SIZE <= tableSize &&
            word(table.data() + left * UT_SHM_RECORD_SIZE + 36) != 0)
            abort();
    }
    for (int32_t k : gone)
        if (gone.count(k) != 1)
            abort();
    return 0;
}
