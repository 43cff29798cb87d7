// The carve operator: its parameter layout, the value lists it builds, the
// pieces it keeps and the curves and points it extracts on a NURB grid
// against a scipy transcription, its warnings and errors, and a project
// loaded through the director with an animated value.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Carve.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Error.h"
#include "op/OP_NodeFlags.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/CarveRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

using soptest::SopFixture;

using carveref::CarveCase;
using carveref::CarveRef;
using carveref::carveReference;
using carveref::expectPieces;
using carveref::theSamples;

// Most tests start with carveOfGrid(), which builds the nodes and leaves the carve's source in
// input. source() dereferences input, so it may only be called after that. setCase() drives the
// carve from a CarveCase, the same record that carveReference() takes, so the operator and the
// transcription are always given identical settings.
class SOP_CarveTest : public SopFixture {
protected:
    // A bicubic NURB grid of 7 columns (4 spans in U) and 5 rows (2 spans
    // in V), bent out of its plane so that every direction shows, wired
    // into a carve.
    SOP_Node *carveOfGrid()
    {
        SOP_Node *grid = make("grid");
        grid->setInt("type", 2, 0, 0);
        grid->setInt("rows", 5, 0, 0);
        grid->setInt("cols", 7, 0, 0);
        grid->setFloat("size", 6, 0, 0);
        grid->setFloat("size", 3, 1, 0);
        // The twist sits between the grid and the carve. A flat grid would leave one coordinate
        // constant, and errors along it would go unnoticed.
        SOP_Node *bend = make("twist");
        bend->setInput(0, grid);
        bend->setInt("op", 1, 0, 0);
        bend->setInt("paxis", 0, 0, 0);
        bend->setInt("saxis", 2, 0, 0);
        bend->setFloat("strength", 90, 0, 0);
        // This remembers the twist and not the grid, because the reference has to be computed from
        // the very surface the carve receives, bend included.
        input = bend;
        SOP_Node *carve = make("carve");
        carve->setInput(0, bend);
        return carve;
    }
    // Writes every parameter of the layout but group and keepOriginal, including those a case does
    // not use. One carve can therefore run through a whole table of cases without a value from the
    // previous row leaking into the next. A field added to CarveCase needs its line here as well.
    static void setCase(SOP_Node *carve, const CarveCase &c)
    {
        carve->setInt("stdswitcher", c.operation, 0, 0);
        carve->setInt("firstu", c.firstu, 0, 0);
        carve->setFloat("domainu1", c.u1, 0, 0);
        carve->setInt("secondu", c.secondu, 0, 0);
        carve->setFloat("domainu2", c.u2, 0, 0);
        carve->setInt("firstv", c.firstv, 0, 0);
        carve->setFloat("domainv1", c.v1, 0, 0);
        carve->setInt("secondv", c.secondv, 0, 0);
        carve->setFloat("domainv2", c.v2, 0, 0);
        carve->setInt("onlybreakpoints", c.breakpoints, 0, 0);
        carve->setInt("divsu", c.divsu, 0, 0);
        carve->setInt("divsv", c.divsv, 0, 0);
        carve->setInt("allubreakpoints", c.allu, 0, 0);
        carve->setInt("allvbreakpoints", c.allv, 0, 0);
        carve->setInt("keepin", c.keepin, 0, 0);
        carve->setInt("keepout", c.keepout, 0, 0);
        carve->setInt("extractop", c.extractop, 0, 0);
    }
    // The grid as cooked, as a spline surface.
    const GEO_SplineSurface *source()
    {
        // Cooks the input and returns its only primitive, or null if the cook fails, the count is
        // not one or the primitive is not a spline surface. The pointer refers into the input's
        // own detail, so the caller does not own it.
        GU_Detail *in = input->getCookedGeo(ctx);
        if (!in || in->numPrimitives() != 1)
            return nullptr;
        return dynamic_cast<const GEO_SplineSurface *>(in->primitive(0));
    }
    SOP_Node *input = nullptr;
};

