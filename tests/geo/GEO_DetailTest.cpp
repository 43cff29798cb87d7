#include "GeoTestDetail.h"

#include "tests/support/KvTestSupport.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Pool.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix4.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string dataPath(const std::string &name)
{
    return kvtest::sourceDir() + "/tests/geo/data/" + name;
}

std::string readData(const std::string &name)
{
    std::string bytes;
    EXPECT_TRUE(kvtest::readFile(dataPath(name), bytes)) << name;
    return bytes;
}

int loadBytes(GEO_Detail &d, const std::string &bytes)
{
    std::istringstream is(bytes);
    return d.load(is);
}

// -- Reading geometry files --------------------------------------------------

TEST(GEO_DetailTest, TextFileWithGroupsAndAttributesLoads)
{
    TestDetail d;
    ASSERT_EQ(loadBytes(d, readData("groups.kvg")), 0);
    ASSERT_EQ(d.numPoints(), 8u);
    ASSERT_EQ(d.numPrimitives(), 2u);
    int cd = d.findDiffuseAttribute(GEO_POINT_DICT);
    ASSERT_EQ(cd, 0);
    const float *c = d.point(3)->getData().floatAt(cd);
    EXPECT_FLOAT_EQ(c[0], 0.375f);
    EXPECT_FLOAT_EQ(c[1], 0.625f);
    EXPECT_FLOAT_EQ(c[2], 0.5f);
    // A zero weight is raised to the float nearest 1e-5.
    float w = d.point(5)->getPos().w();
    unsigned bits;
    std::memcpy(&bits, &w, 4);
    EXPECT_EQ(bits, 0x3727C5ACu);
    // The detail's material index names "wood".
    GB_Attribute *mat = d.attribs().find("mat", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->getIndexSize(), 2);
    int v = *d.attribs().getData().intAt(d.findIndexAttribute("mat", GEO_DETAIL_DICT));
    EXPECT_STREQ(mat->getIndexString(v), "wood");
    // Groups: one unordered, one in pick order.
    GB_PointGroup *evens = d.pointGroups().find("evens");
    GB_PointGroup *picked = d.pointGroups().find("picked");
    ASSERT_TRUE(evens && picked);
    EXPECT_EQ(d.pointGroups().entries(*evens), 4);
    EXPECT_TRUE(picked->isOrdered());
    std::vector<int> order;
    for (GB_Element *e = d.pointList().head(picked); e; e = d.pointList().next(e, picked))
        order.push_back(e->getNum());
    EXPECT_EQ(order, (std::vector<int>{6, 1, 3}));
    EXPECT_TRUE(d.poly(0)->isClosed());
    EXPECT_FALSE(d.poly(1)->isClosed());
    EXPECT_EQ(d.poly(1)->getVertex(2).getPt(), d.point(6));
}

// The committed fixtures are what the writer makes.
TEST(GEO_DetailTest, FixturesMatchTheWriter)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/geo/gen_geo_files.py' fixtures '" + dir.path() + "'";
    ASSERT_EQ(kvtest::runCommand(cmd), 0);
    for (const char *f : {"groups.kvg", "groups.bgeo", "groups.bkvg", "box.kvg", "box.bgeo"}) {
        std::string made;
        ASSERT_TRUE(kvtest::readFile(dir.file(f), made)) << f;
        EXPECT_EQ(made, readData(f)) << f;
    }
}

TEST(GEO_DetailTest, BinaryAndScrambledTwinsLoadTheSameDetail)
{
    TestDetail text, bin, scr;
    ASSERT_EQ(loadBytes(text, readData("groups.kvg")), 0);
    ASSERT_EQ(loadBytes(bin, readData("groups.bgeo")), 0);
    ASSERT_EQ(loadBytes(scr, readData("groups.bkvg")), 0);
    std::string want = describeDetail(text);
    EXPECT_EQ(describeDetail(bin), want);
    EXPECT_EQ(describeDetail(scr), want);
    // Read as plain binary, the scrambled positions come out different.
    std::string plain = readData("groups.bkvg");
    plain[1] = 'g';
    plain[2] = 'e';
    plain[3] = 'o';
    TestDetail wrong;
    ASSERT_EQ(loadBytes(wrong, plain), 0);
    EXPECT_NE(describeDetail(wrong), want);
}

TEST(GEO_DetailTest, BoxOfSixPolygonsHasAxisNormals)
{
    for (const char *file : {"box.kvg", "box.bgeo"}) {
        SCOPED_TRACE(file);
        TestDetail d;
        ASSERT_EQ(loadBytes(d, readData(file)), 0);
        ASSERT_EQ(d.numPoints(), 8u);
        ASSERT_EQ(d.numPrimitives(), 6u);
        std::vector<std::vector<double>> want =
            kvtest::loadTaggedRecords("tests/geo/data/box_normals.txt", "normal");
        ASSERT_EQ(want.size(), 6u);
        for (unsigned i = 0; i < 6; i++) {
            UT_Vector3 n = d.primitive(i)->computeNormal();
            for (int a = 0; a < 3; a++)
                EXPECT_FLOAT_EQ(n[a], float(want[i][size_t(a)])) << "face " << i;
        }
        // The bottom face (z = 0) points down, the top one up.
        EXPECT_FLOAT_EQ(d.primitive(0)->computeNormal().z(), -1.0f);
        EXPECT_FLOAT_EQ(d.primitive(1)->computeNormal().z(), 1.0f);
    }
}

TEST(GEO_DetailTest, BadFilesFailAndLeaveTheDetailAsItWas)
{
    // A failed read puts the former contents back rather than leaving the
    // part of the file read so far: such a detail, points without their
    // primitives or primitives without their groups, is one no file holds,
    // and a node reading it would pass it on as if it were the file.
    const std::string good = readData("groups.kvg");
    auto edit = [&](const std::string &from, const std::string &to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            s.replace(at, from.size(), to);
        return s;
    };
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"not a geometry file", "GEOP nothing"},
        {"missing NPrims", edit("NPrims 2", "NPrim 2")},
        {"negative points", edit("NPoints 8", "NPoints -8")},
        {"more points than bytes", edit("NPoints 8", "NPoints 90000000")},
        {"unknown type word", edit("3 float", "3 double")},
        {"vertex index out of range", edit("4 < 0 1 2 3", "4 < 0 1 2 8")},
        {"unknown primitive name", edit("Run 2 Poly", "Run 2 Polygon")},
        {"lower-case run", edit("Run 2 Poly", "run 2 Poly")},
        // 0 stands for 65536 records, of which the file holds two.
        {"a run of 0 records", edit("Run 2 Poly", "Run 0 Poly")},
        {"records read as another type", edit("Run 2 Poly", "Run 2 Tube")},
        {"a record after a type the detail does not make",
         edit("Run 2 Poly", "MetaLine\n2 < 0 1\nRun 2 Poly")},
        {"no extra section", edit("beginExtra\nendExtra\n", "")},
        {"prender on a polygon", edit("endExtra", "prender 0 { size 1 }\nendExtra")},
        {"index string table too long", edit("index 2 steel", "index 2000000 steel")},
        {"group entry out of range", edit("3 6 1 3", "3 6 1 30")},
        {"truncated", good.substr(0, good.size() / 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        ASSERT_EQ(loadBytes(d, readData("box.kvg")), 0);
        d.pointGroups().newGroup("keep")->add(d.point(2));
        std::string before = describeDetail(d);
        EXPECT_EQ(loadBytes(d, c.bytes), -1);
        EXPECT_EQ(describeDetail(d), before);
    }
    // The text form reads "Run" followed by the type name in any case.
    TestDetail d;
    EXPECT_EQ(loadBytes(d, edit("Run 2 Poly", "Run 2 pOLY")), 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
    // A run's count is 16 bits wide: 65538 is a run of two.
    EXPECT_EQ(loadBytes(d, edit("Run 2 Poly", "Run 65538 Poly")), 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
    // Extra words after the counts of the last header line are allowed.
    EXPECT_EQ(loadBytes(d, edit("NAttrib 1", "NAttrib 1 more words")), 0);
    // Only the point and primitive counts must not be negative: a negative
    // count of groups or of attributes stands for none of them.
    EXPECT_EQ(loadBytes(d, edit("NPrimGroups 0", "NPrimGroups -3")), 0);
    EXPECT_EQ(d.numPoints(), 8u);
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(loadBytes(d, edit("NVertexAttrib 0 NPrimAttrib 0",
                                "NVertexAttrib -1 NPrimAttrib -7")),
              0);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

TEST(GEO_DetailTest, BinaryRunsAndVertexWidths)
{
    std::string bin = readData("box.bgeo");
    // The run header follows the 40 bytes of header and the 128 bytes of
    // points: 0xFFFFFFFF, the count and the type.
    size_t run = 4 + 1 + 4 + 32 + 8 * 16;
    ASSERT_EQ(bin.substr(run, 4), std::string(4, '\xFF'));
    std::string one = bin;
    one[run + 4] = 0;
    one[run + 5] = 1;
    TestDetail d;
    EXPECT_EQ(loadBytes(d, one), -1);
    // A file without the version byte starts its header at once.
    std::string noVersion = bin.substr(0, 4) + bin.substr(9);
    EXPECT_EQ(loadBytes(d, noVersion), 0);
    EXPECT_EQ(d.numPrimitives(), 6u);
}

// A run of polygons read straight from memory fails on a bad record
// wherever it lies in the run, and leaves the detail as it was.
TEST(GEO_DetailTest, BadBinaryPolygonRecordsFail)
{
    const std::string bin = readData("box.bgeo");
    const size_t first = 4 + 1 + 4 + 32 + 8 * 16 + 10, record = 5 + 4 * 2;
    ASSERT_EQ(first + 6 * record + 2, bin.size());
    auto edit = [&](size_t at, const std::string &bytes) {
        std::string s = bin;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"point number past the points",
         edit(first + 3 * record + 5 + 2, std::string("\0\x08", 2))},
        {"last point number past the points",
         edit(first + 5 * record + 5 + 6, std::string("\xFF\xFF", 2))},
        {"vertex count past the bytes left",
         edit(first + 4 * record, std::string("\0\0\0\x40", 4))},
        {"negative vertex count", edit(first, std::string("\xFF\xFF\xFF\xF0", 4))},
        {"cut inside a record header", bin.substr(0, first + 2 * record + 3)},
        {"cut inside the point numbers", bin.substr(0, first + 2 * record + 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        ASSERT_EQ(loadBytes(d, readData("groups.kvg")), 0);
        const std::string before = describeDetail(d);
        EXPECT_EQ(loadBytes(d, c.bytes), -1);
        EXPECT_EQ(describeDetail(d), before);
    }
    // A vertex count of zero is a polygon without vertices.
    TestDetail d;
    std::string empty = bin.substr(0, first) + std::string("\0\0\0\0<", 5) +
                        bin.substr(first + record);
    ASSERT_EQ(loadBytes(d, empty), 0);
    ASSERT_EQ(d.numPrimitives(), 6u);
    EXPECT_EQ(d.poly(0)->getVertexCount(), 0);
    EXPECT_TRUE(d.poly(0)->isClosed());
    EXPECT_EQ(d.poly(1)->getVertexCount(), 4);
}

// Types the detail does not make, single and in runs, between known
// records: no primitive and no record, the rest loads as without them.
TEST(GEO_DetailTest, TypesTheDetailDoesNotMakeAreSkipped)
{
    TestDetail want;
    ASSERT_EQ(loadBytes(want, readData("box.kvg")), 0);
    const std::string expected = describeDetail(want);

    std::string text = readData("box.kvg");
    const std::string run = "Run 6 Poly\n4 < 1 3 2 0\n";
    ASSERT_NE(text.find(run), std::string::npos);
    text.replace(text.find(run), run.size(),
                 "MetaLine\nPoly\n4 < 1 3 2 0\nRun 2 metatriangle\nRun 5 Poly\n");
    text.replace(text.find("beginExtra"), 0, "BezierMesh\n");
    text.replace(text.find("NPrims 6"), 8, "NPrims 10");

    // Binary: the run of six polygons split into one and five, with an
    // identifier outside the type table, a run of three of them and a
    // type of the table around them.
    const std::string bin = readData("box.bgeo");
    const size_t runAt = 4 + 1 + 4 + 32 + 8 * 16, first = runAt + 10;
    const size_t record = (bin.size() - 2 - first) / 6;
    ASSERT_EQ(first + 6 * record + 2, bin.size());
    const std::string one("\0\0\0\x01", 4), unknown("\0\0\0\x08", 4);
    std::string split = bin.substr(0, runAt) + unknown + one +
                        bin.substr(first, record) +
                        std::string("\xFF\xFF\xFF\xFF\0\x03", 6) + unknown +
                        std::string("\xFF\xFF\xFF\xFF\0\x05", 6) + one +
                        bin.substr(first + record, 5 * record) +
                        std::string("\0\x40\0\0", 4) + bin.substr(bin.size() - 2);
    split[9 + 7] = 6 + 1 + 3 + 1; // NPrims, low byte of the second count
    for (const std::string *bytes : {&text, &split}) {
        SCOPED_TRACE(bytes == &text ? "text" : "binary");
        TestDetail d;
        ASSERT_EQ(loadBytes(d, *bytes), 0);
        EXPECT_EQ(describeDetail(d), expected);
    }
}

// A detail that counts how often it is asked for a primitive.
class AskingDetail : public TestDetail {
public:
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        asked++;
        return TestDetail::newPrimitive(typeId);
    }
    long long asked = 0;
};

// Records of a type the detail does not make take no bytes, so a run of
// them says nothing of the file's length: a file of a few kilobytes that
// holds nothing but such runs, up to the largest primitive count, loads
// empty and asks the detail for a primitive about once per run, not once
// per record.
TEST(GEO_DetailTest, RunsOfTypesTheDetailDoesNotMakeCostTheirItemsOnly)
{
    const int n = 1 << 27;
    const int runs = (n + 65534) / 65535;
    auto be32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; i++)
            s[size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
        return s;
    };
    std::string bin = "BgeoV" + be32(5) + be32(0) + be32(uint32_t(n));
    for (int i = 0; i < 6; i++)
        bin += be32(0);
    for (int i = 0; i < runs; i++)
        bin += be32(0xFFFFFFFFu) + std::string("\xFF\xFF", 2) + be32(0x400000);
    bin += std::string("\0\xFF", 2);

    std::string text = "PGEO V5\nNPoints 0 NPrims " + std::to_string(n) +
                       "\nNPointGroups 0 NPrimGroups 0\n"
                       "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < runs; i++)
        text += "Run 65535 MetaLine\n";
    text += "beginExtra\nendExtra\n";

    for (const std::string *bytes : {&text, &bin}) {
        SCOPED_TRACE(bytes == &text ? "text" : "binary");
        AskingDetail d;
        ASSERT_EQ(loadBytes(d, *bytes), 0);
        EXPECT_EQ(d.numPrimitives(), 0u);
        EXPECT_LE(d.asked, (long long)runs);
    }
}

TEST(GEO_DetailTest, VertexReferencesWidenAt65536Points)
{
    for (unsigned n : {65535u, 65536u}) {
        SCOPED_TRACE(n);
        std::string f = "Bgeo";
        auto be32 = [&](uint32_t v) {
            for (int s = 24; s >= 0; s -= 8)
                f.push_back(char((v >> s) & 0xFF));
        };
        for (uint32_t v : {n, 1u, 0u, 0u, 0u, 0u, 0u, 0u})
            be32(v);
        for (unsigned i = 0; i < n; i++) {
            be32(0x3F800000u * (i == n - 1));
            be32(0);
            be32(0);
            be32(0x3F800000u);
        }
        be32(1);
        be32(2);
        f.push_back(':');
        if (n < 65536) {
            f += std::string("\0\0", 2);
            f.push_back(char(0xFF));
            f.push_back(char(0xFE));
        } else {
            be32(0);
            be32(n - 1);
        }
        f += std::string("\x00\xFF", 2);
        TestDetail d;
        ASSERT_EQ(loadBytes(d, f), 0);
        EXPECT_EQ(d.poly(0)->getVertex(1).getPt()->getNum(), int(n - 1));
        EXPECT_FLOAT_EQ(d.poly(0)->getVertex(1).getPos().x(), 1.0f);
    }
}

// A binary file of n points and one run of polygons (closed, references),
// the references 16 bits wide below 65536 points and 32 bits from there;
// cut bytes are dropped from the end of the last record.
std::string polygonFile(unsigned n, const std::vector<std::pair<bool, std::vector<uint32_t>>> &recs,
                        size_t cut = 0)
{
    std::string f = "Bgeo";
    auto be = [&](uint32_t v, int bytes) {
        for (int s = 8 * (bytes - 1); s >= 0; s -= 8)
            f.push_back(char((v >> s) & 0xFF));
    };
    for (uint32_t v : {n, uint32_t(recs.size()), 0u, 0u, 0u, 0u, 0u, 0u})
        be(v, 4);
    for (unsigned i = 0; i < n; i++)
        for (uint32_t v : {0x3F800000u * (i % 3), 0u, 0u, 0x3F800000u})
            be(v, 4);
    be(0xFFFFFFFFu, 4);
    be(uint32_t(recs.size()), 2);
    be(1, 4);
    for (const auto &r : recs) {
        be(uint32_t(r.second.size()), 4);
        f.push_back(r.first ? '<' : ':');
        for (uint32_t i : r.second)
            be(i, n < 65536 ? 2 : 4);
    }
    if (cut)
        return f.substr(0, f.size() - cut);
    f += std::string("\x00\xFF", 2);
    return f;
}

// Polygon records of every size around the four vertices a face holds in
// itself, open and closed, with narrow and wide references, load as
// written; a reference past the points, in any record and at any vertex,
// or a record cut short, fails the load and leaves the detail as it was.
TEST(GEO_DetailTest, PolygonRecordsOfEverySizeLoadAndBadOnesFail)
{
    for (unsigned n : {6u, 65536u}) {
        SCOPED_TRACE(n);
        const uint32_t last = n - 1;
        const std::vector<std::pair<bool, std::vector<uint32_t>>> good = {
            {true, {}},           {false, {2}},          {true, {0, last}},
            {false, {5, 1, 3}},   {true, {last, 0, 4, 2}}, {true, {1, 2, 3, 4, 5}},
            {false, {0, 1, 2, 3}}, {true, {3, 3, 3, 3, 3, 3, 3, 3, 3}}};
        TestDetail d;
        ASSERT_EQ(loadBytes(d, polygonFile(n, good)), 0);
        ASSERT_EQ(d.numPrimitives(), unsigned(good.size()));
        for (unsigned i = 0; i < good.size(); i++) {
            SCOPED_TRACE(i);
            const GEO_PrimPoly *p = d.poly(i);
            EXPECT_EQ(p->getNum(), int(i));
            EXPECT_EQ(p->isClosed() != 0, good[i].first);
            ASSERT_EQ(p->getVertexCount(), int(good[i].second.size()));
            for (unsigned k = 0; k < good[i].second.size(); k++) {
                EXPECT_EQ(p->getVertex(k).getPt()->getNum(), int(good[i].second[k]));
                EXPECT_EQ(p->getVertex(k).getData().data(), nullptr);
            }
        }
        const std::string expected = describeDetail(d);
        // Loaded again over its stashed elements: the same.
        d.stashAll();
        ASSERT_EQ(loadBytes(d, polygonFile(n, good)), 0);
        EXPECT_EQ(describeDetail(d), expected);

        struct Bad {
            const char *what;
            std::string bytes;
        } bad[] = {
            {"first vertex", polygonFile(n, {{true, {0, 1}}, {true, {n, 1, 2, 3}}})},
            {"last of four", polygonFile(n, {{true, {0, 1, 2, n}}})},
            {"lone vertex", polygonFile(n, {{false, {n + 7}}})},
            {"fifth vertex", polygonFile(n, {{true, {0, 1, 2, 3, n}}})},
            {"cut in the references", polygonFile(n, {{true, {0, 1}}, {true, {0, 1, 2}}}, 1)},
            {"cut after the count", polygonFile(n, {{true, {0, 1}}, {true, {0, 1, 2}}},
                                                 n < 65536 ? 6 : 12)},
        };
        for (const Bad &b : bad) {
            SCOPED_TRACE(b.what);
            TestDetail fresh;
            EXPECT_EQ(loadBytes(fresh, b.bytes), -1);
            EXPECT_EQ(fresh.numPoints(), 0u);
            EXPECT_EQ(fresh.numPrimitives(), 0u);
            EXPECT_EQ(loadBytes(d, b.bytes), -1);
            EXPECT_EQ(describeDetail(d), expected);
        }
    }
}

// Random files from the independent writer load into the same detail in
// the text form and both binary forms, into a fresh detail and into one
// whose points and primitives were stashed, with and without values (the
// binary reader decodes records without values straight from memory), and
// past 65535 points, where vertex references widen.
TEST(GEO_DetailTest, RandomFilesLoadAlikeInEveryFormAndEveryWay)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int seed, points, values;
    };
    for (Case c : {Case{1, 60, 0}, Case{2, 60, 1}, Case{3, 400, 0}, Case{4, 66000, 0}}) {
        SCOPED_TRACE(c.seed);
        kvtest::ScratchDir dir;
        std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                          "/tests/geo/gen_geo_files.py' random '" + dir.path() + "' " +
                          std::to_string(c.seed) + " " + std::to_string(c.points) + " " +
                          std::to_string(c.values);
        ASSERT_EQ(kvtest::runCommand(cmd), 0);
        std::string text, bin, scr;
        ASSERT_TRUE(kvtest::readFile(dir.file("random.kvg"), text));
        ASSERT_TRUE(kvtest::readFile(dir.file("random.bgeo"), bin));
        ASSERT_TRUE(kvtest::readFile(dir.file("random.bkvg"), scr));
        TestDetail want;
        ASSERT_EQ(loadBytes(want, text), 0);
        ASSERT_EQ(want.numPoints(), unsigned(c.points));
        const std::string expected = describeDetail(want);
        for (const std::string *bytes : {&bin, &scr}) {
            SCOPED_TRACE(bytes == &bin ? "binary" : "scrambled");
            TestDetail fresh;
            ASSERT_EQ(loadBytes(fresh, *bytes), 0);
            EXPECT_EQ(describeDetail(fresh), expected);
            // Again over stashed elements of another file and of this one.
            TestDetail reused;
            ASSERT_EQ(loadBytes(reused, readData("groups.bgeo")), 0);
            reused.stashAll();
            ASSERT_EQ(loadBytes(reused, *bytes), 0);
            EXPECT_EQ(describeDetail(reused), expected);
            reused.stashAll();
            ASSERT_EQ(loadBytes(reused, *bytes), 0);
            EXPECT_EQ(describeDetail(reused), expected);
        }
    }
}

