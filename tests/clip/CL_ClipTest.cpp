#include "clip/CL_Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "math/UT_TransformOrder.h"

namespace {

std::vector<float> samples(const CL_Track *t)
{
    return std::vector<float>(t->getData(), t->getData() + t->getLength());
}

void fillRamp(CL_Track *t, float scale = 1.0f)
{
    for (int i = 0; i < t->getLength(); i++)
        (*t)(i) = float(i) * scale;
}

} // namespace

TEST(CL_ClipTest, AddingTracksMakesNamesUnique)
{
    CL_Clip clip(4);
    EXPECT_STREQ(clip.addTrack("tx")->getName(), "tx");
    EXPECT_STREQ(clip.addTrack("tx")->getName(), "tx1");
    clip.addTrack("chan");
    clip.addTrack("chan1");
    clip.addTrack("chan3");
    EXPECT_STREQ(clip.addTrack("chan")->getName(), "chan4");
    clip.addTrack("q2");
    EXPECT_STREQ(clip.addTrack("q2")->getName(), "q3");

    clip.setUniqueNames(false);
    EXPECT_STREQ(clip.addTrack("tx")->getName(), "tx");

    // The query is not sanitised: a stored 'a_b' is never found as 'a b'.
    clip.addTrack("a b");
    EXPECT_EQ(clip.getTrack("a b"), nullptr);
    int index = -2;
    EXPECT_NE(clip.getTrack("a_b", &index), nullptr);
    EXPECT_EQ(index, clip.getNumTracks() - 1);
    clip.getTrack("nothing", &index);
    EXPECT_EQ(index, -1);

    std::vector<int> found;
    EXPECT_EQ(clip.getTrackIndices(found, "tx*, q?"), 5);
    std::vector<std::string> names;
    clip.getTrackNames(names);
    EXPECT_EQ(names.front(), "a_b");
}

// The clip's index of names answers as a search of its tracks would,
// through a long mixed run of additions (unique names on and off),
// removals, renames, reorders, recycling and copies; with unique names on
// every name stays unique (but for names the store sanitises: "a b" is
// looked up as it is and stored as "a_b").
TEST(CL_ClipTest, NameLookupsFollowEveryChangeOfTheTracks)
{
    const char *const pool[] = {"tx", "tx1", "tx7", "chan", "chan2", "9", "", "a b", "q12"};
    const int poolSize = int(sizeof(pool) / sizeof(pool[0]));
    // The reference: the first track of a name, and base + (largest suffix
    // among tracks of that base) + 1, by a walk over the names.
    auto firstOf = [](const CL_Clip &c, const std::string &name) {
        for (int i = 0; i < c.getNumTracks(); i++)
            if (c.getTrack(i)->name() == name)
                return i;
        return -1;
    };
    auto baseOf = [](const std::string &name) {
        size_t b = name.size();
        while (b > 0 && name[b - 1] >= '0' && name[b - 1] <= '9')
            b--;
        return b;
    };
    auto unique = [&](const CL_Clip &c, const std::string &name) {
        const std::string base = name.substr(0, baseOf(name));
        int next = 1;
        for (int i = 0; i < c.getNumTracks(); i++) {
            const std::string &t = c.getTrack(i)->name();
            if (baseOf(t) != base.size() || t.compare(0, base.size(), base) != 0)
                continue;
            const int suffix = base.size() < t.size() ? std::stoi(t.substr(base.size())) : 0;
            next = std::max(next, suffix + 1);
        }
        return base + std::to_string(next);
    };
    CL_Clip clip(2), other(2);
    other.addTrack("tx");
    other.addTrack("chan5");
    unsigned seed = 7u;
    auto next = [&seed](unsigned m) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % m);
    };
    bool allUnique = true;
    for (int step = 0; step < 3000; step++) {
        SCOPED_TRACE(step);
        const char *name = pool[next(unsigned(poolSize))];
        const bool stable = CLsanitizeName(name) == name;
        const int n = clip.getNumTracks();
        switch (next(16)) {
        case 0:
            if (n > 0)
                clip.removeTrack(next(unsigned(n)));
            break;
        case 1:
            if (n > 0)
                clip.getTrack(next(unsigned(n)))->setName(name);
            allUnique = false;
            break;
        case 2: {
            std::vector<CL_Track *> order;
            for (int i = n; i-- > 0;)
                order.push_back(clip.getTrack(i));
            clip.setTrackOrder(order);
            break;
        }
        case 3:
            if (next(4) == 0) {
                clip.recycleTracks();
                allUnique = true;
            }
            break;
        case 4:
            if (next(8) == 0) {
                clip.copyFrom(other, 1, 0);
                allUnique = true;
            }
            break;
        case 5:
            clip.setUniqueNames(!clip.getUniqueNames());
            break;
        case 6:
            clip.addTrackForWrite(name);
            allUnique = allUnique && clip.getUniqueNames() && stable;
            break;
        default:
            if (n < 60) {
                const std::string expect =
                    clip.getUniqueNames() && firstOf(clip, name) >= 0 ? unique(clip, name)
                                                                       : std::string(name);
                EXPECT_EQ(clip.addTrack(name)->name(), CLsanitizeName(expect.c_str()));
                allUnique = allUnique && clip.getUniqueNames() && stable;
            }
            break;
        }
        for (const char *probe : pool) {
            int index = -2;
            const CL_Track *t = clip.getTrack(probe, &index);
            ASSERT_EQ(index, firstOf(clip, probe)) << "'" << probe << "'";
            ASSERT_EQ(t, index >= 0 ? clip.getTrack(index) : nullptr);
            ASSERT_EQ(clip.makeUniqueName(probe), unique(clip, probe)) << "'" << probe << "'";
        }
        if (allUnique) {
            for (int i = 0; i < clip.getNumTracks(); i++)
                ASSERT_EQ(firstOf(clip, clip.getTrack(i)->name()), i);
        }
    }
}

