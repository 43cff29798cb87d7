// Parameter layouts: each built type's templates, at their offsets from
// its first own token, carry the tokens, labels, types and defaults of its
// table, followed by the common page.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Constant.h"
#include "chop/CHOP_Export.h"
#include "chop/CHOP_Expression.h"
#include "chop/CHOP_Fetch.h"
#include "chop/CHOP_File.h"
#include "chop/CHOP_Merge.h"
#include "chop/CHOP_Noise.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Select.h"
#include "chop/CHOP_Wave.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"

namespace {

struct Row {
    const char *token;
    const char *label;
    unsigned type;
    float value;
    const char *text; // string default, or null
};

int indexOf(const PRM_Template *t, const char *token)
{
    for (int i = 0; t[i].getType(); i++)
        if (t[i].getToken() && !std::strcmp(t[i].getToken(), token))
            return i;
    return -1;
}

void checkLayout(const PRM_Template *t, const std::vector<Row> &rows)
{
    const int base = indexOf(t, rows[0].token);
    ASSERT_GE(base, 1) << "a folder switcher comes first";
    EXPECT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
    for (size_t i = 0; i < rows.size(); i++) {
        const Row &r = rows[i];
        const PRM_Template &p = t[base + (int)i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_STREQ(p.getLabel(), r.label);
        EXPECT_EQ(p.getType(), r.type);
        const PRM_Default *d = p.getDefault(0);
        if (r.text) {
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->getString(), r.text);
        } else if (d) {
            EXPECT_FLOAT_EQ(d->getFloat(), r.value);
        } else {
            EXPECT_EQ(r.value, 0.0f);
        }
    }
    // The common page follows the operator's own parameters.
    const int common = base + (int)rows.size();
    const char *tokens[] = {"scope", "srselect", "units", "timeslice", "unload",
                            "export", "gcolor", "gcolorstep", "recordmode"};
    for (int k = 0; k < CHOP_COMMON_COUNT; k++)
        EXPECT_STREQ(t[common + k].getToken(), tokens[k]);
    EXPECT_EQ(t[common + CHOP_COMMON_COUNT].getType(), 0u);
}

const unsigned M = PRM_WORD_MENU, F = PRM_WORD_FLOAT, S = PRM_WORD_STRING,
               T = PRM_WORD_TOGGLE;

TEST(CHOP_ParmsTest, CommonPageDefaults)
{
    const std::vector<PRM_Template> &c = CHOPcommonTemplates();
    ASSERT_EQ(c.size(), (size_t)CHOP_COMMON_COUNT);
    EXPECT_STREQ(c[CHOP_COMMON_SCOPE].getDefault(0)->getString(), "*");
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_SRSELECT].getDefault(0)->getFloat(), 1);
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_UNITS].getDefault(0)->getFloat(), 2);
    EXPECT_STREQ(c[CHOP_COMMON_EXPORT].getDefault(0)->getString(), "/obj");
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_GCOLORSTEP].getDefault(0)->getFloat(), 0.05f);
    EXPECT_FLOAT_EQ(c[CHOP_COMMON_RECORDMODE].getDefault(0)->getFloat(), 2);
    EXPECT_STREQ(c[CHOP_COMMON_GCOLOR].getLabel(), "Graph Color");
}

TEST(CHOP_ParmsTest, WaveLayout)
{
    checkLayout(CHOPgetWaveTemplates(),
                {{"wavetype", "Type", M, 1, nullptr},
                 {"period", "Period", F, 1, nullptr},
                 {"phase", "Phase", F, 0, nullptr},
                 {"bias", "Bias", F, 0, nullptr},
                 {"offset", "Offset", F, 0, nullptr},
                 {"amp", "Amplitude", F, 1, nullptr},
                 {"decay", "Decay Rate", F, 0, nullptr},
                 {"ramp", "Ramp Slope", F, 0, nullptr},
                 {"exprs", "Expression", F, 0, nullptr},
                 {"channelname", "Channel Name", S, 0, "chan1"},
                 {"start", "Start", F, 0, nullptr},
                 {"end", "End", F, 10, nullptr},
                 {"rate", "Sample Rate", F, 60, nullptr},
                 {"left", "Extend Left", M, 2, nullptr},
                 {"right", "Extend Right", M, 2, nullptr},
                 {"defval", "Default Value", F, 0, nullptr}});
}

