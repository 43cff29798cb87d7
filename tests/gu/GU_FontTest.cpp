// The Type 1 reader and the text builder against fontTools (tests/gu/
// font_ref.py): the real Nimbus Sans Bold shipped as data/fonts/
// Helvetica-Bold in its three file forms, and small hand-made fonts for the
// reader's cases.
#include "gu/gen/GU_Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

std::string realFont()
{
    return kvtest::sourceDir() + "/data/fonts/Helvetica-Bold";
}

std::string refScript()
{
    return "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/gu/font_ref.py'";
}

int loadFile(GU_Font &font, const std::string &path)
{
    std::ifstream is(path, std::ios::binary);
    return font.load(is);
}

int loadBytes(GU_Font &font, const std::string &bytes)
{
    std::istringstream is(bytes);
    return font.load(is);
}

std::string hexOf(const unsigned char *p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string glyphHex(const GU_Font &f, int i)
{
    return hexOf(f.program() + f.glyph(i).offset, f.glyph(i).length);
}

// Lines of a reference file split into words.
std::vector<std::vector<std::string>> readLines(const std::string &path)
{
    std::vector<std::vector<std::string>> rows;
    std::string text;
    if (!kvtest::readFile(path, text))
        return rows;
    std::istringstream lines(text);
    std::string line, word;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        while (words >> word)
            row.push_back(word);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

class GU_FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        theScratch = new kvtest::ScratchDir;
        const std::string dir = theScratch->file("fx");
        ASSERT_EQ(kvtest::runCommand(refScript() + " fixtures '" + dir + "'"), 0);
    }
    static void TearDownTestSuite()
    {
        delete theScratch;
        theScratch = nullptr;
    }
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    static std::string fixture(const char *name) { return theScratch->file("fx") + "/" + name; }

    static kvtest::ScratchDir *theScratch;
};

kvtest::ScratchDir *GU_FontTest::theScratch = nullptr;

// One glyph or text built unscaled and unmoved.
void build(GU_Font &f, GU_Detail &gdp, const char *text, float italic = 0, float sx = 1,
           float sy = 1, float kernY = 0, int hcenter = 0, int vcenter = 0)
{
    f.buildText(&gdp, text, italic, sx, sy, 0, 0, 0, 0, kernY, hcenter, vcenter);
}

} // namespace

TEST_F(GU_FontTest, RealFontInItsThreeFormsGivesTheProgramsOfFontTools)
{
    const std::string pfb = realFont();
    const std::string pfa = theScratch->file("font.pfa");
    const std::string many = theScratch->file("many.pfb");
    ASSERT_EQ(kvtest::runCommand("t1ascii '" + pfb + "' '" + pfa + "'"), 0);
    ASSERT_EQ(kvtest::runCommand("t1binary -l 4096 '" + pfa + "' '" + many + "'"), 0);
    const std::string ref = theScratch->file("programs.txt");
    ASSERT_EQ(kvtest::runCommand(refScript() + " programs '" + pfb + "' '" + ref + "'"), 0);
    const auto rows = readLines(ref);
    ASSERT_GT(rows.size(), 2u);
    ASSERT_EQ(rows[0][0], "count");
    const int count = std::stoi(rows[0][1]);
    const int subrs = std::stoi(rows[1][1]);

    for (const std::string &path : {pfb, pfa, many}) {
        SCOPED_TRACE(path);
        GU_Font f;
        ASSERT_EQ(loadFile(f, path), GU_FONT_VALID);
        EXPECT_EQ(f.glyphCount(), count);
        EXPECT_EQ(f.subrCount(), subrs);
        EXPECT_EQ(f.fullName(), "Nimbus Sans Bold");
        EXPECT_FLOAT_EQ(f.fontMatrix()(0, 0), 0.001f);
        EXPECT_FLOAT_EQ(f.fontMatrix()(1, 1), 0.001f);
        EXPECT_EQ(f.programBufferSize(), size_t(f.programFill()) + 1);
        int mismatches = 0;
        for (size_t r = 2; r < rows.size(); r++) {
            const int i = std::stoi(rows[r][1]);
            if (i >= f.glyphCount() || glyphHex(f, i) != rows[r][3])
                mismatches++;
        }
        EXPECT_EQ(mismatches, 0);
        // The encoding names reach their glyphs.
        EXPECT_GE(f.encoding('A'), 0);
        EXPECT_EQ(f.encoding(0), -1);
    }
}

