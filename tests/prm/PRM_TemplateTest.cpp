/*
 * Checks how PRM_Template fills in defaults, names and labels the components of a vector, and
 * carries name flags, and how PRMcountTemplates walks a terminated array of templates. The two
 * component helpers read a template from index 0 up to its vector size and return plain strings,
 * so a single comparison covers both the text and the number of components. Most tests are tables
 * of raw hex type values, in which the second digit from the right picks the naming scheme.
 * Templates, names and defaults are local to each test, so the tests need no set-up and can run in
 * any order.
 */
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Maps a null buffer to a visible word, because building a std::string from a null pointer is
// undefined behaviour.
std::string
str(const UT_String &s)
{
    return s.buffer() ? s.buffer() : "<null>";
}

std::vector<std::string>
componentTokens(const PRM_Template &t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.getVectorSize(); ++i) {
        UT_String s;
        t.getComponentToken(s, i);
        out.push_back(str(s));
    }
    return out;
}

std::vector<std::string>
componentLabels(const PRM_Template &t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.getVectorSize(); ++i) {
        UT_String s;
        t.getComponentLabel(s, i);
        out.push_back(str(s));
    }
    return out;
}

// Gives table rows and expected values a short type. Inside EXPECT_EQ a Words{...} list needs its
// own parentheses, or the preprocessor would split the macro arguments at the commas.
typedef std::vector<std::string> Words;

// Sizes below 1 are raised to 1, and a template without a name answers to a fallback token and
// label.
TEST(PRM_TemplateTest, ConstructionDefaults)
{
    PRM_Name name("t", "Translate");
    PRM_Template negative(0x212, -3, &name);
    PRM_Template zero(0x212, 0, &name);
    EXPECT_EQ(negative.getVectorSize(), 1);
    EXPECT_EQ(zero.getVectorSize(), 1);
    EXPECT_EQ(zero.getExtendedType(), 0);

    PRM_Template unnamed(0x202, 1, nullptr);
    UT_String s;
    unnamed.getToken(s);
    EXPECT_EQ(str(s), "parm");
    unnamed.getLabel(s);
    EXPECT_EQ(str(s), "Parameter");
    EXPECT_EQ(unnamed.matchesName("parm"), 1);

    static char network[] = "/obj";
    PRM_Default defs[] = { PRM_Default(0, "geo1") };
    PRM_Range range(PRM_RANGE_UI, 0, PRM_RANGE_UI, 1);
    // Vector size 1 goes with a defaults array of one entry, so index 1 must give null rather than
    // read past the array. The range and spare data are compared by address: the template hands
    // back the caller's own pointers.
    PRM_Template full(0x3, 7, 1, &name, defs, nullptr, &range, nullptr,
                      network);
    EXPECT_EQ(full.getType(), 0x3u);
    EXPECT_EQ(full.getValueClass(), unsigned(PRM_TYPE_STRING));
    EXPECT_EQ(full.getExtendedType(), 7);
    EXPECT_EQ(full.getSpareData(), network);
    EXPECT_EQ(full.getRangePtr(), &range);
    EXPECT_EQ(std::string(full.getDefault(0)->getString()), "geo1");
    EXPECT_EQ(full.getDefault(1), nullptr);
    EXPECT_EQ(unnamed.getDefault(0), nullptr);

    PRM_Template end;
    EXPECT_EQ(end.getType(), 0u);
    EXPECT_EQ(end.getVectorSize(), 1);
}

