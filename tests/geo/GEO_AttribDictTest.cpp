// The detail's own attribute dictionary keeps its one value block in step
// with its layout: new attributes take their defaults at the end, a grown
// attribute moves the bytes behind it, a removed one closes its gap.
// Expected blocks are worked by hand from the layout rules.
#include "geo/GEO_AttribDict.h"

#include "geo/GEO_Face.h"
#include "tests/geo/GeoTestDetail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

int intAt(const GEO_DetailAttribDict &d, int off)
{
    int v;
    std::memcpy(&v, d.getData().data() + off, 4);
    return v;
}

float floatAt(const GEO_DetailAttribDict &d, int off)
{
    float v;
    std::memcpy(&v, d.getData().data() + off, 4);
    return v;
}

TEST(GEO_AttribDictTest, DetailBlockFollowsAddGrowAndDestroy)
{
    GEO_DetailAttribDict d;
    const int seven = 7, five = 5;
    // Offsets are the sums of the sizes before; the values are the given
    // defaults (a char of 6 bytes takes 8, the last two repeating its
    // first bytes; an index takes the given default, not -1), or zeros.
    EXPECT_EQ(d.addAttribute("a", 4, GB_ATTRIB_INT, &seven), 0);
    EXPECT_EQ(d.addAttribute("c", 6, GB_ATTRIB_CHAR, "abcde"), 4);
    EXPECT_EQ(d.addAttribute("m", 4, GB_ATTRIB_INDEX, &five), 12);
    EXPECT_EQ(d.addAttribute("z", 8, GB_ATTRIB_FLOAT, nullptr), 16);
    EXPECT_EQ(d.addAttribute("v", 12, GB_ATTRIB_VECTOR, nullptr), 24);
    EXPECT_EQ(d.getDataSize(), 36);
    EXPECT_EQ(d.getAllocSize(), 36);
    EXPECT_EQ(intAt(d, 0), 7);
    EXPECT_EQ(std::memcmp(d.getData().data() + 4, "abcde\0ab", 8), 0);
    EXPECT_EQ(intAt(d, 12), 5);
    EXPECT_EQ(floatAt(d, 16), 0.0f);
    EXPECT_EQ(floatAt(d, 20), 0.0f);
    // An existing attribute answers its offset and adds nothing.
    EXPECT_EQ(d.addAttribute("m", 4, GB_ATTRIB_INDEX, &seven), 12);
    EXPECT_EQ(d.getDataSize(), 36);

    const float z[2] = {1.5f, 2.5f}, v[3] = {1, 2, 3};
    std::memcpy(d.getData().data() + 16, z, 8);
    std::memcpy(d.getData().data() + 24, v, 12);

    struct Ask {
        const char *name;
        int size, type, extra, want;
    } asks[] = {
        {"a", 4, GB_ATTRIB_INT, 0, 0},          // no growth: the offset
        {"v", 12, GB_ATTRIB_VECTOR, 0, 24},     // also of a vector
        {"q", 4, GB_ATTRIB_INT, 0, -1},         // no such attribute
        {"q", 4, GB_ATTRIB_INT, 4, -1},
        {"v", 12, GB_ATTRIB_VECTOR, 4, -1},     // vectors do not grow
    };
    for (const Ask &k : asks) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(d.growAttribute(k.name, k.size, k.type, k.extra), k.want);
        EXPECT_EQ(d.getDataSize(), 36);
    }

    // "a" grows by 3 (4 after rounding): its new bytes repeat its default,
    // everything behind it moves up by 4.
    EXPECT_EQ(d.growAttribute("a", 4, GB_ATTRIB_INT, 3), 0);
    EXPECT_EQ(d.getDataSize(), 40);
    EXPECT_EQ(d.getOffset("a", 8, GB_ATTRIB_INT), 0);
    EXPECT_EQ(intAt(d, 0), 7);
    EXPECT_EQ(intAt(d, 4), 7);
    EXPECT_EQ(std::memcmp(d.getData().data() + 8, "abcde\0ab", 8), 0);
    EXPECT_EQ(intAt(d, 16), 5);
    EXPECT_EQ(floatAt(d, 20), 1.5f);
    EXPECT_EQ(floatAt(d, 24), 2.5f);
    EXPECT_EQ(floatAt(d, 28), 1.0f);
    EXPECT_EQ(floatAt(d, 36), 3.0f);

    // Removing "c" closes its 8 bytes; an unknown name changes nothing.
    d.destroyAttribute("c", GB_ATTRIB_CHAR);
    d.destroyAttribute("nope", GB_ATTRIB_INT);
    EXPECT_EQ(d.getDataSize(), 32);
    EXPECT_EQ(d.getOffset("m", 4, GB_ATTRIB_INDEX), 8);
    EXPECT_EQ(intAt(d, 8), 5);
    EXPECT_EQ(floatAt(d, 12), 1.5f);
    EXPECT_EQ(floatAt(d, 28), 3.0f);
}

} // namespace

