#include "UT_SymbolTable.h"

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// FNV-1a over the key's bytes.
unsigned
indexHash(const char *key)
{
    uint32_t h = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key);
         *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

// An entry and its key copy share one block: one allocation, and a lookup
// touches one place in memory per entry.
UT_SymbolEntry *
newEntry(const char *key)
{
    size_t n = std::strlen(key) + 1;
    if (n > SIZE_MAX - sizeof(UT_SymbolEntry))
        return nullptr;
    void *block = std::malloc(sizeof(UT_SymbolEntry) + n);
    if (!block)
        return nullptr;
    UT_SymbolEntry *e = static_cast<UT_SymbolEntry *>(block);
    e->value = nullptr;
    e->key = reinterpret_cast<char *>(e + 1);
    e->next = nullptr;
    std::memcpy(e->key, key, n);
    return e;
}

UT_SymbolEntry **
newBuckets(int size)
{
    return static_cast<UT_SymbolEntry **>(
        std::calloc(size_t(size), sizeof(UT_SymbolEntry *)));
}

} // namespace

UT_SymbolTable::UT_SymbolTable(int size)
    : mySize(size > 0 ? size : 512), myBuckets(nullptr), myCount(0),
      myIndex(nullptr), myIndexMask(0)
{
    myBuckets = newBuckets(mySize);
    if (!myBuckets) {
        // A table without memory for its buckets still works, slowly.
        mySize = 1;
        myBuckets = newBuckets(1);
    }
}

UT_SymbolTable::~UT_SymbolTable()
{
    freeEntries();
    std::free(myBuckets);
    std::free(myIndex);
}

void
UT_SymbolTable::freeEntries()
{
    if (!myBuckets)
        return;
    for (int b = 0; b < mySize; ++b) {
        UT_SymbolEntry *e = myBuckets[b];
        while (e) {
            UT_SymbolEntry *next = e->next;
            std::free(e);
            e = next;
        }
        myBuckets[b] = nullptr;
    }
    myCount = 0;
    if (myIndex)
        std::memset(myIndex, 0, (size_t(myIndexMask) + 1) * sizeof(*myIndex));
}

void
UT_SymbolTable::clear()
{
    freeEntries();
}

int
UT_SymbolTable::bucketOf(const char *key) const
{
    // Sum of the bytes as signed 8-bit values; keys with bytes above 127
    // can make it negative, so the remainder is brought into 0 .. size-1.
    long long sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key);
         *p; ++p)
        sum += static_cast<signed char>(*p);
    long long b = sum % mySize;
    if (b < 0)
        b += mySize;
    return int(b);
}

UT_SymbolEntry *
UT_SymbolTable::locate(const char *key, UT_SymbolEntry ***link) const
{
    UT_SymbolEntry **l = &myBuckets[bucketOf(key)];
    while (*l) {
        int c = std::strcmp((*l)->key, key);
        if (c == 0) {
            *link = l;
            return *l;
        }
        if (c > 0)
            break;
        l = &(*l)->next;
    }
    *link = l;
    return nullptr;
}

UT_SymbolEntry *
UT_SymbolTable::lookup(const char *key, unsigned hash) const
{
    if (!myIndex) {
        UT_SymbolEntry **link;
        return locate(key, &link);
    }
    for (unsigned i = hash & myIndexMask;; i = (i + 1) & myIndexMask) {
        UT_SymbolEntry *e = myIndex[i];
        if (!e)
            return nullptr;
        if (e->hash == hash && std::strcmp(e->key, key) == 0)
            return e;
    }
}

int
UT_SymbolTable::indexGrow()
{
    // Kept at most half full.
    uint64_t want = myIndex ? uint64_t(myIndexMask) + 1 : 64;
    while (want < (uint64_t(myCount) + 1) * 2)
        want *= 2;
    if (myIndex && want == uint64_t(myIndexMask) + 1)
        return 1;
    if (want > (uint64_t(1) << 31))
        return 0;
    UT_SymbolEntry **index = static_cast<UT_SymbolEntry **>(
        std::calloc(size_t(want), sizeof(UT_SymbolEntry *)));
    if (!index)
        return 0;
    std::free(myIndex);
    myIndex = index;
    myIndexMask = unsigned(want - 1);
    for (int b = 0; b < mySize; ++b)
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next)
            indexAdd(e);
    return 1;
}

void
UT_SymbolTable::indexAdd(UT_SymbolEntry *e)
{
    unsigned i = e->hash & myIndexMask;
    while (myIndex[i])
        i = (i + 1) & myIndexMask;
    myIndex[i] = e;
}

void
UT_SymbolTable::indexRemove(UT_SymbolEntry *e)
{
    if (!myIndex)
        return;
    unsigned i = e->hash & myIndexMask;
    while (myIndex[i] && myIndex[i] != e)
        i = (i + 1) & myIndexMask;
    if (!myIndex[i])
        return;
    // Backward-shift deletion: later members of the probe run move into
    // the hole unless their home slot lies cyclically after it.
    myIndex[i] = nullptr;
    unsigned j = i;
    for (;;) {
        j = (j + 1) & myIndexMask;
        UT_SymbolEntry *f = myIndex[j];
        if (!f)
            break;
        unsigned home = f->hash & myIndexMask;
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            myIndex[i] = f;
            myIndex[j] = nullptr;
            i = j;
        }
    }
}

