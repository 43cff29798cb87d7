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

// Turns a null text into a visible word, since building a std::string from null is undefined. A
// null token therefore compares as different from any real token and shows up readably in a
// failure message.
std::string str(const char *s) { return s ? s : "<null>"; }

// Number of items before the terminating empty item.
int countItems(const PRM_Name *items)
{
    // Relies on the array ending with an item whose token is null; that item is not counted. The
    // off/on menu gives 2.
    int n = 0;
    while (items[n].getToken())
        ++n;
    return n;
}

// Index of the item whose token is token, or -1 (what an ordinal does when
// it is set from a text).
int findItem(const PRM_Name *items, const char *token)
{
    // Compares whole tokens and is case-sensitive. The first match wins, and the empty end item
    // stops the search.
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
    // Three of these names share the token "t", so a saved "t" does not tell which of them an
    // operator used. The test checks the token and also that the name matches it when asked.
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
    // A null entry in the list of tokens stands for an item that is counted but whose text is not
    // compared here.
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
        // The menus in this table share one type word, so a menu declared with other flags fails
        // here even if its items are right.
        EXPECT_EQ(c.menu->getType(), 0x1001);
        // Compares addresses: the menu must point to the catalogue's own item array, not to an
        // equal copy. The assertion stops the test before the items are read through a wrong
        // pointer.
        ASSERT_EQ(c.menu->getItems(), c.items);
        // Must hold before the loop, which indexes the items by the number of expected tokens.
        // Without it, a menu that is too short would be read past its end.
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

// Saved projects and expressions address parameters by these tokens and
// store menu choices by item token: every catalogue name and every item of
// every shared menu, in catalogue order.
TEST(PRM_SharedTest, EveryCatalogueTokenAsSaved)
{
    // Pairs a catalogue object with the token expected in saved data. Names that differ only in
    // use, such as PRMangleAngleName and PRMangleArcAnglesName, have separate rows with the same
    // token, because each object can be changed on its own.
    struct Name { const PRM_Name *name; const char *token; };
    const Name names[] = {
        {&PRMuName, "u"}, {&PRMvName, "v"}, {&PRMleftuvName, "leftuv"},
        {&PRMrightuvName, "rightuv"}, {&PRMrightuvendName, "rightuvend"},
        {&PRMlrwidthName, "lrwidth"}, {&PRMlrscaleName, "lrscale"}, {&PRMlroffsetName, "lroffset"},
        {&PRMloopName, "loop"}, {&PRMtPositionName, "t"}, {&PRMcoordName, "coord"},
        {&PRMsizeName, "size"}, {&PRMtCenterName, "t"}, {&PRMradName, "rad"},
        {&PRMorientName, "orient"}, {&PRMdirName, "dir"}, {&PRMdivsName, "divs"}, {&PRMnName, "n"},
        {&PRMdiffDiffuseColorName, "diff"}, {&PRMgroupName, "group"}, {&PRMhandrotName, "handrot"},
        {&PRMmatName, "mat"}, {&PRMxOrdName, "xOrd"}, {&PRMrOrdName, "rOrd"},
        {&PRMtTranslateName, "t"}, {&PRMrName, "r"}, {&PRMsName, "s"}, {&PRMpName, "p"},
        {&PRMscaleName, "scale"}, {&PRMseedName, "seed"}, {&PRMsurftypeName, "surftype"},
        {&PRMconnecttypeName, "connecttype"}, {&PRMoffsetName, "offset"},
        {&PRMobjectName, "object"}, {&PRMsopName, "sop"}, {&PRMframeName, "frame"},
        {&PRMcapName, "cap"}, {&PRMcycleName, "cycle"}, {&PRMorderuName, "orderu"},
        {&PRMordervName, "orderv"}, {&PRMorderName, "order"}, {&PRMimperfectName, "imperfect"},
        {&PRMturbName, "turb"}, {&PRMampName, "amp"}, {&PRMwidthName, "width"},
        {&PRMfreqName, "freq"}, {&PRMntypeName, "ntype"}, {&PRMfeatherName, "feather"},
        {&PRMminName, "min"}, {&PRMmaxName, "max"}, {&PRMrollName, "roll"}, {&PRMmapName, "map"},
        {&PRMtextureName, "texture"}, {&PRMstdswitcherName, "stdswitcher"},
        {&PRMweightName, "weight"}, {&PRMkernelName, "kernel"}, {&PRMtypeName, "type"},
        {&PRMangleAngleName, "angle"}, {&PRMprimPrimitiveName, "prim"}, {&PRMpolyName, "poly"},
        {&PRMmeshName, "mesh"}, {&PRMnurbsName, "nurbs"}, {&PRMbezierName, "bezier"},
        {&PRMrowsName, "rows"}, {&PRMcolsName, "cols"}, {&PRMrowcolName, "rowcol"},
        {&PRMupoleName, "upole"}, {&PRMangleArcAnglesName, "angle"}, {&PRMarcName, "arc"},
        {&PRMclosedName, "closed"}, {&PRMopenarcName, "openarc"}, {&PRMclosedarcName, "closedarc"},
        {&PRMslicedarcName, "slicedarc"}, {&PRMheightName, "height"}, {&PRMtradName, "trad"},
        {&PRMbradName, "brad"}, {&PRMtbradName, "tbrad"}, {&PRMxyexpName, "xyexp"},
        {&PRMzexpName, "zexp"}, {&PRMkeepshapeName, "keepshape"}, {&PRMcloseuName, "closeu"},
        {&PRMinterpuName, "interpu"}, {&PRMclosevName, "closev"}, {&PRMinterpvName, "interpv"},
        {&PRMforceName, "force"}, {&PRMprimKeepPrimitivesName, "prim"},
        {&PRMskinopsName, "skinops"}, {&PRMincName, "inc"}, {&PRMpolysOutputPolygonsName, "polys"},
        {&PRMjoinopName, "joinop"}, {&PRMblendName, "blend"}, {&PRMbiasBiasName, "bias"},
        {&PRMtoleranceName, "tolerance"}, {&PRMknotmultName, "knotmult"},
        {&PRMproximityName, "proximity"}, {&PRMstitchopName, "stitchop"},
        {&PRMdostitchName, "dostitch"}, {&PRMdotangentName, "dotangent"}, {&PRMsharpName, "sharp"},
        {&PRMfixedName, "fixed"}, {&PRMftoleranceName, "ftolerance"},
        {&PRMrtoleranceName, "rtolerance"}, {&PRMsdivsName, "sdivs"}, {&PRMuvgapName, "uvgap"},
        {&PRMcsharpName, "csharp"}, {&PRMmaptypeName, "maptype"}, {&PRMurangeName, "urange"},
        {&PRMvrangeName, "vrange"}, {&PRMunifName, "unif"}, {&PRMchordlenName, "chordlen"},
        {&PRMarclenName, "arclen"}, {&PRMaccurateName, "accurate"}, {&PRMkeepinName, "keepin"},
        {&PRMkeepoutName, "keepout"}, {&PRMextractPtName, "extractPt"},
        {&PRMkeepOriginalName, "keepOriginal"}, {&PRMuwarpName, "uwarp"}, {&PRMvwarpName, "vwarp"},
        {&PRMuusebiasName, "uusebias"}, {&PRMvusebiasName, "vusebias"}, {&PRMubiasName, "ubias"},
        {&PRMvbiasName, "vbias"}, {&PRMusharpName, "usharp"}, {&PRMvsharpName, "vsharp"},
        {&PRMdistName, "dist"}, {&PRMuvsnapName, "uvsnap"}, {&PRMfirstuName, "firstu"},
        {&PRMlastuName, "lastu"}, {&PRMfirstvName, "firstv"}, {&PRMlastvName, "lastv"},
        {&PRMnoneName, "none"}, {&PRMfacetName, "facet"}, {&PRMshareName, "share"},
        {&PRMroundName, "round"}, {&PRMtangentName, "tangent"}, {&PRMdivsu1Name, "divsu1"},
        {&PRMdivsu2Name, "divsu2"}, {&PRMdivsv1Name, "divsv1"}, {&PRMdivsv2Name, "divsv2"},
        {&PRMscaleu1Name, "scaleu1"}, {&PRMscaleu2Name, "scaleu2"}, {&PRMscalev1Name, "scalev1"},
        {&PRMscalev2Name, "scalev2"}, {&PRMtrianglesName, "triangles"}, {&PRMquadsName, "quads"},
        {&PRMalttrianglesName, "alttriangles"}, {&PRMinheritconnectName, "inheritconnect"},
        {&PRMgspaceName, "gspace"}, {&PRMgcountName, "gcount"}, {&PRMgrulerName, "gruler"},
        {&PRMoriginName, "origin"}, {&PRMnormalName, "normal"}, {&PRMupvectorName, "upvector"},
        {&PRMlockupName, "lockup"}, {&PRMnextptName, "nextpt"}, {&PRMaddptName, "addpt"},
        {&PRMgeotypeName, "geotype"}, {&PRMgroupopName, "groupop"}, {&PRMpatternName, "pattern"},
        {&PRMrangeName, "range"}, {&PRMselectName, "select"}, {&PRMboundtypeName, "boundtype"},
        {&PRMangleSpreadAngleName, "angle"}, {&PRMedgestepName, "edgestep"},
        {&PRMedgeangleName, "edgeangle"}, {&PRMpointName, "point"}, {&PRMunsharedName, "unshared"},
        {&PRMgrpprefixName, "grpprefix"}, {&PRMchanprefixName, "chanprefix"},
        {&PRMnewgName, "newg"}, {&PRMaxisName, "axis"}, {&PRMvectorName, "vector"},
        {&PRMgrpnameName, "grpname"}, {&PRMgrptoselName, "grptosel"},
        {&PRMaddtoselName, "addtosel"}, {&PRMsubfromselName, "subfromsel"},
        {&PRMxsectgrpName, "xsectgrp"}, {&PRMseltogrpName, "seltogrp"},
        {&PRMaddtogrpName, "addtogrp"}, {&PRMsubfromgrpName, "subfromgrp"},
        {&PRMvertexName, "vertex"}, {&PRMambName, "amb"}, {&PRMdiffDiffuseName, "diff"},
        {&PRMspecName, "spec"}, {&PRMreflName, "refl"}, {&PRMtransName, "trans"},
        {&PRMemitName, "emit"}, {&PRMroughName, "rough"}, {&PRMrefractName, "refract"},
        {&PRMfresnelName, "fresnel"}, {&PRMaparaName, "apara"}, {&PRMaperpName, "aperp"},
        {&PRMarollName, "aroll"}, {&PRMshadowName, "shadow"}, {&PRMbiasShadowBiasName, "bias"},
        {&PRMprtypeName, "prtype"}, {&PRMprsizeName, "prsize"}, {&PRMprblurName, "prblur"},
        {&PRMprsphereName, "prsphere"}, {&PRMinsetName, "inset"}, {&PRMfrontTypeName, "frontType"},
        {&PRMbackTypeName, "backType"}, {&PRMsideTypeName, "sideType"}, {&PRMdoFuseName, "doFuse"},
        {&PRMshareFacesName, "shareFaces"}, {&PRMremoveSharedSidesName, "removeSharedSides"},
        {&PRMpolysConvertMeshToPolygonsName, "polys"}, {&PRMorientPolysName, "orientPolys"},
    };
    // Guards the table itself: a row dropped by mistake would otherwise go unnoticed, since the
    // loop checks only the rows present. The number has to change together with the rows.
    ASSERT_EQ(sizeof(names) / sizeof(names[0]), 208u);
    for (const Name &n : names) {
        SCOPED_TRACE(n.token);
        EXPECT_EQ(str(n.name->getToken()), n.token);
        // Catalogue names are expected to carry no flags, so a name whose flags were changed in
        // one place would fail here for all its users.
        EXPECT_EQ(n.name->getFlags(), 0);
    }

    // The position in the list matters as much as the text, because the index of an item is what a
    // menu parameter evaluates to. Inserting an item in the middle would shift the later ones and
    // fail here.
    struct Menu { const PRM_Name *items; std::vector<const char *> tokens; };
    const Menu menus[] = {
        {PRMtoggleItems, {"off", "on"}},
        {PRMgroupTypeItems, {"primitive", "point"}},
        {PRMplaneItems, {"xy", "yz", "zx"}},
        {PRMaxisItems, {"x", "y", "z"}},
        {PRMtransformOrderItems, {"srt", "str", "rst", "rts", "tsr", "trs"}},
        {PRMrotateOrderItems, {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"}},
        {PRMchannelRGBItems, {"rgb", "r", "g", "b", "a", "lum"}},
        {PRMsingleChannelItems, {"r", "g", "b", "a", "lum"}},
        {PRMchannelHSVItems, {"rgb", "r", "g", "b", "a", "h", "s", "v"}},
        {PRMchannelRGBAItems, {"rgb", "r", "g", "b", "a"}},
        {PRMmapSourceItems, {"precomp", "r", "g", "b", "a", "lum"}},
        {PRMnoiseTypeItems, {"fast", "hq", "ffast", "alligator"}},
        {PRMintegrationItems, {"euler", "rk2", "rk4"}},
        {PRMprimTypeItems, {"prim", "poly", "mesh", "nurbs", "bezier"}},
        {PRMconnectivityItems, {"rows", "cols", "rowcol", "triangles", "quads", "alttriangles"}},
        {PRMconnectivityInheritItems,
         {"rows", "cols", "rowcol", "triangles", "quads", "alttriangles", "inheritconnect"}},
        {PRMarcTypeItems, {"closed", "openarc", "closedarc", "slicedarc"}},
        {PRMprimOrderItems, {"all", "each", "cycle"}},
        {PRMendCapItems, {"none", "facet", "share", "round", "tangent"}},
        {PRMwrapUItems, {"nonewu", "wu", "ifprimwu"}},
        {PRMwrapVItems, {"nonewv", "wv", "ifprimwv"}},
        {PRMinterpUItems, {"noneiu", "iu", "ifprimiv"}},
        {PRMinterpVItems, {"noneiv", "iv", "ifprimiv"}},
        {PRMupLockItems, {"locknorm", "lockwrldx", "lockwrldy", "lockwrldz", "locknone"}},
        {PRMparticleRenderItems, {"sphere", "circle", "line", "tube", "capped", "rounded"}},
        {PRMjoinDirectionItems, {"ujoin", "vjoin"}},
        {PRMprimGroupingItems, {"all", "group", "skip"}},
        {PRMpointGroupingItems, {"all", "group", "skip", "sep"}},
    };
    // As with the names, the count catches a menu that has been lost from the table.
    ASSERT_EQ(sizeof(menus) / sizeof(menus[0]), 28u);
    for (const Menu &m : menus) {
        SCOPED_TRACE(m.tokens[0]);
        // Ends the test on a wrong count, so the comparison below and the look at the closing item
        // stay inside the array.
        ASSERT_EQ(countItems(m.items), (int)m.tokens.size());
        for (size_t i = 0; i < m.tokens.size(); ++i)
            EXPECT_EQ(str(m.items[i].getToken()), m.tokens[i]);
        // The closing item is empty: null token and label.
        EXPECT_EQ(m.items[m.tokens.size()].getLabel(), nullptr);
    }
}

// Fixes the two numbers behind the toggle: off is 0 and on is 1. Reversing the items would turn
// the meaning of every stored number around. A text outside the menu, such as "yes", gives -1 and
// is not taken as a synonym.
TEST(PRM_SharedTest, ToggleMenuMapsTextsAndIndices)
{
    EXPECT_EQ(findItem(PRMtoggleItems, "off"), 0);
    EXPECT_EQ(findItem(PRMtoggleItems, "on"), 1);
    EXPECT_EQ(str(PRMtoggleItems[1].getToken()), "on");
    EXPECT_EQ(findItem(PRMtoggleItems, "yes"), -1);
}

TEST(PRM_SharedTest, CopiedMenuItemsShareTheCatalogueTexts)
{
    // Pairs a menu with the single names its items should come from, in menu order. The inherit
    // variant repeats the six connectivity names and adds one at the end, so the indexes of the
    // first six agree in both menus.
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
        // Checked first, because the loop below uses the number of names to index the items.
        ASSERT_EQ(countItems(c.items), (int)c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(str(c.names[i]->getToken()));
            // Same text, not merely equal text.
            EXPECT_EQ(c.items[i].getToken(), c.names[i]->getToken());
            // Without str around them, the texts are compared as pointers, as googletest does for
            // plain character pointers. An item with its own equal copy of the label would fail.
            EXPECT_EQ(c.items[i].getLabel(), c.names[i]->getLabel());
            EXPECT_EQ(c.items[i].getFlags(), c.names[i]->getFlags());
        }
    }
}

// Builds two separate templates from one shared name and asks both for their component tokens. It
// also looks the tokens up again in the second template, so that token and index must lead to each
// other: 1 gives "ty", and "ty" gives 1.
TEST(PRM_SharedTest, TemplatesOnSharedNamesAgreeOnComponentTokens)
{
    // Two operators building a translate vector on the same shared name
    // address its components by the same tokens.
    PRM_Template a(0x212, 3, &PRMtTranslateName, PRMzeroDefaults);
    PRM_Template b(0x212, 3, &PRMtTranslateName, PRMzeroDefaults);
    const char *expected[] = { "tx", "ty", "tz" };
    for (int i = 0; i < 3; ++i) {
        // Fresh strings in each round, so a text left from the previous component cannot pass for
        // the current one.
        UT_String ta, tb;
        a.getComponentToken(ta, i);
        b.getComponentToken(tb, i);
        EXPECT_EQ(str(ta.buffer()), expected[i]);
        EXPECT_EQ(str(tb.buffer()), expected[i]);
        EXPECT_EQ(b.findComponent(expected[i]), i);
    }
    EXPECT_EQ(str(a.getLabel()), "Translate");
}

// Covers the three ways operators use the shared sets: one value repeated over a vector, a text
// for a single component, and a number that selects a menu item.
TEST(PRM_SharedTest, TemplateDefaultsComeFromSharedSets)
{
    // A wide set serves any vector size up to 12.
    for (int size : { 1, 3, 12 }) {
        SCOPED_TRACE(size);
        // At size 12 the loop reaches the last record of the set, so this shows that the template
        // hands out a default for the widest vector as well as for a single number.
        PRM_Template scale(0x212, size, &PRMsName, PRMoneDefaults);
        for (int i = 0; i < size; ++i) {
            const PRM_Default *d = scale.getDefault(i);
            // An assertion, because the next line reads through the pointer.
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->getFloat(), 1.0f);
        }
    }
    PRM_Template pos(0x212, 3, &PRMtPositionName, PRMpositionDefaults);
    // Component 1 must take the second record of the set. A template that repeated the first
    // record for all components would give "$TX".
    EXPECT_EQ(str(pos.getDefault(1)->getString()), "$TY");

    // A toggle on the shared off/on menu.
    PRM_Template toggle(0x101, 1, &PRMcloseuName, PRMzeroDefaults,
                        &PRMtoggleMenu);
    // Starts at null, so the assertion below shows that the call filled it in before it is
    // indexed.
    PRM_Name *items = nullptr;
    toggle.getChoiceListPtr()->getChoiceNames(items);
    ASSERT_NE(items, nullptr);
    // The default is a number even for a toggle. Its 0 is converted to an index and picks item 0,
    // "off", so the meaning of the shared zero set here depends on the order of the menu items.
    EXPECT_EQ(str(items[(int)toggle.getDefault(0)->getFloat()].getToken()), "off");
}

// Templates take their defaults and limits from these sets and ranges; a
// mistyped record changes what every operator using it starts from or
// accepts. Records, values and texts as listed in the catalogue's tables.
TEST(PRM_SharedTest, DefaultSetsHoldTheirRecords)
{
    // One row of expectations. With a single entry in values, that number holds for every record;
    // with more, there is one entry per record, as in the angle range with 0 and then 360.
    struct Set
    {
        const char *what;
        const PRM_Default *set;
        size_t records;
        std::vector<float> values; // one value: every record holds it
        const char *text;          // the text of every record (nullptr: none)
    };
// A macro, because the record count needs the array itself: passed to a function or stored in the
// struct, the array becomes a pointer and its size is lost. It also yields the name as text for
// failure messages.
#define SET(a) #a, a, sizeof(a) / sizeof(a[0])
    const Set sets[] = {
        {SET(PRMxAxisDefaults), {1, 0, 0}, nullptr},
        {SET(PRMyAxisDefaults), {0, 1, 0}, nullptr},
        {SET(PRMzAxisDefaults), {0, 0, 1}, nullptr},
        {SET(PRMminusOneDefaults), {-1}, nullptr},
        {SET(PRMpointOneDefaults), {0.1f}, nullptr},
        {SET(PRMzeroDefaults), {0}, nullptr},
        {SET(PRMoneDefaults), {1}, nullptr},
        {SET(PRMtwoDefaults), {2}, nullptr},
        {SET(PRMthreeDefaults), {3}, nullptr},
        {SET(PRMfourDefaults), {4}, nullptr},
        {SET(PRMtenDefaults), {10}, nullptr},
        {SET(PRMtwentyDefaults), {20}, nullptr},
        {SET(PRMninetyDefaults), {90}, nullptr},
        {SET(PRMhundredDefaults), {100}, nullptr},
        {SET(PRMhalfTurnDefaults), {180}, nullptr},
        {SET(PRMfullTurnDefaults), {360}, nullptr},
        {SET(PRMangleRangeDefaults), {0, 360}, nullptr},
        {SET(PRMreverseHalfTurnDefaults), {180, 0}, nullptr},
        {SET(PRMorderDefaults), {4}, nullptr},
        {SET(PRMorder2Defaults), {4}, nullptr},
        {SET(PRMimageNameDefaults), {0}, "$KT/Map/default.tif"},
        {SET(PRMimageName2Defaults), {0}, "$KT/Map/default.tif"},
        {SET(PRMgroupNameDefaults), {0}, "group1"},
        {SET(PRMnewNameDefaults), {0}, "new_name"},
        {SET(PRMtwentiethDefaults), {0.05f}, nullptr},
        {SET(PRMhalfDefaults), {0.5f}, nullptr},
        {SET(PRMsingleOneDefaults), {1}, nullptr},
        {SET(PRMthousandthDefaults), {0.001f}, nullptr},
        {SET(PRMhundredthDefaults), {0.01f}, nullptr},
        {SET(PRMsingleZeroDefaults), {0}, nullptr},
        {SET(PRMtenthNineTenthsDefaults), {0.1f, 0.9f}, nullptr},
        {SET(PRMoneZeroDefaults), {1, 0}, nullptr},
        {SET(PRMtwoZerosDefaults), {0, 0}, nullptr},
    };
#undef SET
    // Runs parallel to the table above, so a new set needs its count at the same position. The
    // counts are written out because the ones in the table come from the arrays themselves and
    // would silently follow a set that lost records.
    const size_t wantRecords[] = {3, 3, 3, 12, 12, 12, 12, 12, 12, 12, 12,
                                  12, 12, 12, 12, 12, 2, 2, 1, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2};
    // Equal lengths keep the index k valid in both tables.
    ASSERT_EQ(sizeof(sets) / sizeof(sets[0]), sizeof(wantRecords) / sizeof(wantRecords[0]));
    for (size_t k = 0; k < sizeof(sets) / sizeof(sets[0]); ++k)
    {
        const Set &s = sets[k];
        SCOPED_TRACE(s.what);
        // Also protects the lookup in values below: the rows with several values list exactly as
        // many as the count expected here, for example three for an axis set.
        ASSERT_EQ(s.records, wantRecords[k]);
        for (size_t i = 0; i < s.records; ++i)
        {
            SCOPED_TRACE(i);
            // For PRMzeroDefaults the single 0 is compared with all 12 records, while for
            // PRMtenthNineTenthsDefaults record 0 must be 0.1 and record 1 must be 0.9.
            float want = s.values.size() == 1 ? s.values[0] : s.values[i];
            EXPECT_FLOAT_EQ(s.set[i].getFloat(), want);
            // Both sides go through str, so a set expected to have no text passes only when the
            // record's text is null too; an empty text would fail.
            EXPECT_EQ(str(s.set[i].getString()), str(s.text));
        }
    }
    // The position set evaluates the point's own position.
    const char *pos[] = {"$TX", "$TY", "$TZ"};
    // Kept out of the table because a row there has one text for all its records, and these three
    // differ.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(PRMpositionDefaults[i].getFloat(), 0);
        EXPECT_EQ(str(PRMpositionDefaults[i].getString()), pos[i]);
    }
    // The two order sets and the two image sets are separate objects.
    EXPECT_NE(PRMorderDefaults, PRMorder2Defaults);
    // Arrays compare by address here. The paired sets hold equal records, so comparing contents
    // could not tell whether one had become an alias of the other.
    EXPECT_NE(PRMimageNameDefaults, PRMimageName2Defaults);
}

