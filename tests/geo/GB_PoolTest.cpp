#include "GeoTestDetail.h"

#include "geo/GB_Pool.h"
#include "util/UT_Budget.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif

namespace {

// Every test starts from a pool with nothing cached by this thread and no
// spare superblocks, and compares the counts against that.
class GB_PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GBpoolTrim();
        myBase = GBpoolStats();
    }
    // The pool holds exactly what it held at the start once this thread's
    // cache has been given back.
    void expectAllReturned()
    {
        GBpoolTrim();
        GB_PoolStats now = GBpoolStats();
        EXPECT_EQ(now.slabs, myBase.slabs);
        EXPECT_EQ(now.liveSlots, myBase.liveSlots);
        EXPECT_EQ(now.spareSupers, 0u);
    }
    GB_PoolStats myBase{};
};

TEST_F(GB_PoolTest, DeletedPointsGiveTheirSlotsToNewPointsWhichStartClean)
{
    TestDetail d;
    const float def[3] = {7.5f, 7.5f, 7.5f};
    int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    GB_PointGroup *marked = d.pointGroups().newGroup("marked", 0);
    GB_PointGroup *doomed = d.pointGroups().newGroup("doomed", 1);
    const int n = 1000;
    for (int i = 0; i < n; i++) {
        GEO_Point *p = d.addPoint(float(i), 2, 3, 0.5f);
        float *c = p->getData().floatAt(cd);
        c[0] = c[1] = c[2] = 99.0f;
        marked->add(p);
        if (i % 2)
            doomed->add(p);
    }
    std::set<const void *> freed;
    for (unsigned i = 0; i < d.numPoints(); i++)
        if (doomed->contains(d.point(i)))
            freed.insert(d.point(i));
    const size_t slabsBefore = GBpoolStats().slabs;
    ASSERT_EQ(d.deletePoints(*doomed, 1), n / 2);
    d.destroyPointGroup(doomed);

    int reused = 0;
    for (int i = 0; i < n / 2; i++) {
        GEO_Point *p = d.appendPoint();
        reused += int(freed.count(p));
        SCOPED_TRACE(i);
        EXPECT_EQ(p->getNum(), n / 2 + i);
        EXPECT_EQ(p->getPos(), UT_Vector4(0, 0, 0, 1));
        EXPECT_FALSE(marked->contains(p));
        const float *c = p->getData().floatAt(cd);
        EXPECT_EQ(c[0], 7.5f);
        EXPECT_EQ(c[2], 7.5f);
    }
    // The freed slots were taken again: the new points, and their value
    // and mask blocks (slots of the points' size too), took no new slab.
    EXPECT_GT(reused, 0);
    EXPECT_LE(GBpoolStats().slabs, slabsBefore);
    // The points that stayed kept their values.
    for (int i = 0; i < n / 2; i++) {
        const GEO_Point *p = d.point(unsigned(i));
        EXPECT_EQ(p->getPos().x(), float(2 * i));
        EXPECT_EQ(p->getData().floatAt(cd)[1], 99.0f);
        EXPECT_TRUE(marked->contains(p));
    }
}

TEST_F(GB_PoolTest, DeletedPrimitivesGiveTheirSlotsToNewOnesWithDefaultVertexValues)
{
    TestDetail d;
    const float uvDef[3] = {0.25f, 0.5f, 0};
    for (int i = 0; i < 8; i++)
        d.addPoint(float(i), 0, 0);
    int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, uvDef, GEO_VERTEX_DICT);
    ASSERT_GE(uv, 0);
    for (int i = 0; i < 200; i++) {
        GEO_PrimPoly *p = d.addPoly({0, 1, 2, 3});
        for (unsigned k = 0; k < 4; k++)
            p->getVertex(k).getData().floatAt(uv)[0] = 42.0f;
    }
    std::set<const void *> freed;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        freed.insert(d.primitive(i));
    GB_PrimitiveGroup *all = d.primitiveGroups().newGroup("all", 1);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        all->add(d.primitive(i));
    d.deletePrimitives(*all, 0);
    d.destroyPrimitiveGroup(all);
    ASSERT_EQ(d.numPrimitives(), 0u);

    int reused = 0;
    for (int i = 0; i < 200; i++) {
        GEO_PrimPoly *p = d.addPoly({4, 5, 6, 7, 4, 5});
        // A polygon too long to keep its vertices inside keeps them in a
        // block of its own size: either may take a freed slot.
        reused += int(freed.count(p)) + int(freed.count(&p->getVertex(0)));
        ASSERT_EQ(p->getVertexCount(), 6);
        for (unsigned k = 0; k < 6; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(p->getVertex(k).getPt(), d.point(4 + k % 4));
            EXPECT_EQ(p->getVertex(k).getData().floatAt(uv)[0], 0.25f);
            EXPECT_EQ(p->getVertex(k).getData().floatAt(uv)[1], 0.5f);
        }
    }
    EXPECT_GT(reused, 100);
}

