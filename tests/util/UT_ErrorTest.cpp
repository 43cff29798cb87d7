// Error records: the message-file reader, the formatter that applies a
// message to its argument, the shipped message files and the lookup of a
// record's text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "io/UT_SearchPath.h"
#include "sys/SYS_File.h"
#include "util/UT_Error.h"
#include "util/UT_String.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Install.h"

namespace {

std::string str(const UT_String &s) { return s.buffer() ? s.buffer() : "<null>"; }

// Runs the reader over file text.
std::string readMessage(const std::string &file, int code, int severity,
                        int previous, int style, int *found = nullptr)
{
    std::istringstream is(file);
    UT_String out;
    int f = UTreadErrorMessage(is, out, code, severity, previous, style);
    if (found)
        *found = f;
    return str(out);
}

std::string format(const char *fmt, const char *arg)
{
    UT_String out;
    UTformatErrorMessage(out, fmt, arg);
    return str(out);
}

std::string dataFile(const std::string &family)
{
    return kvtest::sourceDir() + "/data/error/" + family;
}

// The message of code in a shipped family file, formatted with argument.
std::string shipped(const std::string &family, int code, const char *arg,
                    int severity, int previous, int style)
{
    std::ifstream is(dataFile(family), std::ios::binary);
    EXPECT_TRUE(is.is_open()) << family;
    UT_String fmt;
    EXPECT_EQ(1, UTreadErrorMessage(is, fmt, code, severity, previous, style))
        << family << " " << code;
    return format(fmt.buffer(), arg);
}

const char *const theIndent = "         ";

} // namespace

TEST(UT_ErrorTest, ReaderLinesOfACode)
{
    struct Case {
        const char *name;
        std::string file;
        int code;
        std::string expect;
    };
    const Case cases[] = {
        {"tab separator", "5\tLoading (ref: %s).\n", 5, "Loading (ref: %s)."},
        {"code only gives an empty line", "1\tfirst\n1\n1\tlast\n", 1,
         "first\n\nlast"},
        {"one separator dropped, further spaces kept",
         "1\ta\n1       b\n", 1, "a\n      b"},
        {"other codes between keep file order", "2\tx\n3\ty\n2\tz\n", 2,
         "x\nz"},
        {"code is the whole digit run", "12\ttwelve\n1\tone\n", 1, "one"},
        {"CR LF and trailing blanks dropped, leading kept",
         "4\t  lead  \t\r\n", 4, "  lead"},
        {"leading tab of the text kept", "15\t\tCannot\n", 15, "\tCannot"},
        {"comments and non-digit lines skipped",
         "# 3\tno\n 3\tno\n\n\t3\tno\n3\tyes\n", 3, "yes"},
        {"separator may be any character", "7xabc\n", 7, "abc"},
        {"last line without line end", "9\tend", 9, "end"},
        {"code beyond int never matches", "4294967305\tno\n9\tyes\n", 9,
         "yes"},
    };
    for (const Case &c : cases) {
        int found = 0;
        EXPECT_EQ(c.expect, readMessage(c.file, c.code, 3, 0, 0, &found))
            << c.name;
        EXPECT_EQ(1, found) << c.name;
    }
}