// Unique names stay unique where the suffixes pass 16 bits, where they
// reach the largest suffix kept, and for bases longer than 16 bits.
TEST(CL_ClipTest, UniqueNamesPastSixteenBitsAndAtTheLargestSuffix)
{
    const std::string longBase(65536 + 1, 'b');
    struct Case
    {
        std::vector<std::string> held;
        std::string add, expect;
    } cases[] = {
        {{"chan65535", "chan65536"}, "chan", "chan65537"},
        {{"chan65536", "chan1"}, "chan", "chan65537"},
        {{longBase + "1"}, longBase, longBase + "2"},
        {{"c2147483647"}, "c", "c21474836470"},
        {{"c2147483647", "c21474836470", "c21474836471"}, "c2147483647", "c21474836472"},
        {{"c99999999999999999999"}, "c", "c2147483647"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.expect.size() > 40 ? "long base" : c.expect);
        CL_Clip clip(1);
        for (const std::string &n : c.held)
            clip.addTrack(n.c_str());
        if (!clip.getTrack(c.add.c_str()))
            clip.addTrack(c.add.c_str());
        // Compared without printing: a long name would flood the log.
        const std::string made = clip.makeUniqueName(c.add.c_str());
        EXPECT_TRUE(made == c.expect) << made.substr(0, 40) << " (" << made.size() << ")";
        const CL_Track *t = clip.addTrack(c.add.c_str());
        EXPECT_TRUE(t->name() == c.expect);
        for (int i = 0; i + 1 < clip.getNumTracks(); i++)
            EXPECT_FALSE(clip.getTrack(i)->name() == t->name()) << i;
    }
}

TEST(CL_ClipTest, RecycledTracksAreReused)
{
    CL_Clip clip(3);
    CL_Track *a = clip.addTrack("a");
    clip.addTrack("b");
    clip.recycleTracks();
    EXPECT_EQ(clip.getNumTracks(), 0);
    EXPECT_EQ(clip.getFreeTrackCount(), 2);
    CL_Track *again = clip.addTrack("b");
    EXPECT_STREQ(again->getName(), "b");
    EXPECT_EQ(again->getLength(), 3);
    EXPECT_NE(again, a); // taken from the end of the free list
    EXPECT_EQ(clip.getFreeTrackCount(), 1);

    // Recycling a clip that holds no tracks keeps the free list instead of
    // deleting it: a cook that empties its clip twice before it adds its
    // tracks again would otherwise allocate every track anew on each warm
    // cook.
    // The free list held one track and the clip one: the first goes, the
    // second is recycled.
    clip.recycleTracks();
    EXPECT_EQ(clip.getFreeTrackCount(), 1);
    clip.recycleTracks();
    EXPECT_EQ(clip.getNumTracks(), 0);
    EXPECT_EQ(clip.getFreeTrackCount(), 1);
    EXPECT_EQ(clip.addTrack("c"), again);
}

