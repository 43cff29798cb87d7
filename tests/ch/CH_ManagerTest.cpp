// The channel manager: time base, global variables, timecode, string
// expansion, named variables and range rescaling.
#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_Manager.h"
#include "tests/ch/ChTestFixture.h"
#include "expr/EXPR.h"
#include "util/UT_Env.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CH_ManagerTest : public ChTestFixture {
};

std::string
str(const UT_String &s)
{
    return s.buffer() ? s.buffer() : "<null>";
}

TEST_F(CH_ManagerTest, Defaults)
{
    CH_Manager &m = *manager();
    EXPECT_EQ(CH_Manager::getCurrent(), &m);
    EXPECT_EQ(m.getNumFrames(), 600.0f);
    EXPECT_EQ(m.getFramesPerSecond(), 60.0f);
    EXPECT_EQ(m.getGlobalStart(), 0.0f);
    EXPECT_NEAR(m.getGlobalEnd(), 9.983334f, 1e-6f);
    EXPECT_EQ(m.getPlaybackStartFrame(), 1.0f);
    EXPECT_EQ(m.getPlaybackEndFrame(), 600.0f);
    EXPECT_EQ(m.getRealTimeFactor(), 1.0f);
    EXPECT_EQ(m.getPlaybackStep(), 1.0f);
    EXPECT_FLOAT_EQ(m.getTimeTolerance(), 1.0f / 6000.0f);
    EXPECT_EQ(m.getTimecodeOffset(), 0.0f);
    EXPECT_EQ(m.getFlags(), 3u);
    EXPECT_EQ(m.getResampleRaw(), 1);
    EXPECT_EQ(m.getNamedVariables(), nullptr);
    EXPECT_EQ(m.getNumGroups(), 0);
    EXPECT_EQ(m.getNumTimeGroups(), 0);
    EXPECT_EQ(m.getContextObject(0), nullptr);
    EXPECT_EQ(m.getGlobalValuePointer(0), nullptr);
}

TEST_F(CH_ManagerTest, DestroyedManagerIsNoLongerCurrent)
{
    // A manager made for the functions becomes current at once; one made
    // without them (the command manager's way) leaves the current one.
    CH_Manager *installed = new CH_Manager(1);
    EXPECT_EQ(CH_Manager::getCurrent(), installed);
    EXPECT_EQ(CH_Manager::getLookupManager(), installed);
    delete installed;
    manager()->makeCurrent();
    CH_Manager *other = new CH_Manager(0);
    EXPECT_EQ(CH_Manager::getCurrent(), manager());
    other->makeCurrent();
    EXPECT_EQ(CH_Manager::getCurrent(), other);
    EXPECT_EQ(CH_Manager::getLookupManager(), other);
    delete other;
    EXPECT_EQ(CH_Manager::getCurrent(), nullptr);
    EXPECT_EQ(CH_Manager::getLookupManager(), nullptr);
    manager()->makeCurrent();
}

TEST_F(CH_ManagerTest, TimeBase)
{
    CH_Manager &m = *manager();
    m.setFramesPerSecond(30);
    EXPECT_NEAR(m.getNumFrames(), 300.0f, 1e-3f);
    EXPECT_NEAR(m.getGlobalEnd(), 9.966667f, 1e-5f);
    EXPECT_FLOAT_EQ(m.getTimeTolerance(), 1.0f / 3000.0f);

    // Rates of 0.00001 and less are ignored.
    m.setFramesPerSecond(0.00001f);
    m.setFramesPerSecond(-5);
    EXPECT_EQ(m.getFramesPerSecond(), 30.0f);
    m.setFramesPerSecondKeepFrames(0);
    EXPECT_EQ(m.getFramesPerSecond(), 30.0f);

    m.setFrameCount(1);
    EXPECT_EQ(m.getNumFrames(), 2.0f);
    EXPECT_NEAR(m.getGlobalEnd(), 1.0f / 30.0f, 1e-6f);

    m.setFrameCount(240);
    m.setFramesPerSecondKeepFrames(24);
    EXPECT_EQ(m.getNumFrames(), 240.0f);
    EXPECT_NEAR(m.getGlobalEnd(), 239.0f / 24.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m.getTimeTolerance(), 1.0f / 2400.0f);

    // A very small rate change keeps at least two frames.
    m.setFramesPerSecond(0.001f);
    EXPECT_EQ(m.getNumFrames(), 2.0f);
}

TEST_F(CH_ManagerTest, SetRangeKeepsTheFrameCount)
{
    CH_Manager &m = *manager();
    m.setRange(10, 0);
    EXPECT_EQ(m.getGlobalStart(), 0.0f);
    EXPECT_NEAR(m.getGlobalEnd(), 10.0f, 1e-4f);
    EXPECT_EQ(m.getNumFrames(), 600.0f);
    EXPECT_NEAR(m.getFramesPerSecond(), 600.0f / (10.0f + 1.0f / 60.0f),
                1e-3f);
}