// Pins the template list entry by entry. Order matters as much as content: the row number is the
// template index, and the menu and page checks further down address templates 9, 14 and 17 by that
// index.
TEST_F(SOP_CarveTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        int size, exportLevel;
        const char *defaults;
        // Zero in rangeMin means the template must have no range at all, in which case rangeMax,
        // lo and hi are not looked at.
        int rangeMin, rangeMax; // range flags, 0: no range
        float lo, hi;
    } rows[] = {
        {"group", 0x3, 1, 0, "", 0, 0, 0, 0},
        {"firstu", 0x101, 1, 1, "1", 0, 0, 0, 0},
        {"domainu1", 0x202, 1, 0, "0.25", 3, 3, 0, 1},
        {"secondu", 0x101, 1, 1, "0", 0, 0, 0, 0},
        {"domainu2", 0x202, 1, 0, "0.75", 3, 3, 0, 1},
        {"firstv", 0x101, 1, 1, "0", 0, 0, 0, 0},
        {"domainv1", 0x202, 1, 0, "0.25", 3, 3, 0, 1},
        {"secondv", 0x101, 1, 1, "0", 0, 0, 0, 0},
        {"domainv2", 0x202, 1, 0, "0.75", 3, 3, 0, 1},
        {"onlybreakpoints", 0x20000401, 2, 0, "2 2", 0, 0, 0, 0},
        {"divsu", 0x302, 1, 0, "2", 3, 1, 2, 20},
        {"divsv", 0x302, 1, 0, "2", 3, 1, 2, 20},
        {"allubreakpoints", 0x101, 1, 0, "0", 0, 0, 0, 0},
        {"allvbreakpoints", 0x101, 1, 0, "0", 0, 0, 0, 0},
        {"stdswitcher", 0x20000401, 2, 0, "2 2", 0, 0, 0, 0},
        {"keepin", 0x101, 1, 0, "1", 0, 0, 0, 0},
        {"keepout", 0x101, 1, 0, "0", 0, 0, 0, 0},
        {"extractop", 0x1, 1, 0, "0", 0, 0, 0, 0},
        {"keepOriginal", 0x101, 1, 0, "0", 0, 0, 0, 0},
    };
    const PRM_Template *t = SOPgetCarveTemplates();
    size_t i = 0;
    for (; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        // Stops the test if the list ends before the table does, since a type of 0 marks the
        // terminator and reading on would run past the array.
        ASSERT_NE(t[i].getType(), 0u);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        EXPECT_EQ(t[i].getExtendedType(), r.exportLevel);
        // The defaults are joined with single spaces into one string, so a template of size 2
        // whose defaults are both 2 has to read "2 2". The group template, type 0x3, is read as a
        // string, with a null string counting as empty; the others are read as floats, so 0.25
        // prints as "0.25".
        std::ostringstream got;
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            ASSERT_NE(d, nullptr);
            if (k)
                got << " ";
            if (r.type == 0x3)
                got << (d->getString() ? d->getString() : "");
            else
                got << d->getFloat();
        }
        EXPECT_EQ(got.str(), r.defaults);
        const PRM_Range *range = t[i].getRangePtr();
        if (!r.rangeMin) {
            EXPECT_EQ(range, nullptr);
            continue;
        }
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinFlags(), r.rangeMin);
        EXPECT_EQ(range->getMaxFlags(), r.rangeMax);
        EXPECT_FLOAT_EQ(float(range->getMin()), r.lo);
        EXPECT_FLOAT_EQ(float(range->getMax()), r.hi);
    }
    // The terminating template.
    EXPECT_EQ(t[i].getType(), 0u);
    // After the loop i is the number of rows, 19, so these two checks fail if the list has grown
    // an entry that the table lacks.
    EXPECT_STREQ(t[i].getToken(), "parm");

    // Compared by address: the template has to use the shared primitive group menu itself, not a
    // copy with the same items.
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    struct Menu {
        int index;
        std::vector<std::string> items;
    } menus[] = {
        {9, {"off", "on"}},
        {17, {"xisoparm", "xpoint", "xprofile"}},
    };
    for (const Menu &m : menus) {
        SCOPED_TRACE(m.index);
        const PRM_ChoiceList *list = t[m.index].getChoiceListPtr();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getType(), 0x1001);
        EXPECT_EQ(listedTokens(list->getItems(), 10), m.items);
    }
    EXPECT_EQ(t[14].getChoiceListPtr(), nullptr);
    // The defaults of these two templates carry two things at once: the number checked in the
    // table above, and a string that is the title of the page.
    struct Pages {
        int index;
        const char *first, *second;
    } pages[] = {{9, "Divisions", "Breakpoints"}, {14, "Cut", "Extract"}};
    for (const Pages &p : pages) {
        const PRM_Default *d = t[p.index].getDefaults();
        EXPECT_STREQ(d[0].getString(), p.first);
        EXPECT_STREQ(d[1].getString(), p.second);
    }
}