TEST(CL_ClipTest, EmptyingKeepsOrResetsTheTiming)
{
    // clearAndDestroy drops tracks and triples only; clear also resets the
    // rate, start and rotation order.
    struct Case {
        const char *name;
        bool reset;
        float rate, start;
        int order;
    } cases[] = {
        {"clearAndDestroy", false, 30.0f, 5.0f, 3},
        {"clear", true, 60.0f, 0.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CL_Clip clip(7);
        clip.setRate(30.0f);
        clip.setStart(5.0f);
        clip.setRotationOrder(3);
        clip.addTrack("a");
        clip.addTrack("b");
        clip.recycleTracks();
        for (const char *n : {"x", "y", "z"})
            clip.addTrack(n);
        ASSERT_EQ(clip.getFreeTrackCount(), 0);
        clip.recycleTracks();
        clip.addTrack("x");
        clip.addRotation(0, 0, 0);
        ASSERT_EQ(clip.getFreeTrackCount(), 2);
        if (c.reset)
            clip.clear();
        else
            clip.clearAndDestroy();
        EXPECT_EQ(clip.getNumTracks(), 0);
        EXPECT_EQ(clip.getNumRotations(), 0);
        EXPECT_EQ(clip.getRate(), c.rate);
        EXPECT_EQ(clip.getStart(), c.start);
        EXPECT_EQ(clip.getRotationOrder(), c.order);
        EXPECT_EQ(clip.getTrackLength(), 7);
        if (!c.reset) {
            // The recycled tracks stay for the next cook.
            EXPECT_EQ(clip.getFreeTrackCount(), 2);
            clip.addTrack("w");
            EXPECT_EQ(clip.getFreeTrackCount(), 1);
        }
    }
}

TEST(CL_ClipTest, RotationTriples)
{
    CL_Clip clip(2);
    for (int i = 0; i < 6; i++)
        clip.addTrack("r");
    EXPECT_EQ(clip.addRotation(0, 1, 2), 1);
    EXPECT_EQ(clip.addRotation(3, 4, 2), 0); // 2 already serves as z
    EXPECT_EQ(clip.addRotation(3, 4, 5), 1);
    EXPECT_EQ(clip.validateRotations(), 0);

    int triple = -1;
    EXPECT_EQ(clip.findRotationRole(clip.getTrack(4), triple), 1);
    EXPECT_EQ(triple, 1);

    EXPECT_EQ(clip.removeTrack(1), 1);
    int x, y, z;
    ASSERT_EQ(clip.getRotation(0, x, y, z), 1);
    EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({2, 3, 4}));
    EXPECT_EQ(clip.getRotation(1, x, y, z), 0);

    // A track serving twice across roles fails the check.
    CL_Clip bad(1);
    for (int i = 0; i < 3; i++)
        bad.addTrack("b");
    bad.addRotation(0, 0, 1);
    EXPECT_EQ(bad.validateRotations(), -1);

    CL_Clip copy(1);
    copy.copyFrom(clip, 1, 0);
    EXPECT_EQ(copy.getNumRotations(), 0);
    copy.copyFrom(clip, 1, 1);
    EXPECT_EQ(copy.getNumRotations(), 1);
    EXPECT_EQ(copy.getNumTracks(), 5);
    EXPECT_STREQ(copy.getTrack(4)->getName(), clip.getTrack(4)->getName());
}