TEST_F(GB_PoolTest, DestroyingABigDetailReturnsEveryBlock)
{
    {
        TestDetail d;
        const float def[3] = {1, 2, 3};
        d.addAttribute("N", 12, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
        d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_VERTEX_DICT);
        d.pointGroups().newGroup("g", 0);
        makeGrid(d, 300, 300, 0, 0, 4);
        for (int i = 0; i < 20000; i++)
            d.addPoly({i, i + 1, i + 301, i + 300});
        // Long polygons take the largest slots and the general heap.
        for (int i = 0; i < 50; i++) {
            auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
            for (int k = 0; k < 40 * i; k++)
                p->appendVertex(d.point(unsigned(k)));
        }
        d.stashAll();
        makeGrid(d, 200, 200, 0, 0, 4);
        GB_PoolStats full = GBpoolStats();
        EXPECT_GT(full.slabs, myBase.slabs + 64);
    }
    expectAllReturned();
}

// The flags the kernel keeps for the mapping that holds address a
// (/proc/self/smaps: "VmFlags: rd wr ... hg ..."), "" when none holds it.
std::string mappingFlags(uintptr_t a)
{
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        unsigned long lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-' &&
            line.find(':') > line.find(' ')) {
            inside = a >= lo && a < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}

// A detail larger than a superblock lies in superblocks past the first,
// which are asked to be backed by huge pages; the first keeps small ones.
TEST_F(GB_PoolTest, SuperblocksPastTheFirstAskForHugePages)
{
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(thp, modes);
    if (modes.empty() || modes.find("[never]") != std::string::npos)
        GTEST_SKIP() << "the system has no huge pages";
    std::vector<void *> slots;
    const size_t bytes = 64;
    uintptr_t past = 0;
    for (int i = 0; i < (3 << 20) / 8 && !past; i++) {
        void *p = GBpoolAlloc(bytes);
        ASSERT_NE(p, nullptr);
        slots.push_back(p);
        if (reinterpret_cast<uintptr_t>(p) - theGBpoolRangeBase >= (size_t(4) << 20))
            past = reinterpret_cast<uintptr_t>(p);
    }
    ASSERT_NE(past, 0u);
    const std::string later = mappingFlags(past), first = mappingFlags(theGBpoolRangeBase);
    EXPECT_NE(later.find(" hg "), std::string::npos) << later;
    EXPECT_EQ(first.find(" hg "), std::string::npos) << first;
    for (void *p : slots)
        GBpoolFree(p, bytes);
    expectAllReturned();
}

// The geometry's memory counts against the memory budget by whole blocks:
// slots by their 64 KiB slabs, larger blocks one by one; everything a
// detail held is given back with it.
TEST_F(GB_PoolTest, HeldBytesCountSlabsAndLargeBlocks)
{
    const int64_t base = UT_MemoryBudget::getHeld();
    {
        void *big = GBpoolAlloc(100000);
        EXPECT_EQ(UT_MemoryBudget::getHeld() - base, 100000);
        void *values = GBpoolResize(nullptr, 50000);
        EXPECT_GE(UT_MemoryBudget::getHeld() - base, 150000);
        EXPECT_LE(UT_MemoryBudget::getHeld() - base, 150000 + 64);
        // A small block is a slot: at most one new slab.
        values = GBpoolResize(values, 10);
        EXPECT_GE(UT_MemoryBudget::getHeld() - base, 100000);
        EXPECT_LE(UT_MemoryBudget::getHeld() - base, 100000 + 65536);
        GBpoolRelease(values);
        GBpoolFree(big, 100000);
    }
    GBpoolTrim();
    EXPECT_EQ(UT_MemoryBudget::getHeld(), base);
    {
        TestDetail d;
        makeGrid(d, 300, 300, 0, 0, 4);
        const GB_PoolStats full = GBpoolStats();
        // Every slab is counted, and the polygons' vertex blocks besides.
        EXPECT_GE(UT_MemoryBudget::getHeld() - base,
                  int64_t(full.slabs - myBase.slabs) * 65536);
        // Slabs other tests of this process left with free slots may take
        // some of the points without a new slab: at most a slab each.
        EXPECT_GT(UT_MemoryBudget::getHeld() - base,
                  int64_t(300 * 300 * sizeof(GEO_Point)) - int64_t(myBase.slabs) * 65536);
    }
    GBpoolTrim();
    EXPECT_EQ(UT_MemoryBudget::getHeld(), base);
}