// Exercises the rule that turns two bounds and a count into a list of parameter values, without
// cooking a node. A bound of -1 stands for one that is switched off.
TEST_F(SOP_CarveTest, DomainValuesFromTheBounds)
{
    // With a single bound the count plays no part: the extract row asks for 7 and gets one value.
    // A cut still gets two slots, with -1 in the missing one, so that {0.25, -1} and {-1, 0.75}
    // tell which side is open. An extraction has no sides and lists only the bound that is set.
    struct Case {
        const char *what;
        float a, b;
        int count, operation;
        std::vector<float> want;
    } cases[] = {
        {"defaults: first U alone, cut", 0.25f, -1, 2, SOP_CARVE_CUT, {0.25f, -1}},
        {"second alone, cut", -1, 0.75f, 2, SOP_CARVE_CUT, {-1, 0.75f}},
        {"first alone, extract", 0.25f, -1, 7, SOP_CARVE_EXTRACT, {0.25f}},
        {"second alone, extract", -1, 0.75f, 2, SOP_CARVE_EXTRACT, {0.75f}},
        {"none", -1, -1, 5, SOP_CARVE_CUT, {}},
        {"reversed in four, extract", 0.75f, 0.25f, 4, SOP_CARVE_EXTRACT,
         {0.25f, 0.25f + 0.5f / 3, 0.25f + 1.0f / 3, 0.75f}},
        {"both in two, cut", 0.25f, 0.75f, 2, SOP_CARVE_CUT, {0.25f, 0.75f}},
        // One division: the values lo + i * step for i up to n - 2 are none,
        // then hi. No division: nothing (the rule's last value would land
        // before the list, so none is placed).
        {"one division is the higher bound", 0.1f, 0.9f, 1, SOP_CARVE_CUT, {0.9f}},
        {"no division places nothing", 0.1f, 0.9f, 0, SOP_CARVE_CUT, {}},
        {"a negative count places nothing", 0.9f, 0.1f, -3, SOP_CARVE_EXTRACT, {}},
    };
    // The reversed row traced: 0.75 and 0.25 are put in order, the step is 0.5 / 3 = 0.16667, and
    // the values are 0.25, 0.41667, 0.58333 and 0.75. The higher bound is placed as given and not
    // reached by adding steps.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> got;
        ASSERT_EQ(SOP_Carve::buildDomainValues(c.a, c.b, c.count, c.operation, got),
                  int(c.want.size()));
        // The returned count and the length of the list must both agree, and a mismatch ends the
        // test before the loop indexes want.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-6f) << i;
    }
    // A count past the bound is refused before anything is allocated: the
    // count is a synth's parameter, and made as asked it could be gigabytes.
    std::vector<float> refused;
    // The refusal is -1 and not 0, because 0 is the valid answer for an empty list, as in the rows
    // with no bounds or no divisions.
    EXPECT_EQ(SOP_Carve::buildDomainValues(0, 1, SOP_CARVE_MAX_DIVISIONS + 1, SOP_CARVE_CUT,
                                           refused),
              -1);
    EXPECT_TRUE(refused.empty());
    // 0.41667 and 0.58333 as written.
    std::vector<float> four;
    SOP_Carve::buildDomainValues(0.75f, 0.25f, 4, SOP_CARVE_EXTRACT, four);
    EXPECT_NEAR(four[1], 0.41667f, 1e-5f);
    EXPECT_NEAR(four[2], 0.58333f, 1e-5f);
}

