// Cooks that rebuild a clip of unchanged size reuse its tracks' storage and
// give the same samples as a node cooked for the first time; a change of
// size gives storage of the new size only. The Math operator's combination
// loops give, bit for bit, the per-sample double arithmetic they stand for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Math.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "op/OP_Director.h"
#include "tests/support/KvAllocCounter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

// Checks storage reuse by cooking one node several times and comparing both the addresses and the
// values of its track data, with a second, newly built node or clip as the reference. The fixture
// holds one channel network; its helpers wire small graphs in it and take snapshots of a clip,
// values by copy and addresses sorted. The merge tests need no network and run one long-lived
// merge object beside a new one per case. The combination test compares whole-array results with a
// plain scalar model, byte by byte. Within a test the order of cooks matters, because each cook
// inherits the storage the one before it left.
class CHOP_RecycleTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    // Gives null when the created node is not a CHOP_Node, so callers check the result before
    // relying on it.
    CHOP_Node *make(const char *type, const std::string &name)
    {
        return dynamic_cast<CHOP_Node *>(net->createNode(type, name.c_str()));
    }
    // Two waves of three channels and samples samples (different shapes),
    // and the node of type over them.
    // (A wave or noise is itself the generator "a".)
    CHOP_Node *network(const std::string &prefix, const char *type, int samples)
    {
        // For a generator type the node under test is "a" itself; "b" is still created, so a
        // caller can look up and resize both names in every graph, but it is wired to nothing.
        const bool generator = std::string(type) == "wave" || std::string(type) == "noise";
        CHOP_Node *a = make(generator ? type : "wave", prefix + "a");
        CHOP_Node *b = make("wave", prefix + "b");
        for (CHOP_Node *w : {a, b}) {
            w->setString(UT_String("c[0-2]"), "channelname", 0, 0);
            w->setInt("units", 1, 0, 0);
            w->setFloat("start", 0, 0, 0);
            // The end index is inclusive: 100 samples run from 0 to 99, and the later change of
            // end to 39 leaves 40.
            w->setFloat("end", (float)(samples - 1), 0, 0);
        }
        b->setInt("wavetype", 3, 0, 0);
        b->setFloat("offset", 0.25f, 0, 0);
        if (generator)
            return a;
        CHOP_Node *n = make(type, prefix + "n");
        n->setInput(0, a);
        n->setInput(1, b);
        // With the combination off only the first input would reach the output; Add makes both
        // waves count.
        if (std::string(type) == "math")
            n->setInt("chopop", CHOP_COMBINE_ADD, 0, 0);
        return n;
    }
    // Copies the values out, so a snapshot stays as it was when a later cook writes into the same
    // storage. A null clip gives an empty list.
    static std::vector<std::vector<float>> samples(const CL_Clip *clip)
    {
        std::vector<std::vector<float>> out;
        for (int i = 0; clip && i < clip->getNumTracks(); i++) {
            const CL_Track *t = clip->getTrack(i);
            out.emplace_back(t->getData(), t->getData() + t->getLength());
        }
        return out;
    }
    // The tracks' sample storage, in any order.
    static std::vector<const float *> storage(const CL_Clip *clip)
    {
        std::vector<const float *> out;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            out.push_back(clip->getTrack(i)->getData());
        // Sorted, so two snapshots are equal when the same blocks are in use, even if the tracks
        // have exchanged them.
        std::sort(out.begin(), out.end());
        return out;
    }
    OP_Network *net = nullptr;
};