TEST_F(GU_FontTest, PrintableGlyphOutlinesEqualFontToolsTimesTheMatrix)
{
    GU_Font f;
    ASSERT_EQ(loadFile(f, realFont()), GU_FONT_VALID);
    const std::string ref = theScratch->file("outlines.txt");
    ASSERT_EQ(kvtest::runCommand(refScript() + " outlines '" + realFont() + "' '" + ref + "'"),
              0);
    // Contours per code, in the order the reference wrote them.
    struct Contour {
        bool bezier;
        bool closed;
        std::vector<float> xy;
    };
    std::map<int, std::vector<Contour>> expected;
    int code = -1;
    for (const auto &row : readLines(ref)) {
        if (row[0] == "glyph") {
            code = std::stoi(row[1]);
            expected[code];
            continue;
        }
        Contour c;
        c.bezier = row[0] == "bezier";
        c.closed = row[1] == "1";
        for (size_t i = 2; i < row.size(); i++)
            c.xy.push_back(std::stof(row[i]));
        expected[code].push_back(c);
    }
    ASSERT_EQ(expected.size(), 95u);
    for (const auto &entry : expected) {
        SCOPED_TRACE(entry.first);
        const char ch = char(entry.first);
        const std::string text = ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        GU_Detail gdp;
        build(f, gdp, text.c_str());
        ASSERT_EQ(f.status(), GU_FONT_VALID);
        ASSERT_EQ(gdp.primitives().entries(), entry.second.size());
        // The weighing before the build counts the reference's contours and
        // vertices, and the points the build made.
        const GU_FontTextCost cost = f.weighText(text.c_str());
        size_t vertices = 0;
        for (const Contour &c : entry.second)
            vertices += c.xy.size() / 2;
        EXPECT_EQ(cost.glyphs, 1);
        EXPECT_EQ(cost.primitives, int64_t(entry.second.size()));
        EXPECT_EQ(cost.vertices, int64_t(vertices));
        EXPECT_EQ(cost.points, int64_t(gdp.numPoints()));
        for (size_t p = 0; p < entry.second.size(); p++) {
            SCOPED_TRACE(p);
            const Contour &c = entry.second[p];
            auto *face = dynamic_cast<GEO_Face *>(gdp.primitive(unsigned(p)));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->getTypeId(), c.bezier ? unsigned(GEOPRIMBEZCURVE) : unsigned(GEOPRIMPOLY));
            EXPECT_EQ(face->isClosed() != 0, c.closed);
            ASSERT_EQ(size_t(face->getVertexCount()) * 2, c.xy.size());
            for (int v = 0; v < face->getVertexCount(); v++) {
                const UT_Vector4 &pos = face->getVertex(unsigned(v)).getPos();
                EXPECT_NEAR(pos.x(), c.xy[size_t(2 * v)], 1e-5) << "vertex " << v;
                EXPECT_NEAR(pos.y(), c.xy[size_t(2 * v + 1)], 1e-5) << "vertex " << v;
                EXPECT_EQ(pos.z(), 0.0f);
            }
        }
    }
}