// An element whose constructor fails after the pool gave it a slot.
class GB_PoolThrowingElement : public GB_Element {
public:
    explicit GB_PoolThrowingElement(int bad) : GB_Element(4)
    {
        if (bad)
            throw std::runtime_error("constructor failed");
    }
    int isElement3D() const override { return 1; }
    char payload[200] = {};
};

TEST_F(GB_PoolTest, AThrowingConstructorGivesItsSlotBack)
{
    for (int i = 0; i < 1000; i++)
        EXPECT_THROW(new GB_PoolThrowingElement(1), std::runtime_error);
    delete new GB_PoolThrowingElement(0);
    expectAllReturned();
}

TEST_F(GB_PoolTest, ValueBlocksKeepTheirBytesAcrossSizes)
{
    // Sizes on both sides of the slot sizes, of the largest slot and of
    // the header that shares a slot with the values.
    const size_t sizes[] = {1, 12, 16, 17, 100, 496, 497, 512, 4080, 4081, 4096, 10000, 3};
    unsigned char *p = nullptr;
    size_t prev = 0;
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        auto *q = static_cast<unsigned char *>(GBpoolResize(p, n));
        ASSERT_NE(q, nullptr);
        EXPECT_GE(GBpoolCapacity(q), n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
        const size_t kept = prev < n ? prev : n;
        for (size_t i = 0; i < kept; i++)
            ASSERT_EQ(q[i], (unsigned char)(i * 7 + 1)) << i;
        for (size_t i = 0; i < n; i++)
            q[i] = (unsigned char)(i * 7 + 1);
        p = q;
        prev = n;
    }
    EXPECT_EQ(GBpoolResize(p, 0), nullptr);
    // A size no slot nor sane heap block can hold fails and leaves nothing
    // behind.
    EXPECT_EQ(GBpoolResize(nullptr, size_t(1) << 62), nullptr);
    expectAllReturned();
}

// Never used slots reach the thread as a run: handed out one after
// another in address order, each once, and the part of a run not handed
// out goes back with the rest of the thread's cache.
TEST_F(GB_PoolTest, RunsOfNeverUsedSlotsComeInOrderAndGoBackWhole)
{
    for (size_t bytes : {48u, 80u, 200u, 1000u}) {
        SCOPED_TRACE(bytes);
        std::vector<void *> got;
        for (int i = 0; i < 5; i++)
            got.push_back(GBpoolAlloc(bytes));
        for (size_t i = 1; i < got.size(); i++) {
            EXPECT_GT(got[i], got[i - 1]);
            EXPECT_GE(static_cast<char *>(got[i]) - static_cast<char *>(got[i - 1]),
                      std::ptrdiff_t(bytes));
        }
        for (void *p : got)
            GBpoolFree(p, bytes);
        expectAllReturned();
    }
}

