// The templates of every operator family, walked as start-up fills the
// tables: a template built on a name the shared catalogue holds points at
// the catalogue's object, so that the token answers the same way in every
// operator and no private copy drifts from it.
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every name of the catalogue.
const PRM_Name *const theCatalogue[] = {
    &PRMuName, &PRMvName, &PRMleftuvName, &PRMrightuvName, &PRMrightuvendName, &PRMlrwidthName,
    &PRMlrscaleName, &PRMlroffsetName, &PRMloopName, &PRMtPositionName, &PRMcoordName,
    &PRMsizeName, &PRMtCenterName, &PRMradName, &PRMorientName, &PRMdirName, &PRMdivsName,
    &PRMnName, &PRMdiffDiffuseColorName, &PRMgroupName, &PRMhandrotName, &PRMmatName, &PRMxOrdName,
    &PRMrOrdName, &PRMtTranslateName, &PRMrName, &PRMsName, &PRMpName, &PRMscaleName, &PRMseedName,
    &PRMsurftypeName, &PRMconnecttypeName, &PRMoffsetName, &PRMobjectName, &PRMsopName,
    &PRMframeName, &PRMcapName, &PRMcycleName, &PRMorderuName, &PRMordervName, &PRMorderName,
    &PRMimperfectName, &PRMturbName, &PRMampName, &PRMwidthName, &PRMfreqName, &PRMntypeName,
    &PRMfeatherName, &PRMminName, &PRMmaxName, &PRMrollName, &PRMmapName, &PRMtextureName,
    &PRMstdswitcherName, &PRMweightName, &PRMkernelName, &PRMtypeName, &PRMangleAngleName,
    &PRMprimPrimitiveName, &PRMpolyName, &PRMmeshName, &PRMnurbsName, &PRMbezierName, &PRMrowsName,
    &PRMcolsName, &PRMrowcolName, &PRMupoleName, &PRMangleArcAnglesName, &PRMarcName,
    &PRMclosedName, &PRMopenarcName, &PRMclosedarcName, &PRMslicedarcName, &PRMheightName,
    &PRMtradName, &PRMbradName, &PRMtbradName, &PRMxyexpName, &PRMzexpName, &PRMkeepshapeName,
    &PRMcloseuName, &PRMinterpuName, &PRMclosevName, &PRMinterpvName, &PRMforceName,
    &PRMprimKeepPrimitivesName, &PRMskinopsName, &PRMincName, &PRMpolysOutputPolygonsName,
    &PRMjoinopName, &PRMblendName, &PRMbiasBiasName, &PRMtoleranceName, &PRMknotmultName,
    &PRMproximityName, &PRMstitchopName, &PRMdostitchName, &PRMdotangentName, &PRMsharpName,
    &PRMfixedName, &PRMftoleranceName, &PRMrtoleranceName, &PRMsdivsName, &PRMuvgapName,
    &PRMcsharpName, &PRMmaptypeName, &PRMurangeName, &PRMvrangeName, &PRMunifName,
    &PRMchordlenName, &PRMarclenName, &PRMaccurateName, &PRMkeepinName, &PRMkeepoutName,
    &PRMextractPtName, &PRMkeepOriginalName, &PRMuwarpName, &PRMvwarpName, &PRMuusebiasName,
    &PRMvusebiasName, &PRMubiasName, &PRMvbiasName, &PRMusharpName, &PRMvsharpName, &PRMdistName,
    &PRMuvsnapName, &PRMfirstuName, &PRMlastuName, &PRMfirstvName, &PRMlastvName, &PRMnoneName,
    &PRMfacetName, &PRMshareName, &PRMroundName, &PRMtangentName, &PRMdivsu1Name, &PRMdivsu2Name,
    &PRMdivsv1Name, &PRMdivsv2Name, &PRMscaleu1Name, &PRMscaleu2Name, &PRMscalev1Name,
    &PRMscalev2Name, &PRMtrianglesName, &PRMquadsName, &PRMalttrianglesName,
    &PRMinheritconnectName, &PRMgspaceName, &PRMgcountName, &PRMgrulerName, &PRMoriginName,
    &PRMnormalName, &PRMupvectorName, &PRMlockupName, &PRMnextptName, &PRMaddptName,
    &PRMgeotypeName, &PRMgroupopName, &PRMpatternName, &PRMrangeName, &PRMselectName,
    &PRMboundtypeName, &PRMangleSpreadAngleName, &PRMedgestepName, &PRMedgeangleName,
    &PRMpointName, &PRMunsharedName, &PRMgrpprefixName, &PRMchanprefixName, &PRMnewgName,
    &PRMaxisName, &PRMvectorName, &PRMgrpnameName, &PRMgrptoselName, &PRMaddtoselName,
    &PRMsubfromselName, &PRMxsectgrpName, &PRMseltogrpName, &PRMaddtogrpName, &PRMsubfromgrpName,
    &PRMvertexName, &PRMambName, &PRMdiffDiffuseName, &PRMspecName, &PRMreflName, &PRMtransName,
    &PRMemitName, &PRMroughName, &PRMrefractName, &PRMfresnelName, &PRMaparaName, &PRMaperpName,
    &PRMarollName, &PRMshadowName, &PRMbiasShadowBiasName, &PRMprtypeName, &PRMprsizeName,
    &PRMprblurName, &PRMprsphereName, &PRMinsetName, &PRMfrontTypeName, &PRMbackTypeName,
    &PRMsideTypeName, &PRMdoFuseName, &PRMshareFacesName, &PRMremoveSharedSidesName,
    &PRMpolysConvertMeshToPolygonsName, &PRMorientPolysName,
};

