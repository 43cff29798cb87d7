// Channel segments: raw sample interpolation and editing, length changes,
// scaling, reversal, ties, dirty spreading, options and the saved forms.
#include "ch/CH_Segment.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "ch/CH_TimeGroup.h"
#include "tests/ch/ChTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "math/UT_Vector3.h"

namespace {

// ---- Binary packet building.
void put32(std::string &s, uint32_t v)
{
    // The shift runs 24, 16, 8, 0, so the most significant byte goes out first: 0x01020304 is
    // written as the bytes 01 02 03 04. The binary loader reads its numbers in this order whatever
    // the byte order of the machine.
    for (int i = 3; i >= 0; --i)
        s += (char)((v >> (8 * i)) & 0xFF);
}
void put16(std::string &s, uint16_t v)
{
    // Two bytes, high one first as in put32. The callers cast to 16 bits beforehand, so a class,
    // code or length above 65535 would be cut to its low half without notice.
    s += (char)(v >> 8);
    s += (char)(v & 0xFF);
}
void putF(std::string &s, float f)
{
    uint32_t v;
    // The bits are copied, not converted, so the loaded float is the written one exactly. 1.0f has
    // the bits 0x3F800000 and goes out as 3F 80 00 00.
    std::memcpy(&v, &f, 4);
    put32(s, v);
}
std::string packet(int cls, int code, const std::string &body = "")
{
    std::string s;
    // The stored size counts the 8 header bytes (size 4, class 2, code 2) as well as the body. An
    // empty packet therefore says 8, and one holding a single float says 12. A wrong size here
    // would make the loader step to the wrong place for the next packet.
    put32(s, (uint32_t)(8 + body.size()));
    put16(s, (uint16_t)cls);
    put16(s, (uint16_t)code);
    return s + body;
}
std::string floats(std::initializer_list<float> fs)
{
    std::string s;
    for (float f : fs)
        putF(s, f);
    return s;
}
std::string int32(int v)
{
    std::string s;
    put32(s, (uint32_t)v);
    return s;
}
std::string bstring(const char *text)
{
    std::string s;
    // Strings carry a 16-bit length and no terminating zero. "bezier()" becomes 00 08 followed by
    // its eight characters, and strings placed one after another need no separator.
    put16(s, (uint16_t)std::strlen(text));
    return s + text;
}

// Packet classes. SEG marks the packets of a segment and of its options block, EXPR those of the
// expression nested in it. In both classes the packet with code 0 closes the block.
const int SEG = 6;
const int EXPR = 5;

// Links segments in array order (and into a ring when cyclic), setting
// their times as a channel would.
void link(std::vector<CH_Segment *> segs, bool cyclic)
{
    // Start times are the running sum of the lengths, so lengths 1, 1, 1 give [0,1], [1,2], [2,3].
    // The segments are borrowed: callers pass pointers to their own objects and must keep them
    // alive while the links are in use.
    float t = 0.0f;
    for (size_t i = 0; i < segs.size(); ++i) {
        CH_Segment *s = segs[i];
        s->setTimes(t, t + s->getLength());
        t += s->getLength();
        // An open chain ends in null on both sides, while a ring joins the first segment's
        // previous link to the last segment. A ring changes just the links; the times still run on
        // from 0 without wrapping.
        s->setPrev(i ? segs[i - 1] : (cyclic ? segs.back() : nullptr));
        s->setNext(i + 1 < segs.size() ? segs[i + 1]
                                       : (cyclic ? segs.front() : nullptr));
    }
}

void clearDirty(std::vector<CH_Segment *> segs)
{
    for (CH_Segment *s : segs)
        s->setDirty(0);
}

CH_Segment *rawSegment(int count, float length)
{
    // The caller owns the result and the tests put it in a unique_ptr at once. Squares are used as
    // samples because the steps between them differ (1, 3, 5, ...), so a value read from the wrong
    // interval cannot match by chance as it could on a straight line.
    CH_Segment *s = new CH_Segment(count, nullptr, length);
    for (int i = 0; i < count; ++i)
        s->getSamples()[i] = (float)(i * i);
    return s;
}

int loadText(CH_Segment &seg, const std::string &text)
{
    std::istringstream is(text);
    // The second argument of load picks the form, 0 for text and 1 for binary. The result is 1 on
    // success, also when there were warnings, and 0 when the load failed, so tests look at the
    // error severity as well.
    return seg.load(is, 0);
}

int loadBinary(CH_Segment &seg, const std::string &bytes)
{
    std::istringstream is(bytes, std::ios::in | std::ios::binary);
    return seg.load(is, 1);
}

}  // namespace

class CH_SegmentTest : public ChTestFixture {};

// ---------------------------------------------------------------------
// Raw samples.

TEST_F(CH_SegmentTest, RawInterpolationInsideAndBeyondTheWindow)
{
    std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));  // s[i] = i*i
    EXPECT_TRUE(s->isRaw());
    EXPECT_STREQ(s->getExpressionText(), "raw()");
    // The scale is sample steps per unit of time: 11 samples have 10 steps between them, spread
    // over a length of 1. A time t is read at x = t * 10, the x used in the comments below.
    EXPECT_FLOAT_EQ(s->getRawScale(), 10.0f);
    // x = 2.5: halfway between 4 and 9.
    EXPECT_FLOAT_EQ(s->evaluate(0.25f, 0), 6.5f);
    // On a sample exactly.
    EXPECT_FLOAT_EQ(s->evaluate(0.3f, 0), 9.0f);
    // Before the window: the line through samples 0 and 1 continued.
    EXPECT_FLOAT_EQ(s->evaluate(-0.1f, 0), -1.0f);
    // After it: the line through samples 9 and 10 continued.
    EXPECT_NEAR(s->evaluate(1.1f, 0), 100.0f + 19.0f, 1e-3);
    // x = 10 is the last sample itself. The interpolation inside the window and the line continued
    // beyond it have to meet here at 100.
    EXPECT_FLOAT_EQ(s->evaluate(1.0f, 0), 100.0f);
}

TEST_F(CH_SegmentTest, RawSegmentEdgeCounts)
{
    // With no samples there is nothing to interpolate, so the value is 0 and a write is dropped. A
    // negative count is taken as 0 instead of reaching the allocation.
    CH_Segment none(0, nullptr, 1.0f);
    EXPECT_EQ(none.getNumSamples(), 0);
    EXPECT_EQ(none.evaluate(0.5f, 0), 0.0f);
    none.setSampleAt(3.0f, 0.5f);  // nothing to write

    CH_Segment negative(-5, nullptr, 1.0f);
    EXPECT_EQ(negative.getNumSamples(), 0);

    // One sample gives no second point for a line, neither inside nor outside the window, so its
    // value holds at all the times tried.
    CH_Segment one(1, nullptr, 1.0f);
    one.getSamples()[0] = 7.0f;
    for (float t : {-1.0f, 0.0f, 0.5f, 2.0f})
        EXPECT_EQ(one.evaluate(t, 0), 7.0f);
}

TEST_F(CH_SegmentTest, SetSampleAtPicksTheNearestSampleOrAnEnd)
{
    struct Case {
        float t;
        int index;
    } cases[] = {{0.25f, 3}, {0.24f, 2}, {1.2f, 10}, {1.0f, 10},
                 {-0.5f, 0}, {0.0f, 0}};
    for (const Case &c : cases) {
        // A fresh segment for each case. The loop checks all 11 samples, so a value left by the
        // case before would show up as a wrong write.
        std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));
        s->setSampleAt(-7.0f, c.t);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(s->getSamples()[i], i == c.index ? -7.0f : (float)(i * i))
                << "t " << c.t << " sample " << i;
    }
}

TEST_F(CH_SegmentTest, SetLengthStretchesSamplesWhenResampling)
{
    // The test rests on the manager's resample setting being on. With it off the same call would
    // move the window and add samples, as the next test shows.
    ASSERT_EQ(manager()->getResampleRaw(), 1);
    std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));
    // The window stays [0, 10] while the length doubles, so the scale falls from 10 to 10 / 2 = 5.
    // Time 0.5 now reads x = 2.5, where time 0.25 did before.
    s->setLength(2.0f, 2);
    EXPECT_EQ(s->getLength(), 2.0f);
    EXPECT_EQ(s->getNumSamples(), 11);
    EXPECT_EQ(s->getRawEnd(), 10.0f);
    EXPECT_FLOAT_EQ(s->getRawScale(), 5.0f);
    EXPECT_FLOAT_EQ(s->evaluate(0.5f, 0), 6.5f);  // x = 2.5 again
}

