// Tests of the shared parameter descriptions: names, default sets, ranges
// and menus that operator templates point to.
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string str(const char *s) { return s ? s : "<null>"; }

// Number of items before the terminating empty item.
int countItems(const PRM_Name *items)
{
    int n = 0;
    while (items[n].getToken())
        ++n;
    return n;
}

// Index of the item whose token is token, or -1 (what an ordinal does when
// it is set from a text).
int findItem(const PRM_Name *items, const char *token)
{
    for (int i = 0; items[i].getToken(); ++i)
        if (std::strcmp(items[i].getToken(), token) == 0)
            return i;
    return -1;
}

} // namespace

// Saved files address parameters and menu items by these tokens: they must
// not change.
TEST(PRM_SharedTest, SavedTokens)
{
    struct Case { PRM_Name *name; const char *token; };
    const Case cases[] = {
        // One token shared by several names, told apart only by labels.
        { &PRMtPositionName, "t" }, { &PRMtCenterName, "t" },
        { &PRMtTranslateName, "t" },
        { &PRMpolysConvertMeshToPolygonsName, "polys" },
        { &PRMrOrdName, "rOrd" }, { &PRMorientPolysName, "orientPolys" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(str(c.name->getToken()), c.token);
        EXPECT_EQ(c.name->matches(c.token), 1);
    }
    // A name without a label shows its token.
    EXPECT_EQ(str(PRMstdswitcherName.getLabel()), "stdswitcher");
}

TEST(PRM_SharedTest, SavedMenuTokens)
{
    struct Case {
        PRM_ChoiceList *menu;
        const PRM_Name *items;
        std::vector<const char *> tokens;
    };
    const Case cases[] = {
        { &PRMtoggleMenu, PRMtoggleItems, { "off", "on" } },
        { &PRMtransformOrderMenu, PRMtransformOrderItems,
          { "srt", "str", "rst", "rts", "tsr", "trs" } },
        { &PRMrotateOrderMenu, PRMrotateOrderItems,
          { "xyz", "xzy", "yxz", "yzx", "zxy", "zyx" } },
        // The third token of interpolate-in-U ends in "v": saved files
        // store it so.
        { &PRMinterpUMenu, PRMinterpUItems, { "noneiu", nullptr, "ifprimiv" } },
        { &PRMinterpVMenu, PRMinterpVItems, { "noneiv", nullptr, "ifprimiv" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokens[0]);
        EXPECT_EQ(c.menu->getType(), 0x1001);
        ASSERT_EQ(c.menu->getItems(), c.items);
        ASSERT_EQ(countItems(c.items), (int)c.tokens.size());
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            if (c.tokens[i]) {
                EXPECT_EQ(str(c.items[i].getToken()), c.tokens[i]);
            }
        }
        // The terminating item is empty.
        EXPECT_EQ(c.items[c.tokens.size()].getToken(), nullptr);
    }
}

TEST(PRM_SharedTest, ToggleMenuMapsTextsAndIndices)
{
    EXPECT_EQ(findItem(PRMtoggleItems, "off"), 0);
    EXPECT_EQ(findItem(PRMtoggleItems, "on"), 1);
    EXPECT_EQ(str(PRMtoggleItems[1].getToken()), "on");
    EXPECT_EQ(findItem(PRMtoggleItems, "yes"), -1);
}

TEST(PRM_SharedTest, CopiedMenuItemsShareTheCatalogueTexts)
{
    struct Case { const PRM_Name *items; std::vector<const PRM_Name *> names; };
    const Case cases[] = {
        { PRMprimTypeItems, { &PRMprimPrimitiveName, &PRMpolyName, &PRMmeshName,
                              &PRMnurbsName, &PRMbezierName } },
        { PRMconnectivityItems, { &PRMrowsName, &PRMcolsName, &PRMrowcolName,
                                  &PRMtrianglesName, &PRMquadsName,
                                  &PRMalttrianglesName } },
        { PRMconnectivityInheritItems, { &PRMrowsName, &PRMcolsName,
                                         &PRMrowcolName, &PRMtrianglesName,
                                         &PRMquadsName, &PRMalttrianglesName,
                                         &PRMinheritconnectName } },
        { PRMarcTypeItems, { &PRMclosedName, &PRMopenarcName, &PRMclosedarcName,
                             &PRMslicedarcName } },
        { PRMendCapItems, { &PRMnoneName, &PRMfacetName, &PRMshareName,
                            &PRMroundName, &PRMtangentName } },
    };
    for (const Case &c : cases) {
        ASSERT_EQ(countItems(c.items), (int)c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(str(c.names[i]->getToken()));
            // Same text, not merely equal text.
            EXPECT_EQ(c.items[i].getToken(), c.names[i]->getToken());
            EXPECT_EQ(c.items[i].getLabel(), c.names[i]->getLabel());
            EXPECT_EQ(c.items[i].getFlags(), c.names[i]->getFlags());
        }
    }
}

TEST(PRM_SharedTest, TemplatesOnSharedNamesAgreeOnComponentTokens)
{
    // Two operators building a translate vector on the same shared name
    // address its components by the same tokens.
    PRM_Template a(0x212, 3, &PRMtTranslateName, PRMzeroDefaults);
    PRM_Template b(0x212, 3, &PRMtTranslateName, PRMzeroDefaults);
    const char *expected[] = { "tx", "ty", "tz" };
    for (int i = 0; i < 3; ++i) {
        UT_String ta, tb;
        a.getComponentToken(ta, i);
        b.getComponentToken(tb, i);
        EXPECT_EQ(str(ta.buffer()), expected[i]);
        EXPECT_EQ(str(tb.buffer()), expected[i]);
        EXPECT_EQ(b.findComponent(expected[i]), i);
    }
    EXPECT_EQ(str(a.getLabel()), "Translate");
}

TEST(PRM_SharedTest, TemplateDefaultsComeFromSharedSets)
{
    // A wide set serves any vector size up to 12.
    for (int size : { 1, 3, 12 }) {
        SCOPED_TRACE(size);
        PRM_Template scale(0x212, size, &PRMsName, PRMoneDefaults);
        for (int i = 0; i < size; ++i) {
            const PRM_Default *d = scale.getDefault(i);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->getFloat(), 1.0f);
        }
    }
    PRM_Template pos(0x212, 3, &PRMtPositionName, PRMpositionDefaults);
    EXPECT_EQ(str(pos.getDefault(1)->getString()), "$TY");

    // A toggle on the shared off/on menu.
    PRM_Template toggle(0x101, 1, &PRMcloseuName, PRMzeroDefaults,
                        &PRMtoggleMenu);
    PRM_Name *items = nullptr;
    toggle.getChoiceListPtr()->getChoiceNames(items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(str(items[(int)toggle.getDefault(0)->getFloat()].getToken()), "off");
}
