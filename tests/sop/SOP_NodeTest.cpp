// The SOP node base: message texts of the family, the family cook (cached
// output, temporary groups), cooked geometry of inputs, duplicating an
// input, and group patterns on the output.

#include "sop/SOP_Node.h"

#include <gtest/gtest.h>

#include "geo/GB_Group.h"
#include "tests/sop/SopTestFixture.h"
#include "util/UT_Error.h"
#include "util/UT_String.h"

using soptest::SopFixture;
using soptest::TestGeo;

namespace {

struct MessageCase {
    int code;
    const char *argument;
    const char *text;
};

} // namespace

// The message file keeps the texts' odd separators: the reader drops one
// character after the code, so texts separated by several blanks or by a
// blank and a tab keep the rest.
TEST(SOP_NodeMessagesTest, TextsKeepTheFileSeparatorQuirks)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    const MessageCase cases[] = {
        {0, "", "Invalid source "},
        {2, "grp*", "Invalid group (grp*)."},
        {10, "12", "     Invalid point (12).\nNot that many points in the "
                   "current detail."},
        {14, nullptr, "Bad sop flag format. usage:\n"
                      "sopflags = [display on|off] [render on|off]"},
        {15, nullptr, "\tCannot compute normals for the input."},
        {16, nullptr, "\tOne of segment length/output divisions must be "
                      "non-zero for even length division."},
        {17, "a", "    Invalid object specified: \"a\""},
        {18, "b", "    Invalid sop specified: \"b\""},
        {57, nullptr, "\tnumber of points or primitives has changed since "
                      "softlock.  This may\n\tcause undefined deformations "
                      "when the SOP cooks."},
        {62, "bad op", "Qel error: bad op"},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.code);
        UT_String format, text;
        ASSERT_EQ(UTfindErrorMessage(format, "SOP", c.code, 3, 0, 0), 1);
        UTformatErrorMessage(text, format.buffer(), c.argument);
        EXPECT_STREQ(text.buffer(), c.text);
    }
}

using SOP_NodeTest = SopFixture;

TEST_F(SOP_NodeTest, CookCachesTheOutputAndGetCookedGeoCooksOnce)
{
    TestGeo *g = geo(4);
    GU_Detail *d = g->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, g->getOutputDetail());
    EXPECT_EQ(d->numPoints(), 4u);
    EXPECT_EQ(g->getCookedGeo(ctx), d);
    EXPECT_EQ(g->cooks, 1);
    // A family above the geometry layer reads the cache as a GEO_Detail.
    EXPECT_EQ(g->findCachedData(ctx), static_cast<GEO_Detail *>(d));
}

TEST_F(SOP_NodeTest, FailedCookGivesNullOrAnEmptyDetailWhenForced)
{
    TestGeo *g = geo(4);
    g->fail = true;
    EXPECT_EQ(g->getCookedGeo(ctx, 0), nullptr);
    EXPECT_GE(g->getErrorManager().getSeverity(), 3);
    GU_Detail *d = g->getCookedGeo(ctx, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 0u);
    EXPECT_EQ(g->getErrorManager().getNumErrors(), 0);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(SOP_NodeTest, DuplicateInputCopiesAppendsOrReportsAMissingSource)
{
    TestGeo *src = geo(5, 1);
    TestGeo *dst = geo(0);
    dst->setInput(0, src);

    GU_Detail into;
    into.appendPoint();
    EXPECT_LT(dst->duplicateInput(0, ctx, &into, 1), 3);
    EXPECT_EQ(into.numPoints(), 5u);
    EXPECT_EQ(into.numPrimitives(), 1u);
    // copy 0 keeps what the detail held.
    EXPECT_LT(dst->duplicateInput(0, ctx, &into, 0), 3);
    EXPECT_EQ(into.numPoints(), 10u);
    EXPECT_EQ(into.numPrimitives(), 2u);
    // The source's detail is untouched.
    EXPECT_EQ(src->getOutputDetail()->numPoints(), 5u);

    // No input: the destination is emptied and OP error 1 is reported.
    TestGeo *lone = geo(0);
    EXPECT_EQ(lone->duplicateInput(0, ctx, &into, 1), 3);
    EXPECT_EQ(into.numPoints(), 0u);
    EXPECT_EQ(lone->getErrorManager().findError("OP", 1), 0);
}

TEST_F(SOP_NodeTest, DuplicateSourceCopiesOnlyWhenTheInputCookedAgain)
{
    TestGeo *src = geo(3, 1);
    TestGeo *dst = geo(0);
    dst->setInput(0, src);
    int changed = -1;
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 3u);

    // A change of the output is not undone while the input stands still.
    dst->getOutputDetail()->appendPoint();
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 4u);

    // The input cooks again: copied again.
    src->points = 6;
    src->touch();
    ASSERT_TRUE(src->cook(ctx));
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 6u);

    // A discard of the cooked data forces the next copy.
    dst->destroyCookedData();
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 0u);
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 6u);

    // No input: SOP error 0.
    TestGeo *lone = geo(0);
    EXPECT_EQ(lone->duplicateSource(0, ctx, &changed), 3);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(lone->getErrorManager().findError("SOP", 0), 0);
}

