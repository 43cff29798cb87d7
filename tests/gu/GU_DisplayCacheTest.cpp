/*
 * Checks how GU_DisplayCache folds successive recorded changes into its flags, translation and
 * transform. Changes of one kind combine, while mixed kinds make the cache invalid, and it stays
 * so.
 */
#include "gu/cache/GU_DisplayCache.h"

#include <gtest/gtest.h>

namespace {

// A cache made clean, so that the recording rules can be seen.
class CleanCache : public GU_DisplayCache {
public:
    // A new cache starts invalid, which would hide every later record, so the flags are cleared
    // after the base constructor has run.
    CleanCache() { myFlags = 0; }
    int pendingApplied = 0;
    void applyPending() override
    {
        if (myFlags & GU_CACHE_APPLY)
            pendingApplied++;
        GU_DisplayCache::applyPending();
    }
};

} // namespace

TEST(GU_DisplayCacheTest, ChangesFoldWhenOfOneKindElseInvalidate)
{
    UT_Matrix4 m;
    m.identity();
    m(3, 0) = 2;
    enum { T, X, P };
    struct Case {
        const char *name;
        std::vector<int> ops;
        unsigned flags;
    } cases[] = {
        {"translations", {T, T}, GU_CACHE_TRANSLATE},
        {"transforms", {X, X}, GU_CACHE_XFORM},
        {"point changes", {P, P}, GU_CACHE_POINTS},
        {"translate then transform", {T, X}, GU_CACHE_INVALID},
        {"transform then translate", {X, T}, GU_CACHE_INVALID},
        {"points then translate", {P, T}, GU_CACHE_INVALID},
        {"translate then points", {T, P}, GU_CACHE_INVALID},
        {"invalid stays invalid", {T, X, T, P}, GU_CACHE_INVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CleanCache cache;
        for (int op : c.ops) {
            if (op == T)
                cache.recordTranslate(UT_Vector3(1, 2, 3));
            else if (op == X)
                cache.recordTransform(m, 0);
            else
                cache.markPointsChanged();
        }
        // The whole word is compared, so a stray extra bit fails too.
        EXPECT_EQ(cache.flags(), c.flags);
    }
    CleanCache t;
    t.recordTranslate(UT_Vector3(1, 2, 3));
    t.recordTranslate(UT_Vector3(1, 0, -3));
    // The offsets add up: 1 + 1 = 2 in x and 3 - 3 = 0 in z.
    EXPECT_FLOAT_EQ(t.getTranslate().x(), 2);
    EXPECT_FLOAT_EQ(t.getTranslate().z(), 0);

    // A pending transform is applied by the next change of points.
    CleanCache x;
    x.recordTransform(m, 1);
    // The second argument 1 adds the apply bit; the cases above pass 0 and get the transform bit
    // alone.
    EXPECT_EQ(x.flags(), unsigned(GU_CACHE_XFORM | GU_CACHE_APPLY));
    x.recordTransform(m, 1);
    // Folding both would give 2 + 2 = 4; 2 means the second record started afresh.
    EXPECT_FLOAT_EQ(x.getTransform()(3, 0), 2);
    x.resetTransform();
    EXPECT_FLOAT_EQ(x.getTransform()(3, 0), 0);
    EXPECT_FLOAT_EQ(x.getTransform()(1, 1), 1);
}

TEST(GU_DisplayCacheTest, NewCacheIsInvalidAndMarkDirtyKeepsHighBits)
{
    GU_DisplayCache c;
    EXPECT_EQ(c.flags(), 1u);
    EXPECT_FALSE(c.isValid());
    // 0x3e has bits 1 to 5 set: bit 5 is kept, bits 1 to 4 are cleared and bit 0 is set, giving
    // 0x21.
    EXPECT_EQ(GUdirtyCacheState(0x3eu), 0x21u);
}