TEST_F(CHOP_RecycleTest, RecookReusesStorageAndSizeChangesMatchAFreshNode)
{
    const char *types[] = {"merge", "math", "wave", "noise"};
    for (const char *type : types) {
        SCOPED_TRACE(type);
        const std::string p = std::string(type) + "_";
        CHOP_Node *n = network(p, type, 100);
        ASSERT_NE(n, nullptr);
        OP_Context ctx(0);
        CL_Clip *clip = n->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        ASSERT_GT(clip->getNumTracks(), 0);
        const auto first = samples(clip);
        n->forceCook();
        // The addresses are taken after a second cook, so whatever the first recook still had to
        // allocate is settled before reuse is demanded of the third.
        const auto pointers = storage(n->getClip());
#ifndef KV_NO_MALLOC_COUNT
        // Counting covers the one cook and nothing else: it is switched off before the EXPECT
        // lines, whose own allocations would otherwise be counted. Where counting is compiled out,
        // the address comparison below still runs.
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
#endif
        n->forceCook();
#ifndef KV_NO_MALLOC_COUNT
        kvtest::allocationCounting = false;
        EXPECT_EQ(kvtest::allocationCount, 0);
#endif
        EXPECT_EQ(storage(n->getClip()), pointers);
        EXPECT_EQ(samples(n->getClip()), first);

        // Shorter inputs: the same samples as a node cooked once at that
        // size, and no track holds more than its samples.
        for (const char *w : {"a", "b"})
            if (CHOP_Node *src = dynamic_cast<CHOP_Node *>(net->findChild((p + w).c_str())))
                src->setFloat("end", 39, 0, 0);
        // No forced cook here: the changed end parameters alone have to make the node cook again.
        clip = n->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        // The prefix keeps the names apart from the first graph's, which is still in the network.
        CHOP_Node *fresh = network("fresh_" + p, type, 40);
        CL_Clip *expected = fresh->getCookedClip(&ctx);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(clip->getTrackLength(), 40);
        EXPECT_EQ(samples(clip), samples(expected));
        // The sum is compared exactly. Each track may account for 40 floats plus the CL_Track
        // object itself, so a track that kept its room for 100 samples would push the total over.
        int64_t held = 0;
        for (int i = 0; i < clip->getNumTracks(); i++)
            held += clip->getTrack(i)->getHeldBytes();
        EXPECT_EQ(held, int64_t(clip->getNumTracks()) *
                            (40 * int64_t(sizeof(float)) + int64_t(sizeof(CL_Track))));
    }
}

// A File operator reading a WAV file again loads it into the same tracks.
TEST_F(CHOP_RecycleTest, FileReloadKeepsTheTracks)
{
    kvtest::ScratchDir dir;
    // The low bytes of v, least significant first, as WAV stores numbers: le(0x1234, 2) gives the
    // bytes 34 12.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; i++)
            s += char((v >> (8 * i)) & 0xff);
        return s;
    };
    // 300 frames of two interleaved 16-bit channels, 1200 bytes. Only the low 16 bits of i * 977
    // are kept, so later values wrap and some read back as negative.
    std::string data;
    for (int i = 0; i < 2 * 300; i++)
        data += le(uint32_t(i * 977), 2);
    const std::string path = dir.file("a.wav");
    // The header's sizes must agree with the data: 36 + 1200 for the RIFF chunk, 4 bytes a frame
    // (2 channels of 2 bytes), 8000 * 4 = 32000 bytes a second. The stream is a temporary, so the
    // file is flushed and closed at the end of this statement, before the node reads it.
    std::ofstream(path, std::ios::binary)
        << "RIFF" + le(36 + uint32_t(data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
               le(2, 2) + le(8000, 4) + le(32000, 4) + le(4, 2) + le(16, 2) + "data" +
               le(uint32_t(data.size()), 4) + data;
    CHOP_Node *f = make("file", "f");
    ASSERT_NE(f, nullptr);
    f->setString(UT_String(path.c_str()), "file", 0, 0);
    OP_Context ctx(0);
    CL_Clip *clip = f->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 2);
    ASSERT_EQ(clip->getTrackLength(), 300);
    const auto first = samples(clip);
    const auto pointers = storage(clip);
    f->forceCook();
    EXPECT_EQ(storage(f->getClip()), pointers);
    EXPECT_EQ(samples(f->getClip()), first);
    // Sample 1 of the second channel is interleaved value 1 * 2 + 1 = 3, that is 2931; times the
    // scale of 1 / 32767 it is about 0.0895.
    EXPECT_FLOAT_EQ(first[1][1], float(int16_t(3 * 977)) * 3.0518509e-05f);
}

