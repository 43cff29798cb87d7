// Channel expressions, rename reports and the tension spline.
#include "ch/CH_Expression.h"
#include "ch/CH_TensionSpline.h"
#include "tests/ch/ChTestFixture.h"
#include "expr/EXPR.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------
// Rename reports

TEST(CH_RenameReportTest, LabelsAndVisitedObjects)
{
    // The label is the path, a slash and the item, so with no path set yet the item "tx" reads as
    // "/tx".
    CH_RenameReport r;
    EXPECT_EQ(r.getRenamerFlag(), 0);
    EXPECT_EQ(r.getValue(), 0);
    r.setItem("tx");
    EXPECT_STREQ(r.getLabel().buffer(), "/tx");
    // Setting a path resets the item to a single space, which is why the label then ends in "/ ".
    // A caller sets the path first and the item after it.
    r.setPath("/obj/geo1");
    EXPECT_STREQ(r.getItem().buffer(), " ");
    EXPECT_STREQ(r.getLabel().buffer(), "/obj/geo1/ ");
    r.setItem("ty");
    EXPECT_STREQ(r.getLabel().buffer(), "/obj/geo1/ty");
    // The item is the report's own copy: the caller's buffer may change.
    char built[] = "tz   ( segment 2 )";
    r.setItem(built);
    built[1] = 'x';
    EXPECT_STREQ(r.getItem().buffer(), "tz   ( segment 2 )");

    // Only the addresses of these two are used, as identities. findVisited gives an object's place
    // in the order of adding, counted from 0, or -1 for one not added.
    int a, b;
    EXPECT_EQ(r.findVisited(&a), -1);
    r.addVisited(&a);
    r.addVisited(&b);
    EXPECT_EQ(r.findVisited(&a), 0);
    EXPECT_EQ(r.findVisited(&b), 1);

    r.setValue(7);
    r.setRenamerFlag(1);
    EXPECT_EQ(r.getValue(), 7);
    EXPECT_EQ(r.getRenamerFlag(), 1);
}

// ---------------------------------------------------------------------
// Channel expressions

class CH_ExpressionTest : public ChTestFixture {
};

TEST_F(CH_ExpressionTest, TextAndFlags)
{
    // A null text at construction reads back as an empty string, whereas null passed to setText
    // further down changes nothing.
    CH_Expression e(nullptr);
    EXPECT_STREQ(e.getText(), "");
    e.setText("1 + 2");
    EXPECT_STREQ(e.getText(), "1 + 2");
    EXPECT_TRUE(e.isUnevaluated());
    EXPECT_FLOAT_EQ(e.evaluate(), 3.0f);
    EXPECT_FALSE(e.isUnevaluated());
    EXPECT_TRUE(e.hasProgram());
    EXPECT_FALSE(e.isTimeDependent());

    // Null keeps the old text; a new text drops program and flags.
    e.setText(nullptr);
    EXPECT_STREQ(e.getText(), "1 + 2");
    EXPECT_FALSE(e.isUnevaluated());
    e.setText("4 * 2");
    EXPECT_TRUE(e.isUnevaluated());
    EXPECT_FALSE(e.hasProgram());
    EXPECT_EQ(e.getFlags(), 0u);
    // The dependency queries evaluate an unevaluated expression first.
    EXPECT_FALSE(e.usesValues());
    EXPECT_FALSE(e.isUnevaluated());
    EXPECT_FLOAT_EQ(e.evaluate(), 8.0f);

    // The caller owns the returned buffer and releases it with free.
    char *s = e.evaluateString();
    EXPECT_STREQ(s, "8");
    std::free(s);
}

// Texts short enough to be kept in the expression itself and longer ones
// read, evaluate and change the same way, one into the other included; the
// language object is the same from its first use on.
TEST_F(CH_ExpressionTest, ShortAndLongTextsBehaveAlike)
{
    // Eight digits joined by plus signs make 29 characters and sum to 36. The string has to
    // outlive the table below, which keeps pointers into it.
    const std::string longText = "1 + 2 + 3 + 4 + 5 + 6 + 7 + 8";
    struct Case {
        const char *first;
        float firstValue;
        const char *second;
        float secondValue;
    } cases[] = {
        {"7", 7.0f, "2 * 4", 8.0f},
        {"12345678901234", 12345678901234.0f, "1", 1.0f},
        {"123456789012345", 123456789012345.0f, "3", 3.0f},
        {longText.c_str(), 36.0f, "5", 5.0f},
        {"6", 6.0f, longText.c_str(), 36.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        CH_Expression e(c.first);
        EXPECT_STREQ(e.getText(), c.first);
        EXPECT_TRUE(e.isUnevaluated());
        EXPECT_FALSE(e.hasProgram());
        EXPECT_EQ(e.getFlags(), 0u);
        // A float carries about seven significant digits, so for the 14 and 15 digit texts this
        // compares values rounded to float, not each digit.
        EXPECT_FLOAT_EQ(e.evaluate(), c.firstValue);
        EXPECT_TRUE(e.hasProgram());
        // Taken after the first evaluation and compared again after setText and a second one: a
        // new text is put into the same language object instead of a new object replacing it.
        EXPR_Expression *object = e.getExpression();
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->source, c.first);
        e.setText(c.second);
        EXPECT_STREQ(e.getText(), c.second);
        EXPECT_TRUE(e.isUnevaluated());
        EXPECT_FLOAT_EQ(e.evaluate(), c.secondValue);
        EXPECT_EQ(e.getExpression(), object);

        // Changed before any evaluation.
        CH_Expression f(c.second);
        f.setText(c.first);
        EXPECT_STREQ(f.getText(), c.first);
        EXPECT_FLOAT_EQ(f.evaluate(), c.firstValue);
    }
}