TEST_F(CH_SegmentTest, SetLengthMovesTheSampleWindowWhenNotResampling)
{
    manager()->setResampleRaw(0);

    // Shortening at the end: the window ends earlier, samples unchanged.
    std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));
    // The scale stays 10 here and the window follows the length: 0.5 * 10 = 5, so time 0.5 reads
    // sample 5, which is 25. Samples 6 to 10 stay in the array behind the window's end.
    s->setLength(0.5f, 2);
    EXPECT_EQ(s->getNumSamples(), 11);
    EXPECT_FLOAT_EQ(s->getRawEnd(), 5.0f);
    EXPECT_FLOAT_EQ(s->getRawScale(), 10.0f);
    EXPECT_FLOAT_EQ(s->evaluate(0.5f, 0), 25.0f);

    // Lengthening at the end: copies of the last sample are appended.
    std::unique_ptr<CH_Segment> e(rawSegment(11, 1.0f));
    // The window must reach 1.5 * 10 = 15, which needs samples 0 to 15. The five new ones repeat
    // the last value, 100, so the curve is held flat over the added time.
    e->setLength(1.5f, 2);
    ASSERT_EQ(e->getNumSamples(), 16);
    EXPECT_FLOAT_EQ(e->getRawEnd(), 15.0f);
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(e->getSamples()[i], 100.0f);

    // Lengthening at the start: copies of the first sample in front.
    std::unique_ptr<CH_Segment> b(rawSegment(11, 1.0f));
    // The second argument names the side that moves: 1 is the start, 2 the end. Five samples go in
    // front, so old sample i is found at i + 5: index 6 holds the old sample 1 and index 15 the
    // old sample 10.
    b->setLength(1.5f, 1);
    ASSERT_EQ(b->getNumSamples(), 16);
    EXPECT_EQ(b->getRawStart(), 0.0f);
    EXPECT_FLOAT_EQ(b->getRawEnd(), 15.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b->getSamples()[i], 0.0f);
    EXPECT_EQ(b->getSamples()[6], 1.0f);
    EXPECT_EQ(b->getSamples()[15], 100.0f);

    // Shortening at the start moves the window start up.
    std::unique_ptr<CH_Segment> c(rawSegment(11, 1.0f));
    // Taking 0.3 off the start moves the window up by 0.3 * 10 = 3 samples, to [3, 10]. The check
    // has a tolerance because 0.7f is not exactly 0.7.
    c->setLength(0.7f, 1);
    EXPECT_NEAR(c->getRawStart(), 3.0f, 1e-4);
    EXPECT_EQ(c->getRawEnd(), 10.0f);
}

// Random runs of edits on raw segments against a single-precision model
// of the segment written on its own (gen_raw_segment.py): sample writes,
// length changes that stretch the samples or move the window and grow the
// samples at either end, scaling and reversal, each followed by the
// window, the samples and the values before, inside and after it.
TEST_F(CH_SegmentTest, RawEditsMatchTheReferenceModel)
{
    const std::string file = "tests/ch/data/ch_raw_segment.txt";
    // Records start with the segment id, and those of edits, samples and values carry the edit
    // number next. A "seg" record holds id, count, length, in slope and out slope, then the
    // samples from index 5 on.
    auto segs = kvtest::loadTaggedRecords(file, "seg");
    auto ops = kvtest::loadTaggedRecords(file, "op");
    auto states = kvtest::loadTaggedRecords(file, "st");
    auto samples = kvtest::loadTaggedRecords(file, "smp");
    auto values = kvtest::loadTaggedRecords(file, "ev");
    ASSERT_GE(segs.size(), 30u) << file;
    // States are matched to edits by position alone, so the two lists must have the same size
    // before states[o] is read below.
    ASSERT_EQ(ops.size(), states.size());
    // The model's tolerance: that of a manager at 60 frames per second.
    ASSERT_EQ(manager()->getTimeTolerance(), 1.0f / (60.0f * 100.0f));
    // Cursors into the edits, samples and values. They only move forward across the whole file, so
    // the records must be sorted by segment and then by edit; nothing is searched for.
    size_t o = 0, p = 0, v = 0;
    for (const auto &rec : segs) {
        const int id = (int)rec[0];
        const int count = (int)rec[1];
        std::unique_ptr<CH_Segment> s(
            new CH_Segment(count, nullptr, (float)rec[2]));
        s->setInSlope((float)rec[3], 0);
        s->setOutSlope((float)rec[4], 0);
        for (int i = 0; i < count; ++i)
            s->getSamples()[i] = (float)rec[5 + i];
        // The edits of one segment are applied to the same object one after another, so each state
        // depends on the edits before it. An early mismatch can therefore bring later ones with
        // it, and the first failure is the one to look at.
        for (; o < ops.size() && (int)ops[o][0] == id; ++o) {
            const auto &op = ops[o];
            const int n = (int)op[1];
            SCOPED_TRACE("segment " + std::to_string(id) + " edit " +
                         std::to_string(n) + " kind " +
                         std::to_string((int)op[2]));
            // Kinds: 1 writes value op[3] at time op[4], 2 sets length op[3] on side op[4], 3
            // scales by op[3] with the slopes and accelerations of both sides, anything else
            // reverses.
            switch ((int)op[2]) {
            case 1:
                s->setSampleAt((float)op[3], (float)op[4]);
                break;
            case 2:
                // The setting lives in the manager, not in the segment. It stays as this edit
                // leaves it until the next edit of kind 2, which may belong to a later segment.
                manager()->setResampleRaw((unsigned short)op[5]);
                s->setLength((float)op[3], (int)op[4]);
                break;
            case 3:
                s->scaleLength((float)op[3], 3, 3);
                break;
            default:
                s->reverse();
                break;
            }
            const auto &st = states[o];
            // This one stops the test at a mismatch, because the loop below uses sample indices
            // from the file and could read past the end of a shorter array.
            ASSERT_EQ(s->getNumSamples(), (int)st[2]);
            EXPECT_FLOAT_EQ(s->getRawStart(), (float)st[3]);
            EXPECT_FLOAT_EQ(s->getRawEnd(), (float)st[4]);
            EXPECT_FLOAT_EQ(s->getRawScale(), (float)st[5]);
            EXPECT_FLOAT_EQ(s->getLength(), (float)st[6]);
            EXPECT_FLOAT_EQ(s->getInSlope(), (float)st[7]);
            EXPECT_FLOAT_EQ(s->getOutSlope(), (float)st[8]);
            for (; p < samples.size() && (int)samples[p][0] == id &&
                   (int)samples[p][1] == n;
                 ++p)
                EXPECT_FLOAT_EQ(s->getSamples()[(int)samples[p][2]],
                                (float)samples[p][3])
                    << "sample " << samples[p][2];
            for (; v < values.size() && (int)values[v][0] == id &&
                   (int)values[v][1] == n;
                 ++v)
                EXPECT_FLOAT_EQ(s->evaluate((float)values[v][2], 0),
                                (float)values[v][3])
                    << "t " << values[v][2];
        }
    }
    // A record out of order or with an unknown id stops its cursor, and the records after it would
    // go unchecked with no failure. The test counts as complete only when the three cursors have
    // reached their ends.
    EXPECT_EQ(o, ops.size());
    EXPECT_EQ(p, samples.size());
    EXPECT_EQ(v, values.size());
}

// A window stretched to 1e9 frames adds at most 2^24 samples: taken as
// asked, a synth's one parameter would allocate gigabytes of samples.
TEST_F(CH_SegmentTest, HugeWindowMovesAreBounded)
{
    manager()->setResampleRaw(0);
    // At scale 10 a length of 1e9 asks for about 1e10 samples. Both sides are tried because
    // samples are added in front on side 1 and behind on side 2.
    for (int side : {1, 2}) {
        std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));
        s->setLength(1e9f, side);
        EXPECT_LE(s->getNumSamples(), 1 << 24);
        EXPECT_GE(s->getRawStart(), 0.0f);
        // Float holds integers exactly up to 2^24, so the last index does not change in the cast
        // and the comparison is exact.
        EXPECT_LE(s->getRawEnd(), (float)(s->getNumSamples() - 1));
        // Evaluation stays inside the samples anywhere.
        for (float t : {-1e9f, 0.0f, 5e8f, 2e9f})
            (void)s->evaluate(t, 0);
    }
}

// Cache sizes are held to 2^24 entries for the same reason: a size taken
// from a synth's value is an allocation the synth chooses.
TEST_F(CH_SegmentTest, CacheSizesAreBounded)
{
    CH_Segment s("linear()", nullptr, 1e30f);
    // The largest int asked for on an enormous length: the count must be cut to the limit, and the
    // cache still counts as in use.
    s.sizeCache(1, 0x7FFFFFFF);
    EXPECT_LE(s.getCacheCount(), 1 << 24);
    EXPECT_TRUE(s.isCacheInUse());
    // A negative size has to be accepted without trouble. The next call turns the cache off
    // through its first argument, so the 5 has no effect and the count ends at 0.
    s.sizeCache(1, -3);
    s.sizeCache(0, 5);
    EXPECT_EQ(s.getCacheCount(), 0);

    // Raw segments have no cache.
    CH_Segment raw(3, nullptr, 1.0f);
    raw.sizeCache(1, 10);
    EXPECT_EQ(raw.getCacheCount(), 0);
}

