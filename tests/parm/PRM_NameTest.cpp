/*
 * Checks how parameter names, ranges and choice lists store and report what they are built from.
 * The name tests look at token and label lookup, then at who holds the text once a name is copied
 * or made owned. The choice list tests run two menu functions through getChoiceNames, and a
 * file-level counter records the calls of one of them. Generated menus land in one shared buffer,
 * so results must be read before the next menu is generated.
 */
#include "PRM_ChoiceList.h"
#include "PRM_Name.h"
#include "PRM_Range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Makes null printable and lets EXPECT_EQ compare characters instead of addresses; building a
// std::string from a null pointer would be undefined.
std::string
str(const char *s)
{
    return s ? s : "<null>";
}

TEST(PRM_Name, PlainTokenAndLabelFallback)
{
    PRM_Name labelled("t", "Translate", 1);
    EXPECT_EQ(str(labelled.getToken()), "t");
    EXPECT_EQ(str(labelled.getLabel()), "Translate");
    EXPECT_EQ(labelled.getFlags(), 1);
    EXPECT_EQ(labelled.matches("t"), 1);
    EXPECT_EQ(labelled.matches("tx"), 0);
    EXPECT_EQ(labelled.matches(""), 0);
    EXPECT_EQ(labelled.matches(0), 0);

    PRM_Name bare("stdswitcher");
    EXPECT_EQ(str(bare.getLabel()), "stdswitcher");

    // A default-constructed name has a null token and ends an item array, so matches has to cope
    // with having no stored text.
    PRM_Name end;
    EXPECT_EQ(end.getToken(), nullptr);
    EXPECT_EQ(end.matches("x"), 0);
}

TEST(PRM_Name, AlternativeTokens)
{
    struct Case {
        const char *token;
        const char *canonical;
        const char *name;
        int matches;
    };
    // A leading "__" word makes the rest a list of alternatives: the first is the token, and a
    // whole-word match on any of them counts, so "back" does not match "backimage". The marker
    // counts as a word: "__" plus a to n makes fifteen and is split, adding o makes sixteen and is
    // not.
    const Case cases[] = {
        { "__ basefile backimage", "basefile", "basefile", 1 },
        { "__ basefile backimage", "basefile", "backimage", 1 },
        { "__ basefile backimage", "basefile", "__", 0 },
        { "__ basefile backimage", "basefile", "back", 0 },
        { "__ prim uv", "prim", "uv", 1 },
        // No listed token: the stored text stays the token, nothing matches.
        { "__", "__", "__", 0 },
        { "__   ", "__   ", "", 0 },
        // Sixteen words in all count as none.
        { "__ a b c d e f g h i j k l m n o", "__ a b c d e f g h i j k l m n o",
          "a", 0 },
        // Fifteen words are still read.
        { "__ a b c d e f g h i j k l m n", "a", "n", 1 },
        // Quoting is honoured when splitting.
        { "__ \"one two\" three", "one two", "three", 1 },
    };
    for (const Case &c : cases) {
        PRM_Name n(c.token, "Label");
        EXPECT_EQ(str(n.getToken()), c.canonical) << c.token;
        EXPECT_EQ(n.matches(c.name), c.matches) << c.token << " / " << c.name;
        // Matching leaves the stored token intact.
        EXPECT_EQ(str(n.getToken()), c.canonical) << c.token;
    }
    // With no label given, the fallback is the first alternative, not the whole stored text.
    PRM_Name unlabelled("__ texlayer set");
    EXPECT_EQ(str(unlabelled.getLabel()), "texlayer");
}

TEST(PRM_Name, CopiesAndOwnership)
{
    // Writable buffers, so that the text can be changed beneath a name that was built from it.
    char token[16];
    char label[16];
    std::snprintf(token, sizeof(token), "%s", "size");
    std::snprintf(label, sizeof(label), "%s", "Size");

    PRM_Name referring(token, label, 3);
    PRM_Name copy(referring);
    // Compares addresses: copying a name that is not owned shares the text instead of duplicating
    // it.
    EXPECT_EQ(copy.getToken(), referring.getToken());  // same text
    EXPECT_EQ(copy.getFlags(), 3);

    PRM_Name owned(token, 0, 2);
    owned.makeOwned();
    // A name still referring to this buffer would now read "xxxx".
    std::snprintf(token, sizeof(token), "%s", "xxxx");
    EXPECT_EQ(str(owned.getToken()), "size");
    // A missing label stays missing: the token still serves as the label.
    EXPECT_EQ(str(owned.getLabel()), "size");

    // Copies of an owned name outlive it.
    PRM_Name *source = new PRM_Name(owned);
    PRM_Name assigned;
    // Assignment and copy construction are both covered, and both results are read only after the
    // source is gone.
    assigned = *source;
    PRM_Name constructed(*source);
    delete source;
    EXPECT_EQ(str(assigned.getToken()), "size");
    EXPECT_EQ(str(constructed.getToken()), "size");
    EXPECT_EQ(assigned.getFlags(), 2);

    PRM_Name end;
    end.makeOwned();
    EXPECT_EQ(end.getToken(), nullptr);
}