TEST(CHroundToDigitsTest, Cases)
{
    struct {
        float in;
        int digits;
        float out;
    } cases[] = {
        {123.456789f, 5, 123.46f},
        {0.000123456f, 5, 0.00012346f},
        {-1.6f, 5, -2.0f},
        {-2.5f, 5, -2.0f},
        {-0.4f, 5, 0.0f},
        {0.0f, 5, 0.0f},
        {1.0f, 5, 1.0f},
        {99999.4f, 5, 99999.0f},
        {1234567.4f, 5, 1234567.0f},
        {0.1f * 30.0f + 1.0f, 5, 4.0f},
        {2.000004f, 5, 2.0f},
        {1.23456f, 3, 1.23f},
    };
    for (auto &c : cases)
        EXPECT_FLOAT_EQ(CHroundToDigits(c.in, c.digits), c.out)
            << c.in << " to " << c.digits;
}

// Five significant digits as Python's '%.5g' gives them, for positive
// values from 1e-4 to 1e5 (tests/ch/round_digits_ref.py made the table).
TEST(CHroundToDigitsTest, AgreesWithPythonFormatting)
{
    const float cases[][2] = {
        {1.10000002, 1.1}, {1.5, 1.5}, {2.70000005, 2.7}, {3, 3},
        {10.9833336, 10.983}, {49, 49}, {51, 51}, {60.9399986, 60.94},
        {61, 61}, {121, 121}, {8.6746397, 8.6746}, {568.680786, 568.68},
        {6101.07129, 6101.1}, {0.0374249443, 0.037425}, {48995.0469, 48995},
        {12.608408, 12.608}, {532.723511, 532.72}, {622.421875, 622.42},
        {23056.5918, 23057}, {0.029309608, 0.02931}, {0.19934085, 0.19934},
        {285.825226, 285.83}, {18.5212345, 18.521}, {566.644714, 566.64},
        {0.189939737, 0.18994}, {39548.1211, 39548},
        {0.000126323357, 0.00012632}, {312.706665, 312.71},
        {0.234922871, 0.23492}, {0.000168645405, 0.00016865},
        {119.057068, 119.06}, {0.000291205011, 0.00029121},
        {0.0129379146, 0.012938}, {0.0841150507, 0.084115},
        {0.00259056827, 0.0025906}, {0.00300112157, 0.0030011},
        {0.000459763076, 0.00045976}, {4118.81348, 4118.8},
        {0.000559155713, 0.00055916}, {0.00280084042, 0.0028008},
        {0.000493155036, 0.00049316}, {15303.4297, 15303},
        {8.17994022, 8.1799}, {2525.50293, 2525.5}, {56514.9492, 56515},
        {2.86602163, 2.866}, {0.358406931, 0.35841}, {0.316436499, 0.31644},
        {0.0240881369, 0.024088}, {22.5324783, 22.532}, {49728.8008, 49729},
        {3.39264011, 3.3926}, {645.400696, 645.4}, {10016.6777, 10017},
        {2956.57593, 2956.6}, {108.713882, 108.71}, {8.60908699, 8.6091},
        {0.000759888266, 0.00075989}, {0.249064162, 0.24906},
        {4769.07178, 4769.1},
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(CHroundToDigits(c[0], 5), c[1]) << c[0];
}

// The rounding as it is defined, with pow for the scale: the manager's
// table of powers must give the same bits.
// The floats whose bit patterns lie within n steps of x's, x included
// (twice).
std::vector<float>
floatsAround(float x, uint32_t n)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    std::vector<float> out;
    for (uint32_t d = 0; d < n; ++d)
        for (uint32_t b : {bits - d, bits + d}) {
            float f;
            std::memcpy(&f, &b, sizeof(f));
            out.push_back(f);
        }
    return out;
}

float
referenceRoundToDigits(float value, int digits)
{
    if (value == 0.0f)
        return 0.0f;
    if (value < 0.0f)
        return (float)UTround(value);
    float k = std::ceil(-std::log10(value));
    float scale = (float)std::pow(10.0, (double)(k + (float)(digits - 1)));
    if (scale < 1.0f)
        scale = 1.0f;
    return (float)(UTround(value * scale) / scale);
}

TEST(CHroundToDigitsTest, SameBitsAsWithPow)
{
    std::vector<float> values = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f,
                                 FLT_MIN, FLT_MAX, FLT_TRUE_MIN, -1.5f};
    // A stride through every positive float, and every float near the
    // powers of ten, where the scale changes.
    for (uint32_t bits = 1; bits < 0x7f800000u; bits += 4099) {
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        values.push_back(f);
    }
    for (int e = -45; e <= 38; ++e) {
        std::vector<float> near =
            floatsAround((float)std::pow(10.0, (double)e), 64);
        values.insert(values.end(), near.begin(), near.end());
    }
    for (int digits : {-2, 0, 1, 3, 5, 8, 12, 70}) {
        for (float v : values) {
            float got = CHroundToDigits(v, digits);
            float want = referenceRoundToDigits(v, digits);
            if (std::memcmp(&got, &want, sizeof(got)) != 0 &&
                !(std::isnan(got) && std::isnan(want))) {
                ADD_FAILURE() << v << " to " << digits << ": " << got
                              << " vs " << want;
                return;
            }
        }
    }
}