// Runs one carve through all cases and compares each output with the reference of the same name.
// The cases cover lone bounds, pairs, both directions, the outside of a range, breakpoints, and
// the extraction of isoparms and points.
TEST_F(SOP_CarveTest, PiecesAndExtractionsMatchTheScipyTranscription)
{
    const int X = SOP_CARVE_EXTRACT, C = SOP_CARVE_CUT;
    const std::vector<CarveCase> cases = {
        // name, op, fu u1 su u2, fv v1 sv v2, bp du dv allu allv, in out xtype
        {"defaults", C, 1, 0.25f, 0, 0.75f, 0, 0.25f, 0, 0.75f, 0, 2, 2, 0, 0, 1, 0, 0},
        {"second_u_alone", C, 0, 0.25f, 1, 0.6f, 0, 0.25f, 0, 0.75f, 0, 2, 2, 0, 0, 1, 0, 0},
        {"u_range_in_4", C, 1, 0.2f, 1, 0.9f, 0, 0.25f, 0, 0.75f, 0, 4, 2, 0, 0, 1, 0, 0},
        {"outside_of_u_range", C, 1, 0.3f, 1, 0.8f, 0, 0.25f, 0, 0.75f, 0, 2, 2, 0, 0, 0, 1,
         0},
        {"u_and_v_ranges", C, 1, 0.1f, 1, 0.7f, 1, 0.2f, 1, 0.6f, 0, 2, 3, 0, 0, 1, 0, 0},
        {"v_alone", C, 0, 0.25f, 0, 0.75f, 1, 0.4f, 0, 0.75f, 0, 2, 2, 0, 0, 1, 0, 0},
        {"u_breakpoints", C, 1, 0.2f, 1, 0.8f, 0, 0.25f, 0, 0.75f, 1, 2, 2, 0, 0, 1, 0, 0},
        {"all_u_breakpoints", C, 1, 0.2f, 1, 0.8f, 0, 0.25f, 0, 0.75f, 1, 2, 2, 1, 0, 1, 0, 0},
        {"isoparms_reversed_in_4", X, 1, 0.75f, 1, 0.25f, 0, 0.25f, 0, 0.75f, 0, 4, 2, 0, 0, 1,
         0, SOP_CARVE_XISOPARM},
        {"isoparms_u_and_v", X, 1, 0.3f, 0, 0.75f, 0, 0.25f, 1, 0.55f, 0, 2, 2, 0, 0, 1, 0,
         SOP_CARVE_XISOPARM},
        {"points_with_u_alone", X, 1, 0.4f, 0, 0.75f, 0, 0.25f, 0, 0.75f, 0, 2, 2, 0, 0, 1, 0,
         SOP_CARVE_XPOINT},
        {"points_u_and_v", X, 1, 0.2f, 1, 0.8f, 1, 0.5f, 0, 0.75f, 0, 3, 2, 0, 0, 1, 0,
         SOP_CARVE_XPOINT},
    };
    // carveOfGrid() has to come before source(), as it is what sets input.
    SOP_Node *carve = carveOfGrid();
    const GEO_SplineSurface *src = source();
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(src->getNumCols(), 7u);
    ASSERT_EQ(src->getNumRows(), 5u);
    std::map<std::string, CarveRef> refs = carveReference(*src, cases);
    // Names are the keys of the map, so a duplicate name would shrink it and fail here. The check
    // also protects the lookups below, where operator[] would quietly create an empty reference
    // for a name that is absent.
    ASSERT_EQ(refs.size(), cases.size());
    for (const CarveCase &c : cases) {
        SCOPED_TRACE(c.name);
        setCase(carve, c);
        GU_Detail *d = carve->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(carve);
        // Severity 0 rules out warnings too, so a case that fell back to an unchanged copy with an
        // invalid range warning could not pass.
        EXPECT_EQ(carve->getErrorManager().getSeverity(), 0) << errors(carve);
        expectPieces(*d, refs[c.name]);
    }
    // The isoparms of the reversed pair sit at the values of the rule.
    const CarveRef &iso = refs["isoparms_reversed_in_4"];
    ASSERT_EQ(iso.us.size(), 4u);
    EXPECT_NEAR(iso.us[1], 0.41667f, 1e-5f);
    EXPECT_NEAR(iso.us[2], 0.58333f, 1e-5f);
}