// The writer's files in the binary form (N points on a grid and N closed
// quads) and the same detail built point by point.
struct GridFiles {
    std::string text, binary;
};

bool writeGridFiles(unsigned n, GridFiles &out)
{
    kvtest::ScratchDir dir;
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/geo/gen_geo_files.py' bench '" + dir.path() + "' " +
                      std::to_string(n);
    return kvtest::runCommand(cmd) == 0 && kvtest::readFile(dir.file("bench.kvg"), out.text) &&
           kvtest::readFile(dir.file("bench.bgeo"), out.binary);
}

void buildGrid(TestDetail &d, unsigned n)
{
    const unsigned side = unsigned(std::sqrt(double(n))) + 1;
    for (unsigned i = 0; i < n; i++)
        d.addPoint(float(i % side) * 0.5f, float(i / side) * 0.25f, float(i % 7), 1.0f);
    for (unsigned a = 0; a < n; a++)
        d.addPoly({int(a), int((a + 1) % n), int((a + side + 1) % n), int((a + side) % n)});
}

// Every third primitive goes with the points only it used, then new points
// and a polygon over old and new points are appended.
void editGrid(TestDetail &d)
{
    GB_PrimitiveGroup *doomed = d.primitiveGroups().newGroup("doomed", 1);
    for (unsigned i = 0; i < d.numPrimitives(); i += 3)
        doomed->add(d.primitive(i));
    d.deletePrimitives(*doomed, 1);
    d.primitiveGroups().destroyGroup(doomed);
    d.deletePoint(0, 0);
    const int first = int(d.numPoints());
    for (int i = 0; i < 5; i++)
        d.addPoint(float(i), -1, 2);
    d.addPoly({0, first, first + 4, 1});
}

// The reader builds its points and primitives in blocks the size of a pool
// slab: files whose counts fall just below, on and just past a block's
// size load, in the text and the binary form, into the detail built one
// element at a time, and the loaded detail takes deletions and new
// elements as the built one does.
TEST(GEO_DetailTest, FilesAtBlockSizesLoadAsTheDetailBuiltDirectly)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const unsigned pointBlock = GBpoolSlotsPerSlab(sizeof(GEO_Point));
    const unsigned primBlock = GBpoolSlotsPerSlab(sizeof(GEO_PrimPoly));
    ASSERT_GT(pointBlock, 100u);
    ASSERT_GT(primBlock, 100u);
    GBpoolTrim();
    const size_t liveBefore = GBpoolStats().liveSlots;
    for (unsigned n : {pointBlock - 1, pointBlock, pointBlock + 1, primBlock - 1, primBlock,
                       primBlock + 1, 2 * primBlock + 1}) {
        SCOPED_TRACE(n);
        GridFiles files;
        ASSERT_TRUE(writeGridFiles(n, files));
        TestDetail built;
        buildGrid(built, n);
        const std::string expected = describeDetail(built);
        editGrid(built);
        const std::string edited = describeDetail(built);
        for (const std::string *bytes : {&files.text, &files.binary}) {
            SCOPED_TRACE(bytes == &files.text ? "text" : "binary");
            TestDetail d;
            ASSERT_EQ(loadBytes(d, *bytes), 0);
            EXPECT_EQ(describeDetail(d), expected);
            editGrid(d);
            EXPECT_EQ(describeDetail(d), edited);
            // Loaded again over itself: the former contents go.
            ASSERT_EQ(loadBytes(d, *bytes), 0);
            EXPECT_EQ(describeDetail(d), expected);
        }
    }
    // Blocks thinned and grown one element at a time go back whole.
    GBpoolTrim();
    EXPECT_EQ(GBpoolStats().liveSlots, liveBefore);
}

// Values, groups and runs from the random writer at block sizes: the binary
// forms load what the text form loads.
TEST(GEO_DetailTest, FilesWithValuesAndGroupsAtBlockSizesLoadAlike)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const unsigned pointBlock = GBpoolSlotsPerSlab(sizeof(GEO_Point));
    for (unsigned n : {pointBlock - 1, pointBlock, pointBlock + 1}) {
        SCOPED_TRACE(n);
        kvtest::ScratchDir dir;
        std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                          "/tests/geo/gen_geo_files.py' random '" + dir.path() + "' 7 " +
                          std::to_string(n) + " 1";
        ASSERT_EQ(kvtest::runCommand(cmd), 0);
        std::string text, bin;
        ASSERT_TRUE(kvtest::readFile(dir.file("random.kvg"), text));
        ASSERT_TRUE(kvtest::readFile(dir.file("random.bgeo"), bin));
        TestDetail want, got;
        ASSERT_EQ(loadBytes(want, text), 0);
        ASSERT_EQ(want.numPoints(), n);
        ASSERT_NE(want.pointGroups().head(), nullptr);
        ASSERT_NE(want.pointAttribs().head(), nullptr);
        ASSERT_EQ(loadBytes(got, bin), 0);
        EXPECT_EQ(describeDetail(got), describeDetail(want));
    }
}

// A file cut short anywhere, or declaring more elements than its bytes or
// the reader's limit allow, fails before the elements are reserved: the
// fresh detail stays empty and the pool holds no more slots than before.
TEST(GEO_DetailTest, TruncatedFilesAndCountsBeyondTheBudgetFail)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const unsigned n = GBpoolSlotsPerSlab(sizeof(GEO_Point)) + 1;
    GridFiles files;
    ASSERT_TRUE(writeGridFiles(n, files));
    const std::string &bin = files.binary;
    // The header: the magic word, and eight big-endian counts (maybe after a
    // version).
    const size_t header = bin.compare(4, 1, "V") == 0 ? 9 : 4;
    auto withCount = [&](int which, uint32_t v) {
        std::string s = bin;
        for (int k = 0; k < 4; k++)
            s[header + size_t(which) * 4 + size_t(k)] = char((v >> (24 - 8 * k)) & 0xFF);
        return s;
    };
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut in the header", bin.substr(0, header + 10)},
        {"cut in the points", bin.substr(0, header + 32 + 16 * (n / 2))},
        {"cut after the points", bin.substr(0, header + 32 + 16 * n)},
        {"cut in the primitives", bin.substr(0, bin.size() - 20 * (n / 2))},
        {"cut before the end mark", bin.substr(0, bin.size() - 1)},
        {"points past the bytes", withCount(0, 1u << 26)},
        {"points past the limit", withCount(0, (1u << 27) + 1)},
        {"negative points", withCount(0, 0x80000000u)},
        {"primitives past the bytes", withCount(1, 1u << 27)},
        {"primitives past the limit", withCount(1, (1u << 27) + 1)},
        {"point groups past the limit", withCount(2, 0x7FFFFFF0u)},
    };
    GBpoolTrim();
    const GB_PoolStats base = GBpoolStats();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        EXPECT_EQ(loadBytes(d, c.bytes), -1);
        EXPECT_EQ(d.numPoints(), 0u);
        EXPECT_EQ(d.numPrimitives(), 0u);
    }
    GBpoolTrim();
    EXPECT_EQ(GBpoolStats().liveSlots, base.liveSlots);
    TestDetail whole;
    EXPECT_EQ(loadBytes(whole, bin), 0);
}

// A vector attribute of two components: the file gives two floats for its
// default and for each point, the attribute still takes a vector's twelve
// bytes (its default's floats repeat from the start to fill them, so the
// third float of every point is 0.5), and the attribute after it starts
// past those twelve bytes.
TEST(GEO_DetailTest, VectorsOfFewerComponentsReadTheirOwnFloats)
{
    std::string text = "PGEO V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                             "NPointAttrib 2 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                             "PointAttrib\nuv 2 vector 0.5 0.25\nw 1 float 9\n"
                             "0 0 0 1 (5 6 1.5)\n1 0 0 1 (7 8 2.5)\nbeginExtra\nendExtra\n";
    auto be = [](uint32_t v, int bytes) {
        std::string s(size_t(bytes), '\0');
        for (int i = 0; i < bytes; i++)
            s[size_t(i)] = char((v >> (8 * (bytes - 1 - i))) & 0xFF);
        return s;
    };
    auto bf = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return be(u, 4);
    };
    std::string bin = "BgeoV" + be(5, 4) + be(2, 4) + be(0, 4) + be(0, 4) + be(0, 4) +
                      be(2, 4) + be(0, 4) + be(0, 4) + be(0, 4);
    bin += be(2, 2) + "uv" + be(2, 2) + be(5, 4) + bf(0.5f) + bf(0.25f);
    bin += be(1, 2) + "w" + be(1, 2) + be(0, 4) + bf(9);
    bin += bf(0) + bf(0) + bf(0) + bf(1) + bf(5) + bf(6) + bf(1.5f);
    bin += bf(1) + bf(0) + bf(0) + bf(1) + bf(7) + bf(8) + bf(2.5f);
    bin += std::string("\0\xFF", 2);
    for (const std::string *bytes : {&text, &bin}) {
        SCOPED_TRACE(bytes == &text ? "text" : "binary");
        TestDetail d;
        ASSERT_EQ(loadBytes(d, *bytes), 0);
        ASSERT_EQ(d.numPoints(), 2u);
        GB_Attribute *uv = d.pointAttribs().find("uv", 12, GB_ATTRIB_VECTOR);
        ASSERT_NE(uv, nullptr);
        const float *def = static_cast<const float *>(uv->getDefault());
        EXPECT_EQ(def[0], 0.5f);
        EXPECT_EQ(def[1], 0.25f);
        EXPECT_EQ(def[2], 0.5f);
        const int w = d.pointAttribs().getOffset("w", 4, GB_ATTRIB_FLOAT);
        EXPECT_EQ(w, 12);
        const float want[2][4] = {{5, 6, 0.5f, 1.5f}, {7, 8, 0.5f, 2.5f}};
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            const float *v = d.point(i)->getData().floatAt(0);
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(v[c], want[i][c]) << c;
            EXPECT_EQ(*d.point(i)->getData().floatAt(w), want[i][3]);
        }
    }
}

