/*
 * Checks where a choice list gets its menu from. A fixed table is handed back by address, while a
 * generator fills one shared buffer that the next generated menu overwrites. The fake generators
 * cover a properly ended menu and one that fills every slot.
 */
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Gives null a printable form, since constructing a std::string from a null pointer is undefined.
std::string
str(const char *s)
{
    return s ? s : "<null>";
}

int theGeneratorCalls = 0;

void
countingMenu(void *owner, PRM_Name *items, int max, int, int)
{
    EXPECT_EQ(max, PRM_CHOICELIST_MAX_ITEMS);
    const char *word = static_cast<const char *>(owner);
    ++theGeneratorCalls;
    items[0] = PRM_Name(word, word);
    // A default-built name has a null token, which marks the end of the menu.
    items[1] = PRM_Name();
}

void
floodingMenu(void *, PRM_Name *items, int max, int, int)
{
    // Writes every slot it was given and no end item.
    for (int i = 0; i < max; ++i)
        items[i] = PRM_Name("item", "Item");
}

} // namespace

TEST(PRM_ChoiceListTest, StaticGeneratedAndEmpty)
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
    // The counter is file-wide, so it restarts here; the expected 2 shows that the second request
    // runs the generator again.
    theGeneratorCalls = 0;
    char first[] = "first";
    char second[] = "second";
    PRM_Name *a = 0;
    PRM_Name *b = 0;
    generated.getChoiceNames(a, first);
    EXPECT_EQ(str(a[0].getToken()), "first");
    generated.getChoiceNames(b, second);
    EXPECT_EQ(theGeneratorCalls, 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, PRMgetChoiceBuffer());
    EXPECT_EQ(str(a[0].getToken()), "second");  // overwritten
    EXPECT_EQ(a[1].getToken(), nullptr);

    // A generator that fills every slot without an end item would leave
    // readers walking past the buffer: the last record always ends it.
    PRM_ChoiceList flooding(PRM_CHOICELIST_SINGLE, floodingMenu);
    flooding.getChoiceNames(out);
    // Index MAX - 1 is the last slot the generator may write; the end item sits at index MAX, so
    // the buffer holds MAX + 1 records.
    EXPECT_EQ(str(out[PRM_CHOICELIST_MAX_ITEMS - 1].getToken()), "item");
    EXPECT_EQ(out[PRM_CHOICELIST_MAX_ITEMS].getToken(), nullptr);

    // The cast selects the table constructor; a bare 0 would convert equally well to a generator
    // pointer.
    PRM_ChoiceList nothing(0, static_cast<PRM_Name *>(0));
    // Starts non-null so that the null below must come from the call.
    out = items;
    nothing.getChoiceNames(out);
    EXPECT_EQ(out, nullptr);
}