// Every menu and range of the catalogue.
const PRM_ChoiceList *const theCatalogueMenus[] = {
    &PRMtoggleMenu, &PRMgroupTypeMenu, &PRMplaneMenu, &PRMaxisMenu, &PRMtransformOrderMenu,
    &PRMrotateOrderMenu, &PRMchannelRGBMenu, &PRMsingleChannelMenu, &PRMchannelHSVMenu,
    &PRMchannelRGBAMenu, &PRMmapSourceMenu, &PRMnoiseTypeMenu, &PRMintegrationMenu,
    &PRMprimTypeMenu, &PRMconnectivityMenu, &PRMconnectivityInheritMenu, &PRMarcTypeMenu,
    &PRMprimOrderMenu, &PRMendCapMenu, &PRMwrapUMenu, &PRMwrapVMenu, &PRMinterpUMenu,
    &PRMinterpVMenu, &PRMupLockMenu, &PRMparticleRenderMenu, &PRMjoinDirectionMenu,
    &PRMprimGroupingMenu, &PRMpointGroupingMenu,
};
// These entries are used in two ways: by address, to recognise a template that already points into
// the catalogue, and by value, to find look-alikes. A range left out of this list is treated as an
// operator's own and is reported only if it equals a listed one or spans 2 to 11 with both ends
// restricted.
const PRM_Range *const theCatalogueRanges[] = {
    &PRMrange1, &PRMrange2, &PRMrange3, &PRMrange4, &PRMrange5, &PRMrange6, &PRMrange7, &PRMrange8,
    &PRMrange9, &PRMrange10, &PRMrange11, &PRMrange12, &PRMrange13, &PRMrange14, &PRMrange15,
    &PRMrange16, &PRMrange17, &PRMrange18, &PRMrange19, &PRMrange20, &PRMrange21, &PRMrange22,
    &PRMrange23, &PRMrange24, &PRMrange25, &PRMrange26, &PRMrange27, &PRMrange28,
};

// Makes a string that can be compared and printed even for a null pointer. Two nulls compare
// equal, and a null cannot be told from the literal text "<null>".
std::string str(const char *s) { return s ? s : "<null>"; }