TEST_F(CH_SegmentTest, LengthRules)
{
    // A length this small is stored as exactly 0. The inverse is then 1e8 instead of infinity, so
    // multiplying by it stays finite. A negative length also ends up as 0.
    CH_Segment s("linear()", nullptr, 0.000005f);
    EXPECT_EQ(s.getLength(), 0.0f);
    EXPECT_EQ(s.getInverseLength(), 1e8f);
    s.setLength(2.0f, 0);
    EXPECT_EQ(s.getLength(), 2.0f);
    EXPECT_EQ(s.getInverseLength(), 0.5f);
    s.setLength(-3.0f, 0);
    EXPECT_EQ(s.getLength(), 0.0f);
}

// ---------------------------------------------------------------------
// Scaling.

TEST_F(CH_SegmentTest, ScaleLengthDividesSlopesAndAccelerations)
{
    CH_Segment s("cubic()", nullptr, 1.0f);
    s.setInSlope(2.0f, 0);
    s.setOutSlope(4.0f, 0);
    s.setInAcceleration(6.0f, 0);
    s.setOutAcceleration(8.0f, 0);
    // The last two arguments are side masks for slopes and accelerations: 1 is in, 2 is out, 3
    // both. A slope is value per time, so doubling the length halves it: 2 / 2 = 1 for the in
    // slope and 8 / 2 = 4 for the out acceleration. The sides not named keep their values.
    s.scaleLength(2.0f, 1, 2);  // in slope, out acceleration
    EXPECT_EQ(s.getLength(), 2.0f);
    EXPECT_EQ(s.getInverseLength(), 0.5f);
    EXPECT_EQ(s.getInSlope(), 1.0f);
    EXPECT_EQ(s.getOutSlope(), 4.0f);
    EXPECT_EQ(s.getInAcceleration(), 6.0f);
    EXPECT_EQ(s.getOutAcceleration(), 4.0f);
}

TEST_F(CH_SegmentTest, ScaleLengthKeepsBezierHandleShapes)
{
    CH_Segment s("bezier()", nullptr, 1.0f);
    ASSERT_TRUE(s.isBezier());
    s.setInSlope(1.0f, 0);
    s.setInAcceleration(1.0f, 0);
    s.setOutSlope(0.0f, 0);
    s.setOutAcceleration(3.0f, 0);
    s.scaleLength(2.0f, 3, 0);  // accelerationSides is not used
    EXPECT_FLOAT_EQ(s.getInSlope(), 0.5f);
    // For a bezier the acceleration is a handle length along the slope, and c = 1 / sqrt(1 +
    // slope^2) is its share in time. With slope 1 becoming 0.5 the new length is 2 * 0.7071 /
    // 0.8944 = 1.581. The handle's extent in time then exactly doubles, from 0.707 to 1.414, like
    // the segment.
    float expect = 2.0f * (1.0f / std::sqrt(2.0f)) / (1.0f / std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(s.getInAcceleration(), expect);
    // A flat slope keeps c = 1: the handle length scales with the factor.
    EXPECT_FLOAT_EQ(s.getOutAcceleration(), 6.0f);
}

TEST_F(CH_SegmentTest, ScaleLengthHasAMinimumLength)
{
    CH_Segment s("cubic()", nullptr, 0.00002f);
    s.setInSlope(1.0f, 0);
    s.setOutSlope(3.0f, 0);
    // 0.00002 * 0.1 would be 0.000002, so the length stops at 0.00001. The slopes are divided by
    // the factor really reached, 0.5, and not by the 0.1 asked for: 1 / 0.5 = 2 and 3 / 0.5 = 6.
    s.scaleLength(0.1f, 3, 0);
    EXPECT_FLOAT_EQ(s.getLength(), 0.00001f);
    EXPECT_FLOAT_EQ(s.getInSlope(), 2.0f);
    EXPECT_FLOAT_EQ(s.getOutSlope(), 6.0f);

    // A segment of length 0 has no ratio between new and old length, so scaling leaves its length
    // and slope as they were.
    CH_Segment zero("cubic()", nullptr, 0.0f);
    zero.setInSlope(1.0f, 0);
    zero.scaleLength(2.0f, 3, 3);
    EXPECT_EQ(zero.getLength(), 0.0f);
    EXPECT_EQ(zero.getInSlope(), 1.0f);
}

TEST_F(CH_SegmentTest, ScaleLengthWritesTiedNeighbours)
{
    CH_Segment a("cubic()", nullptr, 1.0f), b("cubic()", nullptr, 1.0f);
    link({&a, &b}, false);
    a.setOutSlope(4.0f, 1);
    ASSERT_EQ(b.getInSlope(), 4.0f);
    // The slope belongs to the key shared with b while the tie is on, so a's 4 / 2 = 2 is written
    // to b as well, although b's own length does not change.
    a.scaleLength(2.0f, 2, 0);
    EXPECT_EQ(a.getOutSlope(), 2.0f);
    EXPECT_EQ(b.getInSlope(), 2.0f);

    b.setInSlopeTie(0, 1);  // unties both sides of the key
    EXPECT_FALSE(a.isOutSlopeTied());
    // Once untied, a goes on from 2 to 1 while b keeps 2.
    a.scaleLength(2.0f, 2, 0);
    EXPECT_EQ(a.getOutSlope(), 1.0f);
    EXPECT_EQ(b.getInSlope(), 2.0f);
}

TEST_F(CH_SegmentTest, ScaledRawSegmentKeepsItsSamplesOverTheNewLength)
{
    std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));
    // Scaling keeps the window [0, 10] and lays it over the shorter length, so the scale rises to
    // 10 / 0.5 = 20.
    s->scaleLength(0.5f, 3, 3);
    EXPECT_EQ(s->getLength(), 0.5f);
    EXPECT_FLOAT_EQ(s->getRawScale(), 20.0f);
}

// ---------------------------------------------------------------------
// Reversal.

TEST_F(CH_SegmentTest, ReverseSwapsSidesSamplesAndWindow)
{
    manager()->setResampleRaw(0);
    std::unique_ptr<CH_Segment> s(rawSegment(11, 1.0f));
    s->setLength(0.7f, 1);  // window [3, 10]
    // Six different values, so that a mix-up between any two of the fields shows in the checks.
    s->setInValue(1.0f, 0);
    s->setOutValue(2.0f, 0);
    s->setInSlope(3.0f, 0);
    s->setOutSlope(4.0f, 0);
    s->setInAcceleration(5.0f, 0);
    s->setOutAcceleration(6.0f, 0);
    // Read before the reversal, since reverse() changes the window. The value is only close to 3
    // after the shortening, so the expected end is worked out from it and not from a constant.
    float start = s->getRawStart();
    s->reverse();
    EXPECT_EQ(s->getInValue(), 2.0f);
    EXPECT_EQ(s->getOutValue(), 1.0f);
    // Slopes change sides with their sign kept: the in slope becomes 4, not -4.
    EXPECT_EQ(s->getInSlope(), 4.0f);
    EXPECT_EQ(s->getOutSlope(), 3.0f);
    EXPECT_EQ(s->getInAcceleration(), 6.0f);
    EXPECT_EQ(s->getOutAcceleration(), 5.0f);
    EXPECT_EQ(s->getSamples()[0], 100.0f);
    EXPECT_EQ(s->getSamples()[10], 0.0f);
    // The window is mirrored over the last index, 10: [3, 10] becomes [10 - 10, 10 - 3] = [0, 7].
    EXPECT_EQ(s->getRawStart(), 0.0f);
    EXPECT_FLOAT_EQ(s->getRawEnd(), 10.0f - start);
    // The curve runs backwards: the start now reads the old end.
    EXPECT_FLOAT_EQ(s->evaluate(0.0f, 0), 100.0f);
}

TEST_F(CH_SegmentTest, ReverseAndCopyCarryKnots)
{
    CH_Segment s(1.0f, nullptr, 1.0f);
    ASSERT_EQ(loadText(s, "{ knots = 3 1 2 3 4 5 6 7 8 9 }"), 1);
    ASSERT_EQ(s.getNumKnots(), 3);
    s.reverse();
    // The order of the knots turns around, but x, y and z stay in place inside each knot. (1 2
    // 3)(4 5 6)(7 8 9) becomes (7 8 9)(4 5 6)(1 2 3), so the last z is 3.
    EXPECT_EQ(s.getKnots()[0].x(), 7.0f);
    EXPECT_EQ(s.getKnots()[2].z(), 3.0f);
    CH_Segment copy(s);
    ASSERT_EQ(copy.getNumKnots(), 3);
    EXPECT_EQ(copy.getKnots()[0].x(), 7.0f);
}

// ---------------------------------------------------------------------
// Ties and propagation.