TEST_F(SOP_NodeTest, PatternGroupsLiveUntilTheEndOfTheCook)
{
    TestGeo *g = geo(6);
    GB_PrimitiveGroup *numbered = nullptr;
    GB_PrimitiveGroup *stored = nullptr;
    std::string tempName;
    g->onCook = [&](TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        GB_PrimitiveGroup *named = static_cast<GB_PrimitiveGroup *>(
            d->primitiveGroups().newGroup("sides", 0));
        named->add(d->primitive(0));
        stored = n.parsePrimitiveGroups("sides");
        numbered = n.parsePrimitiveGroupsCopy("0");
        ASSERT_NE(numbered, nullptr);
        tempName = numbered->getName();
    };
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    GU_Detail *d = g->getOutputDetail();
    // A single name gives the stored group itself; the copy is gone.
    EXPECT_EQ(stored, d->primitiveGroups().find("sides"));
    EXPECT_NE(stored, numbered);
    EXPECT_EQ(d->primitiveGroups().find(tempName.c_str()), nullptr);
    EXPECT_EQ(g->getGroupParser().numRecords(), 0);
}

TEST_F(SOP_NodeTest, ParseGroupsGivesPointsOfPrimitivesOrThePointGroup)
{
    TestGeo *g = geo(4);
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    GU_Detail *d = g->getOutputDetail();
    auto *prims = static_cast<GB_PrimitiveGroup *>(
        d->primitiveGroups().newGroup("faces", 0));
    prims->add(d->primitive(0));
    auto *pts = static_cast<GB_PointGroup *>(
        d->pointGroups().newGroup("corner", 0));
    pts->add(d->point(2));

    GB_PrimitiveGroup *pg = nullptr;
    GB_PointGroup *ptg = nullptr;
    EXPECT_EQ(g->parseGroups("faces", nullptr, &pg, &ptg), 1);
    EXPECT_EQ(pg, prims);
    ASSERT_NE(ptg, nullptr);
    EXPECT_EQ(ptg->entries(), 4);

    EXPECT_EQ(g->parseGroups("corner", nullptr, &pg, &ptg), 0);
    EXPECT_EQ(pg, nullptr);
    EXPECT_EQ(ptg, pts);

    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(g->parseGroups("nothing", nullptr, &pg, &ptg), 0);
    EXPECT_EQ(pg, nullptr);
    EXPECT_EQ(ptg, nullptr);
    EXPECT_EQ(UTgetErrorManager()->findError("SOP", 2), 0);
    g->getGroupParser().destroyAllTempGroups();
}

TEST_F(SOP_NodeTest, BypassedNodeShowsACopyOfItsFirstInput)
{
    TestGeo *src = geo(7);
    TestGeo *b = geo(2);
    b->setInput(0, src);
    b->setFlag('b', 1);
    GU_Detail *d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 7u);
    EXPECT_NE(d, src->getOutputDetail());
    EXPECT_EQ(b->cooks, 0);
}