// Every default set of the catalogue with the records its table gives it:
// the value and text of each record.
struct DefaultRecord {
    // Compared exactly, without a tolerance, so it has to be the same float as the one in the
    // catalogue's table.
    float value;
    // Null means that the default has no text at all, which sameRecord keeps apart from an empty
    // text.
    const char *text;
};
// The expected content is written out here instead of being read from the set, so a set that was
// changed at run time shows up as a difference.
struct CatalogueSet {
    // Used only in failure messages and traces.
    const char *what;
    // Compared by address to see whether a template uses this very set, and read record by record
    // when the contents are checked.
    const PRM_Default *set;
    // A plain pointer carries no length, so the size of this vector is what bounds each read of
    // the set.
    std::vector<DefaultRecord> records;
};
// Twelve equal numeric records without text, the shape of the catalogue's uniform sets. A template
// on such a set can have any vector size up to 12.
std::vector<DefaultRecord> twelve(float value)
{
    return std::vector<DefaultRecord>(12, {value, nullptr});
}
// The list is built on the first call and kept for the rest of the run, so callers may hold the
// reference.
const std::vector<CatalogueSet> &theCatalogueDefaults()
{
    // Several sets agree in their leading records: "order", "order (second)" and "four" all begin
    // with 4 and no text. A match by value therefore doesn't tell which set a template is on; only
    // the address does.
    static const std::vector<CatalogueSet> sets = {
        {"position expressions", PRMpositionDefaults, {{0, "$TX"}, {0, "$TY"}, {0, "$TZ"}}},
        {"unit x", PRMxAxisDefaults, {{1, nullptr}, {0, nullptr}, {0, nullptr}}},
        {"unit y", PRMyAxisDefaults, {{0, nullptr}, {1, nullptr}, {0, nullptr}}},
        {"unit z", PRMzAxisDefaults, {{0, nullptr}, {0, nullptr}, {1, nullptr}}},
        {"minus one", PRMminusOneDefaults, twelve(-1)},
        {"tenth", PRMpointOneDefaults, twelve(0.1f)},
        {"zero", PRMzeroDefaults, twelve(0)},
        {"one", PRMoneDefaults, twelve(1)},
        {"two", PRMtwoDefaults, twelve(2)},
        {"three", PRMthreeDefaults, twelve(3)},
        {"four", PRMfourDefaults, twelve(4)},
        {"ten", PRMtenDefaults, twelve(10)},
        {"twenty", PRMtwentyDefaults, twelve(20)},
        {"ninety", PRMninetyDefaults, twelve(90)},
        {"hundred", PRMhundredDefaults, twelve(100)},
        {"half turn", PRMhalfTurnDefaults, twelve(180)},
        {"full turn", PRMfullTurnDefaults, twelve(360)},
        {"angle range", PRMangleRangeDefaults, {{0, nullptr}, {360, nullptr}}},
        {"reverse half turn", PRMreverseHalfTurnDefaults, {{180, nullptr}, {0, nullptr}}},
        {"order", PRMorderDefaults, {{4, nullptr}}},
        {"order (second)", PRMorder2Defaults, {{4, nullptr}}},
        {"image name", PRMimageNameDefaults, {{0, "$KT/Map/default.tif"}}},
        {"image name (second)", PRMimageName2Defaults, {{0, "$KT/Map/default.tif"}}},
        {"group name", PRMgroupNameDefaults, {{0, "group1"}}},
        {"new name", PRMnewNameDefaults, {{0, "new_name"}}},
        {"twentieth", PRMtwentiethDefaults, {{0.05f, nullptr}}},
        {"half", PRMhalfDefaults, {{0.5f, nullptr}}},
        {"single one", PRMsingleOneDefaults, {{1, nullptr}}},
        {"thousandth", PRMthousandthDefaults, {{0.001f, nullptr}}},
        {"hundredth", PRMhundredthDefaults, {{0.01f, nullptr}}},
        {"single zero", PRMsingleZeroDefaults, {{0, nullptr}}},
        {"tenth and nine tenths", PRMtenthNineTenthsDefaults, {{0.1f, nullptr}, {0.9f, nullptr}}},
        {"one and zero", PRMoneZeroDefaults, {{1, nullptr}, {0, nullptr}}},
        {"two zeros", PRMtwoZerosDefaults, {{0, nullptr}, {0, nullptr}}},
    };
    return sets;
}