TEST_F(CH_SegmentTest, NewSegmentDefaults)
{
    CH_Segment s("linear()", nullptr, 1.0f);
    EXPECT_EQ(s.getFlags() & CH_Segment::FLAG_TIES, CH_Segment::FLAG_TIES);
    EXPECT_EQ(s.getFlags() & CH_Segment::FLAG_LOCKS, 0u);
    EXPECT_FALSE(s.isDirty());
    EXPECT_FALSE(s.isCacheInUse());
    EXPECT_TRUE(s.isDefaultOptions());
    // The six bits from 16 to 512 are the ties, and the sum being exact also means that the lock
    // bits below them are off. A new key is tied on both sides and locks nothing.
    EXPECT_EQ(s.getOptions(), 16 | 32 | 64 | 128 | 256 | 512);
    EXPECT_EQ(s.getInAcceleration(), 1.0f);
    EXPECT_EQ(s.getOutAcceleration(), 1.0f);
    EXPECT_EQ(s.getRawScale(), 1.0f);
}

TEST_F(CH_SegmentTest, ValueSettersPropagateAcrossTiedKeys)
{
    CH_Segment a("linear()", nullptr, 1.0f), b("linear()", nullptr, 1.0f);
    link({&a, &b}, false);

    // The last argument of the setters asks for propagation to the neighbour on the shared key.
    // With 0 only this side is written, even though the tie is on, and the two sides may then
    // differ.
    a.setOutValue(5.0f, 1);
    EXPECT_EQ(b.getInValue(), 5.0f);
    a.setOutValue(7.0f, 0);
    EXPECT_EQ(b.getInValue(), 5.0f);

    b.setInSlope(2.0f, 1);
    EXPECT_EQ(a.getOutSlope(), 2.0f);
    b.setInAcceleration(3.0f, 1);
    EXPECT_EQ(a.getOutAcceleration(), 3.0f);
    a.setOutAcceleration(4.0f, 1);
    EXPECT_EQ(b.getInAcceleration(), 4.0f);

    // Untied: the neighbour keeps its value.
    a.setOutValueTie(0, 1);
    EXPECT_FALSE(b.isInValueTied());
    a.setOutValue(9.0f, 1);
    EXPECT_EQ(b.getInValue(), 5.0f);

    // Tying again with propagation takes the neighbour's value in.
    b.setInValueTie(1, 1);
    EXPECT_TRUE(a.isOutValueTied());
    // The direction matters: b, the side on which the tie is set, gives up its 5 for a's 9.
    // Nothing is pushed from b to a.
    EXPECT_EQ(b.getInValue(), 9.0f);
}

TEST_F(CH_SegmentTest, WritesMarkDirtyOnlyWhenAValueChanges)
{
    CH_Segment a("linear()", nullptr, 1.0f), b("linear()", nullptr, 1.0f);
    link({&a, &b}, false);
    a.setOutValue(0.0f, 1);  // unchanged everywhere
    EXPECT_FALSE(a.isDirty());
    EXPECT_FALSE(b.isDirty());
    // The change is propagated, so both segments have a new value and both need a new evaluation.
    a.setOutValue(1.0f, 1);
    EXPECT_TRUE(a.isDirty());
    EXPECT_TRUE(b.isDirty());
}

TEST_F(CH_SegmentTest, TakeAndCopySidesAcrossAKey)
{
    CH_Segment a("cubic()", nullptr, 1.0f), b("cubic()", nullptr, 1.0f);
    a.setOutValue(1.0f, 0);
    a.setOutSlope(2.0f, 0);
    a.setOutAcceleration(3.0f, 0);
    // Propagation is off and a has no neighbour, so this clears the tie just on a's out side. It
    // sets up the case where the source is untied and the receiver is tied.
    a.setOutSlopeTie(0, 0);
    // takeInFrom reads across the key, from a's out side into b's in side, and leaves out what is
    // untied on the source. The slope 2 stays behind and b keeps its default 0.
    b.takeInFrom(&a);
    EXPECT_EQ(b.getInValue(), 1.0f);
    EXPECT_EQ(b.getInSlope(), 0.0f);  // untied on a's side
    EXPECT_EQ(b.getInAcceleration(), 3.0f);

    b.setInSlope(5.0f, 0);
    CH_Segment c("cubic()", nullptr, 1.0f);
    // copyInSide and copyOutSide go from a side to the same side and do not look at ties: c gets
    // a's out slope 2 although that slope is untied.
    c.copyInSide(&b);
    EXPECT_EQ(c.getInSlope(), 5.0f);
    c.copyOutSide(&a);
    EXPECT_EQ(c.getOutSlope(), 2.0f);
    EXPECT_EQ(c.getOutAcceleration(), 3.0f);

    CH_Segment d("cubic()", nullptr, 1.0f);
    d.setInValueTie(0, 0);
    d.setInValue(9.0f, 0);
    d.setInSlope(8.0f, 0);
    // The mirror of takeInFrom: d's in side goes to c's out side. The untied value 9 is left out,
    // so c keeps the 1 copied from a, and the slope 8 is taken.
    c.takeOutFrom(&d);
    EXPECT_EQ(c.getOutValue(), 1.0f);  // untied on d's side
    EXPECT_EQ(c.getOutSlope(), 8.0f);
}

TEST_F(CH_SegmentTest, OptionBitsRoundTrip)
{
    CH_Segment s("linear()", nullptr, 1.0f);
    // The options are set as a whole and not added to those present: ties missing from the number
    // are cleared, which is why the in value ends up untied.
    s.setOptions(2 | 8 | 32 | 512);
    EXPECT_EQ(s.getOptions(), 2 | 8 | 32 | 512);
    EXPECT_FALSE(s.isDefaultOptions());
    EXPECT_TRUE(s.getFlags() & CH_Segment::FLAG_LENGTH_LOCK);
    EXPECT_TRUE(s.getFlags() & CH_Segment::FLAG_END_LOCK);
    EXPECT_FALSE(s.isInValueTied());
    EXPECT_TRUE(s.isOutValueTied());
    EXPECT_TRUE(s.isOutAccelerationTied());
}

// ---------------------------------------------------------------------
// Curve kind and dirty spreading.

TEST_F(CH_SegmentTest, CurveKindNeedsTheExactText)
{
    struct Case {
        const char *text;
        uint32_t bit;
    } cases[] = {{"constant()", CH_Segment::FLAG_CONSTANT},
                 {"bezier()", CH_Segment::FLAG_BEZIER},
                 {"linear()", CH_Segment::FLAG_LINEAR},
                 {"cubic()", CH_Segment::FLAG_CUBIC},
                 {"ease()", CH_Segment::FLAG_EASE},
                 {"easein()", CH_Segment::FLAG_EASEIN},
                 {"easeout()", CH_Segment::FLAG_EASEOUT},
                 {"spline()", CH_Segment::FLAG_SPLINE},
                 {"bezier( )", 0},
                 {" linear()", 0},
                 {"Linear()", 0},
                 {"cubic()+1", 0},
                 {"", 0}};
    for (const Case &c : cases) {
        CH_Segment s(c.text, nullptr, 1.0f);
        EXPECT_EQ(s.getFlags() & CH_Segment::FLAG_CURVES, c.bit) << c.text;
        // Setting the same text again does nothing, so without this detour the second check would
        // see the constructor's work again and not that of setExpression.
        s.setExpression("linear()");
        s.setExpression(c.text);
        EXPECT_EQ(s.getFlags() & CH_Segment::FLAG_CURVES, c.bit) << c.text;
    }
}

TEST_F(CH_SegmentTest, SetExpressionOfTheSameTextDoesNothing)
{
    CH_Segment s("linear()", nullptr, 1.0f);
    EXPECT_EQ(s.setExpression("linear()"), 0);
    EXPECT_FALSE(s.isDirty());
    EXPECT_EQ(s.setExpression("cubic()"), 1);
    EXPECT_TRUE(s.isDirty());
    EXPECT_TRUE(s.isCubic());
    // Null is taken as an empty text. This returns 1 because "cubic()" is really replaced.
    EXPECT_EQ(s.setExpression(nullptr), 1);
    EXPECT_STREQ(s.getExpressionText(), "");
}