// Handlers of two helper functions: one reads "time" (marks the running
// evaluation), the other evaluates a nested expression that calls it.
float theInnerValue = 0.0f;
// The nested expression is a local of nestHandler and is gone when the test looks, so its flags
// are copied out here.
uint32_t theInnerFlags = 0;

void
markHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    CH_Expression::markTimeDependent();
    result->data.f = 5.0f;
}

void
nestHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    // Built anew on each call. The mark function gives 5, so this evaluates to 6 and the handler
    // returns 12.
    CH_Expression inner("chtest_mark() + 1");
    theInnerValue = inner.evaluate();
    theInnerFlags = inner.getFlags();
    result->data.f = theInnerValue * 2.0f;
}

TEST_F(CH_ExpressionTest, TimeMarkerBelongsToTheInnermostEvaluation)
{
    // Static because the functions stay registered after the test ends. The added flag keeps a
    // repeated run in the same process from registering them twice.
    static EXPR_Function mark(0, "chtest_mark", 0, EXPR_TYPE_FLOAT, nullptr,
                              markHandler);
    static EXPR_Function nest(0, "chtest_nest", 0, EXPR_TYPE_FLOAT, nullptr,
                              nestHandler);
    static bool added = false;
    if (!added) {
        EXPRaddFunction(&mark);
        EXPRaddFunction(&nest);
        added = true;
    }

    // Outside any evaluation a mark leaves nothing behind.
    CH_Expression::markTimeDependent();
    EXPECT_EQ(CH_Expression::getTimeMarker(), 0);

    CH_Expression direct("chtest_mark()");
    EXPECT_FLOAT_EQ(direct.evaluate(), 5.0f);
    EXPECT_TRUE(direct.isTimeDependent());

    // The mark made inside goes to the nested expression alone. The outer one takes its value from
    // a time dependent expression and still isn't flagged itself.
    CH_Expression outer("chtest_nest()");
    EXPECT_FLOAT_EQ(outer.evaluate(), 12.0f);
    EXPECT_FLOAT_EQ(theInnerValue, 6.0f);
    EXPECT_TRUE(theInnerFlags & CH_EXPR_TIME_DEPENDENT);
    EXPECT_FALSE(outer.isTimeDependent());
    EXPECT_EQ(CH_Expression::getTimeMarker(), 0);
}

// Records what the rename proposes and answers with allow: 0 refuses the change, 1 lets it
// through. The texts are copied, so they can be checked after the call.
class RefusingHook : public CH_RenameHook {
public:
    int approve(int, int, CH_RenameReport &report) override
    {
        ++calls;
        oldText = report.getOldText().buffer();
        newText = report.getNewText().buffer();
        return allow;
    }
    int allow = 0;
    int calls = 0;
    std::string oldText;
    std::string newText;
};

TEST_F(CH_ExpressionTest, RenamesWholeWordsOnly)
{
    // Only the geo1 between the slashes stands as a whole word. In geo10 and xgeo1 a further
    // letter or digit adjoins it, so the count is 1 and both stay.
    CH_Expression e("ch(\"/obj/geo1/tx\") + geo10 + xgeo1");
    EXPECT_TRUE(e.refersTo("geo1"));
    EXPECT_FALSE(e.refersTo("geo"));
    CH_RenameReport report;
    EXPECT_EQ(e.renameReferences("geo1", "geo2", report), 1);
    EXPECT_STREQ(e.getText(), "ch(\"/obj/geo2/tx\") + geo10 + xgeo1");
    // The report keeps its own copies of both texts.
    EXPECT_STREQ(report.getOldText().buffer(),
                 "ch(\"/obj/geo1/tx\") + geo10 + xgeo1");
    EXPECT_STREQ(report.getNewText().buffer(),
                 "ch(\"/obj/geo2/tx\") + geo10 + xgeo1");
    EXPECT_EQ(e.renameReferences("geo1", "geo2", report), 0);
}