// Value and text must both agree. The records {0, "$TX"} and {0, nullptr} differ although both
// values are 0, since the first carries an expression.
bool sameRecord(const PRM_Default &d, const DefaultRecord &r)
{
    if (d.getFloat() != r.value)
        return false;
    // If either text is missing, the records are equal only when both are, so strcmp below is
    // never given a null.
    if (!d.getString() || !r.text)
        return !d.getString() && !r.text;
    return std::strcmp(d.getString(), r.text) == 0;
}

// The first count records of defaults equal the set's first count records.
bool sameDefaults(const PRM_Default *defaults, int count, const CatalogueSet &set)
{
    // Has to come before the loop, which would otherwise index past the end of records. Three zero
    // components can't match "two zeros", but they do match the first three records of "zero",
    // which has twelve.
    if (count > int(set.records.size()))
        return false;
    for (int i = 0; i < count; ++i)
        if (!sameRecord(defaults[i], set.records[i]))
            return false;
    // Also reached with a count of 0, where no record is compared.
    return true;
}

// One operator type with its parameter list. The names are copies, while the list still belongs to
// the operator type.
struct TypeTemplates {
    std::string family;
    std::string type;
    // Can be null. Otherwise it points at the first of consecutive templates, ended by one whose
    // getType() is 0; the loops over it stop there.
    const PRM_Template *templates;
};

// The types of every family table, in table and type order.
std::vector<TypeTemplates> everyTypeTemplates()
{
    // The list is gathered anew on each call, so it reflects the tables as they are at that
    // moment. The tests call this from their bodies, after SetUp has wired the modules.
    std::vector<TypeTemplates> out;
    std::vector<OP_OperatorTable *> tables;
    OPgetOperatorTables(tables);
    for (OP_OperatorTable *table : tables) {
        // A new array for each table keeps the types of one family from being listed again under
        // the next.
        UT_PtrArray types;
        table->getTypes(types);
        for (unsigned i = 0; i < types.count(); ++i) {
            // The array holds untyped pointers and the cast is not checked, so each entry has to
            // be an OP_OperatorType.
            const auto *type = static_cast<const OP_OperatorType *>(types[i]);
            // A type without templates is still listed, with a null pointer, which is why the
            // callers test the pointer before they walk it.
            out.push_back({str(table->getName().buffer()), str(type->getName().buffer()),
                           type->getTemplates()});
        }
    }
    return out;
}

// Equal static menus: same type and the same items, token and label.
bool sameMenu(const PRM_ChoiceList &a, const PRM_ChoiceList &b)
{
    // A menu without a static item list is never equal to anything, not even to another one
    // without a list, because there are no items to compare.
    const PRM_Name *x = a.getItems(), *y = b.getItems();
    if (a.getType() != b.getType() || !x || !y)
        return false;
    // Both lists are walked in step up to the item with a null token that ends them.
    for (;; ++x, ++y) {
        // The first list to end decides. With items a, b against a, b, c the third step finds one
        // null token and one "c", so the menus differ; only lists that end together are equal.
        if (!x->getToken() || !y->getToken())
            return !x->getToken() && !y->getToken();
        if (std::strcmp(x->getToken(), y->getToken()) != 0 ||
            std::strcmp(x->getLabel(), y->getLabel()) != 0)
            return false;
    }
}

