#include "clip/CL_Track.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_Clip.h"
#include "tests/support/KvTestSupport.h"

namespace {

// A clip with one track holding values.
struct OneTrack
{
    CL_Clip clip;
    CL_Track *track;
    explicit OneTrack(const std::vector<float> &values)
        : clip(int(values.size()))
    {
        track = clip.addTrack("t");
        for (size_t i = 0; i < values.size(); i++)
            (*track)(int(i)) = values[i];
    }
};

} // namespace

TEST(CL_TrackTest, NamesAreSanitisedAndSplitIntoBaseAndSuffix)
{
    CL_Clip clip(1);
    // Suffixes are kept whole rather than in 16 bits: 'c70000' kept as
    // 4464 would share its number with 'c4464', and the clip's next unique
    // name (the largest suffix + 1) would then repeat a channel's name.
    // Digit runs past an int read as CL_SUFFIX_MAX, so that suffix + 1
    // still fits.
    struct Case
    {
        const char *name, *stored;
        int baseLength, suffix;
    } cases[] = {{"a b.c", "a_b_c", 5, 0},
                 {"x:y/z-1_2", "x:y/z-1_2", 8, 2},
                 {"chan10", "chan10", 4, 10},
                 {"10", "10", 0, 10},
                 {"chan", "chan", 4, 0},
                 {"c70000", "c70000", 1, 70000},
                 {"c2147483646", "c2147483646", 1, CL_SUFFIX_MAX},
                 {"c2147483647", "c2147483647", 1, CL_SUFFIX_MAX},
                 {"c99999999999999999999", "c99999999999999999999", 1, CL_SUFFIX_MAX}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        CL_Track *t = clip.addTrack(c.name);
        EXPECT_STREQ(t->getName(), c.stored);
        EXPECT_EQ(t->getBaseLength(), c.baseLength);
        EXPECT_EQ(t->getSuffix(), c.suffix);
        EXPECT_EQ(t->getNameHash(), CLnameHash(c.stored));
    }
    // Names have no length limit: a base past 16 bits keeps its length,
    // and a suffix is read after it, not inside it.
    const std::string longBase(65536 + 3, 'a');
    for (const std::string &digits : {std::string(), std::string("12"), std::string(70000, '9')})
    {
        SCOPED_TRACE(digits.size());
        const CL_Track *t = clip.addTrack((longBase + digits).c_str());
        EXPECT_EQ(t->getBaseLength(), int(longBase.size()));
        EXPECT_EQ(t->getSuffix(), digits.empty() ? 0 : digits.size() == 2 ? 12 : CL_SUFFIX_MAX);
    }
    EXPECT_EQ(CLnameHash(""), 0);
    EXPECT_EQ(CLnameHash("ab"), uint8_t('a' + 'b'));
}

TEST(CL_TrackTest, ExtendRulesOutsideTheData)
{
    OneTrack two({0.0f, 10.0f});
    struct Case
    {
        int rule;
        float at, want;
    } cases[] = {
        {CL_EXTEND_HOLD, -1, 0},     {CL_EXTEND_SLOPE, -1, -10},
        {CL_EXTEND_CYCLE, -1, 10},   {CL_EXTEND_MIRROR, -1, 10},
        {CL_EXTEND_HOLD, 2.5f, 10},  {CL_EXTEND_SLOPE, 2.5f, 25},
        {CL_EXTEND_CYCLE, 2.5f, 5},  {CL_EXTEND_MIRROR, 2.5f, 5},
        {CL_EXTEND_DEFAULT, 7, 3},   {CL_EXTEND_DEFAULT, -7, 3},
    };
    two.track->setDefault(3.0f);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(CL_Track::getExtendName(c.rule)) + " at " +
                     std::to_string(c.at));
        two.track->setLeftExtend(c.rule);
        two.track->setRightExtend(c.rule);
        EXPECT_FLOAT_EQ(two.track->evaluateSingle(c.at), c.want);
    }

    OneTrack three({0.0f, 10.0f, 20.0f});
    three.track->setRightExtend(CL_EXTEND_MIRROR);
    const float mirror[] = {10, 0, 10, 20};
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(three.track->evaluateSingle(float(3 + i)), mirror[i]);
    EXPECT_FLOAT_EQ(three.track->evaluateSingle(2.0f), 20.0f);

    // One sample: every rule but default gives it everywhere.
    OneTrack one({4.0f});
    for (int rule = 0; rule < 4; rule++)
    {
        one.track->setLeftExtend(rule);
        one.track->setRightExtend(rule);
        EXPECT_FLOAT_EQ(one.track->evaluateSingle(-3.5f), 4.0f);
        EXPECT_FLOAT_EQ(one.track->evaluateSingle(9.25f), 4.0f);
    }
    EXPECT_STREQ(CL_Track::getExtendName(9), "unknown");
}