UT_SymbolEntry *
UT_SymbolTable::getSymbolEntry(const char *key)
{
    if (!key || !myBuckets)
        return nullptr;
    unsigned hash = indexHash(key);
    UT_SymbolEntry *e = lookup(key, hash);
    if (e)
        return e;
    if (myCount == INT_MAX)
        return nullptr;
    UT_SymbolEntry **link;
    locate(key, &link);
    e = newEntry(key);
    if (!e)
        return nullptr;
    e->hash = hash;
    // Room for one more in the index first (a rebuild indexes the entries
    // linked so far).
    if (!indexGrow()) {
        // Without memory for the index the buckets serve alone.
        std::free(myIndex);
        myIndex = nullptr;
        myIndexMask = 0;
    }
    e->next = *link;
    *link = e;
    ++myCount;
    if (myIndex)
        indexAdd(e);
    return e;
}

void *
UT_SymbolTable::addSymbol(const char *key, void *value)
{
    UT_SymbolEntry *e = getSymbolEntry(key);
    if (e)
        e->value = value;
    return value;
}

int
UT_SymbolTable::findSymbol(const char *key, void *&value) const
{
    if (!key || !myBuckets)
        return 0;
    UT_SymbolEntry *e = lookup(key, indexHash(key));
    if (!e)
        return 0;
    value = e->value;
    return 1;
}

const char *
UT_SymbolTable::intern(const char *key)
{
    UT_SymbolEntry *e = getSymbolEntry(key);
    return e ? e->key : nullptr;
}

void
UT_SymbolTable::deleteSymbol(const char *key)
{
    if (!key || !myBuckets)
        return;
    UT_SymbolEntry *e = lookup(key, indexHash(key));
    if (!e)
        return;
    UT_SymbolEntry **link = &myBuckets[bucketOf(key)];
    while (*link != e)
        link = &(*link)->next;
    *link = e->next;
    indexRemove(e);
    --myCount;
    std::free(e);
}

int
UT_SymbolTable::traverse(TraverseFn fn, void *data)
{
    if (!fn || !myBuckets)
        return 1;
    for (int b = 0; b < mySize; ++b) {
        UT_SymbolEntry *e = myBuckets[b];
        while (e) {
            // Fetched first: fn may delete the entry it receives.
            UT_SymbolEntry *next = e->next;
            if (!fn(e, e->key, data))
                return 0;
            e = next;
        }
    }
    return 1;
}

int
UT_SymbolTable::isEmpty() const
{
    return myCount == 0;
}

char *
UT_SymbolTable::uniqueName(const char *name) const
{
    if (!name)
        name = "";
    size_t baseLen = std::strlen(name);
    while (baseLen > 0 && name[baseLen - 1] >= '0' && name[baseLen - 1] <= '9')
        --baseLen;

    // The largest number that follows the base in a key; the digits are
    // read up to the first non-digit, saturating instead of overflowing.
    long long largest = 0;
    bool found = false;
    for (int b = 0; myBuckets && b < mySize; ++b) {
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next) {
            const char *k = e->key;
            if (std::strncmp(k, name, baseLen) != 0)
                continue;
            const char *d = k + baseLen;
            if (*d < '0' || *d > '9')
                continue;
            long long v = 0;
            for (; *d >= '0' && *d <= '9'; ++d) {
                v = v * 10 + (*d - '0');
                if (v > LLONG_MAX / 20)
                    v = LLONG_MAX / 20;
            }
            if (!found || v > largest)
                largest = v;
            found = true;
        }
    }
    long long next = found ? largest + 1 : 1;

    char digits[32];
    int nd = std::snprintf(digits, sizeof digits, "%lld", next);
    char *out = static_cast<char *>(std::malloc(baseLen + size_t(nd) + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, name, baseLen);
    std::memcpy(out + baseLen, digits, size_t(nd) + 1);
    return out;
}

void
UT_SymbolTable::dumpStats(FILE *fp) const
{
    if (!fp)
        return;
    int count = 0, used = 0, collisions = 0;
    int shortest = INT_MAX, longest = 0;
    for (int b = 0; myBuckets && b < mySize; ++b) {
        int len = 0;
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next)
            ++len;
        if (!len)
            continue;
        ++used;
        count += len;
        collisions += len - 1;
        if (len < shortest)
            shortest = len;
        if (len > longest)
            longest = len;
    }
    std::fprintf(fp, "Table size: %d\n", mySize);
    std::fprintf(fp, "   Entries: %d\n", count);
    std::fprintf(fp, "  Coverage: %g\n", double(used) / double(mySize));
    std::fprintf(fp, "Collisions: %d\n", collisions);
    // An empty table has no bucket lengths to average.
    std::fprintf(fp, "   Lengths: [%d-%d] avg: %g\n", shortest, longest,
                 used ? double(count) / double(used) : 0.0);
    std::fprintf(fp, " Deviation: %g\n",
                 (double(longest) - double(shortest)) / double(shortest));
}

void
UT_SymbolTable::dumpEntries(FILE *fp) const
{
    if (!fp)
        return;
    for (int b = 0; myBuckets && b < mySize; ++b) {
        if (!myBuckets[b])
            continue;
        std::fprintf(fp, "[%3d]: ", b);
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next)
            std::fprintf(fp, " \"%s\" = 0x%08" PRIXPTR "\n", e->key,
                         reinterpret_cast<uintptr_t>(e->value));
    }
}