// Schemes use their suffix words only at sizes they fit, otherwise numbers counted from 1: 0x272
// gives start, end and inc at size 3 but f1 to f4 at size 4. Letter schemes instead keep their
// letters and number the rest, so component index 4 of 0x212 is "t5". At size 1 the 0x202 and
// 0x212 rows keep the bare token, while 0x2091 still adds "left".
TEST(PRM_TemplateTest, ComponentTokensPerScheme)
{
    struct Case {
        unsigned type;
        int size;
        const char *token;
        Words tokens;
    };
    const Case cases[] = {
        { 0x202, 1, "scale", { "scale" } },
        { 0x202, 3, "p", { "p1", "p2", "p3" } },
        { 0x212, 1, "t", { "t" } },
        { 0x212, 3, "t", { "tx", "ty", "tz" } },
        { 0x212, 6, "t", { "tx", "ty", "tz", "tw", "t5", "t6" } },
        { 0x222, 4, "T", { "Tu", "Tv", "Tw", "T4" } },
        { 0x232, 5, "c", { "cr", "cg", "cb", "ca", "c5" } },
        { 0x242, 2, "xrange", { "beginxrange", "endxrange" } },
        { 0x242, 3, "r", { "r1", "r2", "r3" } },
        { 0x252, 2, "red", { "redmax", "redmin" } },
        { 0x252, 4, "m", { "mmaxu", "mmaxv", "mminu", "mminv" } },
        { 0x252, 3, "m", { "m1", "m2", "m3" } },
        { 0x262, 2, "s", { "smin", "smax" } },
        { 0x262, 4, "s", { "sminu", "sminv", "smaxu", "smaxv" } },
        { 0x272, 2, "f", { "fstart", "fend" } },
        { 0x272, 3, "f", { "fstart", "fend", "finc" } },
        { 0x272, 4, "f", { "f1", "f2", "f3", "f4" } },
        { 0x282, 5, "b", { "bx", "by", "bw", "bh", "b5" } },
        { 0x2091, 1, "m", { "mleft" } },
        { 0x2091, 2, "m", { "mleft", "mright" } },
        { 0x2091, 3, "m", { "mleft", "mmiddle", "mright" } },
        { 0x2091, 4, "m", { "m1", "m2", "m3", "m4" } },
        { 0x13, 3, "pos", { "posx", "posy", "posz" } },
        // Unlisted scheme values name their components by number.
        { 0xF2, 2, "q", { "q1", "q2" } },
    };
    for (const Case &c : cases) {
        PRM_Name name(c.token);
        PRM_Template t(c.type, c.size, &name);
        EXPECT_EQ(componentTokens(t), c.tokens)
            << std::hex << c.type << " size " << c.size;
        // Looks each token up again and expects its own index back. The loop indexes the row by
        // size, so a new row needs as many tokens as its size says.
        for (int i = 0; i < c.size; ++i)
            EXPECT_EQ(t.findComponent(c.tokens[i].c_str()), i) << c.tokens[i];
    }
}

TEST(PRM_TemplateTest, ComponentLookupAndOutOfRange)
{
    PRM_Name name("t");
    PRM_Template t(0x212, 3, &name);
    EXPECT_EQ(t.findComponent("tx"), 0);
    // With three components "tw" is not a match, although the scheme has a fourth letter.
    EXPECT_EQ(t.findComponent("tw"), -1);
    EXPECT_EQ(t.findComponent("t"), -1);
    EXPECT_EQ(t.findComponent(nullptr), -1);

    // Indices past the vector are built on the spot and not stored.
    UT_String s;
    t.getComponentToken(s, 3);
    EXPECT_EQ(str(s), "tw");
    t.getComponentToken(s, 7);
    EXPECT_EQ(str(s), "t8");
    EXPECT_EQ(t.findComponent("tw"), -1);

    // The tokens held by a template refer to its own copy, which the
    // template keeps for its lifetime.
    UT_String held;
    t.getComponentToken(held, 1);
    UT_String again;
    t.getComponentToken(again, 1);
    EXPECT_EQ(held.buffer(), again.buffer());

    // A "__" name builds its components from the canonical token, and they
    // stay correct after the shared canonical string is reused.
    PRM_Name alt("__ pt point");
    PRM_Template vec(0x212, 2, &alt);
    EXPECT_EQ(componentTokens(vec), (Words{ "ptx", "pty" }));
    PRM_Name other("__ basefile backimage");
    // This use of a second "__" name must stay between the two checks of vec, since it is what
    // would disturb components that still pointed at the shared string.
    EXPECT_EQ(std::string(other.getToken()), "basefile");
    EXPECT_EQ(componentTokens(vec), (Words{ "ptx", "pty" }));
    EXPECT_EQ(vec.matchesName("point"), 1);
    EXPECT_EQ(vec.matchesName("pt"), 1);
    // Aliases match the whole parameter, but a component token does not.
    EXPECT_EQ(vec.matchesName("ptx"), 0);

    // A copy of a template builds its own components.
    PRM_Template *copy = new PRM_Template(t);
    EXPECT_EQ(componentTokens(*copy), (Words{ "tx", "ty", "tz" }));
    // The copy is deleted before the original is read again, so storage shared between them would
    // show up as a use after free.
    delete copy;
    EXPECT_EQ(componentTokens(t), (Words{ "tx", "ty", "tz" }));
}

