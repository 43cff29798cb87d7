// Parameter layouts: each built type's templates, at their offsets from
// its first own token, carry the tokens, types and defaults of its
// table, followed by the common page.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Constant.h"
#include "chop/CHOP_BandEQ.h"
#include "chop/CHOP_Pitch.h"
#include "chop/CHOP_Copy.h"
#include "chop/CHOP_FifthGlove.h"
#include "chop/CHOP_Image.h"
#include "chop/CHOP_Joystick.h"
#include "chop/CHOP_Math.h"
#include "chop/CHOP_MiniBird.h"
#include "chop/CHOP_Puppet.h"
#include "chop/CHOP_Speed.h"
#include "chop/CHOP_Spline.h"
#include "chop/CHOP_Tablet.h"
#include "chop/CHOP_Cycle.h"
#include "chop/CHOP_Interpolate.h"
#include "chop/CHOP_Spectral.h"
#include "chop/CHOP_Composite.h"
#include "chop/CHOP_Count.h"
#include "chop/CHOP_Envelope.h"
#include "chop/CHOP_Lookup.h"
#include "chop/CHOP_Oscillator.h"
#include "chop/CHOP_ParametricEQ.h"
#include "chop/CHOP_Null.h"
#include "chop/CHOP_Resample.h"
#include "chop/CHOP_Sequence.h"
#include "chop/CHOP_Export.h"
#include "chop/CHOP_Expression.h"
#include "chop/CHOP_Fetch.h"
#include "chop/CHOP_File.h"
#include "chop/CHOP_Filter.h"
#include "chop/CHOP_Function.h"
#include "chop/CHOP_Geometry.h"
#include "chop/CHOP_Keyboard.h"
#include "chop/CHOP_Lag.h"
#include "chop/CHOP_Merge.h"
#include "chop/CHOP_Noise.h"
#include "chop/CHOP_Object.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_QEL.h"
#include "chop/CHOP_Select.h"
#include "chop/CHOP_Delete.h"
#include "chop/CHOP_PassFilter.h"
#include "chop/CHOP_Rename.h"
#include "chop/CHOP_Reorder.h"
#include "chop/CHOP_Timing.h"
#include "chop/CHOP_Trigger.h"
#include "chop/CHOP_VoiceSync.h"
#include "chop/CHOP_Wave.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"

namespace {

// One parameter in its stored form: token, type word and first default.
struct Row {
    // Tokens and text are borrowed pointers, so whatever a row points at must outlive the
    // checkLayout call. String literals do; tokens built at run time need storage of their own, as
    // in ConstantLayout.
    const char *token;
    // Compared for equality with the whole value of getType(), so a template whose type word
    // carries one more bit than the row fails.
    unsigned type;
    // Read when text is null. A 0 here also accepts a template that has no default object at all,
    // while a nonzero value requires one.
    float value;
    // A non-null text makes checkLayout compare strings and ignore value, which is why the string
    // rows below carry a placeholder 0.
    const char *text; // string default, or null
};

// Gives the position of the first template with this token, or -1 when there is none. The table
// must end with a template of type 0, because no length is passed in.
int indexOf(const PRM_Template *t, const char *token)
{
    // Some templates may have no token, and strcmp on a null pointer is undefined, so the token is
    // tested before it is compared.
    for (int i = 0; t[i].getType(); i++)
        if (t[i].getToken() && !std::strcmp(t[i].getToken(), token))
            return i;
    return -1;
}

// Checks one operator's table by position: the switcher, the operator's own rows, the common page,
// then the end. The rows must be in table order and there must be at least one, since the first
// locates the rest. A failed ASSERT leaves this helper but not the calling test, which goes on
// with its next table.
void checkLayout(const PRM_Template *t, const std::vector<Row> &rows)
{
    // The start is looked up rather than fixed, so a table may have more than one template ahead
    // of its own parameters.
    const int base = indexOf(t, rows[0].token);
    // The bound of 1 catches two cases at once: -1 when the first token is missing, and 0 when
    // nothing stands before it.
    ASSERT_GE(base, 1) << "a folder switcher comes first";
    EXPECT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
    for (size_t i = 0; i < rows.size(); i++) {
        const Row &r = rows[i];
        // Matching is by offset, not by token. If a parameter is inserted at row 3, row 3 and the
        // rows after it are compared with the wrong templates, so the first failure traced marks
        // where the order changed.
        const PRM_Template &p = t[base + (int)i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_EQ(p.getType(), r.type);
        // Component 0 stands for the whole parameter. For vector types such as Noise's scale, the
        // defaults of the other components are not looked at.
        const PRM_Default *d = p.getDefault(0);
        // The string case is tested first, because a row with text also has a value of 0 that says
        // nothing about the template.
        if (r.text) {
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->getString(), r.text);
        } else if (d) {
            EXPECT_FLOAT_EQ(d->getFloat(), r.value);
        } else {
            // With no default object there is nothing to read, so the row must expect 0. A row
            // expecting 60 fails here instead of passing unnoticed.
            EXPECT_EQ(r.value, 0.0f);
        }
    }
    // The common page follows the operator's own parameters.
    const int common = base + (int)rows.size();
    // These stand in the order of the CHOP_COMMON_ indices. The list must have at least
    // CHOP_COMMON_COUNT entries, or the loop below reads past its end; a new common parameter
    // needs its token added here.
    const char *tokens[] = {"scope", "srselect", "units", "timeslice", "unload",
                            "export", "gcolor", "gcolorstep", "recordmode"};
    // This also catches a parameter missing from the rows. Merge has two rows, so its page must
    // start at base + 2; with a third parameter there, "scope" would be compared with that
    // parameter's token and fail.
    for (int k = 0; k < CHOP_COMMON_COUNT; k++)
        EXPECT_STREQ(t[common + k].getToken(), tokens[k]);
    // Type 0 straight after the common page proves that nothing follows it, and that the walks
    // that stop at type 0 end here.
    EXPECT_EQ(t[common + CHOP_COMMON_COUNT].getType(), 0u);
}

// Shorthand for the type column of the rows. Types used by few tables are spelled out or, as in
// NoiseLayout, named locally.
const unsigned M = PRM_WORD_MENU, F = PRM_WORD_FLOAT, S = PRM_WORD_STRING,
               T = PRM_WORD_TOGGLE;

// Checks the defaults of the common templates themselves, which checkLayout leaves out: it
// compares no more than their tokens in each operator's table.
TEST(CHOP_ParmsTest, CommonPageDefaults)
{
    const std::vector<PRM_Template> &c = CHOPcommonTemplates();
    // Fatal, because the lines below index the vector with the CHOP_COMMON_ constants and a
    // shorter one would be read out of bounds.
    ASSERT_EQ(c.size(), (size_t)CHOP_COMMON_COUNT);
    EXPECT_STREQ(c[CHOP_COMMON_SCOPE].getDefault(0)->getString(), "*");
    // Menu defaults are stored as item indices. Against the lists in CommonPageMenusAndRanges, 1
    // here is "max", the 2 of Units is "seconds" and the 2 of Record Mode is "auto", so reordering
    // a menu changes what its default means.
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_SRSELECT].getDefault(0)->getFloat(), 1);
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_UNITS].getDefault(0)->getFloat(), 2);
    EXPECT_STREQ(c[CHOP_COMMON_EXPORT].getDefault(0)->getString(), "/obj");
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_GCOLORSTEP].getDefault(0)->getFloat(), 0.05f);
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_RECORDMODE].getDefault(0)->getFloat(), 2);
    EXPECT_STREQ(c[CHOP_COMMON_GCOLOR].getLabel(), "Graph Color");
}