TEST(UT_ErrorTest, ReaderPrefixesAndContinuation)
{
    const std::string file = "7\tfirst %s\n7\tsecond\n";
    struct Case {
        int severity, previous, style;
        std::string expect;
    };
    const std::string two = std::string("first %s\n") + theIndent + "second";
    const Case cases[] = {
        {1, 0, 1, "Message: " + two},
        {2, 3, 1, "Warning: " + two},
        {3, 0, 1, "  Error: " + two},
        {4, 2, 1, "Fatal error: " + two},
        {9, 0, 1, theIndent + two},
        {2, 0, 0, "first %s\nsecond"},
        // Following a record of the same severity: a new line, no prefix.
        {2, 2, 1, std::string("\n") + theIndent + two},
        {2, 2, 0, "\nfirst %s\nsecond"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expect,
                  readMessage(file, 7, c.severity, c.previous, c.style))
            << c.severity << "/" << c.previous << "/" << c.style;
}

TEST(UT_ErrorTest, ReaderMissingCode)
{
    int found = -1;
    EXPECT_EQ("", readMessage("1\tone\n", 2, 3, 0, 1, &found));
    EXPECT_EQ(0, found);
    // Continuing a record of the same severity counts as found, empty.
    EXPECT_EQ("", readMessage("1\tone\n", 2, 3, 3, 1, &found));
    EXPECT_EQ(1, found);
    EXPECT_EQ("", readMessage("", 0, 3, 0, 1, &found));
    EXPECT_EQ(0, found);
}

TEST(UT_ErrorTest, ReaderLongLineIsCutAndItsRestSkipped)
{
    // The cut falls just before "2\tbad": the rest of the line must not be
    // read as a line of its own.
    std::string file = "1\t" + std::string(8213, 'x') + "2\tbad\n3\tok\n";
    int found = -1;
    std::string one = readMessage(file, 1, 3, 0, 0, &found);
    EXPECT_EQ(1, found);
    EXPECT_EQ(std::string(8213, 'x'), one);
    EXPECT_EQ("", readMessage(file, 2, 3, 0, 0, &found));
    EXPECT_EQ(0, found);
    EXPECT_EQ("ok", readMessage(file, 3, 3, 0, 0));
}

TEST(UT_ErrorTest, FormatConversions)
{
    struct Case {
        const char *fmt;
        const char *arg;
        std::string expect;
    };
    const Case cases[] = {
        {"Loading (ref: %s).", "Clip Load", "Loading (ref: Clip Load)."},
        {"no conversion", "x", "no conversion"},
        {"100%% of %s", "it", "100% of it"},
        {"[%5s]", "ab", "[   ab]"},
        {"[%-5s]", "ab", "[ab   ]"},
        {"[%.2s]", "abcdef", "[ab]"},
        {"[%ls]", "ab", "[ab]"},
        {"%s", nullptr, ""},
        {"\"%s\"", "", "\"\""},
        // Nothing but the argument text can be consumed: other and further
        // conversions are copied as they stand.
        {"% is an unknown attribute type", "x",
         "% is an unknown attribute type"},
        {"%d and %s", "7", "%d and 7"},
        {"%s then %s", "a", "a then %s"},
        {"%n%p%x%s", "a", "%n%p%xa"},
        {"%*s", "a", "%*s"},
        {"trailing %", "a", "trailing %"},
        {"trailing %-5", "a", "trailing %-5"},
        // The argument is text, never a format.
        {"<%s>", "%s%n%d", "<%s%n%d>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expect, format(c.fmt, c.arg)) << c.fmt;
    EXPECT_EQ("", format(nullptr, "a"));
}

TEST(UT_ErrorTest, FormatResultIsCutAt8191Characters)
{
    std::string big(20000, 'a');
    EXPECT_EQ(std::string(8191, 'a'), format("%s", big.c_str()));
    EXPECT_EQ(8191u, format("%99999999999999999999s", "x").size());
    EXPECT_EQ(8191u, format(("x%s" + big).c_str(), "y").size());
    std::string padded = format("%-9000s!", "ab");
    EXPECT_EQ(8191u, padded.size());
    EXPECT_EQ("ab ", padded.substr(0, 3));
}

TEST(UT_ErrorTest, MessageFilesEveryFamilyHasItsCodes)
{
    struct Family {
        const char *name;
        int codes;
    };
    const Family families[] = {
        {"CH", 3},   {"CHOP", 58}, {"COP", 17}, {"Common", 20}, {"DM", 14},
        {"FUI", 3},  {"GB", 4},    {"GEO", 4},  {"GQ", 7},      {"GR", 3},
        {"GU", 62},  {"IMG", 9},   {"JEDI", 4}, {"MD", 45},     {"OBJ", 3},
        {"OP", 33},  {"PRM", 15},  {"PSI", 3},  {"SOP", 63},    {"SS", 17},
        {"VCC", 0},
    };
    for (const Family &f : families) {
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(dataFile(f.name), bytes)) << f.name;
        std::istringstream is(bytes);
        std::string line;
        std::string codes = ",";
        int distinct = 0;
        while (std::getline(is, line)) {
            ASSERT_FALSE(line.empty()) << f.name;
            ASSERT_TRUE(line[0] >= '0' && line[0] <= '9') << f.name << ": " << line;
            size_t end = line.find_first_not_of("0123456789");
            // Every text line is the code, one tab and the text; a few SOP
            // lines separate code and text with blanks or a blank and a tab
            // instead, and the reader drops only the first of them.
            const bool sopQuirk =
                end != std::string::npos && std::string(f.name) == "SOP" &&
                line[end] == ' ' &&
                std::string(",10,15,16,17,18,57,58,")
                        .find("," + line.substr(0, end) + ",") !=
                    std::string::npos;
            if (end != std::string::npos && !sopQuirk) {
                EXPECT_EQ('\t', line[end]) << f.name << ": " << line;
            }
            std::string key = "," + line.substr(0, end) + ",";
            if (codes.find(key) == std::string::npos) {
                codes += line.substr(0, end) + ",";
                ++distinct;
            }
        }
        EXPECT_EQ(f.codes, distinct) << f.name;
    }
}

TEST(UT_ErrorTest, MessageFilesShippedTexts)
{
    EXPECT_EQ("Loading from stream failed (ref: Clip Load).",
              shipped("Common", 5, "Clip Load", 3, 0, 0));
    EXPECT_EQ(std::string("Warning: Ignoring data packet:\n") + theIndent +
                  "unrecognised class identifier (ref: Clip Load).",
              shipped("Common", 7, "Clip Load", 2, 3, 1));
    EXPECT_EQ("Can't create directory \"d\", a file of that name already "
              "exists",
              shipped("Common", 18, "d", 3, 0, 0));
    EXPECT_EQ(std::string("  Error: Bad pattern specified 1-x.\n") +
                  theIndent +
                  "      Possible problems:  Number out of range or a syntax "
                  "error.\n" +
                  theIndent + "\n" + theIndent +
                  "           Valid Syntax:  [!]start[-end][:step][,increment]"
                  "\n" +
                  theIndent + "               examples:  !1-10:2,3  1-10:2  *  "
                              "0-5  1",
              shipped("GB", 1, "1-x", 3, 0, 1));
    std::string ss8 = shipped("SS", 8, "ARG", 1, 0, 0);
    EXPECT_EQ(0u, ss8.find("This resource file has been hidden by the .hide "
                           "file\n    \"ARG\"\nTo make it visible again, "
                           "choose \"Unhide\""));
    EXPECT_EQ(ss8.find("ARG"), ss8.rfind("ARG"));
    EXPECT_EQ("\tCannot compute normals for the input.",
              shipped("SOP", 15, "x", 3, 0, 0));
    EXPECT_EQ("% is an unknown attribute type", shipped("MD", 31, "x", 3, 0, 0));
    EXPECT_EQ("x is an ambiguous group name.  Using the primitive group\"",
              shipped("MD", 27, "x", 3, 0, 0));
    EXPECT_EQ("\"b\" is not a bone object or is not a\ndescendant of this bone, "
              "and cannot be\nused as the end of a bone-chain.",
              shipped("OBJ", 0, "b", 3, 0, 0));
    EXPECT_EQ("Unable to paste:  Different sized blocks.",
              shipped("DM", 13, "", 3, 0, 0));
    EXPECT_EQ("Kinetra Version 2", shipped("CHOP", 131, "2", 1, 0, 0));
}

// Every message of every family file, as the reader gives it, against a
// transcription of the family texts made apart from data/error
// (tests/util/message_texts.txt: family, tab, code, tab, one message line).
// Leading blanks, tabs, quotes, "%s" and final punctuation all count.
TEST(UT_ErrorTest, MessageFilesMatchTheirTranscription)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(
        kvtest::sourceDir() + "/tests/util/message_texts.txt", bytes));
    struct Expected {
        std::string family;
        int code;
        std::string text; // lines joined by line feeds
    };
    std::vector<Expected> expected;
    std::istringstream ref(bytes);
    std::string line;
    while (std::getline(ref, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find('\t');
        size_t b = line.find('\t', a + 1);
        ASSERT_NE(std::string::npos, b) << line;
        std::string family = line.substr(0, a);
        int code = std::stoi(line.substr(a + 1, b - a - 1));
        std::string text = line.substr(b + 1);
        if (!expected.empty() && expected.back().family == family &&
            expected.back().code == code)
            expected.back().text += "\n" + text;
        else
            expected.push_back({family, code, text});
    }
    ASSERT_EQ(387u, expected.size()); // the 20 Common codes and 367 others
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.family + " " + std::to_string(e.code));
        std::ifstream is(dataFile(e.family), std::ios::binary);
        ASSERT_TRUE(is.is_open());
        UT_String fmt;
        ASSERT_EQ(1, UTreadErrorMessage(is, fmt, e.code, 3, 0, 0));
        EXPECT_EQ(e.text, str(fmt));
    }
}

