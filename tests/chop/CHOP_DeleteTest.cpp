// The Delete operator: selection by name patterns (against fnmatch), by
// number patterns, by value ranges and constancy, by a second input's
// names, and the no-effect warning.
#include <cstring>
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Names = std::vector<std::string>;

class CHOP_DeleteTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        source("in", {"tx", "ty", "tz", "rx", "ry", "chan1", "chan10", "a_b"},
               {{0, 1}, {2, 3}, {5, 5}, {0, 0.5f}, {-1, 4}, {7, 7}, {2, 3}, {0, 1}});
        run("opadd delete d; opwire in -0 d");
    }
};

TEST_F(CHOP_DeleteTest, Layout)
{
    kvtest::expectChopLayout("delete", {7},
        {{"discard", PRM_WORD_MENU, 1, "0", "scoped;nonscoped"},
         {"select", PRM_WORD_MENU, 1, "0", "byname;bynum"},
         {"delscope", PRM_WORD_STRING, 1, "*", ""},
         {"selnumbers", PRM_WORD_STRING, 1, "0-100:2", ""},
         {"chanvalue", PRM_WORD_MENU, 1, "0", "off;complete;partial;outside"},
         {"selrange", PRM_WORD_FLOAT, 2, "-1,1", ""},
         {"selconst", PRM_WORD_TOGGLE, 1, "0", ""}});
    // Channel Names offers the one menu of channel names, the common
    // Scope parameter's, not a copy of its own.
    OP_OperatorType *op = CHOPNET_Node::getChildTable()->getOperatorType("delete");
    ASSERT_NE(op, nullptr);
    const PRM_Template *t = op->getTemplates();
    const PRM_Template *names = nullptr, *scope = nullptr;
    for (int i = 0; t[i].getType() != 0u; i++) {
        if (!std::strcmp(t[i].getToken(), "delscope"))
            names = &t[i];
        else if (!std::strcmp(t[i].getToken(), "scope"))
            scope = &t[i];
    }
    ASSERT_TRUE(names && scope);
    EXPECT_NE(names->getChoiceListPtr(), nullptr);
    EXPECT_EQ(names->getChoiceListPtr(), scope->getChoiceListPtr());
}

TEST_F(CHOP_DeleteTest, NamePatternsMatchFnmatch)
{
    // The default deletes every channel.
    CL_Clip *out = cook("d");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getNumTracks(), 0);

    const char *patterns[] = {"t* ^tz", "t*,r?", "chan?", "chan1*", "*[xy]", "?x ^t?",
                              "a_b", "^tx", "nothing", "t[x-y] chan1?"};
    std::string lines;
    const Names all = names(cook("in"));
    for (const char *mode : {"scoped", "nonscoped"}) {
        run(std::string("opparm d discard ") + mode);
        for (const char *p : patterns) {
            run(std::string("opparm d delscope '") + p + "'");
            out = cook("d");
            ASSERT_NE(out, nullptr) << p;
            lines += std::string(mode) + "|" + p + "|";
            for (const std::string &n : all)
                lines += n + " ";
            lines += "|";
            for (const std::string &n : names(out))
                lines += n + " ";
            lines += "\n";
        }
    }
    std::string report;
    EXPECT_EQ(reference("delete_ref.py", lines, &report), 0) << report;

    // Samples and extend rules come along with the kept channels.
    run("opparm d discard scoped delscope 't* ^tz'");
    out = cook("d");
    EXPECT_EQ(names(out), (Names{"tz", "rx", "ry", "chan1", "chan10", "a_b"}));
    EXPECT_EQ(samples(out, "ry"), (std::vector<float>{-1, 4}));
}