// A merge that copies samples as they are, then one that resamples or
// extends: the recycled tracks keep nothing of the earlier merge.
TEST(CL_ClipRecycleTest, MergeAfterMergeEqualsAFreshMerge)
{
    auto clipOf = [](int length, float start, float scale) {
        CL_Clip c(length);
        c.setRate(10);
        c.setStart(start);
        for (const char *name : {"x", "y"}) {
            CL_Track *t = c.addTrack(name);
            for (int i = 0; i < length; i++)
                (*t)(i) = scale * float(i + 1);
        }
        return c;
    };
    // a and b cover the same 20 samples, so they can be copied straight; c has 8 samples starting
    // at 5, so a merge with it has to extend or stretch.
    CL_Clip a = clipOf(20, 0, 1), b = clipOf(20, 0, -2), c = clipOf(8, 5, 3);
    // The order is part of the test: copying cases stand between the others, so each kind of merge
    // follows one that left different contents behind.
    struct Case {
        const char *label;
        std::vector<const CL_Clip *> inputs;
        int rule;
        float rate;
    } cases[] = {
        {"copy", {&a, &b}, CL_ALIGN_EXTEND, 10},
        {"extend past a shorter input", {&a, &c}, CL_ALIGN_EXTEND, 10},
        {"copy again", {&a, &b}, CL_ALIGN_EXTEND, 10},
        {"stretch", {&a, &c}, CL_ALIGN_STRETCH, 10},
        {"other rate", {&a, &b}, CL_ALIGN_EXTEND, 7},
        {"copy at last", {&b, &a}, CL_ALIGN_EXTEND, 10},
    };
    // These two live across all cases and carry the recycled state; expected and once are new in
    // every round and have no past.
    CL_Clip out;
    CL_ClipMerge merge;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<const CL_Track *> tracks;
        for (const CL_Clip *in : k.inputs)
            for (int i = 0; i < in->getNumTracks(); i++)
                tracks.push_back(in->getTrack(i));
        ASSERT_EQ(merge.merge(tracks, out, k.rule, k.rate, 0), 1);
        CL_Clip expected;
        CL_ClipMerge once;
        ASSERT_EQ(once.merge(tracks, expected, k.rule, k.rate, 0), 1);
        ASSERT_EQ(out.getNumTracks(), expected.getNumTracks());
        ASSERT_EQ(out.getTrackLength(), expected.getTrackLength());
        for (int i = 0; i < out.getNumTracks(); i++) {
            EXPECT_STREQ(out.getTrack(i)->getName(), expected.getTrack(i)->getName());
            for (int s = 0; s < out.getTrackLength(); s++)
                EXPECT_EQ((*out.getTrack(i))(s), (*expected.getTrack(i))(s))
                    << "track " << i << " sample " << s;
        }
    }
}

// A recycled track renamed from a piece of its own name.
TEST(CL_ClipRecycleTest, RenameFromOwnName)
{
    CL_Clip c(4);
    CL_Track *t = c.addTrack("alpha beta");
    // The argument points into the very name being replaced, so setName must not free or overwrite
    // the old text before it has read the new one. Passing the whole name to itself, below, is the
    // same hazard with full overlap.
    t->setName(t->getName() + 6);
    EXPECT_STREQ(t->getName(), "beta");
    t->setName(t->getName());
    EXPECT_STREQ(t->getName(), "beta");
}

// The per-sample arithmetic the combination stands for: each sample
// folded in double over the inputs in order, then rounded to float.
float combineOne(int op, const std::vector<std::vector<float>> &in, size_t i)
{
    const int n = (int)in.size();
    // Both bounds are inclusive. A NaN fails both comparisons, so it does not count as near zero
    // and goes through the real division.
    auto nearZero = [](double v) { return v >= -1e-5 && v <= 1e-5; };
    double acc = 0;
    switch (op) {
    case CHOP_COMBINE_ADD:
    case CHOP_COMBINE_AVG:
        for (int k = 0; k < n; k++)
            acc += in[k][i];
        if (op == CHOP_COMBINE_AVG && n > 0)
            acc /= n;
        break;
    case CHOP_COMBINE_SUB:
        acc = n > 0 ? in[0][i] : 0;
        for (int k = 1; k < n; k++)
            acc -= in[k][i];
        break;
    case CHOP_COMBINE_MUL:
        // The empty product: with no inputs the result is 1, where the sum and the difference give
        // 0.
        acc = 1;
        for (int k = 0; k < n; k++)
            acc *= in[k][i];
        break;
    case CHOP_COMBINE_DIV: {
        // The divisor is the product of every input after the first: 8, 2, 2 gives 8 / 4 = 2. A
        // single input is divided by 1 and comes back unchanged.
        double d = 1;
        for (int k = 1; k < n; k++)
            d *= in[k][i];
        const double x = n > 0 ? in[0][i] : 1;
        // A divisor within 1e-5 of zero is replaced by a factor of 1e-10, so 4 over 1e-6 gives
        // 4e-10 and not 4e6, and division by zero yields no infinity from a finite x.
        acc = nearZero(d) ? x * 1e-10 : x / d;
        break;
    }
    case CHOP_COMBINE_MIN:
    case CHOP_COMBINE_MAX:
        acc = n > 0 ? in[0][i] : 1;
        // The argument order decides the special cases: std::min and std::max return their first
        // argument when the comparison is false. A NaN in the first input therefore stays, a NaN
        // in a later one is passed over, and between 0.0 and -0.0 the earlier input wins.
        for (int k = 1; k < n; k++)
            acc = op == CHOP_COMBINE_MIN ? std::min<double>(acc, in[k][i])
                                         : std::max<double>(acc, in[k][i]);
        break;
    case CHOP_COMBINE_LEN:
        // Squaring in double keeps large inputs finite: 3e38 squared is 9e76, far beyond float,
        // yet its root fits again.
        for (int k = 0; k < n; k++)
            acc += (double)in[k][i] * in[k][i];
        acc = std::sqrt(acc);
        break;
    default:
        acc = n > 0 ? in[0][i] : 0;
        break;
    }
    return (float)acc;
}