// The flags count as much as the limits: 0 to 1 with hard ends is a different range from 0 to 1
// with soft ends.
bool sameRange(const PRM_Range &a, const PRM_Range &b)
{
    return a.getMinFlags() == b.getMinFlags() && a.getMaxFlags() == b.getMaxFlags() &&
           a.getMinValue() == b.getMinValue() && a.getMaxValue() == b.getMaxValue();
}

// Returns the first template of the given operator with this token, or null if the family, type or
// token isn't found. The result points into the operator type's own list, not into the temporary
// vector, so it stays usable after the loop's vector is gone. Each call gathers all the tables
// again.
const PRM_Template *findTemplate(const char *family, const char *type, const char *token)
{
    for (const TypeTemplates &tt : everyTypeTemplates()) {
        if (tt.family != family || tt.type != type || !tt.templates)
            continue;
        // A null list was skipped above, so the first template can be read without a further test.
        for (const PRM_Template *t = tt.templates; t->getType(); ++t)
            if (str(t->getToken()) == token)
                return t;
    }
    return nullptr;
}

// One line per template: what saved projects and the parameter panels see
// of it (token, label, type word, vector size, defaults, range, static menu
// tokens).
void writeTemplates(std::ostream &os)
{
    // The lines follow table, type and template order, so two snapshots can be compared line by
    // line.
    for (const TypeTemplates &tt : everyTypeTemplates()) {
        for (const PRM_Template *t = tt.templates; t && t->getType(); ++t) {
            // The hex setting stays on the stream until it is changed, so it is set back to
            // decimal right after the type word; the vector size and the flags would otherwise be
            // printed in hex too.
            os << tt.family << ' ' << tt.type << " | " << str(t->getToken()) << " | "
               << str(t->getLabel()) << " | " << std::hex << t->getType() << std::dec << ' '
               << t->getExtendedType() << ' ' << t->getVectorSize() << " |";
            // Each component is written as value/text: a default of 0 with the text "$TX" gives
            // "0/$TX", and one without text gives "0/<null>". A component without a default is
            // left out.
            for (int i = 0; i < t->getVectorSize(); ++i)
                if (const PRM_Default *d = t->getDefault(i))
                    os << ' ' << d->getFloat() << '/' << str(d->getString());
            // The separators are written even when a template has no defaults, range or menu, so
            // each field keeps its position in the line.
            os << " |";
            // Written as flags,value for the lower end and then for the upper end.
            if (const PRM_Range *r = t->getRangePtr())
                os << ' ' << r->getMinFlags() << ',' << r->getMinValue() << ' '
                   << r->getMaxFlags() << ',' << r->getMaxValue();
            os << " |";
            if (const PRM_ChoiceList *m = t->getChoiceListPtr()) {
                os << ' ' << std::hex << m->getType() << std::dec;
                // A menu that has no static items gets the word "generated" in place of its
                // tokens; the else belongs to this test of items.
                if (const PRM_Name *items = m->getItems())
                    for (int i = 0; items[i].getToken(); ++i)
                        os << ' ' << items[i].getToken();
                else
                    os << " generated";
            }
            // The name's flags are part of the line because the catalogue check compares them
            // along with token and label.
            os << " | " << t->getNameFlags() << '\n';
        }
    }
}

} // namespace

// Wires the modules before each test and resets them after it. The tables are to be read inside
// the test bodies only, between these two steps.
class AP_SharedParmNamesTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::wireModules(); }
    void TearDown() override { kvtest::resetModules(); }
};