TEST_F(CH_ExpressionTest, RenameHookCanRefuse)
{
    // The hook lives on this test's stack while the registration is global, so it must be
    // unregistered before the test returns.
    RefusingHook hook;
    CHsetRenameHook(&hook);
    EXPECT_EQ(CHgetRenameHook(), &hook);
    CH_Expression e("geo1 + geo1");
    CH_RenameReport report;
    // The hook is asked once for the whole text, with both words already replaced in the proposed
    // text. A refusal gives 0 and leaves the expression as it was.
    EXPECT_EQ(e.renameReferences("geo1", "box", report), 0);
    EXPECT_STREQ(e.getText(), "geo1 + geo1");
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(hook.oldText, "geo1 + geo1");
    EXPECT_EQ(hook.newText, "box + box");
    hook.allow = 1;
    EXPECT_EQ(e.renameReferences("geo1", "box", report), 2);
    EXPECT_STREQ(e.getText(), "box + box");
    CHsetRenameHook(nullptr);
}

// ---------------------------------------------------------------------
// Stored forms

std::string
be16(int v)
{
    // High byte first: 200 becomes the bytes 0x00 0xC8.
    std::string s;
    s += (char)((v >> 8) & 0xff);
    s += (char)(v & 0xff);
    return s;
}

std::string
be32(int v)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += (char)((v >> shift) & 0xff);
    return s;
}

std::string
packet(int classId, int code, const std::string &body)
{
    // The length counts the header too: four bytes of length, two of class and two of code. For
    // "cubic()" the body is 2 + 7 = 9 bytes, so the length is 17.
    return be32((int)body.size() + 8) + be16(classId) + be16(code) + body;
}

std::string
binaryText(const std::string &t)
{
    return be16((int)t.size()) + t;
}

TEST_F(CH_ExpressionTest, LoadsTextForm)
{
    CH_Expression e("0");
    // The unquoted form ends at the first blank, so "rest" is not taken into the text.
    std::istringstream word("linear()  rest");
    e.load(word, 0);
    EXPECT_STREQ(e.getText(), "linear()");

    // The stream holds an outer pair of quotes and backslashes before the inner ones. Loading
    // removes both.
    std::istringstream quoted("\"1 + \\\"2\\\"\"");
    e.load(quoted, 0);
    EXPECT_STREQ(e.getText(), "1 + \"2\"");
    EXPECT_LT(UTgetErrorSeverity(), 3);
}

TEST_F(CH_ExpressionTest, LoadsBinaryForm)
{
    // Code 1 carries the text and code 0 closes the sequence. Packets with another code or class
    // are skipped with a warning, and the text is still taken from the packet after them. The
    // truncated case keeps 12 of 18 bytes: the header, the string length and "sp".
    const int cls = 5;
    struct Case {
        const char *name;
        std::string bytes;
        const char *text;      // expected text afterwards
        int warning;           // Common warning expected (0 none)
        bool error;            // an error (severity 3) expected
    } cases[] = {
        {"plain", packet(cls, 1, binaryText("cubic()")) + packet(cls, 0, ""),
         "cubic()", 0, false},
        {"unknown code",
         packet(cls, 9, "xyz") + packet(cls, 1, binaryText("ease()")) +
             packet(cls, 0, ""),
         "ease()", 8, false},
        {"other class",
         packet(6, 1, "ab") + packet(cls, 1, binaryText("$F")) +
             packet(cls, 0, ""),
         "$F", 7, false},
        // The string's length points beyond its packet: never read from
        // the following packet.
        {"length beyond packet",
         packet(cls, 1, be16(200) + "abc") + packet(cls, 0, ""), "old", 0,
         true},
        {"truncated", packet(cls, 1, binaryText("spline()")).substr(0, 12),
         "old", 0, true},
    };
    for (const Case &c : cases) {
        // Errors outlast a case, and load does nothing once one is recorded, so a case left
        // uncleared would make the next keep "old".
        UTgetErrorManager()->clearErrors();
        CH_Expression e("old");
        std::istringstream is(c.bytes);
        // The second argument selects the stored form: 1 for binary packets, 0 for text.
        e.load(is, 1);
        EXPECT_STREQ(e.getText(), c.text) << c.name;
        if (c.warning) {
            EXPECT_GE(UTfindError("Common", c.warning), 0) << c.name;
        }
        if (c.error) {
            EXPECT_GE(UTgetErrorSeverity(), 3) << c.name;
        } else {
            EXPECT_LT(UTgetErrorSeverity(), 3) << c.name;
        }
    }
}

TEST_F(CH_ExpressionTest, LoadDoesNothingAfterAnError)
{
    UTaddCommonError(5, "earlier");
    CH_Expression e("kept");
    // This would load as a plain word, so "kept" surviving shows that the earlier error alone
    // stopped the load.
    std::istringstream is("other");
    e.load(is, 0);
    EXPECT_STREQ(e.getText(), "kept");
}

}  // namespace