// The scale is chosen without a logarithm for normal floats: every float
// of a wide window around each power of ten (where the whole part of the
// logarithm changes) and around each binade's ends must still round as
// with the logarithm.
TEST(CHroundToDigitsTest, SameBitsNearEveryDecadeAndBinade)
{
    std::vector<uint32_t> centres;
    for (int e = -45; e <= 38; ++e) {
        float p = (float)std::pow(10.0, (double)e);
        uint32_t bits;
        std::memcpy(&bits, &p, sizeof(bits));
        centres.push_back(bits);
    }
    for (uint32_t e = 1; e <= 255; ++e)
        centres.push_back(e << 23);
    for (uint32_t centre : centres) {
        uint32_t from = centre > 20000u ? centre - 20000u : 1u;
        uint32_t to = centre < 0x7f800000u - 20000u ? centre + 20000u
                                                   : 0x7f800000u;
        for (uint32_t b = from; b <= to; ++b) {
            float v;
            std::memcpy(&v, &b, sizeof(v));
            float got = CHroundToDigits(v, 5);
            float want = referenceRoundToDigits(v, 5);
            if (std::memcmp(&got, &want, sizeof(got)) != 0 &&
                !(std::isnan(got) && std::isnan(want))) {
                ADD_FAILURE() << v << ": " << got << " vs " << want;
                return;
            }
        }
    }
}

// $F is the rounded frame; whole frames are worked out in integers, which
// must give what rounding the rounded frame gives: a stride through every
// frame from 0 to past 2^24, every float near the halves between whole
// frames for each scale of the rounding, and the frame grids of the usual
// rates.
TEST_F(CH_ManagerTest, WholeFrameSameAsRoundedFrame)
{
    CH_Manager &m = *manager();
    std::vector<std::pair<float, float>> cases;  // (rate, time)
    for (uint32_t b = 0; b < 0x4c000000u; b += 997) {
        float t;
        std::memcpy(&t, &b, sizeof(t));
        cases.push_back({1.0f, t});
        cases.push_back({1.0f, -t});
    }
    for (float half : {0.5f, 1.5f, 2.5f, 9.5f, 10.5f, 99.5f, 100.5f, 999.5f,
                       1000.5f, 4321.5f, 9999.5f, 10000.5f, 65535.5f,
                       4194303.5f}) {
        uint32_t bits;
        std::memcpy(&bits, &half, sizeof(bits));
        for (uint32_t d = 0; d < 3000; ++d)
            for (uint32_t b : {bits - d, bits + d}) {
                float v;
                std::memcpy(&v, &b, sizeof(v));
                cases.push_back({1.0f, v - 1.0f});
            }
    }
    // Frames at the distances from a whole number where the rounding to
    // five digits starts to reach the half between two whole numbers (half
    // a step of 10^-4 to 1 away from it, and a step away), around whole
    // numbers at both ends and the middle of every binade and next to the
    // powers of ten.
    std::vector<float> wholes = {9.0f, 10.0f, 99.0f, 100.0f, 999.0f, 1000.0f,
                                 9999.0f, 10000.0f};
    for (int e = 0; e < 23; ++e) {
        float low = std::ldexp(1.0f, e);
        wholes.insert(wholes.end(),
                      {low, std::floor(low * 1.5f), 2.0f * low - 1.0f});
    }
    for (float whole : wholes)
        for (float off : {0.4f, 0.45f, 0.49f, 0.495f, 0.499f, 0.4995f,
                          0.4999f, 0.49995f})
            for (float v0 : {whole + off, whole - off})
                for (float v : floatsAround(v0, 64))
                    if (v >= 1.0f)
                        cases.push_back({1.0f, v - 1.0f});
    for (float rate : {24.0f, 25.0f, 29.97f, 30.0f, 60.0f})
        for (int frame = -100; frame < 200000; frame += 7)
            cases.push_back({rate, (float)frame / rate});
    // Negative frames next to the halves, the zeros, frames below 1 down
    // to where the rounding's scale leaves the float range, huge values,
    // infinities and NaN.
    for (float half : {-0.5f, -1.5f, -2.5f, -99.5f, -10000.5f, -4194303.5f})
        for (float v : floatsAround(half, 200))
            cases.push_back({1.0f, v - 1.0f});
    for (float v : {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-38f, -1e-38f, 1e-10f,
                    9.3e-10f, 0.49999f, 0.5f, 0.50001f, 0.99999f,
                    8388607.5f, 8388608.0f, -8388607.5f, -8388608.0f,
                    16777217.0f, -16777217.0f, 1e30f, -1e30f, FLT_MAX,
                    -FLT_MAX, INFINITY, -INFINITY, NAN})
        for (float w : floatsAround(v, 3))
            cases.push_back({1.0f, w - 1.0f});
    // Random times at random rates, as frames come when the time moves by
    // anything but whole frames.
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 32);
    };
    for (int i = 0; i < 200000; ++i) {
        float rate = 1.0f + (float)(next() % 23900) / 100.0f;
        float t = ((float)next() / 4294967296.0f - 0.25f) * 4000.0f;
        cases.push_back({rate, t});
        // A time on the rate's frame grid, plus or minus half a frame.
        int frame = (int)(next() % 2000000) - 1000;
        cases.push_back({rate, (float)frame / rate});
        cases.push_back({rate, ((float)frame + 0.5f) / rate});
    }
    const float *published = CH_Manager::getGlobalValueCell(CH_GLOBAL_F);
    ASSERT_NE(published, nullptr);
    for (const auto &c : cases) {
        m.setFramesPerSecondKeepFrames(c.first);
        m.setEvaluateTime(c.second);
        // The frame published with the time (what compiled expressions
        // read) and the one computed on request.
        float cell = *published;
        float got = m.getGlobalValue(CH_GLOBAL_F);
        float want = (float)UTround(
            CHroundToDigits(c.second * c.first + 1.0f, 5));
        for (float value : {cell, got})
            if (std::memcmp(&value, &want, sizeof(value)) != 0 &&
                !(std::isnan(value) && std::isnan(want))) {
                ADD_FAILURE() << "time " << c.second << " at " << c.first
                              << ": " << value << " vs " << want;
                return;
            }
    }
}

