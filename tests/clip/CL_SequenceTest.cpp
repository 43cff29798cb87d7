#include "clip/CL_Sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "clip/CL_Clip.h"
#include "math/UT_TransformOrder.h"

namespace {

// Segments, each the only track of its own clip.
struct Segments
{
    std::vector<std::unique_ptr<CL_Clip>> clips;
    CL_TrackList list;
    void add(const std::vector<float> &values)
    {
        clips.emplace_back(new CL_Clip(int(values.size())));
        CL_Track *t = clips.back()->addTrack("s");
        for (size_t i = 0; i < values.size(); i++)
            (*t)(int(i)) = values[i];
        list.push_back(t);
    }
};

std::vector<float> ramp(int n, float from)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = from + float(i);
    return v;
}

int sequence(std::vector<float> &out, const Segments &s, int region,
             int method, int shape, float step = 0.0f, float bias = 0.5f,
             int rotational = 0)
{
    return CLsequenceTracks(out, s.list, region, bias, step, 0, method,
                            rotational, 360.0f, shape, 1.0f, 1.0f, 0, nullptr, nullptr);
}

} // namespace

TEST(CL_SequenceTest, LengthsPerMethod)
{
    Segments s;
    for (int i = 0; i < 3; i++)
        s.add(ramp(10, float(10 * i)));
    std::vector<float> out;
    for (int shape = 0; shape <= CL_SHAPE_ADD; shape++)
    {
        SCOPED_TRACE(shape);
        EXPECT_EQ(sequence(out, s, 4, CL_BLEND_OVERLAP, shape), 3 * 10 - 2 * 4);
        EXPECT_EQ(sequence(out, s, 4, CL_BLEND_INSERT, shape), 3 * 10 + 2 * 4);
        EXPECT_EQ(sequence(out, s, 4, CL_BLEND_PRESERVE, shape), 30);
        // Preserve with a region over half the shortest uses half of it.
        EXPECT_EQ(sequence(out, s, 9, CL_BLEND_PRESERVE, shape), 30);
    }
    // Region 0 joins with only the step offset: step 1 continues the slope.
    EXPECT_EQ(sequence(out, s, 0, CL_BLEND_OVERLAP, 0, 1.0f), 30);
    for (int i = 0; i < 30; i++)
        ASSERT_FLOAT_EQ(out[size_t(i)], float(i)) << i;
}

// Every method and shape on segments shorter than the region: nothing is
// read outside a segment (the sanitizer build checks) and the counts hold.
TEST(CL_SequenceTest, ShortSegmentsShrinkTheRegion)
{
    for (int len : {1, 2, 3, 5})
        for (int method = 0; method <= 2; method++)
            for (int shape = 0; shape <= CL_SHAPE_ADD; shape++)
            {
                SCOPED_TRACE("len " + std::to_string(len) + " method " +
                             std::to_string(method) + " shape " +
                             std::to_string(shape));
                Segments s;
                s.add(ramp(len, 0));
                s.add(ramp(len, 5));
                s.add(ramp(len + 7, 50));
                std::vector<float> out;
                int n = sequence(out, s, 8, method, shape, 0.5f);
                EXPECT_EQ(n, int(out.size()));
                EXPECT_GT(n, 0);
                for (float v : out)
                    ASSERT_TRUE(std::isfinite(v));
                // Rotations and translations on the same segments.
                std::vector<float> x, y, z;
                int r = CLsequenceRotations(x, y, z, s.list, s.list, s.list, 8,
                                            0.5f, method, 1, 1, 1,
                                            UT_TransformOrder(), shape, nullptr);
                EXPECT_EQ(r, int(x.size()));
                int t = CLsequenceTranslations(x, y, z, s.list, s.list, s.list,
                                               8, method, nullptr);
                EXPECT_EQ(t, int(x.size()));
                for (float v : x)
                    ASSERT_TRUE(std::isfinite(v));
            }
}

TEST(CL_SequenceTest, RotationalChannelsBlendThroughZero)
{
    Segments s;
    s.add({350, 350, 350, 350});
    s.add({10, 10, 10, 10});
    std::vector<float> out;
    for (int method : {CL_BLEND_INSERT, CL_BLEND_PRESERVE})
    {
        SCOPED_TRACE(method);
        sequence(out, s, 2, method, CL_SHAPE_LINEAR, 0.0f, 0.5f, 1);
        for (float v : out)
        {
            // Never back through 180: the blend stays near the 0/360 seam.
            float d = std::fmod(std::fabs(v), 360.0f);
            EXPECT_TRUE(d <= 20.0f || d >= 340.0f) << v;
        }
    }
    // Insert: the region runs -10 .. 10 (that is 350 .. 370).
    sequence(out, s, 3, CL_BLEND_INSERT, CL_SHAPE_LINEAR, 0.0f, 0.5f, 1);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_NEAR(out[5], 0.0f, 1e-4); // the middle of three inserted values
}

