// Ordinal and string parameter values: defaults, menus, ranges, setting,
// expansion with its cache, references, command words and saved forms.
#include "tests/prm/PrmTestFixture.h"

#include "ch/CH_Expression.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"

#include <climits>

namespace {

PRM_Name theToggleName("tog", "Toggle");
PRM_Name theIntName("num", "Number");
PRM_Name theVecName("vec", "Vector");
PRM_Name theStrName("path", "Path");
PRM_Name theMenuItems[] = {PRM_Name("low", "Low"), PRM_Name("mid", "Mid"),
                           PRM_Name("high", "High"), PRM_Name()};
PRM_ChoiceList theMenu(PRM_CHOICELIST_SINGLE, theMenuItems);
PRM_Name theMenuName("level", "Level");
PRM_Default theMenuDefault(0.0f, "mid");
PRM_Range theHardRange(PRM_RANGE_RESTRICTED, 0.0f, PRM_RANGE_RESTRICTED, 10.0f);
PRM_Range theUiRange(PRM_RANGE_UI, 0.0f, PRM_RANGE_UI, 10.0f);
PRM_Default theVecDefaults[] = {PRM_Default(7.0f), PRM_Default(8.9f),
                                PRM_Default(-9.9f)};
PRM_Default theStrDefaults[] = {PRM_Default(0.0f, "one"),
                                PRM_Default(0.0f, nullptr)};

PRM_Template theToggle(0x101, 1, &theToggleName);
PRM_Template theHard(PRM_TYPE_ORDINAL, 1, &theIntName, nullptr, nullptr,
                     &theHardRange);
PRM_Template theUi(PRM_TYPE_ORDINAL, 1, &theIntName, nullptr, nullptr,
                   &theUiRange);
PRM_Template theVec(PRM_TYPE_ORDINAL, 3, &theVecName, theVecDefaults);
PRM_Template theMenuParm(PRM_TYPE_ORDINAL, 1, &theMenuName, &theMenuDefault,
                         &theMenu);
PRM_Template theStr(PRM_TYPE_STRING, 2, &theStrName, theStrDefaults);
// Items that also answer to an older token.
PRM_Name theRenamedItems[] = {PRM_Name("none", "None"), PRM_Name("__ keyA a", "A"),
                              PRM_Name("__ keyB b", "B"), PRM_Name()};
PRM_ChoiceList theRenamedMenu(PRM_CHOICELIST_SINGLE, theRenamedItems);
PRM_Name theRenamedName("hotkey", "Hot Key");
PRM_Template theRenamedParm(PRM_TYPE_ORDINAL, 1, &theRenamedName, nullptr,
                            &theRenamedMenu);
PRM_Template theQuoted(0x103, 1, &theStrName);

class PRM_ValueTest : public PrmTestFixture {};

TEST_F(PRM_ValueTest, OrdinalMenusRangesAndDefaults)
{
    PRM_Ordinal tog(&theToggle, myCollection);
    UT_String s;
    tog.setInt(0, 1, 0, 0, 0);
    tog.evalString(nullptr, 0, s, 0, 1);
    EXPECT_EQ("on", str(s));
    tog.setInt(0, 7, 0, 0, 0);
    tog.evalString(nullptr, 0, s, 0, 1);
    EXPECT_EQ("7", str(s));

    PRM_Ordinal hard(&theHard, myCollection), ui(&theUi, myCollection);
    hard.setInt(0, 15, 0, 0, 0);
    ui.setInt(0, 15, 0, 0, 0);
    int v = 0;
    hard.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(10, v);
    ui.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(15, v);
    // Number texts of two evaluations stay apart.
    UT_String other;
    hard.evalString(nullptr, 0, other, 0, 1);
    EXPECT_EQ("10", str(other));
    EXPECT_EQ("7", str(s));

    // Values beyond int's range end at its nearest end.
    struct { float in; int out; } rounding[] = {{2.5f, 3}, {-2.5f, -2},
                                                {0.49f, 0}, {-0.51f, -1},
                                                {2147483648.0f, INT_MAX},
                                                {4.29e24f, INT_MAX},
                                                {-4.29e24f, INT_MIN},
                                                {-2147483648.0f, INT_MIN}};
    for (auto &r : rounding) {
        SCOPED_TRACE(r.in);
        ui.setFloat(0, r.in, 0, 0, 0);
        ui.evalInt(nullptr, 0, v, 0);
        EXPECT_EQ(r.out, v);
    }

    PRM_Ordinal vec(&theVec, myCollection);
    EXPECT_TRUE(vec.isDefault());
    float f[3];
    vec.evalFloats(nullptr, 0, f);
    EXPECT_EQ(7.0f, f[0]);
    EXPECT_EQ(8.0f, f[1]);   // defaults truncate toward zero
    EXPECT_EQ(-9.0f, f[2]);

    PRM_Ordinal menu(&theMenuParm, myCollection);
    menu.evalString(nullptr, 0, s, 0, 1);
    EXPECT_EQ("mid", str(s));
    menu.setString(0, UT_String("high"), 0, 0, 0);
    menu.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(2, v);
    menu.setString(0, UT_String("12"), 0, 0, 0);
    menu.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(12, v);
    EXPECT_FALSE(hasMessage("PRM", 6));
    menu.setString(0, UT_String("bogus"), 0, 0, 0);
    menu.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(0, v);
    EXPECT_TRUE(hasMessage("PRM", 6));
}


// The template's defaults as read back per component: the float, the
// float truncated toward zero, the text; 0 and "" for a component past the
// vector, a template without defaults or a default without text.
TEST_F(PRM_ValueTest, DefaultsPerComponent)
{
    PRM_Ordinal vec(&theVec, myCollection), none(&theHard, myCollection);
    PRM_String text(&theStr, myCollection);
    const struct {
        const PRM_Value *value;
        int component;
        float f;
        int i;
        const char *s;
    } cases[] = {
        {&vec, 0, 7.0f, 7, ""},     {&vec, 1, 8.9f, 8, ""},
        {&vec, 2, -9.9f, -9, ""},   {&vec, 3, 0.0f, 0, ""},
        {&vec, -1, 0.0f, 0, ""},    {&none, 0, 0.0f, 0, ""},
        {&text, 0, 0.0f, 0, "one"}, {&text, 1, 0.0f, 0, ""},
        {&text, 2, 0.0f, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value->getLabel() << " " << c.component);
        float f = 99.0f;
        int i = 99;
        UT_String s("stale");
        c.value->getDefaultFloat(f, c.component);
        c.value->getDefaultInt(i, c.component);
        c.value->getDefaultString(s, c.component);
        EXPECT_FLOAT_EQ(f, c.f);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(str(s), c.s);
    }
}
// A menu item whose token lists an older one loads from either and gives
// its first token as its text; the texts of two such values stay apart
// (the canonical token is made in one shared string).
TEST_F(PRM_ValueTest, RenamedMenuItemsLoadFromEitherTokenAndKeepTheirText)
{
    PRM_Ordinal first(&theRenamedParm, myCollection), second(&theRenamedParm, myCollection);
    const struct {
        const char *saved;
        int item;
    } cases[] = {{"( \"keyA\" )", 1}, {"( \"a\" )", 1}, {"( \"keyB\" )", 2},
                 {"( \"b\" )", 2}, {"( \"none\" )", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        clearErrors();
        std::istringstream in(c.saved);
        first.load(in, 0);
        int v = -1;
        first.evalInt(nullptr, 0, v, 0);
        EXPECT_EQ(c.item, v);
        EXPECT_EQ(0, severity());
    }
    first.setInt(0, 1, 0, 0, 0);
    second.setInt(0, 2, 0, 0, 0);
    UT_String a, b;
    first.evalString(nullptr, 0, a, 0, 1);
    second.evalString(nullptr, 0, b, 0, 1);
    EXPECT_EQ("keyA", str(a));
    EXPECT_EQ("keyB", str(b));
}

TEST_F(PRM_ValueTest, OrdinalTextForms)
{
    struct Case {
        const char *text;
        int values[3];
        int warning;  // PRM code expected, or 0
        bool error9;
    } cases[] = {
        {"( 1 2 3 )", {1, 2, 3}, 0, false},
        {"( 1 2 )", {1, 2, -9}, 2, false},
        {"( 1 2 3 4 )", {1, 2, 3}, 3, false},
        {"[ x y ] ( 4 5 6 )", {4, 5, 6}, 0, false},
        {"( 1 abc 3 )", {1, 8, 3}, 7, false},
        {"1 2 3", {7, 8, -9}, 0, true},
        {"(\n-4\t5\n6)", {-4, 5, -9}, 0, true},  // "6)" is not ")"
        // Digits past an int's reach stop at the bound of their sign.
        {"( 99999999999 -99999999999 +0000000000000000000042 )",
         {2147483647, -2147483647 - 1, 42}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clearErrors();
        PRM_Ordinal vec(&theVec, myCollection);
        std::istringstream in(c.text);
        vec.load(in, 0);
        float f[3];
        vec.evalFloats(nullptr, 0, f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ((float)c.values[i], f[i]) << i;
        }
        if (c.warning) {
            EXPECT_TRUE(hasMessage("PRM", c.warning));
        }
        EXPECT_EQ(c.error9, hasMessage("PRM", 9) ||
                                severity() >= UT_SEVERITY_ERROR);
    }
    clearErrors();
    PRM_Ordinal tog(&theToggle, myCollection);
    std::istringstream in("( \"on\" )");
    tog.load(in, 0);
    int v = 0;
    tog.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(1, v);
    EXPECT_EQ(0, severity());
}

TEST_F(PRM_ValueTest, OrdinalBinaryForm)
{
    PRM_Ordinal vec(&theVec, myCollection);
    std::string data = packet(PK_ORDINAL, 2, be32(5)) +
                       packet(PK_STRING, 2, be32(6)) +  // foreign: a position
                       packet(PK_ORDINAL, 2, be32((uint32_t)-3)) +
                       packet(PK_ORDINAL, 2, be32(9)) +  // one too many
                       packet(PK_ORDINAL, 0, "");
    std::istringstream in(data);
    vec.load(in, 1);
    float f[3];
    vec.evalFloats(nullptr, 0, f);
    EXPECT_EQ(5.0f, f[0]);
    EXPECT_EQ(8.0f, f[1]);
    EXPECT_EQ(-3.0f, f[2]);
    EXPECT_TRUE(hasMessage("Common", 7));
    EXPECT_TRUE(hasMessage("PRM", 3));

    clearErrors();
    PRM_Ordinal menu(&theMenuParm, myCollection);
    std::string m = packet(PK_ORDINAL, 1, savedString("high")) +
                    packet(PK_ORDINAL, 0, "");
    std::istringstream in2(m);
    menu.load(in2, 1);
    int v = 0;
    menu.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(2, v);
    EXPECT_EQ(0, severity());

    // A packet that claims more than the stream holds stops the load.
    clearErrors();
    std::string cut = packet(PK_ORDINAL, 2, be32(5)).substr(0, 9);
    std::istringstream in3(cut);
    menu.load(in3, 1);
    EXPECT_GE(severity(), 3);
}

TEST_F(PRM_ValueTest, StringExpansionIsCached)
{
    PRM_String s(&theStr, myCollection);
    UT_String out;
    s.evalString(nullptr, 0, out, 0, 1);
    EXPECT_EQ("one", str(out));
    EXPECT_TRUE(s.isExpansionIdentity());
    s.evalString(nullptr, 0, out, 1, 1);
    EXPECT_EQ("", str(out));
    EXPECT_TRUE(s.isDefault());

    s.setString(0, UT_String("f$F"), 0, 0, 0);
    EXPECT_FALSE(s.isExpansionIdentity());
    s.evalString(nullptr, 1.0f, out, 0, 1);
    EXPECT_EQ("f61", str(out));
    EXPECT_TRUE(s.isTimeDependent());
    EXPECT_FALSE(s.isExpansionIdentity());
    s.evalString(nullptr, 0, out, 0, 0);
    EXPECT_EQ("f$F", str(out));

    s.setFloat(0, 2.5f, 0, 1, 0);
    EXPECT_TRUE(s.isExpansionIdentity());
    float f = 0;
    s.evalFloat(nullptr, 0, f, 1);
    EXPECT_EQ(2.5f, f);
}

// A string's expressions run for the evaluation that asks: its data
// access reaches the functions they call, so a synth's string learns no
// more of the disk than the synth may, whatever the commands' access.
TEST_F(PRM_ValueTest, StringExpansionRunsForTheCallersAccess)
{
    const std::string dir = kvtest::sourceDir() + "/data";
    const VFS_Access trusted = VFS_Access::trusted();
    const VFS_Access synth = VFS_Access::synth(dir);
    const VFS_Access synthNoScratch = VFS_Access::synth();
    const struct {
        const char *label;
        const VFS_Access *access;
        std::string expect;
    } cases[] = {
        {"trusted finds it on the path", &trusted, dir + "/Icons.index"},
        {"no access named: the commands'", nullptr, dir + "/Icons.index"},
        {"synth finds it in its scratch folder", &synth, dir + "/Icons.index"},
        {"synth without a scratch folder", &synthNoScratch, "Icons.index"},
    };
    PRM_String s(&theStr, myCollection);
    s.setString(0, UT_String("`findfile(\"Icons.index\")`"), 0, 0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPR_Context ctx(0.5f);
        ctx.access = c.access;
        UT_String out;
        s.evalString(nullptr, ctx, out, 0, 1);
        EXPECT_EQ(c.expect, str(out));
    }
}

TEST_F(PRM_ValueTest, StringReferences)
{
    PRM_String s(&theStr, myCollection);
    s.setString(0, UT_String("geo1/ geo10"), 0, 0, 0);
    EXPECT_TRUE(s.refersTo("geo1"));
    EXPECT_FALSE(s.refersTo("geo"));
    CH_RenameReport report;
    EXPECT_EQ(1, s.renameReferences("geo1", "geo2", report));
    UT_String out;
    s.getExpression(0, out, 0);
    EXPECT_EQ("geo2/ geo10", str(out));
    // A second walk with the same report does nothing.
    EXPECT_EQ(0, s.renameReferences("geo2", "geo3", report));

    PRM_String q(&theQuoted, myCollection);
    q.setString(0, UT_String("geo1 `ch(\"geo1/tx\")`"), 0, 0, 0);
    CH_RenameReport report2;
    EXPECT_EQ(1, q.renameReferences("geo1", "geo9", report2));
    q.getExpression(0, out, 0);
    EXPECT_EQ("geo1 `ch(\"geo9/tx\")`", str(out));
}

TEST_F(PRM_ValueTest, StringForms)
{
    struct Case {
        const char *text;
        bool binary;
        const char *first, *second;
        int code;
    } cases[] = {
        {"( \"a b\" c )", false, "a b", "c", 0},
        {"( x )", false, "x", "", 2},
        {"( x y z )", false, "x", "y", 3},
        {"x y", false, "one", "", 9},
        {"( x", false, "one", "", 0},  // the text ends inside the list
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clearErrors();
        PRM_String s(&theStr, myCollection);
        std::istringstream in(c.text);
        s.load(in, 0);
        UT_String out;
        s.getExpression(0, out, 0);
        EXPECT_EQ(c.first, str(out));
        s.getExpression(0, out, 1);
        EXPECT_EQ(c.second, str(out));
        if (c.code) {
            EXPECT_TRUE(hasMessage("PRM", c.code));
        }
    }
    clearErrors();
    PRM_String s(&theStr, myCollection);
    std::string data = packet(PK_STRING, 1, savedString("bin one")) +
                       packet(PK_STRING, 1, savedString("two")) +
                       packet(PK_STRING, 0, "");
    std::istringstream in(data);
    s.load(in, 1);
    UT_String out;
    s.getExpression(0, out, 0);
    EXPECT_EQ("bin one", str(out));
    s.getExpression(0, out, 1);
    EXPECT_EQ("two", str(out));
    EXPECT_EQ(0, severity());
}

TEST_F(PRM_ValueTest, LongWordsAreBounded)
{
    PRM_Ordinal vec(&theVec, myCollection);
    std::string text = "( " + std::string(100000, '7') + " 2 3 )";
    std::istringstream in(text);
    vec.load(in, 0);
    float f[3];
    vec.evalFloats(nullptr, 0, f);
    EXPECT_EQ(2147483647.0f, f[0]);
    EXPECT_EQ(2.0f, f[1]);
    EXPECT_EQ(3.0f, f[2]);
}

TEST_F(PRM_ValueTest, SettingFromWords)
{
    struct Case {
        std::vector<std::string> words;
        int consumed;
        int values[3];
    } cases[] = {
        {{"1", "2", "3", "4"}, 3, {1, 2, 3}},
        {{"(", "1", "2", ")", "x"}, 4, {1, 2, -9}},
        {{"(", "1", "2", "3", ")"}, 5, {1, 2, 3}},
        {{"5", ")", "6"}, 1, {5, 8, -9}},
        {{"-99999999999", "4294967297", " 7 "}, 3, {-2147483647 - 1, 2147483647, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        PRM_Ordinal vec(&theVec, myCollection);
        kvtest::Argv argv(c.words);
        EXPECT_EQ(c.consumed, vec.setFromWords(argv.argc(), argv.argv(), 0, 0));
        float f[3];
        vec.evalFloats(nullptr, 0, f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((float)c.values[i], f[i]);
    }
}

// Ranges whose hard minimum lies above their hard maximum show the order of
// the clamps: one component's evaluation applies the minimum and then, on
// its own, the maximum; the evaluation of all components tests the maximum
// only when the minimum did not apply. Values worked by hand from those two
// rules.
TEST_F(PRM_ValueTest, ClampOrderOfOneAndAllComponents)
{
    static PRM_Range crossed(PRM_RANGE_RESTRICTED, 5.5f, PRM_RANGE_RESTRICTED, 3.7f);
    static PRM_Template tmpl(PRM_TYPE_ORDINAL, 1, &theIntName, nullptr, nullptr,
                             &crossed);
    struct Case {
        int stored, one, all;
    } cases[] = {
        {4, 3, 5},    // below the minimum: 5 (truncated), then above 3.7: 3
        {10, 3, 3},   // only above the maximum
        {-20, 3, 5},  // below the minimum
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        PRM_Ordinal v(&tmpl, myCollection);
        v.setInt(0, c.stored, 0, 0, 0);
        int one = 0;
        v.evalInt(nullptr, 0, one, 0);
        EXPECT_EQ(c.one, one);
        float all = 0;
        v.evalFloats(nullptr, 0, &all);
        EXPECT_EQ((float)c.all, all);
    }
}

// Copying takes as many components as the shorter of the two values has;
// a string copy owns its texts and expands them again.
TEST_F(PRM_ValueTest, CopyTakesTheShorterVector)
{
    static PRM_Template pair(PRM_TYPE_ORDINAL, 2, &theIntName);
    PRM_Ordinal vec(&theVec, myCollection), two(&pair, myCollection);
    two.setInt(0, 40, 0, 0, 0);
    two.setInt(0, 41, 0, 1, 0);
    EXPECT_EQ(2, vec.copyValue(two));
    float f[3];
    vec.evalFloats(nullptr, 0, f);
    EXPECT_EQ(40.0f, f[0]);
    EXPECT_EQ(41.0f, f[1]);
    EXPECT_EQ(-9.0f, f[2]);  // beyond the source: left as it was
    vec.setInt(0, 50, 0, 0, 0);
    EXPECT_EQ(2, two.copyValue(vec));
    int v = 0;
    two.evalInt(nullptr, 0, v, 0);
    EXPECT_EQ(50, v);

    static PRM_Template one(PRM_TYPE_STRING, 1, &theStrName);
    PRM_String s(&theStr, myCollection), t(&one, myCollection);
    UT_String out;
    s.evalString(nullptr, 0, out, 0, 1);
    ASSERT_TRUE(s.isExpansionIdentity());
    {
        UT_String text("copied");
        t.setString(0, text, 0, 0, 0);
    }
    EXPECT_EQ(1, s.copyValue(t));
    EXPECT_FALSE(s.isExpansionIdentity());
    t.setString(0, UT_String("changed"), 0, 0, 0);
    s.getExpression(0, out, 0);
    EXPECT_EQ("copied", str(out));
    s.getExpression(0, out, 1);
    EXPECT_EQ("", str(out));
}

// Command words set a string's texts in component order: an opening "("
// and the ")" right after the last value are consumed, a ")" ends the
// values early, and the cache of an unchanged expansion is dropped.
TEST_F(PRM_ValueTest, StringFromWords)
{
    struct Case {
        std::vector<std::string> words;
        int consumed;
        const char *first, *second;
    } cases[] = {
        {{"a", "b", "c"}, 2, "a", "b"},
        {{"(", "a", ")", "z"}, 3, "a", ""},
        {{"(", "a", "b", ")"}, 4, "a", "b"},
        {{")", "a"}, 0, "one", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        PRM_String s(&theStr, myCollection);
        UT_String out;
        s.evalString(nullptr, 0, out, 0, 1);
        kvtest::Argv argv(c.words);
        EXPECT_EQ(c.consumed, s.setFromWords(argv.argc(), argv.argv(), 0, 0));
        EXPECT_FALSE(s.isExpansionIdentity());
        s.getExpression(0, out, 0);
        EXPECT_EQ(c.first, str(out));
        s.getExpression(0, out, 1);
        EXPECT_EQ(c.second, str(out));
    }
}

// A switcher's components hold 0 whatever its defaults say (they describe
// its folders) and a saved form with fewer components than folders is no
// fault: no "too few" warning, the rest stay 0.
TEST_F(PRM_ValueTest, SwitcherValuesStartAtZeroAndLoadShortWithoutWarning)
{
    static PRM_Default folders[] = {PRM_Default(3.0f, "First"),
                                    PRM_Default(2.0f, "Second")};
    static PRM_Template switcher(PRM_WORD_SWITCHER, 2, &theVecName, folders);
    PRM_Ordinal v(&switcher, myCollection);
    float f[2] = {-1.0f, -1.0f};
    v.evalFloats(nullptr, 0, f);
    EXPECT_EQ(0.0f, f[0]);
    EXPECT_EQ(0.0f, f[1]);
    EXPECT_TRUE(v.isDefault());

    const struct {
        bool binary;
        std::string data;
    } forms[] = {
        {false, "( 1 )"},
        {true, packet(PK_ORDINAL, 2, be32(1)) + packet(PK_ORDINAL, 0, "")},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.binary);
        clearErrors();
        v.setInt(0, 5, 0, 1, 0);
        std::istringstream in(form.data);
        v.load(in, form.binary);
        v.evalFloats(nullptr, 0, f);
        EXPECT_EQ(1.0f, f[0]);
        EXPECT_EQ(0.0f, f[1]);
        EXPECT_FALSE(hasMessage("PRM", 2));
        EXPECT_EQ(0, severity());
    }
}

// Only an expansion that depends on time marks the list it evaluates for;
// ordinals never mark it.
TEST_F(PRM_ValueTest, EvaluationMarksTheListTimeDependent)
{
    static PRM_Template templates[] = {PRM_Template()};
    const struct {
        const char *text;
        unsigned flags;
    } cases[] = {{"plain", 0u}, {"f$F", (unsigned)PRM_LIST_TIME_DEPENDENT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        PRM_ParmList list(templates, myCollection);
        PRM_String s(&theStr, myCollection);
        s.setString(0, UT_String(c.text), 0, 0, 0);
        UT_String out;
        s.evalString(&list, 2.0f, out, 0, 1);
        EXPECT_EQ(c.flags, list.getFlags() & PRM_LIST_DEPENDENCE_BITS);

        PRM_Ordinal o(&theHard, myCollection);
        int v = 0;
        float all = 0;
        PRM_ParmList quiet(templates, myCollection);
        o.evalInt(&quiet, 2.0f, v, 0);
        o.evalString(&quiet, 2.0f, out, 0, 1);
        o.evalFloats(&quiet, 2.0f, &all);
        EXPECT_EQ(0u, quiet.getFlags() & PRM_LIST_DEPENDENCE_BITS);
    }
}

// A rename the installed hook refuses leaves the text as it was and is not
// counted; the report still carries the old and the new text it was asked
// about.
TEST_F(PRM_ValueTest, RefusedRenameKeepsTheText)
{
    struct Refuse : CH_RenameHook {
        std::string asked;
        int approve(int, int, CH_RenameReport &report) override
        {
            asked = str(report.getNewText());
            return 0;
        }
    } refuse;
    CHsetRenameHook(&refuse);
    PRM_String s(&theStr, myCollection);
    s.setString(0, UT_String("geo1"), 0, 0, 0);
    CH_RenameReport report;
    const int count = s.renameReferences("geo1", "geo2", report);
    CHsetRenameHook(nullptr);
    EXPECT_EQ(0, count);
    EXPECT_EQ("geo2", refuse.asked);
    UT_String out;
    s.getExpression(0, out, 0);
    EXPECT_EQ("geo1", str(out));
}

} // namespace