TEST(GEO_DetailTest, IndexAttributesAreTidiedAfterLoading)
{
    std::string f = "PGEO\nNPoints 3 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                    "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                    "PointAttrib\nmat 1 index 4 A B A unused\n"
                    "0 0 0 1 (0)\n0 0 0 1 (2)\n0 0 0 1 (9)\nbeginExtra\nendExtra\n";
    TestDetail d;
    ASSERT_EQ(loadBytes(d, f), 0);
    GB_Attribute *a = d.pointAttribs().find("mat", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getIndexSize(), 1);
    EXPECT_STREQ(a->getIndexString(0), "A");
    EXPECT_EQ(*d.point(0)->getData().intAt(0), 0);
    EXPECT_EQ(*d.point(1)->getData().intAt(0), 0);
    EXPECT_EQ(*d.point(2)->getData().intAt(0), -1);
}

// A string table of thousands of texts, most of them copies of a few and
// every other one used by no point: what is left is each text once, in the
// order of its first use, and every point names its own text there.
TEST(GEO_DetailTest, LargeIndexStringTablesAreTidied)
{
    const int points = 3000, texts = 7;
    std::string f = "PGEO\nNPoints " + std::to_string(points) +
                    " NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                    "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                    "PointAttrib\nmat 1 index " + std::to_string(2 * points);
    // String 2i is "t" + (i mod texts), string 2i + 1 is used by no point.
    for (int i = 0; i < points; i++)
        f += " t" + std::to_string(i % texts) + " unused" + std::to_string(i);
    f += "\n";
    for (int i = 0; i < points; i++)
        f += "0 0 0 1 (" + std::to_string(2 * i) + ")\n";
    f += "beginExtra\nendExtra\n";
    TestDetail d;
    ASSERT_EQ(loadBytes(d, f), 0);
    GB_Attribute *a = d.pointAttribs().find("mat", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getIndexSize(), texts);
    for (int k = 0; k < texts; k++)
        EXPECT_EQ(std::string(a->getIndexString(k)), "t" + std::to_string(k));
    for (int i = 0; i < points; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*d.point(unsigned(i))->getData().intAt(0), i % texts);
    }
}

// Binary texts carry an unsigned 16-bit length: a string of the index
// table or a group name longer than the text form's 8191 characters, or
// with the length's top bit set, loads whole. The file is laid out by hand:
// magic, header, one index attribute with its table, one point, one point
// group naming it, the extra section.
TEST(GEO_DetailTest, BinaryTextsUpToTheirFullLengthLoad)
{
    auto be = [](std::string &out, uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; i--)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    for (size_t length : {size_t(9000), size_t(40000), size_t(65535)}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'm');
        std::string f = "Bgeo";
        for (uint32_t count : {1u, 0u, 1u, 0u, 1u, 0u, 0u, 0u})
            be(f, count, 4);
        be(f, 3, 2);
        f += "mat";
        be(f, 1, 2);
        be(f, 4, 4);  // index
        be(f, 1, 4);  // one string
        be(f, uint32_t(length), 2);
        f += text;
        be(f, 0x3F800000u, 4); // x = 1
        be(f, 0, 4);
        be(f, 0, 4);
        be(f, 0x3F800000u, 4); // w = 1
        be(f, 0, 4);           // the point's value: string 0
        be(f, uint32_t(length), 2);
        f += text;             // the point group's name
        be(f, 1, 4);           // one member bit, set
        be(f, 1, 4);
        f += std::string("\0\xFF", 2);
        TestDetail d;
        ASSERT_EQ(loadBytes(d, f), 0);
        GB_Attribute *a = d.pointAttribs().find("mat", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->getIndexSize(), 1);
        EXPECT_EQ(std::string(a->getIndexString(0)), text);
        ASSERT_EQ(d.numPoints(), 1u);
        EXPECT_EQ(*d.point(0)->getData().intAt(0), 0);
        const GB_PointGroup *g = d.pointGroups().find(text.c_str());
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->contains(d.point(0)));
    }
}

TEST(GEO_DetailTest, GroupMembershipWordsCountAgainstTheLoadBudget)
{
    // Every element carries one word per 32 groups: 100000 points in
    // 100000 groups would take 1.25 GB of words from a file of 1.5 MB.
    constexpr int n = 100000;
    auto file = [](int groups) {
        std::string f = "PGEO\nNPoints " + std::to_string(n) + " NPrims 0\nNPointGroups " +
                        std::to_string(groups) + " NPrimGroups 0\n"
                        "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
        for (int i = 0; i < n; i++)
            f += "0 0 0 1\n";
        for (int i = 0; i < groups; i++)
            f += "g" + std::to_string(i) + " 0\n";
        return f + "beginExtra\nendExtra\n";
    };
    TestDetail d;
    EXPECT_EQ(loadBytes(d, file(n)), -1);
    EXPECT_EQ(d.numPoints(), 0u);
    EXPECT_EQ(d.pointGroups().head(), nullptr);
    // The same points in a few groups load.
    TestDetail ok;
    EXPECT_EQ(loadBytes(ok, file(3)), 0);
    EXPECT_EQ(ok.numPoints(), unsigned(n));
    EXPECT_EQ(ok.pointGroups().numNonInternal(), 3);
}

TEST(GEO_DetailTest, StashedPointsAreReusedByTheReader)
{
    TestDetail d;
    ASSERT_EQ(loadBytes(d, readData("box.kvg")), 0);
    std::vector<GEO_Point *> old;
    for (unsigned i = 0; i < d.numPoints(); i++)
        old.push_back(d.point(i));
    d.stashAll();
    ASSERT_EQ(loadBytes(d, readData("box.kvg")), 0);
    // The stash holds the points in list order and is taken from its end:
    // the last point stashed is the first one read back.
    ASSERT_EQ(d.numPoints(), old.size());
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.point(i), old[old.size() - 1 - i]);
    }
}

// The reader builds into the detail itself and sets its former contents
// aside: after every load, good or bad, each primitive names the detail as
// its own and the counts of transform and meta primitives are those of the
// primitives it holds, however the primitives were made (fresh, or taken
// from the stash).
TEST(GEO_DetailTest, LoadedPrimitivesBelongToTheDetailAndAreCounted)
{
    const std::string xform = readData("xform.kvg");
    struct Step {
        const char *what;
        std::string bytes;
        bool stashFirst;
        int result;
        unsigned prims;
        int transforms, metas;
    } steps[] = {
        {"transforms", xform, false, 0, 7, 7, 3},
        {"truncated transforms", xform.substr(0, xform.size() - 40), false, -1, 7, 7, 3},
        {"polygons over transforms", readData("box.bgeo"), false, 0, 6, 0, 0},
        {"binary transforms over polygons", readData("xform.bgeo"), false, 0, 7, 7, 3},
        {"transforms from the stash", xform, true, 0, 7, 7, 3},
        {"bad file over stashed transforms", "GEOP nothing", true, -1, 0, 0, 0},
        {"polygons over an empty detail", readData("box.kvg"), false, 0, 6, 0, 0},
    };
    TestDetail d;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.stashFirst)
            d.stashAll();
        EXPECT_EQ(loadBytes(d, s.bytes), s.result);
        ASSERT_EQ(d.numPrimitives(), s.prims);
        EXPECT_EQ(d.transformCount(), s.transforms);
        EXPECT_EQ(d.metaCount(), s.metas);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            EXPECT_EQ(d.primitive(i)->getParent(), &d) << i;
    }
    // What the stash still holds goes with the detail.
    d.destroyStashed();
    EXPECT_EQ(d.transformCount(), 0);
}

// A detail whose memory runs out at its third new primitive.
class StarvedDetail : public TestDetail {
public:
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (starve && made >= 2)
            throw std::bad_alloc();
        return TestDetail::newPrimitive(typeId);
    }
    bool starve = false;
};

TEST(GEO_DetailTest, MemoryRunningOutHalfwayLeavesTheDetailAsItWas)
{
    StarvedDetail d;
    ASSERT_EQ(loadBytes(d, readData("xform.kvg")), 0);
    const std::string before = describeDetail(d);
    d.starve = true;
    d.made = 0;
    EXPECT_THROW(loadBytes(d, readData("box.kvg")), std::bad_alloc);
    EXPECT_EQ(describeDetail(d), before);
    EXPECT_EQ(d.transformCount(), 7);
    EXPECT_EQ(d.metaCount(), 3);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        EXPECT_EQ(d.primitive(i)->getParent(), &d) << i;
    // By name the failure is an answer.
    EXPECT_EQ(d.load(dataPath("box.bgeo").c_str()), -1);
    EXPECT_EQ(describeDetail(d), before);
}

// A file read again into the detail kept from the last read, as the File
// operator does (its elements stashed, the file loaded taking them back,
// what is left over destroyed), gives exactly what a load into a fresh
// detail gives: same counts, fewer or more elements, other primitive types,
// other attributes and groups, in both binary forms and the text form. A
// failed read leaves the detail empty, as the operator then clears it.
TEST(GEO_DetailTest, ReloadIntoAKeptDetailMatchesAFreshLoad)
{
    const std::string box = readData("box.bgeo"), groups = readData("groups.bgeo");
    const std::string groupsK = readData("groups.bkvg"), groupsT = readData("groups.kvg");
    const std::string xform = readData("xform.bgeo"), mesh = readData("mesh.bgeo");
    const std::string tri = readData("tri.bgeo"), part = readData("part.bgeo");
    const std::string nurbs = readData("nurbs.bgeo"), curve = readData("curve.bgeo");
    struct Case {
        const char *what;
        std::vector<std::string> files; // read in turn into one detail
        int lastResult;
    } cases[] = {
        {"same file again", {box, box, box}, 0},
        {"fewer primitives, groups and attributes appear", {box, groups}, 0},
        {"more primitives, groups and attributes go", {groups, box}, 0},
        {"scrambled positions after plain ones", {groups, groupsK}, 0},
        {"text after binary", {groupsK, groupsT}, 0},
        {"transforms over polygons and back", {box, xform, box}, 0},
        {"mesh over polygons", {groups, mesh}, 0},
        {"triangles over a mesh", {mesh, tri}, 0},
        {"particles over triangles", {tri, part}, 0},
        {"curves over surfaces", {nurbs, curve, nurbs}, 0},
        {"a sequence of frames", {box, groups, box, xform, groups, box}, 0},
        {"truncated file", {groups, groups.substr(0, groups.size() - 7)}, -1},
        {"truncated polygons over polygons", {box, box.substr(0, box.size() - 20)}, -1},
        {"bad magic word", {box, "GEOP nothing"}, -1},
        {"good file after a failed one", {box, "GEOP nothing", groups}, 0},
    };
    // The membership words of an element (none when it has no block).
    auto maskOf = [](const GB_Element &e, const GB_GroupList &gl) {
        const unsigned *w = e.mask().words();
        return w ? std::vector<unsigned>(w, w + gl.maskWordCount()) : std::vector<unsigned>();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail kept;
        int result = 0;
        for (const std::string &f : c.files) {
            kept.stashAll();
            result = loadBytes(kept, f);
            if (result < 0)
                kept.clear();
            kept.destroyStashed();
        }
        ASSERT_EQ(result, c.lastResult);
        TestDetail fresh;
        if (c.lastResult == 0) {
            ASSERT_EQ(loadBytes(fresh, c.files.back()), 0);
        }
        EXPECT_EQ(describeDetail(kept), describeDetail(fresh));
        EXPECT_EQ(kept.transformCount(), fresh.transformCount());
        EXPECT_EQ(kept.metaCount(), fresh.metaCount());
        EXPECT_EQ(kept.pointGroups().maskWordCount(), fresh.pointGroups().maskWordCount());
        EXPECT_EQ(kept.primitiveGroups().maskWordCount(),
                  fresh.primitiveGroups().maskWordCount());
        for (unsigned i = 0; i < kept.numPoints(); i++) {
            ASSERT_EQ(kept.point(i)->getNum(), int(i));
            EXPECT_EQ(maskOf(*kept.point(i), kept.pointGroups()),
                      maskOf(*fresh.point(i), fresh.pointGroups()))
                << i;
        }
        for (unsigned i = 0; i < kept.numPrimitives(); i++) {
            ASSERT_EQ(kept.primitive(i)->getNum(), int(i));
            EXPECT_EQ(kept.primitive(i)->getParent(), &kept) << i;
            EXPECT_EQ(maskOf(*kept.primitive(i), kept.primitiveGroups()),
                      maskOf(*fresh.primitive(i), fresh.primitiveGroups()))
                << i;
        }
        EXPECT_EQ(kept.stashedPoints().count(), 0u);
        EXPECT_EQ(kept.stashedPrimitives().count(), 0u);
    }
}

// Reading the same file again into the kept detail takes back every point
// and primitive object instead of making new ones.
TEST(GEO_DetailTest, ReloadIntoAKeptDetailReusesItsElements)
{
    for (const char *name : {"box.bgeo", "groups.bgeo", "groups.kvg", "xform.bgeo"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readData(name);
        TestDetail d;
        ASSERT_EQ(loadBytes(d, bytes), 0);
        std::vector<const void *> pts, prims;
        for (unsigned i = 0; i < d.numPoints(); i++)
            pts.push_back(d.point(i));
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            prims.push_back(d.primitive(i));
        const int made = d.made;
        d.stashAll();
        ASSERT_EQ(loadBytes(d, bytes), 0);
        d.destroyStashed();
        EXPECT_EQ(d.made, made);
        // The points come back last-first (the stash is taken from its
        // end), the primitives in order (they were stashed last-first).
        for (unsigned i = 0; i < d.numPoints(); i++)
            EXPECT_EQ(d.point(i), pts[pts.size() - 1 - i]) << i;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            EXPECT_EQ(d.primitive(i), prims[i]) << i;
    }
}

TEST(GEO_DetailTest, LoadsByNameFromTheSearchPath)
{
    TestDetail d;
    EXPECT_EQ(d.load(dataPath("box.bgeo").c_str()), 0);
    EXPECT_EQ(d.numPrimitives(), 6u);
    EXPECT_EQ(d.load("/no/such/file.kvg"), -1);
}

// -- Structure: deletion, stashes, copies, merges, transforms ---------------

// A strip of three quads over eight points: 0-1-5-4, 1-2-6-5, 2-3-7-6.
void buildStrip(TestDetail &d)
{
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            d.addPoint(float(x), float(y), 0);
    d.addPoly({0, 1, 5, 4});
    d.addPoly({1, 2, 6, 5});
    d.addPoly({2, 3, 7, 6});
}

std::vector<float> xs(const GEO_Detail &d)
{
    std::vector<float> out;
    for (unsigned i = 0; i < d.numPoints(); i++)
        out.push_back(d.point(i)->getPos().x() + 10 * d.point(i)->getPos().y());
    return out;
}

TEST(GEO_DetailTest, DeletingPrimitivesWithPointsKeepsSharedPoints)
{
    TestDetail d;
    buildStrip(d);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(d.primitive(2));
    d.deletePrimitives(*g, 1);
    EXPECT_EQ(d.numPrimitives(), 2u);
    // Only 3 and 7 were used by the deleted quad alone.
    EXPECT_EQ(xs(d), (std::vector<float>{0, 1, 2, 10, 11, 12}));
    // The single form deletes the same way and renumbers.
    d.deletePrimitive(0u, 1);
    EXPECT_EQ(xs(d), (std::vector<float>{1, 2, 11, 12}));
    EXPECT_EQ(d.primitive(0)->getNum(), 0);
    EXPECT_EQ(d.pointGroups().head(), nullptr);
}

TEST(GEO_DetailTest, DeletingPointsDropsVerticesAndEmptyPrimitives)
{
    TestDetail d;
    buildStrip(d);
    GB_PointGroup *g = d.pointGroups().newGroup("g");
    for (int i : {0, 4})
        g->add(d.point(unsigned(i)));
    EXPECT_EQ(d.deletePoints(*g, 0), 2);
    EXPECT_EQ(d.primitive(0)->getVertexCount(), 2);
    EXPECT_EQ(d.countPointUses(d.point(0), -1), 2);
    EXPECT_EQ(d.countPointUses(d.point(0), 1), 1);
    EXPECT_EQ(d.isPointUsed(d.point(0)), 1);
    // Deleting every point of a polygon deletes the polygon.
    GB_PointGroup *h = d.pointGroups().newGroup("h");
    h->add(d.point(0));
    h->add(d.point(3));
    d.deletePoints(*h, 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.removeUnusedPoints(), 0);
    TestDetail empty;
    empty.addPoint(1, 1, 1);
    empty.addPoint(2, 2, 2);
    EXPECT_EQ(empty.removeUnusedPoints(), 2);
}

// A polygon that answers how many of its vertices use a point, as a
// primitive class may: the sum of uses can then step past a maximum.
class CountingPoly : public GEO_PrimPoly {
public:
    using GEO_PrimPoly::GEO_PrimPoly;
    int usesPoint(const GB_Element *pt) const override
    {
        int n = 0;
        for (int i = 0; i < getVertexCount(); i++)
            n += getVertex(unsigned(i)).getPt() == pt;
        return n;
    }
};

class CountingDetail : public TestDetail {
public:
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        return typeId == GEOPRIMPOLY ? new CountingPoly(this) : TestDetail::newPrimitive(typeId);
    }
};

