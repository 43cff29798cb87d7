// Segments made in an arena: each keeps storage of its own and is deleted on
// its own, in any order, before or after the arena and its channel are gone.
#include "ch/CH_SegmentArena.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "tests/ch/ChTestFixture.h"

namespace {

class CH_SegmentArenaTest : public ChTestFixture {};

// The order in which a test deletes segments 0..n-1.
std::vector<int> deletionOrder(int kind, int n)
{
    std::vector<int> order;
    switch (kind) {
    case 0: // as made
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        break;
    case 1: // last first
        for (int i = n; i-- > 0;)
            order.push_back(i);
        break;
    default: // every other one, then the rest: blocks empty out of order
        for (int i = 0; i < n; i += 2)
            order.push_back(i);
        for (int i = n % 2 == 0 ? n - 1 : n - 2; i > 0; i -= 2)
            order.push_back(i);
        break;
    }
    return order;
}

// Segments spanning several blocks hold distinct, aligned storage that
// keeps what was written to it while the others are deleted, whatever the
// order and whether the arena is gone first.
TEST_F(CH_SegmentArenaTest, SegmentsKeepTheirStorageUntilEachIsDeleted)
{
    const int n = 3 * (int)CH_SegmentArena::kMaxBlockSlots + 7;
    for (int kind = 0; kind < 3; ++kind) {
        for (bool arenaFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "order " << kind
                                            << (arenaFirst ? ", arena gone first" : ""));
            auto arena = std::make_unique<CH_SegmentArena>();
            std::vector<CH_Segment *> made;
            std::set<const CH_Segment *> distinct;
            for (int i = 0; i < n; ++i) {
                CH_Segment *s = new (*arena) CH_Segment("linear()", nullptr, 1.0f);
                s->setInValue((float)i, 0);
                s->setOutValue((float)-i, 0);
                ASSERT_EQ((uintptr_t)s % alignof(std::max_align_t), 0u);
                distinct.insert(s);
                made.push_back(s);
            }
            EXPECT_EQ(distinct.size(), (size_t)n);
            if (arenaFirst)
                arena.reset();
            const std::vector<int> order = deletionOrder(kind, n);
            ASSERT_EQ(order.size(), (size_t)n);
            std::vector<bool> gone((size_t)n, false);
            for (size_t k = 0; k < order.size(); ++k) {
                // Every segment still alive holds its own values.
                if (k % 97 == 0)
                    for (int i = 0; i < n; ++i)
                        if (!gone[(size_t)i]) {
                            ASSERT_EQ(made[(size_t)i]->getInValue(), (float)i);
                            ASSERT_EQ(made[(size_t)i]->getOutValue(), (float)-i);
                            ASSERT_STREQ(made[(size_t)i]->getExpressionText(), "linear()");
                        }
                delete made[(size_t)order[k]];
                gone[(size_t)order[k]] = true;
            }
        }
    }
}

// A channel holds segments made alone, made in an arena and copied (in
// an arena of their own); one of them leaves the channel and outlives it.
TEST_F(CH_SegmentArenaTest, ChannelsMixSegmentsOfEveryOrigin)
{
    CH_Segment *kept = nullptr;
    {
        CH_Collection collection(manager());
        CH_Channel *a = collection.addChannel("a");
        CH_SegmentArena arena;
        for (int i = 0; i < 10; ++i) {
            CH_Segment *s = i % 3 ? new (arena) CH_Segment("cubic()", a, 1.0f)
                                  : new CH_Segment("linear()", a, 1.0f);
            s->setInValue((float)i, 0);
            a->appendSegment(s);
        }
        CH_Channel *b = collection.addChannel("b");
        b->copyFrom(*a);
        b->appendChannel(*a);
        ASSERT_EQ(b->getNSegments(), 20u);
        EXPECT_EQ(b->getSegment(13)->getInValue(), 3.0f);
        kept = a->getSegment(4);
        a->removeSegment(kept, 0);
        a->destroySegmentIndex(0);
        EXPECT_EQ(a->getNSegments(), 8u);
    }
    EXPECT_EQ(kept->getInValue(), 4.0f);
    EXPECT_STREQ(kept->getExpressionText(), "cubic()");
    kept->setChannel(nullptr);
    delete kept;
}

} // namespace