// Covers the two ways a carve declines. A warning still yields a detail, holding the input as it
// came; an error yields none. In breakpoint mode a direction in use needs both of its bounds, and
// at least one direction must be in use, which the first three rows each break in their own way.
TEST_F(SOP_CarveTest, IncompleteRangesAndOversizedDivisionsLeaveTheCopy)
{
    struct Case {
        const char *what;
        int firstu, secondu, firstv, secondv;
        int breakpoints, divsu;
        const char *group;
        int warning;         // "SOP" warning expected (-1: none)
        const char *message; // error text expected (null: none)
    } cases[] = {
        {"breakpoints with U pair and V single", 1, 1, 1, 0, 1, 2, "", SOP_WARN_INVALID_RANGE,
         nullptr},
        {"breakpoints with one U value", 1, 0, 0, 0, 1, 2, "", SOP_WARN_INVALID_RANGE, nullptr},
        {"breakpoints with nothing on", 0, 0, 0, 0, 1, 2, "", SOP_WARN_INVALID_RANGE, nullptr},
        {"too many divisions", 1, 1, 0, 0, 0, 1 << 30, "", -1, "Too many divisions"},
        {"a group naming nothing", 1, 0, 0, 0, 0, 2, "nosuch", -1, "Invalid group (nosuch)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new network for every row, so that errors, warnings and the group string of one row
        // cannot show up in the next.
        SOP_Node *carve = carveOfGrid();
        carve->setInt("firstu", c.firstu, 0, 0);
        carve->setInt("secondu", c.secondu, 0, 0);
        carve->setInt("firstv", c.firstv, 0, 0);
        carve->setInt("secondv", c.secondv, 0, 0);
        carve->setInt("onlybreakpoints", c.breakpoints, 0, 0);
        // In the oversized row this is 1 << 30, or 1073741824 values: as floats the list alone
        // would take 4 GiB. Both U bounds are on there, because a lone bound ignores the count.
        carve->setInt("divsu", c.divsu, 0, 0);
        carve->setString(UT_String(c.group), "group", 0, 0);
        GU_Detail *d = carve->getCookedGeo(ctx);
        if (c.warning >= 0) {
            ASSERT_NE(d, nullptr) << errors(carve);
            EXPECT_GE(carve->getErrorManager().findError("SOP", c.warning), 0)
                << errors(carve);
            EXPECT_NE(errors(carve).find("Invalid range."), std::string::npos);
            EXPECT_EQ(carve->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
        }
        if (c.message) {
            EXPECT_EQ(d, nullptr);
            EXPECT_NE(errors(carve).find(c.message), std::string::npos) << errors(carve);
        }
        // Whatever cooked is the grid unchanged.
        if (d) {
            // Reached only by the warning rows, since the error rows have no detail. One primitive
            // with the 7 columns of the grid is what an uncut copy looks like.
            ASSERT_EQ(d->numPrimitives(), 1u);
            EXPECT_EQ(static_cast<GEO_Hull *>(d->primitive(0))->getNumCols(), 7u);
        }
    }
}

// Values a synth may give through expressions end the cook with finite
// geometry.
TEST_F(SOP_CarveTest, NonFiniteValuesCookToAnEnd)
{
    // NaN fails every ordered comparison, and an infinite bound makes the step infinite, so that 0
    // * step is already NaN. Sorting bounds, stepping between them and searching for a span all
    // have to end regardless.
    const float values[] = {NAN, INFINITY, -INFINITY};
    SOP_Node *carve = carveOfGrid();
    for (int operation : {SOP_CARVE_CUT, SOP_CARVE_EXTRACT})
        for (float v : values) {
            SCOPED_TRACE(std::to_string(operation) + " " + std::to_string(v));
            carve->setInt("stdswitcher", operation, 0, 0);
            // With the second U bound on and five divisions the bad value goes through the
            // stepping rule, while in V it stands as a lone bound, so both paths are met in each
            // operation.
            carve->setInt("secondu", 1, 0, 0);
            carve->setInt("firstv", 1, 0, 0);
            carve->setFloat("domainu1", v, 0, 0);
            carve->setFloat("domainv1", v, 0, 0);
            carve->setInt("divsu", 5, 0, 0);
            GU_Detail *d = carve->getCookedGeo(ctx);
            // Refusing to cook is an accepted outcome. Only geometry that is actually delivered
            // has to be finite.
            if (!d)
                continue;
            for (unsigned i = 0; i < d->numPoints(); i++) {
                const UT_Vector4 &p = d->point(i)->getPos();
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) &&
                            std::isfinite(p.z()));
            }
        }
}