// A template whose name has a catalogue name's token, label and flags is
// built on the catalogue's object itself, in every family.
TEST_F(AP_SharedParmNamesTest, TemplatesOnCatalogueNamesPointAtTheCatalogue)
{
    // With KV_TEMPLATE_SNAPSHOT set, every template is written to that file,
    // to compare the tables before and after a change of the templates.
    if (const char *path = std::getenv("KV_TEMPLATE_SNAPSHOT")) {
        // Replaces an existing file. If the path can't be opened, the stream is in a failed state,
        // the writes do nothing and the check below reports the path.
        std::ofstream out(path);
        writeTemplates(out);
        EXPECT_TRUE(out.good()) << path;
    }

    // Totals for the checks at the end, which keep the test from passing when the walk found
    // little or nothing.
    int templates = 0, shared = 0;
    for (const TypeTemplates &tt : everyTypeTemplates()) {
        for (const PRM_Template *t = tt.templates; t && t->getType(); ++t) {
            ++templates;
            // Used below without a null test, so each template before the end of its list must
            // have a name.
            const PRM_Name *name = t->getNamePtr();
            for (const PRM_Name *c : theCatalogue) {
                // The same address is the wanted result and ends the search. Because equality by
                // value is tested in the same pass, no two catalogue names may share token, label
                // and flags: a template on the later one would be reported as a copy of the
                // earlier.
                if (name == c) {
                    ++shared;
                    break;
                }
                // The token alone isn't enough. "t" belongs to PRMtTranslateName in xform and to
                // PRMtCenterName in group, so label and flags must agree as well before a name
                // counts as a copy.
                if (str(name->getToken()) != str(c->getToken()) ||
                    str(name->getLabel()) != str(c->getLabel()) ||
                    name->getFlags() != c->getFlags())
                    continue;
                // Does not end the test, so one run lists all the private copies.
                ADD_FAILURE() << tt.family << ' ' << tt.type << ": \"" << name->getToken()
                              << "\" \"" << name->getLabel()
                              << "\" is a private copy of a catalogue name";
            }
        }
    }
    // Lower bounds, not exact counts: operators may gain or lose templates without a change here,
    // but an empty walk fails.
    EXPECT_GT(templates, 1000);
    EXPECT_GT(shared, 100);
}

// A static menu or a range equal to one of the catalogue's is the
// catalogue's object; a spline order limited to 2 .. 11 uses the catalogue's
// hard order range; every hard bound is stored as 3 (hard and slider end),
// as the catalogue's are.
TEST_F(AP_SharedParmNamesTest, TemplatesOnCatalogueMenusAndRangesPointAtTheCatalogue)
{
    // Compares addresses only; a range with equal limits elsewhere in memory is not the
    // catalogue's.
    auto isCatalogueRange = [](const PRM_Range *r) {
        for (const PRM_Range *c : theCatalogueRanges)
            if (r == c)
                return true;
        return false;
    };
    for (const TypeTemplates &tt : everyTypeTemplates()) {
        for (const PRM_Template *t = tt.templates; t && t->getType(); ++t) {
            // The failure messages below don't name the operator, so this trace supplies family,
            // type and token.
            SCOPED_TRACE(tt.family + " " + tt.type + " " + str(t->getToken()));
            // The test m != c exempts only the entry the template points at. The listed menus must
            // therefore differ from one another, or a template on one of them would be reported
            // because of its twin.
            if (const PRM_ChoiceList *m = t->getChoiceListPtr())
                for (const PRM_ChoiceList *c : theCatalogueMenus)
                    if (m != c && sameMenu(*m, *c))
                        ADD_FAILURE() << "a private copy of a catalogue menu";
            // Null when the template has no range. The check of the hard bounds comes before the
            // catalogue's ranges are skipped, so it covers those as well.
            const PRM_Range *r = t->getRangePtr();
            // A hard bound is stored as 3: the hard bit never stands alone.
            if (r && (r->getMinFlags() == PRM_RANGE_RESTRICTED ||
                      r->getMaxFlags() == PRM_RANGE_RESTRICTED))
                ADD_FAILURE() << "a hard bound stored as " << PRM_RANGE_RESTRICTED;
            // From here on only ranges outside the catalogue are left, so each match by value is a
            // duplicate object.
            if (!r || isCatalogueRange(r))
                continue;
            for (const PRM_Range *c : theCatalogueRanges)
                if (sameRange(*r, *c))
                    ADD_FAILURE() << "a private copy of a catalogue range";
            // Catches an order range whose flags differ from the catalogue's, which sameRange lets
            // through. The limits and the two restricted ends are enough here, whatever else the
            // flags hold.
            if (r->getMinValue() == 2 && r->getMaxValue() == 11 && r->isMinRestricted() &&
                r->isMaxRestricted())
                ADD_FAILURE() << "a spline order range of its own";
        }
    }
}