TEST_F(CH_ManagerTest, GlobalValues)
{
    CH_Manager &m = *manager();
    m.setFramesPerSecondKeepFrames(24);
    m.setEvaluateTime(1.0f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_F), 25.0f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_FF), 25.0f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_T), 1.0f);
    m.setEvaluateTime(0.02083333f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_FF), 1.5f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_F), 2.0f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_FPS), 24.0f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_NFRAMES), 600.0f);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_TSTART), 0.0f);
    EXPECT_NEAR(m.getGlobalValue(CH_GLOBAL_TEND), 599.0f / 24.0f, 1e-5f);
    EXPECT_NEAR(m.getGlobalValue(CH_GLOBAL_TLENGTH), 599.0f / 24.0f, 1e-5f);
    EXPECT_EQ(m.getGlobalValue(10), 0.0f);
    EXPECT_EQ(m.getGlobalValue(-1), 0.0f);

    // FSTART and FEND are whole frames only while integer frames are on.
    m.setRange(0.0104f, 2.0f);
    float fstart = m.getFrame(m.getGlobalStart());
    EXPECT_NE(fstart, std::floor(fstart));
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_FSTART), (float)std::floor(fstart + 0.5f));
    m.setIntegerFrames(0);
    EXPECT_EQ(m.getGlobalValue(CH_GLOBAL_FSTART), fstart);

    UT_String text;
    m.setEvaluateTime(1.0f / 3.0f);
    m.getGlobalValueText(CH_GLOBAL_T, text);
    EXPECT_EQ(str(text), "0.333333");

    // The table: names, indices and time dependence.
    const CH_LocalVariable *t = CH_Manager::getGlobalVariableTable();
    const char *names[] = {"F", "FF", "T", "FPS", "NFRAMES", "TEND",
                           "TLENGTH", "TSTART", "FSTART", "FEND"};
    int ids[] = {0, 1, 2, 9, 3, 6, 4, 5, 7, 8};
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(t[i].name, nullptr);
        EXPECT_STREQ(t[i].name, names[i]);
        EXPECT_EQ(t[i].id, ids[i]);
        EXPECT_EQ(t[i].flags & CH_VAR_TIME, i < 3 ? 1u : 0u);
    }
    EXPECT_EQ(t[10].name, nullptr);
}

TEST_F(CH_ManagerTest, Timecode)
{
    CH_Manager &m = *manager();
    char buf[64];
    m.setFramesPerSecondKeepFrames(25);
    EXPECT_EQ(m.formatTimecode(buf, 3661.0f), 11);
    EXPECT_STREQ(buf, "01:01:01:01");
    float t = -1;
    EXPECT_EQ(m.parseTimecode(buf, &t), 1);
    EXPECT_FLOAT_EQ(t, 3661.0f);

    m.setFramesPerSecondKeepFrames(30);
    m.formatTimecode(buf, 0.0f);
    EXPECT_STREQ(buf, "00:00:00:01");
    m.formatTimecode(buf, 1.0f);
    EXPECT_STREQ(buf, "00:00:01:01");

    // The offset is added when formatting and taken off when parsing.
    m.setTimecodeOffset(60.0f);
    m.formatTimecode(buf, 0.0f);
    EXPECT_STREQ(buf, "00:01:00:01");
    EXPECT_EQ(m.parseTimecode("00:01:00:01", &t), 1);
    EXPECT_FLOAT_EQ(t, 0.0f);

    // Fractional rates and times: the frame number is rounded to five
    // digits before it is split (a single-precision transcription of the
    // steps in Python gives these).
    const struct {
        float t, fps;
        const char *text;
    } fractional[] = {{0.1f, 30.0f, "00:00:00:04"},
                      {59.99f, 29.97f, "00:01:00:00"},
                      {100.0f, 29.97f, "00:01:40:01"},
                      {1.0f / 3.0f, 29.97f, "00:00:00:10"},
                      {3599.5f, 24.0f, "00:59:59:13"},
                      {12.345f, 25.0f, "00:00:12:09"}};
    m.setTimecodeOffset(0.0f);
    for (const auto &c : fractional) {
        SCOPED_TRACE(c.text);
        m.setFramesPerSecondKeepFrames(c.fps);
        m.formatTimecode(buf, c.t);
        EXPECT_STREQ(buf, c.text);
    }
    m.setFramesPerSecondKeepFrames(30);
    m.setTimecodeOffset(60.0f);

    for (const char *bad : {"", "12:30", "ab:cd:ef:gh", "1:2:3"}) {
        t = 5;
        EXPECT_EQ(m.parseTimecode(bad, &t), 0) << bad;
        EXPECT_EQ(t, 0.0f) << bad;
    }
    t = 5;
    EXPECT_EQ(m.parseTimecode(nullptr, &t), 0);
    EXPECT_EQ(t, 0.0f);

    // Times beyond the int range format without undefined conversions.
    m.setTimecodeOffset(0.0f);
    EXPECT_GT(m.formatTimecode(buf, 1e30f), 0);
    EXPECT_LT(std::strlen(buf), sizeof(buf));
    EXPECT_GT(m.formatTimecode(buf, NAN), 0);
}

