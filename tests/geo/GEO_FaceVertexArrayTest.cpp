#include "GeoTestDetail.h"

#include "geo/GEO_VertexList.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The face's array against the pool-block value array it stands in for:
// the same operations give the same records in the same order, slots past
// the count read as zero, the capacity never reads below the inline room,
// and the bits of the state word past the array's own are left alone.
TEST(GEO_FaceVertexArrayTest, MatchesTheValueArrayThroughRandomEdits)
{
    std::vector<std::unique_ptr<GEO_Point>> pts;
    for (int i = 0; i < 64; i++)
        pts.push_back(std::make_unique<GEO_Point>());
    for (unsigned seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        GEO_FaceVertexArray mine;
        const unsigned other = 1u << 30;
        unsigned state = other;
        GEO_VertexArray ref;
        for (int step = 0; step < 400; step++) {
            const unsigned n = ref.count();
            // Sizes wander across the inline room (4) and the 32 records of
            // the largest 16-byte pool grain.
            const unsigned op = unsigned(rng() % 10);
            int a = 0, b = 0;
            if (op < 4) {
                const unsigned at = unsigned(rng() % (n + 3));
                a = mine.insertEmpty(state, at);
                b = ref.insertEmpty(at);
                if (a >= 0) {
                    GEO_Point *p = pts[rng() % pts.size()].get();
                    mine.data(state)[a].setPt(p);
                    ref[unsigned(b)].setPt(p);
                }
            } else if (op < 7 && n) {
                const unsigned at = unsigned(rng() % n);
                a = mine.removeIndex(state, at);
                b = ref.removeIndex(at);
            } else if (op < 9) {
                const unsigned cap = unsigned(rng() % 48);
                a = mine.resize(state, cap);
                b = ref.resize(cap);
            } else {
                const int k = int(rng() % 7) - 3;
                mine.cycle(state, k);
                ref.cycle(k);
            }
            ASSERT_EQ(a, b) << "operation " << op << " at step " << step;
            const unsigned count = GEO_FaceVertexArray::count(state);
            ASSERT_EQ(count, ref.count()) << "step " << step;
            ASSERT_EQ(state & ~GEO_FaceVertexArray::theStateBits, other) << "step " << step;
            ASSERT_GE(mine.capacity(state), count);
            ASSERT_GE(mine.capacity(state), GEO_FaceVertexArray::theInline);
            const GEO_Vertex *v = mine.data(state);
            for (unsigned i = 0; i < count; i++)
                ASSERT_EQ(v[i].getPt(), ref[i].getPt()) << "record " << i << " step " << step;
            for (unsigned i = count; i < mine.capacity(state); i++)
                ASSERT_EQ(v[i].getPt(), nullptr) << "slot " << i << " step " << step;
        }
        mine.release(state);
        ref.resize(0);
    }
}

// A triangle or quad keeps its vertex records inside the face; a fifth
// vertex moves them out into a block, in order, and shrinking the face
// brings them back in.
TEST(GEO_FaceVertexArrayTest, SmallFacesHoldTheirRecordsInside)
{
    TestDetail d;
    for (int i = 0; i < 6; i++)
        d.addPoint(float(i), 0, 0);
    GEO_PrimPoly *f = d.addPoly({0, 1, 2, 3});
    auto inside = [f](unsigned k) {
        const char *r = reinterpret_cast<const char *>(&f->getVertex(k));
        const char *o = reinterpret_cast<const char *>(f);
        return r >= o && r < o + sizeof(*f);
    };
    auto nums = [f] {
        std::vector<int> out;
        for (int k = 0; k < f->getVertexCount(); k++)
            out.push_back(f->getVertex(unsigned(k)).getPt()->getNum());
        return out;
    };
    EXPECT_TRUE(inside(0));
    EXPECT_TRUE(inside(3));
    EXPECT_TRUE(f->isClosed());
    f->insertVertex(d.point(4), 1);
    EXPECT_FALSE(inside(0));
    EXPECT_EQ(nums(), (std::vector<int>{0, 4, 1, 2, 3}));
    f->appendVertex(d.point(5));
    EXPECT_EQ(nums(), (std::vector<int>{0, 4, 1, 2, 3, 5}));
    f->setSize(3);
    EXPECT_TRUE(inside(2));
    EXPECT_EQ(nums(), (std::vector<int>{0, 4, 1}));
    EXPECT_TRUE(f->isClosed());
    f->open();
    EXPECT_FALSE(f->isClosed());
}

} // namespace
