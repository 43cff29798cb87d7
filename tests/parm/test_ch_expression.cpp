// Channel expressions, rename reports and the tension spline.
#include "CH_Expression.h"
#include "CH_TensionSpline.h"
#include "ChTestFixture.h"
#include "EXPR.h"
#include "KvTestSupport.h"
#include "UT_ErrorManager.h"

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
// Tension spline

std::string
tableFile()
{
    return "tests/parm/data/ch_tension_spline.txt";
}

// Loads one "pts" record into the spline. The id at index 0 is skipped, the four settings follow,
// and from index 5 the values are taken in x, y pairs; the test i + 1 < size drops a lone value at
// the end. The record must hold at least five values. A failed ASSERT here returns from this
// helper only, and the calling test goes on.
void
fillSpline(CH_TensionSpline &sp, const std::vector<double> &pts)
{
    // pts: id tension slopeSwitch startSlope endSlope x0 y0 x1 y1 ...
    sp.clear();
    sp.myTension = (float)pts[1];
    sp.mySlopeSwitch = (int)pts[2];
    sp.myStartSlope = (float)pts[3];
    sp.myEndSlope = (float)pts[4];
    for (size_t i = 5; i + 1 < pts.size(); i += 2)
        ASSERT_TRUE(sp.append((float)pts[i], (float)pts[i + 1]));
}