// A cut stopped by the user ends the cook with the interrupt warning and
// a valid detail; the next cook, uninterrupted, cuts.
TEST_F(SOP_CarveTest, InterruptedCutIsReportedAndRecooks)
{
    SOP_Node *carve = carveOfGrid();
    // First U is on by default, so the range 0.25 to 0.75 in five values would give four pieces if
    // the cut ran to its end.
    carve->setInt("secondu", 1, 0, 0);
    carve->setInt("divsu", 5, 0, 0);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    // Static so that the lambda below can use it without a capture. -1 means the cutting has not
    // begun, and from 0 on it counts the polls made since. The separate assignment resets it when
    // the test is repeated in one process, where the initializer would not run again.
    static int polls;
    polls = -1;
    intr->setCallback([](UT_Interrupt *me, int code, const char *label) {
        // Polls made before the cutting starts are ignored, so the interrupt lands inside the cut
        // and not in the cook of an input. The label is tested for null before a std::string is
        // made of it, and the first poll after the start is the one that interrupts.
        if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && label &&
            std::string(label) == "Cutting Primitives")
            polls = 0;
        else if (code == UT_INTERRUPT_POLL && polls >= 0 && ++polls == 1)
            me->interrupt(0);
    });
    GU_Detail *d = carve->getCookedGeo(ctx);
    // The callback and the enabling are undone before the first ASSERT, because a failed ASSERT
    // returns from the test at once and would leave them in place for later tests.
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    // Proves that the labelled operation ran and polled at least once; without it a missing
    // interrupt warning would be hard to explain.
    EXPECT_GE(polls, 1);
    ASSERT_NE(d, nullptr) << errors(carve);
    EXPECT_GE(carve->getErrorManager().findError("OP", OP_ERR_INTERRUPTED), 0) << errors(carve);
    EXPECT_TRUE(carve->flags().word & OP_FLAG_INTERRUPTED);
    EXPECT_LE(d->numPrimitives(), 1u);

    // Four values, 0.25, 0.41667, 0.58333 and 0.75, bound three pieces. Severity 0 shows that the
    // interrupt warning of the previous cook has been cleared.
    carve->setInt("divsu", 4, 0, 0);
    d = carve->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(carve);
    EXPECT_EQ(carve->getErrorManager().getSeverity(), 0) << errors(carve);
    EXPECT_EQ(d->numPrimitives(), 3u);
}

