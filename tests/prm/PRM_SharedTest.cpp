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

TEST(PRM_SharedTest, NamesKeepTokenAndLabel)
{
    struct Case { PRM_Name *name; const char *token; const char *label; };
    const Case cases[] = {
        // Tokens used several times, told apart by their labels.
        { &PRMtPositionName, "t", "Position" },
        { &PRMtCenterName, "t", "Center" },
        { &PRMtTranslateName, "t", "Translate" },
        { &PRMangleArcAnglesName, "angle", "Arc Angles" },
        { &PRMbiasShadowBiasName, "bias", "Shadow Bias" },
        { &PRMpolysConvertMeshToPolygonsName, "polys",
          "Convert Mesh To Polygons" },
        // Unusual texts kept exactly.
        { &PRMuvgapName, "uvgap", "Max UV Gap (%)" },
        { &PRMxsectgrpName, "xsectgrp",
          "selection <-- selection intersected with group" },
        { &PRMselectName, "select", "Select _ of _" },
        { &PRMlockupName, "lockup", "Lock Up-Vector to:" },
        { &PRMbradName, "brad", "BottomRadius" },
        // No label: the token shows.
        { &PRMstdswitcherName, "stdswitcher", "stdswitcher" },
        { &PRMgroupName, "group", "group" },
        { &PRMrOrdName, "rOrd", "rOrd" },
        { &PRMorientPolysName, "orientPolys", "orientPolys" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(str(c.name->getToken()), c.token);
        EXPECT_EQ(str(c.name->getLabel()), c.label);
        EXPECT_EQ(c.name->getFlags(), 0);
        EXPECT_EQ(c.name->matches(c.token), 1);
    }
}

TEST(PRM_SharedTest, MenusHaveTypeItemsAndTerminator)
{
    struct Case {
        PRM_ChoiceList *menu;
        const PRM_Name *items;
        int count;
        const char *first;
        const char *last;
        const char *lastLabel;
    };
    const Case cases[] = {
        { &PRMtoggleMenu, PRMtoggleItems, 2, "off", "on", "on" },
        { &PRMgroupTypeMenu, PRMgroupTypeItems, 2, "primitive", "point", "Points" },
        { &PRMplaneMenu, PRMplaneItems, 3, "xy", "zx", "ZX plane" },
        { &PRMaxisMenu, PRMaxisItems, 3, "x", "z", "Z axis" },
        { &PRMtransformOrderMenu, PRMtransformOrderItems, 6, "srt", "trs",
          "Trans Rot   Scale" },
        { &PRMrotateOrderMenu, PRMrotateOrderItems, 6, "xyz", "zyx", "Rz Ry Rx" },
        { &PRMchannelRGBMenu, PRMchannelRGBItems, 6, "rgb", "lum", "Luminance" },
        { &PRMsingleChannelMenu, PRMsingleChannelItems, 5, "r", "lum", "Luminance" },
        { &PRMchannelHSVMenu, PRMchannelHSVItems, 8, "rgb", "v", "Value" },
        { &PRMchannelRGBAMenu, PRMchannelRGBAItems, 5, "rgb", "a", "Alpha" },
        { &PRMmapSourceMenu, PRMmapSourceItems, 6, "precomp", "lum", "Use Luminance" },
        { &PRMnoiseTypeMenu, PRMnoiseTypeItems, 4, "fast", "alligator",
          "Alligator Noise" },
        { &PRMintegrationMenu, PRMintegrationItems, 3, "euler", "rk4",
          "4th order Runge-Kutta" },
        { &PRMprimTypeMenu, PRMprimTypeItems, 5, "prim", "bezier", "Bezier" },
        { &PRMconnectivityMenu, PRMconnectivityItems, 6, "rows", "alttriangles",
          "Alternating Triangles" },
        { &PRMconnectivityInheritMenu, PRMconnectivityInheritItems, 7, "rows",
          "inheritconnect", "Inherit from Source" },
        { &PRMarcTypeMenu, PRMarcTypeItems, 4, "closed", "slicedarc", "Sliced Arc" },
        { &PRMprimOrderMenu, PRMprimOrderItems, 3, "all", "cycle", "Cycle Primitives" },
        { &PRMendCapMenu, PRMendCapItems, 5, "none", "tangent", "End cap tangential" },
        { &PRMwrapUMenu, PRMwrapUItems, 3, "nonewu", "ifprimwu", "If primitive does" },
        { &PRMwrapVMenu, PRMwrapVItems, 3, "nonewv", "ifprimwv", "If primitive does" },
        // The third token of interpolate-in-U ends in "v": saved files store it.
        { &PRMinterpUMenu, PRMinterpUItems, 3, "noneiu", "ifprimiv", "If primitive does" },
        { &PRMinterpVMenu, PRMinterpVItems, 3, "noneiv", "ifprimiv", "If primitive does" },
        { &PRMupLockMenu, PRMupLockItems, 5, "locknorm", "locknone", "None" },
        { &PRMparticleRenderMenu, PRMparticleRenderItems, 6, "sphere", "rounded",
          "Render as rounded tubes" },
        { &PRMjoinDirectionMenu, PRMjoinDirectionItems, 2, "ujoin", "vjoin", "in V" },
        { &PRMprimGroupingMenu, PRMprimGroupingItems, 3, "all", "skip",
          "Skip every Nth primitive" },
        { &PRMpointGroupingMenu, PRMpointGroupingItems, 4, "all", "sep",
          "Each Group Separately" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.menu->getType(), 0x1001);
        EXPECT_EQ(c.menu->getGenerator(), nullptr);
        ASSERT_EQ(c.menu->getItems(), c.items);
        ASSERT_EQ(countItems(c.items), c.count);
        EXPECT_EQ(str(c.items[0].getToken()), c.first);
        EXPECT_EQ(str(c.items[c.count - 1].getToken()), c.last);
        EXPECT_EQ(str(c.items[c.count - 1].getLabel()), c.lastLabel);
        // The terminating item is empty: no token and no label text.
        EXPECT_EQ(c.items[c.count].getToken(), nullptr);

        PRM_Name *out = nullptr;
        c.menu->getChoiceNames(out);
        EXPECT_EQ(out, c.items);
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
    EXPECT_EQ(str(PRMprimTypeItems[0].getLabel()), "Primitive");
    EXPECT_EQ(str(PRMprimTypeItems[1].getLabel()), "Polygon");
    EXPECT_EQ(str(PRMconnectivityItems[4].getLabel()), "Quadrilaterals");
    EXPECT_EQ(str(PRMendCapItems[0].getLabel()), "No end cap");
}

TEST(PRM_SharedTest, DefaultSetsHoldTheirRecords)
{
    // Sets that serve any vector size: 12 equal records.
    struct Wide { const PRM_Default *set; float value; };
    const Wide wide[] = {
        { PRMminusOneDefaults, -1.0f }, { PRMpointOneDefaults, 0.1f },
        { PRMzeroDefaults, 0.0f },      { PRMoneDefaults, 1.0f },
        { PRMtwoDefaults, 2.0f },       { PRMthreeDefaults, 3.0f },
        { PRMfourDefaults, 4.0f },      { PRMtenDefaults, 10.0f },
        { PRMtwentyDefaults, 20.0f },   { PRMninetyDefaults, 90.0f },
        { PRMhundredDefaults, 100.0f }, { PRMhalfTurnDefaults, 180.0f },
        { PRMfullTurnDefaults, 360.0f },
    };
    for (const Wide &w : wide) {
        SCOPED_TRACE(w.value);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(w.set[i].getFloat(), w.value) << "record " << i;
            EXPECT_EQ(w.set[i].getString(), nullptr);
        }
    }
    static_assert(sizeof(PRMoneDefaults) / sizeof(PRMoneDefaults[0]) == 12,
                  "wide sets hold 12 records");

    struct Rec { const PRM_Default *set; int index; float value; const char *text; };
    const Rec recs[] = {
        { PRMpositionDefaults, 0, 0.0f, "$TX" },
        { PRMpositionDefaults, 1, 0.0f, "$TY" },
        { PRMpositionDefaults, 2, 0.0f, "$TZ" },
        { PRMxAxisDefaults, 0, 1.0f, nullptr },
        { PRMxAxisDefaults, 2, 0.0f, nullptr },
        { PRMyAxisDefaults, 1, 1.0f, nullptr },
        { PRMzAxisDefaults, 2, 1.0f, nullptr },
        { PRMzAxisDefaults, 0, 0.0f, nullptr },
        { PRMangleRangeDefaults, 1, 360.0f, nullptr },
        { PRMreverseHalfTurnDefaults, 0, 180.0f, nullptr },
        { PRMreverseHalfTurnDefaults, 1, 0.0f, nullptr },
        { PRMorderDefaults, 0, 4.0f, nullptr },
        { PRMorder2Defaults, 0, 4.0f, nullptr },
        { PRMimageNameDefaults, 0, 0.0f, "$KT/Map/default.tif" },
        { PRMimageName2Defaults, 0, 0.0f, "$KT/Map/default.tif" },
        { PRMgroupNameDefaults, 0, 0.0f, "group1" },
        { PRMnewNameDefaults, 0, 0.0f, "new_name" },
        { PRMtwentiethDefaults, 0, 0.05f, nullptr },
        { PRMhalfDefaults, 0, 0.5f, nullptr },
        { PRMsingleOneDefaults, 0, 1.0f, nullptr },
        { PRMthousandthDefaults, 0, 0.001f, nullptr },
        { PRMhundredthDefaults, 0, 0.01f, nullptr },
        { PRMsingleZeroDefaults, 0, 0.0f, nullptr },
        { PRMtenthNineTenthsDefaults, 1, 0.9f, nullptr },
        { PRMoneZeroDefaults, 0, 1.0f, nullptr },
        { PRMoneZeroDefaults, 1, 0.0f, nullptr },
        { PRMtwoZerosDefaults, 1, 0.0f, nullptr },
    };
    for (const Rec &r : recs) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(r.set[r.index].getFloat(), r.value);
        EXPECT_EQ(str(r.set[r.index].getString()), str(r.text));
    }
    // The second order and image sets are separate objects.
    EXPECT_NE(PRMorderDefaults, PRMorder2Defaults);
    EXPECT_NE(PRMimageNameDefaults, PRMimageName2Defaults);
}

