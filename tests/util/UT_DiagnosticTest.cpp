// Library notes reach the process's streams, whole.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"

namespace {

class UT_DiagnosticTest : public ::testing::Test {
protected:
    std::ostringstream myErrors;
    kvtest::StreamRedirect myToErrors{std::cerr, myErrors};
};

TEST_F(UT_DiagnosticTest, NotesArriveWhole)
{
    UTprintError("Unsupported data bit size %d\n", 9);
    testing::internal::CaptureStdout();
    UTprintMessage("%s %g\n", "label", 1.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "label 1.5\n");
    EXPECT_EQ(myErrors.str(), "Unsupported data bit size 9\n");

    // A text longer than the first formatting buffer arrives whole.
    std::string longName(3000, 'n');
    myErrors.str("");
    UTprintError("Unable to find file %s \n\r", longName.c_str());
    EXPECT_EQ(myErrors.str(), "Unable to find file " + longName + " \n\r");

    // The error manager prints the records it reports there as well.
    UT_ErrorManager manager;
    myErrors.str("");
    manager.addError("Common", UT_ERR_CANT_READ_FILE, "x.kvn");
    const std::string printed = myErrors.str();
    ASSERT_GT(printed.size(), 3u);
    EXPECT_EQ(printed.substr(printed.size() - 3), " \n\r");
}

// Outside text on the error stream: an 8-bit terminal takes the byte 0x9b
// as a control sequence's start, as a UTF-8 one takes U+009B (c2 9b), as
// any takes ESC. Every control, C0, delete or C1 in either form, becomes a
// blank; other characters, whole UTF-8 sequences whose bytes fall in
// 0x80-0x9f among them, stay.
TEST(UT_PrintableTextTest, ControlsOfEveryFormBecomeBlanks)
{
    struct Case {
        const char *in;
        bool keepLines;
        const char *out;
    } cases[] = {
        {"plain", false, "plain"},
        {"a\x1b[2Jb\x07" "c\x7f", false, "a [2Jb c "},
        {"line\nnext\tcol\r", true, "line\nnext\tcol "},
        {"line\nnext\tcol", false, "line next col"},
        {"x\x9b" "2Jy", false, "x 2Jy"},           // C1 as its own byte
        {"x\xc2\x9b" "2Jy", false, "x  2Jy"},      // C1 in UTF-8
        {"x\xc2\x85y\xc2\x9d", false, "x  y  "},
        {"caf\xc3\xa9 \xc2\xa0", false, "caf\xc3\xa9 \xc2\xa0"}, // e-acute, NBSP
        {"\xe2\x80\x94\xf0\x9f\x98\x80", false,
         "\xe2\x80\x94\xf0\x9f\x98\x80"},             // em dash, emoji
        {"\xe2\x80\x9b" "\x80", false, "\xe2\x80\x9b "}, // a stray byte after one
        {"\xc3\x9b", false, "\xc3\x9b"},                  // U+00DB: a whole character
        // A byte 0x80-0x9f after a lead byte whose sequence is not
        // well-formed is no character's: an 8-bit terminal takes it as C1.
        {"\xe0\x9b" "2J", false, "\xe0 2J"},               // lead wants a0-bf next
        {"\xc0\x9b" "2J", false, "\xc0 2J"},               // overlong ESC
        {"\xe0\x82\x9b" "2J", false, "\xe0  2J"},          // overlong U+009B
        {"\xf4\x90\x80\x9b", false, "\xf4   "},            // past U+10FFFF
        {"\xed\xa0\x9b", false, "\xed\xa0 "},             // a surrogate's form
        {"x\xe2\x80", false, "x\xe2 "},                    // cut at the text's end
        {"x\xe2\x9b" "2Jy", false, "x\xe2 2Jy"},           // cut, then CSI's byte
        {"", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UTprintableText(c.in, c.keepLines), c.out);
    }
    EXPECT_EQ(UTprintableText(nullptr, false), "");
}

TEST(UT_DiagnosticStreamsTest, AreTheProcessStreams)
{
    EXPECT_EQ(&UTerrorStream(), static_cast<std::ostream *>(&std::cerr));
    EXPECT_EQ(&UTmessageStream(), static_cast<std::ostream *>(&std::cout));
}

} // namespace
