#include "GeoTestDetail.h"

#include "geo/GEO_CaptureData.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

UT_Matrix4 ident()
{
    UT_Matrix4 m;
    m.identity();
    return m;
}

std::vector<float> rowOf(const GEO_CaptureData &c, int r)
{
    std::vector<float> out;
    for (int k = 0; k < 2 * c.tablePairs() + 1; k++)
        out.push_back(c.entry(r, k));
    return out;
}

TEST(GEO_CaptureDataTest, WeightTableStaysSortedAndWidens)
{
    GEO_CaptureData c;
    c.setSize(4, 0, 0);
    c.setWeight(7, 0, 0.5f);
    c.setWeight(3, 1, 0.25f);
    ASSERT_EQ(c.usedRows(), 2);
    EXPECT_EQ(c.entry(0, 0), 3);
    EXPECT_EQ(c.entry(1, 0), 7);
    c.setWeight(7, 2, 0.75f);
    EXPECT_EQ(c.tablePairs(), 2);
    c.setWeight(7, 2, 0.125f);
    EXPECT_EQ(c.tablePairs(), 2);
    c.setWeight(7, 4, 1.0f);
    EXPECT_EQ(c.tablePairs(), 3);
    EXPECT_EQ(rowOf(c, 0), (std::vector<float>{3, 1, 0.25f, -1, -1, -1, -1}));
    EXPECT_EQ(rowOf(c, 1), (std::vector<float>{7, 0, 0.5f, 2, 0.125f, 4, 1}));
    c.removeWeight(7, 0);
    EXPECT_EQ(rowOf(c, 1), (std::vector<float>{7, 2, 0.125f, 4, 1, -1, -1}));
    EXPECT_EQ(c.tablePairs(), 3);
    c.removeWeight(7, 4);
    EXPECT_EQ(c.tablePairs(), 3);
    c.setWeight(3, 5, 1);
    c.setWeight(3, 6, 1);
    // The last pair goes once no row uses it.
    c.removeWeight(3, 6);
    EXPECT_EQ(c.tablePairs(), 2);
    c.removeWeight(3, 5);
    c.setWeight(7, 4, 1);
    EXPECT_EQ(c.numWeights(7), 2);
    EXPECT_EQ(c.numWeights(5), -1);
    c.removeWeight(3, -1);
    EXPECT_EQ(c.numWeights(3), 0);
    int region;
    float w;
    EXPECT_EQ(c.getWeight(7, 1, region, w), 1);
    EXPECT_EQ(region, 4);
    EXPECT_EQ(c.getWeight(8, 0, region, w), 0);
    EXPECT_EQ(region, -1);
    // Points beyond the table's size grow it.
    for (int p = 100; p < 110; p++)
        c.setWeight(p, 1, 1);
    EXPECT_EQ(c.usedRows(), 12);
}

TEST(GEO_CaptureDataTest, RegionsAndWeightsRoundTripThroughTheDetail)
{
    TestDetail d;
    for (int i = 0; i < 3; i++)
        d.addPoint(float(i), 0, 0);
    GEO_CaptureData c;
    c.setSize(3, 0, 0);
    UT_Matrix4 m = ident();
    m(3, 0) = 5;
    EXPECT_EQ(c.addRegion(4, "/obj/bone1", 3, m, 0.3f, 0.4f, 0.1f, 0.2f), 0);
    EXPECT_EQ(c.addRegion(4, "/obj/bone2", 0, ident(), 1, 1, 1, 1), 1);
    c.setWeight(2, 1, 0.5f);
    c.setWeight(2, 0, 0.25f);
    c.setWeight(0, 0, 1);
    EXPECT_EQ(c.save(d), 1);
    GB_Attribute *path = d.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->getIndexString(0), "bone1 3");

    GEO_CaptureData back;
    EXPECT_EQ(back.load(d, nullptr), 1);
    ASSERT_EQ(back.numRegions(), 2);
    EXPECT_EQ(back.region(0).name, "bone1");
    EXPECT_EQ(back.region(0).id, 3);
    EXPECT_EQ(back.region(0).owner, -1);
    EXPECT_FLOAT_EQ(back.region(0).xform(3, 0), 5);
    EXPECT_FLOAT_EQ(back.region(0).p0, 0.1f);
    EXPECT_FLOAT_EQ(back.region(0).p3, 0.4f);
    EXPECT_EQ(back.findRegion("bone2", 0), 1);
    EXPECT_EQ(back.numWeights(2), 2);
    int region;
    float w;
    back.getWeight(2, 1, region, w);
    EXPECT_EQ(region, 0);
    EXPECT_FLOAT_EQ(w, 0.25f);
    EXPECT_EQ(back.numWeights(1), -1);
    // Removing a region drops its weights everywhere, and the weights of
    // the regions after it follow them down a place (bone2 is region 0 now).
    back.removeRegion(0);
    EXPECT_EQ(back.numWeights(0), 0);
    EXPECT_EQ(back.numWeights(2), 1);
    back.getWeight(2, 0, region, w);
    EXPECT_EQ(back.findRegion("bone2", 0), 0);
    EXPECT_EQ(region, 0);
    EXPECT_FLOAT_EQ(w, 0.5f);
    TestDetail none;
    GEO_CaptureData x;
    EXPECT_EQ(x.load(none, nullptr), 0);
}