TEST(CHOP_MathCombineTest, BlocksGiveThePerSampleArithmeticBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Signed zeros, values inside the near-zero band, a subnormal, values whose sum overflows
    // float, infinities and NaN: the inputs on which a reordered or single-precision loop would
    // first differ.
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-6f, -1e-6f, 3e38f,
                             -3e38f, 1e-40f, inf, -inf, nan, 0.1f, 16777217.0f};
    const int nSpecial = int(sizeof(special) / sizeof(special[0]));
    // A fixed seed, so a failure repeats with the same inputs.
    std::mt19937 rng(78);
    std::uniform_real_distribution<float> uniform(-4.0f, 4.0f);
    // Every pair of special values in the first samples; random values and
    // lengths over block edges after.
    const int length = nSpecial * nSpecial + 1500;
    // Starts at no inputs, where each combination falls back to its starting value.
    for (int n = 0; n <= 4; n++) {
        std::vector<std::vector<float>> in((size_t)n, std::vector<float>((size_t)length));
        // Even inputs step through the 14 special values, odd ones change every 14 samples, so
        // samples 0 to 195 hold each pair: sample 29 pairs special[1] with special[2]. After that
        // every seventh value of input 1 is scaled to at most about 4e-6, which with two inputs
        // takes the near-zero branch of the division.
        for (int k = 0; k < n; k++)
            for (int i = 0; i < length; i++)
                in[k][i] = i < nSpecial * nSpecial
                               ? special[(k % 2 ? i / nSpecial : i % nSpecial)]
                               : uniform(rng) * (k == 1 && i % 7 == 0 ? 1e-6f : 1.0f);
        std::vector<const float *> rows;
        for (auto &v : in)
            rows.push_back(v.data());
        for (int op = CHOP_COMBINE_OFF; op <= CHOP_COMBINE_LEN; op++) {
            // 511 and 513 lie on either side of 512, and 1 leaves a single sample; the full length
            // is 196 + 1500.
            for (int used : {length, 511, 513, 1}) {
                SCOPED_TRACE("inputs " + std::to_string(n) + " op " + std::to_string(op) +
                             " length " + std::to_string(used));
                // Filled with a marker value, so a sample the call never writes shows up as a
                // mismatch instead of passing as a zero.
                std::vector<float> out((size_t)used, 12345.0f);
                CHOPmathCombine(op, rows.data(), n, out.data(), used);
                int bad = 0;
                for (int i = 0; i < used && bad < 5; i++) {
                    const float want = combineOne(op, in, (size_t)i);
                    // Compared as bytes because == would accept 0.0 for -0.0 and reject a NaN that
                    // matches exactly. Reporting stops after five bad samples per combination.
                    if (std::memcmp(&want, &out[(size_t)i], sizeof(float)) != 0) {
                        ADD_FAILURE() << "sample " << i << ": " << out[(size_t)i]
                                      << " instead of " << want;
                        bad++;
                    }
                }
            }
        }
    }
}

} // namespace