TEST(CHOP_ParmsTest, NoiseLayout)
{
    const unsigned I = PRM_WORD_INT, V = PRM_WORD_XYZ;
    checkLayout(CHOPgetNoiseTemplates(),
                {{"function", "Type", M, 0, nullptr},
                 {"seed", "Seed", F, 1, nullptr},
                 {"period", "Period", F, 1, nullptr},
                 {"harmon", "Harmonics", I, 1, nullptr},
                 {"spread", "Harmonic Spread", F, 2, nullptr},
                 {"rough", "Roughness", F, 0.5f, nullptr},
                 {"exp", "Exponent", F, 1, nullptr},
                 {"numint", "Num of Integrals", I, 2, nullptr},
                 {"amp", "Amplitude", F, 1, nullptr},
                 {"xOrd", "Transform Order", M, 0, nullptr},
                 {"rOrd", "Rotate Order", M, 0, nullptr},
                 {"trans", "Translate", V, 0, nullptr},
                 {"rotate", "Rotate", V, 0, nullptr},
                 {"scale", "Scale", V, 1, nullptr},
                 {"pivot", "Pivot", V, 0, nullptr},
                 {"constraint", "Constraint", M, 0, nullptr},
                 {"constrstart", "Starting Value", F, 0, nullptr},
                 {"constrend", "Ending Value", F, 0, nullptr},
                 {"constrmean", "Mean Value", F, 0, nullptr},
                 {"normal", "Normalize", T, 1, nullptr},
                 {"channelname", "Channel Name", S, 0, "chan1"},
                 {"start", "Start", F, 0, nullptr},
                 {"end", "End", F, 10, nullptr},
                 {"rate", "Sample Rate", F, 60, nullptr},
                 {"left", "Extend Left", M, 0, nullptr},
                 {"right", "Extend Right", M, 0, nullptr},
                 {"defval", "Default Value", F, 0, nullptr}});
    // The menu keeps its label's typo.
    const PRM_Template *t = CHOPgetNoiseTemplates();
    EXPECT_STREQ(t[1].getChoiceListPtr()->getItems()[2].getLabel(),
                 "Harmomic Summation");
}

TEST(CHOP_ParmsTest, FetchSelectAndExpressionLayouts)
{
    checkLayout(CHOPgetFetchTemplates(),
                {{"editor", "OP Type", S, 0, "obj"},
                 {"net", "OP Net", S, 0, "obj1"},
                 {"node", "OP", S, 0, "none"},
                 {"path", "Channels", S, 0, "*"},
                 {"data", "Fetch", M, 0, nullptr},
                 {"select", "Select", M, 0, nullptr},
                 {"nameformat", "Channel Names", M, 0, nullptr},
                 {"range", "Channel Range", M, 0, nullptr},
                 {"start", "Start", F, 0, nullptr},
                 {"end", "End", F, 10, nullptr},
                 {"sample", "Sampling Method", M, 2, nullptr},
                 {"rate", "Sample Rate", F, 60, nullptr}});
    checkLayout(CHOPgetSelectTemplates(),
                {{"net", "CHOP Net", S, 0, "panel"},
                 {"chop", "CHOP", S, 0, "out"},
                 {"path", "Channel Names", S, 0, "*"},
                 {"renamefrom", "Rename From", S, 0, "*"},
                 {"renameto", "Rename To", S, 0, ""}});
    std::vector<Row> rows = {{"chanperexpr", "Channels Per Expr", PRM_WORD_INT, 1, nullptr},
                             {"numexpr", "Num Expressions", PRM_WORD_INT, 1, nullptr}};
    static const char *tokens[] = {"expr0", "expr1", "expr2", "expr3", "expr4", "expr5"};
    static const char *labels[] = {"Expression 1", "Expression 2", "Expression 3",
                                   "Expression 4", "Expression 5", "Expression 6"};
    for (int i = 0; i < 6; i++)
        rows.push_back({tokens[i], labels[i], F, 0, "$V"});
    checkLayout(CHOPgetExpressionTemplates(), rows);
    checkLayout(CHOPgetFileTemplates(),
                {{"file", "Channel File", PRM_WORD_FILE, 0, "untitled.bclip"},
                 {"nameoption", "Name Options", M, 0, nullptr},
                 {"name", "Name", S, 0, "chan0"},
                 {"rateoption", "Rate Options", M, 0, nullptr},
                 {"rate", "Sample Rate", F, 60, nullptr},
                 {"left", "Extend Left", M, 0, nullptr},
                 {"right", "Extend Right", M, 0, nullptr},
                 {"defval", "Default Value", F, 0, nullptr}});
}