TEST_F(CH_SegmentTest, DirtySpreadsOverRunsOfSplineSegments)
{
    CH_Segment a("spline()", nullptr, 1.0f), b("spline()", nullptr, 1.0f),
        c("linear()", nullptr, 1.0f), d("spline()", nullptr, 1.0f),
        e("spline()", nullptr, 1.0f);
    std::vector<CH_Segment *> all = {&a, &b, &c, &d, &e};
    link(all, false);
    clearDirty(all);
    // Spreading goes from spline to spline: b reaches a, but stops before the linear c, which is
    // not marked itself. The splines d and e behind it are therefore not reached.
    b.setDirty(1);
    EXPECT_TRUE(a.isDirty());
    EXPECT_TRUE(b.isDirty());
    EXPECT_FALSE(c.isDirty());
    EXPECT_FALSE(d.isDirty());

    // A non-spline segment does not spread.
    clearDirty(all);
    c.setDirty(1);
    EXPECT_FALSE(b.isDirty());
    EXPECT_FALSE(d.isDirty());

    // A spline segment that stops being one marks its neighbours (which
    // spread further).
    clearDirty(all);
    d.setExpression("linear()");
    EXPECT_TRUE(d.isDirty());
    EXPECT_TRUE(c.isDirty());
    EXPECT_TRUE(e.isDirty());
    // c is marked as d's neighbour, but it is linear and passes nothing on, so b on its other side
    // stays unmarked.
    EXPECT_FALSE(b.isDirty());
}

TEST_F(CH_SegmentTest, DirtySpreadingStopsOnARingOfSplines)
{
    CH_Segment a("spline()", nullptr, 1.0f), b("spline()", nullptr, 1.0f),
        c("spline()", nullptr, 1.0f);
    std::vector<CH_Segment *> all = {&a, &b, &c};
    // In a ring there is no null link at which spreading could end, so it must stop on its own
    // after coming round to b.
    link(all, true);
    clearDirty(all);
    b.setDirty(1);  // must return
    EXPECT_TRUE(a.isDirty());
    EXPECT_TRUE(b.isDirty());
    EXPECT_TRUE(c.isDirty());
}

TEST_F(CH_SegmentTest, CopyTakesEverythingButCacheGroupsAndLinks)
{
    CH_Segment a("bezier()", nullptr, 2.0f), b("linear()", nullptr, 1.0f);
    link({&a, &b}, false);
    a.setInValue(1.0f, 0);
    a.setOutSlope(2.0f, 0);
    a.setOptions(4 | 16);
    // Declared after a, so it is destroyed before a. Locals go in reverse order, and the group
    // ends while its member still exists.
    CH_TimeGroup group("g", 0.0f);
    group.addKey(&a, 0, 1, 0);
    CH_Segment copy(a);
    EXPECT_TRUE(copy.isBezier());
    EXPECT_STREQ(copy.getExpressionText(), "bezier()");
    // The copy has an expression object of its own, so a later change of text in one segment
    // cannot reach the other.
    EXPECT_NE(copy.getExpression(), a.getExpression());
    EXPECT_EQ(copy.getLength(), 2.0f);
    EXPECT_EQ(copy.getInValue(), 1.0f);
    EXPECT_EQ(copy.getOutSlope(), 2.0f);
    EXPECT_EQ(copy.getOptions(), a.getOptions());
    EXPECT_EQ(copy.getNext(), nullptr);
    EXPECT_EQ(copy.getInTimeGroup(), nullptr);
    // Still one member: copying did not add the new segment's keys to the group.
    EXPECT_EQ(group.getNumMembers(), 1);
}

// ---------------------------------------------------------------------
// Time dependence.

TEST_F(CH_SegmentTest, VariesByItselfAndDiffersFrom)
{
    CH_Segment constant("constant()", nullptr, 1.0f);
    // A constant segment takes its in value for its whole length, so an out value of 3 does not
    // make it vary. A linear one varies as soon as its two values differ, and a cubic one also
    // with equal values when a slope is not 0.
    constant.setOutValue(3.0f, 0);
    EXPECT_FALSE(constant.variesByItself());
    CH_Segment lin("linear()", nullptr, 1.0f);
    EXPECT_FALSE(lin.variesByItself());
    lin.setOutValue(1.0f, 0);
    EXPECT_TRUE(lin.variesByItself());
    CH_Segment cub("cubic()", nullptr, 1.0f);
    EXPECT_FALSE(cub.variesByItself());
    cub.setOutSlope(1.0f, 0);
    EXPECT_TRUE(cub.variesByItself());
    CH_Segment raw(3, nullptr, 1.0f);
    EXPECT_TRUE(raw.variesByItself());

    CH_Segment c2("constant()", nullptr, 1.0f);
    // Both have in value 0. The out values, 0 and 3, play no part between constants; changing the
    // in value to 2 makes them differ.
    EXPECT_FALSE(c2.differsFrom(&constant));
    c2.setInValue(2.0f, 0);
    EXPECT_TRUE(c2.differsFrom(&constant));
    // Other expressions are compared by their text, without evaluating them. A raw segment differs
    // from an expression one in any case.
    CH_Segment e1("$T", nullptr, 1.0f), e2("$T", nullptr, 1.0f),
        e3("$F", nullptr, 1.0f);
    EXPECT_FALSE(e2.differsFrom(&e1));
    EXPECT_TRUE(e3.differsFrom(&e1));
    EXPECT_TRUE(raw.differsFrom(&e1));
}

// ---------------------------------------------------------------------
// Options block.

TEST_F(CH_SegmentTest, TextOptionsBlock)
{
    CH_Segment s("linear()", nullptr, 1.0f);
    // The lock is set beforehand to show that the block starts from reset flags. The block does
    // not name it, so it must be gone afterwards and the start lock alone remain.
    s.setOptions(2 | 16 | 32 | 64 | 128 | 256 | 512);  // length lock on
    std::istringstream is("{ iv lock bogus raw start os untie } rest");
    EXPECT_EQ(s.loadOptions(is, 0), 1);
    // In the options, a tie name such as iv or os switches that tie off; those not named stay on.
    // The word raw turns the cache on and start sets a lock.
    EXPECT_FALSE(s.isInValueTied());
    EXPECT_FALSE(s.isOutSlopeTied());
    EXPECT_TRUE(s.isOutValueTied());
    EXPECT_TRUE(s.isInSlopeTied());
    EXPECT_TRUE(s.isCacheInUse());
    EXPECT_EQ(s.getFlags() & CH_Segment::FLAG_LOCKS,
              (uint32_t)CH_Segment::FLAG_START_LOCK);
    EXPECT_EQ(UTgetErrorSeverity(), 2);
    EXPECT_GE(UTfindError("CH", 2), 0);
    std::string rest;
    is >> rest;
    // The loader stops right after the closing brace. The stream belongs to the surrounding
    // reader, which goes on from here.
    EXPECT_EQ(rest, "rest");

    // A block that does not start with "{" ends at once, flags reset.
    UTgetErrorManager()->clearErrors();
    std::istringstream bad("iv }");
    s.loadOptions(bad, 0);
    // The word iv stands in the text but is not applied, since the block ended before it. The in
    // value, untied by the first block, is tied again through the reset, and no error is reported.
    EXPECT_TRUE(s.isInValueTied());
    EXPECT_FALSE(s.isCacheInUse());
    EXPECT_EQ(UTgetErrorSeverity(), 0);
}

TEST_F(CH_SegmentTest, BinaryOptionsMatchTheTextForm)
{
    struct Case {
        const char *text;
        std::string binary;
    } cases[] = {
        {"{ }", packet(SEG, 0)},
        {"{ raw }", packet(SEG, 2) + packet(SEG, 0)},
        {"{ length end iv oa }",
         // locks: bit 0 end, bit 2 length; ties: all but iv (bit 5) and
         // oa (bit 0)
         packet(SEG, 3, std::string(1, (char)0x05)) +
             packet(SEG, 4, std::string(1, (char)0x1E)) + packet(SEG, 0)},
        {"{ start ia is ov os }",
         packet(SEG, 3, std::string(1, (char)0x02)) +
             packet(SEG, 4, std::string(1, (char)0x21)) + packet(SEG, 0)},
    };
    for (const Case &c : cases) {
        CH_Segment t("linear()", nullptr, 1.0f), b("linear()", nullptr, 1.0f);
        std::istringstream ts(c.text);
        std::istringstream bs(c.binary, std::ios::in | std::ios::binary);
        EXPECT_EQ(t.loadOptions(ts, 0), 1) << c.text;
        EXPECT_EQ(b.loadOptions(bs, 1), 1) << c.text;
        // The whole flag words are compared, so a difference in a bit that no case names would
        // also show.
        EXPECT_EQ(t.getFlags(), b.getFlags()) << c.text;
    }
    EXPECT_EQ(UTgetErrorSeverity(), 0);

    // Unknown codes and classes are warnings; reading goes on.
    CH_Segment s("linear()", nullptr, 1.0f);
    std::string bytes = packet(SEG, 9, "xyz") + packet(EXPR, 1, "ab") +
                        packet(SEG, 2) + packet(SEG, 0);
    // The size in each header lets the loader step over a body it does not know. The cache packet
    // comes after the two unknown ones, so the cache being in use shows that the loader found its
    // place again.
    std::istringstream bs(bytes, std::ios::in | std::ios::binary);
    EXPECT_EQ(s.loadOptions(bs, 1), 1);
    EXPECT_TRUE(s.isCacheInUse());
    EXPECT_GE(UTfindError("Common", 8), 0);
    EXPECT_GE(UTfindError("Common", 7), 0);
    EXPECT_EQ(UTgetErrorSeverity(), 2);
}

