#include "math/UT_Ramp.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "math/UT_Raster.h"

namespace {

const float RED[4] = {1, 0, 0, 1};
const float BLUE[4] = {0, 0, 1, 1};
const float GREEN[4] = {0, 1, 0, 1};
const float WHITE[4] = {1, 1, 1, 1};

void expectColour(const float got[4], float r, float g, float b, float a)
{
    EXPECT_NEAR(got[0], r, 1e-5);
    EXPECT_NEAR(got[1], g, 1e-5);
    EXPECT_NEAR(got[2], b, 1e-5);
    EXPECT_NEAR(got[3], a, 1e-5);
}

UT_Ramp redBlue()
{
    UT_Ramp ramp;
    ramp.addKey(0.0f, RED);
    ramp.addKey(0.5f, BLUE);
    return ramp;
}

} // namespace

TEST(UT_RampTest, LinearLookupIsPeriodic)
{
    UT_Ramp ramp = redBlue();
    struct Case {
        float pos, r, b;
    } cases[] = {
        {0.0f, 1, 0},    {0.25f, 0.5f, 0.5f}, {0.5f, 0, 1}, {0.75f, 0.5f, 0.5f},
        {1.0f, 1, 0},    {1.25f, 0.5f, 0.5f}, {2.0f, 1, 0}, {-0.25f, 0.5f, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pos);
        float got[4];
        ramp.lookup(c.pos, got, 1);
        expectColour(got, c.r, 0, c.b, 1);
    }
    UT_Ramp empty;
    float got[4];
    empty.lookup(0.3f, got, 1);
    expectColour(got, 0, 0, 0, 1);
    empty.lookup(0.3f, got, 0);
    expectColour(got, 0, 0, 0, 1);
    // Before the first key the first key's colour holds.
    UT_Ramp late;
    late.addKey(0.4f, GREEN);
    late.addKey(0.6f, BLUE);
    late.lookup(0.1f, got, 1);
    expectColour(got, 0, 1, 0, 1);
}

// A ramp of many keys is looked up by halving: every stretch answers its
// own keys' blend (red rising with the position here), the nearest lookup
// the closer key, and keys sharing a position keep their order: the first
// of them ends the stretch before it, the last one starts the next.
TEST(UT_RampTest, LookupAmongManyKeys)
{
    const int n = 1000;
    UT_Ramp ramp;
    for (int i = 0; i < n; i++) {
        const float c[4] = {float(i) / n, 0, 0, 1};
        ramp.addKey(float(i) / n, c);
    }
    for (int i = 0; i + 1 < n; i += 37) {
        SCOPED_TRACE(i);
        float got[4];
        ramp.lookup((float(i) + 0.25f) / n, got, 1);
        EXPECT_NEAR(got[0], (float(i) + 0.25f) / n, 1e-5);
        ramp.lookup((float(i) + 0.25f) / n, got, 0);
        EXPECT_NEAR(got[0], float(i) / n, 1e-6);
        ramp.lookup((float(i) + 0.75f) / n, got, 0);
        EXPECT_NEAR(got[0], float(i + 1) / n, 1e-6);
    }
    UT_Ramp twin;
    twin.addKey(0.0f, RED);
    twin.addKey(0.5f, GREEN);
    twin.addKey(0.5f, BLUE);
    const struct {
        float pos;
        int interpolate;
        float r, g, b;
    } cases[] = {
        {0.25f, 1, 0.5f, 0.5f, 0}, {0.5f, 1, 0, 1, 0},   {0.75f, 1, 0.5f, 0, 0.5f},
        {0.3f, 0, 0, 1, 0},        {0.2f, 0, 1, 0, 0},   {0.9f, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " interpolate " << c.interpolate);
        float got[4];
        twin.lookup(c.pos, got, c.interpolate);
        expectColour(got, c.r, c.g, c.b, 1);
    }
}

