// Concave polygons drawn again and again: once the tessellator's buffers
// have grown, recording and cutting a polygon allocates nothing of its own;
// what the GLU tessellator allocates inside is the same as when the
// polygon is handed to GLU directly.
#include "render/RE_VertexSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <GL/glu.h>

#include "tests/support/KvAllocCounter.h"
#include "util/UT_Budget.h"

namespace {

#ifndef CALLBACK
#define CALLBACK
#endif

// A closed star of six arms (twelve vertices, concave), with the first
// vertex repeated at the end.
const int theStarCount = 13;
const float theStar[theStarCount][2] = {
    {10, 0},  {3, 2},    {5, 8},    {0, 4},   {-5, 8}, {-3, 2}, {-10, 0},
    {-3, -2}, {-5, -8},  {0, -4},   {5, -8},  {3, -2}, {10, 0}};

int theDirectCommands = 0;
void CALLBACK directBegin(GLenum) { theDirectCommands++; }
void CALLBACK directVertex(void *) { theDirectCommands++; }
void CALLBACK directEnd() { theDirectCommands++; }

// The star through GLU alone, in the order the tessellator hands it on:
// the first vertex equals the last and is left out.
void directStar(GLUtesselator *t, GLdouble (*coords)[3])
{
    gluBeginPolygon(t);
    for (int i = 1; i < theStarCount; i++)
        gluTessVertex(t, coords[i], coords[i]);
    gluEndPolygon(t);
}

void recordStar(RE_Tessellator *tess)
{
    tess->reset();
    for (const auto &p : theStar)
        tess->addPosition(p[0], p[1], 0);
}

TEST(RE_TessellatorAllocTest, WarmConcavePolygonAllocatesOnlyWhatGluDoes)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    typedef void(CALLBACK * TessFn)();
    GLUtesselator *direct = gluNewTess();
    ASSERT_NE(direct, nullptr);
    gluTessCallback(direct, GLU_TESS_BEGIN, reinterpret_cast<TessFn>(directBegin));
    gluTessCallback(direct, GLU_TESS_VERTEX, reinterpret_cast<TessFn>(directVertex));
    gluTessCallback(direct, GLU_TESS_END, reinterpret_cast<TessFn>(directEnd));
    GLdouble coords[theStarCount][3];
    for (int i = 0; i < theStarCount; i++) {
        coords[i][0] = theStar[i][0];
        coords[i][1] = theStar[i][1];
        coords[i][2] = 0;
    }
    RE_Tessellator *tess = REgetTessellator();
    // Warm both: the buffers grow on the first polygons.
    for (int run = 0; run < 3; run++) {
        directStar(direct, coords);
        recordStar(tess);
        ASSERT_EQ(tess->drawPolygon(), theStarCount - 1);
    }
    long viaGlu = 0, viaTessellator = 0;
    for (int run = 0; run < 5; run++) {
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        directStar(direct, coords);
        kvtest::allocationCounting = false;
        viaGlu += kvtest::allocationCount;

        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        recordStar(tess);
        tess->drawPolygon();
        kvtest::allocationCounting = false;
        viaTessellator += kvtest::allocationCount;
    }
    gluDeleteTess(direct);
    // GLU cut the star into primitives of its own.
    EXPECT_GT(tess->getCommandCount(), 12);
    EXPECT_GT(theDirectCommands, 0);
    EXPECT_EQ(viaTessellator, viaGlu);
}

// Combs of more and more teeth: GLU cuts each into hundreds of commands,
// and the command list doubles as it grows (a fixed step copied a long
// polygon's list once per step, a cost quadratic in its length), starting
// at 128 commands and never holding more than twice what the largest
// polygon needed.
TEST(RE_TessellatorAllocTest, CommandListDoublesAsItGrows)
{
    RE_Tessellator *tess = REgetTessellator();
    int most = 0;
    for (int teeth = 20; teeth <= 2000; teeth = teeth * 3 / 2) {
        SCOPED_TRACE(testing::Message() << teeth << " teeth");
        tess->reset();
        for (int i = 0; i < teeth; i++) {
            tess->addPosition(float(i * 4), 0, 0);
            tess->addPosition(float(i * 4 + 2), 10, 0);
        }
        tess->addPosition(float(teeth * 4), 0, 0);
        tess->addPosition(float(teeth * 4), -5, 0);
        tess->addPosition(0, -5, 0);
        ASSERT_EQ(tess->getVertexCount(), 2 * teeth + 3);
        EXPECT_EQ(tess->drawPolygon(), 2 * teeth + 3);
        most = std::max(most, tess->getCommandCount());
        const int capacity = tess->getCommandCapacity();
        // 128 times a power of two.
        EXPECT_EQ(capacity % 128, 0);
        EXPECT_EQ((capacity / 128) & (capacity / 128 - 1), 0) << capacity;
        EXPECT_GE(capacity, most);
        EXPECT_LT(capacity, std::max(128, 2 * most))
            << most << " commands at most, room for " << capacity;
    }
    EXPECT_GT(most, 20 * 128);
}

// A first long polygon grows both buffers in a number of steps that rises
// with the logarithm of its length, and what they hold is counted against
// the memory budget until the tessellator goes.
TEST(RE_TessellatorAllocTest, LongPolygonGrowsInFewStepsCountedByTheBudget)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    const int64_t before = UT_MemoryBudget::getHeld();
    const int n = 100000;
    {
        RE_Tessellator tess;
        const int64_t start = UT_MemoryBudget::getHeld();
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        for (int i = 0; i < n; i++)
            tess.addPosition(float(i), float(i & 1), 0);
        for (int i = 0; i < n; i++)
            tess.addCommand(1, i);
        kvtest::allocationCounting = false;
        EXPECT_EQ(tess.getVertexCount(), n);
        EXPECT_EQ(tess.getCommandCount(), n);
        // 128 doubled ten times holds 131072: ten steps for each buffer.
        EXPECT_LE(kvtest::allocationCount, 2 * 11) << kvtest::allocationCount;
        const int64_t grown = UT_MemoryBudget::getHeld() - start;
        EXPECT_GE(grown, int64_t(n) * int64_t(sizeof(RE_TessVertex) + sizeof(RE_TessCommand)));
        EXPECT_LE(grown, 2 * int64_t(n + 1) * int64_t(sizeof(RE_TessVertex) + sizeof(RE_TessCommand)));
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
}

} // namespace