// A project written with our archive writer: a NURB grid carved at an
// animated first U, loaded through the director and cooked at two frames.
class SOP_CarveProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_CarveProjectTest, AnimatedValueCooksAtTwoFrames)
{
    const std::string project = dir.file("carve.kvn");
    {
        // Binary mode keeps the archive's bytes from being translated on platforms that rewrite
        // line ends. The enclosing block closes the stream, which flushes it, before the file is
        // read back.
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm",
             "{\n    type\t( 2 )\n    rows\t( 5 )\n    cols\t( 7 )\n    size\t( 6 3 )\n}\n"},
            {"obj/geo1/carve1.init", "type = carve\n"},
            {"obj/geo1/carve1.parm", "{\n    secondu\t( 1 )\n    domainu2\t( 0.9 )\n}\n"},
            {"obj/geo1/carve1.chn",
             "{\n    channel domainu1\n    {\n      segment { length = 1 "
             "value = 0.1 0.5 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/carve1.def", "inputs\n{\n0\tgrid1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *carve = dynamic_cast<SOP_Carve *>(director->findNode("/obj/geo1/carve1"));
    ASSERT_NE(carve, nullptr) << err.str();
    // Without this channel the first bound would stay a constant and the two frames could not
    // differ.
    ASSERT_NE(carve->getChannel("domainu1"), nullptr);
    auto *grid = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/grid1"));
    ASSERT_NE(grid, nullptr);
    // Nothing on the grid is animated, so its surface cooked at time 0 serves as the source for
    // both frames.
    OP_Context c0(0.0f);
    GU_Detail *in = grid->getCookedGeo(c0);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPrimitives(), 1u);
    auto *src = dynamic_cast<const GEO_SplineSurface *>(in->primitive(0));
    ASSERT_NE(src, nullptr);

    // The channel runs linearly from 0.1 to 0.5 over a length of 1, so at 0.5 it gives 0.1 + 0.5 *
    // 0.4 = 0.3.
    struct Frame {
        float t, u1;
        const char *name;
    } frames[] = {{0.0f, 0.1f, "t0"}, {0.5f, 0.3f, "t05"}};
    // These cases have to restate what the project sets, as nothing passes them to the carve:
    // second U on at 0.9 from the file, first U at the channel's value, and the operator's
    // defaults for the rest. A change to the archive above needs the same change here.
    std::vector<CarveCase> cases;
    for (const Frame &f : frames)
        cases.push_back({f.name, SOP_CARVE_CUT, 1, f.u1, 1, 0.9f, 0, 0.25f, 0, 0.75f, 0, 2, 2,
                         0, 0, 1, 0, 0});
    std::map<std::string, CarveRef> refs = carveReference(*src, cases);
    ASSERT_EQ(refs.size(), 2u);
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        // Asks the object and not the carve, so the display flag in the archive and the evaluation
        // of the channel at the requested time are tested along the way.
        const GEO_Detail *shown = geo1->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u);
        const CarveRef &r = refs[f.name];
        ASSERT_EQ(r.pieces.size(), 1u);
        ASSERT_EQ(r.pieces[0].kind, "surf");
        // Checks the reference itself: its piece has to start at the frame's bound before its
        // coordinates are trusted.
        EXPECT_NEAR(r.pieces[0].at[0], f.u1, 1e-6);
        const GEO_Primitive *p = shown->primitive(0);
        for (int j = 0; j < theSamples; j++)
            for (int i = 0; i < theSamples; i++) {
                // Dividing by theSamples - 1 puts the first and last samples exactly on the edges
                // of the piece, where a misplaced cut shows most directly.
                UT_Vector4 pos;
                p->evaluate(pos, float(i) / float(theSamples - 1),
                            float(j) / float(theSamples - 1), 0, 0);
                // The reference stores x, y and z per sample with i running fastest, so the sample
                // i = 2, j = 1 starts at 3 * (theSamples + 2).
                const size_t k = size_t(3 * (j * theSamples + i));
                EXPECT_NEAR(pos.x(), r.pieces[0].coords[k], 1e-4);
                EXPECT_NEAR(pos.y(), r.pieces[0].coords[k + 1], 1e-4);
                EXPECT_NEAR(pos.z(), r.pieces[0].coords[k + 2], 1e-4);
            }
    }
}

} // namespace