TEST(CHOP_ParmsTest, WaveLayout)
{
    // The menu rows give an item index in the value column: wavetype starts on item 1, the second
    // of its menu, and left and right on item 2.
    checkLayout(CHOPgetWaveTemplates(),
                {{"wavetype", M, 1, nullptr},
                 {"period", F, 1, nullptr},
                 {"phase", F, 0, nullptr},
                 {"bias", F, 0, nullptr},
                 {"offset", F, 0, nullptr},
                 {"amp", F, 1, nullptr},
                 {"decay", F, 0, nullptr},
                 {"ramp", F, 0, nullptr},
                 {"exprs", F, 0, nullptr},
                 {"channelname", S, 0, "chan1"},
                 {"start", F, 0, nullptr},
                 {"end", F, 10, nullptr},
                 {"rate", F, 60, nullptr},
                 {"left", M, 2, nullptr},
                 {"right", M, 2, nullptr},
                 {"defval", F, 0, nullptr}});
}

TEST(CHOP_ParmsTest, NoiseLayout)
{
    // Local names for the two types that this table adds to the shared shorthand. For the XYZ rows
    // the value is that of the first component, so scale's 1 says nothing about y and z.
    const unsigned I = PRM_WORD_INT, V = PRM_WORD_XYZ;
    checkLayout(CHOPgetNoiseTemplates(),
                {{"function", M, 0, nullptr},
                 {"seed", F, 1, nullptr},
                 {"period", F, 1, nullptr},
                 {"harmon", I, 1, nullptr},
                 {"spread", F, 2, nullptr},
                 {"rough", F, 0.5f, nullptr},
                 {"exp", F, 1, nullptr},
                 {"numint", I, 2, nullptr},
                 {"amp", F, 1, nullptr},
                 {"xOrd", M, 0, nullptr},
                 {"rOrd", M, 0, nullptr},
                 {"trans", V, 0, nullptr},
                 {"rotate", V, 0, nullptr},
                 {"scale", V, 1, nullptr},
                 {"pivot", V, 0, nullptr},
                 {"constraint", M, 0, nullptr},
                 {"constrstart", F, 0, nullptr},
                 {"constrend", F, 0, nullptr},
                 {"constrmean", F, 0, nullptr},
                 {"normal", T, 1, nullptr},
                 {"channelname", S, 0, "chan1"},
                 {"start", F, 0, nullptr},
                 {"end", F, 10, nullptr},
                 {"rate", F, 60, nullptr},
                 {"left", M, 0, nullptr},
                 {"right", M, 0, nullptr},
                 {"defval", F, 0, nullptr}});
    // The menu keeps its label's typo.
    const PRM_Template *t = CHOPgetNoiseTemplates();
    // Unlike checkLayout, this uses a fixed index: it counts on the function menu standing
    // directly after the switcher at 0. A further template ahead of it would move the menu and
    // need another index here. Item 2 is the third entry of the menu.
    EXPECT_STREQ(t[1].getChoiceListPtr()->getItems()[2].getLabel(),
                 "Harmomic Summation");
}

