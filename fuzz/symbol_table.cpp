// Drives UT_SymbolTable with operation sequences decoded from the input and
// checks every answer against std::map, and the traversal order against the
// bucket rule.
#include "util/UT_SymbolTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Replays table operations decoded from the input on both the table and a std::map model, and
// aborts at the first disagreement. The first byte sets 1 to 13 buckets; after it, each operation
// byte holds the operation in its low three bits and the key length in its high four, followed by
// the key. Traversal must go by ascending bucket, then by key, and a last sweep looks up every key
// left in the model.
int bucketOf(const std::string &key, int size)
{
    long long sum = 0;
    for (char c : key)
        sum += static_cast<signed char>(c);
    // A sum of signed bytes can be negative, hence the second modulo: -56 with 13 buckets gives
    // -4, then 9.
    return int(((sum % size) + size) % size);
}

int collect(UT_SymbolEntry *, const char *key, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(key);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int buckets = 1 + data[0] % 13;
    UT_SymbolTable t(buckets);
    std::map<std::string, uintptr_t> m;
    size_t pos = 1;
    uintptr_t stamp = 1;
    while (pos < size) {
        uint8_t op = data[pos++];
        size_t len = op >> 4;
        if (len > size - pos)
            len = size - pos;
        std::string key;
        // Zero bytes are dropped because the table takes C strings, which would end there while
        // the model's key went on.
        for (size_t i = 0; i < len; ++i)
            if (data[pos + i])
                key += char(data[pos + i]);
        pos += len;
        void *v = nullptr;
        switch (op & 7) {
        case 0:
        case 1:
            t.addSymbol(key.c_str(), reinterpret_cast<void *>(stamp));
            m[key] = stamp++;
            break;
        case 2:
            t.deleteSymbol(key.c_str());
            m.erase(key);
            break;
        case 3: {
            // The comparison with a bool also requires found to be exactly 0 or 1.
            int found = t.findSymbol(key.c_str(), v);
            auto it = m.find(key);
            if (found != (it != m.end()) ||
                (found && v != reinterpret_cast<void *>(it->second)))
                std::abort();
            break;
        }
        case 4: {
            const char *k = t.intern(key.c_str());
            if (!k || key != k)
                std::abort();
            // emplace leaves an existing value alone, so interning must keep a stored pointer and
            // give a new key a null one.
            m.emplace(key, 0);
            break;
        }
        case 5: {
            std::vector<std::string> keys;
            t.traverse(collect, &keys);
            if (keys.size() != m.size())
                std::abort();
            for (size_t i = 1; i < keys.size(); ++i) {
                int b0 = bucketOf(keys[i - 1], buckets), b1 = bucketOf(keys[i], buckets);
                if (b0 > b1 || (b0 == b1 && std::strcmp(keys[i - 1].c_str(), keys[i].c_str()) >= 0))
                    std::abort();
            }
            break;
        }
        case 6: {
            // The name must not be in the table after the call, and the caller frees it.
            char *name = t.uniqueName(key.c_str());
            if (!name || t.findSymbol(name, v))
                std::abort();
            std::free(name);
            break;
        }
        case 7:
            if (t.entries() != int(m.size()))
                std::abort();
            break;
        }
    }
    for (const auto &kv : m) {
        void *v = nullptr;
        if (!t.findSymbol(kv.first.c_str(), v) ||
            v != reinterpret_cast<void *>(kv.second))
            std::abort();
    }
    return 0;
}