// A long run filled in pieces (as the Interpolate operator fills a long
// gap, polling between them) holds exactly the values of the run filled
// at once, whatever the pieces' lengths; weights asked past the run's
// end write only up to it.
TEST(CL_SequenceTest, PiecesOfARunAreTheWholeRun)
{
    const int n = 1000;
    struct Case
    {
        const char *what;
        int shape;
        float bias;
        int piece;
    } cases[] = {{"linear", CL_SHAPE_LINEAR, 0.5f, 64},
                 {"ease in, biased", CL_SHAPE_EASE_IN, 0.3f, 333},
                 {"ease out", CL_SHAPE_EASE_OUT, 0.5f, 7},
                 {"ease in ease out, biased", CL_SHAPE_EASE_IN_OUT, 0.8f, 999},
                 {"cubic", CL_SHAPE_CUBIC, 0.5f, 128},
                 {"cubic in one piece", CL_SHAPE_CUBIC, 0.5f, 1500}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> whole(size_t(n + 1), -7.0f), pieces(size_t(n + 1), -7.0f);
        if (c.shape == CL_SHAPE_CUBIC)
            CLcubicFill(n, whole.data(), 0.0f, 0.3f, 0.01f, float(n + 1), -2.0f, -0.02f);
        else
            CLblendWeights(n, whole.data(), c.bias, c.shape);
        for (int first = 0; first < n; first += c.piece)
        {
            const int count = std::min(c.piece, n - first);
            if (c.shape == CL_SHAPE_CUBIC)
                CLcubicFillPart(first, count, pieces.data() + first, 0.0f, 0.3f,
                                0.01f, float(n + 1), -2.0f, -0.02f);
            else
                CLblendWeightsPart(n, first, c.piece, pieces.data() + first,
                                   c.bias, c.shape);
        }
        for (int k = 0; k <= n; k++)
            ASSERT_EQ(pieces[size_t(k)], whole[size_t(k)]) << k;
    }
}

TEST(CL_SequenceTest, WeightsAndShapes)
{
    float w[3];
    CLblendWeights(3, w, 0.5f, CL_SHAPE_LINEAR);
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_FLOAT_EQ(w[2], 0.75f);
    CLblendWeights(3, w, 1.0f, CL_SHAPE_LINEAR);
    EXPECT_NEAR(w[1], 0.0f, 1e-6); // the previous segment holds
    CLblendWeights(3, w, 0.0f, CL_SHAPE_LINEAR);
    EXPECT_FLOAT_EQ(w[1], 1.0f);

    struct Case
    {
        int shape;
        float t, rising, falling;
    } cases[] = {{0, 0.25f, 0.25f, 0.75f}, {3, 0.5f, 0.5f, 0.5f},
                 {4, 0.5f, 0.5f, 0.5f},    {5, 0.3f, 1.0f, 1.0f},
                 {2, 1.0f, 1.0f, 0.0f},    {9, 0.5f, 0.0f, 0.0f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.shape);
        EXPECT_NEAR(CLshapeValue(c.shape, c.t, 1), c.rising, 1e-6);
        EXPECT_NEAR(CLshapeValue(c.shape, c.t, 0), c.falling, 1e-6);
    }

    CL_Envelope env;
    env.set(10, 0, 4, 4, 2.0f, CL_SHAPE_LINEAR, CL_SHAPE_LINEAR);
    EXPECT_FLOAT_EQ(env.t[3], 10.0f); // sorted
    EXPECT_FLOAT_EQ(env.evaluate(-1), 0.0f);
    EXPECT_FLOAT_EQ(env.evaluate(2), 1.0f);
    EXPECT_FLOAT_EQ(env.evaluate(4), 2.0f);
    EXPECT_FLOAT_EQ(env.evaluate(11), 0.0f);
    CL_Envelope flat;
    flat.set(0, 1, 3, 3, 1.0f, CL_SHAPE_LINEAR, CL_SHAPE_LINEAR);
    EXPECT_FLOAT_EQ(flat.evaluate(3), 1.0f); // t2 = t3: denominator 1
}