TEST_F(CH_ManagerTest, VariableLookup)
{
    CH_Manager &m = *manager();
    m.setEvaluateTime(0.5f);
    int td = 0;
    const char *v = m.getVariableValue("F", &td);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "31");
    EXPECT_EQ(td, 1);
    td = 0;
    v = m.getVariableValue("FPS", &td);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "60");
    EXPECT_EQ(td, 0);
    EXPECT_EQ(m.getVariableValue("NOPE_NOT_A_VARIABLE", &td), nullptr);
    EXPECT_EQ(m.getVariableValue("f", &td), nullptr);

    // With an evaluation context its local tables come first.
    CH_Collection c(&m);
    c.setName("geo1");
    m.setEvalCollection(&c);
    td = 0;
    v = m.getVariableValue("OS", &td);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "geo1");
    EXPECT_EQ(td, 0);
    v = m.getVariableValue("F", &td);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "31");
    EXPECT_EQ(td, 1);
    UT_String expanded;
    EXPECT_EQ(m.expandString("$OS/$F", expanded, 0.0f, nullptr), 0x8000);
    EXPECT_EQ(str(expanded), "geo1/1");
    m.setEvalCollection(nullptr);

    UT_String out;
    CH_Manager::lookupVariableText("T", out);
    EXPECT_EQ(str(out), "0.5");
    UTsetEnv("KV_CHM_LOOKUP", "from env");
    CH_Manager::lookupVariableText("KV_CHM_LOOKUP", out);
    EXPECT_EQ(str(out), "from env");
    CH_Manager::lookupVariableText("KV_CHM_NOT_SET_ANYWHERE", out);
    EXPECT_EQ(out.buffer(), nullptr);
}

TEST_F(CH_ManagerTest, LookupManagerCanBeSetAlone)
{
    // The hooks read the lookup manager's variables; setting it leaves the
    // current manager as it is.
    CH_Manager &m = *manager();
    m.makeCurrent();
    CH_Manager other(0);
    other.setFramesPerSecondKeepFrames(24);
    UT_String out;
    CH_Manager::lookupVariableText("FPS", out);
    EXPECT_EQ(str(out), "60");

    CH_Manager::setLookupManager(&other);
    EXPECT_EQ(CH_Manager::getCurrent(), &m);
    CH_Manager::lookupVariableText("FPS", out);
    EXPECT_EQ(str(out), "24");

    // Without one only the environment answers.
    CH_Manager::setLookupManager(nullptr);
    CH_Manager::lookupVariableText("FPS", out);
    EXPECT_EQ(out.buffer(), nullptr);
    m.makeCurrent();
}

TEST_F(CH_ManagerTest, ExpandingWithoutSubstitutionReturnsTheInput)
{
    const char *in = "plain text, no variables";
    UT_String out;
    EXPECT_EQ(manager()->expandString(in, out, 0.0f, nullptr), 0);
    EXPECT_EQ(out.buffer(), in);
}

TEST_F(CH_ManagerTest, ExpandsVariablesAndExpressions)
{
    CH_Manager &m = *manager();
    UTsetEnv("KV_CHM_EXPAND", "abc");
    struct {
        const char *in;
        float time;
        const char *out;
        int flags;
    } cases[] = {
        {"$F", 0.0f, "1", 0x8000},
        {"frame ${F}.", 1.0f, "frame 61.", 0x8000},
        {"$FPS fps", 0.0f, "60 fps", 0},
        {"$KV_CHM_EXPAND/x", 0.0f, "abc/x", 0},
        {"<$KV_CHM_UNSET_NAME>", 0.0f, "<>", 0},
        {"`1+2`", 0.0f, "3", 0},
        {"v`$T*2`", 2.0f, "v4", 0x8000},
    };
    for (auto &c : cases) {
        UT_String out;
        EXPECT_EQ(m.expandString(c.in, out, c.time, nullptr), c.flags)
            << c.in;
        EXPECT_EQ(str(out), c.out) << c.in;
    }
    // The evaluation time is restored.
    m.setEvaluateTime(7.0f);
    UT_String out;
    m.expandString("$T", out, 3.0f, nullptr);
    EXPECT_EQ(str(out), "3");
    EXPECT_EQ(m.getEvaluateTime(), 7.0f);
}