TEST(UT_RampTest, NearestLookupAndKeys)
{
    UT_Ramp ramp = redBlue();
    float got[4];
    ramp.lookup(0.25f, got, 0); // midpoint: the later key
    expectColour(got, 0, 0, 1, 1);
    ramp.lookup(0.2f, got, 0);
    expectColour(got, 1, 0, 0, 1);
    ramp.lookup(0.9f, got, 0);
    expectColour(got, 0, 0, 1, 1);
    EXPECT_EQ(ramp.getNearestKey(0.24f), ramp.getKeys());
    EXPECT_EQ(ramp.getNearestKey(0.25f), ramp.getKeys() + 1);
    EXPECT_EQ(UT_Ramp().getNearestKey(0.5f), nullptr);

    // Same position: after the existing key, and current.
    ramp.addKey(0.5f, GREEN);
    ASSERT_EQ(ramp.getNodeCount(), 3);
    EXPECT_EQ(ramp.getKeys()[2].rgba[1], 1.0f);
    EXPECT_EQ(ramp.getCurrentKey(), ramp.getKeys() + 2);
    ramp.addKey(7.0f, WHITE); // clamped to 1
    EXPECT_EQ(ramp.getKeys()[3].pos, 1.0f);

    EXPECT_EQ(ramp.removeKey(ramp.getKeys()), 0);
    UT_RampKey outside;
    EXPECT_EQ(ramp.removeKey(&outside), 0);
    // The key now at the removed index becomes current: past the last key
    // there is none, and the new last key is current rather than a pointer
    // beyond the keys.
    EXPECT_EQ(ramp.removeKey(ramp.getKeys() + 1), 1);
    EXPECT_EQ(ramp.getCurrentKey(), ramp.getKeys() + 1);
    EXPECT_EQ(ramp.getCurrentKey()->rgba[1], 1.0f);
    ramp.addKey(0.5f, BLUE);
    EXPECT_EQ(ramp.removeKey(ramp.getKeys() + 3), 1);
    EXPECT_EQ(ramp.getNodeCount(), 3);
    EXPECT_EQ(ramp.getCurrentKey(), ramp.getKeys() + 2);
    EXPECT_EQ(ramp.removeKeyAt(0.45f), 1);
    EXPECT_EQ(ramp.getNodeCount(), 2);

    UT_Ramp copy;
    copy = ramp;
    EXPECT_EQ(copy.getNodeCount(), 2);
    EXPECT_NE(copy.getKeys(), ramp.getKeys());
    EXPECT_EQ(copy.getCurrentKey() - copy.getKeys(),
              ramp.getCurrentKey() - ramp.getKeys());

    // Inserting a key keeps the look.
    UT_Ramp look = redBlue();
    look.insertKey(0.25f);
    ASSERT_EQ(look.getNodeCount(), 3);
    look.lookup(0.125f, got, 1);
    expectColour(got, 0.75f, 0, 0.25f, 1);
}