// Each family file holds the codes of the transcription and no others: a
// condition the family has no line for is reported under the "Common"
// family's "%s" with its whole text, never under a code of its own.
TEST(UT_ErrorTest, MessageFilesHoldOnlyTheListedCodes)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(
        kvtest::sourceDir() + "/tests/util/message_texts.txt", bytes));
    std::map<std::string, std::set<int>> listed;
    std::istringstream ref(bytes);
    std::string line;
    while (std::getline(ref, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find('\t');
        size_t b = line.find('\t', a + 1);
        listed[line.substr(0, a)].insert(std::stoi(line.substr(a + 1, b - a - 1)));
    }
    for (const auto &fam : listed) {
        SCOPED_TRACE(fam.first);
        std::ifstream is(dataFile(fam.first), std::ios::binary);
        ASSERT_TRUE(is.is_open());
        std::set<int> stored;
        while (std::getline(is, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            stored.insert(std::stoi(line));
        }
        EXPECT_EQ(fam.second, stored);
    }
}

// The stored form of a message line is the decimal code, a tab and the
// text, or the code alone for an empty line: a reader that splits on the
// tab must find the same text the shipped reader does.
TEST(UT_ErrorTest, MessageFileLinesAreCodeTabText)
{
    const char *families[] = {"CH",  "CHOP", "COP", "Common", "DM",  "FUI",
                              "GB",  "GEO",  "GQ",  "GR",     "GU",  "IMG",
                              "JEDI", "MD",  "OBJ", "OP",     "PRM", "PSI",
                              "SOP", "SS",   "VCC"};
    for (const char *family : families) {
        SCOPED_TRACE(family);
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(dataFile(family), bytes));
        std::istringstream is(bytes);
        std::string line;
        while (std::getline(is, line)) {
            if (line.empty() || line[0] < '0' || line[0] > '9')
                continue;
            size_t i = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9')
                ++i;
            EXPECT_TRUE(i == line.size() || line[i] == '\t') << line;
        }
    }
}