// ---------------------------------------------------------------------
// Saved forms.

namespace {
const char *theTextSegment =
    "{ type = 0 length = 1.5 value = 1 2 slope = 3 4 accel = 5 6 "
    "options = { os length } expr = bezier() knots = 1 7 8 9 }";

std::string binarySegment()
{
    // The options are packets inside a packet, closed by their own code 0, which does not end the
    // segment. 0x04 is the length lock; 0x3B is 111011 in binary, so all ties are on except bit 2,
    // the out slope, as "{ os length }" says in the text form.
    std::string opts = packet(SEG, 3, std::string(1, (char)0x04)) +
                       packet(SEG, 4, std::string(1, (char)0x3B)) +
                       packet(SEG, 0);
    std::string expr = packet(EXPR, 1, bstring("bezier()")) + packet(EXPR, 0);
    // Codes of the segment fields: 10 type, 17 length, 11 values, 12 slopes, 13 accelerations, 1
    // options, 14 expression, 15 knots. Pairs hold the in side first. The numbers must stay the
    // same as in theTextSegment, because expectLoaded checks both.
    return packet(SEG, 10, int32(0)) + packet(SEG, 17, floats({1.5f})) +
           packet(SEG, 11, floats({1, 2})) + packet(SEG, 12, floats({3, 4})) +
           packet(SEG, 13, floats({5, 6})) + packet(SEG, 1, opts) +
           packet(SEG, 14, expr) +
           packet(SEG, 15, int32(1) + floats({7, 8, 9})) + packet(SEG, 0);
}

void expectLoaded(const CH_Segment &s)
{
    EXPECT_EQ(s.getKind(), 0);
    EXPECT_EQ(s.getLength(), 1.5f);
    EXPECT_FLOAT_EQ(s.getInverseLength(), 1.0f / 1.5f);
    EXPECT_EQ(s.getInValue(), 1.0f);
    EXPECT_EQ(s.getOutValue(), 2.0f);
    EXPECT_EQ(s.getInSlope(), 3.0f);
    EXPECT_EQ(s.getOutSlope(), 4.0f);
    EXPECT_EQ(s.getInAcceleration(), 5.0f);
    EXPECT_EQ(s.getOutAcceleration(), 6.0f);
    EXPECT_STREQ(s.getExpressionText(), "bezier()");
    EXPECT_TRUE(s.isBezier());
    EXPECT_TRUE(s.isDirty());
    EXPECT_FALSE(s.isOutSlopeTied());
    EXPECT_TRUE(s.isInSlopeTied());
    EXPECT_EQ(s.getFlags() & CH_Segment::FLAG_LOCKS,
              (uint32_t)CH_Segment::FLAG_LENGTH_LOCK);
    // A failed ASSERT leaves this helper and not the test that called it. It is there to keep
    // getKnots()[0] from being read when no knot was loaded.
    ASSERT_EQ(s.getNumKnots(), 1);
    EXPECT_EQ(s.getKnots()[0].y(), 8.0f);
}
}  // namespace

TEST_F(CH_SegmentTest, TextAndBinaryFormsLoadTheSameSegment)
{
    // The float constructor writes the value as the segment's text, here "0". The values loaded
    // below are all different from this start, so they must come from the data.
    CH_Segment t(0.0f, nullptr, 0.0f), b(0.0f, nullptr, 0.0f);
    EXPECT_STREQ(t.getExpressionText(), "0");
    EXPECT_EQ(loadText(t, theTextSegment), 1);
    EXPECT_EQ(UTgetErrorSeverity(), 0);
    expectLoaded(t);
    EXPECT_EQ(loadBinary(b, binarySegment()), 1);
    EXPECT_EQ(UTgetErrorSeverity(), 0);
    expectLoaded(b);
    EXPECT_EQ(t.getFlags(), b.getFlags());
}

TEST_F(CH_SegmentTest, DefaultValueTextReadsBackExactly)
{
    // 16777217.0f already rounds to 16777216 in the literal. The test asks for the stored float to
    // come back bit for bit in value, not for the digits typed here.
    for (float v : {0.1f, 1.0f / 3.0f, -2.5e-7f, 123456.789f, 16777217.0f}) {
        CH_Segment s(v, nullptr, 0.0f);
        EXPECT_EQ(std::stof(s.getExpressionText()), v)
            << s.getExpressionText();
    }
}

// The text of a value as the stream formatting gives it: the first of 6 to
// 9 digits whose text the stream reads back as the value. The stream's
// default 6 digits alone would change values such as 123456.789 or
// 16777217 (a segment's text is its value when the file gives none), so
// more digits are taken where 6 do not read back.
std::string streamFloatText(float value)
{
    std::string text;
    for (int precision = 6; precision <= 9; ++precision) {
        std::ostringstream os;
        // The classic locale keeps the decimal point a point and leaves out digit grouping,
        // whatever the global locale is. The reading stream needs the same, or it would stop at a
        // different character.
        os.imbue(std::locale::classic());
        os.precision(precision);
        os << value;
        text = os.str();
        std::istringstream is(text);
        is.imbue(std::locale::classic());
        float back = 0.0f;
        is >> back;
        // Nine digits are enough to tell any two floats apart, so finite values end here at the
        // latest on the last pass. 16777216 needs 8: with 6 digits it is 1.67772e+07, which reads
        // back as another number. NaN never equals itself and runs through to 9, but its text does
        // not depend on the precision.
        if (back == value)
            break;
    }
    return text;
}

TEST_F(CH_SegmentTest, DefaultValueTextMatchesTheStreamFormatting)
{
    // Edge values of the format: both zeros, 999999 and 1000000, where 6 digits change over to an
    // exponent (1e+06), 0.0001 and 1e-5, where the same happens for small numbers, then the
    // limits, subnormals, infinities and NaNs.
    std::vector<float> values = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.01f, 0.1f, 1.0f / 3.0f, 100000.0f,
        999999.0f, 1000000.0f, 1234567.0f, 16777217.0f, 1e-5f, 0.0001f,
        FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e-40f,
        INFINITY, -INFINITY, NAN, -NAN};
    // And a spread of bit patterns over every exponent.
    uint32_t state = 12345u;
    for (int i = 0; i < 3000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so this gives the same sequence on
        // each run and a failure can be repeated.
        state = state * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &state, sizeof(f));
        values.push_back(f);
    }
    for (float v : values) {
        CH_Segment s(v, nullptr, 0.0f);
        // The texts are compared, not the numbers. As numbers -0 would equal 0 and a NaN would
        // never match, so those cases could not be checked.
        EXPECT_EQ(s.getExpressionText(), streamFloatText(v)) << v;
    }
}

TEST_F(CH_SegmentTest, RawValuesLoadInBothForms)
{
    CH_Segment t(0.0f, nullptr, 0.0f), b(0.0f, nullptr, 0.0f);
    // After the count come the window's start and end, then the samples: 3 samples, window [0, 2],
    // values 10 20 30. The scale is 2 / 1 = 2, so time 0.25 reads x = 0.5, halfway between 10 and
    // 20.
    ASSERT_EQ(loadText(t, "{ type = 1 length = 1 expr = raw() "
                          "rawvals = 3 0 2 10 20 30 }"),
              1);
    // The binary form gives no expression packet here. Type 1 alone makes the segment raw.
    ASSERT_EQ(loadBinary(b, packet(SEG, 10, int32(1)) +
                                packet(SEG, 17, floats({1})) +
                                packet(SEG, 16, int32(3) +
                                                    floats({0, 2, 10, 20, 30})) +
                                packet(SEG, 0)),
              1);
    for (CH_Segment *s : {&t, &b}) {
        EXPECT_TRUE(s->isRaw());
        ASSERT_EQ(s->getNumSamples(), 3);
        EXPECT_EQ(s->getRawScale(), 2.0f);
        EXPECT_FLOAT_EQ(s->evaluate(0.25f, 0), 15.0f);
    }
    EXPECT_EQ(UTgetErrorSeverity(), 0);

    // A text that says type 0 keeps the samples without using them.
    CH_Segment e(0.0f, nullptr, 0.0f);
    ASSERT_EQ(loadText(e, "{ type = 0 rawvals = 2 0 1 5 6 }"), 1);
    EXPECT_FALSE(e.isRaw());
    EXPECT_EQ(e.getNumSamples(), 2);
}