TEST(CH_TensionSpline, TwoPointsAreAStraightLine)
{
    // The defaults are read before anything else touches the object, so they are the
    // constructor's. Through (0,0) and (1,2) the fitted curve must be y = 2x, so 0.25 gives 0.5
    // although the tension is 1.
    CH_TensionSpline sp;
    EXPECT_EQ(sp.myTension, 1.0f);
    EXPECT_EQ(sp.myStartSlope, -2.0f);
    EXPECT_EQ(sp.myEndSlope, -1.0f);
    EXPECT_EQ(sp.mySlopeSwitch, 0);
    sp.append(0.0f, 0.0f);
    sp.append(1.0f, 2.0f);
    sp.fit();
    EXPECT_FLOAT_EQ(sp.evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(sp.evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(sp.evaluate(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(sp.evaluate(0.25f), 0.5f);
}

TEST(CH_TensionSpline, MatchesDoublePrecisionReference)
{
    // One file holds several kinds of record, told apart by tag. A "pts" record describes a curve,
    // and a "val" record holds a curve id, an x and the expected y.
    auto cases = kvtest::loadTaggedRecords(tableFile(), "pts");
    auto values = kvtest::loadTaggedRecords(tableFile(), "val");
    // Case 5 holds 500 points with one interval whose scaled tension is
    // far beyond the float range of exp().
    ASSERT_GE(cases.size(), 6u) << tableFile();
    ASSERT_FALSE(values.empty());
    // Each "val" id needs a "pts" record: operator[] would make an empty vector for an unknown id,
    // and fillSpline indexes the first five values without a check.
    std::map<int, std::vector<double>> byId;
    for (auto &c : cases)
        byId[(int)c[0]] = c;

    for (auto &v : values) {
        ASSERT_EQ(v.size(), 3u);
        CH_TensionSpline sp;
        fillSpline(sp, byId[(int)v[0]]);
        sp.fit();
        float got = sp.evaluate((float)v[1]);
        double want = v[2];
        // The hyperbolic terms are formed from exp() in float, which loses
        // digits as the scaled tension times the interval shrinks.
        double tol = sp.myTension < 0.5f ? 2e-3 : 2e-4;
        // The tolerance is relative for values above 1 in size and absolute below: at tension 1 a
        // wanted 50 may be off by 0.01, a wanted 0.1 by 0.0002.
        EXPECT_NEAR(got, want, tol * std::max(1.0, std::fabs(want)))
            << "case " << v[0] << " at x = " << v[1];
    }
}

TEST(CH_TensionSpline, PassesThroughItsPoints)
{
    auto cases = kvtest::loadTaggedRecords(tableFile(), "pts");
    ASSERT_FALSE(cases.empty());
    for (auto &c : cases) {
        CH_TensionSpline sp;
        fillSpline(sp, c);
        sp.fit();
        // The x values come from the spline's own float array, so a knot is hit exactly and no
        // conversion from the table's doubles can add to the error.
        for (int i = 0; i < sp.myCount; ++i)
            EXPECT_NEAR(sp.evaluate(sp.myPoints[i].x), sp.myPoints[i].y,
                        1e-4f * std::max(1.0f, std::fabs(sp.myPoints[i].y)))
                << "case " << c[0] << " point " << i;
    }
}

// With little tension the curve approaches the cubic spline with the same
// end slopes.
TEST(CH_TensionSpline, LowTensionApproachesCubicSpline)
{
    auto cases = kvtest::loadTaggedRecords(tableFile(), "pts");
    auto cubic = kvtest::loadTaggedRecords(tableFile(), "cub");
    ASSERT_FALSE(cubic.empty());
    std::map<int, std::vector<double>> byId;
    for (auto &c : cases)
        byId[(int)c[0]] = c;
    // A "cub" record has the same layout as a "val" record: curve id, x, expected y. Here the
    // limit of 5e-3 is absolute, wide enough for the small tension that remains.
    for (auto &v : cubic) {
        CH_TensionSpline sp;
        fillSpline(sp, byId[(int)v[0]]);
        sp.fit();
        EXPECT_NEAR(sp.evaluate((float)v[1]), v[2], 5e-3) << "x = " << v[1];
    }
}

TEST(CH_TensionSpline, DegenerateInputsStayFinite)
{
    // An empty spline evaluates to 0, and a single point gives its y away from its x as well: the
    // point is at x = 2 and the query at 3. fit() has to accept both counts.
    CH_TensionSpline sp;
    // No points, one point.
    sp.fit();
    EXPECT_EQ(sp.evaluate(3.0f), 0.0f);
    sp.append(2.0f, 7.0f);
    sp.fit();
    EXPECT_EQ(sp.evaluate(3.0f), 7.0f);

    // Coincident x values: zero divisors count as one.
    sp.clear();
    sp.append(0.0f, 0.0f);
    sp.append(1.0f, 1.0f);
    sp.append(1.0f, 2.0f);
    sp.append(2.0f, 0.0f);
    sp.fit();
    // The step 0.125 is exact in binary, so x lands on 0, 1 and 2 precisely, including the doubled
    // knot at 1, and also runs half a unit past both ends.
    for (float x = -0.5f; x <= 2.5f; x += 0.125f)
        EXPECT_TRUE(std::isfinite(sp.evaluate(x))) << x;

}

TEST(CH_TensionSpline, HoldsAtMostFiveHundredPoints)
{
    CH_TensionSpline sp;
    int appended = 0;
    // append() returns 1 for a point it stores and 0 for one it refuses, so the sum over 600 tries
    // is the number stored. The y values alternate between 0 and 1.
    for (int i = 0; i < 600; ++i)
        appended += sp.append((float)i, (float)(i & 1));
    EXPECT_EQ(appended, CH_SPLINE_MAX_POINTS);
    EXPECT_EQ(sp.myCount, CH_SPLINE_MAX_POINTS);
    // A count set beyond the array by hand is clamped, not read past.
    sp.myCount = 100000;
    // fit() itself brings the count back into range. The stored points survive that: the last
    // index, 499, is odd, so its y is 1.
    sp.fit();
    EXPECT_EQ(sp.myCount, CH_SPLINE_MAX_POINTS);
    EXPECT_NEAR(sp.evaluate(499.0f), 1.0f, 1e-3f);
}

// ---------------------------------------------------------------------
// Rename reports

TEST(CH_RenameReport, LabelsAndVisitedObjects)
{
    // A label is the path, a slash and the item, so an item without a path reads "/tx". setPath()
    // also resets the item to one blank; a caller therefore has to set the path first and the item
    // after it.
    CH_RenameReport r;
    EXPECT_EQ(r.getRenamerFlag(), 0);
    EXPECT_EQ(r.getValue(), 0);
    r.setItem("tx");
    EXPECT_STREQ(r.getLabel().buffer(), "/tx");
    r.setPath("/obj/geo1");
    EXPECT_STREQ(r.getItem().buffer(), " ");
    EXPECT_STREQ(r.getLabel().buffer(), "/obj/geo1/ ");
    r.setItem("ty");
    EXPECT_STREQ(r.getLabel().buffer(), "/obj/geo1/ty");

    // Objects are told apart by address alone, so the two integers need no value. findVisited()
    // returns the position in the order of adding, or -1 for an address that was not added.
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
    // setText() only stores the text and marks it unevaluated. The first evaluate() clears that
    // mark and leaves a program behind, which is why the flags are checked on both sides of the
    // call.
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

    // The caller owns the returned buffer and releases it with free(), not delete. A whole number
    // is written without decimals, so 8.0 becomes "8".
    char *s = e.evaluateString();
    EXPECT_STREQ(s, "8");
    std::free(s);
}

// Handlers of two helper functions: one reads "time" (marks the running
// evaluation), the other evaluates a nested expression that calls it.
float theInnerValue = 0.0f;
// The inner expression is gone once nestHandler returns, so its value and flags are copied to
// these globals for the test to read.
uint32_t theInnerFlags = 0;

void
markHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    CH_Expression::markTimeDependent();
    result->data.f = 5.0f;
}

// Runs a second evaluation while the outer one is still in progress. With the mark function giving
// 5, the inner value is 5 + 1 = 6 and the result handed to the outer expression is 12.
void
nestHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    CH_Expression inner("chtest_mark() + 1");
    theInnerValue = inner.evaluate();
    theInnerFlags = inner.getFlags();
    result->data.f = theInnerValue * 2.0f;
}

TEST_F(CH_ExpressionTest, TimeMarkerBelongsToTheInnermostEvaluation)
{
    // The functions are static, and so is the flag, so their addresses stay valid after the test
    // ends and a repeat within the same process does not register the names twice.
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

    // The mark is set during the inner evaluation and must be used up there. If it leaked
    // outwards, outer would be flagged time dependent although its own text calls only
    // chtest_nest().
    CH_Expression outer("chtest_nest()");
    EXPECT_FLOAT_EQ(outer.evaluate(), 12.0f);
    EXPECT_FLOAT_EQ(theInnerValue, 6.0f);
    EXPECT_TRUE(theInnerFlags & CH_EXPR_TIME_DEPENDENT);
    EXPECT_FALSE(outer.isTimeDependent());
    EXPECT_EQ(CH_Expression::getTimeMarker(), 0);
}

// Answers each request with the value of allow, where 0 refuses the rename. It copies both texts
// out of the report, so the test can still check them after the call.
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
    // A word ends at a slash, quote or blank but not at a letter or digit. So "geo1" matches
    // inside the path, while "geo10" and "xgeo1" stay. The return value is the number of places
    // replaced.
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
    RefusingHook hook;
    CHsetRenameHook(&hook);
    EXPECT_EQ(CHgetRenameHook(), &hook);
    CH_Expression e("geo1 + geo1");
    // The hook is asked once for the whole expression, not once per match: two matches, one call.
    // It sees the finished proposal "box + box" while the expression still holds its old text,
    // which a refusal leaves in place.
    CH_RenameReport report;
    EXPECT_EQ(e.renameReferences("geo1", "box", report), 0);
    EXPECT_STREQ(e.getText(), "geo1 + geo1");
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(hook.oldText, "geo1 + geo1");
    EXPECT_EQ(hook.newText, "box + box");
    hook.allow = 1;
    EXPECT_EQ(e.renameReferences("geo1", "box", report), 2);
    EXPECT_STREQ(e.getText(), "box + box");
    // The hook is a local object behind a global pointer, so it must be taken out before the test
    // returns. The checks above are all EXPECT, so a failure cannot skip this line.
    CHsetRenameHook(nullptr);
}

// ---------------------------------------------------------------------
// Stored forms

std::string
be16(int v)
{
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

// Builds one packet: a four byte length, two bytes each of class and code, then the body. The
// length counts the eight header bytes too, so an empty body gives 8 and the nine byte body for
// "cubic()" gives 17.
std::string
packet(int classId, int code, const std::string &body)
{
    return be32((int)body.size() + 8) + be16(classId) + be16(code) + body;
}

// A string is stored as a two byte length and its characters, without a terminating zero.
std::string
binaryText(const std::string &t)
{
    return be16((int)t.size()) + t;
}

TEST_F(CH_ExpressionTest, LoadsTextForm)
{
    CH_Expression e("0");
    // A second argument of 0 selects the text form. A bare word ends at the first blank, so "rest"
    // is not taken; a quoted one may hold blanks, and its backslash escapes are undone.
    std::istringstream word("linear()  rest");
    e.load(word, 0);
    EXPECT_STREQ(e.getText(), "linear()");

    std::istringstream quoted("\"1 + \\\"2\\\"\"");
    e.load(quoted, 0);
    EXPECT_STREQ(e.getText(), "1 + \"2\"");
    EXPECT_LT(UTgetErrorSeverity(), 3);
}

TEST_F(CH_ExpressionTest, LoadsBinaryForm)
{
    // Code 1 carries the text and code 0 ends the object. Packets with another code or class are
    // skipped with a warning, and reading goes on. The truncated case keeps 12 bytes: the header,
    // the string length 8 and just "sp".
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
        // load() does nothing once an error is pending, so without this reset one failing case
        // would make all later cases keep "old".
        UTgetErrorManager()->clearErrors();
        CH_Expression e("old");
        std::istringstream is(c.bytes);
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
    std::istringstream is("other");
    e.load(is, 0);
    EXPECT_STREQ(e.getText(), "kept");
}

}  // namespace
