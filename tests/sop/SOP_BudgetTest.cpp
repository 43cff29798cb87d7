// The geometry surface operators hold counts against the synth's one memory
// budget: a cook that leaves the held data past it keeps no geometry and
// reports a clear error, a node finding the budget used up by others gives
// its own geometry back before it is refused, and nodes cook again once
// there is room. The budget is set a few megabytes above what is held (the
// pool counts a 64 KiB slab for each size of block in use), so that two
// hundred thousand points pass it. Without the budget a synth's nodes could
// hold geometry until the machine runs out of memory.
#include "tests/sop/SopTestFixture.h"

#include "geo/GB_Pool.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;
using soptest::TestGeo;

// Sets the memory budget to what is held now plus extra bytes for one test.
struct MemoryBudgetScope {
    explicit MemoryBudgetScope(int64_t extra) : saved(UT_MemoryBudget::getLimit())
    {
        GBpoolTrim();
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + extra);
    }
    ~MemoryBudgetScope() { UT_MemoryBudget::setLimit(saved); }
    int64_t saved;
};

class SOP_BudgetTest : public SopFixture {};

TEST_F(SOP_BudgetTest, ACookPastTheBudgetKeepsNoGeometry)
{
    struct Case {
        const char *name;
        int points;
        bool fits;
    };
    const Case cases[] = {
        {"a few points", 100, true},
        {"a thousand points", 1000, true},
        {"two hundred thousand points", 200000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBudgetScope budget(4 << 20);
        TestGeo *g = geo(c.points);
        GU_Detail *d = g->getCookedGeo(ctx, 0);
        if (c.fits) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->numPoints(), unsigned(c.points));
            EXPECT_EQ(errors(g), "");
        } else {
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(g->getOutputDetail()->numPoints(), 0u);
            EXPECT_EQ(g->getOutputDetail()->primitives().entries(), 0u);
            EXPECT_NE(errors(g).find("memory budget"), std::string::npos)
                << errors(g);
            GBpoolTrim();
            EXPECT_LE(UT_MemoryBudget::getHeld(), UT_MemoryBudget::getLimit());
        }
        net->destroyNode(g);
    }
}

TEST_F(SOP_BudgetTest, ANodeGivesItsOwnGeometryBackBeforeItIsRefused)
{
    MemoryBudgetScope budget(4 << 20);
    TestGeo *a = geo(1000);
    TestGeo *b = geo(1000);
    ASSERT_NE(a->getCookedGeo(ctx, 0), nullptr);
    ASSERT_NE(b->getCookedGeo(ctx, 0), nullptr);

    // Data held elsewhere uses the budget up: a recook gives the node's own
    // geometry back and is refused.
    const size_t past =
        size_t(UT_MemoryBudget::getLimit() - UT_MemoryBudget::getHeld()) +
        (size_t(1) << 20);
    void *elsewhere = GBpoolAlloc(past);
    b->touch();
    EXPECT_EQ(b->getCookedGeo(ctx, 0), nullptr);
    EXPECT_EQ(b->getOutputDetail()->numPoints(), 0u);
    EXPECT_NE(errors(b).find("memory budget"), std::string::npos);
    // Refused before its cook ran.
    EXPECT_EQ(b->cooks, 1);
    // The other node keeps what it holds until it cooks again.
    EXPECT_EQ(a->getOutputDetail()->numPoints(), 1000u);

    // Once the data goes there is room again.
    GBpoolFree(elsewhere, past);
    GU_Detail *d = b->getCookedGeo(ctx, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 1000u);
    EXPECT_EQ(b->cooks, 2);
}

TEST_F(SOP_BudgetTest, ABoxLatticePastTheBudgetIsRefusedBeforeItsPoints)
{
    MemoryBudgetScope budget(4 << 20);
    SOP_Node *box = make("box");
    box->setInt("dodivs", 1, 0, 0);
    for (int i = 0; i < 3; i++)
        box->setInt("divs", 4, i, 0);
    GU_Detail *d = box->getCookedGeo(ctx, 0);
    ASSERT_NE(d, nullptr) << errors(box);
    EXPECT_EQ(d->numPoints(), 125u);

    // A million points: refused before any is made, the old ones let go.
    UT_MemoryBudget::resetPeakHeld();
    for (int i = 0; i < 3; i++)
        box->setInt("divs", 99, i, 0);
    EXPECT_EQ(box->getCookedGeo(ctx, 0), nullptr);
    EXPECT_NE(errors(box).find("memory budget"), std::string::npos)
        << errors(box);
    EXPECT_EQ(box->getOutputDetail()->numPoints(), 0u);
    EXPECT_LE(UT_MemoryBudget::getPeakHeld(), UT_MemoryBudget::getLimit());
}

TEST_F(SOP_BudgetTest, ABoxLatticeCountsItsLinesAndBarsAgainstTheBudget)
{
    // 31^3 points fit in a few megabytes; their 2883 lines and the 108000
    // two-vertex bars of the 27000 cells do not: refused before any point.
    MemoryBudgetScope budget(4 << 20);
    SOP_Node *box = make("box");
    box->setInt("dodivs", 1, 0, 0);
    box->setInt("rebar", 1, 0, 0);
    for (int i = 0; i < 3; i++)
        box->setInt("divs", 30, i, 0);
    UT_MemoryBudget::resetPeakHeld();
    EXPECT_EQ(box->getCookedGeo(ctx, 0), nullptr);
    EXPECT_NE(errors(box).find("memory budget"), std::string::npos) << errors(box);
    EXPECT_EQ(box->getOutputDetail()->numPoints(), 0u);
    EXPECT_LE(UT_MemoryBudget::getPeakHeld(), UT_MemoryBudget::getLimit());

    // Without the bars the same lattice fits.
    box->setInt("rebar", 0, 0, 0);
    GU_Detail *d = box->getCookedGeo(ctx, 0);
    ASSERT_NE(d, nullptr) << errors(box);
    EXPECT_EQ(d->numPoints(), 31u * 31u * 31u);
    EXPECT_EQ(d->primitives().entries(), 3u * 31u * 31u);
}

TEST_F(SOP_BudgetTest, AGridCountsItsPolygonsAgainstTheBudget)
{
    // 200 x 200 points fit in a few megabytes as one mesh; as 79202
    // triangles they do not: refused before any point is made.
    MemoryBudgetScope budget(4 << 20);
    SOP_Node *grid = make("grid");
    grid->setInt("rows", 200, 0, 0);
    grid->setInt("cols", 200, 0, 0);
    grid->setInt("texture", 0, 0, 0);
    grid->setInt("type", 1, 0, 0);
    GU_Detail *d = grid->getCookedGeo(ctx, 0);
    ASSERT_NE(d, nullptr) << errors(grid);
    EXPECT_EQ(d->numPoints(), 40000u);
    EXPECT_EQ(d->primitives().entries(), 1u);

    grid->setInt("type", 0, 0, 0);
    for (int connectivity : {3, 5}) {
        SCOPED_TRACE(connectivity);
        grid->setInt("surftype", connectivity, 0, 0);
        UT_MemoryBudget::resetPeakHeld();
        EXPECT_EQ(grid->getCookedGeo(ctx, 0), nullptr);
        EXPECT_NE(errors(grid).find("memory budget"), std::string::npos) << errors(grid);
        EXPECT_EQ(grid->getOutputDetail()->numPoints(), 0u);
        EXPECT_LE(UT_MemoryBudget::getPeakHeld(), UT_MemoryBudget::getLimit());
    }
}

} // namespace