TEST_F(CH_SegmentTest, TextLoadErrors)
{
    // Code 11 stands for a missing token, here "{" and then "=", and code 10 for a keyword that is
    // not known. Unlike unknown words in the options block, these make the load fail.
    struct Case {
        const char *text;
        int code;
        const char *argument;
    } cases[] = {
        {"length = 1 }", 11, "{"},
        {"{ length 1 }", 11, "="},
        {"{ length = 1 colour = 3 }", 10, "colour"},
    };
    for (const Case &c : cases) {
        // Errors pile up in a manager shared by the cases, so without clearing, one left by an
        // earlier case could satisfy the checks of the next.
        UTgetErrorManager()->clearErrors();
        CH_Segment s(0.0f, nullptr, 0.0f);
        EXPECT_EQ(loadText(s, c.text), 0) << c.text;
        EXPECT_GE(UTgetErrorSeverity(), 3) << c.text;
        int i = UTfindError("Common", c.code);
        ASSERT_GE(i, 0) << c.text;
    }

    // A truncated segment is caught by the stream check.
    UTgetErrorManager()->clearErrors();
    CH_Segment s(0.0f, nullptr, 0.0f);
    EXPECT_EQ(loadText(s, "{ length = 1 value = 3"), 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);
}

TEST_F(CH_SegmentTest, BinaryLoadWarningsAndErrors)
{
    // Unknown codes (2..9, above 18) and other classes are skipped.
    CH_Segment s(0.0f, nullptr, 0.0f);
    // The length packet comes last before the end, after three packets to be skipped. Reading 2
    // from it shows that each of them was stepped over by its exact size.
    std::string bytes = packet(SEG, 5, "zzzz") + packet(SEG, 40) +
                        packet(7, 3, floats({1})) +
                        packet(SEG, 17, floats({2})) + packet(SEG, 0);
    EXPECT_EQ(loadBinary(s, bytes), 1);
    EXPECT_EQ(s.getLength(), 2.0f);
    EXPECT_GE(UTfindError("Common", 8), 0);
    EXPECT_GE(UTfindError("Common", 7), 0);
    EXPECT_EQ(UTgetErrorSeverity(), 2);

    // A stream that ends before the code-0 packet is an error.
    UTgetErrorManager()->clearErrors();
    CH_Segment t(0.0f, nullptr, 0.0f);
    // The length packet is complete and valid, but without the closing packet the loader cannot
    // tell a finished segment from a cut one, so it returns 0.
    EXPECT_EQ(loadBinary(t, packet(SEG, 17, floats({2}))), 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);
}

// Counts taken as stored would let a file ask for gigabytes or read the
// values out of the packets that follow: a count that does not fit its
// packet fails the load.
TEST_F(CH_SegmentTest, HostileSampleAndKnotCountsAreRefused)
{
    // Some counts are chosen for their products: 0x10000000 knots of 12 bytes and 0x7FFFFFFF
    // samples of 4 bytes do not fit in 32 signed bits, so a size check in that width would wrap
    // and could let them through. Negative counts must not pass as small ones either.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"rawvals count beyond packet",
         packet(SEG, 16, int32(1000000) + floats({0, 1, 1, 2})) +
             packet(SEG, 0)},
        {"rawvals count huge",
         packet(SEG, 16, int32(0x7FFFFFFF) + floats({0, 1})) +
             packet(SEG, 0)},
        {"rawvals negative count",
         packet(SEG, 16, int32(-4) + floats({0, 1})) + packet(SEG, 0)},
        {"knots count beyond packet",
         packet(SEG, 15, int32(0x10000000) + floats({1, 2, 3})) +
             packet(SEG, 0)},
        {"knots negative count",
         packet(SEG, 15, int32(-1)) + packet(SEG, 0)},
    };
    for (const Case &c : cases) {
        UTgetErrorManager()->clearErrors();
        CH_Segment s(0.0f, nullptr, 0.0f);
        EXPECT_EQ(loadBinary(s, c.bytes), 0) << c.what;
        EXPECT_GE(UTgetErrorSeverity(), 3) << c.what;
        // A refused load leaves no partly filled arrays, and the segment can still be evaluated.
        // Comparing the value with itself fails only if it is NaN or changes between calls.
        EXPECT_EQ(s.getNumSamples(), 0) << c.what;
        EXPECT_EQ(s.getNumKnots(), 0) << c.what;
        EXPECT_EQ(s.evaluate(0.5f, 0), s.evaluate(0.5f, 0));
    }

    // A text count far beyond the data only reads what is there.
    UTgetErrorManager()->clearErrors();
    CH_Segment t(0.0f, nullptr, 0.0f);
    // The samples run out long before the count is met. The reader meets "}" where it wants a
    // number and fails, without first making room for two billion entries.
    EXPECT_EQ(loadText(t, "{ rawvals = 2000000000 0 1 1 2 }"), 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);
    UTgetErrorManager()->clearErrors();
    CH_Segment k(0.0f, nullptr, 0.0f);
    EXPECT_EQ(loadText(k, "{ knots = 2000000000 1 2 3 }"), 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);
}

// A window kept as stored would index outside the samples at evaluation
// (an overrun): it is clamped into them and reported.
TEST_F(CH_SegmentTest, HostileRawWindowIsClampedIntoTheSamples)
{
    // Each end is held to [0, count - 1], and the end is never before the start: with 3 samples,
    // -5 and 100 give [0, 2], and 2 and 0 give [2, 2]. NaN fails every comparison, so it needs a
    // rule of its own and becomes 0. With one sample or none the window is [0, 0].
    struct Case {
        const char *text;
        float start, end;
    } cases[] = {
        {"{ type = 1 length = 1 rawvals = 3 -5 100 1 2 3 }", 0, 2},
        {"{ type = 1 length = 1 rawvals = 3 2 0 1 2 3 }", 2, 2},
        {"{ type = 1 length = 1 rawvals = 3 -1e30 1e30 1 2 3 }", 0, 2},
        {"{ type = 1 length = 1 rawvals = 3 nan 1 1 2 3 }", 0, 1},
        {"{ type = 1 length = 1 rawvals = 1 0 5 7 }", 0, 0},
        {"{ type = 1 length = 1 rawvals = 0 3 9 }", 0, 0},
    };
    for (const Case &c : cases) {
        UTgetErrorManager()->clearErrors();
        CH_Segment s(0.0f, nullptr, 0.0f);
        loadText(s, c.text);
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            continue;  // a stream that cannot parse "nan" fails instead
        EXPECT_EQ(s.getRawStart(), c.start) << c.text;
        EXPECT_EQ(s.getRawEnd(), c.end) << c.text;
        // The values do not matter here. The times lie before, inside and after the segment, and
        // the run has to get through them, also with no samples at all.
        for (float t : {-100.0f, -0.5f, 0.0f, 0.3f, 0.99f, 1.0f, 50.0f})
            (void)s.evaluate(t, 0);
        // Writing finds its sample through the same window, so it is tried in the middle and far
        // out on both sides.
        s.setSampleAt(1.0f, 0.5f);
        s.setSampleAt(1.0f, -9.0f);
        s.setSampleAt(1.0f, 9.0f);
    }

    // The binary form is checked the same way.
    UTgetErrorManager()->clearErrors();
    CH_Segment b(0.0f, nullptr, 0.0f);
    EXPECT_EQ(loadBinary(b, packet(SEG, 10, int32(1)) +
                                packet(SEG, 17, floats({1})) +
                                packet(SEG, 16, int32(2) +
                                                    floats({-3, 9, 1, 2})) +
                                packet(SEG, 0)),
              1);
    // With two samples the last index is 1, so -3 and 9 become 0 and 1. The load still returns 1
    // and reports severity 2: a clamped window is a warning, not an error.
    EXPECT_EQ(b.getRawStart(), 0.0f);
    EXPECT_EQ(b.getRawEnd(), 1.0f);
    EXPECT_EQ(UTgetErrorSeverity(), 2);
}

TEST_F(CH_SegmentTest, TimeGroupsBlockJoinsNamedGroups)
{
    CH_TimeGroup *g = new CH_TimeGroup("shot", 0.0f);
    manager()->addTimeGroup(g, 0, 0);
    {
        // Both segments live in this inner block, so they are destroyed while the group still
        // exists and can be checked below for leftover members.
        CH_Segment t(0.0f, nullptr, 1.0f);
        ASSERT_EQ(loadText(t, "{ timegroup = shot no_group }"), 1);
        // The first name is for the in side, the second for the out side. A name that no group has
        // leaves that side null and the load goes on.
        EXPECT_EQ(t.getInTimeGroup(), g);
        EXPECT_EQ(t.getOutTimeGroup(), nullptr);
        EXPECT_EQ(g->getNumMembers(), 1);
        EXPECT_EQ(g->findKey(&t, 0, 0), 0);

        CH_Segment b(0.0f, nullptr, 1.0f);
        ASSERT_EQ(loadBinary(b, packet(SEG, 18, bstring("unknown") +
                                                    bstring("shot")) +
                                    packet(SEG, 0)),
                  1);
        EXPECT_EQ(b.getInTimeGroup(), nullptr);
        EXPECT_EQ(b.getOutTimeGroup(), g);
        EXPECT_EQ(g->getNumMembers(), 2);
    }
    // Deleted segments leave their groups.
    EXPECT_EQ(g->getNumMembers(), 0);
    EXPECT_EQ(g->getNumChannelRecords(), 0);
}