TEST(UT_RampTest, MoveKey)
{
    UT_Ramp ramp;
    for (float p : {0.0f, 0.2f, 0.4f, 0.6f})
        ramp.addKey(p, p == 0.2f ? GREEN : RED);
    UT_RampKey *keys = ramp.getKeys();
    ramp.setCurrentKey(keys + 1);
    ramp.moveKey(keys + 1, 0.5f);
    EXPECT_FLOAT_EQ(keys[1].pos, 0.4f);
    EXPECT_FLOAT_EQ(keys[2].pos, 0.5001f);
    EXPECT_EQ(keys[2].rgba[1], 1.0f);
    EXPECT_EQ(ramp.getCurrentKey(), keys + 2);
    ramp.moveKey(keys + 2, 0.1f); // back before 0.4
    EXPECT_FLOAT_EQ(keys[1].pos, 0.1f);
    EXPECT_EQ(keys[1].rgba[1], 1.0f);
    EXPECT_FLOAT_EQ(keys[2].pos, 0.4f);
    ramp.moveKey(keys + 1, 0.3f); // within its neighbours
    EXPECT_FLOAT_EQ(keys[1].pos, 0.3f);
    ramp.moveKey(keys, 0.5f); // the first key never moves
    EXPECT_EQ(keys[0].pos, 0.0f);
    ramp.moveKey(keys + 1, 0.0f); // not above 0
    EXPECT_FLOAT_EQ(keys[1].pos, 0.3f);
    // A key of another ramp is left alone and this ramp is unchanged.
    // Taken as this ramp's last key, as the index search alone would, its
    // record would be written into this ramp's array over a real key when
    // it moves back past a neighbour (a key lost), or its own position
    // would change without any ramp holding it.
    UT_RampKey stranger = {0.5f, {0, 0, 0, 0}};
    const UT_RampKey lastBefore = keys[ramp.getNodeCount() - 1];
    for (float to : {0.7f, 0.05f}) {
        SCOPED_TRACE(to);
        ramp.moveKey(&stranger, to);
        EXPECT_EQ(stranger.pos, 0.5f);
        EXPECT_EQ(keys[ramp.getNodeCount() - 1].pos, lastBefore.pos);
        EXPECT_EQ(keys[ramp.getNodeCount() - 1].rgba[1], lastBefore.rgba[1]);
    }
    // The last key moved past 1 stops at 1: every key lies in 0..1, the
    // range a ramp file's points must keep to be read back, and a key past
    // 1 would take the place of the stretch that blends back to the first
    // key's colour at 1.
    ramp.moveKey(keys + ramp.getNodeCount() - 1, 1.5f);
    EXPECT_EQ(keys[ramp.getNodeCount() - 1].pos, 1.0f);
    for (int i = 1; i < ramp.getNodeCount(); i++)
        EXPECT_LE(keys[i - 1].pos, keys[i].pos);

    // A current key that another key's move shifts by one place stays the
    // current key: left on its old slot the pointer would select the moved
    // key instead, a selection the user never made.
    UT_Ramp four;
    for (float p : {0.0f, 0.2f, 0.4f, 0.6f})
        four.addKey(p, RED);
    UT_RampKey *k4 = four.getKeys();
    four.setCurrentKey(k4 + 2);
    four.moveKey(k4 + 1, 0.5f);
    EXPECT_EQ(four.getCurrentKey(), k4 + 1);
    EXPECT_FLOAT_EQ(four.getCurrentKey()->pos, 0.4f);
}

TEST(UT_RampTest, TablesAndPixels)
{
    UT_Ramp ramp;
    const float half[4] = {1, 1, 1, 0.5f};
    ramp.addKey(0.0f, half);
    UT_RGBA *t8 = ramp.buildTable8(3, 1);
    ASSERT_NE(t8, nullptr);
    EXPECT_EQ(t8[1].r, 128);
    EXPECT_EQ(t8[1].a, 128);
    delete[] t8;
    UT_RGBA16 *t16 = ramp.buildTable16(1, 1);
    ASSERT_NE(t16, nullptr);
    EXPECT_EQ(t16[0].r, 32768);
    delete[] t16;
    EXPECT_EQ(ramp.buildTable8(0, 1), nullptr);

    const float clear[4] = {1, 1, 1, 0};
    const float bright[4] = {4, -1, 1, 2};
    UT_Ramp odd;
    odd.addKey(0.0f, clear);
    odd.addKey(0.5f, bright);
    UT_RGBA px;
    odd.lookupPixel8(0.0f, 0, &px);
    EXPECT_EQ(px.r, 0);
    // Channels outside 0..1 are limited to the pixel's range: stored as
    // they scale, 4 x 255 would wrap to 252 in a byte and -1 to 2, so a
    // bright colour would come out dark and a negative one faintly lit.
    odd.lookupPixel8(0.5f, 0, &px);
    EXPECT_EQ(px.r, 255);
    EXPECT_EQ(px.g, 0);
    odd.lookupPixel8(-0.5f, 0, &px); // wraps to 0.5
    EXPECT_EQ(px.r, 255);

    float table[4 * 3];
    UT_Ramp rb = redBlue();
    rb.buildTable(table, 3, 1);
    expectColour(table + 4, 0, 0, 1, 1);
    expectColour(table + 8, 1, 0, 0, 1);

    float avg[4];
    rb.lookupAverage(0.0f, 0.5f, avg, 2);
    expectColour(avg, 0.75f, 0, 0.25f, 1);
    // No samples asked for: one sample is taken, at from, as the mean of
    // zero lookups would be 0 / 0 and fill a texture read with NaN.
    rb.lookupAverageNearest(0.0f, 0.5f, avg, 0);
    expectColour(avg, 1, 0, 0, 1);
}