TEST(CL_ClipTest, RangesAndGrowth)
{
    CL_Clip source(10);
    fillRamp(source.addTrack("a"));
    fillRamp(source.addTrack("b"), 2.0f);

    CL_Clip part;
    part.setFromRange(source, 2, 5, 0);
    EXPECT_EQ(part.getStart(), 2.0f);
    EXPECT_EQ(samples(part.getTrack(0)), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_EQ(samples(part.getTrack(1)), (std::vector<float>{4, 6, 8, 10}));

    CL_Clip cut;
    cut.setFromRange(source, 6, 3, 1); // reversed ends are swapped
    EXPECT_EQ(cut.getTrackLength(), 8);
    EXPECT_EQ(samples(cut.getTrack(0)),
              (std::vector<float>{0, 1, 2, 3, 6, 7, 8, 9}));

    CL_Clip grow(10);
    grow.setRate(30.0f);
    fillRamp(grow.addTrack("g"));
    int offset = -1;
    EXPECT_EQ(grow.growToTime(1.0f, &offset), 30);
    EXPECT_EQ(grow.getTrackLength(), 31);
    EXPECT_EQ(offset, 0);
    EXPECT_FLOAT_EQ((*grow.getTrack(0))(30), 9.0f);

    CL_Clip front(10);
    front.setRate(30.0f);
    fillRamp(front.addTrack("f"));
    EXPECT_EQ(front.growToTime(-0.1f, &offset), 0);
    EXPECT_EQ(front.getTrackLength(), 13);
    EXPECT_EQ(front.getStart(), -3.0f);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(samples(front.getTrack(0))[0], 0.0f);
    EXPECT_EQ(samples(front.getTrack(0))[3], 0.0f);
    EXPECT_EQ(samples(front.getTrack(0))[4], 1.0f);

    front.setTrackLength(0);
    EXPECT_EQ(front.getTrackLength(), 1);

    float lo, hi;
    source.getRange(nullptr, 0, 9, 10, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 18.0f);
    EXPECT_TRUE(source.sameTiming(source));
    EXPECT_FALSE(source.sameTiming(part));

    // A copy and a range both leave unique names on, however they were.
    for (int cutOut : {-1, 0, 1})
    {
        SCOPED_TRACE(cutOut);
        CL_Clip c;
        c.setUniqueNames(false);
        if (cutOut < 0)
            c.copyFrom(source, 1, 1);
        else
            c.setFromRange(source, 2, 5, cutOut);
        EXPECT_TRUE(c.getUniqueNames());
        EXPECT_STREQ(c.addTrack("a")->getName(), "a1");
    }
}

// Triples copied by name go in by the rule of addRotation in the source's
// order, whether a few (one at a time) or many (in one call); stopAtSkip
// ends the adding at the first triple skipped.
TEST(CL_ClipTest, RotationTriplesByNameAndStoppingAtASkip)
{
    for (int count : {3, 40}) {
        SCOPED_TRACE(count);
        CL_Clip source(1), dest(1);
        for (int i = 0; i < 3 * count; i++) {
            const std::string name = "r" + std::to_string(i);
            source.addTrack(name.c_str());
            // The destination holds the tracks in reverse order.
            dest.addTrack(("r" + std::to_string(3 * count - 1 - i)).c_str());
        }
        std::vector<int> xyz;
        for (int i = 0; i < 3 * count; i++)
            xyz.push_back(i);
        ASSERT_EQ(source.addRotations(xyz.data(), count), count);
        // The destination's own triple (r0 r1 r5) takes r0 as an x and r5
        // as a z: the source's triples (r0 r1 r2) and (r3 r4 r5) are
        // skipped, the others added after it.
        int x = -1, y = -1, z = -1;
        dest.getTrack("r0", &x);
        dest.getTrack("r1", &y);
        dest.getTrack("r5", &z);
        ASSERT_EQ(dest.addRotation(x, y, z), 1);
        EXPECT_EQ(dest.addRotationsByName(source), count - 2);
        ASSERT_EQ(dest.getRotation(1, x, y, z), 1);
        EXPECT_STREQ(dest.getTrack(x)->getName(), "r6");
        EXPECT_STREQ(dest.getTrack(z)->getName(), "r8");
    }
    CL_Clip clip(1);
    for (int i = 0; i < 9; i++)
        clip.addTrack("s");
    const int triples[] = {0, 1, 2, 3, 1, 4, 5, 6, 7};
    EXPECT_EQ(clip.addRotations(triples, 3, true), 1);
    EXPECT_EQ(clip.getNumRotations(), 1);
    clip.clearRotations();
    EXPECT_EQ(clip.addRotations(triples, 3), 2);
}

// A clip of many triples (a loaded file may hold millions) is copied by
// name with work linear in its triples: adding them one call at a time read
// every triple held on each call, and twenty thousand took minutes.
TEST(CL_ClipTest, ManyRotationTriplesCopyByNameInOnePass)
{
    const int count = 20000;
    CL_Clip source(1);
    std::vector<int> xyz;
    for (int i = 0; i < 3 * count; i++) {
        source.addTrack(("r" + std::to_string(i)).c_str());
        xyz.push_back(i);
    }
    ASSERT_EQ(source.addRotations(xyz.data(), count), count);
    CL_Clip dest(1);
    dest.copyFrom(source, 1, 0);
    const long long before = dest.getRotationReads();
    EXPECT_EQ(dest.copyRotations(source, 1), count);
    // Each triple's roles are read at most once for the copy: a call per
    // triple would read every triple added before it, some 6e8 reads.
    EXPECT_LE(dest.getRotationReads() - before, 3LL * count);
    EXPECT_EQ(dest.validateRotations(), 0);
}

TEST(CL_ClipTest, UnwrapRotationsRemovesFullTurns)
{
    CL_Clip clip(4);
    CL_Track *x = clip.addTrack("rx");
    CL_Track *y = clip.addTrack("ry");
    CL_Track *z = clip.addTrack("rz");
    const float xs[] = {170, -175, -160, 175};
    for (int i = 0; i < 4; i++)
    {
        (*x)(i) = xs[i];
        (*y)(i) = 10.0f;
        (*z)(i) = 0.0f;
    }
    clip.unwrapRotations(x, y, z, UT_TransformOrder(), 0, 0, 0, 0);
    EXPECT_NEAR((*x)(1), 185.0f, 1e-3);
    EXPECT_NEAR((*x)(2), 200.0f, 1e-3);
    EXPECT_NEAR((*x)(3), 175.0f, 1e-3);
    EXPECT_NEAR((*y)(2), 10.0f, 1e-3);
}

// A turn about the middle axis past 90 degrees, stored in its flipped but
// equivalent form: with y the middle axis, (x + 180, 180 - y, z + 180) is
// the same rotation as (x, y, z), so (180, 80, 180) is y = 100 and
// (180, 70, 180) is y = 110. The walk takes the set nearest the previous
// sample, so the track keeps turning instead of jumping back. Worked by
// hand; a starting triple replaces the first sample's own angles.
TEST(CL_ClipTest, UnwrapRotationsUndoesFlipsBetweenEquivalentSets)
{
    struct Case {
        const char *name;
        int useStart;
        float start[3];
        std::vector<float> xs, ys, zs, wantX, wantY, wantZ;
    } cases[] = {
        {"from the first sample", 0, {0, 0, 0},
         {0, 0, 180, 180}, {70, 80, 80, 70}, {0, 0, 180, 180},
         {0, 0, 0, 0}, {70, 80, 100, 110}, {0, 0, 0, 0}},
        {"from a starting triple", 1, {180, 100, 180},
         {0, 180}, {80, 70}, {0, 180}, {180, 180}, {100, 70}, {180, 180}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.xs.size());
        CL_Clip clip(n);
        CL_Track *t[3] = {clip.addTrack("rx"), clip.addTrack("ry"), clip.addTrack("rz")};
        const std::vector<float> *in[3] = {&c.xs, &c.ys, &c.zs};
        const std::vector<float> *want[3] = {&c.wantX, &c.wantY, &c.wantZ};
        for (int a = 0; a < 3; a++)
            for (int i = 0; i < n; i++)
                (*t[a])(i) = (*in[a])[size_t(i)];
        clip.unwrapRotations(t[0], t[1], t[2], UT_TransformOrder(), c.useStart, c.start[0],
                             c.start[1], c.start[2]);
        for (int a = 0; a < 3; a++)
            for (int i = 0; i < n; i++) {
                SCOPED_TRACE(testing::Message() << "axis " << a << " sample " << i);
                EXPECT_NEAR((*t[a])(i), (*want[a])[size_t(i)], 1e-3);
            }
    }
}

TEST(CL_ClipTest, PrintInfoReportsTheClip)
{
    CL_Clip clip(3);
    clip.setRate(30.0f);
    fillRamp(clip.addTrack("tx"));
    std::ostringstream os;
    EXPECT_EQ(clip.printInfo(os, 30.0f, 0.0f, "", 0, nullptr, nullptr), 0);
    std::string text = os.str();
    EXPECT_NE(text.find("    Channels: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Sample Rate: 30 Hz\n"), std::string::npos) << text;
    EXPECT_NE(text.find("     Min/Max: 0 to 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("tx  H,H"), std::string::npos) << text;
    EXPECT_EQ(CLroundTo(-2.345f), -2.35f);
}

// The whole report of a small clip, worked by hand: 3 samples at 30 per
// second shown at 24 frames per second, one rotation triple, a header, and
// every value rounded to two decimals before it is printed.
TEST(CL_ClipTest, PrintInfoWritesEveryLineRounded)
{
    CL_Clip clip(3);
    clip.setRate(30.0f);
    const char *names[] = {"rx", "ry", "rzlong"};
    for (int k = 0; k < 3; k++) {
        CL_Track *t = clip.addTrack(names[k]);
        for (int i = 0; i < 3; i++)
            (*t)(i) = float(i * (k + 1)) + 0.123f;
    }
    clip.addRotation(0, 1, 2);
    clip.setRotationOrder(2);
    std::ostringstream os;
    ASSERT_EQ(clip.printInfo(os, 24.0f, 0.0f, "HEAD", 0, nullptr, nullptr), 0);
    const std::string rule(63, '_');
    char memory[64];
    snprintf(memory, sizeof memory, "Memory Usage: %d Kb\n",
             int(clip.getMemoryUsage() / 1024 + 1));
    const std::string want =
        "    Channels: 3\n"
        // Frames: index * 24 / 30 + 1; seconds: 0 / 30 to (2 + 1) / 30.
        "   Start/End: 0 to 2i,  1 to 2.6f,  0 to 0.1s\n"
        "      Length: 3i,  2.4f,  0.1s\n"
        " Sample Rate: 30 Hz\n"
        "     Min/Max: 0.12 to 6.12\n" +
        std::string(memory) + rule + "\n" +
        "1 yxz quaternion(s): \n"
        "rx ry rzlong\n"
        "HEAD\n" +
        rule + "\n" +
        // Names padded to 7, then the rules' initials and the values in
        // fields of 10 (3 significant digits below 1, 4 below 10).
        "rx      H,H       0.12 to        2.12  (      0.12)\n"
        "ry      H,H       0.12 to        4.12  (      0.12)\n"
        "rzlong  H,H       0.12 to        6.12  (      0.12)\n";
    EXPECT_EQ(os.str(), want);
}

// Bucket ranges for drawing, worked by hand on ten samples: the index range
// is clipped to the data, cut into buckets of (b - a + 1) / buckets samples,
// each giving its smallest and largest sample; the last bucket also takes
// the value at the end index (here past the data: the default rule gives
// 100); a single bucket is the range of one value taken over the range,
// which a track gives at the middle of the range (clip index 5 here).
TEST(CL_ClipTest, BucketRangesForDrawing)
{
    CL_Clip clip(10);
    clip.setStart(2.0f);
    CL_Track *t = clip.addTrack("d");
    const float d[10] = {5, 1, 7, 3, 9, 0, 8, 2, 6, 4};
    for (int i = 0; i < 10; i++)
        (*t)(i) = d[i];
    t->setRightExtend(CL_EXTEND_DEFAULT);
    t->setDefault(100.0f);
    struct Case
    {
        const char *name;
        float start, end;
        int buckets;
        std::vector<float> pairs;
    } cases[] = {
        // Clip indices 0..9 are absolute 2..11.
        {"two buckets over the data", 2, 11, 2, {1, 9, 0, 8}},
        {"five buckets", 2, 11, 5, {1, 5, 3, 7, 0, 9, 2, 8, 4, 6}},
        {"clipped at both ends, end past the data", -5, 20, 2, {1, 9, 0, 100}},
        {"one bucket: the value at the middle", 4, 10, 1, {0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> got(size_t(2 * c.buckets), -1.0f);
        clip.getBucketRange(*t, c.start, c.end, got.data(), c.buckets);
        EXPECT_EQ(got, c.pairs);
    }
}

TEST(CL_ClipTest, CropLengthCutsOrFoldsTheRemainder)
{
    // Folding from the last sample down adds every sample onto the one a
    // whole number of lengths earlier: the result is the sum by index
    // modulo the length (0..6 folded into 3: 0+3+6, 1+4, 2+5).
    struct Case {
        int length, fold;
        std::vector<float> expected;
    } cases[] = {
        {3, 0, {0, 1, 2}},
        {3, 1, {9, 5, 7}},
        {7, 1, {0, 1, 2, 3, 4, 5, 6}},   // not longer: unchanged
        {9, 1, {0, 1, 2, 3, 4, 5, 6}},
        {0, 1, {21}},                    // at least one sample
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " fold " << c.fold);
        CL_Clip clip(7);
        fillRamp(clip.addTrack("a"));
        clip.cropLength(c.length, c.fold);
        EXPECT_EQ(clip.getTrackLength(), int(c.expected.size()));
        EXPECT_EQ(samples(clip.getTrack(0)), c.expected);
    }
}