// A build scope hands out the never used slots of whole slabs in address
// order and gives back what it did not hand out; a teardown scope gives
// slots back to their slabs by the slab, keeping the count of slots out
// exact whether a slab goes whole or not.
TEST_F(GB_PoolTest, BuildAndTeardownScopesGoBySlab)
{
    const size_t bytes = 48;
    const unsigned perSlab = GBpoolSlotsPerSlab(bytes);
    ASSERT_GT(perSlab, 64u);
    const unsigned n = 2 * perSlab + 7;
    std::vector<void *> got;
    {
        GB_PoolBuildScope build(n + 1000);
        for (unsigned i = 0; i < n; i++)
            got.push_back(GBpoolAlloc(bytes));
    }
    EXPECT_EQ(GBpoolStats().liveSlots, myBase.liveSlots + n);
    // Within a slab every slot follows the last one, one stride on (the
    // slot's bytes, and a poisoned gap under the address sanitizer).
    const std::ptrdiff_t stride = static_cast<char *>(got[1]) - static_cast<char *>(got[0]);
    EXPECT_GE(stride, std::ptrdiff_t(bytes));
    EXPECT_LE(stride, std::ptrdiff_t(2 * bytes + 64));
    unsigned adjacent = 0;
    for (unsigned i = 1; i < n; i++)
        adjacent += static_cast<char *>(got[i]) - static_cast<char *>(got[i - 1]) == stride;
    EXPECT_GE(adjacent, n - 3);
    {
        GB_PoolTeardownScope teardown;
        for (unsigned i = n; i-- > 0;)
            if (i % 10) {
                GBpoolFree(got[i], bytes);
                got[i] = nullptr;
            }
        // Nested scopes give back only at the outermost end.
        GB_PoolTeardownScope inner;
    }
    // A few slots of a slab went to this thread's cache.
    GBpoolTrim();
    EXPECT_EQ(GBpoolStats().liveSlots, myBase.liveSlots + (n + 9) / 10);
    for (void *p : got)
        GBpoolFree(p, bytes);
    expectAllReturned();
}

// Slots freed inside a teardown scope side by side (gathered as a run that
// is not written), in either order, mixed with slots freed out of order,
// or around slots kept, come back to their slabs exactly once: the count
// of slots out is exact, and the slots handed out again are each handed
// out once and never overlap a kept slot, whose bytes stay as written.
TEST_F(GB_PoolTest, SlotsFreedSideBySideGoBackOnceInAnyOrder)
{
    const size_t bytes = 112;
    const unsigned n = 2 * GBpoolSlotsPerSlab(bytes) + 5;
    enum { Down, Up, DownKeepingEveryFifth, UpKeepingTheMiddle, Shuffled, OutwardsFromTheMiddle };
    for (int order = Down; order <= OutwardsFromTheMiddle; order++) {
        SCOPED_TRACE(order);
        std::vector<char *> got;
        {
            GB_PoolBuildScope build(n);
            for (unsigned i = 0; i < n; i++)
                got.push_back(static_cast<char *>(GBpoolAlloc(bytes)));
        }
        std::vector<unsigned> freed;
        for (unsigned i = 0; i < n; i++)
            freed.push_back(i);
        if (order == Down || order == DownKeepingEveryFifth)
            std::reverse(freed.begin(), freed.end());
        if (order == DownKeepingEveryFifth)
            freed.erase(std::remove_if(freed.begin(), freed.end(),
                                       [](unsigned i) { return i % 5 == 0; }),
                        freed.end());
        if (order == UpKeepingTheMiddle)
            freed.erase(freed.begin() + n / 2 - 3, freed.begin() + n / 2 + 3);
        if (order == Shuffled)
            std::shuffle(freed.begin(), freed.end(), std::mt19937(7));
        if (order == OutwardsFromTheMiddle) {
            freed.clear();
            for (unsigned k = 0; k < n; k++)
                freed.push_back(k % 2 ? n / 2 - 1 - k / 2 : n / 2 + k / 2);
        }
        std::set<char *> kept(got.begin(), got.end());
        for (unsigned i : freed)
            kept.erase(got[i]);
        for (char *p : kept)
            std::memset(p, 0x5A, bytes);
        {
            GB_PoolTeardownScope teardown;
            for (unsigned i : freed)
                GBpoolFree(got[i], bytes);
        }
        GBpoolTrim();
        EXPECT_EQ(GBpoolStats().liveSlots, myBase.liveSlots + kept.size());
        std::set<char *> again;
        for (unsigned i = 0; i < n; i++) {
            char *p = static_cast<char *>(GBpoolAlloc(bytes));
            EXPECT_TRUE(again.insert(p).second);
            EXPECT_EQ(kept.count(p), 0u);
            std::memset(p, 0xA5, bytes);
        }
        for (char *p : kept) {
            EXPECT_EQ(p[0], char(0x5A));
            EXPECT_EQ(p[bytes - 1], char(0x5A));
            GBpoolFree(p, bytes);
        }
        for (char *p : again)
            GBpoolFree(p, bytes);
        expectAllReturned();
    }
}