TEST(CHOP_ParmsTest, ExportAndMergeLayouts)
{
    checkLayout(CHOPgetExportTemplates(),
                {{"channels", "Channels", S, 0, "*"},
                 {"editor", "OP", S, 0, "obj"},
                 {"net", "Net", S, 0, "geo1"},
                 {"node", "Node", S, 0, "none"},
                 {"path", "Path", S, 0, "tx"}});
    checkLayout(CHOPgetMergeTemplates(),
                {{"align", "Align", M, 0, nullptr},
                 {"duplicate", "Duplicate Names", M, 0, nullptr}});
}

TEST(CHOP_ParmsTest, ConstantLayout)
{
    std::vector<Row> rows;
    static const char *names[80];
    static std::vector<std::string> tokens;
    for (int i = 0; i < CHOP_Constant::PAIRS; i++) {
        tokens.push_back("name" + std::to_string(i));
        tokens.push_back("value" + std::to_string(i));
    }
    for (int i = 0; i < 80; i++)
        names[i] = tokens[(size_t)i].c_str();
    for (int i = 0; i < CHOP_Constant::PAIRS; i++) {
        rows.push_back({names[2 * i], "", S, 0, i == 0 ? "chan1" : nullptr});
        rows.push_back({names[2 * i + 1], "", F, 0, nullptr});
    }
    const std::vector<Row> tail = {
        {"snap", "Snapshot Input", PRM_WORD_BUTTON, 0, nullptr},
        {"first", "First Channel", PRM_WORD_INT, 0, nullptr},
        {"current", "Active Needs Current", T, 1, nullptr},
        {"single", "Single Frame", T, 1, nullptr},
        {"start", "Start", F, 0, nullptr},
        {"end", "End", F, 10, nullptr},
        {"rate", "Sample Rate", F, 60, nullptr},
        {"left", "Extend Left", M, 0, nullptr},
        {"right", "Extend Right", M, 0, nullptr},
        {"defval", "Default Value", F, 0, nullptr}};
    rows.insert(rows.end(), tail.begin(), tail.end());
    checkLayout(CHOPgetConstantTemplates(), rows);
}

TEST(CHOP_ParmsTest, MenuHelpers)
{
    EXPECT_EQ(CHOPmenuIndexToNumber(48), 49);
    EXPECT_EQ(CHOPmenuIndexToNumber(49), -1);
    EXPECT_EQ(CHOPmenuIndexToNumber(0), 1);
    EXPECT_EQ(CHOPextendMenuToType(0), -1);
    EXPECT_EQ(CHOPextendMenuToType(5), 4);
    EXPECT_EQ(CHOPextendMenuToType(6), -1);
}

} // namespace