// Labels do not follow the tokens exactly. Where a scheme has no word for a component, the label
// is the component token, as with "vw". At size 4 the 0x2091 labels keep Left, Middle and Right,
// though its tokens are all numbered.
TEST(PRM_TemplateTest, ComponentLabels)
{
    struct Case {
        unsigned type;
        int size;
        Words labels;
    };
    const Case cases[] = {
        { 0x212, 5, { "X", "Y", "Z", "vw", "v5" } },
        { 0x232, 4, { "Red", "Green", "Blue", "Alpha" } },
        { 0x2091, 1, { "Left" } },
        { 0x2091, 2, { "Left", "Right" } },
        { 0x2091, 3, { "Left", "Middle", "Right" } },
        { 0x2091, 4, { "Left", "Middle", "Right", "v4" } },
        { 0x222, 2, { "vu", "vv" } },
        { 0x202, 2, { "v1", "v2" } },
    };
    for (const Case &c : cases) {
        PRM_Name name("v");
        PRM_Template t(c.type, c.size, &name);
        EXPECT_EQ(componentLabels(t), c.labels)
            << std::hex << c.type << " size " << c.size;
    }
}

TEST(PRM_TemplateTest, NameFlags)
{
    PRM_Name expr("frame", "Frame", 1);
    // 0x1ff needs nine bits, so storing the flags in a single byte would lose the top one.
    PRM_Name wide("w", "W", 0x1ff);
    EXPECT_EQ(PRM_Template(0x202, 1, &expr).getNameFlags(), 1);
    EXPECT_EQ(PRM_Template(0x202, 1, &wide).getNameFlags(), 0x1ff);
}

TEST(PRM_TemplateTest, CountTemplates)
{
    PRM_Name sw("stdswitcher");
    PRM_Name a("a"), b("b"), c("c"), d("d"), e("e"), f("f");
    // The number in each default is how many templates that folder holds: 3 + 2 covers a to e,
    // leaving the switcher and f at top level.
    PRM_Default folders[] = { PRM_Default(3, "One"), PRM_Default(2, "Two") };
    const PRM_Template templates[] = {
        PRM_Template(0x409, 2, &sw, folders),
        PRM_Template(0x202, 1, &a),
        PRM_Template(0x202, 1, &b),
        PRM_Template(0x202, 1, &c),
        PRM_Template(0x202, 1, &d),
        PRM_Template(0x202, 1, &e),
        PRM_Template(0x202, 1, &f),
        PRM_Template(),
    };
    EXPECT_EQ(PRMcountTemplates(templates, 0), 7);
    EXPECT_EQ(PRMcountTemplates(templates, 1), 2);
    EXPECT_EQ(PRMcountTemplates(nullptr, 0), 0);
    EXPECT_EQ(PRMcountTemplates(nullptr, 1), 0);

    // A nested switcher is skipped with its folder; its contents are part
    // of the outer folder's count. Fractional counts truncate.
    PRM_Default outer[] = { PRM_Default(3.9f, "Outer") };
    PRM_Default inner[] = { PRM_Default(1, "Inner") };
    const PRM_Template nested[] = {
        PRM_Template(0x409, 1, &sw, outer),
        PRM_Template(0x202, 1, &a),
        PRM_Template(0x409, 1, &sw, inner),
        PRM_Template(0x202, 1, &b),
        PRM_Template(0x202, 1, &c),
        PRM_Template(),
    };
    // 3.9 becomes 3, which covers a, the inner switcher and b, so outer and c remain. Rounding up
    // to 4 would swallow c and give 1.
    EXPECT_EQ(PRMcountTemplates(nested, 1), 2);
    EXPECT_EQ(PRMcountTemplates(nested, 0), 5);

    // Folder counts that run past the end stop at the terminator; a
    // direction vector (0x400 on a number) is no switcher; a switcher
    // without defaults skips nothing.
    PRM_Default huge[] = { PRM_Default(1000, "All") };
    const PRM_Template overrun[] = {
        PRM_Template(0x612, 3, &a, huge),
        PRM_Template(0x401, 1, &sw),
        PRM_Template(0x401, 1, &sw, huge),
        PRM_Template(0x202, 1, &b),
        PRM_Template(),
    };
    // The vector and the switcher without defaults count one each. The last switcher counts as the
    // third, and its 1000 swallows b and stops at the terminator.
    EXPECT_EQ(PRMcountTemplates(overrun, 1), 3);
    EXPECT_EQ(PRMcountTemplates(overrun, 0), 4);
}

} // namespace