// The blocks of big emptied lists are kept for the next list of about
// their size, within the limits, and given up by a trim.
TEST_F(GB_PoolTest, BigListBlocksAreKeptForTheNextListOfTheirSize)
{
    const unsigned big = theGBkeptListMin;
    UT_PtrArray a;
    ASSERT_TRUE(a.resize(big));
    void **block = a.data();
    // A list with entries or a small block stays as it is.
    UT_PtrArray used, small;
    ASSERT_TRUE(used.resize(big));
    used.append(nullptr);
    ASSERT_TRUE(small.resize(big / 2));
    GBkeepListBlock(used);
    GBkeepListBlock(small);
    EXPECT_EQ(used.capacity(), big);
    EXPECT_EQ(small.capacity(), big / 2);

    GBkeepListBlock(a);
    EXPECT_EQ(a.capacity(), 0u);
    UT_PtrArray b;
    GBreuseListBlock(b, big + 1); // too small a block
    EXPECT_EQ(b.capacity(), 0u);
    GBreuseListBlock(b, big / 2 - 1); // more than twice as large as needed
    EXPECT_EQ(b.capacity(), 0u);
    UT_PtrArray one;
    one.append(nullptr);
    const unsigned own = one.capacity();
    GBreuseListBlock(one, big / 2); // not empty: keeps its own
    EXPECT_EQ(one.capacity(), own);
    GBreuseListBlock(b, big / 2);
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.capacity(), big);
    // Taken once only.
    UT_PtrArray c;
    GBreuseListBlock(c, big);
    EXPECT_EQ(c.capacity(), 0u);

    // Four blocks at most: a fifth as small as the others is refused, a
    // larger one takes the place of the smallest.
    std::vector<UT_PtrArray> lists(6);
    for (unsigned i = 0; i < 5; i++)
        ASSERT_TRUE(lists[i].resize(big + i));
    ASSERT_TRUE(lists[5].resize(big - 1 + big));
    for (unsigned i : {1u, 2u, 3u, 4u, 0u})
        GBkeepListBlock(lists[i]);
    EXPECT_EQ(lists[0].capacity(), big);
    GBkeepListBlock(lists[5]);
    EXPECT_EQ(lists[5].capacity(), 0u);
    UT_PtrArray d;
    GBreuseListBlock(d, big + 1);
    EXPECT_EQ(d.capacity(), big + 2); // the block of list 1 was given up
    d.resize(0);
    GBreuseListBlock(d, big + 1);
    EXPECT_EQ(d.capacity(), big + 3);
    // A trim gives up the rest.
    GBpoolTrim();
    UT_PtrArray e;
    GBreuseListBlock(e, big);
    EXPECT_EQ(e.capacity(), 0u);
}