TEST(PRM_Range, BoundsAndFlags)
{
    // With zero flags the given 5 and 7 are ignored and the range is unbounded on both sides.
    PRM_Range none(0, 5.0f, 0, 7.0f);
    EXPECT_EQ(none.getMin(), -HUGE_VAL);
    EXPECT_EQ(none.getMax(), HUGE_VAL);
    EXPECT_EQ(none.isMinRestricted() + none.hasMinUI(), 0);

    // Constructor order is (min flags, min, max flags, max).
    PRM_Range r(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, -1.5f, PRM_RANGE_UI,
                10.0f);
    EXPECT_EQ(r.getMin(), -1.5);
    EXPECT_EQ(r.getMax(), 10.0);
    EXPECT_EQ(r.isMinRestricted(), 1);
    EXPECT_EQ(r.hasMinUI(), 1);
    EXPECT_EQ(r.isMaxRestricted(), 0);
    EXPECT_EQ(r.hasMaxUI(), 1);
    // Pins the numeric flags: the UI flag alone reads 1, both flags together 3.
    EXPECT_EQ(r.getMinFlags(), 3);
    EXPECT_EQ(r.getMaxFlags(), 1);
}

int theGeneratorCalls = 0;

// The owner pointer is the C string given to getChoiceNames, so the single item shows which call
// filled the buffer.
void
countingMenu(void *owner, PRM_Name *items, int max, int, int)
{
    EXPECT_EQ(max, PRM_CHOICELIST_MAX_ITEMS);
    const char *word = static_cast<const char *>(owner);
    ++theGeneratorCalls;
    items[0] = PRM_Name(word, word);
    items[1] = PRM_Name();
}

void
floodingMenu(void *, PRM_Name *items, int max, int, int)
{
    // Writes every slot it was given and no end item.
    for (int i = 0; i < max; ++i)
        items[i] = PRM_Name("item", "Item");
}

TEST(PRM_ChoiceList, StaticGeneratedAndEmpty)
{
    static PRM_Name items[] = { PRM_Name("off", "Off"), PRM_Name("on", "On"),
                                PRM_Name() };
    PRM_ChoiceList fixed(PRM_CHOICELIST_SINGLE, items);
    PRM_Name *out = 0;
    fixed.getChoiceNames(out);
    EXPECT_EQ(out, items);
    EXPECT_EQ(fixed.getGenerator(), nullptr);
    EXPECT_EQ(fixed.getType(), 0x1001);

    PRM_ChoiceList generated(PRM_CHOICELIST_REPLACE, countingMenu);
    EXPECT_EQ(generated.getItems(), nullptr);
    theGeneratorCalls = 0;
    // Arrays rather than literals, because the owner is passed as a non-const pointer.
    char first[] = "first";
    char second[] = "second";
    PRM_Name *a = 0;
    PRM_Name *b = 0;
    generated.getChoiceNames(a, first);
    EXPECT_EQ(str(a[0].getToken()), "first");
    generated.getChoiceNames(b, second);
    EXPECT_EQ(theGeneratorCalls, 2);
    // Both calls return the same buffer, so the second changes what the first result shows.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, PRMgetChoiceBuffer());
    EXPECT_EQ(str(a[0].getToken()), "second");  // overwritten
    EXPECT_EQ(a[1].getToken(), nullptr);

    PRM_ChoiceList flooding(PRM_CHOICELIST_SINGLE, floodingMenu);
    flooding.getChoiceNames(out);
    EXPECT_EQ(str(out[PRM_CHOICELIST_MAX_ITEMS - 1].getToken()), "item");
    // The end item sits one past the slots offered to the generator, so the buffer needs at least
    // PRM_CHOICELIST_MAX_ITEMS + 1 entries.
    EXPECT_EQ(out[PRM_CHOICELIST_MAX_ITEMS].getToken(), nullptr);

    PRM_ChoiceList nothing(0, static_cast<PRM_Name *>(0));
    // Starts non-null, so the null afterwards proves that the call wrote it.
    out = items;
    nothing.getChoiceNames(out);
    EXPECT_EQ(out, nullptr);
}

} // namespace