TEST_F(CH_SegmentTest, TakeTimeGroupMovesMembership)
{
    CH_TimeGroup g("g", 0.0f);
    CH_Segment a("linear()", nullptr, 1.0f), b("linear()", nullptr, 1.0f);
    g.addKey(&a, 1, 1, 0);
    ASSERT_EQ(a.getOutTimeGroup(), &g);
    // From a's side 1 (out) to b's side 0 (in), as when a key changes hands between neighbours.
    // The group swaps one member for the other, so its count stays 1, and findKey answers -1 for
    // the key that has left.
    b.takeTimeGroup(&a, 1, 0);
    EXPECT_EQ(a.getOutTimeGroup(), nullptr);
    EXPECT_EQ(b.getInTimeGroup(), &g);
    EXPECT_EQ(g.getNumMembers(), 1);
    EXPECT_EQ(g.findKey(&b, 0, 0), 0);
    EXPECT_EQ(g.findKey(&a, 1, 0), -1);

    // Setting the same group again keeps the membership: leaving it first
    // would leave the field naming a group that no longer lists the key.
    b.setInTimeGroup(&g, 1);
    EXPECT_EQ(g.getNumMembers(), 1);
}

// ---------------------------------------------------------------------
// Expression segments inside a channel.

class CH_SegmentInChannelTest : public CH_SegmentTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the manager that the collection is built on.
        // TearDown runs the other way round, so the collection is gone before the base takes its
        // own things down.
        CH_SegmentTest::SetUp();
        myCollection = new CH_Collection(manager());
        myChannel = myCollection->addChannel("tx");
    }
    void TearDown() override
    {
        delete myCollection;
        CH_SegmentTest::TearDown();
    }
    CH_Collection *myCollection = nullptr;
    // Borrowed from the collection: the tests never delete it, and it must not be used after
    // myCollection is deleted.
    CH_Channel *myChannel = nullptr;
};

TEST_F(CH_SegmentInChannelTest, ExpressionSegmentEvaluates)
{
    CH_Segment *s = new CH_Segment("linear()", myChannel, 1.0f);
    s->setInValue(0.0f, 0);
    s->setOutValue(10.0f, 0);
    myChannel->appendSegment(s);
    EXPECT_NEAR(myCollection->evalChannel(myChannel, 0.25f), 2.5f, 1e-5);
}

TEST_F(CH_SegmentInChannelTest, CacheFillsOnceAndIsInterpolated)
{
    CH_Segment *s = new CH_Segment("linear()", myChannel, 1.0f);
    s->setOutValue(6.0f, 0);
    myChannel->appendSegment(s);
    // Sizing makes room but computes nothing, so the segment is dirty until the evaluation below
    // fills the cache and clears the mark.
    s->sizeCache(1, 7);
    EXPECT_TRUE(s->isCacheInUse());
    EXPECT_TRUE(s->isDirty());
    ASSERT_EQ(s->getCacheCount(), 7);
    float values[5];
    // The curve runs from 0 to 6, so cache entry i, at time i / 6, holds i. The five results are
    // at times 0, 0.25, 0.5, 0.75 and 1; time 0.25 falls at 0.25 * 6 = 1.5, between entries 1 and
    // 2, so it has to be interpolated.
    myCollection->evalChannelArray(myChannel, 0.0f, 1.0f, values, 5);
    EXPECT_FALSE(s->isDirty());
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(s->getCache()[i], (float)i, 1e-5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(values[i], 1.5f * i, 1e-5);

    // Turning the cache off frees it.
    s->sizeCache(0, 7);
    EXPECT_EQ(s->getCacheCount(), 0);
    EXPECT_EQ(s->getCache(), nullptr);
}

TEST_F(CH_SegmentInChannelTest, SettingRawSamplesTheCurve)
{
    CH_Segment *s = new CH_Segment("linear()", myChannel, 1.0f);
    s->setOutValue(60.0f, 0);
    myChannel->appendSegment(s);
    // The old curve must be evaluated into samples before its text is replaced, or there would be
    // nothing left to sample. Running from 0 to 60 over 60 steps, it gives sample i the value i.
    EXPECT_EQ(s->setExpression("raw()"), 1);
    EXPECT_TRUE(s->isRaw());
    ASSERT_EQ(s->getNumSamples(), 61);  // 60 fps over one second, inclusive
    EXPECT_NEAR(s->getSamples()[0], 0.0f, 1e-4);
    EXPECT_NEAR(s->getSamples()[30], 30.0f, 1e-3);
    EXPECT_NEAR(s->getSamples()[60], 60.0f, 1e-3);
    EXPECT_FLOAT_EQ(s->getRawScale(), 60.0f);
    EXPECT_NEAR(myCollection->evalChannel(myChannel, 0.5f), 30.0f, 1e-3);

    // Back to an expression: the kind follows the text.
    EXPECT_EQ(s->setExpression("constant()"), 1);
    EXPECT_FALSE(s->isRaw());
}

TEST_F(CH_SegmentInChannelTest, UsesAccelerationsEvaluatesOnce)
{
    CH_Segment *q = new CH_Segment("quintic()", myChannel, 1.0f);
    CH_Segment *l = new CH_Segment("linear()", myChannel, 1.0f);
    myChannel->appendSegment(q);
    myChannel->appendSegment(l);
    EXPECT_TRUE(q->usesAccelerations());
    EXPECT_TRUE(q->usesSlopes());
    EXPECT_FALSE(l->usesAccelerations());
    EXPECT_TRUE(l->usesValues());
}

TEST_F(CH_SegmentInChannelTest, CyclingChannelOfSplinesMarksEachSegmentOnce)
{
    for (int i = 0; i < 3; ++i)
        myChannel->appendSegment(new CH_Segment("spline()", myChannel, 1.0f));
    // Cycling on both ends closes the segments into a ring, which the two link checks below
    // confirm. This is the channel's own version of the ring made by link() above.
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    myChannel->setRightType(CH_EXTEND_CYCLE);
    CH_Segment *first = myChannel->getSegment(0);
    ASSERT_EQ(first->getPrev(), myChannel->getSegment(2));
    ASSERT_EQ(myChannel->getSegment(2)->getNext(), first);
    // Building the channel may leave marks behind, so they are cleared first. What is dirty
    // afterwards then comes from the one setDirty(1) on the middle segment.
    for (unsigned i = 0; i < 3; ++i)
        myChannel->getSegment(i)->setDirty(0);
    myChannel->getSegment(1)->setDirty(1);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(myChannel->getSegment(i)->isDirty()) << i;
}

TEST_F(CH_SegmentInChannelTest, MarkChangedAndExpressionChangesNotifyTheCollection)
{
    CH_Segment *s = new CH_Segment("linear()", myChannel, 1.0f);
    myChannel->appendSegment(s);
    // Appending may already have set these flags. They are reset so that the checks below see what
    // markChanged itself passes up from segment to channel to collection.
    myChannel->setChanged(0, 0);
    myCollection->setChanged(0);
    s->markChanged();
    EXPECT_TRUE(s->isDirty());
    EXPECT_TRUE(myChannel->isChanged());
    EXPECT_TRUE(myCollection->getChanged());

    // Reset again, so that the first call shows that the same text sends no notice and the second
    // that a new one does.
    myCollection->setChanged(0);
    s->setExpression("linear()");  // same text: nothing
    EXPECT_FALSE(myCollection->getChanged());
    s->setExpression("ease()");
    EXPECT_TRUE(myCollection->getChanged());
}

TEST_F(CH_SegmentInChannelTest, RenameReferencesMarksDirty)
{
    CH_Segment *s = new CH_Segment("ch(\"/obj/geo1/tx\") + geo10", myChannel,
                                   1.0f);
    myChannel->appendSegment(s);
    s->setDirty(0);
    // Names are matched as whole words: geo1 is found in the path, while geo10, which begins with
    // the same letters, is left alone by the rename. That is also why refersTo("geo1") is false
    // afterwards although the text still contains "geo10".
    EXPECT_TRUE(s->refersTo("geo1"));
    CH_RenameReport report;
    EXPECT_EQ(s->renameReferences("geo1", "geo2", report), 1);
    EXPECT_STREQ(s->getExpressionText(), "ch(\"/obj/geo2/tx\") + geo10");
    EXPECT_TRUE(s->isDirty());
    EXPECT_FALSE(s->refersTo("geo1"));

    // The text of a raw segment reads "raw()", but it is not searched for names, so renaming "raw"
    // changes nothing and the count is 0. Its samples depend on no node or curve either.
    CH_Segment raw(2, myChannel, 1.0f);
    EXPECT_EQ(raw.renameReferences("raw", "x", report), 0);
    EXPECT_FALSE(raw.isNodeDependent());
    EXPECT_FALSE(raw.isCurveDependent());
}
