// The recording sink: what each of its operations stores in the
// tessellator's records, and which vertices of a recorded outline reach
// the GLU tessellator. No display is needed: recording and cutting are
// done before any GL call, and a draw without a context draws nothing.
#include "render/RE_VertexSink.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Attributes apply to the position that follows them (GL's rule); each
// position clears the flags of the record after it.
TEST(RE_VertexSinkTest, RecordingSinkStoresAttributesForTheNextPosition)
{
    RE_Tessellator *tess = REgetTessellator();
    RE_VertexSink *sink = REgetRecordingSink();
    tess->reset();
    const short red[3] = {32767, 0, -32767};
    const float rgba[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    const float n[3] = {0, 0, 1};
    const float st[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    sink->color3sv(red);
    sink->texCoord4fv(st);
    sink->vertex2s(3, 4);
    sink->color4fv(rgba);
    sink->normal3fv(n);
    sink->texCoord3fv(st);
    const int xyz[3] = {5, 6, 7};
    sink->vertex3iv(xyz);
    sink->vertex2f(1.5f, 2.5f);
    ASSERT_EQ(tess->getVertexCount(), 3);

    const RE_TessVertex &a = tess->getVertex(0);
    EXPECT_FLOAT_EQ(a.pos[0], 3);
    EXPECT_FLOAT_EQ(a.pos[1], 4);
    EXPECT_FLOAT_EQ(a.pos[2], 0); // two components: z = 0
    EXPECT_EQ(a.colorCount, 3);
    // 32767 times one over 32767 is full intensity.
    EXPECT_NEAR(a.color[0], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(a.color[1], 0);
    EXPECT_NEAR(a.color[2], -1.0f, 1e-6);
    // Every texture form keeps s and t only: emitted with glTexCoord2fv.
    EXPECT_EQ(a.texCount, 2);
    EXPECT_FLOAT_EQ(a.tex[0], 0.1f);
    EXPECT_FLOAT_EQ(a.tex[1], 0.2f);
    EXPECT_EQ(a.hasNormal, 0);

    const RE_TessVertex &b = tess->getVertex(1);
    EXPECT_FLOAT_EQ(b.pos[2], 7);
    EXPECT_EQ(b.colorCount, 4);
    EXPECT_FLOAT_EQ(b.color[3], 0.5f);
    EXPECT_EQ(b.hasNormal, 1);
    EXPECT_FLOAT_EQ(b.normal[2], 1);
    EXPECT_EQ(b.texCount, 2);

    const RE_TessVertex &c = tess->getVertex(2);
    EXPECT_EQ(c.colorCount, 0);
    EXPECT_EQ(c.hasNormal, 0);
    EXPECT_EQ(c.texCount, 0);
}

// How many vertices an outline hands to GLU: none for a triangle (drawn
// directly) and for outlines flat in two coordinates; repeats of the
// previous vertex, the closing repeat of the first included, are left out.
TEST(RE_VertexSinkTest, OutlinesHandedToTheTessellator)
{
    struct Case {
        const char *what;
        std::vector<std::array<float, 3>> pts;
        int passed;
    } cases[] = {
        {"closed square", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, 4},
        {"square with a doubled corner",
         {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 4},
        {"triangle", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 0},
        {"all on the x axis", {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {2, 0, 0}}, 0},
        {"all on one point in x and z", {{3, 0, 1}, {3, 4, 1}, {3, 9, 1}, {3, 2, 1}}, 0},
        {"L outline", {{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}}, 6},
    };
    RE_Tessellator *tess = REgetTessellator();
    RE_VertexSink *sink = REgetRecordingSink();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tess->reset();
        for (const auto &p : c.pts)
            sink->vertex3fv(p.data());
        EXPECT_EQ(tess->drawPolygon(), c.passed);
        if (c.passed == 0)
            EXPECT_EQ(tess->getCommandCount(), 0);
        else
            EXPECT_GT(tess->getCommandCount(), 0);
    }
}

} // namespace