TEST(GEO_DetailTest, CountPointUsesStopsAtTheMaximum)
{
    TestDetail d;
    buildStrip(d);
    // A polygon that uses point 1 twice.
    d.addPoly({1, 2, 1});
    EXPECT_EQ(d.countPointUses(d.point(1), 1), 1);
    EXPECT_EQ(d.countPointUses(d.point(1), -1), 3);

    // The walk (last primitive first) stops only when the sum equals the
    // maximum: a primitive that uses the point twice jumps past 1, and the
    // walk goes on through the strip's two users of point 1; a negative
    // maximum stands for the number of primitives (4).
    CountingDetail c;
    buildStrip(c);
    c.addPoly({1, 2, 1});
    struct Case {
        int max;
        int sum;
    } cases[] = {{1, 4}, {2, 2}, {3, 3}, {-1, 4}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.max);
        EXPECT_EQ(c.countPointUses(c.point(1), k.max), k.sum);
    }
}

// The groups an operation makes for its own use live beside the detail's
// groups, even one a file gave the same name: that group keeps its members
// and outlives the operation.
TEST(GEO_DetailTest, WorkingGroupsLeaveGroupsOfTheSameNameAlone)
{
    struct Case {
        const char *name;
        bool points;
        void (*run)(TestDetail &);
    } cases[] = {
        {"__gb_removeUnusedPts__", true, [](TestDetail &d) { EXPECT_EQ(d.removeUnusedPoints(), 1); }},
        {"__gb_delprim_unusedPoints__", true, [](TestDetail &d) { d.deletePrimitive(2u, 1); }},
        {"__gb_delprim_preserve__", true, [](TestDetail &d) { d.deletePrimitive(2u, 1); }},
        {"__gb_delprimgrp_unusedPoints__", true,
         [](TestDetail &d) {
             GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("last");
             g->add(d.primitive(2));
             d.deletePrimitives(*g, 1);
         }},
        {"__gb_delprimgrp_preserve__", true,
         [](TestDetail &d) {
             GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("last");
             g->add(d.primitive(2));
             d.deletePrimitives(*g, 1);
         }},
        {"__gb_removedegengroup", false,
         [](TestDetail &d) {
             d.addPoly({1, 1});
             EXPECT_EQ(d.removeDegeneratePrimitives(nullptr, 0), 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        buildStrip(d);
        d.addPoint(9, 9, 9);
        GB_Group *kept = c.points ? static_cast<GB_Group *>(d.pointGroups().newGroup(c.name))
                                  : d.primitiveGroups().newGroup(c.name);
        GB_Element *member = c.points ? static_cast<GB_Element *>(d.point(0)) : d.primitive(0);
        kept->add(member);
        c.run(d);
        GB_Group *found = c.points ? static_cast<GB_Group *>(d.pointGroups().find(c.name))
                                   : d.primitiveGroups().find(c.name);
        EXPECT_EQ(found, kept);
        if (found != kept)
            continue;
        EXPECT_TRUE(found->contains(member));
        EXPECT_EQ(found->isInternal(), 0);
    }
}

TEST(GEO_DetailTest, BoundingBoxes)
{
    TestDetail d;
    UT_BoundingBox box;
    EXPECT_EQ(d.getBBox(&box), 0);
    buildStrip(d);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    EXPECT_EQ(d.getBBox(&box, g), 0);
    EXPECT_EQ(box.xmax, 0.0f);
    g->add(d.primitive(2));
    EXPECT_EQ(d.getBBox(&box, g), 1);
    EXPECT_EQ(box.xmin, 2.0f);
    EXPECT_EQ(box.xmax, 3.0f);
    EXPECT_EQ(d.getBBox(&box), 1);
    EXPECT_EQ(box.xmin, 0.0f);
    UT_BoundingSphere s;
    EXPECT_EQ(d.getBoundingSphere(s, nullptr, 0), 1);
    EXPECT_GE(s.radius, 1.5f);
}

// The smaller structural answers, worked by hand: the file forms named by
// their first four bytes, unused points limited to a group, an empty
// group's sphere, empty groups destroyed, indices past the end ignored.
TEST(GEO_DetailTest, SmallStructuralAnswers)
{
    struct Magic {
        std::string bytes;
        int form;
    } magics[] = {{"PGEO", 0}, {"Bgeo", 1}, {"Bkvg", 2}, {"PGEX", -1}, {"bgeo", -1}, {"PG", -1}};
    for (const Magic &m : magics) {
        SCOPED_TRACE(m.bytes);
        std::istringstream is(m.bytes);
        EXPECT_EQ(GB_Detail::readMagic(is), m.form);
    }

    // Without primitives every point is unused; a group limits the cut.
    TestDetail bare;
    for (int i = 0; i < 4; i++)
        bare.addPoint(float(i), 0, 0);
    GB_PointGroup *odd = bare.pointGroups().newGroup("odd");
    odd->add(bare.point(1));
    odd->add(bare.point(3));
    EXPECT_EQ(bare.removeUnusedPoints(odd), 2);
    EXPECT_EQ(xs(bare), (std::vector<float>{0, 2}));
    EXPECT_EQ(bare.point(1)->getNum(), 1);

    TestDetail d;
    buildStrip(d);
    GB_PrimitiveGroup *none = d.primitiveGroups().newGroup("none");
    UT_BoundingSphere s;
    EXPECT_EQ(d.getBoundingSphere(s, none, 0), 0);
    GB_PrimitiveGroup *one = d.primitiveGroups().newGroup("one");
    one->add(d.primitive(1));
    EXPECT_EQ(d.getBoundingSphere(s, one, 0), 1);

    d.pointGroups().newGroup("empty");
    d.pointGroups().newGroup("full")->add(d.point(0));
    EXPECT_EQ(d.destroyEmptyPointGroups(), 1);
    EXPECT_EQ(d.pointGroups().find("empty"), nullptr);
    EXPECT_NE(d.pointGroups().find("full"), nullptr);
    // "none" goes, "one" stays.
    EXPECT_EQ(d.destroyEmptyPrimitiveGroups(), 1);
    EXPECT_EQ(d.primitiveGroups().find("none"), nullptr);

    d.deletePoint(8, 0);
    d.deletePrimitive(3u, 1);
    EXPECT_EQ(d.numPoints(), 8u);
    EXPECT_EQ(d.numPrimitives(), 3u);
}

// Points of a mesh go only with whole rows or columns. A group the mesh
// cannot drop (its centre point) leaves that point, and deletes only the
// group's points no primitive still uses; a whole row goes with the mesh's
// row.
TEST(GEO_DetailTest, DeletingPointsAMeshStillUsesKeepsThem)
{
    struct Case {
        const char *what;
        std::vector<int> group; // grid points (r * 3 + c), 9 is a loose point
        int deleted;
        int rows;
    } cases[] = {
        {"centre and a loose point", {4, 9}, 1, 3},
        {"first row and a loose point", {0, 1, 2, 9}, 4, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 3, 3);
        d.addPoint(5, 5, 5);
        GB_PointGroup *g = d.pointGroups().newGroup("g");
        for (int i : c.group)
            g->add(d.point(unsigned(i)));
        EXPECT_EQ(d.deletePoints(*g, 0), c.deleted);
        EXPECT_EQ(d.numPoints(), unsigned(10 - c.deleted));
        EXPECT_EQ(int(m->getNumRows()), c.rows);
        for (unsigned i = 0; i < d.numPoints(); i++)
            EXPECT_EQ(d.point(i)->getNum(), int(i));
        EXPECT_EQ(d.pointGroups().find("__gb_deletePoint__"), nullptr);
    }
}

// A polygon that counts the notices it hears before the detail deletes it.
class NoticedPoly : public GEO_PrimPoly {
public:
    NoticedPoly(GEO_Detail *owner, int *notices) : GEO_PrimPoly(owner), myNotices(notices) {}
    void aboutToDelete() override { ++*myNotices; }

private:
    int *myNotices;
};

// Clearing tells every primitive that it goes, kept or not: with the
// keep-elements flag (a copy into the detail reusing its elements) the
// lists stay as they were and only the groups go; without it the
// elements are deleted after the notice. Each primitive hears once.
TEST(GEO_DetailTest, ClearingTellsEveryPrimitiveKeptOrNot)
{
    for (int keep : {1, 0}) {
        SCOPED_TRACE(keep ? "kept" : "deleted");
        int notices = 0;
        TestDetail d;
        for (int i = 0; i < 4; i++)
            d.addPoint(float(i), 0, 0);
        for (int i = 0; i < 3; i++) {
            auto *p = new NoticedPoly(&d, &notices);
            d.insertPrimitive(p, nullptr, nullptr, -1);
            p->appendVertex(d.point(unsigned(i)));
            p->appendVertex(d.point(unsigned(i + 1)));
        }
        d.pointGroups().newGroup("pts")->add(d.point(0));
        d.primitiveGroups().newGroup("prims")->add(d.primitive(1));
        std::vector<void *> before;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            before.push_back(d.primitive(i));
        d.setKeepElements(keep);
        d.clear();
        EXPECT_EQ(notices, 3);
        EXPECT_EQ(d.pointGroups().head(), nullptr);
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
        std::vector<void *> after;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            after.push_back(d.primitive(i));
        EXPECT_EQ(d.numPoints(), keep ? 4u : 0u);
        EXPECT_EQ(after, keep ? before : std::vector<void *>());
        d.setKeepElements(0);
        d.clear();
        EXPECT_EQ(notices, keep ? 6 : 3);
    }
}

// A detail whose factory says its polygons ignore the notice, as the
// utility detail's does.
class DeafPolyDetail : public TestDetail {
public:
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId != GEOPRIMPOLY)
            return TestDetail::newPrimitive(typeId);
        if (GEO_Primitive *p = takeStashedPrimitive(typeId))
            return p;
        auto *p = new GEO_PrimPoly(this);
        madeDeafPrimitive(p);
        return p;
    }
};

// Clearing with the keep-elements flag skips the notices only while no
// primitive that may hear them came to the detail: its factory's polygons
// do not count, but a primitive of a type that listens does, whether made
// for this detail or for another one and inserted here, and so does one
// that comes back from the stash. Each listening primitive hears once per
// clear, kept or not.
TEST(GEO_DetailTest, KeptClearSkipsOnlyPrimitivesThatIgnoreTheNotice)
{
    enum class Listener { NONE, MADE_HERE, MADE_ELSEWHERE, FROM_STASH };
    const struct {
        const char *name;
        Listener listener;
    } cases[] = {
        {"factory polygons only", Listener::NONE},
        {"a listener made for this detail", Listener::MADE_HERE},
        {"a listener made for another detail", Listener::MADE_ELSEWHERE},
        {"a listener taken back from the stash", Listener::FROM_STASH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int notices = 0;
        TestDetail other;
        DeafPolyDetail d;
        for (int i = 0; i < 4; i++)
            d.addPoint(float(i), 0, 0);
        for (int i = 0; i < 3; i++) {
            auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
            p->appendVertex(d.point(unsigned(i)));
            p->appendVertex(d.point(unsigned(i + 1)));
        }
        EXPECT_EQ(d.primitivesMayHear(), 0u);
        if (c.listener != Listener::NONE) {
            // The one made for another detail stays that detail's until
            // it is inserted here.
            auto *p = new NoticedPoly(c.listener == Listener::MADE_ELSEWHERE ? &other : &d,
                                      &notices);
            d.insertPrimitive(p, nullptr, nullptr, -1);
        }
        if (c.listener == Listener::FROM_STASH) {
            d.stashAll();
            for (int i = 0; i < 4; i++)
                d.appendPrimitive(GEOPRIMPOLY);
            ASSERT_NE(dynamic_cast<NoticedPoly *>(d.primitive(3)), nullptr);
            ASSERT_EQ(d.stashedPrimitives().count(), 0u);
        }
        const bool listens = c.listener != Listener::NONE;
        EXPECT_EQ(d.primitivesMayHear() != 0, listens);
        std::vector<void *> before;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            before.push_back(d.primitive(i));
        d.setKeepElements(1);
        d.clear();
        d.setKeepElements(0);
        std::vector<void *> after;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            after.push_back(d.primitive(i));
        EXPECT_EQ(after, before);
        EXPECT_EQ(notices, listens ? 1 : 0);
        d.clear();
        EXPECT_EQ(notices, listens ? 2 : 0);
        EXPECT_EQ(d.numPrimitives(), 0u);
    }
}

// A group copied from another detail pairs the elements by index while
// both details have one: a target element past the source's end is left
// out, even when the target's group of that name held it before. An
// ordered source gives an ordered copy whose entries run in element
// order, not in the source's entry order. Without overwrite a name the
// target already has is left alone and nothing is answered.
TEST(GEO_DetailTest, GroupsCopiedFromAnotherDetailPairElementsByIndex)
{
    TestDetail src, dst;
    for (int i = 0; i < 3; i++)
        src.addPoint(float(i), 0, 0);
    for (int i = 0; i < 5; i++)
        dst.addPoint(float(i), 1, 0);
    src.addPoly({0, 1, 2});
    src.addPoly({2, 1, 0});
    for (int i = 0; i < 4; i++)
        dst.addPoly({0, 1, 2});
    GB_PointGroup *pts = src.pointGroups().newGroup("a");
    pts->add(src.point(2), 1);
    pts->add(src.point(0), 1);
    GB_PrimitiveGroup *prims = src.primitiveGroups().newGroup("p", 1);
    prims->add(src.primitive(1));
    GB_PointGroup *old = dst.pointGroups().newGroup("a");
    old->add(dst.point(4));
    old->add(dst.point(1));

    EXPECT_EQ(dst.copyPointGroup(src, *pts, 0), nullptr);
    EXPECT_TRUE(old->contains(dst.point(4)));
    EXPECT_TRUE(old->contains(dst.point(1)));

    GB_PointGroup *a = dst.copyPointGroup(src, *pts, 1);
    ASSERT_NE(a, nullptr);
    const bool wantPts[5] = {true, false, true, false, false};
    for (unsigned i = 0; i < 5; i++)
        EXPECT_EQ(a->contains(dst.point(i)) != 0, wantPts[i]) << i;
    ASSERT_TRUE(a->isOrdered());
    ASSERT_NE(a->entryList(), nullptr);
    std::vector<int> order;
    for (GB_Element *e = a->entryList()->head(); e; e = a->entryList()->next(e))
        order.push_back(e->getNum());
    EXPECT_EQ(order, (std::vector<int>{0, 2}));

    GB_PrimitiveGroup *p = dst.copyPrimitiveGroup(src, *prims, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->isInternal(), 1);
    EXPECT_FALSE(p->isOrdered());
    const bool wantPrims[4] = {false, true, false, false};
    for (unsigned i = 0; i < 4; i++)
        EXPECT_EQ(p->contains(dst.primitive(i)) != 0, wantPrims[i]) << i;
}

TEST(GEO_DetailTest, StashAndReappendGiveBackTheSameObjects)
{
    TestDetail d;
    buildStrip(d);
    std::vector<GEO_Point *> pts;
    for (unsigned i = 0; i < d.numPoints(); i++)
        pts.push_back(d.point(i));
    GEO_Primitive *last = d.primitive(2);
    d.stashAll();
    EXPECT_EQ(d.numPoints(), 0u);
    EXPECT_EQ(d.stashedPoints().count(), 8u);
    // The stash holds each point at its list index and is taken from its
    // end: the last point stashed comes back first, at its former position.
    for (unsigned i = 0; i < 8; i++)
        EXPECT_EQ(d.stashedPoints()[i], pts[i]) << i;
    for (unsigned i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 was = pts[7 - i]->getPos();
        GEO_Point *back = d.appendPoint();
        EXPECT_EQ(back, pts[7 - i]);
        EXPECT_EQ(back->getNum(), int(i));
        EXPECT_EQ(back->getPos().x(), was.x());
        EXPECT_EQ(back->getPos().y(), was.y());
    }
    GEO_Point *fresh = d.appendPoint();
    EXPECT_EQ(std::find(pts.begin(), pts.end(), fresh), pts.end());
    int made = d.made;
    // The last primitive was stashed first, so it comes back last.
    GEO_Primitive *p = d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_EQ(d.made, made);
    EXPECT_NE(p, last);
    d.appendPrimitive(GEOPRIMPOLY);
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY), last);
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY) != nullptr, true);
    EXPECT_EQ(d.made, made + 1);
}