// Checks both the limit and the way it applies. According to the range test, flags of 1 mean a
// limit for the user interface only, and 3 adds the restriction: PRMrange1 shows 0 to 360 without
// enforcing it, while PRMrange2 holds values to 0 and 180.
TEST(PRM_SharedTest, RangesHoldTheirLimits)
{
    struct Case
    {
        const PRM_Range *range;
        int minFlags;
        float min;
        int maxFlags;
        float max;
    };
    // Several ranges are equal, such as 13 and 17 or 23 to 26. They remain separate rows because
    // each is its own object and could be changed alone.
    const Case cases[] = {
        {&PRMrange1, 1, 0, 1, 360},        {&PRMrange2, 3, 0, 3, 180},
        {&PRMrange3, 3, 0, 1, 100},        {&PRMrange4, 1, -100, 3, 0},
        {&PRMrange5, 3, 0.0001f, 1, 1000}, {&PRMrange6, 3, 3, 1, 50},
        {&PRMrange7, 3, 2, 1, 50},         {&PRMrange8, 3, 1, 1, 50},
        {&PRMrange9, 3, 0, 1, 50},         {&PRMrange10, 3, 1, 1, 100},
        {&PRMrange11, 3, 0, 1, 5},         {&PRMrange12, 1, 1, 1, 300},
        {&PRMrange13, 3, 0, 1, 10},        {&PRMrange14, 3, 1, 1, 5},
        {&PRMrange15, 3, 1, 1, 10},        {&PRMrange16, 3, 0.001f, 1, 5},
        {&PRMrange17, 3, 0, 1, 10},        {&PRMrange18, 1, 0, 1, 200},
        {&PRMrange19, 1, -5, 1, 5},        {&PRMrange20, 1, -10, 1, 10},
        {&PRMrange21, 3, 2, 3, 11},        {&PRMrange22, 1, -5, 1, 10},
        {&PRMrange23, 3, 0, 3, 1},         {&PRMrange24, 3, 0, 3, 1},
        {&PRMrange25, 3, 0, 3, 1},         {&PRMrange26, 3, 0, 3, 1},
        {&PRMrange27, 3, 2, 1, 20},        {&PRMrange28, 3, 0, 1, 1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case &c = cases[i];
        // The row number plus one is the number in the range's name, so a failure names the range
        // directly. This holds only while the rows stay in numeric order.
        SCOPED_TRACE(testing::Message() << "range " << i + 1);
        EXPECT_EQ(c.range->getMinFlags(), c.minFlags);
        // Compares with a small tolerance, which suits limits such as 0.0001 that have no exact
        // binary form.
        EXPECT_FLOAT_EQ(c.range->getMinValue(), c.min);
        EXPECT_EQ(c.range->getMaxFlags(), c.maxFlags);
        EXPECT_FLOAT_EQ(c.range->getMaxValue(), c.max);
    }
}
