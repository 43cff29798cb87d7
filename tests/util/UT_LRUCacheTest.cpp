/*
 * Checks the eviction order of UT_LRUCache through a subclass whose release() logs each payload it
 * is given, so the log shows which entries left and in what order. Payloads are small integers
 * cast to pointers and are not dereferenced. Two tests follow fixed sequences; the third compares
 * random operations with a list model after each step. The log must be declared before its cache,
 * because destroying the cache still writes to it.
 */
#include "util/UT_LRUCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

// Records every payload handed back.
class RecordingCache : public UT_LRUCache {
public:
    RecordingCache(int capacity, std::vector<uintptr_t> *log)
        : UT_LRUCache(capacity), myLog(log) {}
    // The flush belongs here because a virtual call made from the base destructor would no longer
    // reach this class's release().
    ~RecordingCache() override { flush(); }
    void release(void *payload) override
    {
        myLog->push_back(reinterpret_cast<uintptr_t>(payload));
    }

private:
    std::vector<uintptr_t> *myLog;
};

typedef std::vector<uintptr_t> V;

} // namespace

TEST(UT_LRUCacheTest, EvictsLeastRecentlyUsed)
{
    V log;
    {
        RecordingCache c(2, &log);
        c.insert("a", P(1));
        c.insert("b", P(2));
        // This find makes "b" the oldest entry, so inserting "c" into the full cache releases 2,
        // not 1.
        EXPECT_EQ(c.find("a"), P(1));
        c.insert("c", P(3));
        EXPECT_EQ(log, (V{2}));
        EXPECT_EQ(c.find("b"), nullptr);
        EXPECT_EQ(c.entries(), 2);
        EXPECT_EQ(c.find("c"), P(3));
        EXPECT_EQ(c.find("a"), P(1));
        log.clear();
    }
    // Destruction releases everything, least recently used first.
    EXPECT_EQ(log, (V{3, 1}));
}

TEST(UT_LRUCacheTest, CapacityZeroFlushAndReplace)
{
    V log;
    RecordingCache none(-4, &log);
    EXPECT_EQ(none.capacity(), 0);
    // With capacity 0 the payload is neither kept nor released, so it stays with the caller.
    none.insert("a", P(1));
    EXPECT_EQ(none.entries(), 0);
    EXPECT_EQ(none.find("a"), nullptr);
    EXPECT_TRUE(log.empty());

    RecordingCache c(3, &log);
    c.insert("a", P(1));
    c.insert("b", P(2));
    c.insert("c", P(3));
    c.find("a");
    c.evictOne();
    EXPECT_EQ(log, (V{2}));
    // A key already held takes the new payload; the old one is released.
    c.insert("c", P(4));
    EXPECT_EQ(log, (V{2, 3}));
    EXPECT_EQ(c.entries(), 2);
    EXPECT_EQ(c.find("c"), P(4));
    // Inserting the payload already held must not release it, since the cache still refers to it.
    c.insert("c", P(4));
    EXPECT_EQ(log, (V{2, 3}));

    log.clear();
    // A flush also drops the capacity to 0, so the later insert of "d" is refused.
    c.flush();
    EXPECT_EQ(log, (V{1, 4}));
    EXPECT_EQ(c.entries(), 0);
    EXPECT_EQ(c.capacity(), 0);
    c.insert("d", P(5));
    EXPECT_EQ(c.entries(), 0);
    c.evictOne();
    EXPECT_EQ(log, (V{1, 4}));
}

// Random finds, inserts and evictions of named keys checked against a list
// kept in use order.
TEST(UT_LRUCacheTest, RandomOperationsMatchModel)
{
    // Twelve keys for five places bring both misses and evictions; the fixed seed makes a failure
    // repeatable.
    std::mt19937 rng(5);
    V log, wantLog;
    RecordingCache c(5, &log);
    std::list<std::pair<std::string, uintptr_t>> model; // front = most recent
    uintptr_t next = 1;
    for (int step = 0; step < 5000; ++step) {
        std::string key = "k" + std::to_string(rng() % 12);
        auto it = std::find_if(model.begin(), model.end(),
                               [&](const auto &e) { return e.first == key; });
        const unsigned op = rng() % 3;
        if (op == 2) {
            // Evicting a key hands its payload back (nothing for one not
            // held) and leaves the others' order as it was.
            c.evict(key.c_str());
            if (it != model.end()) {
                wantLog.push_back(it->second);
                model.erase(it);
            }
        } else if (op == 1) {
            void *p = c.find(key.c_str());
            ASSERT_EQ(p, it == model.end() ? nullptr : P(it->second));
            if (it != model.end())
                model.splice(model.begin(), model, it);
        } else if (it == model.end()) {
            // Only absent keys are inserted; a sixth one pushes out the model's back.
            c.insert(key.c_str(), P(next));
            if (model.size() == 5) {
                wantLog.push_back(model.back().second);
                model.pop_back();
            }
            model.push_front({key, next});
            ++next;
        }
        ASSERT_EQ(c.entries(), int(model.size()));
        ASSERT_EQ(log, wantLog);
    }
}