// A script expands the same back-quoted texts again and again: each
// expansion must still see the values and the time of its own moment
// (the time mark comes from the text: both branches of an if are read),
// and a text that fails must fail every time.
TEST_F(CH_ManagerTest, RepeatedExpressionTextsAreEvaluatedAfresh)
{
    CH_Manager &m = *manager();
    UTsetEnv("KV_CHM_ON", "1");
    struct {
        const char *on;
        float time;
        const char *out;
        int flags;
    } cases[] = {
        {"1", 2.0f, "4", 0x8000},
        {"0", 2.0f, "0", 0x8000},
        {"1", 3.0f, "6", 0x8000},
        {"0", 3.0f, "0", 0x8000},
        {"1", 0.5f, "1", 0x8000},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " at " << c.time);
        UTsetEnv("KV_CHM_ON", c.on);
        UT_String out;
        EXPECT_EQ(m.expandString("`if($KV_CHM_ON, $T*2, 0)`", out, c.time,
                                 nullptr),
                  c.flags);
        EXPECT_EQ(str(out), c.out);
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPRclearError();
        UT_String text;
        CH_Manager::evaluateExpressionText("1 +", text);
        EXPECT_NE(EXPRerrorNumber, 0);
    }
    EXPRclearError();
}

TEST_F(CH_ManagerTest, ExpansionIsBoundedByItsBuffers)
{
    // A long value repeated: the result is cut at 16383 characters and
    // counts as substituted.
    std::string value(3000, 'x');
    UTsetEnv("KV_CHM_LONG", value.c_str());
    std::string in;
    for (int i = 0; i < 8; ++i)
        in += "$KV_CHM_LONG";
    UT_String out;
    manager()->expandString(in.c_str(), out, 0.0f, nullptr);
    ASSERT_NE(out.buffer(), nullptr);
    EXPECT_LE(std::strlen(out.buffer()), 16383u);
    EXPECT_GE(std::strlen(out.buffer()), 16000u);

    // A plain input longer than the buffer.
    std::string plain(40000, 'p');
    manager()->expandString(plain.c_str(), out, 0.0f, nullptr);
    ASSERT_NE(out.buffer(), nullptr);
    EXPECT_LE(std::strlen(out.buffer()), 16383u);
}

TEST_F(CH_ManagerTest, EvaluatesExpressions)
{
    CH_Manager &m = *manager();
    int td = -1;
    EXPECT_FLOAT_EQ(m.evaluateFloat("$T * 2", 1.5f, nullptr, &td), 3.0f);
    EXPECT_EQ(td, 1);
    EXPECT_FLOAT_EQ(m.evaluateFloat("$FPS + 1", 1.5f, nullptr, &td), 61.0f);
    EXPECT_EQ(td, 0);
    UT_String out;
    EXPECT_EQ(m.evaluateString(out, "$F", 1.0f, nullptr), 1);
    EXPECT_EQ(str(out), "61");
    UT_String text;
    CH_Manager::evaluateExpressionText("2 * 21", text);
    EXPECT_EQ(str(text), "42");
}

// A function that evaluates itself again through the expression hook.
int theRecursionCalls = 0;

void
recurseHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    ++theRecursionCalls;
    UT_String text;
    CH_Manager::evaluateExpressionText("chtest_recurse()", text);
    result->data.f = 1.0f;
}

TEST_F(CH_ManagerTest, ExpressionNestingIsLimited)
{
    static EXPR_Function recurse(0, "chtest_recurse", 0, EXPR_TYPE_FLOAT,
                                 nullptr, recurseHandler);
    static bool added = false;
    if (!added) {
        EXPRaddFunction(&recurse);
        added = true;
    }
    theRecursionCalls = 0;
    UT_String text;
    CH_Manager::evaluateExpressionText("chtest_recurse()", text);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_RECURSION);
    EXPECT_EQ(theRecursionCalls, 19);
}