TEST(CL_TrackTest, RangeEvaluationWritesExactlyNValues)
{
    OneTrack two({0.0f, 10.0f});
    float out[4] = {-1, -1, -1, 99};
    two.track->evaluate(-0.5f, 1.5f, out, 3);
    EXPECT_FLOAT_EQ(out[0], 0.0f);  // one left value (hold)
    EXPECT_FLOAT_EQ(out[1], 0.0f);  // two inside values
    EXPECT_FLOAT_EQ(out[2], 10.0f);
    EXPECT_FLOAT_EQ(out[3], 99.0f); // never written

    OneTrack ramp({1, 4, 9, 16, 25});
    std::vector<float> same(5);
    ramp.track->evaluate(0, 4, same.data(), 5);
    EXPECT_EQ(same, (std::vector<float>{1, 4, 9, 16, 25}));

    CL_Clip empty(1);
    CL_Track *t = empty.addTrack("e");
    t->setLength(0, 0);
    float zeros[3] = {5, 5, 5};
    t->evaluate(0, 10, zeros, 3);
    EXPECT_EQ(zeros[0] + zeros[1] + zeros[2], 0.0f);

    // Many ranges and counts never write past n.
    for (int n = 1; n < 40; n++)
        for (float a = -7.3f; a < 8; a += 1.7f)
        {
            std::vector<float> buf(size_t(n) + 1, 123.0f);
            ramp.track->setLeftExtend(CL_EXTEND_CYCLE);
            ramp.track->setRightExtend(CL_EXTEND_MIRROR);
            ramp.track->evaluate(a, a + 0.37f * float(n), buf.data(), n);
            ASSERT_EQ(buf[size_t(n)], 123.0f) << n << " " << a;
        }
}

// The extend rules and range evaluation against numpy (pad modes edge,
// wrap and reflect; interp inside the data).
TEST(CL_TrackTest, MatchesNumpyPadAndInterp)
{
    std::vector<float> data = {3, -1, 4, 1, -5, 9, 2, 6};
    OneTrack tr(data);
    std::ostringstream out;
    out.precision(9);
    const int rules[] = {CL_EXTEND_HOLD, CL_EXTEND_CYCLE, CL_EXTEND_MIRROR};
    for (int rule : rules)
    {
        tr.track->setLeftExtend(rule);
        tr.track->setRightExtend(rule);
        // Integer indices -20..27 through the unit-step shortcut.
        std::vector<float> v(48);
        tr.track->evaluate(-20, 27, v.data(), 48);
        out << "pad " << rule;
        for (float x : v)
            out << " " << x;
        out << "\n";
        // And one by one.
        out << "single " << rule;
        for (int i = -20; i <= 27; i++)
            out << " " << tr.track->evaluateSingle(float(i));
        out << "\n";
    }
    // Fractional positions inside the data.
    std::vector<float> v(29);
    tr.track->evaluate(0.25f, 7.0f, v.data(), 29);
    out << "interp 0.25 7.0 29";
    for (float x : v)
        out << " " << x;
    out << "\n";
    out << "data";
    for (float x : data)
        out << " " << x;
    out << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("eval.txt"), out.str()));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/track_ref.py' eval '" +
                                     dir.file("eval.txt") + "'",
                                 &report),
              0)
        << report;
}

// Range evaluation over every pair of extend rules, short and long tracks,
// ranges before, across and after the data and counts above and below the
// slots, against track_ref.py's transcription of the range rule.
TEST(CL_TrackTest, RangesMatchTheTranscription)
{
    uint32_t state = 12345;
    auto next = [&state](int mod) {
        state = state * 1103515245u + 12345u;
        return int((state >> 8) % uint32_t(mod));
    };
    std::ostringstream out;
    out.precision(9);
    int cases = 0;
    for (int len = 1; len <= 5; len++)
        for (int left = 0; left <= 4; left++)
            for (int right = 0; right <= 4; right++)
                for (int rep = 0; rep < 6; rep++)
                {
                    std::vector<float> data;
                    for (int i = 0; i < len; i++)
                        data.push_back(float(next(41) - 20) * 0.5f);
                    OneTrack tr(data);
                    tr.track->setLeftExtend(left);
                    tr.track->setRightExtend(right);
                    tr.track->setDefault(7.25f);
                    // Quarter-index starts and widths; counts 1 .. 24.
                    const float start = float(next(61) - 30) * 0.25f;
                    const float end = start + float(next(64)) * 0.25f;
                    const int n = 1 + next(24);
                    const float unwritten = -12345.0f;
                    std::vector<float> v(size_t(n) + 1, unwritten);
                    tr.track->evaluate(start, end, v.data(), n);
                    ASSERT_EQ(v[size_t(n)], unwritten);
                    out << "range " << len;
                    for (float x : data)
                        out << " " << x;
                    out << " " << left << " " << right << " 7.25 " << start << " " << end
                        << " " << n;
                    for (int i = 0; i < n; i++)
                    {
                        if (v[size_t(i)] == unwritten)
                            out << " -";
                        else
                            out << " " << v[size_t(i)];
                    }
                    out << "\n";
                    cases++;
                }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("range.txt"), out.str()));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/track_ref.py' range '" +
                                     dir.file("range.txt") + "'",
                                 &report),
              0)
        << report;
    EXPECT_EQ(cases, 5 * 5 * 5 * 6);
}