TEST(PRM_SharedTest, RangesKeepFlagsAndBounds)
{
    struct Case { const PRM_Range *range; int minFlags; float min; int maxFlags; float max; };
    const Case cases[] = {
        { &PRMrange1, 1, 0, 1, 360 },     { &PRMrange2, 3, 0, 3, 180 },
        { &PRMrange3, 3, 0, 1, 100 },     { &PRMrange4, 1, -100, 3, 0 },
        { &PRMrange5, 3, 0.0001f, 1, 1000 }, { &PRMrange6, 3, 3, 1, 50 },
        { &PRMrange7, 3, 2, 1, 50 },      { &PRMrange8, 3, 1, 1, 50 },
        { &PRMrange9, 3, 0, 1, 50 },      { &PRMrange10, 3, 1, 1, 100 },
        { &PRMrange11, 3, 0, 1, 5 },      { &PRMrange12, 1, 1, 1, 300 },
        { &PRMrange13, 3, 0, 1, 10 },     { &PRMrange14, 3, 1, 1, 5 },
        { &PRMrange15, 3, 1, 1, 10 },     { &PRMrange16, 3, 0.001f, 1, 5 },
        { &PRMrange17, 3, 0, 1, 10 },     { &PRMrange18, 1, 0, 1, 200 },
        { &PRMrange19, 1, -5, 1, 5 },     { &PRMrange20, 1, -10, 1, 10 },
        { &PRMrange21, 3, 2, 3, 11 },     { &PRMrange22, 1, -5, 1, 10 },
        { &PRMrange23, 3, 0, 3, 1 },      { &PRMrange24, 3, 0, 3, 1 },
        { &PRMrange25, 3, 0, 3, 1 },      { &PRMrange26, 3, 0, 3, 1 },
        { &PRMrange27, 3, 2, 1, 20 },     { &PRMrange28, 3, 0, 1, 1 },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(c.range->getMinFlags(), c.minFlags);
        EXPECT_EQ(c.range->getMaxFlags(), c.maxFlags);
        EXPECT_EQ(c.range->getMin(), (double)c.min);
        EXPECT_EQ(c.range->getMax(), (double)c.max);
        EXPECT_EQ(c.range->isMinRestricted(), c.minFlags == 3 ? 1 : 0);
        EXPECT_EQ(c.range->isMaxRestricted(), c.maxFlags == 3 ? 1 : 0);
        EXPECT_EQ(c.range->hasMinUI(), 1);
        EXPECT_EQ(c.range->hasMaxUI(), 1);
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
