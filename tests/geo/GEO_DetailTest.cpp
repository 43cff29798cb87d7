#include "GeoTestDetail.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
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
        {"a type the detail cannot make", edit("Run 2 Poly", "Run 2 Tube")},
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
    // Extra words after the counts of the last header line are allowed.
    EXPECT_EQ(loadBytes(d, edit("NAttrib 1", "NAttrib 1 more words")), 0);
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

TEST(GEO_DetailTest, StashedPointsAreReusedByTheReader)
{
    TestDetail d;
    ASSERT_EQ(loadBytes(d, readData("box.kvg")), 0);
    std::vector<GEO_Point *> old;
    for (unsigned i = 0; i < d.numPoints(); i++)
        old.push_back(d.point(i));
    d.stashAll();
    ASSERT_EQ(loadBytes(d, readData("box.kvg")), 0);
    EXPECT_EQ(d.point(0), old.back());
    EXPECT_EQ(d.point(7), old.front());
}

TEST(GEO_DetailTest, LoadsByNameFromTheSearchPath)
{
    TestDetail d;
    EXPECT_EQ(d.load(dataPath("box.bgeo").c_str()), 0);
    EXPECT_EQ(d.numPrimitives(), 6u);
    EXPECT_EQ(d.load("/no/such/file.kvg"), -1);
}

} // namespace