TEST(CL_TrackTest, WholeTrackOperations)
{
    OneTrack t({1, 2, 3});
    t.track->shift(1);
    EXPECT_EQ(std::vector<float>(t.track->getData(), t.track->getData() + 3),
              (std::vector<float>{3, 1, 2}));
    t.track->shift(-1);
    t.track->shift(-1);
    EXPECT_EQ(std::vector<float>(t.track->getData(), t.track->getData() + 3),
              (std::vector<float>{2, 3, 1}));

    OneTrack flat({5, 5, 5});
    EXPECT_EQ(flat.track->isAnimated(), 0);
    flat.track->setLeftExtend(CL_EXTEND_DEFAULT);
    flat.track->setDefault(1.0f);
    EXPECT_EQ(flat.track->isAnimated(), 1);
    flat.track->normalize();
    EXPECT_FLOAT_EQ(flat.track->evaluateSingle(1), 0.0f);

    // Negative samples are negated, over the whole track or over a range
    // limited to it (by hand: only samples 1..2 of the second track).
    OneTrack neg({-1, 2, -3, -4});
    neg.track->absolute();
    EXPECT_EQ(std::vector<float>(neg.track->getData(), neg.track->getData() + 4),
              (std::vector<float>{1, 2, 3, 4}));
    OneTrack part({-1, -2, -3, -4});
    part.track->absolute(1, 2);
    EXPECT_EQ(std::vector<float>(part.track->getData(), part.track->getData() + 4),
              (std::vector<float>{-1, 2, 3, -4}));
    part.track->absolute(-5, 9);
    EXPECT_EQ(std::vector<float>(part.track->getData(), part.track->getData() + 4),
              (std::vector<float>{1, 2, 3, 4}));

    OneTrack wrap({170, -170, 175});
    wrap.track->unwrap(180.0f);
    EXPECT_FLOAT_EQ((*wrap.track)(1), 190.0f);
    EXPECT_FLOAT_EQ((*wrap.track)(2), 175.0f);

    OneTrack grow({1, 2});
    grow.track->setLength(4, 1);
    EXPECT_FLOAT_EQ((*grow.track)(3), 2.0f);
    grow.track->setLength(6, 2);
    EXPECT_FLOAT_EQ((*grow.track)(5), 1.0f);
    EXPECT_EQ(grow.track->getMemoryUsage(), 45 + 1 + 4 * 6);

    OneTrack info({-1, 4});
    info.clip.setRate(1.0f);
    std::string line = info.track->printInfo(1.0f, "p", "s");
    EXPECT_EQ(line, "p t                    H,H          -1.00 to     4.00 ("
                    "    4.00) s");
}

// Range tests: completely (every sample within the closed range between
// the smaller and the larger bound) or partially (one sample within); a
// track without samples is completely within and not partially within.
TEST(CL_TrackTest, WithinRangeCompletelyAndPartially)
{
    struct Case
    {
        const char *name;
        std::vector<float> values;
        float lo, hi;
        int completely, partially;
    } cases[] = {
        {"inside, bounds included", {0, 0.5f, 1}, 0, 1, 1, 1},
        {"bounds given high to low", {0, 0.5f, 1}, 1, 0, 1, 1},
        {"one sample out", {0, 1.5f}, 0, 1, 0, 1},
        {"all out", {2, 3}, 0.5f, 1.5f, 0, 0},
        {"touching partly", {0, 1}, 0.5f, 1.5f, 0, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        OneTrack t(c.values);
        EXPECT_EQ(t.track->isWithinRange(c.lo, c.hi, 1), c.completely);
        EXPECT_EQ(t.track->isWithinRange(c.lo, c.hi, 0), c.partially);
    }
    CL_Clip empty(1);
    CL_Track *e = empty.addTrack("e");
    e->setLength(0, 0);
    ASSERT_EQ(e->getLength(), 0);
    EXPECT_EQ(e->isWithinRange(-1, 1, 1), 1);
    EXPECT_EQ(e->isWithinRange(-1, 1, 0), 0);
}