// A path the memory budget refuses must not let the later regions' paths
// take its slot: with regions A, B, C and B refused, the table would hold
// "bone1 0", "bone3 2" and point 1's pair (region 1) would name C on
// reload, while the save answered 1. The save answers 0 instead, the
// refusal is the error the cook reports, and the detail keeps no capture
// (nor the one it had before), wherever the refused path stands.
TEST(GEO_CaptureDataTest, RefusedRegionPathSavesNoCapture)
{
    const std::string longName = "/obj/" + std::string(1 << 20, 'b');
    for (int refused = 0; refused < 3; refused++) {
        SCOPED_TRACE("refused region " + std::to_string(refused));
        TestDetail d;
        for (int i = 0; i < 3; i++)
            d.addPoint(float(i), 0, 0);
        GEO_CaptureData c;
        c.setSize(3, 0, 0);
        for (int r = 0; r < 3; r++) {
            const std::string name =
                r == refused ? longName : "/obj/bone" + std::to_string(r + 1);
            UT_Matrix4 m = ident();
            m(3, 0) = float(r + 1);
            c.addRegion(-1, name.c_str(), r, m, 0, 0, 0, 0);
            c.setWeight(r, r, 1.0f);
        }
        // A capture saved before, with room: the refused save replaces it.
        GEO_CaptureData before;
        before.setSize(3, 0, 0);
        before.addRegion(-1, "/obj/old", 0, ident(), 0, 0, 0, 0);
        before.setWeight(0, 0, 1.0f);
        ASSERT_EQ(before.save(d), 1);
        UTgetErrorManager()->clearErrors();
        int saved;
        {
            kvtest::BudgetRoom room(64 * 1024);
            saved = c.save(d);
        }
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(d.findCapturePathAttribute(), -1);
        EXPECT_EQ(d.findCaptureDataAttribute(), -1);
        EXPECT_EQ(d.findPointCaptureAttribute(), -1);
        EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_ERROR);
        GEO_CaptureData back;
        EXPECT_EQ(back.load(d, nullptr), 0);
        UTgetErrorManager()->clearErrors();
        // With the budget back the same capture saves, each path in its
        // region's slot.
        ASSERT_EQ(c.save(d), 1);
        ASSERT_EQ(back.load(d, nullptr), 1);
        ASSERT_EQ(back.numRegions(), 3);
        for (int r = 0; r < 3; r++)
            EXPECT_FLOAT_EQ(back.region(r).xform(3, 0), float(r + 1));
    }
}