// An attribute added to the points that the vertices hold moves to the
// points (and back). The guard against a move starting inside a move is
// each detail's own: details built on two threads at once move their own
// attributes every time (the thread sanitizer build sees a shared guard).
TEST(GEO_AttribDictTest, AttributeMovesOfDetailsOnTwoThreadsStayApart)
{
    auto run = [](int rounds, int *moved) {
        TestDetail d;
        GEO_Face *face = nullptr;
        d.appendPolygons(1, 3, 1, &face);
        const float def[3] = {0.25f, 0.5f, 0.75f};
        for (int i = 0; i < rounds; i++) {
            d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_VERTEX_DICT);
            d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
            // Moved: on the points, gone from the vertices.
            if (d.findAttribute("uv", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT) >= 0 &&
                d.findAttribute("uv", 12, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT) < 0)
                (*moved)++;
            d.destroyAttribute("uv", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        }
    };
    const int rounds = 2000;
    int movedA = 0, movedB = 0;
    std::thread a(run, rounds, &movedA), b(run, rounds, &movedB);
    a.join();
    b.join();
    EXPECT_EQ(movedA, rounds);
    EXPECT_EQ(movedB, rounds);
}

// Taking over another dictionary's layout relays every point's block: the
// other's attributes first in its order, then this one's others; values
// follow their attribute, an attribute new to this dictionary holds its
// default. Destroying one then closes its gap in every block. Offsets and
// values worked by hand: after the merge b(int) 0, c(2 floats) 4, a 12.
TEST(GEO_AttribDictTest, MergedLayoutRelaysEveryPointBlock)
{
    TestDetail dst, src;
    for (int i = 0; i < 3; i++)
        dst.addPoint(float(i), 0, 0);
    src.addPoint(0, 0, 0);
    const float one = 1, cdef[2] = {3, 4};
    const int two = 2;
    ASSERT_EQ(dst.addAttribute("a", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT), 0);
    ASSERT_EQ(dst.addAttribute("b", 4, GB_ATTRIB_INT, &two, GEO_POINT_DICT), 4);
    for (unsigned i = 0; i < 3; i++) {
        *dst.point(i)->getData().floatAt(0) = 10.0f + float(i);
        *dst.point(i)->getData().intAt(4) = 20 + int(i);
    }
    src.addAttribute("b", 4, GB_ATTRIB_INT, &two, GEO_POINT_DICT);
    src.addAttribute("c", 8, GB_ATTRIB_FLOAT, cdef, GEO_POINT_DICT);
    dst.mergeDictionaries(src);
    EXPECT_EQ(dst.findAttribute("b", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
    EXPECT_EQ(dst.findAttribute("c", 8, GB_ATTRIB_FLOAT, GEO_POINT_DICT), 4);
    EXPECT_EQ(dst.findAttribute("a", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT), 12);
    EXPECT_EQ(dst.pointAttribs().getDataSize(), 16);
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const GB_AttributeData &b = dst.point(i)->getData();
        EXPECT_EQ(*b.intAt(0), 20 + int(i));
        EXPECT_EQ(b.floatAt(4)[0], 3.0f);
        EXPECT_EQ(b.floatAt(4)[1], 4.0f);
        EXPECT_EQ(*b.floatAt(12), 10.0f + float(i));
    }
    dst.destroyAttribute("c", 8, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    EXPECT_EQ(dst.findAttribute("a", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT), 4);
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*dst.point(i)->getData().intAt(0), 20 + int(i));
        EXPECT_EQ(*dst.point(i)->getData().floatAt(4), 10.0f + float(i));
    }
}