// Points appended in blocks: the stashed points from the stash's end, each
// with its new number, then new ones. With point groups and values made after the
// stash, each one gets its words cleared and the default values, as
// appendPoint gives (the old group and values were on the same word and
// offset).
TEST(GEO_DetailTest, PointBlocksTakeTheStashFromItsEnd)
{
    const float def = 7.5f, other = -1.0f;
    for (bool groups : {false, true}) {
        SCOPED_TRACE(groups ? "with a point group and values" : "bare");
        TestDetail d;
        buildStrip(d);
        if (groups) {
            GB_PointGroup *g = d.pointGroups().newGroup("g");
            const int at = d.addAttribute("w", sizeof(float), GB_ATTRIB_FLOAT, &def,
                                          GEO_POINT_DICT);
            ASSERT_GE(at, 0);
            for (unsigned i = 0; i < d.numPoints(); i++) {
                g->add(d.point(i));
                std::memcpy(d.point(i)->getData().data() + at, &other, sizeof(other));
            }
        }
        std::vector<GEO_Point *> pts;
        for (unsigned i = 0; i < d.numPoints(); i++)
            pts.push_back(d.point(i));
        d.stashAll();
        GB_PointGroup *h = nullptr;
        int at = -1;
        if (groups) {
            h = d.pointGroups().newGroup("h");
            at = d.addAttribute("w", sizeof(float), GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
            ASSERT_GE(at, 0);
        }
        GEO_Point *made[11] = {};
        d.appendPoints(3, made);
        d.appendPoints(8, made + 3);
        ASSERT_EQ(d.numPoints(), 11u);
        EXPECT_EQ(d.stashedPoints().count(), 0u);
        for (unsigned i = 0; i < 11; i++) {
            SCOPED_TRACE(i);
            ASSERT_NE(made[i], nullptr);
            EXPECT_EQ(d.point(i), made[i]);
            EXPECT_EQ(made[i]->getNum(), int(i));
            if (i < 8)
                EXPECT_EQ(made[i], pts[7 - i]); // the stash's end first
            else
                for (GEO_Point *old : pts)
                    EXPECT_NE(made[i], old);
            if (h) {
                EXPECT_FALSE(h->contains(made[i]));
                float v = 0;
                std::memcpy(&v, made[i]->getData().data() + at, sizeof(v));
                EXPECT_EQ(v, def);
            }
        }
    }
}

TEST(GEO_DetailTest, CopyingASameShapeDetailReusesEverything)
{
    TestDetail src, dst;
    buildStrip(src);
    buildStrip(dst);
    src.addDiffuseAttribute(GEO_POINT_DICT);
    src.point(3)->getPos().z() = 5;
    src.pointGroups().newGroup("corner")->add(src.point(3));
    std::vector<void *> before;
    for (unsigned i = 0; i < dst.numPoints(); i++)
        before.push_back(dst.point(i));
    for (unsigned i = 0; i < dst.numPrimitives(); i++)
        before.push_back(dst.primitive(i));
    int made = dst.made;
    EXPECT_EQ(dst.copy(src), 1);
    EXPECT_EQ(dst.made, made);
    std::vector<void *> after;
    for (unsigned i = 0; i < dst.numPoints(); i++)
        after.push_back(dst.point(i));
    for (unsigned i = 0; i < dst.numPrimitives(); i++)
        after.push_back(dst.primitive(i));
    EXPECT_EQ(after, before);
    EXPECT_EQ(describeDetail(dst), describeDetail(src));
    // A copy into a detail with more elements trims the surplus.
    TestDetail small;
    small.addPoint(0, 0, 0);
    small.addPoly({0});
    EXPECT_EQ(dst.copy(small), 1);
    EXPECT_EQ(describeDetail(dst), describeDetail(small));
}

TEST(GEO_DetailTest, CopyingInPhasesAppendsEachSource)
{
    TestDetail a, b, target;
    a.addPoint(1, 0, 0);
    a.addPoint(2, 0, 0);
    a.addPoint(3, 0, 0);
    a.addPoly({0, 1, 2});
    b.addPoint(7, 0, 0);
    b.addPoint(8, 0, 0);
    b.addPoly({1, 0}, false);
    buildStrip(target);
    target.copy(a, 1);
    target.copy(b, 2);
    target.copy(a, 3);
    ASSERT_EQ(target.numPoints(), 8u);
    ASSERT_EQ(target.numPrimitives(), 3u);
    EXPECT_EQ(xs(target), (std::vector<float>{1, 2, 3, 7, 8, 1, 2, 3}));
    EXPECT_EQ(target.primitive(1)->getVertex(0).getPt(), target.point(4));
    EXPECT_EQ(target.primitive(2)->getVertex(2).getPt(), target.point(7));
    EXPECT_FALSE(target.poly(1)->isClosed());
}

TEST(GEO_DetailTest, MergingAGroupCopiesOnlyItsPoints)
{
    TestDetail src, dst;
    buildStrip(src);
    dst.addPoint(-1, -1, -1);
    dst.addPoint(-2, -2, -2);
    dst.addPoly({0, 1}, false);
    GB_PrimitiveGroup *g = src.primitiveGroups().newGroup("two");
    g->add(src.primitive(0), 1);
    g->add(src.primitive(1), 1);
    src.primitiveGroups().newGroup("other")->add(src.primitive(1));
    src.pointGroups().newGroup("pts")->add(src.point(5));
    dst.merge(src, g, 0, 1);
    // 6 points used by the two quads; point 5 shared, copied once.
    EXPECT_EQ(dst.numPoints(), 2u + 6u);
    ASSERT_EQ(dst.numPrimitives(), 3u);
    // Prepended, in the source's order.
    EXPECT_EQ(dst.primitive(2)->getVertexCount(), 2);
    EXPECT_EQ(dst.primitive(0)->getVertex(0).getPos().x(), 0.0f);
    EXPECT_EQ(dst.primitive(1)->getVertex(0).getPos().x(), 1.0f);
    EXPECT_EQ(dst.primitive(0)->getVertex(1).getPt(), dst.primitive(1)->getVertex(0).getPt());
    // The other groups follow; the merged group itself only when asked.
    EXPECT_EQ(dst.primitiveGroups().find("two"), nullptr);
    GB_PrimitiveGroup *o = dst.primitiveGroups().find("other");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->contains(dst.primitive(1)));
    GB_PointGroup *pg = dst.pointGroups().find("pts");
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(dst.pointGroups().entries(*pg), 1);
    // The source is left without its temporary attributes and groups.
    EXPECT_EQ(src.pointAttribs().head(), nullptr);
    EXPECT_EQ(src.primitiveAttribs().head(), nullptr);
    EXPECT_EQ(src.pointGroups().find("__geo_mergePoints__"), nullptr);
}

// A merged group joins the target's group of its name and kind only: an
// operation's internal working group and a user's group of the same name
// stay apart (each way round), so that neither gains the other's members
// and destroying the working group never takes the user's copies with it.
TEST(GEO_DetailTest, MergedGroupsJoinOnlyGroupsOfTheirKind)
{
    for (int internalInSource : {1, 0}) {
        SCOPED_TRACE(internalInSource ? "working group in the source" : "user group in the source");
        TestDetail src, dst;
        buildStrip(src);
        dst.appendPrimitive(GEOPRIMPOLY);
        GB_PrimitiveGroup *there = dst.primitiveGroups().newGroup("__w__", !internalInSource);
        there->add(dst.primitive(0));
        GB_PrimitiveGroup *g = src.primitiveGroups().newGroup("__w__", internalInSource);
        g->add(src.primitive(1));
        GB_PointGroup *pg = src.pointGroups().newGroup("__p__", internalInSource);
        pg->add(src.point(0));
        GB_PointGroup *pthere = dst.pointGroups().newGroup("__p__", !internalInSource);
        const unsigned firstPoint = dst.numPoints();
        dst.merge(src, nullptr, 1, 0);
        // The target's own group keeps its one member.
        EXPECT_EQ(there->entries(), 1);
        EXPECT_TRUE(there->contains(dst.primitive(0)));
        EXPECT_EQ(pthere->entries(), 0);
        // The merged one is a group of the source's kind beside it.
        GB_PrimitiveGroup *merged = dst.primitiveGroups().findOfKind("__w__", internalInSource);
        ASSERT_NE(merged, nullptr);
        ASSERT_NE(merged, there);
        EXPECT_EQ(merged->entries(), 1);
        EXPECT_TRUE(merged->contains(dst.primitive(2)));
        GB_PointGroup *mp = dst.pointGroups().findOfKind("__p__", internalInSource);
        ASSERT_NE(mp, nullptr);
        ASSERT_NE(mp, pthere);
        EXPECT_EQ(mp->entries(), 1);
        EXPECT_TRUE(mp->contains(dst.point(firstPoint)));
    }
}

TEST(GEO_DetailTest, MergedPrimitivesKeepDefaultsOfTheTargetsOwnAttributes)
{
    TestDetail src, dst;
    buildStrip(src);
    float one = 1, seven = 7;
    src.addAttribute("a", 4, GB_ATTRIB_FLOAT, &one, GEO_PRIMITIVE_DICT);
    dst.addAttribute("b", 4, GB_ATTRIB_FLOAT, &seven, GEO_PRIMITIVE_DICT);
    GB_PrimitiveGroup *g = src.primitiveGroups().newGroup("g");
    g->add(src.primitive(1));
    dst.merge(src, g, 1, 0);
    ASSERT_EQ(dst.numPrimitives(), 1u);
    int a = dst.findAttribute("a", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    int b = dst.findAttribute("b", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    EXPECT_EQ(*dst.primitive(0)->getData().floatAt(a), 1.0f);
    EXPECT_EQ(*dst.primitive(0)->getData().floatAt(b), 7.0f);
    EXPECT_TRUE(dst.primitiveGroups().find("g")->contains(dst.primitive(0)));
}

// Two details captured by different region sets: merging maps the source's
// region numbers onto the target's table and appends the missing regions.
TEST(GEO_DetailTest, MergingDetailValuesAddsOnlyWhatIsMissing)
{
    TestDetail dst, src;
    float one = 1, two = 2, three = 3;
    int f = dst.addAttribute("f", 4, GB_ATTRIB_FLOAT, &one, GEO_DETAIL_DICT);
    src.addAttribute("f", 4, GB_ATTRIB_FLOAT, &two, GEO_DETAIL_DICT);
    int g = src.addAttribute("g", 4, GB_ATTRIB_FLOAT, &three, GEO_DETAIL_DICT);
    *src.attribs().getData().floatAt(g) = 7;
    // Index attributes take the source's strings after their own.
    dst.addIndexAttribute("names", "x", GEO_DETAIL_DICT);
    src.addIndexAttribute("names", "y", GEO_DETAIL_DICT);
    src.attribs().find("names", 4, GB_ATTRIB_INDEX)->appendIndexString("z");
    src.addIndexAttribute("tags", "t", GEO_DETAIL_DICT);
    dst.addPoint(0, 0, 0);
    src.addPoint(1, 0, 0);
    dst.merge(src);
    EXPECT_EQ(*dst.attribs().getData().floatAt(f), 1.0f);
    int mg = dst.findAttribute("g", 4, GB_ATTRIB_FLOAT, GEO_DETAIL_DICT);
    ASSERT_GE(mg, 0);
    EXPECT_EQ(*dst.attribs().getData().floatAt(mg), 7.0f);
    const GB_Attribute *names = dst.attribs().find("names", 4, GB_ATTRIB_INDEX);
    const GB_Attribute *tags = dst.attribs().find("tags", 4, GB_ATTRIB_INDEX);
    ASSERT_TRUE(names && tags);
    ASSERT_EQ(names->getIndexSize(), 3);
    EXPECT_STREQ(names->getIndexString(0), "x");
    EXPECT_STREQ(names->getIndexString(1), "y");
    EXPECT_STREQ(names->getIndexString(2), "z");
    ASSERT_EQ(tags->getIndexSize(), 1);
    EXPECT_STREQ(tags->getIndexString(0), "t");
}

TEST(GEO_DetailTest, MergingCaptureDataRemapsRegions)
{
    auto make = [](TestDetail &d, std::initializer_list<const char *> regions, float region) {
        d.addPoint(0, 0, 0);
        d.addPoint(0, 0, 0);
        d.addPointCaptureAttribute(8);
        for (unsigned i = 0; i < 2; i++) {
            float *c = d.point(i)->getData().floatAt(d.findPointCaptureAttribute());
            c[0] = region;
            c[1] = 1.0f;
        }
        d.addCapturePathAttribute();
        GB_Attribute *path = d.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
        for (const char *r : regions)
            path->appendIndexString(r);
        d.addCaptureDataAttribute(int(regions.size()));
    };
    TestDetail dst, src;
    make(dst, {"/obj/a", "/obj/b"}, 1);
    make(src, {"/obj/c", "/obj/a"}, 0);
    // A third target point in region 1, which the merge must not touch. The
    // regions are renumbered from the first copied point on (this detail's
    // point count before the copy, 3); counting from the source's point
    // count (2) would renumber this target point, which is not a copy, and
    // corrupt its capture.
    dst.appendPoint()->getData().floatAt(dst.findPointCaptureAttribute())[0] = 1;
    // Mark the source's region 0 data so that its copy can be recognised.
    float *data = src.attribs().getData().floatAt(src.findCaptureDataAttribute());
    data[3] = 42;
    dst.merge(src);
    ASSERT_EQ(dst.numPoints(), 5u);
    GB_Attribute *path = dst.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    ASSERT_EQ(path->getIndexSize(), 3);
    EXPECT_STREQ(path->getIndexString(2), "/obj/c");
    // The target's own points keep their regions; the copies are renumbered.
    int capt = dst.findPointCaptureAttribute();
    for (unsigned i = 0; i < 5; i++)
        EXPECT_EQ(dst.point(i)->getData().floatAt(capt)[0], i < 3 ? 1.0f : 2.0f) << i;
    const float *merged = dst.attribs().getData().floatAt(dst.findCaptureDataAttribute());
    EXPECT_EQ(merged[2 * 20 + 3], 42.0f);
    EXPECT_EQ(merged[2 * 20 + 0], 1.0f);
    EXPECT_EQ(merged[3], 0.0f);
}

TEST(GEO_DetailTest, MergedCaptureRegionsAppendTheirDataToTheEndOfTheRegionData)
{
    // A target whose region data is shorter than its region list (as a
    // file may hold): the new region's data goes to the end of the region
    // data, and the detail attribute behind it keeps its values.
    TestDetail dst, src;
    dst.addCapturePathAttribute();
    GB_Attribute *path = dst.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    for (const char *r : {"/obj/a", "/obj/b", "/obj/d"})
        path->appendIndexString(r);
    dst.addCaptureDataAttribute(1);
    const float sevens[80] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                              7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                              7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                              7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    dst.addAttribute("after", int(sizeof(sevens)), GB_ATTRIB_FLOAT, sevens, 3);
    src.addCapturePathAttribute();
    src.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX)->appendIndexString("/obj/c");
    src.addCaptureDataAttribute(1);
    src.attribs().getData().floatAt(src.findCaptureDataAttribute())[3] = 42;
    dst.mergeCaptureAttributes(src, 0);
    int size = 0;
    int data = dst.attribs().getOffset("pCaptData", GB_ATTRIB_FLOAT, &size);
    ASSERT_EQ(size, 160);
    const float *merged = dst.attribs().getData().floatAt(data);
    EXPECT_EQ(merged[20 + 3], 42.0f);
    EXPECT_EQ(merged[20 + 0], 1.0f);
    int after = dst.attribs().getOffset("after", GB_ATTRIB_FLOAT, nullptr);
    ASSERT_GE(after, 0);
    const float *kept = dst.attribs().getData().floatAt(after);
    for (int i = 0; i < 80; i++)
        ASSERT_EQ(kept[i], 7.0f) << i;
}

TEST(GEO_DetailTest, EdgesReadThemselves)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    d.addPoint(1, 0, 0);
    GEO_Edge e;
    std::istringstream t("[1,0]");
    EXPECT_EQ(e.load(t, d, 0), 0);
    EXPECT_EQ(e.p0(), d.point(1));
    EXPECT_EQ(e.p1(), d.point(0));
    EXPECT_TRUE(e == GEO_Edge(d.point(0), d.point(1)));
    // -1 names no point; so does 7, past the two points: an edge read from a
    // file must not reach past the point list.
    std::istringstream b(std::string("\xFF\xFF\xFF\xFF\0\0\0\7", 8));
    EXPECT_EQ(e.load(b, d, 1), 0);
    EXPECT_EQ(e.p0(), nullptr);
    EXPECT_EQ(e.p1(), nullptr);
    std::istringstream cut("[1,");
    EXPECT_EQ(e.load(cut, d, 0), -1);
}