// The record's own text, found through the search path.
class UT_ErrorRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYSmkdir(myDir.file("error").c_str());
        UTsetEnv("KELVO_PATH", (myDir.path() + ";" + kvtest::sourceDir() +
                                 "/data")
                                    .c_str());
        VFSinstall(); // message texts come through the archive layer
    }
    void TearDown() override { UTunsetEnv("KELVO_PATH"); }

    static std::string text(const UT_Error &e, int previous = 0, int style = 0)
    {
        UT_String out;
        e.getMessage(out, previous, style);
        return str(out);
    }

    kvtest::ScratchDir myDir;
};

TEST_F(UT_ErrorRecordTest, TextFromMessageFile)
{
    UT_Error load("Common", 5, "Clip Load", 3);
    EXPECT_EQ("Loading from stream failed (ref: Clip Load).", text(load));
    EXPECT_EQ("  Error: Loading from stream failed (ref: Clip Load).",
              text(load, 0, 1));
    EXPECT_EQ(std::string("\n") + theIndent +
                  "Loading from stream failed (ref: Clip Load).",
              text(load, 3, 1));

    UT_Error packet("Common", 7, "Clip Load", 2);
    EXPECT_EQ(std::string("Warning: Ignoring data packet:\n") + theIndent +
                  "unrecognised class identifier (ref: Clip Load).",
              text(packet, 3, 1));
}

TEST_F(UT_ErrorRecordTest, UnknownFamilyOrCode)
{
    EXPECT_EQ("NoSuchFamily: unknown error: 3",
              text(UT_Error("NoSuchFamily", 3, "a", 3), 0, 1));
    EXPECT_EQ("Common: unknown error: 999",
              text(UT_Error("Common", 999, "a", 3), 0, 1));
    EXPECT_EQ("Common: unknown error: -1",
              text(UT_Error("Common", -1, "a", 2)));
    // A code missing from the file, continuing a record of its severity.
    EXPECT_EQ("", text(UT_Error("Common", 999, "a", 3), 3, 1));
    // The empty family file.
    EXPECT_EQ("VCC: unknown error: 0", text(UT_Error("VCC", 0, "a", 3)));
    UT_String out;
    EXPECT_EQ(0, UTfindErrorMessage(out, nullptr, 0, 3, 0, 1));
    EXPECT_EQ(0, UTfindErrorMessage(out, "", 0, 3, 0, 1));
}

