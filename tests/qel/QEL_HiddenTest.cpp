// Hidden sections of assembly files: blocks written by the filtering
// source read back line for line, by this code and by an independent
// reader and writer in Python; damaged blocks end the file cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qel/QEL_Hidden.h"
#include "tests/support/KvTestSupport.h"

namespace {

std::string hiddenWrite(const std::vector<std::string> &lines)
{
    std::ostringstream out;
    {
        QEL_FilterSource src;
        src.setOutput(&out);
        for (const std::string &l : lines)
            EXPECT_EQ(1, src.writeLine(l)) << l;
    }
    return out.str();
}

std::vector<std::string> hiddenRead(const std::string &bytes, int keep = 0)
{
    std::istringstream in(bytes);
    QEL_FilterSource src(keep);
    src.setStream(&in);
    std::vector<std::string> lines;
    std::string line;
    while (src.readLine(line, QEL_MAX_LINE_BYTES))
    {
        lines.push_back(line);
        if (lines.size() > 100000)
            break;
    }
    return lines;
}

struct HiddenBlock
{
    std::size_t offset; // of the header
    std::uint32_t header;
};

// The headers of the blocks that follow offset, walked by their lengths.
std::vector<HiddenBlock> hiddenBlocks(const std::string &bytes, std::size_t offset)
{
    std::vector<HiddenBlock> blocks;
    while (offset + 4 <= bytes.size())
    {
        std::uint32_t h = 0;
        for (int i = 0; i < 4; ++i)
            h = (h << 8) | (unsigned char)bytes[offset + std::size_t(i)];
        if ((h >> 20) != QEL_HIDDEN_TAG)
            break;
        blocks.push_back({offset, h});
        offset += 4 + (h & QEL_HIDDEN_LENGTH_MASK);
    }
    return blocks;
}

// Lines of printable text, about total bytes.
std::vector<std::string> hiddenText(std::size_t total, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    std::size_t n = 0;
    while (n < total)
    {
        std::string l = "set@FF v" + std::to_string(rng() % 1000) + " ";
        std::size_t extra = rng() % 60;
        for (std::size_t i = 0; i < extra; ++i)
            l += char('a' + rng() % 26);
        l += '\n';
        n += l.size();
        lines.push_back(l);
    }
    return lines;
}

} // namespace