TEST_F(CH_ManagerTest, NamedVariables)
{
    CH_Manager &m = *manager();
    int ownerA = 0, ownerB = 0;
    void *a = &ownerA;
    void *b = &ownerB;
    void *none = nullptr;

    EXPECT_EQ(m.setVariable("x", 1.0f, &a), 1);
    ASSERT_NE(m.getNamedVariables(), nullptr);
    EXPECT_EQ(m.setVariable("x", 1.0f, &a), 0);
    EXPECT_EQ(m.setVariable("x", 2.0f, &a), 1);
    // A caller without owner learns the owner.
    EXPECT_EQ(m.setVariable("x", 2.0f, &none), 0);
    EXPECT_EQ(none, a);
    // Another owner: a conflict; the value is still stored.
    void *claim = b;
    EXPECT_EQ(m.setVariable("x", 3.0f, &claim), -1);
    EXPECT_EQ(claim, a);
    EXPECT_EQ(m.findNamedVariable("x")->value, 3.0f);

    EXPECT_EQ(m.releaseVariables(a), 1);
    EXPECT_EQ(m.findNamedVariable("x")->owner, nullptr);
    // An unowned variable is taken by the next owner.
    claim = b;
    EXPECT_EQ(m.setVariable("x", 3.0f, &claim), 0);
    EXPECT_EQ(m.findNamedVariable("x")->owner, b);

    std::ostringstream os;
    m.setVariable("y", 0.5f, &none);
    m.printVariables(os);
    std::string printed = os.str();
    EXPECT_NE(printed.find("x 3\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("y 0.5\n"), std::string::npos) << printed;
}

// The curve function param reads named variables this way.
TEST_F(CH_ManagerTest, ParamScenario)
{
    CH_Manager &m = *manager();
    EXPECT_EQ(m.getVariable("x", 3.0f), 3.0f);
    ASSERT_NE(m.findNamedVariable("x"), nullptr);
    int node = 0;
    void *owner = &node;
    EXPECT_EQ(m.setVariable("x", 5.0f, &owner), 1);
    EXPECT_EQ(m.getVariable("x", 3.0f), 5.0f);
    EXPECT_EQ(m.releaseVariables(&node), 1);
    EXPECT_EQ(m.getVariable("x", 3.0f), 3.0f);
}

TEST_F(CH_ManagerTest, DependentsHearOfChanges)
{
    CH_Manager &m = *manager();
    CH_Collection c(&m);
    m.setEvalCollection(&c);
    m.getVariable("speed", 1.0f);
    m.getVariable("speed", 1.0f);  // registered once
    m.setEvalCollection(nullptr);
    EXPECT_TRUE(c.isRegistered());
    EXPECT_EQ(m.findNamedVariable("speed")->dependents.entries(), 1);

    int node = 0;
    void *owner = &node;
    c.setChanged(0);
    EXPECT_EQ(m.setVariable("speed", 4.0f, &owner), 1);
    EXPECT_EQ(c.getChanged(), 1);

    // After the collection is removed it hears nothing more.
    m.removeDependent(&c);
    EXPECT_EQ(m.findNamedVariable("speed")->dependents.entries(), 0);
    c.setChanged(0);
    EXPECT_EQ(m.setVariable("speed", 6.0f, &owner), 1);
    EXPECT_EQ(c.getChanged(), 0);
}

TEST_F(CH_ManagerTest, RescaleStretchesChannelsToTheNewRange)
{
    CH_Manager &m = *manager();
    CH_Collection c(&m);
    std::istringstream is(
        "{ channel tx { lefttype = hold righttype = hold default = 0\n"
        "  segment { length = 2 value = 0 10 expr = linear() } } }\n");
    ASSERT_EQ(c.load(is, 0, nullptr), 0);
    CH_Channel *tx = c.getChannel("tx");
    ASSERT_NE(tx, nullptr);
    EXPECT_FLOAT_EQ(tx->getLength(), 2.0f);

    float oldStart = m.getGlobalStart();
    float oldEnd = m.getGlobalEnd();
    m.setFrameCount(1199);  // the range doubles: 0 .. 19.966667
    m.rescaleChannels(&c, oldStart, oldEnd);
    EXPECT_FLOAT_EQ(tx->getStart(), 0.0f);
    EXPECT_NEAR(tx->getLength(), 2.0f * 1198.0f / 599.0f, 1e-4f);

    // An empty old range leaves the lengths alone.
    float before = tx->getLength();
    m.rescaleChannels(&c, 3.0f, 3.0f);
    EXPECT_NEAR(tx->getLength(), before, 1e-5f);
    EXPECT_TRUE(std::isfinite(tx->getStart()));
    m.rescaleChannels(nullptr, 0, 1);
}

}  // namespace

// Compiled float expressions read the global variables from process-wide
// cells instead of converting them. Each source is kept compiled across a
// run of changes to the manager, the current manager and the evaluation
// time, and evaluated with that reading (fast) and through the conversions
// (general); every value, error and time mark must agree.
TEST_F(CH_ManagerTest, CompiledExpressionsFollowTheCurrentManager)
{
    const char *sources[] = {
        "$F*2+1", "$FF-$F", "$T*$FPS", "1+2*$T+3*$T^2+4*$T^3+5*$T^4+6*$T^5",
        "$NFRAMES+$TLENGTH", "$TSTART-$TEND", "$FSTART*1000+$FEND",
        "sin($F*3)*2+1", "fit($T,0,1,0,10)", "$T"};
    const int n = (int)(sizeof(sources) / sizeof(sources[0]));
    std::vector<std::unique_ptr<CH_Expression>> fast, general;
    for (const char *s : sources) {
        fast.emplace_back(new CH_Expression(s));
        general.emplace_back(new CH_Expression(s));
    }
    CH_Manager *a = manager();
    CH_Manager *b = nullptr;
    float scratch = 0.0f;
    struct Step {
        const char *label;
        std::function<void()> run;
    } steps[] = {
        {"start", [] {}},
        {"time", [&] { a->setEvaluateTime(1.2345f); }},
        {"same time", [&] { a->setEvaluateTime(1.2345f); }},
        {"minus zero", [&] { a->setEvaluateTime(-0.0f); }},
        {"plus zero", [&] { a->setEvaluateTime(0.0f); }},
        {"negative", [&] { a->setEvaluateTime(-3.7f); }},
        {"fps", [&] { a->setFramesPerSecond(24.0f); }},
        {"frames", [&] { a->setFrameCount(100); }},
        {"range", [&] { a->setRange(1.0104f, 3.0f); }},
        {"integer frames off", [&] { a->setIntegerFrames(0); }},
        {"flags", [&] { a->setFlags(a->getFlags() | CH_MGR_INTEGER_FRAMES); }},
        {"fps keep frames", [&] { a->setFramesPerSecondKeepFrames(30.0f); }},
        {"time again", [&] { a->setEvaluateTime(2.5f); }},
        {"evaluation at another time",
         [&] { scratch = a->evaluateFloat("$F+$T", 7.25f, nullptr, nullptr); }},
        {"expansion at another time",
         [&] {
             UT_String out;
             a->expandString("$F", out, 9.0f, nullptr);
         }},
        {"second manager",
         [&] {
             b = new CH_Manager(0);
             b->setFramesPerSecond(25.0f);
             b->setEvaluateTime(4.0f);
             b->makeCurrent();
         }},
        {"first changes while not current",
         [&] {
             a->setEvaluateTime(6.0f);
             a->setFramesPerSecond(12.0f);
         }},
        {"first again", [&] { a->makeCurrent(); }},
        {"second again", [&] { b->makeCurrent(); }},
        {"current destroyed",
         [&] {
             delete b;
             b = nullptr;
         }},
        {"no current manager", [&] { a->setEvaluateTime(8.0f); }},
        {"first back", [&] { a->makeCurrent(); }},
        {"cleared", [&] { CH_Manager::clearCurrent(); }},
        {"first back again", [&] { a->makeCurrent(); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        step.run();
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(sources[i]);
            EXPRclearError();
            float x = fast[i]->evaluate();
            int ex = EXPRerrorNumber;
            // The same context as evaluate()'s, through the general walk.
            CH_EvalContext walk = CHcurrentEvalContext();
            walk.fastPath = false;
            EXPRclearError();
            float y = general[i]->evaluate(walk);
            int ey = EXPRerrorNumber;
            EXPECT_EQ(std::memcmp(&x, &y, sizeof(x)), 0) << x << " vs " << y;
            EXPECT_EQ(ex, ey);
            EXPECT_EQ(fast[i]->isTimeDependent(), general[i]->isTimeDependent());
        }
    }
    EXPRclearError();
    (void)scratch;
}

// The cells are really what compiled programs read: a value planted in
// the cell of $T shows, and a NaN there makes the program convert $T,
// which puts the true value back.
TEST_F(CH_ManagerTest, CompiledExpressionsReadTheCells)
{
    CH_Manager &m = *manager();
    m.setEvaluateTime(0.5f);
    float *cellT = const_cast<float *>(CH_Manager::getGlobalValueCell(CH_GLOBAL_T));
    const float *cellF = CH_Manager::getGlobalValueCell(CH_GLOBAL_F);
    ASSERT_NE(cellT, nullptr);
    ASSERT_NE(cellF, nullptr);
    EXPECT_EQ(CH_Manager::getGlobalValueCell(CH_GLOBAL_COUNT), nullptr);
    EXPECT_EQ(CH_Manager::getGlobalValueCell(-1), nullptr);
    EXPECT_EQ(*cellT, 0.5f);
    // $F is published with the time, so that programs read it directly.
    EXPECT_EQ(*cellF, 31.0f);
    CH_Expression frame("$F*2");
    EXPECT_EQ(frame.evaluate(), 62.0f);
    EXPECT_TRUE(frame.isTimeDependent());
    m.setEvaluateTime(1.0f);
    EXPECT_EQ(*cellF, 61.0f);
    EXPECT_EQ(frame.evaluate(), 122.0f);
    // A planted NaN makes the program convert $F, which puts it back.
    *const_cast<float *>(cellF) = NAN;
    EXPECT_EQ(frame.evaluate(), 122.0f);
    EXPECT_EQ(*cellF, 61.0f);
    // A new rate republishes the frame of the same time.
    m.setFramesPerSecond(24.0f);
    EXPECT_EQ(*cellF, 25.0f);
    EXPECT_EQ(frame.evaluate(), 50.0f);

    CH_Expression time("$T*2");
    EXPECT_EQ(time.evaluate(), 2.0f);
    *cellT = 100.0f;
    EXPECT_EQ(time.evaluate(), 200.0f);
    EXPECT_TRUE(time.isTimeDependent());
    *cellT = NAN;
    EXPECT_EQ(time.evaluate(), 2.0f);
    EXPECT_EQ(*cellT, 1.0f);
}