TEST_F(UT_ErrorRecordTest, FamilyNeverLeadsIntoAnotherFolder)
{
    // "error/../error/Common" and the like would reach real files.
    SYSmkdir(myDir.file("error/sub").c_str());
    ASSERT_TRUE(kvtest::writeFile(myDir.file("error/sub/Fam"), "1\tdeep\n"));
    ASSERT_TRUE(kvtest::writeFile(myDir.file("Top"), "1\ttop\n"));
    for (const char *family :
         {"../error/Common", "sub/Fam", "sub\\Fam", "../Top", ".", ".."}) {
        UT_String out;
        EXPECT_EQ(0, UTfindErrorMessage(out, family, 1, 3, 0, 0)) << family;
    }
}

TEST_F(UT_ErrorRecordTest, SystemFamilyUsesErrnoText)
{
    std::string enoent = std::strerror(2);
    EXPECT_EQ(enoent + " (a.txt)", text(UT_Error("System", 2, "a.txt", 3), 0, 1));
    EXPECT_EQ(enoent, text(UT_Error("System", 2, "", 3)));
    EXPECT_EQ(enoent, text(UT_Error("System", 2, nullptr, 3), 3, 1));
    EXPECT_EQ("Unknown Error (x)", text(UT_Error("System", 99999, "x", 3)));
}

TEST_F(UT_ErrorRecordTest, FileIsReadAgainForEveryText)
{
    ASSERT_TRUE(kvtest::writeFile(myDir.file("error/Mine"), "1\tfirst %s\r\n"))
        << "scratch folder";
    UT_Error e("Mine", 1, "one", 2);
    EXPECT_EQ("first one", text(e));
    ASSERT_TRUE(kvtest::writeFile(myDir.file("error/Mine"), "1\tsecond %s\n"));
    EXPECT_EQ("second one", text(e));
    // An earlier folder of the search path wins over the shipped file.
    ASSERT_TRUE(kvtest::writeFile(myDir.file("error/Common"), "5\tmine\n"));
    EXPECT_EQ("mine", text(UT_Error("Common", 5, "x", 3)));
}

TEST_F(UT_ErrorRecordTest, ArgumentAndSetters)
{
    char arg[] = "first";
    UT_Error e("Common", 5, arg, 3);
    // The constructor copies the argument.
    arg[0] = 'F';
    EXPECT_STREQ("first", e.getArgument());
    // The setter refers to the caller's text.
    std::string later = "later";
    e.setArgument(later.c_str());
    EXPECT_EQ(later.c_str(), e.getArgument());
    e.setCode(3);
    e.setSeverity(2);
    EXPECT_EQ(3, e.getCode());
    EXPECT_EQ(2, e.getSeverity());
    EXPECT_STREQ("Common", e.getFamily());
    EXPECT_EQ("Unable to read file (later)", text(e));
}

TEST_F(UT_ErrorRecordTest, MessageFileFromArchiveMember)
{
    // A synth archive carrying its own message files, mounted as AUX.
    std::string file = myDir.file("msgs.kvs");
    {
        VFS_Archive writer;
        ASSERT_EQ(1, writer.addEntry("error/Zed", 1, "3\tzed %s\n", -1));
        ASSERT_EQ(1, writer.addEntry("error/Hidden", 4, "3\thidden\n", -1));
        UT_String messages;
        ASSERT_EQ(0, writer.write(file.c_str(), &messages)) << str(messages);
    }
    VFS_Archive *archive = vfsGetArchive(1);
    ASSERT_EQ(0, archive->mountAux(file.c_str()));
    EXPECT_EQ("zed arg", text(UT_Error("Zed", 3, "arg", 3)));
    // Only resource members serve as message files.
    EXPECT_EQ("Hidden: unknown error: 3", text(UT_Error("Hidden", 3, "", 3)));
    // A file on the search path comes before the member.
    ASSERT_TRUE(kvtest::writeFile(myDir.file("error/Zed"), "3\tdisk\n"));
    EXPECT_EQ("disk", text(UT_Error("Zed", 3, "arg", 3)));
    archive->clearAux();
}

TEST(UT_ErrorTest, DefaultPathShippedFilesFoundFromInstallRoot)
{
    VFSinstall();
    // A program of this build finds the shipped message files on its
    // default search path, below its install root.
    UTunsetEnv("KELVO_PATH");
    UTsetupInstallRoot();
    UT_String out;
    UT_Error("Common", 5, "Clip Load", 3).getMessage(out, 0, 0);
    EXPECT_EQ("Loading from stream failed (ref: Clip Load).", str(out));
}