TEST(GEO_CaptureDataTest, TextWeightFiles)
{
    struct Case {
        const char *text;
        int answer;
    } cases[] = {
        {"2\n0 bone1 3 0.5\n1 bone2 0 0.25\n", 3},
        {"# header\n\n2\n0 bone1 3 0.5\n# note\n1 bone2 0 0.25", 6},
        {"x\n0 bone1 3 0.5\n", -1},
        {"2\n0 bone1 3 0.5\n1 nobone 0 0.25\n", -3},
        {"2\n0 bone1 3\n", -2},
        {"", -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        GEO_CaptureData c;
        c.setSize(2, 0, 0);
        c.addRegion(0, "bone1", 3, ident(), 0, 0, 0, 0);
        c.addRegion(0, "bone2", 0, ident(), 0, 0, 0, 0);
        std::istringstream is(k.text);
        EXPECT_EQ(c.loadWeightFile(is, 0), k.answer);
        if (k.answer == 3) {
            int region;
            float w;
            c.getWeight(1, 0, region, w);
            EXPECT_EQ(region, 1);
            EXPECT_FLOAT_EQ(w, 0.25f);
        }
    }
    // With a point count, records of points beyond it change nothing;
    // an unknown region still stops the reading.
    {
        GEO_CaptureData c;
        c.setSize(1, 0, 0);
        c.addRegion(0, "bone1", 3, ident(), 0, 0, 0, 0);
        std::istringstream is("2\n0 bone1 3 0.5\n5 bone1 3 0.25\n0 nobone 1 1\n");
        EXPECT_EQ(c.loadWeightFile(is, 0, 1), -4);
        EXPECT_EQ(c.numWeights(0), 1);
        EXPECT_EQ(c.numWeights(5), -1);
    }
    // A line longer than the line limit ends the reading with minus its
    // number: split at the limit, the tail of the line would be read as
    // a record of its own (of a comment, a record the file never held).
    {
        GEO_CaptureData k;
        k.setSize(2, 0, 0);
        k.addRegion(0, "bone1", 3, ident(), 0, 0, 0, 0);
        std::istringstream is("2\n#" + std::string(8190, 'c') + "1 bone1 3 0.5\n");
        EXPECT_EQ(k.loadWeightFile(is, 0), -2);
        EXPECT_EQ(k.numWeights(1), -1);
    }
    // A region name is one word of the line, however long it is within
    // the line limit: a region of a 3000-character name (as binary files
    // and details give them) is found by its whole name.
    {
        const std::string longName(3000, 'r');
        GEO_CaptureData l;
        l.setSize(1, 0, 0);
        l.addRegion(0, longName.c_str(), 2, ident(), 0, 0, 0, 0);
        std::istringstream is("1\n0 " + longName + " 2 0.5\n");
        EXPECT_EQ(l.loadWeightFile(is, 0), 2);
        int region;
        float w;
        ASSERT_EQ(l.getWeight(0, 0, region, w), 1);
        EXPECT_EQ(region, 0);
        EXPECT_FLOAT_EQ(w, 0.5f);
    }
    GEO_CaptureData c;
    std::istringstream is("2\n0 " + std::string(9000, 'b') + " 3 0.5\n");
    EXPECT_LT(c.loadWeightFile(is, 0), 0);
}

// Rows are kept in the order of their points: a file that lists its
// points from the last down, in either form, must not move every row
// already read at every record (60000 records would be 1.8e9 row moves).
// It reads in well under a second, and to the same table as the points
// listed upward, the records of one point in the file's order.
// The records are applied in batches of about a million: a file longer
// than one batch puts the second batch's rows below all those of the
// first, in one pass over them rather than one per record.
TEST(GEO_CaptureDataTest, PointsListedDownwardReadInLinearTime)
{
    auto be32 = [](std::string &s, uint32_t v) {
        for (int k = 3; k >= 0; k--)
            s += char((v >> (8 * k)) & 0xFF);
    };
    const struct {
        int count, binary;
        double seconds;
    } cases[] = {{60000, 0, 0.5}, {60000, 1, 0.5}, {(1 << 20) + 100000, 1, 5.0}};
    for (const auto &k : cases) {
        const int count = k.count, binary = k.binary;
        SCOPED_TRACE(::testing::Message() << count << (binary ? " binary" : " text"));
        std::string file = binary ? std::string(4, '\0') : "1\n";
        auto record = [&](int point, float w) {
            if (!binary) {
                file += std::to_string(point) + " bone1 3 " + std::to_string(w) + "\n";
                return;
            }
            be32(file, uint32_t(point));
            file += std::string("\0\5bone1", 7);
            be32(file, 3);
            uint32_t bits;
            std::memcpy(&bits, &w, 4);
            be32(file, bits);
        };
        for (int p = count - 1; p >= 0; p--)
            record(p, 0.5f);
        record(7, 0.25f); // the later record of a point wins
        GEO_CaptureData c;
        c.setSize(1, 0, 0);
        c.addRegion(0, "bone1", 3, ident(), 0, 0, 0, 0);
        std::istringstream is(file);
        const double started = kvtest::threadSeconds();
        const int answer = c.loadWeightFile(is, binary, count);
        EXPECT_LT(kvtest::threadSeconds() - started, k.seconds * KV_SLOW_BUILD_FACTOR);
        EXPECT_EQ(answer, binary ? 0 : count + 2);
        ASSERT_EQ(c.usedRows(), count);
        for (int r : {0, 7, count / 2, count - 1}) {
            SCOPED_TRACE(r);
            EXPECT_EQ(int(c.entry(r, 0)), r);
            int region;
            float w;
            ASSERT_EQ(c.getWeight(r, 0, region, w), 1);
            EXPECT_EQ(region, 0);
            EXPECT_FLOAT_EQ(w, r == 7 ? 0.25f : 0.5f);
        }
    }
}

TEST(GEO_CaptureDataTest, BinaryWeightFiles)
{
    auto u32 = [](std::string &s, uint32_t v) {
        for (int k = 3; k >= 0; k--)
            s += char((v >> (8 * k)) & 0xFF);
    };
    std::string s;
    u32(s, 1);
    auto rec = [&](uint32_t pt, const std::string &name, uint32_t id, float w) {
        u32(s, pt);
        s += char(name.size() >> 8);
        s += char(name.size() & 0xFF);
        s += name;
        u32(s, id);
        uint32_t b;
        std::memcpy(&b, &w, 4);
        u32(s, b);
    };
    rec(5, "bone1", 3, 0.5f);
    rec(2, "nobone", 1, 0.5f);
    s += "\x00\x01";
    GEO_CaptureData c;
    c.setSize(1, 0, 0);
    c.addRegion(0, "bone1", 3, ident(), 0, 0, 0, 0);
    std::istringstream is(s);
    EXPECT_EQ(c.loadWeightFile(is, 1), 0);
    EXPECT_EQ(c.numWeights(5), 1);
    EXPECT_EQ(c.numWeights(2), 0);
    std::istringstream empty("");
    EXPECT_EQ(c.loadWeightFile(empty, 1), -1);

    // A region keeps its whole name, however long: binary files name
    // regions of up to 65535 bytes, and a detail's path strings are
    // saved back as they were read.
    const std::string longName(3000, 'r');
    GEO_CaptureData l;
    l.setSize(1, 0, 0);
    EXPECT_EQ(l.addRegion(0, longName.c_str(), 2, ident(), 0, 0, 0, 0), 0);
    EXPECT_EQ(l.region(0).name, longName);
    EXPECT_EQ(l.findRegion(longName.c_str(), 2), 0);
    s.clear();
    u32(s, 1);
    rec(4, longName, 2, 0.75f);
    std::istringstream lis(s);
    EXPECT_EQ(l.loadWeightFile(lis, 1), 0);
    int region;
    float w;
    ASSERT_EQ(l.getWeight(4, 0, region, w), 1);
    EXPECT_EQ(region, 0);
    EXPECT_FLOAT_EQ(w, 0.75f);
}

// Merging capture attributes renumbers the region indices of "pCapt";
// indices that name no region (as a file may hold: huge, negative, not a
// number) stay as they are.
TEST(GEO_CaptureDataTest, MergeKeepsIndicesThatNameNoRegion)
{
    TestDetail src;
    for (int i = 0; i < 3; i++)
        src.addPoint(float(i), 0, 0);
    GEO_CaptureData c;
    c.setSize(3, 0, 0);
    c.addRegion(4, "/obj/bone1", 0, ident(), 1, 1, 1, 1);
    c.setWeight(0, 0, 0.5f);
    c.save(src);
    const int off = src.findPointCaptureAttribute();
    ASSERT_GE(off, 0);
    src.point(1)->getData().floatAt(off)[0] = 1.5e20f;
    src.point(2)->getData().floatAt(off)[0] = std::nanf("");
    TestDetail dst;
    dst.addPoint(9, 9, 9);
    GEO_CaptureData other;
    other.setSize(1, 0, 0);
    other.addRegion(4, "/obj/bone2", 0, ident(), 1, 1, 1, 1);
    other.setWeight(0, 0, 1);
    other.save(dst);
    dst.merge(src);
    ASSERT_EQ(dst.numPoints(), 4u);
    const int merged = dst.findPointCaptureAttribute();
    ASSERT_GE(merged, 0);
    EXPECT_EQ(dst.point(1)->getData().floatAt(merged)[0], 1.0f);
    EXPECT_EQ(dst.point(2)->getData().floatAt(merged)[0], 1.5e20f);
    EXPECT_TRUE(std::isnan(dst.point(3)->getData().floatAt(merged)[0]));
}

// Every path string names its region by position: the points' pairs give
// region numbers, so a string that cannot be read fails the whole read
// instead of moving the regions after it down by one.
TEST(GEO_CaptureDataTest, RegionsReadFromADetailKeepTheirNumbers)
{
    struct Case {
        const char *what;
        std::vector<const char *> paths;
        int dataRegions;
        int answer;
        std::vector<std::string> names; // of the regions read
    } cases[] = {
        {"every path readable", {"a 0", "b 1", "c 2"}, 3, 1, {"a", "b", "c"}},
        {"a path without its region id", {"a 0", "b", "c 2"}, 3, 0, {}},
        {"a path without its data block", {"a 0", "b 1", "c 2"}, 2, 0, {}},
        {"no paths", {}, 1, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        d.addPoint(0, 0, 0);
        d.addPointCaptureAttribute(8);
        float *pair = d.point(0)->getData().floatAt(d.findPointCaptureAttribute());
        pair[0] = 2;
        pair[1] = 0.5f;
        d.addCapturePathAttribute();
        GB_Attribute *path = d.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(path, nullptr);
        for (const char *p : c.paths)
            path->appendIndexString(p);
        d.addCaptureDataAttribute(c.dataRegions);
        GEO_CaptureData back;
        EXPECT_EQ(back.load(d, nullptr), c.answer);
        ASSERT_EQ(back.numRegions(), int(c.names.size()));
        for (size_t i = 0; i < c.names.size(); i++)
            EXPECT_EQ(back.region(int(i)).name, c.names[i]);
        if (c.answer && !c.names.empty()) {
            // The point's pair names the third region, "c".
            int region;
            float w;
            ASSERT_EQ(back.getWeight(0, 0, region, w), 1);
            EXPECT_EQ(back.region(region).name, "c");
        }
    }
}

// Region k's record takes bytes [80k, 80k + 80) of "pCaptData" (20 floats,
// worked by hand). A table of paths may name more regions than an int's
// count of bytes holds: past k = 26843545, (k + 1) * 80 wraps in int, and
// a record far past a small block would be read as if it fitted. A table
// that large does not fit in a test's memory, so the bound is checked at
// the seam every reader of the records asks (the detail's load, the
// merge of capture attributes and the deform operator).
TEST(GEO_CaptureDataTest, RegionRecordsFitTheirBlockWithoutWrapping)
{
    struct Case {
        int64_t k;
        int64_t size;
        bool fits;
    } cases[] = {
        {0, 80, true},
        {0, 79, false},
        {1, 160, true},
        {1, 159, false},
        {-1, 80, false},
        {0, 0, false},
        {26843544, 2147483647, true},  // its record ends at byte 2147483600
        {26843545, 2147483647, false}, // would end at 2147483680
        {26843545, 1000, false},       // wraps to a negative int
        {53687091, 1000, false},       // wraps to a small positive one: 64
        {2147483647, 2147483647, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.k << " in " << c.size);
        EXPECT_EQ(GEOcaptureRegionFits(c.k, c.size), c.fits);
    }
}

// An empty table keeps the point column and one pair, whatever pair count
// is asked; a table with rows has the pairs asked (at least one).
TEST(GEO_CaptureDataTest, SetSizeShapesTheTable)
{
    struct Case {
        int rows, pairs;
        int tableRows, tablePairs;
    } cases[] = {{0, 0, 0, 1}, {0, 4, 0, 1}, {3, 0, 3, 1}, {3, 2, 3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.pairs) + " pairs");
        GEO_CaptureData t;
        t.setWeight(1, 0, 1);
        t.setSize(c.rows, 0, c.pairs);
        EXPECT_EQ(t.tableRows(), c.tableRows);
        EXPECT_EQ(t.tablePairs(), c.tablePairs);
        EXPECT_EQ(t.usedRows(), 0);
        for (int r = 0; r < c.tableRows; r++)
            for (int k = 0; k < 2 * c.tablePairs + 1; k++)
                EXPECT_EQ(t.entry(r, k), -1.0f);
    }
}

} // namespace
