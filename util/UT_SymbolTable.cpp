#include "util/UT_SymbolTable.h"
#include "util/UT_BucketStats.h"
#include "util/UT_KeyedHash.h"

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The index hash: keyed, since the keys are names outside content chooses
// (texture and movie file names); the buckets keep their own byte-sum rule.
unsigned
indexHash(const char *key)
{
    return UTkeyedStringHash32(key);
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
    e->prev = nullptr;
    e->hash = 0;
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
    : mySize(size > 0 ? size : 512), myBuckets(nullptr), myUnsorted(nullptr),
      myCount(0), myTraversals(0), myIndex(nullptr), myIndexMask(0)
{
    myBuckets = newBuckets(mySize);
    if (!myBuckets) {
        // A table without memory for its buckets still works, slowly.
        mySize = 1;
        myBuckets = newBuckets(1);
    }
    myUnsorted = static_cast<unsigned char *>(std::calloc(size_t(mySize), 1));
}

UT_SymbolTable::~UT_SymbolTable()
{
    freeEntries();
    std::free(myBuckets);
    std::free(myUnsorted);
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
    if (myUnsorted)
        std::memset(myUnsorted, 0, size_t(mySize));
    myCount = 0;
    if (myIndex)
        std::memset(static_cast<void *>(myIndex), 0,
                    (size_t(myIndexMask) + 1) * sizeof(*myIndex));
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
UT_SymbolTable::locate(const char *key) const
{
    int b = bucketOf(key);
    bool sorted = !myUnsorted || !myUnsorted[b];
    for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next) {
        int c = std::strcmp(e->key, key);
        if (c == 0)
            return e;
        // In a sorted bucket the walk ends at the first larger key.
        if (c > 0 && sorted)
            break;
    }
    return nullptr;
}

void
UT_SymbolTable::linkSorted(int bucket, UT_SymbolEntry *e)
{
    sortBucket(bucket);
    UT_SymbolEntry *prev = nullptr;
    UT_SymbolEntry *next = myBuckets[bucket];
    while (next && std::strcmp(next->key, e->key) < 0) {
        prev = next;
        next = next->next;
    }
    e->prev = prev;
    e->next = next;
    if (next)
        next->prev = e;
    if (prev)
        prev->next = e;
    else
        myBuckets[bucket] = e;
}

void
UT_SymbolTable::linkFront(int bucket, UT_SymbolEntry *e)
{
    UT_SymbolEntry *head = myBuckets[bucket];
    e->prev = nullptr;
    e->next = head;
    if (head) {
        head->prev = e;
        if (std::strcmp(e->key, head->key) > 0)
            myUnsorted[bucket] = 1;
    }
    myBuckets[bucket] = e;
}

void
UT_SymbolTable::unlink(int bucket, UT_SymbolEntry *e)
{
    if (e->prev)
        e->prev->next = e->next;
    else
        myBuckets[bucket] = e->next;
    if (e->next)
        e->next->prev = e->prev;
}

namespace {

// Merge sort of a singly linked run by key.
UT_SymbolEntry *
sortRun(UT_SymbolEntry *head, size_t n)
{
    if (n < 2)
        return head;
    UT_SymbolEntry *mid = head;
    for (size_t i = 1; i < n / 2; ++i)
        mid = mid->next;
    UT_SymbolEntry *second = mid->next;
    mid->next = nullptr;
    UT_SymbolEntry *a = sortRun(head, n / 2);
    UT_SymbolEntry *b = sortRun(second, n - n / 2);
    UT_SymbolEntry *out = nullptr;
    UT_SymbolEntry **tail = &out;
    while (a && b) {
        UT_SymbolEntry **from = std::strcmp(a->key, b->key) < 0 ? &a : &b;
        *tail = *from;
        tail = &(*from)->next;
        *from = (*from)->next;
    }
    *tail = a ? a : b;
    return out;
}

} // namespace

void
UT_SymbolTable::sortBucket(int bucket) const
{
    if (!myUnsorted || !myUnsorted[bucket])
        return;
    size_t n = 0;
    for (UT_SymbolEntry *e = myBuckets[bucket]; e; e = e->next)
        ++n;
    UT_SymbolEntry *head = sortRun(myBuckets[bucket], n);
    UT_SymbolEntry *prev = nullptr;
    for (UT_SymbolEntry *e = head; e; e = e->next) {
        e->prev = prev;
        prev = e;
    }
    myBuckets[bucket] = head;
    myUnsorted[bucket] = 0;
}

void
UT_SymbolTable::sortAll() const
{
    for (int b = 0; myUnsorted && b < mySize; ++b)
        sortBucket(b);
}

UT_SymbolEntry *
UT_SymbolTable::lookup(const char *key, unsigned hash) const
{
    if (!myIndex)
        return locate(key);
    for (unsigned i = hash & myIndexMask;; i = (i + 1) & myIndexMask) {
        const IndexSlot &slot = myIndex[i];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && std::strcmp(slot.entry->key, key) == 0)
            return slot.entry;
    }
}

void
UT_SymbolTable::dropIndex()
{
    // Without the index, lookups walk the buckets and rely on their order.
    sortAll();
    std::free(myIndex);
    myIndex = nullptr;
    myIndexMask = 0;
}