// The names, menus and ranges of a sample of operators are the catalogue's
// objects: a private copy coming back fails here by name.
TEST_F(AP_SharedParmNamesTest, SampleOperatorsUseTheCatalogueObjects)
{
    // An operator's parameter and the catalogue object its name must be.
    struct Case {
        const char *family, *type, *token;
        const PRM_Name *name;
    };
    // A token can stand for different names: "t" is the translate name in copy and xform but the
    // centre name in group and delete. The operator type is thus part of each case.
    const Case cases[] = {
        {"Sop", "copy", "stdswitcher", &PRMstdswitcherName},
        {"Sop", "copy", "t", &PRMtTranslateName},
        {"Sop", "xform", "t", &PRMtTranslateName},
        {"Sop", "xform", "s", &PRMsName},
        {"Sop", "xform", "r", &PRMrName},
        {"Sop", "xform", "p", &PRMpName},
        {"Sop", "xform", "xOrd", &PRMxOrdName},
        {"Sop", "xform", "rOrd", &PRMrOrdName},
        {"Sop", "xform", "group", &PRMgroupName},
        {"Sop", "group", "stdswitcher", &PRMstdswitcherName},
        {"Sop", "group", "select", &PRMselectName},
        {"Sop", "group", "t", &PRMtCenterName},
        {"Sop", "group", "angle", &PRMangleSpreadAngleName},
        {"Sop", "bridge", "stdswitcher", &PRMstdswitcherName},
        {"Sop", "bridge", "inc", &PRMincName},
        {"Sop", "bridge", "group", &PRMgroupName},
        {"Sop", "delete", "stdswitcher", &PRMstdswitcherName},
        {"Sop", "delete", "select", &PRMselectName},
        {"Sop", "delete", "t", &PRMtCenterName},
        {"Sop", "delete", "angle", &PRMangleSpreadAngleName},
        {"Sop", "fit", "stdswitcher", &PRMstdswitcherName},
        {"Sop", "fit", "surftype", &PRMsurftypeName},
        {"Sop", "fit", "orderu", &PRMorderuName},
        {"Sop", "fit", "orderv", &PRMordervName},
        {"Sop", "skin", "inc", &PRMincName},
        {"Sop", "skin", "prim", &PRMprimKeepPrimitivesName},
        {"Sop", "skin", "polys", &PRMpolysOutputPolygonsName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.token);
        const PRM_Template *t = findTemplate(c.family, c.type, c.token);
        // A parameter that is not found ends the whole test, because t is read next. A wrong name
        // below is only recorded, and the remaining cases still run.
        ASSERT_NE(t, nullptr);
        // Compares addresses, so a private name with the same token and label fails.
        EXPECT_EQ(t->getNamePtr(), c.name);
    }

    // A null menu or range means that this side is not checked; it does not say that the template
    // has none.
    struct MenuRangeCase {
        const char *family, *type, *token;
        const PRM_ChoiceList *menu;
        const PRM_Range *range;
    };
    const MenuRangeCase menusAndRanges[] = {
        {"Sop", "copy", "xOrd", &PRMtransformOrderMenu, nullptr},
        {"Sop", "copy", "rOrd", &PRMrotateOrderMenu, nullptr},
        {"Sop", "fit", "orderu", nullptr, &PRMrange21},
        {"Sop", "fit", "orderv", nullptr, &PRMrange21},
        {"Sop", "fit", "closeu", &PRMwrapUMenu, nullptr},
        {"Sop", "bridge", "order", nullptr, &PRMrange21},
        {"Sop", "delete", "entity", &PRMgroupTypeMenu, nullptr},
        {"Object", "geo", "xOrd", &PRMtransformOrderMenu, nullptr},
    };
    for (const MenuRangeCase &c : menusAndRanges) {
        SCOPED_TRACE(std::string(c.type) + " " + c.token);
        const PRM_Template *t = findTemplate(c.family, c.type, c.token);
        ASSERT_NE(t, nullptr);
        // Without this test a null entry would demand that the template has no menu.
        if (c.menu) {
            EXPECT_EQ(t->getChoiceListPtr(), c.menu);
        }
        if (c.range) {
            EXPECT_EQ(t->getRangePtr(), c.range);
        }
    }
}