// 20,000 bytes of hidden text span three blocks (two full, one short) and
// read back line for line, the pragma lines as empty lines; with the flag
// set they come as written. A second section starts from the seed again:
// the same text hides to the same bytes.
TEST(QEL_FilterSource, HiddenSectionsReadBackLineForLine)
{
    std::vector<std::string> body = hiddenText(20000, 1);
    std::vector<std::string> lines = {"plain before\n", "#pragma crypt\n"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("#pragma endcrypt\n");
    lines.push_back("between\n");
    lines.push_back("#pragma crypt\n");
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("#pragma endcrypt\n");
    lines.push_back("plain after\n");

    const std::string bytes = hiddenWrite(lines);
    const std::size_t first = bytes.find("#pragma crypt\n") + 14;
    std::vector<HiddenBlock> blocks = hiddenBlocks(bytes, first);
    ASSERT_EQ(3u, blocks.size());
    for (const HiddenBlock &b : blocks)
        EXPECT_TRUE(b.header & QEL_HIDDEN_COMPRESSED);
    const std::size_t firstEnd = blocks.back().offset + 4 +
                                 (blocks.back().header & QEL_HIDDEN_LENGTH_MASK);
    EXPECT_EQ(0u, bytes.compare(firstEnd, 8, "between\n"));
    const std::size_t second = bytes.find("#pragma crypt\n", firstEnd) + 14;
    EXPECT_EQ(bytes.substr(first, firstEnd - first),
              bytes.substr(second, firstEnd - first));

    std::vector<std::string> expect = lines;
    for (std::string &l : expect)
        if (l.compare(0, 7, "#pragma") == 0)
            l = "\n";
    EXPECT_EQ(expect, hiddenRead(bytes));
    EXPECT_EQ(lines, hiddenRead(bytes, 1));
    // Nothing of the hidden text shows in the file.
    EXPECT_EQ(std::string::npos, bytes.find("set@FF"));
}

// Text that does not shrink under compression is stored raw, bit 16
// clear; nested pragma lines inside a section are written as empty lines.
TEST(QEL_FilterSource, IncompressibleTextIsStoredRaw)
{
    std::mt19937 rng(7);
    std::string noise;
    for (int i = 0; i < 3000; ++i)
        noise += char(14 + rng() % 242);
    noise += '\n';
    const std::vector<std::string> lines = {"#pragma crypt\n", noise,
                                            "#pragma crypt\n", "#pragma endcrypt\n",
                                            "#pragma endcrypt\n"};
    const std::string bytes = hiddenWrite(lines);
    std::vector<HiddenBlock> blocks = hiddenBlocks(bytes, 14);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_FALSE(blocks[0].header & QEL_HIDDEN_COMPRESSED);
    EXPECT_EQ(noise.size() + 2 + 17, blocks[0].header & QEL_HIDDEN_LENGTH_MASK);
    EXPECT_EQ((std::vector<std::string>{"\n", noise, "\n", "\n", "\n"}),
              hiddenRead(bytes));
}

// Damaged or foreign blocks never raise anything: they end the hidden
// text and with it the file. A header without the tag is plain text.
TEST(QEL_FilterSource, DamagedBlocksEndTheFile)
{
    std::string repeated;
    for (int i = 0; i < 100; ++i)
        repeated += "hidden ";
    const std::string good = hiddenWrite({"#pragma crypt\n", repeated + "\n",
                                          "#pragma endcrypt\n", "after\n"});
    const std::string head = "before\n#pragma crypt\n";
    const std::size_t at = 14;
    struct Case
    {
        const char *name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string badZlib = good;
    ASSERT_TRUE(hiddenBlocks(good, at).at(0).header & QEL_HIDDEN_COMPRESSED);
    badZlib[at + 8] = char(badZlib[at + 8] ^ 0x55);
    std::string tagged0 = head + std::string("\xA7\xC0\x00\x00", 4) + "xyz";
    std::string tooLong = head + std::string("\xA7\xC0\x20\x01", 4);
    std::string shortBlock = head + std::string("\xA7\xC0\x00\x40", 4) + "abc";
    const std::vector<Case> cases = {
        {"no tag: plain text", head + "plain one\r\nplain two\n#pragma endcrypt\nafter\n",
         {"before\n", "\n", "plain one\n", "\n", "plain two\n", "\n", "after\n"}},
        {"length 0", tagged0, {"before\n", "\n", "\n"}},
        {"length over 8192", tooLong, {"before\n", "\n", "\n"}},
        {"short block", shortBlock, {"before\n", "\n", "\n"}},
        {"damaged zlib data", badZlib, {"\n", "\n"}},
        {"end of stream after the pragma", head, {"before\n", "\n", "\n"}},
        {"truncated good file", good.substr(0, good.size() - 12), {"\n", "\n"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines, hiddenRead(c.bytes));
    }
}

// The independent Python writer and reader agree with this code both ways,
// byte for byte on what is written.
TEST(QEL_FilterSource, AgreesWithPythonReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::vector<std::string> lines = {"first\n", "#pragma crypt\n"};
    for (const std::string &l : hiddenText(30000, 3))
        lines.push_back(l);
    lines.push_back("#pragma crypt\n");
    lines.push_back("inner\n");
    lines.push_back("#pragma endcrypt\n");
    lines.push_back("#pragma endcrypt\n");
    lines.push_back("middle\n#pragma crypt\n");
    lines.pop_back();
    lines.push_back("middle\n");
    lines.push_back("#pragma crypt\n");
    lines.push_back("short\n");
    lines.push_back("#pragma endcrypt\n");
    lines.push_back("last\n");
    std::string plain;
    for (const std::string &l : lines)
        plain += l;
    const std::string mine = hiddenWrite(lines);
    ASSERT_TRUE(kvtest::writeFile(dir.file("plain.txt"), plain));
    ASSERT_TRUE(kvtest::writeFile(dir.file("mine.qel"), mine));
    const std::string script =
        "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/qel/hidden_ref.py' ";
    ASSERT_EQ(0, kvtest::runCommand(script + "write '" + dir.file("plain.txt") +
                                    "' '" + dir.file("theirs.qel") + "'"));
    ASSERT_EQ(0, kvtest::runCommand(script + "read '" + dir.file("mine.qel") +
                                    "' '" + dir.file("read.txt") + "'"));
    std::string theirs, readBack;
    ASSERT_TRUE(kvtest::readFile(dir.file("theirs.qel"), theirs));
    ASSERT_TRUE(kvtest::readFile(dir.file("read.txt"), readBack));
    EXPECT_TRUE(theirs == mine) << "the two writers differ";

    std::vector<std::string> expect = lines;
    for (std::string &l : expect)
        if (l.compare(0, 7, "#pragma") == 0)
            l = "\n";
    std::string expectText;
    for (const std::string &l : expect)
        expectText += l;
    EXPECT_TRUE(expectText == readBack) << "Python reads this code's file differently";
    EXPECT_EQ(expect, hiddenRead(theirs));
}

// A source that nobody opened reads nothing, even while the program input
// stream holds text: the include entry hands the program input over itself
// and only to programs that are not synth content, so a source that read it
// from the start would give a synth's "stdin" include the user's input.
// Hidden bytes of every value, 0xFF too, come back as written.
TEST(QEL_FilterSource, UnopenedSourceReadsNothingAndHiddenBytesKeepTheirValues)
{
    std::istringstream program("user input\n");
    QELsetInputStream(&program);
    {
        QEL_FilterSource fresh;
        std::string line;
        EXPECT_EQ(0, fresh.isOpen());
        EXPECT_EQ(0, fresh.readLine(line, QEL_MAX_LINE_BYTES));
        EXPECT_EQ(1, fresh.open("stdin", VFS_Access{}));
        EXPECT_EQ(1, fresh.readLine(line, QEL_MAX_LINE_BYTES));
        EXPECT_EQ("user input\n", line);
    }
    QELresetInputStream();

    std::string high = "v \x80\xC3\xBF\xFF\xFE end\n";
    EXPECT_EQ((std::vector<std::string>{"\n", high, "\n", "after\n"}),
              hiddenRead(hiddenWrite({"#pragma crypt\n", high, "#pragma endcrypt\n", "after\n"})));
}

// Pragma lines inside hidden text, as a file may hold them though this
// writer never makes them: each one ends its block, the next line comes
// from a new block (the generator running on), and only the outer
// "#pragma endcrypt" ends the section. The file is built by the Python
// reference's block writer, one generator for the three blocks.
TEST(QEL_FilterSource, NestedPragmasInsideHiddenTextStartNewBlocks)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    const std::string script =
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import hidden_ref as h\n"
        "out = bytearray(b'#pragma crypt\\n')\n"
        "g = h.Gen()\n"
        "for t in (b'a\\n#pragma crypt\\n', b'inner\\n#pragma endcrypt\\n',\n"
        "          b'b\\n#pragma endcrypt\\n'):\n"
        "    h.write_block(out, g, bytearray(t))\n"
        "out += b'after\\n'\n"
        "open(sys.argv[2], 'wb').write(out)\n";
    ASSERT_TRUE(kvtest::writeFile(dir.file("nested.py"), script));
    ASSERT_EQ(0, kvtest::runCommand("/usr/bin/python3 '" + dir.file("nested.py") + "' '" +
                                    kvtest::sourceDir() + "/tests/qel' '" +
                                    dir.file("nested.qel") + "'"));
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(dir.file("nested.qel"), bytes));
    EXPECT_EQ((std::vector<std::string>{"\n", "a\n", "\n", "inner\n", "\n", "b\n", "\n",
                                        "after\n"}),
              hiddenRead(bytes));
    // With the flag set only the outer pragma lines come as read.
    EXPECT_EQ((std::vector<std::string>{"#pragma crypt\n", "a\n", "\n", "inner\n", "\n", "b\n",
                                        "#pragma endcrypt\n", "after\n"}),
              hiddenRead(bytes, 1));
}