TEST_F(GU_FontTest, ReaderCasesOfHandMadeFonts)
{
    std::map<std::string, std::string> plain;
    for (const auto &row : readLines(fixture("programs.txt")))
        plain[row[0] + row[1]] = row.back();

    struct Case {
        const char *file;
        int lenIV;
        int matrixCount;
        bool encoded;
    };
    const Case cases[] = {
        {"base", 4, 1, true},      {"hex", 4, 1, true},      {"hexbroken", 4, 1, true},
        {"binseg", 4, 1, true},    {"noenc", 4, 1, false},   {"twomatrix", 4, 2, true},
        {"twosubrs", 4, 1, true},  {"leniv0", 0, 1, true},
        // Any integer is a lenIV: -1 drops no leading byte. An encoding
        // count only has to differ from 0: a negative one enters no code.
        {"lenivneg", -1, 1, true}, {"negenc", 4, 1, false},
        // Segmented files: the enciphered segment is binary from its first
        // byte, even when that byte looks like white space or the first
        // three look like hexadecimal digits.
        {"pfbspace", 4, 1, true},  {"pfbnewline", 4, 1, true}, {"pfbhexlike", 4, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        GU_Font f;
        ASSERT_EQ(loadFile(f, fixture(c.file)), GU_FONT_VALID);
        EXPECT_EQ(f.lenIV(), c.lenIV);
        EXPECT_EQ(f.fontMatrixCount(), c.matrixCount);
        // Only the first matrix counts.
        EXPECT_FLOAT_EQ(f.fontMatrix()(0, 0), 0.001f);
        EXPECT_EQ(f.fullName(), "Test Font");
        ASSERT_EQ(f.glyphCount(), 4);
        ASSERT_EQ(f.subrCount(), 1);
        for (int g = 0; g < 4; g++)
            EXPECT_EQ(glyphHex(f, g), plain["g" + std::to_string(g)]);
        // A second /Subrs is read through without replacing the first.
        EXPECT_EQ(hexOf(f.program() + f.subr(0).offset, f.subr(0).length), plain["s0"]);
        EXPECT_EQ(f.programBufferSize(), size_t(f.programFill()) + 1);
        EXPECT_EQ(f.encoding('A'), c.encoded ? 1 : -1);
        EXPECT_EQ(f.encoding('B'), c.encoded ? 2 : -1);
    }
}

TEST_F(GU_FontTest, TextWithoutEncodingDrawsGlyphZeroAndEscapesReachIndices)
{
    GU_Font f;
    ASSERT_EQ(loadFile(f, fixture("noenc")), GU_FONT_VALID);
    GU_Detail plain;
    build(f, plain, "A");
    // Glyph 0 has no contour.
    EXPECT_EQ(plain.primitives().entries(), 0u);
    GU_Detail escaped;
    build(f, escaped, "\\1");
    ASSERT_EQ(escaped.primitives().entries(), 1u);
    // The square of A: a closed polygon without a repeated last vertex.
    auto *face = dynamic_cast<GEO_Face *>(escaped.primitive(0));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getTypeId(), unsigned(GEOPRIMPOLY));
    EXPECT_TRUE(face->isClosed());
    EXPECT_EQ(face->getVertexCount(), 4);
}

TEST_F(GU_FontTest, AccentedGlyphDrawsBaseThenAccentAtItsOffset)
{
    GU_Font f;
    ASSERT_EQ(loadFile(f, fixture("base")), GU_FONT_VALID);
    GU_Detail gdp;
    // Glyph 3 is A with B as its accent at (200, 300); then A again, after
    // the widest advance met (B's 700).
    build(f, gdp, "\\3A");
    ASSERT_EQ(f.status(), GU_FONT_VALID);
    ASSERT_EQ(gdp.primitives().entries(), 3u);
    const float firsts[3][2] = {{0.1f, 0.1f}, {0.25f, 0.3f}, {0.8f, 0.1f}};
    const int counts[3] = {4, 3, 4};
    for (unsigned p = 0; p < 3; p++) {
        SCOPED_TRACE(p);
        const GEO_Primitive *prim = gdp.primitive(p);
        EXPECT_EQ(prim->getVertexCount(), counts[p]);
        EXPECT_NEAR(prim->getVertex(0).getPos().x(), firsts[p][0], 1e-6);
        EXPECT_NEAR(prim->getVertex(0).getPos().y(), firsts[p][1], 1e-6);
    }
}