// A detail destroyed with the program's statics frees its lists after the
// thread's kept blocks are gone: they are freed, not kept, and the program
// ends cleanly.
TEST_F(GB_PoolTest, ListsFreedAfterTheThreadsKeptBlocksAreGoneAreFreed)
{
    EXPECT_EXIT(
        {
            struct Late {
                ~Late()
                {
                    for (int k = 0; k < 3; k++) {
                        UT_PtrArray a;
                        if (a.resize(theGBkeptListMin + unsigned(k)))
                            GBkeepListBlock(a);
                        UT_PtrArray b;
                        GBreuseListBlock(b, theGBkeptListMin);
                    }
                }
            };
            static Late late;
            // Blocks kept now, before the program ends.
            for (int k = 0; k < 4; k++) {
                UT_PtrArray a;
                if (a.resize(theGBkeptListMin + 8u * unsigned(k)))
                    GBkeepListBlock(a);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GB_PoolTest, SlotsFreedOnAnotherThreadComeBackWhenThatThreadEnds)
{
    std::vector<void *> blocks;
    for (int i = 0; i < 20000; i++)
        blocks.push_back(GBpoolAlloc(48));
    EXPECT_GT(GBpoolStats().slabs, myBase.slabs);
    std::thread t([&] {
        for (void *b : blocks)
            GBpoolFree(b, 48);
    });
    t.join();
    blocks.clear();
    // The other thread's cache went back when it ended; this thread gives
    // back what its own refills left over.
    expectAllReturned();

    // And the other way round: taken on a thread that ends, freed here.
    std::thread u([&] {
        for (int i = 0; i < 20000; i++)
            blocks.push_back(GBpoolAlloc(100));
    });
    u.join();
    for (void *b : blocks)
        GBpoolFree(b, 100);
    expectAllReturned();
}

// A slot's reference names it and only it; what is not a slot of the
// pool (a block of the general heap, the stack, a pool slot's inside, a
// block too large for a slot) has none.
TEST_F(GB_PoolTest, ReferencesNameSlotsAndNothingElse)
{
    std::set<uint32_t> refs;
    std::vector<std::pair<void *, size_t>> slots;
    for (size_t bytes : {16u, 48u, 80u, 512u, 4096u})
        for (int i = 0; i < 300; i++) {
            void *p = GBpoolAlloc(bytes);
            ASSERT_NE(p, nullptr);
            slots.emplace_back(p, bytes);
            const uint32_t r = GBpoolRefOf(p);
            ASSERT_NE(r, 0u) << bytes;
            // The holder's bit stays free.
            ASSERT_EQ(r & 0x80000000u, 0u);
            ASSERT_EQ(GBpoolDeref(r), p);
            ASSERT_TRUE(refs.insert(r).second) << "a reference named two slots";
        }
    void *heap = std::malloc(64);
    int onStack = 0;
    void *big = GBpoolAlloc(theGBpoolMaxSlot + 1);
    const struct {
        const char *what;
        const void *p;
    } none[] = {{"null", nullptr},
                {"heap", heap},
                {"stack", &onStack},
                {"inside a slot", static_cast<char *>(slots[0].first) + 8},
                {"larger than a slot", big}};
    for (const auto &c : none) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GBpoolRefOf(c.p), 0u);
    }
    EXPECT_EQ(GBpoolDeref(0), nullptr);
    std::free(heap);
    GBpoolFree(big, theGBpoolMaxSlot + 1);
    for (auto &s : slots)
        GBpoolFree(s.first, s.second);
    expectAllReturned();
}

// A slot's record is clear when its slab has none of that kind, or when
// the record holds only zeros (slabs that other tests of the process keep
// may have records already).
bool sideRecordIsClear(const void *slot, GB_PoolSide side)
{
    const auto *r = static_cast<const unsigned char *>(GBpoolFindSideRecord(slot, side));
    if (!r)
        return true;
    for (size_t k = 0; k < theGBpoolSideBytes[side]; k++)
        if (r[k])
            return false;
    return true;
}

// Each slot of a slab has its own record beside it, clear when first
// made, kept while the slot is in use; the records go with their slab.
TEST_F(GB_PoolTest, SideRecordsAreOnePerSlotAndGoWithTheirSlab)
{
    for (size_t bytes : {32u, 48u, 208u, 1000u}) {
        SCOPED_TRACE(bytes);
        // More slots than one slab holds, so that records of several slabs
        // and slots at both ends of a slab are met.
        const int n = int((size_t(3) << 16) / bytes);
        std::vector<void *> slots;
        for (int i = 0; i < n; i++)
            slots.push_back(GBpoolAlloc(bytes));
        EXPECT_TRUE(sideRecordIsClear(slots[0], GB_SIDE_EXTRAS));
        std::set<void *> seen;
        for (int i = 0; i < n; i++) {
            for (GB_PoolSide side : {GB_SIDE_EXTRAS, GB_SIDE_EXTENSION}) {
                auto *r = static_cast<unsigned char *>(GBpoolSideRecord(slots[size_t(i)], side));
                ASSERT_NE(r, nullptr);
                ASSERT_EQ(GBpoolFindSideRecord(slots[size_t(i)], side), r);
                ASSERT_TRUE(seen.insert(r).second) << "slot " << i << " shares a record";
                for (size_t k = 0; k < theGBpoolSideBytes[side]; k++)
                    ASSERT_EQ(r[k], 0) << "slot " << i;
                std::memset(r, 0xA5, theGBpoolSideBytes[side]);
            }
        }
        // Every record holds what its slot's owner wrote (no two overlap).
        for (void *p : slots)
            for (GB_PoolSide side : {GB_SIDE_EXTRAS, GB_SIDE_EXTENSION}) {
                auto *r = static_cast<unsigned char *>(GBpoolFindSideRecord(p, side));
                for (size_t k = 0; k < theGBpoolSideBytes[side]; k++)
                    ASSERT_EQ(r[k], 0xA5);
                std::memset(r, 0, theGBpoolSideBytes[side]);
            }
        for (void *p : slots)
            GBpoolFree(p, bytes);
        expectAllReturned();
        // A slot handed out again starts with a clear record, or none when
        // its slab was made anew.
        void *again = GBpoolAlloc(bytes);
        EXPECT_TRUE(sideRecordIsClear(again, GB_SIDE_EXTRAS));
        GBpoolFree(again, bytes);
        expectAllReturned();
    }
}

// Group words, values and the extension an element has are its own,
// whether it lies in the pool or not (a point on the stack); a new element
// in a slot given back has none of its predecessor's, and every block
// they held goes back with the element.
TEST_F(GB_PoolTest, ElementsKeepWordsValuesAndExtensionInAndOutOfThePool)
{
    int extension = 0;
    auto fill = [&](GEO_Point &p, float x) {
        p.sizeMask(3, 0);
        p.setBit(2, 1u << 7);
        p.getData().reallocate(12);
        p.getData().floatAt(0)[0] = x;
        p.setExtension(&extension);
    };
    auto check = [&](const GEO_Point &p, float x) {
        EXPECT_TRUE(p.hasBit(2, 1u << 7));
        EXPECT_FALSE(p.hasBit(1, 1u << 7));
        ASSERT_TRUE(p.hasValues());
        EXPECT_EQ(p.getData().floatAt(0)[0], x);
        EXPECT_EQ(p.extension(), &extension);
    };
    {
        GEO_Point onStack;
        std::vector<GEO_Point *> pooled;
        for (int i = 0; i < 100; i++) {
            pooled.push_back(new GEO_Point);
            fill(*pooled.back(), float(i));
        }
        fill(onStack, -1);
        for (int i = 0; i < 100; i++) {
            SCOPED_TRACE(i);
            check(*pooled[size_t(i)], float(i));
        }
        check(onStack, -1);
        // Freeing one element's words leaves the others'.
        pooled[5]->sizeMask(0, 0);
        pooled[5]->freeData();
        pooled[5]->setExtension(nullptr);
        EXPECT_FALSE(pooled[5]->hasBit(2, 1u << 7));
        EXPECT_FALSE(pooled[5]->hasValues());
        EXPECT_EQ(pooled[5]->extension(), nullptr);
        check(*pooled[4], 4);
        check(*pooled[6], 6);
        for (GEO_Point *p : pooled)
            delete p;
        // The slots are taken again, most recently freed first.
        std::vector<GEO_Point *> fresh;
        for (int i = 0; i < 100; i++) {
            fresh.push_back(new GEO_Point(3));
            const GEO_Point &p = *fresh.back();
            EXPECT_FALSE(p.hasBit(2, 1u << 7)) << i;
            EXPECT_FALSE(p.hasValues()) << i;
            EXPECT_EQ(p.extension(), nullptr) << i;
        }
        for (GEO_Point *p : fresh)
            delete p;
    }
    GEO_Point later;
    EXPECT_FALSE(later.hasValues());
    EXPECT_EQ(later.extension(), nullptr);
    expectAllReturned();
}

// An element's group words keep their first bits through every change of
// the word count (one word held in place, more in a block, and back), the
// words past the kept ones start clear, and none are left once freed: in
// the pool and on the stack alike.
TEST_F(GB_PoolTest, GroupWordsKeepTheirBitsAsTheirCountChanges)
{
    struct Step {
        unsigned words;
        unsigned setWord, setBit;  // set after the resize (setBit 0: none)
        std::vector<unsigned> want; // every word after it
    };
    const Step steps[] = {
        {1, 0, 0x5u, {0x5u}},
        {3, 2, 0x80000000u, {0x5u, 0, 0x80000000u}},
        {4, 3, 0x1u, {0x5u, 0, 0x80000000u, 0x1u}},
        {1, 0, 0, {0x5u}},
        {2, 1, 0x2u, {0x5u, 0x2u}},
        {0, 0, 0, {}},
        {2, 0, 0, {0, 0}},
        {1, 0, 0x8u, {0x8u}},
    };
    GEO_Point onStack;
    auto *pooled = new GEO_Point;
    for (GEO_Point *p : {pooled, &onStack}) {
        SCOPED_TRACE(p == pooled ? "pooled" : "on the stack");
        unsigned count = 0;
        for (const Step &st : steps) {
            SCOPED_TRACE(st.words);
            p->sizeMask(st.words, count);
            count = st.words;
            if (st.setBit)
                p->setBit(int(st.setWord), st.setBit);
            for (unsigned w = 0; w < count; w++) {
                EXPECT_EQ(p->mask().word(w), st.want[w]) << w;
                EXPECT_EQ(p->hasBit(int(w), st.want[w] ? st.want[w] : 1u), st.want[w] != 0) << w;
            }
            EXPECT_EQ(p->mask().anySet(count), count && *std::max_element(st.want.begin(), st.want.end()) != 0);
        }
    }
    delete pooled;
    expectAllReturned();
}

// A vertex whose point does not lie in the pool keeps a record of its own
// for it: the face reads the point and the vertex values through any
// edit, and the record goes back with the face.
TEST_F(GB_PoolTest, VerticesOfPointsOutsideThePoolKeepThemAndGiveTheirRecordsBack)
{
    GEO_Point outside[3];
    for (int i = 0; i < 3; i++)
        outside[i].setPos(UT_Vector4(float(i), 0, 0, 1));
    for (bool values : {false, true}) {
        SCOPED_TRACE(values);
        {
            TestDetail d;
            int uv = -1;
            if (values) {
                const float def[3] = {0, 0, 0};
                uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_VERTEX_DICT);
            }
            GEO_Point *inside = d.appendPoint();
            inside->setPos(UT_Vector4(9, 0, 0, 1));
            auto *f = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
            f->appendVertex(&outside[0]);
            f->appendVertex(inside);
            f->appendVertex(&outside[1]);
            f->appendVertex(&outside[2]);
            f->close();
            if (values)
                for (unsigned i = 0; i < 4; i++)
                    f->getVertex(i).getData().floatAt(uv)[0] = float(i) + 0.5f;
            f->reverse();
            f->deleteVertex(2u);
            f->insertVertex(&outside[1], 1);
            // reverse keeps the first vertex: 0 3 2 1, then 0 3 1; then
            // outside[1] is inserted at 1 with default values.
            const GEO_Point *want[] = {&outside[0], &outside[1], &outside[2], inside};
            const float wantUv[] = {0.5f, 0, 3.5f, 1.5f};
            ASSERT_EQ(f->getVertexCount(), 4);
            for (unsigned i = 0; i < 4; i++) {
                SCOPED_TRACE(i);
                EXPECT_EQ(f->getVertex(i).getPt(), want[i]);
                if (values) {
                    const GEO_PrimPoly *cf = f;
                    EXPECT_EQ(cf->getVertex(i).getData().floatAt(uv)[0], wantUv[i]);
                }
            }
            f->shift(1);
            EXPECT_EQ(f->getVertex(0).getPt(), inside);
            d.deletePrimitive(f, 0);
        }
        expectAllReturned();
    }
}

#ifdef POOL_TEST_ASAN
TEST_F(GB_PoolTest, UseOfAFreedPointIsReportedUnderTheSanitizer)
{
    EXPECT_DEATH(
        {
            GEO_Point *p = new GEO_Point;
            delete p;
            p->setPos(UT_Vector4(1, 2, 3, 1));
        },
        // The undefined-behaviour checks may see the poisoned object's
        // type first.
        "use-after-poison|invalid vptr");
    EXPECT_DEATH(
        {
            GB_AttributeData d;
            d.reallocate(12);
            d.data()[12] = 1;
        },
        "use-after-poison");
}
#endif

} // namespace