TEST_F(CHOP_DeleteTest, NumbersValuesAndSecondInput)
{
    struct Case {
        const char *parms;
        Names kept;
    } cases[] = {
        // 0-100:2 on eight channels removes the even numbers.
        {"select bynum", {"ty", "rx", "chan1", "a_b"}},
        {"select bynum selnumbers '1 3'", {"tx", "tz", "ry", "chan1", "chan10", "a_b"}},
        {"select bynum selnumbers '7-100'", {"tx", "ty", "tz", "rx", "ry", "chan1", "chan10"}},
        {"select bynum discard nonscoped selnumbers '0'", {"tx"}},
        // Values: partially within 0.5..1.5 selects channels touching it.
        {"chanvalue partial selrange 0.5 1.5", {"ty", "tz", "ry", "chan1", "chan10"}},
        {"chanvalue complete selrange 0 1", {"ty", "tz", "ry", "chan1", "chan10"}},
        {"chanvalue complete selrange 1 0", {"ty", "tz", "ry", "chan1", "chan10"}},
        {"chanvalue outside selrange 0 1", {"tx", "rx", "a_b"}},
        // Constant channels only.
        {"selconst 1", {"tx", "ty", "rx", "ry", "chan10", "a_b"}},
        {"delscope 'r*' selconst 1", {"tx", "ty", "tz", "rx", "ry", "chan1", "chan10", "a_b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm d discard scoped select byname delscope '*' selnumbers "
            "'0-100:2' chanvalue off selrange -1 1 selconst 0");
        run(std::string("opparm d ") + c.parms);
        EXPECT_EQ(names(cook("d")), c.kept);
    }
    // The no-effect warning.
    EXPECT_NE(errors("d").find("This CHOP has no effect."), std::string::npos);

    // A second input's names join the selection.
    source("more", {"ry", "other"}, {{0}, {0}});
    run("opparm d delscope 'tx' chanvalue off selconst 0; opwire more -1 d");
    EXPECT_EQ(names(cook("d")), (Names{"ty", "tz", "rx", "chan1", "chan10", "a_b"}));
    EXPECT_EQ(errors("d").find("no effect"), std::string::npos);
}

// The number walk and the rotation triples: an invalid word ("3:", a step
// without a number) ends the walk and the words after it select nothing;
// a number past the last channel names none, so a range reaching past it
// selects up to it, one wholly past it selects nothing, and a downward step
// counts from the range's own first number; a rotation triple stays only while all three of its channels
// do.
TEST_F(CHOP_DeleteTest, NumberWalkStopsAtABadWordAndTriplesFollowTheirChannels)
{
    struct Case {
        const char *numbers;
        Names kept;
    } cases[] = {
        {"1 3: 5", {"tx", "tz", "rx", "ry", "chan1", "chan10", "a_b"}},
        {"6-100", {"tx", "ty", "tz", "rx", "ry", "chan1"}},
        {"!0-100:2", {"tx", "tz", "ry", "chan10"}},
        // 30-0:3 names 30, 27, ..., 6, 3, 0: of those only 6, 3 and 0 are
        // channels, and the complement deletes the rest.
        {"30-0:3", {"ty", "tz", "ry", "chan1", "a_b"}},
        {"!30-0:3", {"tx", "rx", "chan10"}},
        // Last: nothing deleted, checked after the table.
        {"20-30", {"tx", "ty", "tz", "rx", "ry", "chan1", "chan10", "a_b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numbers);
        run(std::string("opparm d select bynum selnumbers '") + c.numbers + "'");
        EXPECT_EQ(names(cook("d")), c.kept);
    }
    EXPECT_NE(errors("d").find("This CHOP has no effect."), std::string::npos);

    source("rot", {"rx", "ry", "rz", "sx", "sy", "sz"},
           {{1}, {2}, {3}, {4}, {5}, {6}}, 30, 0, {{{0, 1, 2}}, {{3, 4, 5}}});
    run("opadd delete r; opwire rot -0 r; opparm r delscope 'sy'");
    CL_Clip *out = cook("r");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(names(out), (Names{"rx", "ry", "rz", "sx", "sz"}));
    ASSERT_EQ(out->getNumRotations(), 1);
    int x = -1, y = -1, z = -1;
    out->getRotation(0, x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(z, 2);
}

} // namespace