TEST(GEO_DetailTest, MirroringTransformsFlipNormals)
{
    TestDetail d;
    d.addPoint(1, 2, 3);
    int n = d.addNormalAttribute(GEO_POINT_DICT);
    float *nv = d.point(0)->getData().floatAt(n);
    nv[0] = 1;
    nv[1] = 0;
    nv[2] = 0;
    int internal = d.addAttribute("internalN", 12, GB_ATTRIB_INTERNAL, nullptr, GEO_POINT_DICT);
    EXPECT_GE(internal, 0);
    UT_Matrix4 mirror;
    mirror.identity();
    mirror(0, 0) = -1;
    mirror(3, 1) = 10;
    d.transform(mirror, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), -1);
    EXPECT_EQ(d.point(0)->getPos().x(), -1.0f);
    EXPECT_EQ(d.point(0)->getPos().y(), 12.0f);
    n = d.findNormalAttribute(GEO_POINT_DICT);
    nv = d.point(0)->getData().floatAt(n);
    // The inverse transpose maps (1, 0, 0) to (-1, 0, 0); flipping on the
    // mirror turns it back.
    EXPECT_EQ(nv[0], 1.0f);
    d.transform(mirror, nullptr, nullptr, 0, 0, 0);
    nv = d.point(0)->getData().floatAt(n);
    EXPECT_EQ(nv[0], -1.0f);
    // A uniform scale with keepLength leaves the normal's length alone.
    UT_Matrix4 scale;
    scale.identity();
    scale(0, 0) = scale(1, 1) = scale(2, 2) = 3;
    d.transformPoints(scale, nullptr, 0, 0, 1, 0);
    nv = d.point(0)->getData().floatAt(n);
    EXPECT_FLOAT_EQ(nv[0], -1.0f);
}

// A general (sheared, unevenly scaled) matrix, plain and mirrored in x:
// positions go as p A + t, normals by the inverse transpose of A (negated
// on a mirror with flipOnMirror), rescaled to their old length with
// keepLength. Reference: numpy, n @ inv(A).T for row vectors.
TEST(GEO_DetailTest, GeneralTransformsCarryNormalsByTheInverseTranspose)
{
    const float a[3][3] = {{2, 0.5f, 0}, {0, 1, 0.3f}, {0.2f, 0, 3}};
    struct Case {
        const char *what;
        float mirror; // factor of row 0
        int flip, keep;
        float pos[3], n[3];
    } cases[] = {
        {"shear", 1, 0, 0, {3.6f, 4.5f, 12.6f}, {0.31840796f, -0.07363184f, 0.24543947f}},
        {"shear, flip (no mirror)", 1, 1, 0, {3.6f, 4.5f, 12.6f},
         {0.31840796f, -0.07363184f, 0.24543947f}},
        {"shear, keep length", 1, 0, 1, {3.6f, 4.5f, 12.6f},
         {0.77905142f, -0.18015564f, 0.6005188f}},
        {"mirror", -1, 0, 0, {-0.4f, 3.5f, 12.6f}, {-0.27860697f, -0.08557214f, 0.28524046f}},
        {"mirror, flip", -1, 1, 0, {-0.4f, 3.5f, 12.6f},
         {0.27860697f, 0.08557214f, -0.28524046f}},
        {"mirror, flip, keep length", -1, 1, 1, {-0.4f, 3.5f, 12.6f},
         {0.68318337f, 0.20983489f, -0.69944964f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        d.addPoint(1, 2, 3);
        const int off = d.addNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        float *nv = d.point(0)->getData().floatAt(off);
        nv[0] = 0.6f;
        nv[1] = 0;
        nv[2] = 0.8f;
        UT_Matrix4 m;
        m.identity();
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                m(r, k) = a[r][k] * (r == 0 ? c.mirror : 1.0f);
        m(3, 0) = 1;
        m(3, 1) = 2;
        m(3, 2) = 3;
        d.transform(m, nullptr, nullptr, 0, c.keep, c.flip);
        const UT_Vector4 &p = d.point(0)->getPos();
        EXPECT_NEAR(p.x(), c.pos[0], 1e-5);
        EXPECT_NEAR(p.y(), c.pos[1], 1e-5);
        EXPECT_NEAR(p.z(), c.pos[2], 1e-5);
        EXPECT_EQ(p.w(), 1.0f);
        nv = d.point(0)->getData().floatAt(d.findNormalAttribute(GEO_POINT_DICT));
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(nv[k], c.n[k], 1e-5) << k;
    }
}

// -- Attribute dictionaries of the detail ----------------------------------

TEST(GEO_DetailTest, PointCaptureStaysLast)
{
    TestDetail d;
    buildStrip(d);
    int capt = d.addPointCaptureAttribute(8);
    EXPECT_EQ(capt, 0);
    float *c = d.point(2)->getData().floatAt(0);
    c[0] = 3;
    c[1] = 0.5f;
    int cd = d.addDiffuseAttribute(GEO_POINT_DICT);
    EXPECT_EQ(cd, 0);
    EXPECT_EQ(d.findPointCaptureAttribute(), 12);
    EXPECT_EQ(d.point(2)->getData().floatAt(12)[0], 3.0f);
    EXPECT_EQ(d.point(2)->getData().floatAt(12)[1], 0.5f);
    EXPECT_EQ(d.point(2)->getData().floatAt(0)[0], 1.0f);
    EXPECT_EQ(d.growPointCaptureAttribute(8), 12);
    EXPECT_EQ(d.point(2)->getData().floatAt(12)[2], -1.0f);

    // Region data: every region an identity matrix and four ones, also
    // the regions grown on; growing needs the attribute.
    EXPECT_EQ(d.growCaptureDataAttribute(1), -1);
    ASSERT_GE(d.addCaptureDataAttribute(1), 0);
    int data = d.growCaptureDataAttribute(2);
    ASSERT_GE(data, 0);
    int size = 0;
    d.attribs().getOffset("pCaptData", GB_ATTRIB_FLOAT, &size);
    ASSERT_EQ(size, 3 * 80);
    const float *r = d.attribs().getData().floatAt(data);
    for (int region = 0; region < 3; region++)
        for (int i = 0; i < 20; i++) {
            SCOPED_TRACE(::testing::Message() << region << " " << i);
            EXPECT_EQ(r[region * 20 + i], i >= 16 || i % 5 == 0 ? 1.0f : 0.0f);
        }
}

TEST(GEO_DetailTest, CaptureAttributesRefuseGrowthThatIsNegativeOrPastTheBudget)
{
    TestDetail d;
    buildStrip(d);
    ASSERT_EQ(d.addPointCaptureAttribute(8), 0);
    ASSERT_GE(d.addCaptureDataAttribute(1), 0);
    struct Case {
        const char *what;
        std::function<int()> grow;
    } cases[] = {
        {"points by -8 bytes", [&] { return d.growPointCaptureAttribute(-8); }},
        {"points past the budget",
         [&] { return d.growPointCaptureAttribute(GB_AttributeDict::theMaxDataSize); }},
        {"regions whose bytes overflow", [&] { return d.growCaptureDataAttribute(1 << 25); }},
        {"regions past the budget", [&] { return d.growCaptureDataAttribute(1 << 14); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.grow(), -1);
        int size = 0;
        d.pointAttribs().getOffset("pCapt", GB_ATTRIB_FLOAT, &size);
        EXPECT_EQ(size, 8);
        EXPECT_EQ(d.pointAttribs().getDataSize(), 8);
        d.attribs().getOffset("pCaptData", GB_ATTRIB_FLOAT, &size);
        EXPECT_EQ(size, 80);
        EXPECT_EQ(d.attribs().getDataSize(), 80);
    }
}

TEST(GEO_DetailTest, AttributesMoveBetweenPointsAndVertices)
{
    TestDetail d;
    buildStrip(d);
    int pn = d.addNormalAttribute(GEO_POINT_DICT);
    for (unsigned i = 0; i < d.numPoints(); i++)
        d.point(i)->getData().floatAt(pn)[1] = float(i);
    int vn = d.addNormalAttribute(GEO_VERTEX_DICT);
    EXPECT_EQ(d.findNormalAttribute(GEO_POINT_DICT), -1);
    const GEO_Vertex &v = d.primitive(1)->getVertex(2);
    EXPECT_EQ(v.getData().floatAt(vn)[1], 6.0f);
    d.addNormalAttribute(GEO_POINT_DICT);
    EXPECT_EQ(d.findNormalAttribute(GEO_VERTEX_DICT), -1);
    EXPECT_GE(d.findNormalAttribute(GEO_POINT_DICT), 0);
}

// Moving a vertex attribute onto the points visits the primitives from the
// last to the first, each one's vertices in order: a shared point keeps the
// value of the vertex visited last.
TEST(GEO_DetailTest, MovingToPointsKeepsTheLastVisitedVertexValue)
{
    TestDetail d;
    buildStrip(d);
    int vn = d.addNormalAttribute(GEO_VERTEX_DICT);
    for (unsigned p = 0; p < d.numPrimitives(); p++)
        for (int k = 0; k < 4; k++)
            const_cast<GEO_Vertex &>(d.primitive(p)->getVertex(k)).getData().floatAt(vn)[0] =
                float(10 * p + k);
    int pn = d.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(pn, 0);
    EXPECT_EQ(d.findNormalAttribute(GEO_VERTEX_DICT), -1);
    // Point: the (primitive, vertex) that is visited last among its users.
    const struct {
        int point;
        float want;
    } cases[] = {{0, 0}, {1, 1}, {2, 11}, {3, 21}, {4, 3}, {5, 2}, {6, 12}, {7, 22}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point);
        EXPECT_EQ(d.point(unsigned(c.point))->getData().floatAt(pn)[0], c.want);
    }
}

TEST(GEO_DetailTest, StandardAndTextureAttributes)
{
    TestDetail d;
    d.addPoint(0, 0, 0);
    int uv = d.findTextureAttribute(GEO_POINT_DICT, 0);
    EXPECT_EQ(uv, -1);
    int base = d.addTextureAttribute(GEO_POINT_DICT, 2);
    EXPECT_EQ(base, 24);
    int layers = 0;
    EXPECT_EQ(d.findTextureAttribute(GEO_POINT_DICT, 3, &layers), -1);
    EXPECT_EQ(layers, 3);
    int n;
    EXPECT_EQ(GEO_Detail::standardAttributeFromName("alpha", &n), 0);
    EXPECT_EQ(GEO_Detail::standardAttributeFromName("Alpha", &n), 1);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(d.findStandardAttribute(GEO_POINT_DICT, 6), -1);
    EXPECT_EQ(d.addStandardAttribute(GEO_POINT_DICT, 6), -1);
    int lod = d.addLodAttribute(GEO_PRIMITIVE_DICT);
    EXPECT_EQ(lod, 0);
    // Merging a dictionary whose "uv" has more layers grows this one's.
    TestDetail a, b;
    a.addPoint(0, 0, 0);
    b.addPoint(0, 0, 0);
    a.addTextureAttribute(GEO_POINT_DICT, 0);
    b.addTextureAttribute(GEO_POINT_DICT, 1);
    a.mergeDictionaries(b);
    EXPECT_EQ(a.findTextureAttribute(GEO_POINT_DICT, 1, &layers), 12);
    EXPECT_EQ(layers, 2);
}

// Layers added to a "uv" that a file gave a default other than zeros start
// at zero, in every element and in the default that later elements take;
// the layers already there keep their values.
TEST(GEO_DetailTest, GrownTextureLayersStartAtZero)
{
    const float def[3] = {0.5f, 0.25f, 1};
    struct Case {
        const char *what;
        int attribClass;
    } cases[] = {{"points", GEO_POINT_DICT},
                 {"primitives", GEO_PRIMITIVE_DICT},
                 {"detail", GEO_DETAIL_DICT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        buildStrip(d);
        int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, c.attribClass);
        ASSERT_EQ(uv, 0);
        std::vector<GB_AttributeData *> blocks;
        if (c.attribClass == GEO_POINT_DICT)
            for (unsigned i = 0; i < d.numPoints(); i++)
                blocks.push_back(&d.point(i)->getData());
        else if (c.attribClass == GEO_PRIMITIVE_DICT)
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                blocks.push_back(&d.primitive(i)->getData());
        else
            blocks.push_back(&d.attribs().getData());
        blocks[0]->floatAt(0)[0] = 7;
        ASSERT_EQ(d.addTextureAttribute(c.attribClass, 2), 24);
        const GB_AttributeDict *dict =
            c.attribClass == GEO_POINT_DICT       ? &d.pointAttribs()
            : c.attribClass == GEO_PRIMITIVE_DICT ? static_cast<const GB_AttributeDict *>(&d.primitiveAttribs())
                                                  : &d.attribs();
        const GB_Attribute *a = dict->find("uv", 36, GB_ATTRIB_FLOAT);
        ASSERT_TRUE(a);
        const float *grownDef = static_cast<const float *>(a->getDefault());
        for (int k = 0; k < 9; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(grownDef[k], k < 3 ? def[k] : 0.0f);
            for (size_t b = 0; b < blocks.size(); b++)
                EXPECT_EQ(blocks[b]->floatAt(0)[k],
                          k >= 3 ? 0.0f : (b == 0 && k == 0 ? 7.0f : def[k]));
        }
    }
}

// Merging a "uv" of more layers grows this one's: its points' new layer is
// zero, also when its first layer's default is not.
TEST(GEO_DetailTest, MergedTextureLayersStartAtZero)
{
    const float def[3] = {0.5f, 0.25f, 1};
    TestDetail a, b;
    a.addPoint(0, 0, 0);
    b.addPoint(0, 0, 0);
    ASSERT_EQ(a.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT), 0);
    b.addTextureAttribute(GEO_POINT_DICT, 1);
    a.mergeDictionaries(b);
    int layers = 0;
    ASSERT_EQ(a.findTextureAttribute(GEO_POINT_DICT, 1, &layers), 12);
    EXPECT_EQ(layers, 2);
    const float *uv = a.point(0)->getData().floatAt(0);
    const float *grownDef =
        static_cast<const float *>(a.pointAttribs().find("uv", 24, GB_ATTRIB_FLOAT)->getDefault());
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(uv[k], k < 3 ? def[k] : 0.0f);
        EXPECT_EQ(grownDef[k], k < 3 ? def[k] : 0.0f);
    }
}

TEST(GEO_DetailTest, IndexAttributesAreCompactedAndMerged)
{
    TestDetail d;
    buildStrip(d);
    int off = d.addIndexAttribute("mat", "A", GEO_POINT_DICT);
    GB_Attribute *a = d.pointAttribs().find("mat", 4, GB_ATTRIB_INDEX);
    a->appendIndexString("B");
    a->appendIndexString("A");
    for (unsigned i = 0; i < d.numPoints(); i++)
        *d.point(i)->getData().intAt(off) = i % 2 ? 1 : 2;
    d.pointAttribs().fixIndexAttributes();
    // The unused first "A" goes, the copies merge: two strings, each
    // point still naming its own.
    ASSERT_EQ(a->getIndexSize(), 2);
    EXPECT_STREQ(a->getIndexString(*d.point(0)->getData().intAt(off)), "A");
    EXPECT_STREQ(a->getIndexString(*d.point(1)->getData().intAt(off)), "B");
    d.pointAttribs().removeIndexString("mat", "A");
    EXPECT_EQ(*d.point(0)->getData().intAt(off), -1);
    EXPECT_STREQ(a->getIndexString(*d.point(1)->getData().intAt(off)), "B");
}