// Every method with the Linear, Ease in Ease out and Cubic shapes on three
// uneven segments, region 3, against a transcription of the sequencer
// (offsets, bent tails and heads, weights, cubic joins and carries)
// written from its description, solved with numpy.
TEST(CL_SequenceTest, BlendRegionsMatchATranscription)
{
    Segments s;
    s.add({0, 1, 3, 6, 10, 15, 21, 28});
    s.add({5, 4, 4, 2, 1, 0, -3, -5});
    s.add({50, 52, 51, 49, 47, 46, 44, 40, 39});
    struct Case
    {
        int method, shape;
        float bias, step;
        std::vector<float> want;
    } cases[] = {
        {0, 0, 0.3f, 0.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 10.975f, 12.95f, 15.925f, 10.175f, 7.45f, 5.725f, 2.0f, 1.0f, 9.625f, 16.25f, 23.875f, 37.625f, 43.75f, 46.875f, 49.0f, 47.0f, 46.0f, 44.0f, 40.0f, 39.0f}},
        {1, 0, 0.3f, 0.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 10.1f, 9.1f, 7.30235f, 2.0f, 1.0f, 24.5f, 35.5f, 43.2945f, 49.0f, 47.0f, 46.0f, 44.0f, 40.0f, 39.0f}},
        {2, 0, 0.3f, 0.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 15.0f, 21.0f, 28.0f, 16.73f, 11.9f, 8.16475f, 5.0f, 4.0f, 4.0f, 2.0f, 1.0f, 0.0f, -3.0f, -5.0f, 21.95f, 33.5f, 42.4321f, 50.0f, 52.0f, 51.0f, 49.0f, 47.0f, 46.0f, 44.0f, 40.0f, 39.0f}},
        {0, 3, 0.5f, 0.5f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 14.4142f, 19.0f, 24.5858f, 23.4142f, 21.0f, 19.5858f, 17.0f, 16.0f, 16.3912f, 16.75f, 18.1088f, 20.8912f, 26.25f, 28.6088f, 28.0f, 26.0f, 25.0f, 23.0f, 19.0f, 18.0f}},
        {1, 4, 0.5f, 1.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 13.0f, 14.0f, 13.0f, 11.0f, 10.0f, 10.0f, 10.6667f, 10.0f, 8.0f, 6.0f, 5.0f, 3.0f, -1.0f, -2.0f}},
        {2, 4, 0.5f, 0.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 15.0f, 21.0f, 28.0f, 28.5312f, 20.5f, 10.4688f, 5.0f, 4.0f, 4.0f, 2.0f, 1.0f, 0.0f, -3.0f, -5.0f, 2.09375f, 20.5f, 39.9062f, 50.0f, 52.0f, 51.0f, 49.0f, 47.0f, 46.0f, 44.0f, 40.0f, 39.0f}},
        {0, 4, 0.5f, 0.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 15.0f, 21.0f, 28.0f, 25.3333f, 12.6667f, 4.0f, 2.0f, 1.0f, 0.0f, -3.0f, -5.0f, 9.07407f, 36.9259f, 51.0f, 49.0f, 47.0f, 46.0f, 44.0f, 40.0f, 39.0f}},
        {1, 3, 0.8f, 0.0f, {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 14.8845f, 17.6f, 11.3837f, 2.0f, 1.0f, 0.577747f, 8.0f, 33.7713f, 49.0f, 47.0f, 46.0f, 44.0f, 40.0f, 39.0f}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.method) + " shape " + std::to_string(c.shape));
        std::vector<float> out;
        const int n = sequence(out, s, 3, c.method, c.shape, c.step, c.bias);
        ASSERT_EQ(n, int(c.want.size()));
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_NEAR(out[i], c.want[i], 2e-4f * std::max(1.0f, std::fabs(c.want[i]))) << i;
    }
}

TEST(CL_SequenceTest, TranslationsContinueInVelocity)
{
    Segments x, y, z;
    x.add(ramp(6, 0));   // velocity 1
    x.add(ramp(6, 100)); // velocity 1, far away
    for (Segments *s : {&y, &z})
    {
        s->add(std::vector<float>(6, 0.0f));
        s->add(std::vector<float>(6, 0.0f));
    }
    std::vector<float> ox, oy, oz;
    int n = CLsequenceTranslations(ox, oy, oz, x.list, y.list, z.list, 3,
                                   CL_BLEND_INSERT, nullptr);
    ASSERT_EQ(n, 15);
    // The joined channel moves by 1 per sample throughout.
    for (int i = 1; i < n; i++)
        EXPECT_NEAR(ox[size_t(i)] - ox[size_t(i - 1)], 1.0f, 1e-4) << i;
}

