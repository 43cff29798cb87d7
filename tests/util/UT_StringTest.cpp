#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "tests/support/KvTestSupport.h"

namespace {

// Clears the process-wide error manager around each test that touches the
// stored forms, so that one test's records cannot block another's save.
class UT_StringTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    // The code of the last "Common" record, or -1 when there is none.
    static int lastCommonCode()
    {
        UT_ErrorManager *mgr = UTgetErrorManager();
        int n = mgr->getNumErrors();
        if (n == 0)
            return -1;
        UT_Error *e = mgr->getError(n - 1);
        return e ? e->getCode() : -1;
    }
};

std::string
saved(const UT_String &s, int binary)
{
    std::ostringstream os;
    EXPECT_EQ(s.save(os, binary), 1);
    return os.str();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and ownership

TEST(UTStringTest, ConstructionStates)
{
    const char *abc = "abc";

    UT_String refNull;
    EXPECT_EQ(refNull.buffer(), nullptr);
    // A referring string without text becomes an owned empty text...
    refNull.makeOwned();
    ASSERT_NE(refNull.buffer(), nullptr);
    EXPECT_STREQ(refNull.buffer(), "");

    // ...while an owning string without text stays without text.
    UT_String ownNull(nullptr, 1);
    EXPECT_EQ(ownNull.buffer(), nullptr);
    ownNull.makeOwned();
    EXPECT_EQ(ownNull.buffer(), nullptr);

    UT_String lenNull(nullptr, 0, 3);
    ASSERT_NE(lenNull.buffer(), nullptr);
    EXPECT_STREQ(lenNull.buffer(), "");

    UT_String ref(abc);
    EXPECT_EQ(ref.buffer(), abc);

    UT_String deep(abc, 1);
    EXPECT_NE(deep.buffer(), abc);
    EXPECT_STREQ(deep.buffer(), "abc");

    // A length copies that many characters, stopping early at a NUL.
    UT_String two(abc, 0, 2);
    EXPECT_STREQ(two.buffer(), "ab");
    UT_String longer(abc, 0, 10);
    EXPECT_STREQ(longer.buffer(), "abc");
    UT_String none(abc, 1, 0);
    EXPECT_STREQ(none.buffer(), "");
}

TEST(UTStringTest, CopiesReferAndNeverFreeTheSource)
{
    UT_String owner("abc", 1);
    {
        UT_String copy(owner);
        EXPECT_EQ(copy.buffer(), owner.buffer());
        UT_String assigned;
        assigned = owner;
        EXPECT_EQ(assigned.buffer(), owner.buffer());
    }
    // Both references are gone; the owner's text must still be intact.
    EXPECT_STREQ(owner.buffer(), "abc");

    // A copy that makes itself owned gets its own text.
    UT_String copy(owner);
    copy.makeOwned();
    EXPECT_NE(copy.buffer(), owner.buffer());
    EXPECT_STREQ(copy.buffer(), "abc");

    // Copying a string without text gives one that owns nothing: it turns
    // into an owned empty text when made owned.
    UT_String ownNull(nullptr, 1);
    UT_String nullCopy(ownNull);
    EXPECT_EQ(nullCopy.buffer(), nullptr);
    nullCopy.makeOwned();
    EXPECT_STREQ(nullCopy.buffer(), "");
}

TEST(UTStringTest, ClearKeepsTheOwnershipFlag)
{
    UT_String owner("abc", 1);
    owner.clear();
    EXPECT_EQ(owner.buffer(), nullptr);
    owner.makeOwned(); // still owning: stays without text
    EXPECT_EQ(owner.buffer(), nullptr);

    UT_String ref("abc");
    ref.clear();
    EXPECT_EQ(ref.buffer(), nullptr);
    ref.makeOwned(); // still referring: becomes an owned empty text
    EXPECT_STREQ(ref.buffer(), "");
}

// ---------------------------------------------------------------------------
// Assignment

TEST(UTStringTest, CopyingAssignment)
{
    UT_String s("abc", 1);
    const char *before = s.buffer();

    // The same text again is not reallocated.
    s.assign("abc");
    EXPECT_EQ(s.buffer(), before);
    // The held pointer itself changes nothing.
    s.assign(s.buffer());
    EXPECT_EQ(s.buffer(), before);

    // Its own first two characters.
    s.assign(s.buffer(), 2);
    EXPECT_STREQ(s.buffer(), "ab");

    // A tail of its own text (the source lives inside the freed buffer).
    s.assign("hello world");
    s.assign(s.buffer() + 6);
    EXPECT_STREQ(s.buffer(), "world");

    // A null pointer is the empty text, owned.
    s.assign(nullptr);
    ASSERT_NE(s.buffer(), nullptr);
    EXPECT_STREQ(s.buffer(), "");
    UT_String r;
    r.assign(nullptr);
    ASSERT_NE(r.buffer(), nullptr);
    EXPECT_STREQ(r.buffer(), "");

    // Assigning to a referring string copies even when the text is equal.
    const char *lit = "xyz";
    const char same[] = "xyz";
    UT_String ref(lit);
    ref.assign(same);
    EXPECT_NE(ref.buffer(), lit);
    EXPECT_STREQ(ref.buffer(), "xyz");

    UT_String zero("abc", 1);
    zero.assign("abc", 0);
    EXPECT_STREQ(zero.buffer(), "");
}

TEST(UTStringTest, ReferringAssignment)
{
    const char *a = "first";
    const char *b = "second";
    UT_String s(a, 1);
    s = b;
    EXPECT_EQ(s.buffer(), b);
    s = a;
    EXPECT_EQ(s.buffer(), a);
    s = nullptr;
    EXPECT_EQ(s.buffer(), nullptr);

    // Assigning a string's own text to it keeps the text alive.
    UT_String own("keep", 1);
    own = own.buffer();
    EXPECT_STREQ(own.buffer(), "keep");
}

TEST(UTStringTest, AppendMakesOwnedAndGrows)
{
    const char *lit = "ab";
    UT_String s(lit);
    s += "cd";
    EXPECT_STREQ(s.buffer(), "abcd");
    EXPECT_STREQ(lit, "ab");

    s += nullptr;
    EXPECT_STREQ(s.buffer(), "abcd");

    UT_String empty;
    empty += "x";
    EXPECT_STREQ(empty.buffer(), "x");

    // Appending a string's own text (the buffer moves while growing).
    UT_String self("xyz", 1);
    for (int k = 0; k < 10; ++k)
        self += self.buffer();
    EXPECT_EQ(std::strlen(self.buffer()), 3u << 10);
    EXPECT_EQ(std::strncmp(self.buffer() + 3069, "xyz", 3), 0);

    UT_String tail("0123456789", 1);
    tail += tail.buffer() + 7;
    EXPECT_STREQ(tail.buffer(), "0123456789789");
}

TEST(UTStringTest, Equality)
{
    UT_String none;
    UT_String empty("");
    UT_String abc("abc");
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(none == "");
    EXPECT_FALSE(empty == nullptr);
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abd");
    EXPECT_FALSE(abc == "ab");
}

// ---------------------------------------------------------------------------
// Conversions and tests

TEST(UTStringTest, NumberTests)
{
    struct Case {
        const char *text;
        int isInteger;
        int isFloat;
    } cases[] = {
        {"", 1, 0},        {"-", 1, 1},       {"+-5", 1, 1},
        {"1.0", 0, 1},     {"123", 1, 1},     {"12a", 0, 0},
        {"1e", 0, 1},      {".", 0, 1},       {"e5", 0, 1},
        {"-.5e+3", 0, 1},  {"1e+-3", 0, 1},   {"1.2.3", 0, 0},
        {"1e5e", 0, 0},    {"1.5-2", 0, 0},   {"1e5.", 0, 0},
        {" 1", 0, 0},      {"1E-7", 0, 1},    {"1e-7-", 0, 0},
        {"\xb9", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        UT_String s(c.text);
        EXPECT_EQ(s.isInteger(), c.isInteger);
        EXPECT_EQ(s.isFloat(), c.isFloat);
    }
    UT_String none;
    EXPECT_EQ(none.isInteger(), 0);
    EXPECT_EQ(none.isFloat(), 0);
    EXPECT_EQ(none.toInt(), 0);
    EXPECT_EQ(none.toFloat(), 0.0);
    EXPECT_EQ(UT_String("-42x").toInt(), -42);
    EXPECT_DOUBLE_EQ(UT_String("2.5e2").toFloat(), 250.0);
}

TEST(UTStringTest, SearchesAndHashes)
{
    UT_String s("  ab-c");
    EXPECT_EQ(s.findChar("-x"), s.buffer() + 4);
    EXPECT_EQ(s.findChar("xyz"), nullptr);
    EXPECT_EQ(s.firstNonSpace(), s.buffer() + 2);
    EXPECT_EQ(UT_String(" \t\n").firstNonSpace(), nullptr);
    EXPECT_EQ(UT_String().firstNonSpace(), nullptr);
    EXPECT_EQ(UT_String().findChar("a"), nullptr);

    UT_String ab("ab");
    EXPECT_EQ(ab.hash(), unsigned('a' + 'b'));
    EXPECT_EQ(ab.hashWeighted(), unsigned('a' * 1 + 'b' * 2));
    // Bytes above 127 count as negative values.
    UT_String high("\xff\x01");
    EXPECT_EQ(high.hash(), 0u);
    EXPECT_EQ(high.hashWeighted(), 1u);
    EXPECT_EQ(UT_String().hash(), 0u);
    EXPECT_EQ(UT_String("").hashWeighted(), 0u);
}

TEST(UTStringTest, RemoveWhitespace)
{
    const char *lit = " a\tb \nc ";
    UT_String s(lit);
    EXPECT_EQ(s.removeWhitespace(), 1);
    EXPECT_STREQ(s.buffer(), "abc");
    EXPECT_STREQ(lit, " a\tb \nc "); // the referred text is untouched

    UT_String plain("abc");
    EXPECT_EQ(plain.removeWhitespace(), 0);
    EXPECT_STREQ(plain.buffer(), "abc");
    UT_String none;
    EXPECT_EQ(none.removeWhitespace(), 0);
    EXPECT_EQ(none.buffer(), nullptr);
    UT_String spaces("   ");
    EXPECT_EQ(spaces.removeWhitespace(), 1);
    EXPECT_STREQ(spaces.buffer(), "");
}

TEST(UTStringTest, ReplaceSuffix)
{
    struct Case {
        const char *text, *oldS, *newS;
        int result;
        const char *expect;
    } cases[] = {
        {"a.tif", ".tif", ".pic", 1, "a.pic"},
        {"a.tiff", ".tif", ".pic", 0, "a.tiff"},
        {"a", "", ".x", 1, "a.x"},
        {"a", nullptr, ".x", 1, "a.x"},
        {"a.b", ".b", nullptr, 1, "a"},
        {"b", "ab", "x", 0, "b"},
        {".tif", ".tif", "", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        UT_String s(c.text);
        EXPECT_EQ(s.replaceSuffix(UT_String(c.oldS), UT_String(c.newS)),
                  c.result);
        EXPECT_STREQ(s.buffer(), c.expect);
        if (!c.result) { // nothing changed: still the same reference
            EXPECT_EQ(s.buffer(), c.text);
        }
    }
    UT_String none;
    EXPECT_EQ(none.replaceSuffix(UT_String(""), UT_String("x")), 0);
    EXPECT_EQ(none.buffer(), nullptr);

    // The new suffix may be the string's own text.
    UT_String self("ab", 1);
    EXPECT_EQ(self.replaceSuffix(UT_String("b"), self), 1);
    EXPECT_STREQ(self.buffer(), "aab");

    // The result is cut at 8191 characters.
    std::string big(8000, 'x');
    std::string add(500, 'y');
    UT_String longText(big.c_str());
    EXPECT_EQ(longText.replaceSuffix(UT_String(""), UT_String(add.c_str())),
              1);
    EXPECT_EQ(std::strlen(longText.buffer()), 8191u);
}

// ---------------------------------------------------------------------------
// Numbered names

TEST(UTStringTest, TrailingDigits)
{
    struct Case {
        const char *text;
        int offset; // -1: null result
        const char *without;
    } cases[] = {
        {"box12", 3, "box"}, {"box", 3, "box"},   {"12", 0, ""},
        {"a1b", 3, "a1b"},   {"", -1, ""},        {"x007", 1, "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        UT_String s(c.text);
        const char *t = s.trailingDigits();
        if (c.offset < 0) {
            EXPECT_EQ(t, nullptr);
        } else {
            EXPECT_EQ(t, c.text + c.offset);
        }
        UT_String *w = s.withoutTrailingDigits();
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->buffer(), c.without);
        EXPECT_NE(w->buffer(), c.text);
        delete w;
        EXPECT_STREQ(s.buffer(), c.text);
    }
    EXPECT_EQ(UT_String().trailingDigits(), nullptr);
}

TEST(UTStringTest, SplitNumberedName)
{
    struct Case {
        const char *text;
        int result;
        const char *prefix, *number, *suffix;
    } cases[] = {
        {"geo/take.0012.pic", 1, "geo/take", "0012", ".pic"},
        {"file12", 1, "file", "12", ""},
        {"box", 0, nullptr, nullptr, nullptr},
        {"a/b12c/x", 0, nullptr, nullptr, nullptr},
        {"", 0, nullptr, nullptr, nullptr},
        {"12", 1, "", "12", ""},
        {"a1b22c", 1, "a1b", "22", "c"},
        {"dir7/x.3", 1, "dir7/x", "3", ""},
        {"x..5", 1, "x.", "5", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        UT_String s(c.text);
        UT_String prefix("P"), number("N"), suffix("S");
        EXPECT_EQ(s.splitNumberedName(prefix, number, suffix), c.result);
        if (c.result) {
            EXPECT_STREQ(prefix.buffer(), c.prefix);
            EXPECT_STREQ(number.buffer(), c.number);
            EXPECT_STREQ(suffix.buffer(), c.suffix);
        } else {
            EXPECT_STREQ(prefix.buffer(), "P");
            EXPECT_STREQ(number.buffer(), "N");
            EXPECT_STREQ(suffix.buffer(), "S");
        }
    }

    // The string may receive one of its own parts.
    UT_String s("seq.0042.tif", 1);
    UT_String number, suffix;
    EXPECT_EQ(s.splitNumberedName(s, number, suffix), 1);
    EXPECT_STREQ(s.buffer(), "seq");
    EXPECT_STREQ(number.buffer(), "0042");
    EXPECT_STREQ(suffix.buffer(), ".tif");
}

TEST(UTStringTest, IntToString)
{
    struct Case {
        int value;
        const char *text;
    } cases[] = {
        {0, "0"}, {-42, "-42"}, {7, "7"}, {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
    };
    for (const Case &c : cases) {
        char buf[16];
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(UTintToString(buf, c.value), int(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
    }
    char buf[16];
    EXPECT_EQ(UTuintToString(buf, 4294967295u), 10);
    EXPECT_STREQ(buf, "4294967295");
    EXPECT_EQ(UTuintToString(buf, 0), 1);
    EXPECT_STREQ(buf, "0");
}

// ---------------------------------------------------------------------------
// Stored forms

TEST_F(UT_StringTest, AsciiSaveForms)
{
    struct Case {
        const char *text;
        const char *form;
    } cases[] = {
        {nullptr, "\"\""},
        {"", "\"\""},
        {"abc", "abc"},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"n\nv\vf\f", "\"n\nv\vf\f\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"q\"", "q\\\""},
        {"back\\slash", "back\\\\slash"},
        // A carriage return is quoted too: bare, the reader would take it
        // for white space and the text would not read back whole.
        {"cr\r", "\"cr\r\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(saved(UT_String(c.text), 0), c.form);
        std::ostringstream os;
        os << UT_String(c.text);
        EXPECT_EQ(os.str(), c.form);
    }
}

TEST_F(UT_StringTest, AsciiRoundTrips)
{
    const char *texts[] = {
        "abc",        "a b",       "",          "\"",         "\\",
        "\\\"",       "x\"y z\\",  "\"quoted\"", "lead\\",    "cr\rlf\n",
        "\t",         "a\\b",      "\xff\x80 high",
    };
    std::ostringstream os;
    for (const char *t : texts) {
        EXPECT_EQ(UT_String(t).save(os, 0), 1);
        os << ' ';
    }
    std::istringstream is(os.str());
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        UT_String s;
        EXPECT_EQ(s.load(is, 0, 0), 1);
        ASSERT_NE(s.buffer(), nullptr);
        EXPECT_STREQ(s.buffer(), t);
    }
    UT_String end;
    EXPECT_EQ(end.load(is, 0, 1), 1); // end of stream is fine here
    EXPECT_EQ(end.buffer(), nullptr);
    EXPECT_EQ(UTgetErrorSeverity(), 0);
}

TEST_F(UT_StringTest, AsciiLoadStopsAtWhitespace)
{
    std::istringstream is("  abc def");
    UT_String s;
    EXPECT_EQ(s.load(is, 0, 0), 1);
    EXPECT_STREQ(s.buffer(), "abc");
    EXPECT_EQ(is.get(), ' ');
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "def");

    // Two quotes give an owned empty text.
    std::istringstream q("\"\" x");
    UT_String e("old");
    EXPECT_EQ(e.load(q, 0, 0), 1);
    ASSERT_NE(e.buffer(), nullptr);
    EXPECT_STREQ(e.buffer(), "");

    // An escaped quote at the start is an ordinary character.
    std::istringstream esc("\\\"a b");
    UT_String f;
    EXPECT_EQ(f.load(esc, 0, 0), 1);
    EXPECT_STREQ(f.buffer(), "\"a");
}

// Where the end of the stream is acceptable and where it is a failure.
TEST_F(UT_StringTest, AsciiLoadAtEndOfStream)
{
    struct Case {
        const char *input;
        int eofIsOk;
        int result;
        const char *text; // null: no text
        int code;         // "Common" code recorded, -1 none
    } cases[] = {
        {"", 0, 0, nullptr, 6},
        {"   ", 1, 1, nullptr, -1},
        {"word", 0, 0, "word", 6},
        {"word", 1, 1, "word", -1},
        {"word ", 0, 1, "word", -1},
        {"\"closed\"", 0, 1, "closed", -1},
        // An unterminated quote is a damaged stream, end of file or not.
        {"\"open", 1, 0, "open", 6},
        {"\"open", 0, 0, "open", 6},
        {"a\\\"b\\\\c d", 0, 1, "a\"b\\c", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        UTgetErrorManager()->clearErrors();
        std::istringstream is(c.input);
        UT_String s("old", 1);
        testing::internal::CaptureStderr();
        const int result = s.load(is, 0, c.eofIsOk);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        if (c.text) {
            EXPECT_STREQ(s.buffer(), c.text);
        } else {
            EXPECT_EQ(s.buffer(), nullptr);
        }
        EXPECT_EQ(lastCommonCode(), c.code);

        // loadText reads the same into a caller's string.
        UTgetErrorManager()->clearErrors();
        std::istringstream again(c.input);
        std::string out = "old";
        testing::internal::CaptureStderr();
        EXPECT_EQ(UT_String::loadText(again, out, c.eofIsOk), c.result);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.text ? c.text : "");
        EXPECT_EQ(again.rdstate(), is.rdstate());
        EXPECT_EQ(lastCommonCode(), c.code);
    }
}

TEST_F(UT_StringTest, AsciiLoadCutsLongTexts)
{
    std::string word(9000, 'w');
    std::istringstream is(word + " next");
    UT_String s;
    EXPECT_EQ(s.load(is, 0, 0), 1);
    EXPECT_EQ(std::strlen(s.buffer()), 8191u);
    UT_String rest;
    EXPECT_EQ(rest.load(is, 0, 0), 1);
    EXPECT_EQ(std::strlen(rest.buffer()), 9000u - 8191u);

    std::string quoted = "\"" + std::string(8500, 'q') + "\"";
    std::istringstream qs(quoted);
    UT_String q;
    EXPECT_EQ(q.load(qs, 0, 0), 1);
    EXPECT_EQ(std::strlen(q.buffer()), 8191u);
    EXPECT_EQ(UTgetErrorSeverity(), 0);
}

TEST_F(UT_StringTest, BinaryForm)
{
    EXPECT_EQ(saved(UT_String("hello"), 1),
              std::string("\x00\x05hello", 7));
    EXPECT_EQ(saved(UT_String(), 1), std::string("\x00\x00", 2));
    EXPECT_EQ(saved(UT_String(""), 1), std::string("\x00\x00", 2));

    // Over 65535 bytes the field wraps and exactly that many bytes follow.
    std::string big(65536 + 3, 'b');
    std::string out = saved(UT_String(big.c_str()), 1);
    EXPECT_EQ(out, std::string("\x00\x03" "bbb", 5));

    std::string text = std::string("a \"b\"\n\\") + char(0xff);
    std::stringstream ss;
    UT_String(text.c_str()).save(ss, 1);
    UT_String(nullptr).save(ss, 1);
    UT_String back, empty;
    EXPECT_EQ(back.load(ss, 1, 0), 1);
    EXPECT_STREQ(back.buffer(), text.c_str());
    EXPECT_EQ(empty.load(ss, 1, 0), 1);
    ASSERT_NE(empty.buffer(), nullptr);
    EXPECT_STREQ(empty.buffer(), "");
    UT_String end("old", 1);
    EXPECT_EQ(end.load(ss, 1, 1), 1);
    EXPECT_EQ(end.buffer(), nullptr);
    EXPECT_EQ(UTgetErrorSeverity(), 0);
}

// Damaged binary strings fail and leave no text, even where the end of the
// stream would be acceptable.
TEST_F(UT_StringTest, BinaryLoadOfDamagedInput)
{
    struct Case {
        std::string input;
        int eofIsOk;
    } cases[] = {
        // A length field promising more bytes than the stream holds is
        // refused even with eofIsOk: keeping the bytes read so far would
        // hand back a text cut short (or uninitialised bytes) as if whole.
        {std::string("\x00", 1), 1},
        {std::string("\x00\x05hel", 5), 1},
        {std::string("\x00\x05hel", 5), 0},
        {std::string("\xff\xff", 2), 1},
        {std::string("", 0), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.size());
        UTgetErrorManager()->clearErrors();
        std::istringstream is(c.input);
        UT_String s("old", 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.load(is, 1, c.eofIsOk), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.buffer(), nullptr);
        EXPECT_EQ(lastCommonCode(), 6);
    }
}

TEST_F(UT_StringTest, SaveRefusesWhileAnErrorIsHeld)
{
    UTaddWarning("Common", 4, "w");
    EXPECT_EQ(saved(UT_String("ok"), 0), "ok"); // warnings do not block

    testing::internal::CaptureStderr();
    UTaddError("Common", 4, "e");
    testing::internal::GetCapturedStderr();
    std::ostringstream os;
    EXPECT_EQ(UT_String("abc").save(os, 0), 3);
    EXPECT_EQ(UT_String("abc").save(os, 1), 3);
    EXPECT_TRUE(os.str().empty());
}

TEST_F(UT_StringTest, SaveToAFailedStreamRecordsTheFailure)
{
    std::ostringstream os;
    os.setstate(std::ios::badbit);
    testing::internal::CaptureStderr();
    EXPECT_EQ(UT_String("abc").save(os, 0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lastCommonCode(), 4);
}

// ---------------------------------------------------------------------------
// Printf-style stream format

TEST(UTStringTest, StreamFormat)
{
    using std::ios_base;
    const ios_base::fmtflags fields =
        ios_base::floatfield | ios_base::basefield | ios_base::adjustfield;

    struct Case {
        const char *format;
        ios_base::fmtflags flags; // within the three fields, plus extras
        ios_base::fmtflags extras;
        int width;
        int precision;
        char fill;
        const char *warning; // expected start of standard error, or ""
    } cases[] = {
        {"%-8.3f", ios_base::left | ios_base::fixed, {}, 8, 3, ' ', ""},
        {"%d", ios_base::dec, {}, 0, 6, ' ', ""},
        {"%05d", ios_base::internal | ios_base::dec, {}, 5, 6, '0', ""},
        {"%#x", ios_base::hex, ios_base::showbase, 0, 6, ' ', ""},
        {"%X", ios_base::hex, ios_base::uppercase, 0, 6, ' ', ""},
        {"%#o", ios_base::oct, ios_base::showbase, 0, 6, ' ', ""},
        {"%+E", ios_base::scientific,
         ios_base::uppercase | ios_base::showpos, 0, 6, ' ', ""},
        {"%#g", {}, ios_base::showpoint, 0, 6, ' ', ""},
        // A '.' without digits reads as precision 0, as printf reads it.
        {"%.f", ios_base::fixed, {}, 0, 0, ' ', ""},
        // Widths and precisions are held to 4096: a format read from a
        // synth must not ask a billion bytes of padding for one value.
        {"%99999999.99999999e", ios_base::scientific, {}, 4096, 4096, ' ',
         ""},
        {"v=%d", ios_base::dec, {}, 0, 6, ' ',
         "Warning: extra text \"v=\" before format string \"v=%d\" "
         "ignored.\n"},
        {"%dpx", ios_base::dec, {}, 0, 6, ' ',
         "Warning: extra text \"px\" after format string \"%dpx\" "
         "ignored.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        std::ostringstream os;
        os.setf(ios_base::right | ios_base::oct);
        testing::internal::CaptureStderr();
        UT_String(c.format).setStreamFormat(os);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(os.flags() & fields, c.flags);
        EXPECT_EQ(os.flags() & ~fields & ~ios_base::skipws, c.extras);
        EXPECT_EQ(os.width(), c.width);
        EXPECT_EQ(os.precision(), c.precision);
        EXPECT_EQ(os.fill(), c.fill);
    }

    // Unknown conversions, missing formats and plain text leave the stream
    // as it was.
    for (const char *format : {"%q", "", "%", "text"}) {
        SCOPED_TRACE(format);
        std::ostringstream os;
        os << std::hex << std::setw(3) << std::setprecision(2);
        const ios_base::fmtflags before = os.flags();
        testing::internal::CaptureStderr();
        UTsetStreamFormat(os, format);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(os.flags(), before);
        EXPECT_EQ(os.width(), 3);
        EXPECT_EQ(os.precision(), 2);
        if (std::strcmp(format, "text") == 0) {
            EXPECT_EQ(err, "Warning: extra text \"text\" before format "
                           "string \"text\" ignored.\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
    UTsetStreamFormat(std::cout, nullptr);

    // The settings take effect on output.
    std::ostringstream os;
    UTsetStreamFormat(os, "%-8.3f");
    os << 3.14159 << '|';
    UTsetStreamFormat(os, "%#06x");
    os << 255;
    EXPECT_EQ(os.str(), "3.142   |0x00ff");
}

TEST(UT_DragTypesTest, SameStringNeedsTwoEqualTexts)
{
    EXPECT_EQ(1, UTsameString("abc", "abc"));
    EXPECT_EQ(1, UTsameString("", ""));
    EXPECT_EQ(0, UTsameString("abc", "abd"));
    EXPECT_EQ(0, UTsameString(nullptr, "abc"));
    EXPECT_EQ(0, UTsameString("abc", nullptr));
    EXPECT_EQ(0, UTsameString(nullptr, nullptr));
}

// The order of folder and file names against tests/util/natural_order_ref.py,
// a transcription of the order's description: digit runs after the first
// character by value, "." first at a difference, the rest as characters.
TEST(UTStringTest, NaturalOrderOfNames)
{
    const std::vector<std::string> names = {
        "img10", "img9",  "img010", "a2b10",  "a2b9",       "x",
        "x1",    "x01",   "frame100", "frame20", "A1",      "a1",
        "b_2",   "b-2",   "file~1", "file1",  "..",         ".config",
        "kelvo", "img.tif", "img0001.tif", "10a", "9a",     "a",
        "a.txt", "v99999999999999999999", "v100000000000000000000", "0",
        "00",    "n0a",   "n00b"};
    std::string args;
    for (const std::string &n : names)
        args += " '" + n + "'";
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/util/natural_order_ref.py'" + args,
                                 &out),
              0);
    std::vector<std::string> want;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        want.push_back(line);
    ASSERT_EQ(want.size(), names.size());
    // Each neighbour pair of the reference's order compares as it stands
    // there, and a name equals itself.
    for (size_t i = 0; i + 1 < want.size(); i++)
    {
        SCOPED_TRACE(want[i] + " | " + want[i + 1]);
        const int c = UTcompareNatural(want[i].c_str(), want[i + 1].c_str());
        EXPECT_TRUE(c < 0 || (c == 0 && want[i] < want[i + 1]));
        EXPECT_EQ(UTcompareNatural(want[i + 1].c_str(), want[i].c_str()), -c);
        EXPECT_EQ(UTcompareNatural(want[i].c_str(), want[i].c_str()), 0);
    }
    struct Case
    {
        const char *a, *b;
        int sign;
    };
    // Cases worked by hand from the description.
    const Case cases[] = {
        {"..", ".config", -1},      // "." first at the difference
        {"img.tif", "img1.tif", -1}, // likewise against a digit
        {"a.txt", "a", -1},          // and against the end of the text
        {"img9", "img10", -1},       // runs by value
        {"img010", "img10", 0},      // equal runs are passed over
        {"10a", "9a", -1},           // the first characters as characters
        {nullptr, "", 0},
        {nullptr, "a", -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " | " + c.b);
        const int got = UTcompareNatural(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
}