TEST(UT_RampTest, FillRaster)
{
    UT_Ramp ramp;
    ramp.addKey(0.0f, RED);
    ramp.addKey(0.6f, BLUE);
    UT_Raster r;
    r.size(2, 3);
    ramp.fillRaster(&r, UT_Ramp::FILL_HORIZONTAL, 1, 0, 0, 0, 1);
    for (int y = 0; y < 3; y++) {
        EXPECT_EQ(r.getRaster()[y * 2].r, 255);
        EXPECT_EQ(r.getRaster()[y * 2 + 1].r, 255); // blends back to red
    }
    ramp.fillRaster(&r, UT_Ramp::FILL_HORIZONTAL, 0, 0, 0, 0, 1);
    EXPECT_EQ(r.getRaster()[1].b, 255);

    // Vertical over a band of rows 2..4 of a 5-row image.
    ramp.fillRaster(&r, UT_Ramp::FILL_VERTICAL, 1, 0, 0, 0, 1, 2, 0);
    EXPECT_NEAR(r.getRaster()[0].b, 213, 1); // 0.5
    EXPECT_EQ(r.getRaster()[1].b, r.getRaster()[0].b);
    EXPECT_EQ(r.getRaster()[2].b, 159); // 0.75: back towards red
    EXPECT_EQ(r.getRaster()[4].b, 0);   // 1: red

    // A radial fill of no radius takes the colour at position 1: the first
    // key's when blending (the last stretch runs back to it), the last
    // key's when nearest.
    r.setDepth(1);
    ramp.fillRaster(&r, UT_Ramp::FILL_RADIAL, 0, 0, 0, 0, 0);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.getRaster16()[i].r, 0);
        EXPECT_EQ(r.getRaster16()[i].b, 65535);
    }
    ramp.fillRaster(&r, UT_Ramp::FILL_RADIAL, 1, 0, 0, 0, 0);
    EXPECT_EQ(r.getRaster16()[5].r, 65535);
    EXPECT_EQ(r.getRaster16()[5].b, 0);
    ramp.fillRaster(&r, UT_Ramp::FILL_CIRCULAR, 1, 0, 0, -1.5f, 1);
    ramp.fillRaster(&r, UT_Ramp::FILL_RADIAL, 1, 0, 0, 0.2f, 1);
    EXPECT_EQ(r.getRaster16()[0].a, 65535);
    UT_RGBA16 before = r.getRaster16()[0];

    // The radial fill subtracts its phase as given (only the angular fill
    // brings it into 0..1 first). On a 3 x 3 raster the centre pixel lies at
    // distance 0: phase 2 gives position -2, which the pixel wrap takes to
    // -2 - trunc(-3) = 1, the last key's colour when nearest; a phase
    // brought to 0 first would give position 0, the first key's colour.
    // Worked by hand from the wrap and the nearest lookup.
    {
        UT_Raster sq;
        sq.size(3, 3);
        const struct {
            float phase;
            int r, b;
        } centre[] = {{2.0f, 0, 255}, {0.0f, 255, 0}, {3.0f, 0, 255}};
        for (const auto &c : centre) {
            SCOPED_TRACE(c.phase);
            ramp.fillRaster(&sq, UT_Ramp::FILL_RADIAL, 0, 0, 0, c.phase, 1);
            EXPECT_EQ(sq.getRaster()[4].r, c.r);
            EXPECT_EQ(sq.getRaster()[4].b, c.b);
        }
    }
    ramp.fillRaster(&r, 9, 1, 0, 0, 0, 1);
    EXPECT_EQ(r.getRaster16()[0].r, before.r);
    ramp.fillRaster(nullptr, 0, 1, 0, 0, 0, 1);
    UT_Raster empty;
    ramp.fillRaster(&empty, 0, 1, 0, 0, 0, 1);
}