int
UT_SymbolTable::indexGrow()
{
    // Kept at most half full, from a few slots: most tables (the channels
    // of one node) hold one or two names, and a program holds thousands
    // of such tables.
    uint64_t size = myIndex ? uint64_t(myIndexMask) + 1 : 0;
    uint64_t want = size ? size : 8;
    while (want < (uint64_t(myCount) + 1) * 2)
        want *= 2;
    if (want == size)
        return 1;
    if (want > (uint64_t(1) << 30))
        return 0;
    IndexSlot *index =
        static_cast<IndexSlot *>(std::calloc(size_t(want), sizeof(IndexSlot)));
    if (!index)
        return 0;
    unsigned mask = unsigned(want - 1);
    if (myIndex) {
        for (uint64_t i = 0; i < size; ++i)
            if (myIndex[i].entry)
                indexPut(index, mask, myIndex[i].entry, myIndex[i].hash);
    } else {
        for (int b = 0; b < mySize; ++b)
            for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next)
                indexPut(index, mask, e, e->hash);
    }
    std::free(myIndex);
    myIndex = index;
    myIndexMask = mask;
    return 1;
}

void
UT_SymbolTable::indexPut(IndexSlot *index, unsigned mask, UT_SymbolEntry *e,
                         unsigned hash)
{
    unsigned i = hash & mask;
    while (index[i].entry)
        i = (i + 1) & mask;
    index[i].entry = e;
    index[i].hash = hash;
}

void
UT_SymbolTable::indexRemove(UT_SymbolEntry *e)
{
    if (!myIndex)
        return;
    unsigned i = e->hash & myIndexMask;
    while (myIndex[i].entry && myIndex[i].entry != e)
        i = (i + 1) & myIndexMask;
    if (!myIndex[i].entry)
        return;
    // Backward-shift deletion: later members of the probe run move into
    // the hole unless their home slot lies cyclically after it.
    myIndex[i].entry = nullptr;
    unsigned j = i;
    for (;;) {
        j = (j + 1) & myIndexMask;
        IndexSlot f = myIndex[j];
        if (!f.entry)
            break;
        unsigned home = f.hash & myIndexMask;
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            myIndex[i] = f;
            myIndex[j].entry = nullptr;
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
    e = newEntry(key);
    if (!e)
        return nullptr;
    e->hash = hash;
    // Room for one more in the index first (a rebuild indexes the entries
    // linked so far).
    if (!indexGrow())
        dropIndex();
    int b = bucketOf(key);
    if (myIndex && myUnsorted && myTraversals == 0)
        linkFront(b, e);
    else
        linkSorted(b, e);
    ++myCount;
    if (myIndex)
        indexPut(myIndex, myIndexMask, e, hash);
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
    unlink(bucketOf(key), e);
    indexRemove(e);
    --myCount;
    std::free(e);
}

int
UT_SymbolTable::traverse(TraverseFn fn, void *data)
{
    if (!fn || !myBuckets)
        return 1;
    ++myTraversals;
    int result = 1;
    for (int b = 0; b < mySize && result; ++b) {
        sortBucket(b);
        UT_SymbolEntry *e = myBuckets[b];
        while (e) {
            // Fetched first: fn may delete the entry it receives.
            UT_SymbolEntry *next = e->next;
            if (!fn(e, e->key, data)) {
                result = 0;
                break;
            }
            e = next;
        }
    }
    --myTraversals;
    return result;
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

    // The largest number that follows the base in a key, kept as its digit
    // run without leading zeros so that no size of number can overflow.
    const char *best = nullptr;
    size_t bestLen = 0;
    for (int b = 0; myBuckets && b < mySize; ++b) {
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next) {
            const char *k = e->key;
            if (std::strncmp(k, name, baseLen) != 0)
                continue;
            const char *d = k + baseLen;
            if (*d < '0' || *d > '9')
                continue;
            while (*d == '0' && d[1] >= '0' && d[1] <= '9')
                ++d;
            size_t n = 0;
            while (d[n] >= '0' && d[n] <= '9')
                ++n;
            if (!best || n > bestLen ||
                (n == bestLen && std::strncmp(d, best, n) > 0)) {
                best = d;
                bestLen = n;
            }
        }
    }

    // One more than that number (1 when there is none).
    size_t digits = best ? bestLen : 1;
    char *out = static_cast<char *>(std::malloc(baseLen + digits + 2));
    if (!out)
        return nullptr;
    std::memcpy(out, name, baseLen);
    char *num = out + baseLen;
    if (!best) {
        std::strcpy(num, "1");
        return out;
    }
    std::memcpy(num, best, bestLen);
    num[bestLen] = '\0';
    size_t i = bestLen;
    while (i > 0 && num[i - 1] == '9')
        num[--i] = '0';
    if (i > 0) {
        ++num[i - 1];
    } else {
        // All nines: one digit more.
        std::memmove(num + 1, num, bestLen + 1);
        num[0] = '1';
    }
    return out;
}

void
UT_SymbolTable::dumpStats(FILE *fp) const
{
    if (!fp)
        return;
    // An empty table keeps the starting shortest length (INT_MAX) and so
    // prints it, with a deviation of -1.
    UT_BucketStats stats;
    stats.size = mySize;
    for (int b = 0; myBuckets && b < mySize; ++b) {
        int len = 0;
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next)
            ++len;
        stats.addBucket(len);
    }
    stats.print(fp);
}

void
UT_SymbolTable::dumpEntries(FILE *fp) const
{
    if (!fp)
        return;
    for (int b = 0; myBuckets && b < mySize; ++b) {
        if (!myBuckets[b])
            continue;
        sortBucket(b);
        std::fprintf(fp, "[%3d]: ", b);
        for (UT_SymbolEntry *e = myBuckets[b]; e; e = e->next)
            std::fprintf(fp, " \"%s\" = 0x%08" PRIXPTR "\n", e->key,
                         reinterpret_cast<uintptr_t>(e->value));
    }
}