// A value the memory budget refuses is reported, not taken as "none":
// the answer is -1 with the refusal on the error stack, the table is as it
// was, and every point keeps what it held (the old value's index 0 on an
// attribute that was there, the default -1 on a new one).
TEST(GEO_DetailTest, RefusedIndexValueIsReportedAndLeavesThePoints)
{
    const std::string longValue(1 << 20, 'v');
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing attribute" : "new attribute");
        TestDetail d;
        buildStrip(d);
        if (existing) {
            ASSERT_GE(d.addIndexAttribute("mat", "A", GEO_POINT_DICT), 0);
        }
        UTgetErrorManager()->clearErrors();
        int off;
        {
            kvtest::BudgetRoom room(64 * 1024);
            off = d.addIndexAttribute("mat", longValue.c_str(), GEO_POINT_DICT);
        }
        EXPECT_EQ(off, -1);
        EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
        UTgetErrorManager()->clearErrors();
        const GB_Attribute *a = d.pointAttribs().find("mat", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getIndexSize(), existing ? 1 : 0);
        const int at = d.findIndexAttribute("mat", GEO_POINT_DICT);
        ASSERT_GE(at, 0);
        for (unsigned i = 0; i < d.numPoints(); i++)
            EXPECT_EQ(*d.point(i)->getData().intAt(at), existing ? 0 : -1);
    }
}

TEST(GEO_DetailTest, PrimitiveListIteratesByTypeMask)
{
    TestDetail d;
    buildStrip(d);
    EXPECT_EQ(d.primitives().head(GEOPRIMPOLY), d.primitive(0));
    EXPECT_EQ(d.primitives().tail(GEOPRIMPOLY), d.primitive(2));
    EXPECT_EQ(d.primitives().next(d.primitive(2), GEOPRIMPOLY), nullptr);
    EXPECT_EQ(d.primitives().next(d.primitive(0), GEOPRIMMESH), nullptr);
    EXPECT_EQ(GEOprimTypeId("poly"), GEOPRIMPOLY);
    EXPECT_EQ(GEOprimTypeId("Polygon"), 0u);
    EXPECT_EQ(GEOprimTypeId(""), 0u);
    EXPECT_EQ(GEOprimTypeName(0x3), nullptr);
    EXPECT_STREQ(GEOprimTypeName(0x400000), "MetaLine");
    float uu, vv;
    d.primitive(0)->GEO_Primitive::realToUnitPair(-0.5f, 1.5f, uu, vv);
    EXPECT_EQ(uu, 0.0f);
    EXPECT_EQ(vv, 1.0f);
}

} // namespace

namespace {

// The type table as geometry files store it: binary files name a type by
// its bit, text files by its name in any case. Every name gives its bit and
// every bit its name; masks of several bits and unknown words give nothing.
TEST(GEO_DetailTest, PrimitiveTypeTableIsTheStoredOne)
{
    const struct {
        const char *name;
        unsigned id;
    } table[] = {
        {"Poly", 0x1},           {"NURBCurve", 0x2},     {"BezierCurve", 0x4},
        {"Mesh", 0x10},          {"NURBMesh", 0x20},     {"BezierMesh", 0x40},
        {"Circle", 0x1000},      {"Sphere", 0x2000},     {"Tube", 0x4000},
        {"Part", 0x8000},        {"MetaBall", 0x100000}, {"MetaSQuad", 0x200000},
        {"MetaLine", 0x400000},  {"MetaBezier", 0x800000},
        {"MetaTriangle", 0x1000000}, {"TriFan", 0x10000000},
        {"TriStrip", 0x20000000},
    };
    TestDetail d;
    for (const auto &t : table) {
        SCOPED_TRACE(t.name);
        std::string lower = t.name, upper = t.name;
        for (char &c : lower)
            c = char(std::tolower((unsigned char)c));
        for (char &c : upper)
            c = char(std::toupper((unsigned char)c));
        EXPECT_EQ(d.getPrimitiveTypeId(t.name), t.id);
        EXPECT_EQ(d.getPrimitiveTypeId(lower.c_str()), t.id);
        EXPECT_EQ(d.getPrimitiveTypeId(upper.c_str()), t.id);
        EXPECT_STREQ(d.getPrimitiveTypeName(t.id), t.name);
        EXPECT_EQ(d.getPrimitiveTypeId((std::string(t.name) + "s").c_str()), 0u);
    }
    EXPECT_EQ(GEOPRIMCURVES, 0x2u | 0x4u);
    EXPECT_EQ(GEOPRIMSPLINESURFS, 0x20u | 0x40u);
    for (unsigned id : {0x0u, 0x3u, 0x8u, 0x2000000u, 0x40000000u, 0x80000000u})
        EXPECT_EQ(d.getPrimitiveTypeName(id), nullptr) << id;
    for (const char *name : {"", "Polygon", "Nurb", "Meta", "X"})
        EXPECT_EQ(d.getPrimitiveTypeId(name), 0u) << name;
}

// Stashed primitives are taken back by their one-bit type identifier only:
// a number that is no identifier, a type not in the stash and a type that
// is there, from a stash whose primitives were not visited when stashed.
TEST(GEO_DetailTest, StashedPrimitivesAreTakenByTypeOnly)
{
    TestDetail d;
    for (int i = 0; i < 4; i++)
        d.addPoint(float(i), 0, 0);
    GEO_PrimPoly *first = d.addPoly({0, 1, 2});
    d.addPoly({1, 2, 3});
    ASSERT_EQ(d.transformCount(), 0);
    d.stashAll();
    struct Case {
        const char *what;
        unsigned typeId;
        bool found;
    } cases[] = {
        {"no identifier", GEOPRIMPOLY | GEOPRIMMESH, false},
        {"zero", 0u, false},
        {"a type not stashed", GEOPRIMMESH, false},
        {"the stashed type", GEOPRIMPOLY, true},
        {"the stashed type again", GEOPRIMPOLY, true},
        {"the stash emptied", GEOPRIMPOLY, false},
    };
    unsigned left = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GEO_Primitive *p = d.takeStashedPrimitive(c.typeId);
        EXPECT_EQ(p != nullptr, c.found);
        if (p) {
            EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
            // The first primitive of the list comes back first.
            if (left == 2) {
                EXPECT_EQ(p, first);
            }
            d.insertPrimitive(p, nullptr, nullptr, 0);
            left--;
        }
        EXPECT_EQ(d.stashedPrimitives().count(), left);
    }
}

// A stash of two types asked for in the other order of types: each type
// comes back in the order it was made, polygons taken from the end of the
// stash by the bulk maker still find the slots the meshes left, and a stash
// destroyed with such slots in it deletes what is left once.
TEST(GEO_DetailTest, StashesOfSeveralTypesAreTakenInAnyOrder)
{
    TestDetail d;
    std::vector<GEO_Primitive *> polys, meshes;
    for (int i = 0; i < 3; i++)
        polys.push_back(d.appendPrimitive(GEOPRIMPOLY));
    for (int i = 0; i < 3; i++)
        meshes.push_back(d.appendPrimitive(GEOPRIMMESH));
    d.stashAll();
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.appendPrimitive(GEOPRIMMESH), meshes[size_t(i)]);
    }
    GEO_Face *faces[3] = {};
    ASSERT_EQ(d.appendPolygons(3, 0, 1, faces), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(faces[i], polys[size_t(i)]);
    }
    // Only the last mesh is left, with no empty slot after it.
    ASSERT_EQ(d.stashedPrimitives().count(), 1u);
    EXPECT_EQ(d.stashedPrimitives()[0], meshes[2]);
    EXPECT_EQ(d.appendPrimitive(GEOPRIMMESH), meshes[2]);
    EXPECT_EQ(d.takeStashedPrimitive(GEOPRIMPOLY), nullptr);
    EXPECT_EQ(d.made, 6);

    // The list now runs m0 m1 p0 p1 p2 m2: the first polygon lies below
    // the first mesh in the stash and leaves an empty slot.
    d.stashAll();
    EXPECT_EQ(d.appendPrimitive(GEOPRIMPOLY), polys[0]);
    EXPECT_EQ(d.stashedPrimitives().count(), 6u);
    d.destroyStashed();
    EXPECT_EQ(d.stashedPrimitives().count(), 0u);
    EXPECT_EQ(d.numPrimitives(), 1u);
}

} // namespace

TEST(GEO_DetailTest, DeletingAProfileEntryDeletesOnlyTheProfile)
{
    // Two surfaces with two trim triangles each; the group names the whole
    // first surface, one profile of it, and the second profile of the
    // second surface.
    TestDetail d;
    GEO_PrimNURBMesh *s[2];
    for (int k = 0; k < 2; k++) {
        s[k] = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
        s[k]->setSize(2, 2);
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 2; c++)
                (*s[k])(r, c).setPt(d.addPoint(float(c), float(r), float(k)));
        s[k]->setUBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
        s[k]->setVBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
        for (int t = 0; t < 2; t++)
            GD_PrimPoly::build(s[k]->profiles(1), 3, 1, 1);
    }
    GB_Primitive *keep = s[1]->profiles(0)->basePrimitive(0);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(s[0]);
    g->addEntry(s[0], s[0]->subElement(0));
    g->addEntry(s[1], s[1]->subElement(1));
    d.deletePrimitives(*g, 0);
    ASSERT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.primitive(0), s[1]);
    const GEO_Profiles *p = s[1]->getProfiles();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->numPrimitives(), 1u);
    EXPECT_EQ(p->basePrimitive(0), keep);
}

// A bilinear NURB surface of 2 x 2 points over u in [0, uEnd] and v in
// [0, 1].
GEO_PrimNURBMesh *bilinearSurface(TestDetail &d, float uEnd)
{
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(2, 2);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            (*s)(r, c).setPt(d.addPoint(float(c), float(r), 0));
    s->setUBasis(new GB_NURBBasis(std::vector<float>{0, 0, uEnd, uEnd}.data(), 4, 2));
    s->setVBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
    return s;
}

TEST(GEO_DetailTest, IsoProfilesSpanTheOtherDirectionInsideTheDomain)
{
    // A bilinear surface over u in [0, 2] and v in [0, 1]. The profiles are
    // the surface's straight trim lines: weight 1 on both points, the ends
    // overshooting the other direction's domain by the margin.
    TestDetail d;
    GEO_PrimNURBMesh *s = bilinearSurface(d, 2);
    struct Case {
        bool alongU;
        float value, margin;
        int result;
        float a[2], b[2]; // the profile's ends (u, v), when one is made
    };
    const Case cases[] = {
        {true, 1.5f, 0, 0, {1.5f, 0}, {1.5f, 1}},
        {true, 2.0f, 0, 0, {2, 0}, {2, 1}},
        {false, 0.25f, 0, 0, {0, 0.25f}, {2, 0.25f}},
        {true, 1.0f, 0.5f, 0, {1, -0.5f}, {1, 1.5f}},
        {false, 0.5f, 0.25f, 0, {-0.25f, 0.5f}, {2.25f, 0.5f}},
        {true, 2.5f, 0, -1, {}, {}},
        {false, -0.1f, 0, -1, {}, {}},
        {false, std::nanf(""), 0, -1, {}, {}},
        {true, 1.0f, std::nanf(""), -1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.alongU ? "u " : "v ") + std::to_string(c.value) + " margin " +
                     std::to_string(c.margin));
        const unsigned before = s->profiles(1)->numProfilePoints();
        const int got = c.alongU ? s->addUIsoProfile(c.value, c.margin)
                                 : s->addVIsoProfile(c.value, c.margin);
        EXPECT_EQ(got, c.result);
        const GEO_Profiles *p = s->getProfiles();
        if (c.result < 0) {
            EXPECT_EQ(p->numProfilePoints(), before);
            continue;
        }
        ASSERT_EQ(p->numProfilePoints(), before + 2);
        const UT_Vector3 a = p->getProfilePoint(before), b = p->getProfilePoint(before + 1);
        EXPECT_EQ(a, UT_Vector3(c.a[0], c.a[1], 1));
        EXPECT_EQ(b, UT_Vector3(c.b[0], c.b[1], 1));
    }
}

TEST(GEO_DetailTest, MetaCacheOfADetailWithoutMetaballsIsNull)
{
    TestDetail d;
    EXPECT_EQ(d.buildMetaCache(), nullptr);
    buildStrip(d);
    EXPECT_EQ(d.buildMetaCache(), nullptr);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    EXPECT_EQ(d.buildMetaCache(g), nullptr);
}

TEST(GEO_DetailTest, WeightCheckReachesNURBSurfaces)
{
    // A NURB surface whose points were given unequal weights after it was
    // built: the check makes it rational.
    TestDetail d;
    GEO_PrimNURBMesh *s = bilinearSurface(d, 1);
    s->checkRational(1);
    ASSERT_EQ(s->isRational(), 0);
    (*s)(1, 1).getPt()->getPos().w() = 2;
    d.checkSplineWeights();
    EXPECT_EQ(s->isRational(), 1);
}

namespace {

// A NURB surface of rows x cols points on a tilted grid at height z, with
// clamped bases of order 2 in U and 3 in V (rows >= 3) and a rational
// point, in d.
GEO_PrimNURBMesh *keptSurface(TestDetail &d, unsigned rows, unsigned cols, float z)
{
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(int(rows), int(cols));
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++)
            (*s)(r, c).setPt(d.addPoint(float(c), float(r), z + 0.1f * float(r * c),
                                        r == 1 && c == 1 ? 2.0f : 1.0f));
    const std::vector<float> u = clampedKnots(int(cols), 2), v = clampedKnots(int(rows), 3);
    s->setUBasis(new GB_NURBBasis(u.data(), int(u.size()), 2));
    s->setVBasis(new GB_NURBBasis(v.data(), int(v.size()), 3));
    s->checkRational(1);
    return s;
}

} // namespace

// A deleted surface (or the ones a copy leaves over) is kept, emptied, and
// a copy of another detail takes it back: the copy holds what a copy into
// an empty detail holds (points, vertex values, bases, rational flag), and
// the detail makes no new primitive. Surfaces with trim profiles are not
// kept.
TEST(GEO_DetailTest, DeletedSurfacesAreKeptAndCopiesTakeThemBackWhole)
{
    TestDetail src;
    const float uvDef[3] = {0.25f, 0.5f, 0.75f};
    const int uv = src.addAttribute("uv", 12, GB_ATTRIB_FLOAT, uvDef, GEO_VERTEX_DICT);
    ASSERT_GE(uv, 0);
    GEO_PrimNURBMesh *a = keptSurface(src, 3, 4, 0);
    keptSurface(src, 4, 2, 5);
    for (unsigned r = 0; r < a->getNumRows(); r++)
        for (unsigned c = 0; c < a->getNumCols(); c++)
            (*a)(r, c).getData().floatAt(uv)[1] = float(10 * r + c);

    TestDetail fresh;
    fresh.copy(src);

    // Three surfaces of other sizes, two of them deleted (one through a
    // group), the third left over by the copy.
    TestDetail d;
    keptSurface(d, 5, 5, 1);
    keptSurface(d, 2, 3, 2);
    keptSurface(d, 3, 3, 3);
    d.deletePrimitive(0u, 1);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(d.primitive(0));
    d.deletePrimitives(*g, 1);
    d.destroyPrimitiveGroup(g);
    ASSERT_EQ(d.numPrimitives(), 1u);
    const int made = d.made;
    d.copy(src);
    EXPECT_EQ(d.made, made) << "the kept surfaces are taken back";
    EXPECT_EQ(describeDetail(d), describeDetail(fresh));
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        SCOPED_TRACE(i);
        const auto *got = static_cast<const GEO_PrimNURBMesh *>(d.primitive(i));
        const auto *want = static_cast<const GEO_PrimNURBMesh *>(src.primitive(i));
        EXPECT_EQ(got->getUBasis()->knots(), want->getUBasis()->knots());
        EXPECT_EQ(got->getVBasis()->knots(), want->getVBasis()->knots());
        EXPECT_EQ(got->getUOrder(), want->getUOrder());
        EXPECT_EQ(got->getVOrder(), want->getVOrder());
        EXPECT_EQ(got->isRational(), want->isRational());
    }

    // A trimmed surface is deleted, not kept.
    TestDetail t;
    GEO_PrimNURBMesh *trimmed = keptSurface(t, 2, 2, 0);
    GD_PrimPoly::build(trimmed->profiles(1), 3, 1, 1);
    t.deletePrimitive(0u, 1);
    const int before = t.made;
    t.copy(src);
    EXPECT_EQ(t.made, before + 2);
    EXPECT_EQ(describeDetail(t), describeDetail(fresh));
}
// What the primitive base gives every type: the copy carries the primitive
// values (the smaller block when the details differ), evaluation answers 0
// with a zero position and zeroes only the listed floats, the parameter cell
// is the unit square and the parametric distance is Euclidean.
TEST(GEO_DetailTest, PrimitiveBaseOperations)
{
    TestDetail d, small;
    const float zeros[2] = {0, 0}, minusOne[1] = {-1};
    d.primitiveAttribs().addAttribute("w", 8, GB_ATTRIB_FLOAT, zeros);
    small.primitiveAttribs().addAttribute("w", 4, GB_ATTRIB_FLOAT, minusOne);
    for (int i = 0; i < 3; i++) {
        d.addPoint(float(i), 0, 0);
        small.addPoint(float(i), 0, 0);
    }
    GEO_PrimPoly *p = d.addPoly({0, 1, 2});
    p->getData().floatAt(0)[0] = 3;
    p->getData().floatAt(0)[1] = 4;

    GEO_Primitive *c = p->GEO_Primitive::copy(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getTypeId(), unsigned(GEOPRIMPOLY));
    EXPECT_EQ(c->getData().floatAt(0)[0], 3.0f);
    EXPECT_EQ(c->getData().floatAt(0)[1], 4.0f);
    GEO_PrimPoly *q = small.addPoly({0, 1, 2});
    q->copyAttributes(*p);
    EXPECT_EQ(q->getData().floatAt(0)[0], 3.0f);

    UT_Vector4 pos(1, 1, 1, 1);
    EXPECT_EQ(p->GEO_Primitive::evaluate(pos, 0.3f, 0.2f, 0, 0), 0);
    EXPECT_EQ(pos, UT_Vector4(0, 0, 0, 0));
    GB_AttribOffsetList second(GB_DICT_PRIMITIVE, 2);
    second.append(4);
    pos.assign(1, 1, 1, 1);
    EXPECT_EQ(p->GEO_Primitive::evaluateWithAttributes(pos, c->getData(), second, 0.5f, 0.5f,
                                                       0, 0),
              0);
    EXPECT_EQ(pos, UT_Vector4(0, 0, 0, 0));
    EXPECT_EQ(c->getData().floatAt(0)[0], 3.0f);
    EXPECT_EQ(c->getData().floatAt(0)[1], 0.0f);
    UT_Vector3 n(1, 1, 1);
    EXPECT_EQ(p->GEO_Primitive::evaluateNormal(n, 0, 0), 0);
    EXPECT_EQ(n, UT_Vector3(0, 0, 0));

    float uMin = 5, uMax = 5, vMin = 5, vMax = 5;
    EXPECT_EQ(p->GEO_Primitive::getParameterCell(7, 7, uMin, uMax, vMin, vMax), 1);
    EXPECT_EQ(uMin, 0.0f);
    EXPECT_EQ(uMax, 1.0f);
    EXPECT_EQ(vMin, 0.0f);
    EXPECT_EQ(vMax, 1.0f);
    EXPECT_FLOAT_EQ(p->GEO_Primitive::parametricDistance(0, 0, 3, 4), 5.0f);
}