TEST(UT_RampTest, LoadFiles)
{
    const char *good = "POINTS\n"
                       "1: 0 0 0 c(1, 0, 0, 1)  # red\n"
                       "2: 0.5 9 9 c(0, 0, 1)\n"
                       "3: 1 0 0 c(0, 1, 0, 0.5)\n"
                       "POLYS\n"
                       "anything at all\n"
                       "END\n";
    UT_Ramp ramp;
    std::istringstream is(good);
    ASSERT_EQ(ramp.load(is), 1);
    ASSERT_EQ(ramp.getNodeCount(), 3);
    EXPECT_EQ(ramp.getKeys()[1].rgba[2], 1.0f);
    EXPECT_EQ(ramp.getKeys()[1].rgba[3], 0.0f); // no alpha given
    EXPECT_EQ(ramp.getKeys()[2].rgba[3], 0.5f);

    struct Case {
        const char *text;
        int result, keys;
    } cases[] = {
        {"POINTS\n1: 0.1 0 0 c(1, 0, 0)\n", 0, 0},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\n3: 0.5 0 0 c(1, 0, 0)\n", 0, 1},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\n\n2: 0.5 0 0 c(1, 0, 0)\n", 0, 1},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\n# note\n", 0, 1},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\n2: 0.5 0 0 c(1, 0, 0)\n"
         "3: 0.4 0 0 c(1, 0, 0)\n", 0, 2},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\n2: 1.5 0 0 c(1, 0, 0)\n", 0, 2},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\n2: nan 0 0 c(1, 0, 0)\n", 0, 1},
        {"POINT\n", 0, 0},
        {"", 0, 0},
        {"POINTS\r\n1: 0 0 0 c(1, 0, 0)\r\n", 1, 1},
        {"POINTS\n1: 0 0 0 c(1, 0, 0)\nPOLYS\n", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        EXPECT_EQ(ramp.load(in), c.result);
        EXPECT_EQ(ramp.getNodeCount(), c.keys);
    }

    // More points than a ramp can hold fail instead of wrapping the count.
    std::string many = "POINTS\n";
    for (int i = 1; i <= 32800; i++)
        many += std::to_string(i) + ": " + (i == 1 ? "0" : "0.5") +
                " 0 0 c(1, 0, 0)\n";
    std::istringstream big(many);
    EXPECT_EQ(ramp.load(big), 0);
    EXPECT_EQ(ramp.getNodeCount(), 32767);

    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("r.ramp"), good));
    EXPECT_EQ(ramp.loadFile(dir.file("r.ramp").c_str()), 1);
    EXPECT_EQ(ramp.getNodeCount(), 3);
    EXPECT_EQ(ramp.loadFile(dir.file("missing").c_str()), 0);
}