TEST(CHOP_ParmsTest, FetchSelectAndExpressionLayouts)
{
    checkLayout(CHOPgetFetchTemplates(),
                {{"editor", S, 0, "obj"},
                 {"net", S, 0, "obj1"},
                 {"node", S, 0, "none"},
                 {"path", S, 0, "*"},
                 {"data", M, 0, nullptr},
                 {"select", M, 0, nullptr},
                 {"nameformat", M, 0, nullptr},
                 {"range", M, 0, nullptr},
                 {"start", F, 0, nullptr},
                 {"end", F, 10, nullptr},
                 {"sample", M, 2, nullptr},
                 {"rate", F, 60, nullptr}});
    checkLayout(CHOPgetSelectTemplates(),
                {{"net", S, 0, "panel"},
                 {"chop", S, 0, "out"},
                 {"path", S, 0, "*"},
                 {"renamefrom", S, 0, "*"},
                 {"renameto", S, 0, ""}});
    // These rows are put together in code because the expression fields repeat. The table holds
    // six of them even though numexpr starts at 1, so the layout does not depend on how many are
    // in use.
    std::vector<Row> rows = {{"chanperexpr", PRM_WORD_INT, 1, nullptr},
                             {"numexpr", PRM_WORD_INT, 1, nullptr}};
    static const char *tokens[] = {"expr0", "expr1", "expr2", "expr3", "expr4", "expr5"};
    // Adds expr0 to expr5 behind the two counts, giving eight rows, each expression with the
    // default text "$V". The common page is therefore expected at base + 8.
    for (int i = 0; i < 6; i++)
        rows.push_back({tokens[i], F, 0, "$V"});
    checkLayout(CHOPgetExpressionTemplates(), rows);
    checkLayout(CHOPgetFileTemplates(),
                {{"file", PRM_WORD_FILE, 0, "untitled.bclip"},
                 {"nameoption", M, 0, nullptr},
                 {"name", S, 0, "chan0"},
                 {"rateoption", M, 0, nullptr},
                 {"rate", F, 60, nullptr},
                 {"left", M, 0, nullptr},
                 {"right", M, 0, nullptr},
                 {"defval", F, 0, nullptr}});
}

TEST(CHOP_ParmsTest, ExportAndMergeLayouts)
{
    // The defaults are matched as plain text, so nothing named geo1 or tx has to exist for this
    // test to run.
    checkLayout(CHOPgetExportTemplates(),
                {{"channels", S, 0, "*"},
                 {"editor", S, 0, "obj"},
                 {"net", S, 0, "geo1"},
                 {"node", S, 0, "none"},
                 {"path", S, 0, "tx"}});
    checkLayout(CHOPgetMergeTemplates(),
                {{"align", M, 0, nullptr},
                 {"duplicate", M, 0, nullptr}});
}

// The table has a name and a value per pair followed by ten single parameters, so its rows are
// generated. The generated tokens need care with lifetime, since a Row keeps nothing but pointers.
TEST(CHOP_ParmsTest, ConstantLayout)
{
    std::vector<Row> rows;
    // The 80 here and in the loop below is twice CHOP_Constant::PAIRS, which must therefore be 40.
    // With more pairs names would be indexed past its end, and with fewer the loop would read past
    // tokens. Change the three together.
    static const char *names[80];
    static std::vector<std::string> tokens;
    // Name and value alternate, so pair i takes entries 2i and 2i + 1: pair 3 is "name3" at 6 and
    // "value3" at 7.
    for (int i = 0; i < CHOP_Constant::PAIRS; i++) {
        tokens.push_back("name" + std::to_string(i));
        tokens.push_back("value" + std::to_string(i));
    }
    // The pointers are taken in a second pass, once tokens has stopped growing. A push_back may
    // move the strings to new memory, and a short string can keep its characters inside the
    // object, so a pointer taken earlier could be left dangling.
    for (int i = 0; i < 80; i++)
        names[i] = tokens[(size_t)i].c_str();
    for (int i = 0; i < CHOP_Constant::PAIRS; i++) {
        // Just the first channel starts with a name. For the others the null text sends
        // checkLayout down the numeric path, which accepts either no default object or one that
        // reads as 0.
        rows.push_back({names[2 * i], S, 0, i == 0 ? "chan1" : nullptr});
        rows.push_back({names[2 * i + 1], F, 0, nullptr});
    }
    const std::vector<Row> tail = {
        {"snap", PRM_WORD_BUTTON, 0, nullptr},
        {"first", PRM_WORD_INT, 0, nullptr},
        {"current", T, 1, nullptr},
        {"single", T, 1, nullptr},
        {"start", F, 0, nullptr},
        {"end", F, 10, nullptr},
        {"rate", F, 60, nullptr},
        {"left", M, 0, nullptr},
        {"right", M, 0, nullptr},
        {"defval", F, 0, nullptr}};
    // The single parameters follow all the pairs, so with 40 pairs "snap" is row 80 and the common
    // page is expected at base + 90.
    rows.insert(rows.end(), tail.begin(), tail.end());
    checkLayout(CHOPgetConstantTemplates(), rows);
}

// The export levels carried by parameter templates (0 where none is
// given): node choosers and the Constant's channel names.
TEST(CHOP_ParmsTest, ExportLevels)
{
    // One expected level per parameter. The rows with level 0 are there to show that a level
    // belongs to the chosen parameter and has not spread to its neighbours, as with Fetch's node
    // at 6 beside its net at 0.
    struct Case {
        const char *what;
        const PRM_Template *templates;
        const char *token;
        int level;
    } cases[] = {
        {"fetch", CHOPgetFetchTemplates(), "node", 6},
        {"fetch", CHOPgetFetchTemplates(), "net", 0},
        {"object", CHOPgetObjectTemplates(), "target", 7},
        {"object", CHOPgetObjectTemplates(), "reference", 7},
        {"object", CHOPgetObjectTemplates(), "ntarget", 0},
        {"constant", CHOPgetConstantTemplates(), "name0", 2},
        {"constant", CHOPgetConstantTemplates(), "name39", 2},
        {"constant", CHOPgetConstantTemplates(), "value0", 0},
        {"select", CHOPgetSelectTemplates(), "chop", 6},
        {"select", CHOPgetSelectTemplates(), "net", 0},
        {"geometry", CHOPgetGeometryTemplates(), "sop", 6},
        {"geometry", CHOPgetGeometryTemplates(), "object", 0},
        {"timing", CHOPgetTimingTemplates(), "period", 2},
        {"timing", CHOPgetTimingTemplates(), "setperiod", 5},
        {"timing", CHOPgetTimingTemplates(), "shape", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.what) + " " + k.token);
        const int i = indexOf(k.templates, k.token);
        // A token that is not found gives -1, which must not be used as an index. The failure ends
        // the whole test, so the cases after it are not run.
        ASSERT_GE(i, 0);
        // The level is held in the template's extended type, apart from the type word that
        // checkLayout compares.
        EXPECT_EQ(k.templates[i].getExtendedType(), k.level);
    }
}