// Rotation triples about x alone (y and z 0), so that the quaternion blend
// of a gap is the straight blend of the x angles: the copied ranges, the
// step offsets and the filled gaps worked by hand. Segment 0 runs 0..9
// degrees, segment 1 20..29; region 4 for Preserve (copy [0, 8) and
// [2, 10)), 3 for Overlap ([0, 7) and [3, 10)) and Insert (both whole);
// linear weights k / (r + 1).
TEST(CL_SequenceTest, RotationGapsAndRangesWorkedByHand)
{
    Segments x, yz;
    x.add(ramp(10, 0));
    x.add(ramp(10, 20));
    yz.add(std::vector<float>(10, 0.0f));
    yz.add(std::vector<float>(10, 0.0f));
    auto run = [](int from, int to) {
        std::vector<float> v;
        for (int i = from; i <= to; i++)
            v.push_back(float(i));
        return v;
    };
    auto join = [](std::vector<float> a, const std::vector<float> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char *what;
        int method, region;
        float step;
        std::vector<float> want;
    } cases[] = {
        {"preserve", CL_BLEND_PRESERVE, 4, 0.0f,
         join(join(run(0, 7), {10, 13, 16, 19}), run(22, 29))},
        {"overlap", CL_BLEND_OVERLAP, 3, 0.0f,
         join(join(run(0, 6), {10.25f, 14.5f, 18.75f}), run(23, 29))},
        {"insert", CL_BLEND_INSERT, 3, 0.0f,
         join(join(run(0, 9), {11.75f, 14.5f, 17.25f}), run(20, 29))},
        // Step 1: segment 1 starts at the last value written before it,
        // so the gap between equal rotations holds that value.
        {"insert, step 1", CL_BLEND_INSERT, 3, 1.0f,
         join(join(run(0, 9), {9, 9, 9}), run(9, 18))},
        {"overlap, region 0", CL_BLEND_OVERLAP, 0, 0.0f,
         join(run(0, 9), run(20, 29))},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> ox, oy, oz;
        const int n = CLsequenceRotations(
            ox, oy, oz, x.list, yz.list, yz.list, c.region, 0.5f, c.method,
            c.step, c.step, c.step, UT_TransformOrder(), CL_SHAPE_LINEAR, nullptr);
        ASSERT_EQ(n, int(c.want.size()));
        ASSERT_EQ(ox.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); i++)
        {
            EXPECT_NEAR(ox[i], c.want[i], 1e-3f) << i;
            EXPECT_NEAR(oy[i], 0.0f, 1e-3f) << i;
            EXPECT_NEAR(oz[i], 0.0f, 1e-3f) << i;
        }
    }
}

// Three uneven position segments on x (y and z 0) for each method against
// a transcription of the velocity-domain join written from its description
// (three samples each side, the cubic in velocity solved with numpy, the
// running sum from the last sample before the gap, the next segment
// shifted to continue from it).
TEST(CL_SequenceTest, TranslationJoinsMatchATranscription)
{
    Segments x, yz;
    x.add({0, 1, 3, 6, 10, 15, 21});
    x.add({50, 52, 51, 49, 47, 46, 44, 40});
    x.add({5, 5, 6, 8, 11, 15});
    for (int i = 0; i < 3; i++)
        yz.add(std::vector<float>(x.list[size_t(i)]->getLength(), 0.0f));
    struct Case
    {
        int method, region;
        std::vector<float> want;
    } cases[] = {
        {CL_BLEND_INSERT, 3, {0, 1, 3, 6, 10, 15, 21, 27.5f, 33.5f, 38, 40, 42, 41, 39, 37, 36, 34, 30, 25.3125f, 21.8125f, 20.25f, 20.25f, 20.25f, 21.25f, 23.25f, 26.25f, 30.25f}},
        {CL_BLEND_PRESERVE, 2, {0, 1, 3, 6, 10, 15, 19.1111f, 20.3333f, 19.3333f, 18.3333f, 16.3333f, 14.3333f, 13.3333f, 11.3333f, 9.44444f, 9, 10, 11, 13, 16, 20}},
        {CL_BLEND_OVERLAP, 2, {0, 1, 3, 6, 10, 12.8889f, 12.6667f, 10.6667f, 8.66667f, 6.66667f, 5.66667f, 5.66667f, 6.66667f, 8.66667f, 10.6667f, 13.6667f, 17.6667f}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.method);
        std::vector<float> ox, oy, oz;
        const int n = CLsequenceTranslations(ox, oy, oz, x.list, yz.list,
                                             yz.list, c.region, c.method, nullptr);
        ASSERT_EQ(n, int(c.want.size()));
        for (size_t i = 0; i < c.want.size(); i++)
        {
            EXPECT_NEAR(ox[i], c.want[i], 1e-3f) << i;
            EXPECT_NEAR(oy[i], 0.0f, 1e-5f) << i;
        }
    }
}