// Every fill, over a band of a taller image and at both depths, against a
// Python transcription of the fills (tests/math/ramp_ref.py).
TEST(UT_RampTest, FillsMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    const float half[4] = {0.2f, 0.9f, 0.4f, 0.5f};
    const float clear[4] = {1, 1, 0, 0};
    UT_Ramp three;
    three.addKey(0.0f, RED);
    three.addKey(0.35f, half);
    three.addKey(0.8f, BLUE);
    UT_Ramp late;
    late.addKey(0.0f, clear);
    late.addKey(0.3f, GREEN);
    late.addKey(0.6f, WHITE);
    const struct Case {
        const UT_Ramp *ramp;
        int type, interpolate;
        float cx, cy, phase, repeat;
        int width, height, before, after, deep;
    } cases[] = {
        {&three, UT_Ramp::FILL_HORIZONTAL, 1, 0, 0, 0, 1, 13, 2, 0, 0, 0},
        {&late, UT_Ramp::FILL_HORIZONTAL, 0, 0, 0, 0, 1, 9, 1, 0, 0, 1},
        {&three, UT_Ramp::FILL_VERTICAL, 1, 0, 0, 0, 1, 3, 5, 4, 2, 0},
        {&late, UT_Ramp::FILL_VERTICAL, 0, 0, 0, 0, 1, 2, 6, 0, 3, 1},
        {&three, UT_Ramp::FILL_CIRCULAR, 1, 0, 0, 0.25f, 1, 9, 7, 0, 0, 0},
        {&three, UT_Ramp::FILL_CIRCULAR, 1, 0.1f, -0.2f, -1.3f, 2, 8, 5, 3, 1, 1},
        {&late, UT_Ramp::FILL_CIRCULAR, 0, 0.2f, 0.1f, 1.6f, 3, 10, 6, 2, 4, 0},
        {&three, UT_Ramp::FILL_RADIAL, 1, 0, 0, 0, 1, 11, 9, 0, 0, 1},
        {&late, UT_Ramp::FILL_RADIAL, 1, -0.15f, 0.3f, 0.4f, 0.5f, 9, 4, 5, 2, 0},
        {&three, UT_Ramp::FILL_RADIAL, 0, 0.05f, 0, -0.6f, -1.5f, 7, 7, 1, 1, 1},
        {&three, UT_Ramp::FILL_RADIAL, 0, 0, 0, 2.0f, 1, 7, 7, 0, 0, 0},
        {&late, UT_Ramp::FILL_RADIAL, 1, 0.1f, 0, -2.7f, 0.8f, 9, 5, 2, 0, 1},
    };
    std::ostringstream lines;
    lines.precision(9);
    for (const Case &c : cases) {
        const UT_Ramp &ramp = *c.ramp;
        for (int k = 0; k < ramp.getNodeCount(); k++) {
            const UT_RampKey &key = ramp.getKeys()[k];
            lines << " " << key.pos;
            for (float v : key.rgba)
                lines << " " << v;
        }
        lines << " | " << c.type << " " << c.interpolate << " " << c.cx << " " << c.cy
              << " " << c.phase << " " << c.repeat << " " << c.width << " " << c.height
              << " " << c.before << " " << c.after << " " << (c.deep ? 16 : 8) << " |";
        UT_Raster r;
        r.size(c.width, c.height);
        if (c.deep)
            r.setDepth(1);
        ramp.fillRaster(&r, c.type, c.interpolate, c.cx, c.cy, c.phase, c.repeat,
                        c.before, c.after);
        for (int i = 0; i < c.width * c.height; i++) {
            if (c.deep) {
                const UT_RGBA16 &p = r.getRaster16()[i];
                lines << " " << p.r << " " << p.g << " " << p.b << " " << p.a;
            } else {
                const UT_RGBA &p = r.getRaster()[i];
                lines << " " << int(p.r) << " " << int(p.g) << " " << int(p.b) << " "
                      << int(p.a);
            }
        }
        lines << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("fills.txt"), lines.str()));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/math/ramp_ref.py' '" + dir.file("fills.txt") + "'",
                                 &out),
              0)
        << out;
}