TEST(CHOP_ParmsTest, MenuHelpers)
{
    // The number is the index plus one, for indices 0 to 48. Index 48 gives 49, the last valid
    // number, and index 49 is refused with -1.
    EXPECT_EQ(CHOPmenuIndexToNumber(48), 49);
    EXPECT_EQ(CHOPmenuIndexToNumber(49), -1);
    EXPECT_EQ(CHOPmenuIndexToNumber(0), 1);
    // The result is the index minus one, which fits the "extend or keep" list in SharedMenuItems:
    // "asis" at 0 has no type, and the five behaviours at 1 to 5 become 0 to 4. An index past the
    // end also gives -1, so a caller cannot tell it from "asis" by the result.
    EXPECT_EQ(CHOPextendMenuToType(0), -1);
    EXPECT_EQ(CHOPextendMenuToType(5), 4);
    EXPECT_EQ(CHOPextendMenuToType(6), -1);
}

// The shared menus item by item, as the operators' parameters store their
// index: token and label transcribed from the vocabulary's tables.
TEST(CHOP_ParmsTest, SharedMenuItems)
{
    using Items = std::vector<std::pair<std::string, std::string>>;
    // Copies a menu into strings, so that the comparison below is of text and not of pointers, and
    // a failure prints readable items.
    auto items = [](PRM_ChoiceList &menu) {
        Items out;
        // The list ends at an entry with a null token. A menu without any items gives an empty
        // result and does not crash, so it then fails the comparison.
        for (const PRM_Name *n = menu.getItems(); n && n->getToken(); n++)
            out.emplace_back(n->getToken(), n->getLabel() ? n->getLabel() : "");
        return out;
    };
    const Items extend = {{"hold", "Hold"}, {"slope", "Slope"}, {"cycle", "Cycle"},
                          {"mirror", "Mirror"}, {"default", "Default Value"}};
    // The same five behaviours moved up by one behind "asis". Building the list from extend keeps
    // the two in step; an index from one menu is off by one in the other.
    Items keep = {{"asis", "No Change"}};
    keep.insert(keep.end(), extend.begin(), extend.end());
    // Entry i is 64 shifted left by i, with the token doubling as the label: index 0 is 64, index
    // 5 is 2048 and index 8 is 16384.
    Items sizes;
    for (const char *t : {"64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384"})
        sizes.emplace_back(t, t);
    // Built in key number order: digits at 0 to 9, letters at 10 to 35, comma at 36, period at 37,
    // the keypad digits at 38 to 47 and its period at 48. "A", at index 10, is thus key number 11.
    Items keys;
    for (char c = '0'; c <= '9'; c++)
        keys.emplace_back(std::string("key") + c, std::string(1, c));
    for (char c = 'A'; c <= 'Z'; c++)
        keys.emplace_back(std::string("key") + c, std::string(1, c));
    keys.emplace_back("keyComma", "Comma ,");
    keys.emplace_back("keyPeriod", "Period .");
    // The keypad digits need tokens and labels of their own, or they could not be told from the
    // digits of the main keys.
    for (char c = '0'; c <= '9'; c++)
        keys.emplace_back(std::string("keypad") + c, std::string("Keypad ") + c);
    keys.emplace_back("keypadperiod", "Keypad Period");
    struct Case {
        const char *name;
        // A reference, so the case reads the shared menu object itself. The expected items are
        // held by value.
        PRM_ChoiceList &menu;
        Items expect;
    };
    // Some lists look alike but are not interchangeable. The two three-item relative menus have
    // the same tokens and differ in the label of "cur", and the third stops after "rel".
    const Case cases[] = {
        {"align", CHOPalignMenu(),
         {{"auto", "Automatic"}, {"none", "Extend to Min/Max"},
          {"stretch", "Stretch to Min/Max"}, {"start", "Shift to Minimum"},
          {"end", "Shift to Maximum"}, {"shift1", "Shift to First Interval"},
          {"trim1", "Trim to First Interval"}, {"stretch1", "Stretch to First Interval"},
          {"trim", "Trim to Smallest Interval"}, {"squash", "Stretch to Smallest Interval"}}},
        {"blend shape", CHOPblendShapeMenu(),
         {{"lin", "Linear"}, {"ei", "Ease in"}, {"eo", "Ease out"},
          {"cos", "Ease in Ease out"}, {"cub", "Cubic"}, {"add", "Add"}}},
        {"blend region", CHOPblendMethodMenu(),
         {{"pre", "Preserve Length"}, {"ovl", "Overlap Sequences"},
          {"ins", "Insert Blend Region"}}},
        {"extend", CHOPextendMenu(), extend},
        {"extend or keep", CHOPextendOrKeepMenu(), keep},
        {"size", CHOPchunkMenu(), sizes},
        {"match", CHOPmatchMenu(), {{"index", "Channel Number"}, {"name", "Channel Name"}}},
        {"order", CHOPorderMenu(), {{"first", "First"}, {"second", "Second"}, {"third", "Third"}}},
        {"relative to", CHOPrelativeMenu(),
         {{"abs", "Absolute"}, {"rel", "Relative to Start/End"},
          {"cur", "Relative to Current Frame"}}},
        {"relative or current", CHOPrelativeOrCurrentMenu(),
         {{"abs", "Absolute"}, {"rel", "Relative to Start/End"}, {"cur", "Use Current Frame"}}},
        {"absolute or relative", CHOPabsoluteOrRelativeMenu(),
         {{"abs", "Absolute"}, {"rel", "Relative to Start/End"}}},
        {"interpolation", CHOPinterpMenu(),
         {{"nointerp", "No Interpolation"}, {"linear", "Linear"}, {"cubic", "Cubic"},
          {"edge", "Pulse Preserve"}}},
        {"remainder", CHOPremainderMenu(),
         {{"crop", "Discard Remainder"}, {"extend", "Make Output Longer"},
          {"mix", "Mix Remainder with Beginning"}}},
        {"key without none", CHOPkeyMenu(), keys},
        {"range mode", CHOPrangeModeMenu(),
         {{"off", "Off"}, {"on", "On"}, {"add", "Add"}, {"auto", "Auto Range"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Vector equality covers length, order, tokens and labels together, so an item added at
        // the end of a menu fails as well as one that has moved.
        EXPECT_EQ(items(c.menu), c.expect);
    }
    // The key menu's item i is key number i + 1, up to the last of 49.
    ASSERT_EQ(keys.size(), 49u);
    // Ties the written-out list to the helper's limit: index 48 must still give a number. A key
    // added to the menu alone would get -1 from the helper.
    EXPECT_EQ(CHOPmenuIndexToNumber(int(keys.size()) - 1), 49);
}

// The common page's menus and ranges: Graph Color restricted to 0..1 at
// both ends, Graph Color Step a slider of 0..0.2 that does not restrict.
TEST(CHOP_ParmsTest, CommonPageMenusAndRanges)
{
    const std::vector<PRM_Template> &c = CHOPcommonTemplates();
    // Joins token and label so that one string comparison covers both. The template must have a
    // choice list and each item a label, as neither is checked for null here.
    auto tokens = [](const PRM_Template &t) {
        std::vector<std::string> out;
        for (const PRM_Name *n = t.getChoiceListPtr()->getItems(); n && n->getToken(); n++)
            out.push_back(std::string(n->getToken()) + "|" + n->getLabel());
        return out;
    };
    // The parentheses around the expected vector are required: the preprocessor does not treat
    // braces as grouping, so the commas of the list would otherwise split the macro's arguments.
    EXPECT_EQ(tokens(c[CHOP_COMMON_SRSELECT]),
              (std::vector<std::string>{"first|Resample At First Input's Rate",
                                        "max|Resample At Maximum Rate",
                                        "min|Resample At Minimum Rate",
                                        "err|Error If Rates Differ"}));
    EXPECT_EQ(tokens(c[CHOP_COMMON_UNITS]),
              (std::vector<std::string>{"frames|Frames", "samples|Samples", "seconds|Seconds"}));
    EXPECT_EQ(tokens(c[CHOP_COMMON_RECORDMODE]),
              (std::vector<std::string>{"off|Off", "on|On", "auto|Auto"}));
    const PRM_Range *colour = c[CHOP_COMMON_GCOLOR].getRangePtr();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->getMinFlags(), PRM_RANGE_HARD);
    EXPECT_EQ(colour->getMaxFlags(), PRM_RANGE_HARD);
    EXPECT_FLOAT_EQ(colour->getMinValue(), 0.0f);
    EXPECT_FLOAT_EQ(colour->getMaxValue(), 1.0f);
    // Graph Color is one template with three components. It takes a single slot of the common
    // page, which is why "gcolor" appears once in checkLayout's token list.
    EXPECT_EQ(c[CHOP_COMMON_GCOLOR].getVectorSize(), 3);
    const PRM_Range *step = c[CHOP_COMMON_GCOLORSTEP].getRangePtr();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->getMinFlags(), PRM_RANGE_UI);
    EXPECT_EQ(step->getMaxFlags(), PRM_RANGE_UI);
    EXPECT_FLOAT_EQ(step->getMinValue(), 0.0f);
    EXPECT_FLOAT_EQ(step->getMaxValue(), 0.2f);
}

// Operators point at the one shared name of a shared token, so that its
// label is defined once for all of them.
TEST(CHOP_ParmsTest, OperatorsShareTheSharedNames)
{
    // Holds the shared name by reference, because the test is about which object a template points
    // at. A copy in the case would have another address and could not match.
    struct Case {
        const char *op;
        PRM_Template *templates;
        const char *token;
        PRM_Name &shared;
    };
    const Case cases[] = {
        {"fetch", CHOPgetFetchTemplates(), "rate", CHOPrateName()},
        {"resample", CHOPgetResampleTemplates(), "rate", CHOPrateName()},
        {"resample", CHOPgetResampleTemplates(), "constarea", CHOPconstAreaName()},
        {"sequence", CHOPgetSequenceTemplates(), "match", CHOPmatchName()},
        {"sequence", CHOPgetSequenceTemplates(), "shortrot", CHOPshortRotName()},
        {"lookup", CHOPgetLookupTemplates(), "match", CHOPmatchName()},
        {"null", CHOPgetNullTemplates(), "cookalways", CHOPcookAlwaysName()},
        {"composite", CHOPgetCompositeTemplates(), "relative", CHOPrelativeName()},
        {"composite", CHOPgetCompositeTemplates(), "cyclelen", CHOPcycleLenName()},
        {"oscillator", CHOPgetOscillatorTemplates(), "rate", CHOPrateName()},
        {"parametric eq", CHOPgetParametricEQTemplates(), "remainder", CHOPremainderName()},
        // Device and general operators that once held their own copies of
        // these names.
        {"copy", CHOPgetCopyTemplates(), "remainder", CHOPremainderName()},
        {"fifth glove", CHOPgetFifthGloveTemplates(), "active", CHOPactiveName()},
        {"fifth glove", CHOPgetFifthGloveTemplates(), "rate", CHOPrateName()},
        {"image", CHOPgetImageTemplates(), "rate", CHOPrateName()},
        {"image", CHOPgetImageTemplates(), "left", CHOPleftName()},
        {"image", CHOPgetImageTemplates(), "right", CHOPrightName()},
        {"image", CHOPgetImageTemplates(), "defval", CHOPdefValName()},
        {"joystick", CHOPgetJoystickTemplates(), "left", CHOPleftName()},
        {"joystick", CHOPgetJoystickTemplates(), "right", CHOPrightName()},
        {"math", CHOPgetMathTemplates(), "match", CHOPmatchName()},
        {"math", CHOPgetMathTemplates(), "align", CHOPalignName()},
        {"minibird", CHOPgetMiniBirdTemplates(), "active", CHOPactiveName()},
        {"puppet", CHOPgetPuppetTemplates(), "active", CHOPactiveName()},
        {"puppet", CHOPgetPuppetTemplates(), "left", CHOPleftName()},
        {"puppet", CHOPgetPuppetTemplates(), "right", CHOPrightName()},
        {"puppet", CHOPgetPuppetTemplates(), "defval", CHOPdefValName()},
        {"tablet", CHOPgetTabletTemplates(), "left", CHOPleftName()},
        {"tablet", CHOPgetTabletTemplates(), "right", CHOPrightName()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.token);
        const PRM_Template *found = nullptr;
        // The walk does not stop at a match, so the last template with the token is the one
        // tested, where indexOf takes the first. The two differ just when a table repeats a token.
        for (const PRM_Template *t = c.templates; t->getType() != 0; t++)
            if (t->getToken() && std::strcmp(t->getToken(), c.token) == 0)
                found = t;
        ASSERT_NE(found, nullptr);
        // Compares addresses. A private name with the same token and label would pass a text
        // comparison, yet would keep its old label when the shared one is edited.
        EXPECT_EQ(found->getNamePtr(), &c.shared);
    }
    // Operators whose parameter offers one of the shared menus point at
    // that one menu.
    const struct {
        const char *op;
        PRM_Template *templates;
        const char *token;
        PRM_ChoiceList &shared;
    } menus[] = {
        {"speed", CHOPgetSpeedTemplates(), "relative", CHOPabsoluteOrRelativeMenu()},
        {"spline", CHOPgetSplineTemplates(), "relative", CHOPabsoluteOrRelativeMenu()},
        {"math", CHOPgetMathTemplates(), "match", CHOPmatchMenu()},
        {"math", CHOPgetMathTemplates(), "align", CHOPalignMenu()},
    };
    for (const auto &c : menus) {
        SCOPED_TRACE(std::string(c.op) + " menu " + c.token);
        const PRM_Template *found = nullptr;
        for (const PRM_Template *t = c.templates; t->getType() != 0; t++)
            if (t->getToken() && std::strcmp(t->getToken(), c.token) == 0)
                found = t;
        ASSERT_NE(found, nullptr);
        // Again the address of the menu, not its items; those are compared for the shared menus in
        // SharedMenuItems.
        EXPECT_EQ(found->getChoiceListPtr(), &c.shared);
    }
    // The rotation-scope default and the Cycle Length range are one object
    // each, which every operator offering them points at.
    const struct {
        // One unnamed struct serves both arrays. It needs no field for the shared object, since
        // the entries of each array have the same one, named in that array's loop.
        const char *op;
        PRM_Template *templates;
        const char *token;
    } scopes[] = {{"sequence", CHOPgetSequenceTemplates(), "rotscope"},
                  {"composite", CHOPgetCompositeTemplates(), "rotscope"}},
      cycles[] = {{"sequence", CHOPgetSequenceTemplates(), "cyclelen"},
                  {"composite", CHOPgetCompositeTemplates(), "cyclelen"},
                  {"resample", CHOPgetResampleTemplates(), "cyclelen"}};
    // The same walk as in the loops above, for the remaining lists. It returns null for a missing
    // token and leaves the assertion to the caller, because a fatal assertion can stand only in a
    // function returning void.
    auto find = [](PRM_Template *templates, const char *token) {
        const PRM_Template *found = nullptr;
        for (const PRM_Template *t = templates; t->getType() != 0; t++)
            if (t->getToken() && std::strcmp(t->getToken(), token) == 0)
                found = t;
        return found;
    };
    for (const auto &c : scopes) {
        SCOPED_TRACE(std::string(c.op) + " default " + c.token);
        const PRM_Template *found = find(c.templates, c.token);
        ASSERT_NE(found, nullptr);
        // getDefaults gives the address of the template's defaults, so this proves sharing. What
        // the shared default contains is checked near the end of the test.
        EXPECT_EQ(found->getDefaults(), &CHOProtScopeDefault());
    }
    for (const auto &c : cycles) {
        SCOPED_TRACE(std::string(c.op) + " range " + c.token);
        const PRM_Template *found = find(c.templates, c.token);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getRangePtr(), &CHOPcycleLenRange());
    }
    // The Sample Rate, fraction and bias ranges of the operators that offer
    // them.
    const struct {
        // Here the shared range differs from row to row, so each case carries its own reference.
        // To cover another operator, add a row; the loop stays as it is.
        const char *op;
        PRM_Template *templates;
        const char *token;
        PRM_Range &shared;
    } ranges[] = {
        {"joystick", CHOPgetJoystickTemplates(), "rate", CHOPsampleRateRange()},
        {"timing", CHOPgetTimingTemplates(), "rate", CHOPsampleRateRange()},
        {"pitch", CHOPgetPitchTemplates(), "rate", CHOPsampleRateRange()},
        {"fetch", CHOPgetFetchTemplates(), "rate", CHOPsampleRateRange()},
        {"file", CHOPgetFileTemplates(), "rate", CHOPsampleRateRange()},
        {"band eq", CHOPgetBandEQTemplates(), "overlap", CHOPfractionRange()},
        {"wave", CHOPgetWaveTemplates(), "bias", CHOPbiasRange()},
        {"sequence", CHOPgetSequenceTemplates(), "blendbias", CHOPbiasRange()},
        // The slider ranges 0 to 10 and 0 to 1.
        {"composite", CHOPgetCompositeTemplates(), "start", CHOPtenRange()},
        {"composite", CHOPgetCompositeTemplates(), "peak", CHOPtenRange()},
        {"count", CHOPgetCountTemplates(), "threshup", CHOPtenRange()},
        {"fetch", CHOPgetFetchTemplates(), "start", CHOPtenRange()},
        {"function", CHOPgetFunctionTemplates(), "baseval", CHOPtenRange()},
        {"image", CHOPgetImageTemplates(), "start", CHOPtenRange()},
        {"minibird", CHOPgetMiniBirdTemplates(), "posscale", CHOPtenRange()},
        {"noise", CHOPgetNoiseTemplates(), "seed", CHOPtenRange()},
        {"noise", CHOPgetNoiseTemplates(), "amp", CHOPtenRange()},
        {"oscillator", CHOPgetOscillatorTemplates(), "amp", CHOPtenRange()},
        {"qel", CHOPgetQELTemplates(), "end", CHOPtenRange()},
        {"voice sync", CHOPgetVoiceSyncTemplates(), "spot", CHOPtenRange()},
        {"wave", CHOPgetWaveTemplates(), "amp", CHOPtenRange()},
        {"constant", CHOPgetConstantTemplates(), "value0", CHOPunitRange()},
        {"cycle", CHOPgetCycleTemplates(), "step", CHOPunitRange()},
        {"filter", CHOPgetFilterTemplates(), "effect", CHOPunitRange()},
        {"function", CHOPgetFunctionTemplates(), "pinfval", CHOPunitRange()},
        {"image", CHOPgetImageTemplates(), "ustart", CHOPunitRange()},
        {"lag", CHOPgetLagTemplates(), "lag", CHOPunitRange()},
        {"oscillator", CHOPgetOscillatorTemplates(), "phase", CHOPunitRange()},
        {"sequence", CHOPgetSequenceTemplates(), "step", CHOPunitRange()},
    };
    for (const auto &c : ranges) {
        SCOPED_TRACE(std::string(c.op) + " range " + c.token);
        const PRM_Template *found = find(c.templates, c.token);
        ASSERT_NE(found, nullptr);
        // Equal limits are not enough: a range of 0 to 10 defined by the operator itself fails
        // here, as it would not follow a change to the shared one.
        EXPECT_EQ(found->getRangePtr(), &c.shared);
    }
    // The default 60, mostly of a Sample Rate.
    const struct {
        // The token is given per row because it varies: Envelope calls its parameter "samplerate",
        // and Fifth Glove also uses the 60 for "rollscale", which is not a rate.
        const char *op;
        PRM_Template *templates;
        const char *token;
    } sixties[] = {
        {"envelope", CHOPgetEnvelopeTemplates(), "samplerate"},
        {"fetch", CHOPgetFetchTemplates(), "rate"},
        {"fifth glove", CHOPgetFifthGloveTemplates(), "rate"},
        {"fifth glove", CHOPgetFifthGloveTemplates(), "rollscale"},
        {"file", CHOPgetFileTemplates(), "rate"},
        {"image", CHOPgetImageTemplates(), "rate"},
        {"joystick", CHOPgetJoystickTemplates(), "rate"},
        {"keyboard", CHOPgetKeyboardTemplates(), "rate"},
        {"pitch", CHOPgetPitchTemplates(), "rate"},
        {"qel", CHOPgetQELTemplates(), "rate"},
        {"resample", CHOPgetResampleTemplates(), "rate"},
        {"tablet", CHOPgetTabletTemplates(), "rate"},
        {"timing", CHOPgetTimingTemplates(), "rate"},
        {"trigger", CHOPgetTriggerTemplates(), "rate"},
        {"voice sync", CHOPgetVoiceSyncTemplates(), "rate"},
    };
    for (const auto &c : sixties) {
        SCOPED_TRACE(std::string(c.op) + " default " + c.token);
        const PRM_Template *found = find(c.templates, c.token);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getDefaults(), &CHOPsixtyDefault());
    }
    // The default text "*" (every channel) and the default 5 (a filter chunk
    // of 5, the pitch frequency resolution).
    const struct {
        const char *op;
        PRM_Template *templates;
        const char *token;
        PRM_Default &shared;
    } defaults[] = {
        {"cycle", CHOPgetCycleTemplates(), "stepscope", CHOPstarDefault()},
        {"delete", CHOPgetDeleteTemplates(), "delscope", CHOPstarDefault()},
        {"export", CHOPgetExportTemplates(), "channels", CHOPstarDefault()},
        {"fetch", CHOPgetFetchTemplates(), "path", CHOPstarDefault()},
        {"rename", CHOPgetRenameTemplates(), "renamefrom", CHOPstarDefault()},
        {"reorder", CHOPgetReorderTemplates(), "numpattern", CHOPstarDefault()},
        {"select", CHOPgetSelectTemplates(), "path", CHOPstarDefault()},
        {"select", CHOPgetSelectTemplates(), "renamefrom", CHOPstarDefault()},
        {"sequence", CHOPgetSequenceTemplates(), "stepscope", CHOPstarDefault()},
        {"sequence", CHOPgetSequenceTemplates(), "blendscope", CHOPstarDefault()},
        {"band eq", CHOPgetBandEQTemplates(), "chunk", CHOPfiveDefault()},
        {"parametric eq", CHOPgetParametricEQTemplates(), "chunk", CHOPfiveDefault()},
        {"pass filter", CHOPgetPassFilterTemplates(), "chunk", CHOPfiveDefault()},
        {"pitch", CHOPgetPitchTemplates(), "freqres", CHOPfiveDefault()},
    };
    for (const auto &c : defaults) {
        SCOPED_TRACE(std::string(c.op) + " default " + c.token);
        const PRM_Template *found = find(c.templates, c.token);
        ASSERT_NE(found, nullptr);
        // The defaults are compared by address for text and numbers alike, so one loop serves both
        // the "*" and the 5.
        EXPECT_EQ(found->getDefaults(), &c.shared);
    }
    // The common page's Scope starts from the same "*".
    EXPECT_EQ(CHOPcommonTemplates()[0].getDefaults(), &CHOPstarDefault());
    // The shared channel page offers the same objects (Start, End, Sample
    // Rate).
    int pageSeen = 0;
    // This page comes as a container and is walked by its own length, not up to a template of type
    // 0.
    for (const PRM_Template &t : CHOPchannelPageTemplates(true, true)) {
        const std::string token = t.getToken() ? t.getToken() : "";
        SCOPED_TRACE("channel page " + token);
        if (token == "start" || token == "end") {
            EXPECT_EQ(t.getRangePtr(), &CHOPtenRange());
            pageSeen++;
        }
        if (token == "rate") {
            EXPECT_EQ(t.getDefaults(), &CHOPsixtyDefault());
            pageSeen++;
        }
    }
    // Guards against a loop that checks nothing. Start, End and Sample Rate must each have been
    // met once; if a token were renamed its checks would be skipped, and this count would show it.
    EXPECT_EQ(pageSeen, 3);
    // The tests above prove that the ranges are shared, and this one what they contain. Both are
    // needed, since a wrong limit in a shared range reaches all the operators pointing at it.
    const struct {
        const char *what;
        PRM_Range &range;
        int minFlags, maxFlags;
        float min, max;
    } bounds[] = {
        {"sample rate", CHOPsampleRateRange(), PRM_RANGE_HARD, PRM_RANGE_UI, 0, 120},
        {"fraction", CHOPfractionRange(), PRM_RANGE_HARD, PRM_RANGE_HARD, 0, 0.95f},
        {"bias", CHOPbiasRange(), PRM_RANGE_HARD, PRM_RANGE_HARD, -1, 1},
        {"ten", CHOPtenRange(), PRM_RANGE_UI, PRM_RANGE_UI, 0, 10},
        {"unit", CHOPunitRange(), PRM_RANGE_UI, PRM_RANGE_UI, 0, 1},
    };
    for (const auto &b : bounds) {
        SCOPED_TRACE(b.what);
        // The two ends carry separate flags. Sample Rate is hard at 0 but not at 120, so 120 is
        // the end of its slider and not a limit on the value, while fraction and bias are hard at
        // both ends.
        EXPECT_EQ(b.range.getMinFlags(), b.minFlags);
        EXPECT_EQ(b.range.getMaxFlags(), b.maxFlags);
        EXPECT_FLOAT_EQ(b.range.getMinValue(), b.min);
        EXPECT_FLOAT_EQ(b.range.getMaxValue(), b.max);
    }
    EXPECT_STREQ(CHOProtScopeDefault().getString(), "*r?");
    EXPECT_FLOAT_EQ(CHOPsixtyDefault().getFloat(), 60.0f);
    EXPECT_STREQ(CHOPstarDefault().getString(), "*");
    EXPECT_FLOAT_EQ(CHOPfiveDefault().getFloat(), 5.0f);
    // No operator list in this test refers to this default, so its value is all that is checked.
    EXPECT_FLOAT_EQ(CHOPpointFourDefault().getFloat(), 0.4f);
    // Like Sample Rate, the Cycle Length is restricted at 0 alone; 360 is how far the slider goes.
    EXPECT_EQ(CHOPcycleLenRange().getMinFlags(), PRM_RANGE_HARD);
    EXPECT_EQ(CHOPcycleLenRange().getMaxFlags(), PRM_RANGE_UI);
    EXPECT_FLOAT_EQ(CHOPcycleLenRange().getMinValue(), 0.0f);
    EXPECT_FLOAT_EQ(CHOPcycleLenRange().getMaxValue(), 360.0f);
    // The shared labels themselves, as the vocabulary names them.
    EXPECT_STREQ(CHOPrateName().getLabel(), "Sample Rate");
    EXPECT_STREQ(CHOPshortRotName().getLabel(), "Shortest Path Rotation Blending");
    EXPECT_STREQ(CHOPscopeRxName().getLabel(), "Rotation X Scope");
    EXPECT_STREQ(CHOPrelativeName().getLabel(), "Unit Values");
}

} // namespace