// A template whose defaults equal one of the catalogue's default sets, value
// and text of every component, points at that set; a template on a set has
// no more components than the set has records.
TEST_F(AP_SharedParmNamesTest, TemplatesOnCatalogueDefaultsPointAtTheCatalogue)
{
    // Counts the templates that point at a catalogue set, for the lower bound at the end.
    int onSets = 0;
    for (const TypeTemplates &tt : everyTypeTemplates()) {
        for (const PRM_Template *t = tt.templates; t && t->getType(); ++t) {
            const PRM_Default *defaults = t->getDefaults();
            if (!defaults)
                continue;
            SCOPED_TRACE(tt.family + " " + tt.type + " " + str(t->getToken()));
            // The vector size says how many records of the defaults belong to the template, so no
            // more than that many are read from them.
            const int count = t->getVectorSize();
            bool isSet = false;
            // All the addresses are looked at before anything is compared by value. A template on
            // PRMorderDefaults also equals PRMorder2Defaults record for record, and a single
            // combined pass would report it as a copy.
            for (const CatalogueSet &set : theCatalogueDefaults()) {
                if (defaults != set.set)
                    continue;
                isSet = true;
                ++onSets;
                // Two components on "angle range" use both its records; a third would be read past
                // the end of that set.
                EXPECT_LE(count, int(set.records.size())) << "more components than " << set.what;
            }
            if (isSet)
                continue;
            // Reports each set that matches, not just the first. A private single default of 4
            // without text gives three failures, for "four", "order" and "order (second)".
            for (const CatalogueSet &set : theCatalogueDefaults())
                if (sameDefaults(defaults, count, set))
                    ADD_FAILURE() << "a private copy of the default set \"" << set.what << "\"";
        }
    }
    // Fails if the templates stop using the shared sets in large numbers, which the comparison by
    // value alone would not show for defaults that match no set.
    EXPECT_GT(onSets, 800);
}

// Building every family's templates leaves the catalogue's default sets as
// the catalogue's table gives them: no builder writes into a shared set.
TEST_F(AP_SharedParmNamesTest, BuildingTheTemplatesLeavesTheDefaultSetsAlone)
{
    // Counts the templates whose first component has a default; the comparison adds 1 or 0.
    int templates = 0;
    for (const TypeTemplates &tt : everyTypeTemplates())
        for (const PRM_Template *t = tt.templates; t && t->getType(); ++t)
            templates += t->getDefault(0) != nullptr;
    EXPECT_GT(templates, 1000);
    // Has to come after the walk above, which fetches the templates of all types, since the point
    // is the state of the sets afterwards.
    for (const CatalogueSet &set : theCatalogueDefaults()) {
        SCOPED_TRACE(set.what);
        // Checks the whole set, including records that no template may use, up to the size given
        // in the expected list.
        for (size_t i = 0; i < set.records.size(); ++i) {
            // Adds the record's index to the trace, so a failure names both the set and the place
            // in it.
            SCOPED_TRACE(i);
            EXPECT_TRUE(sameRecord(set.set[i], set.records[i]))
                << set.set[i].getFloat() << " " << str(set.set[i].getString());
        }
    }
}