// A detail whose factory makes no primitive of the type: the base copy
// answers null and leaves the list as it was.
TEST(GEO_DetailTest, PrimitiveBaseCopyWithoutFactoryIsNull)
{
    struct RefusingDetail : TestDetail {
        bool refuse = false;
        GEO_Primitive *newPrimitive(unsigned typeId) override
        {
            return refuse ? nullptr : TestDetail::newPrimitive(typeId);
        }
    } d;
    for (int i = 0; i < 3; i++)
        d.addPoint(float(i), 0, 0);
    GEO_PrimPoly *p = d.addPoly({0, 1, 2});
    d.refuse = true;
    EXPECT_EQ(p->GEO_Primitive::copy(0), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
}

// A deleted mesh is kept with its storage and handed out again: the last
// kept one, or the one whose storage holds least (the later kept among
// equals), of the type asked only.
TEST(GEO_DetailTest, KeptPrimitivesAreHandedOutLastOrLeastRoomy)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> sizes; // meshes deleted in this order
        std::vector<GEO_ReuseFit> fits;
        std::vector<int> taken; // which deleted mesh each call hands out
    } cases[] = {
        {"last kept first", {{5, 6}, {2, 2}, {3, 4}}, {GEO_REUSE_LAST, GEO_REUSE_LAST, GEO_REUSE_LAST},
         {2, 1, 0}},
        {"least storage first",
         {{5, 6}, {2, 2}, {3, 4}},
         {GEO_REUSE_SMALLEST, GEO_REUSE_SMALLEST, GEO_REUSE_SMALLEST},
         {1, 2, 0}},
        {"mixed", {{2, 2}, {5, 6}, {3, 4}}, {GEO_REUSE_LAST, GEO_REUSE_SMALLEST}, {2, 0}},
        {"equal storage: the later kept", {{2, 3}, {3, 2}, {4, 4}}, {GEO_REUSE_SMALLEST}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        std::vector<GEO_Primitive *> meshes;
        for (const auto &s : c.sizes)
            meshes.push_back(makeGrid(d, s.first, s.second));
        // A polygon kept last is not a mesh.
        d.addPoint(0, 0, 0);
        GEO_Primitive *poly = d.addPoly({int(d.numPoints()) - 1});
        for (GEO_Primitive *m : meshes)
            d.deletePrimitive(m, 1);
        d.deletePrimitive(poly, 1);
        ASSERT_EQ(d.numPrimitives(), 0u);
        const int made = d.made;
        for (size_t i = 0; i < c.fits.size(); i++) {
            SCOPED_TRACE(i);
            GEO_Primitive *p = d.appendReusedPrimitive(GEOPRIMMESH, c.fits[i]);
            EXPECT_EQ(p, meshes[size_t(c.taken[i])]);
        }
        EXPECT_EQ(d.made, made);
        EXPECT_EQ(d.appendReusedPrimitive(GEOPRIMPOLY, GEO_REUSE_SMALLEST), poly);
    }
}

namespace {

// A clamped NURB curve of count points along a wave, in d.
GEO_PrimNURBCurve *waveCurve(TestDetail &d, int count, int order, int endInterpolation = 1)
{
    auto *c = static_cast<GEO_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    for (int i = 0; i < count; i++)
        c->GEO_Face::insertVertex(d.addPoint(float(i), float(i % 2), 0.5f * float(i)),
                                  unsigned(c->getVertexCount()));
    std::vector<float> k;
    if (endInterpolation) {
        k = clampedKnots(count, order);
    } else {
        for (int i = 0; i < count + order; i++)
            k.push_back(float(i));
    }
    c->setBasis(new GB_NURBBasis(k.data(), int(k.size()), order, short(endInterpolation)));
    c->updateRational(1);
    return c;
}

// A NURB surface of 3 rows and 5 columns, wrapped in U when asked.
GEO_PrimNURBMesh *waveSurface(TestDetail &d, bool wrapU)
{
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(3, 5);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 5; c++)
            (*s)(r, c).setPt(d.addPoint(float(c), float(r), 0.2f * float(r * c)));
    std::vector<float> u;
    if (wrapU) {
        s->GEO_Hull::wrapU();
        for (int i = 0; i < 5 + 2 * 3 - 1; i++)
            u.push_back(float(i));
    } else {
        u = clampedKnots(5, 3);
    }
    const std::vector<float> v = clampedKnots(3, 2);
    s->setUBasis(new GB_NURBBasis(u.data(), int(u.size()), 3, short(wrapU ? 0 : 1)));
    s->setVBasis(new GB_NURBBasis(v.data(), int(v.size()), 2));
    s->checkRational(1);
    return s;
}

} // namespace

// The operations of the detail and of its curves and surfaces mark their
// points in working groups of their own. A group the geometry brought under
// such a name (a file may name its groups anything) keeps its members, a
// point no operation picks, and stays; the result is the one the same
// geometry gives without that group.
TEST(GEO_DetailTest, OperationsLeaveTheGeometrysGroupsOfTheirWorkingNamesAlone)
{
    struct Case {
        const char *name;
        bool inSource; // the group is the merged detail's
        void (*build)(TestDetail &d);
        void (*run)(TestDetail &d, TestDetail &src);
    } cases[] = {
        {"__geo_translateDetail__", false, buildStrip,
         [](TestDetail &d, TestDetail &) {
             GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("moving");
             g->add(d.primitive(1));
             d.translate(UT_Vector3(0, 0, 2), g, nullptr);
         }},
        {"__geo_transformDetail__", false, buildStrip,
         [](TestDetail &d, TestDetail &) {
             GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("moving");
             g->add(d.primitive(2));
             UT_Matrix4 m;
             m.identity();
             m.translate(2, 3, 4);
             d.transform(m, g, nullptr);
         }},
        {"__geo_mergePoints__", true, buildStrip,
         [](TestDetail &d, TestDetail &src) {
             GB_PrimitiveGroup *g = src.primitiveGroups().newGroup("picked");
             g->add(src.primitive(0));
             d.merge(src, g);
         }},
        {"_geo_curve_extract_", false, [](TestDetail &d) { waveCurve(d, 6, 4); },
         [](TestDetail &d, TestDetail &) {
             auto *c = static_cast<GEO_PrimNURBCurve *>(d.primitive(0));
             EXPECT_TRUE(c->extract(0.5f, 2.0f));
         }},
        {"_clamp_", false, [](TestDetail &d) { waveCurve(d, 6, 4, 0); },
         [](TestDetail &d, TestDetail &) {
             EXPECT_EQ(static_cast<GEO_PrimNURBCurve *>(d.primitive(0))->clamp(), 0);
         }},
        {"_geo_surface_extract_", false, [](TestDetail &d) { waveSurface(d, false); },
         [](TestDetail &d, TestDetail &) {
             auto *s = static_cast<GEO_PrimNURBMesh *>(d.primitive(0));
             EXPECT_TRUE(s->extract(0.5f, 2.5f, 0.0f, 1.0f));
         }},
        {"_elevate_", false, [](TestDetail &d) { waveSurface(d, true); },
         [](TestDetail &d, TestDetail &) {
             auto *s = static_cast<GEO_PrimNURBMesh *>(d.primitive(0));
             EXPECT_EQ(s->elevateUOrder(4), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail plain, plainSrc, d, src;
        for (TestDetail *x : {&plain, &plainSrc, &d, &src}) {
            c.build(*x);
            x->addPoint(9, 9, 9);
        }
        TestDetail &owner = c.inSource ? src : d;
        GB_PointGroup *kept = owner.pointGroups().newGroup(c.name);
        GEO_Point *member = owner.point(owner.numPoints() - 1);
        kept->add(member);
        c.run(plain, plainSrc);
        c.run(d, src);
        EXPECT_EQ(owner.pointGroups().find(c.name), kept);
        if (owner.pointGroups().find(c.name) != kept)
            continue;
        EXPECT_TRUE(kept->contains(member));
        EXPECT_EQ(owner.pointGroups().entries(*kept), 1);
        // Apart from that group (which a merge carries over, empty), the
        // result is the plain one.
        for (TestDetail *x : {&d, &src})
            while (GB_PointGroup *g = x->pointGroups().find(c.name))
                x->destroyPointGroup(g);
        EXPECT_EQ(describeDetail(d), describeDetail(plain));
        EXPECT_EQ(describeDetail(src), describeDetail(plainSrc));
    }
}

namespace {

// Two points with one float each, and a triangle whose first and last
// vertices share point 0; every vertex has one float of its own.
struct VertexFixture {
    TestDetail d;
    int pv = -1, vv = -1;
    GEO_PrimPoly *tri = nullptr;
    VertexFixture()
    {
        const float zero = 0;
        pv = d.addAttribute("pv", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        vv = d.addAttribute("vv", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
        d.addPoint(1, 2, 3, 1);
        d.addPoint(5, 6, 7, 2);
        *d.point(0)->getData().floatAt(pv) = 10;
        *d.point(1)->getData().floatAt(pv) = 20;
        tri = d.addPoly({0, 1, 0});
        const float own[3] = {100, 200, 300};
        for (unsigned i = 0; i < 3; i++)
            *tri->getVertex(i).getData().floatAt(vv) = own[i];
    }
    GEO_Vertex &vtx(unsigned i) { return tri->getVertex(i); }
    float vval(unsigned i) { return *vtx(i).getData().floatAt(vv); }
    float pval(unsigned i) { return *d.point(i)->getData().floatAt(pv); }
};

} // namespace

// Copying and blending vertices, with the answers worked by hand from the
// rules: a shallow copy moves the point reference; a deep one copies the
// source point's position (all four components) and values into the
// destination's point, except when both vertices name the same point; the
// vertex values are copied in every case. A blend by w gives
// w x dst + (1 - w) x src for the listed vertex floats, and for the point's
// position and listed point floats only when the points differ.
TEST(GEO_DetailTest, VerticesCopyAndBlendTheirPointsAndValues)
{
    struct Case {
        const char *what;
        bool blend;
        unsigned dst, src;
        int shallow;
        unsigned dstPoint;     // point dst's vertex names afterwards
        UT_Vector4 p0;         // point 0 afterwards
        float pv0, vdst;       // point 0's float, dst vertex's float
    };
    const Case cases[] = {
        {"shallow copy", false, 0, 1, 1, 1, UT_Vector4(1, 2, 3, 1), 10, 200},
        {"deep copy", false, 0, 1, 0, 0, UT_Vector4(5, 6, 7, 2), 20, 200},
        {"deep copy, same point", false, 2, 0, 0, 0, UT_Vector4(1, 2, 3, 1), 10, 100},
        {"copy onto itself", false, 0, 0, 0, 0, UT_Vector4(1, 2, 3, 1), 10, 100},
        // 0.25 x (1, 2, 3, 1) + 0.75 x (5, 6, 7, 2); 0.25 x 10 + 0.75 x 20;
        // 0.25 x 100 + 0.75 x 200.
        {"blend", true, 0, 1, 0, 0, UT_Vector4(4, 5, 6, 1.75f), 17.5f, 175},
        // 0.25 x 300 + 0.75 x 100; the shared point stays.
        {"blend, same point", true, 2, 0, 0, 0, UT_Vector4(1, 2, 3, 1), 10, 150},
        {"blend with itself", true, 1, 1, 0, 1, UT_Vector4(1, 2, 3, 1), 10, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VertexFixture f;
        if (c.blend) {
            GB_AttribOffsetList pts(GB_DICT_POINT, 0), vtxs(GB_DICT_VERTEX, 0);
            pts.append(f.pv);
            vtxs.append(f.vv);
            f.d.lerpVertex(&f.vtx(c.dst), &f.vtx(c.src), 0.25f, &pts, &vtxs);
        } else {
            f.d.copyVertex(&f.vtx(c.dst), &f.vtx(c.src), c.shallow);
        }
        EXPECT_EQ(f.vtx(c.dst).getPt(), f.d.point(c.dstPoint));
        const UT_Vector4 &p = f.d.point(0)->getPos();
        for (int i = 0; i < 4; i++)
            EXPECT_FLOAT_EQ(p[i], c.p0[i]) << "component " << i;
        EXPECT_FLOAT_EQ(f.pval(0), c.pv0);
        EXPECT_FLOAT_EQ(f.vval(c.dst), c.vdst);
        // The source point is only read.
        EXPECT_FLOAT_EQ(f.pval(1), 20);
        EXPECT_FLOAT_EQ(f.d.point(1)->getPos().w(), 2);
    }
}

// The points' box: without a group it spans every point (a detail without
// points gives the box at the origin and 0); with a group it spans the
// members, and an empty group gives the box at the origin and 0. Worked by
// hand.
TEST(GEO_DetailTest, PointBoxesSpanThePointsOrTheGroup)
{
    TestDetail d;
    UT_BoundingBox box(9, 9, 9, 9, 9, 9);
    EXPECT_EQ(d.getPointBBox(&box), 0);
    EXPECT_EQ(box.xmin, 0.0f);
    EXPECT_EQ(box.zmax, 0.0f);
    d.addPoint(4, -1, 2);
    d.addPoint(-3, 5, 0);
    d.addPoint(1, 1, 8);
    GB_PointGroup *none = d.pointGroups().newGroup("none");
    GB_PointGroup *two = d.pointGroups().newGroup("two");
    two->add(d.point(1));
    two->add(d.point(2));
    struct Case {
        const char *what;
        const GB_PointGroup *grp;
        int answer;
        float xmin, xmax, ymin, ymax, zmin, zmax;
    };
    const Case cases[] = {
        {"all", nullptr, 1, -3, 4, -1, 5, 0, 8},
        {"group", two, 1, -3, 1, 1, 5, 0, 8},
        {"empty group", none, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        box = UT_BoundingBox(9, 9, 9, 9, 9, 9);
        EXPECT_EQ(d.getPointBBox(&box, c.grp), c.answer);
        const float got[6] = {box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax};
        const float want[6] = {c.xmin, c.xmax, c.ymin, c.ymax, c.zmin, c.zmax};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(got[i], want[i]) << "bound " << i;
    }
}