// Glyphs of the 'ops' font (tests/gu/font_ref.py), vertices worked by hand
// in glyph units from the operators' rules, times the font matrix 0.001.
// A flex makes two curves (the reference point only shifts the first
// control point) and leaves the current point on the result stack, x
// popped first; division truncates toward zero and a division by 0 pushes
// nothing; the hint-replacement call hands its values back in the order
// they were pushed.
TEST_F(GU_FontTest, FlexDivisionAndOtherSubroutineResults)
{
    GU_Font f;
    ASSERT_EQ(loadFile(f, fixture("ops")), GU_FONT_VALID);
    typedef std::vector<std::pair<float, float>> Path;
    struct Prim {
        unsigned type;
        bool closed;
        Path units;
    };
    struct Case {
        const char *text;
        std::vector<Prim> prims;
    } cases[] = {
        {"\\4",
         {{GEOPRIMBEZCURVE, false,
           {{0, 0}, {15, 10}, {20, 10}, {25, 0}, {30, -10}, {35, -10}, {40, 10},
            // The line to (40, 10) further on, as a straight cubic.
            {40, 10}, {80, 20}, {80, 20}}}}},
        {"\\5",
         {{GEOPRIMPOLY, false, {{0, 0}, {-3, 100}, {4, 120}}},
          // Subroutine 0, called by the number handed back.
          {GEOPRIMPOLY, true, {{54, 120}, {154, 320}, {254, 120}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GU_Detail gdp;
        build(f, gdp, c.text);
        EXPECT_EQ(f.status(), GU_FONT_VALID);
        ASSERT_EQ(gdp.primitives().entries(), c.prims.size());
        for (size_t p = 0; p < c.prims.size(); p++) {
            SCOPED_TRACE(p);
            auto *face = dynamic_cast<GEO_Face *>(gdp.primitive(unsigned(p)));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->getTypeId(), c.prims[p].type);
            EXPECT_EQ(face->isClosed() != 0, c.prims[p].closed);
            const Path &want = c.prims[p].units;
            ASSERT_EQ(face->getVertexCount(), int(want.size()));
            for (size_t k = 0; k < want.size(); k++) {
                SCOPED_TRACE(k);
                const UT_Vector4 &q = face->getVertex(unsigned(k)).getPos();
                EXPECT_NEAR(q.x(), want[k].first * 0.001f, 1e-6);
                EXPECT_NEAR(q.y(), want[k].second * 0.001f, 1e-6);
            }
        }
    }
}

TEST_F(GU_FontTest, LayoutOfLinesEscapesShearAndCentring)
{
    GU_Font f;
    ASSERT_EQ(loadFile(f, fixture("base")), GU_FONT_VALID);
    // The square of A spans 0.1..0.5 in x and y; its first vertex (0.1, 0.1).
    struct Case {
        const char *text;
        float italic, sy, kernY;
        int hcenter, vcenter;
        // first vertex of the first and (when any) of the second primitive
        float x0, y0, x1, y1;
        unsigned prims;
    };
    const float t30 = std::tan(30 * 0.0055555557f * float(M_PI));
    const Case cases[] = {
        // Lines lie sy * (1 + kernY) apart. The pen's origin is rounded to
        // whole glyph units rather than truncated toward zero: the line
        // step 1 / 0.001f is 999.99994 units, which truncation would make
        // 999, putting each line 0.001 short of sy * (1 + kernY) (and the
        // error growing line by line), so these spacings hold only with
        // rounding.
        {"A\\nA", 0, 1, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0.1f - 1.0f, 2},
        {"A\\nA", 0, 2, 0.5f, 0, 0, 0.1f, 0.2f, 0.1f, 0.2f - 3.0f, 2},
        // "\65" is glyph 65, out of range here: glyph 0, nothing drawn;
        // "\\" the glyph of code 92 (none: glyph 0); "\B" is B.
        {"\\65", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"\\\\", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"\\B", 0, 1, 0, 0, 0, 0.05f, 0, 0, 0, 1},
        // Italic 30 shears each line about its own baseline.
        {"A\\nA", 30, 1, 0, 0, 0, 0.1f + 0.1f * t30, 0.1f, 0.1f + 0.1f * t30, 0.1f - 1.0f, 2},
        // hcenter centres each line (on 0.3); vcenter the whole text once.
        {"A", 0, 1, 0, 1, 1, -0.2f, -0.2f, 0, 0, 1},
        {"A\\nA", 0, 1, 0, 1, 1, -0.2f, 0.5f - 0.2f, -0.2f, -0.5f - 0.2f, 2},
        {"", 0, 1, 0, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " italic " + std::to_string(c.italic));
        GU_Detail gdp;
        build(f, gdp, c.text, c.italic, 1, c.sy, c.kernY, c.hcenter, c.vcenter);
        EXPECT_EQ(f.status(), GU_FONT_VALID);
        ASSERT_EQ(gdp.primitives().entries(), c.prims);
        if (c.prims == 0)
            continue;
        const UT_Vector4 &p0 = gdp.primitive(0)->getVertex(0).getPos();
        EXPECT_NEAR(p0.x(), c.x0, 1e-5);
        EXPECT_NEAR(p0.y(), c.y0, 1e-5);
        if (c.prims > 1) {
            const UT_Vector4 &p1 = gdp.primitive(1)->getVertex(0).getPos();
            EXPECT_NEAR(p1.x(), c.x1, 1e-5);
            EXPECT_NEAR(p1.y(), c.y1, 1e-5);
        }
    }
    // The font matrix is left as it was.
    EXPECT_FLOAT_EQ(f.fontMatrix()(1, 0), 0.0f);
}

TEST_F(GU_FontTest, BadFilesAreNotValidAndSayWhy)
{
    std::string base;
    ASSERT_TRUE(kvtest::readFile(fixture("base"), base));
    const size_t eexecAt = base.find("eexec") + 6;
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cleartext only", base.substr(0, eexecAt)},
        {"cut inside the programs", base.substr(0, base.size() * 2 / 3)},
        {"not a font", "hello world"},
        {"pfb segment longer than the file", std::string("\x80\x01\xff\xff\x00\x00%!", 8)},
        {"subrs count beyond the data",
         std::string("%!\n/Subrs 2000000000 array\n")},
        {"charstrings count beyond the data",
         std::string("%!\n/CharStrings 2000000000 dict dup begin\n")},
        {"glyph length beyond the data",
         std::string("%!\n/CharStrings 1 dict dup begin /A 99999999 RD xxxx ND\n")},
        // A subroutine but a glyph dictionary that ends before its first
        // entry: no glyph program to draw.
        {"charstrings that end at once",
         std::string("%!\n/Subrs 1 array\ndup 0 5 RD xxxxx NP\n"
                     "/CharStrings 1 dict dup begin end\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Font f;
        EXPECT_EQ(loadBytes(f, c.bytes), GU_FONT_INVALID);
        EXPECT_EQ(f.glyphCount(), 0);
        EXPECT_EQ(f.program(), nullptr);
        EXPECT_GE(UTgetErrorManager()->findError("GU", 30), 0) << c.name;
        // Building with a font that is not valid builds nothing.
        GU_Detail gdp;
        build(f, gdp, "A");
        EXPECT_EQ(gdp.points().entries(), 0u);
    }
}

TEST_F(GU_FontTest, HostileGlyphProgramsStopWithAnError)
{
    std::string base;
    ASSERT_TRUE(kvtest::readFile(fixture("base"), base));
    GU_Font f;
    ASSERT_EQ(loadBytes(f, base), GU_FONT_VALID);
    // Each program is written over glyph 1 (A); its length stays, so the
    // program's end is where A's was.
    struct Case {
        const char *name;
        std::vector<unsigned char> program;
        unsigned char pad = 0x0e; // endchar
    };
    const Case cases[] = {
        {"operand underflow", {0x05}},
        {"unknown operator", {0x02}},
        {"subroutine out of range", {139 + 7, 0x0a}},
        {"return without call", {0x0b}},
        {"runs off its end", {139}, 139},
        {"flex end without points", {139, 139, 139, 139 + 3, 139, 0x0c, 0x10}},
        {"INT_MIN / -1", {0xff, 0x80, 0, 0, 0, 139 - 1, 0x0c, 0x0c, 0x0e}},
        // An accent of itself: the accent stack fills.
        {"seac of itself", {139, 139, 139, 139 + 65, 139 + 65, 0x0c, 0x06}},
    };
    const GU_FontProgram a = f.glyph(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Font g;
        ASSERT_EQ(loadBytes(g, base), GU_FONT_VALID);
        ASSERT_LE(c.program.size(), size_t(a.length));
        unsigned char *p = const_cast<unsigned char *>(g.program()) + a.offset;
        for (size_t i = 0; i < size_t(a.length); i++)
            p[i] = i < c.program.size() ? c.program[i] : c.pad;
        UTgetErrorManager()->clearErrors();
        GU_Detail gdp;
        build(g, gdp, "A");
        const bool expectValid = std::string(c.name) == "INT_MIN / -1";
        EXPECT_EQ(g.status(), expectValid ? GU_FONT_VALID : GU_FONT_INVALID);
        EXPECT_EQ(UTgetErrorManager()->findError("GU", 30) >= 0, !expectValid);
    }

    // A subroutine that calls itself twice would run 2^50 times over: the
    // operation budget of the glyph stops it.
    GU_Font g;
    ASSERT_EQ(loadBytes(g, base), GU_FONT_VALID);
    unsigned char *p = const_cast<unsigned char *>(g.program());
    const unsigned char subr[] = {139, 0x0a, 139, 0x0a, 0x0b};
    ASSERT_GE(g.subr(0).length, int(sizeof(subr)));
    std::copy(subr, subr + sizeof(subr), p + g.subr(0).offset);
    const unsigned char glyph[] = {139, 0x0a, 0x0e};
    std::copy(glyph, glyph + sizeof(glyph), p + a.offset);
    GU_Detail gdp;
    build(g, gdp, "A");
    EXPECT_EQ(g.status(), GU_FONT_INVALID);
}

// The interpreter's stacks: 50 entries, pops topmost first, and neither
// an overfull push nor a pop of more than is held changes the stack.
TEST(GU_FontStackTest, PushAndPopWithinFiftyEntries)
{
    int32_t stack[GU_FontStack::SIZE];
    int count = 0;
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(GU_FontStack::push(stack, &count, 100 + i), 0);
    EXPECT_EQ(GU_FontStack::push(stack, &count, 7), -1);
    EXPECT_EQ(count, 50);
    int32_t out[4] = {0, 0, 0, 0};
    ASSERT_EQ(GU_FontStack::pop(stack, &count, out, 3), 0);
    EXPECT_EQ(count, 47);
    EXPECT_EQ(out[0], 149);
    EXPECT_EQ(out[1], 148);
    EXPECT_EQ(out[2], 147);
    count = 2;
    EXPECT_EQ(GU_FontStack::pop(stack, &count, out, 3), -1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(GU_FontStack::pop(stack, &count, out, 2), 0);
    EXPECT_EQ(out[0], 101);
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(GU_FontStack::pop(stack, &count, out, 1), -1);
}

// An interrupt while a contour becomes a primitive stops the loop; every
// vertex not yet set keeps a point of its own at the origin (as when the
// primitive appends a point per vertex), so that no two vertices of the
// unfinished contour share a point.
TEST(GU_FontPathTest, InterruptedContourKeepsAPointPerUnsetVertex)
{
    UT_Interrupt interrupt;
    interrupt.setEnabled(1, 0);
    ASSERT_EQ(interrupt.opStart("Building Text"), 1);
    interrupt.interrupt(0);
    UT_Matrix4 m;
    m.identity();
    struct Case {
        const char *name;
        bool curve;
        unsigned vertices; // of the primitive; each has its own point
    };
    // Three lines, open: a polyline of 4 vertices, set up to vertex 0.
    // A curve and a line, open: a Bezier of 3 x 2 + 1 vertices.
    const Case cases[] = {{"lines", false, 4}, {"curve", true, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail gdp;
        GU_FontPath path;
        path.myInterrupt = &interrupt;
        path.myStartX = path.myCurX = 10;
        path.myStartY = path.myCurY = 20;
        if (c.curve)
            path.addCurve(5, 0, 5, 5, 0, 5);
        else
            path.addLine(5, 0);
        path.addLine(0, 5);
        if (!c.curve)
            path.addLine(5, 5);
        path.flush(&gdp, m);
        ASSERT_EQ(gdp.primitives().entries(), 1u);
        const GEO_Primitive *prim = gdp.primitive(0);
        ASSERT_EQ(unsigned(prim->getVertexCount()), c.vertices);
        EXPECT_EQ(gdp.points().entries(), c.vertices);
        EXPECT_FLOAT_EQ(prim->getVertex(0).getPos().x(), 10);
        EXPECT_FLOAT_EQ(prim->getVertex(0).getPos().y(), 20);
        for (unsigned v = 1; v < c.vertices; v++) {
            EXPECT_EQ(prim->getVertex(v).getPos().x(), 0) << v;
            EXPECT_EQ(prim->getVertex(v).getPos().y(), 0) << v;
            for (unsigned u = 0; u < v; u++)
                EXPECT_NE(prim->getVertex(u).getPt(), prim->getVertex(v).getPt()) << u << " " << v;
        }
    }
    interrupt.opEnd();
}

#ifdef KV_TEST_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

// FreeType's unscaled, unhinted outline of every printable code (through
// the font's own encoding) laid out as the builder lays out contours:
// polygons of the points of straight contours, cubic Bezier vertex lists
// (lines as straight cubics) of curved ones, times the font matrix.
TEST_F(GU_FontTest, PrintableGlyphOutlinesEqualFreeType)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(realFont(), bytes));
    GU_Font f;
    ASSERT_EQ(loadBytes(f, bytes), GU_FONT_VALID);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte *>(bytes.data()),
                                 FT_Long(bytes.size()), 0, &face),
              0);
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_ADOBE_STANDARD), 0);
    const UT_Matrix4 &m = f.fontMatrix();
    int checked = 0;
    for (int code = 32; code < 127; code++) {
        SCOPED_TRACE(code);
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(code), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const FT_Outline &o = face->glyph->outline;
        struct Expected {
            bool bezier;
            std::vector<float> xy;
        };
        std::vector<Expected> expected;
        int first = 0;
        for (int c = 0; c < o.n_contours; c++) {
            const int last = o.contours[c];
            std::vector<FT_Vector> pts(o.points + first, o.points + last + 1);
            std::vector<bool> on;
            bool curves = false;
            for (int i = first; i <= last; i++) {
                on.push_back((o.tags[i] & 1) != 0);
                curves |= !(o.tags[i] & 1);
            }
            first = last + 1;
            // The contour closes on its start.
            pts.push_back(pts[0]);
            on.push_back(true);
            std::vector<FT_Vector> verts = {pts[0]};
            int segments = 0;
            if (!curves) {
                // A straight contour: its points (FreeType already dropped
                // a last point on the start).
                verts.assign(pts.begin(), pts.end() - 1);
                segments = int(verts.size());
            } else {
                for (size_t i = 1; i < pts.size(); segments++) {
                    if (on[i]) {
                        verts.push_back(verts.back());
                        verts.push_back(pts[i]);
                        verts.push_back(pts[i]);
                        i++;
                    } else {
                        ASSERT_LT(i + 2, pts.size() + 1);
                        verts.push_back(pts[i]);
                        verts.push_back(pts[i + 1]);
                        verts.push_back(pts[i + 2]);
                        i += 3;
                    }
                }
                verts.pop_back();
            }
            if (segments < 2)
                continue;
            Expected e;
            e.bezier = curves;
            for (const FT_Vector &v : verts) {
                const float x = float(v.x), y = float(v.y);
                e.xy.push_back(x * m(0, 0) + y * m(1, 0) + m(3, 0));
                e.xy.push_back(x * m(0, 1) + y * m(1, 1) + m(3, 1));
            }
            expected.push_back(e);
        }
        const std::string text = code == '\\' ? std::string("\\\\") : std::string(1, char(code));
        GU_Detail gdp;
        build(f, gdp, text.c_str());
        ASSERT_EQ(gdp.primitives().entries(), expected.size());
        for (size_t p = 0; p < expected.size(); p++) {
            SCOPED_TRACE(p);
            auto *prim = dynamic_cast<GEO_Face *>(gdp.primitive(unsigned(p)));
            ASSERT_NE(prim, nullptr);
            EXPECT_EQ(prim->getTypeId(),
                      expected[p].bezier ? unsigned(GEOPRIMBEZCURVE) : unsigned(GEOPRIMPOLY));
            EXPECT_TRUE(prim->isClosed());
            ASSERT_EQ(size_t(prim->getVertexCount()) * 2, expected[p].xy.size());
            for (int v = 0; v < prim->getVertexCount(); v++) {
                const UT_Vector4 &pos = prim->getVertex(unsigned(v)).getPos();
                EXPECT_NEAR(pos.x(), expected[p].xy[size_t(2 * v)], 1e-5) << "vertex " << v;
                EXPECT_NEAR(pos.y(), expected[p].xy[size_t(2 * v + 1)], 1e-5) << "vertex " << v;
            }
        }
        checked++;
    }
    EXPECT_EQ(checked, 95);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
#endif

// A text is weighed whole before a point is made. A glyph of 21,000 lines
// (within what one glyph may run) in a text of many copies: past the
// synth's memory budget nothing is built and the peak stays under the
// budget; past the frame's evaluations nothing is built either, and the
// weighing ran the glyph once, not once per copy.
TEST_F(GU_FontTest, TextPastTheBudgetsBuildsNothing)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(fixture("longglyph"), bytes));
    GU_Font f;
    ASSERT_EQ(loadBytes(f, bytes), GU_FONT_VALID);
    const std::string text(100, 'A');
    const GU_FontTextCost cost = f.weighText(text.c_str());
    EXPECT_EQ(cost.glyphs, 100);
    EXPECT_EQ(cost.points, 100 * 21001);
    EXPECT_EQ(cost.primitives, 100);

    const int64_t savedLimit = UT_MemoryBudget::getLimit();
    const int64_t room = 8 << 20;
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
    UT_MemoryBudget::resetPeakHeld();
    const int64_t held = UT_MemoryBudget::getHeld();
    {
        GU_Detail gdp;
        build(f, gdp, text.c_str());
        EXPECT_EQ(gdp.numPoints(), 0u);
        EXPECT_LT(UT_MemoryBudget::getPeakHeld() - held, room);
        EXPECT_NE(gutest::threadErrorTexts().find("memory budget"), std::string::npos)
            << gutest::threadErrorTexts();
    }
    UT_MemoryBudget::setLimit(savedLimit);

    UTgetErrorManager()->clearErrors();
    UT_FrameBudget frame;
    frame.setLimits(1000000, 0.0);
    UT_Interrupt *interrupt = UTgetInterrupt();
    UT_FrameBudget *savedBudget = interrupt->getBudget();
    interrupt->setBudget(&frame);
    frame.beginCook(0.0);
    {
        GU_Detail gdp;
        f.buildText(&gdp, text.c_str(), 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, interrupt);
        EXPECT_EQ(gdp.numPoints(), 0u);
        EXPECT_LT(frame.getEvaluations(), 2 * GU_Font::MAX_GLYPH_OPERATIONS);
        EXPECT_NE(gutest::threadErrorTexts().find("glyph operations"), std::string::npos)
            << gutest::threadErrorTexts();
    }
    frame.endCook();
    interrupt->setBudget(savedBudget);
    EXPECT_EQ(f.status(), GU_FONT_VALID);
}
