// Merge and null: merging inputs in order up to the first gap, failures of
// an input, reuse across cooks; null showing its input's detail itself.

#include "sop/SOP_Merge.h"

#include <gtest/gtest.h>

#include "tests/sop/SopTestFixture.h"

using soptest::SopFixture;
using soptest::TestGeo;

using SOP_MergeTest = SopFixture;

TEST_F(SOP_MergeTest, MergesInputsInOrderUpToTheFirstGap)
{
    TestGeo *a = geo(3, 1), *b = geo(4, 2), *c = geo(5, 3);
    SOP_Node *m = make("merge");
    m->setInput(0, a);
    m->setInput(1, b);
    GU_Detail *d = m->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numPoints(), 7u);
    EXPECT_EQ(d->numPrimitives(), 2u);
    // Input 0's points first, then input 1's.
    EXPECT_EQ(d->point(0)->getPos().y(), 1.0f);
    EXPECT_EQ(d->point(3)->getPos().y(), 2.0f);
    EXPECT_EQ(d->point(6)->getPos().x(), 3.0f);

    // Slot 2 names a node that is not there: the merge stops at it and
    // does not reach slot 3.
    m->setInputPath(2, "ghost");
    m->setInput(3, c);
    ASSERT_EQ(m->nInputs(), 4);
    ASSERT_EQ(m->getInput(2), nullptr);
    ASSERT_EQ(m->getInput(3), c);
    d = m->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 7u);
    EXPECT_EQ(m->getErrorManager().getSeverity(), 0);

    // Fewer elements on a recook leave nothing stale behind.
    a->points = 1;
    a->touch();
    d = m->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 5u);
    EXPECT_EQ(d->numPrimitives(), 2u);
    EXPECT_EQ(d->primitive(1)->getVertexCount(), 4);
}

TEST_F(SOP_MergeTest, NoInputsGiveAnEmptyDetailAndAFailedInputFailsTheMerge)
{
    SOP_Node *m = make("merge");
    GU_Detail *d = m->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 0u);
    EXPECT_EQ(m->getErrorManager().getSeverity(), 0);

    TestGeo *a = geo(3), *b = geo(4);
    b->fail = true;
    m->setInput(0, a);
    m->setInput(1, b);
    EXPECT_EQ(m->getCookedGeo(ctx), nullptr);
    EXPECT_GE(m->getErrorManager().getSeverity(), 3);
    EXPECT_EQ(m->getOutputDetail()->numPoints(), 0u);
}

TEST_F(SOP_MergeTest, NullShowsItsInputsDetailWithoutACopy)
{
    TestGeo *a = geo(3);
    SOP_Node *n = make("null");
    n->setInput(0, a);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, a->getOutputDetail());
    EXPECT_TRUE(n->isBorrowed());
    // A change of the input's output shows through at once.
    a->getOutputDetail()->appendPoint();
    EXPECT_EQ(n->getOutputDetail()->numPoints(), 4u);

    // Losing the input: an empty detail of its own, the input's intact.
    n->setInput(0, nullptr);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, a->getOutputDetail());
    EXPECT_EQ(d->numPoints(), 0u);
    EXPECT_FALSE(n->isBorrowed());
    EXPECT_EQ(a->getOutputDetail()->numPoints(), 4u);
}

TEST_F(SOP_MergeTest, NullLetsGoOfADeletedInputsDetail)
{
    TestGeo *a = geo(3);
    SOP_Node *n = make("null");
    n->setInput(0, a);
    ASSERT_NE(n->getCookedGeo(ctx), nullptr);
    net->destroyNode(a);
    EXPECT_FALSE(n->isBorrowed());
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 0u);
}

TEST_F(SOP_MergeTest, DeletingANullLeavesTheInputsDetailIntact)
{
    TestGeo *a = geo(3);
    SOP_Node *n = make("null");
    n->setInput(0, a);
    ASSERT_NE(n->getCookedGeo(ctx), nullptr);
    GU_Detail *shown = a->getOutputDetail();
    net->destroyNode(n);
    EXPECT_EQ(a->getOutputDetail(), shown);
    EXPECT_EQ(shown->numPoints(), 3u);
    // The input still cooks and draws.
    a->touch();
    ASSERT_NE(a->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(a->getOutputDetail()->numPoints(), 3u);
}

TEST_F(SOP_MergeTest, OneInputMergesIntoACopyWithItsAttributes)
{
    TestGeo *a = geo(3, 7);
    a->onCook = [](TestGeo &g) {
        const float zero = 0;
        g.getOutputDetail()->pointAttribs().addAttribute("pscale", 4, GB_ATTRIB_FLOAT, &zero);
        GU_Detail *d = g.getOutputDetail();
        const int off = d->pointAttribs().offsetOf(d->pointAttribs().find("pscale", GB_ATTRIB_FLOAT));
        for (unsigned i = 0; i < d->numPoints(); i++)
            d->point(i)->getData().floatAt(off)[0] = 0.5f * float(i + 1);
    };
    SOP_Node *m = make("merge");
    m->setInput(0, a);
    GU_Detail *d = m->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d, a->getOutputDetail());
    ASSERT_EQ(d->numPoints(), 3u);
    const GB_Attribute *attr = d->pointAttribs().find("pscale", GB_ATTRIB_FLOAT);
    ASSERT_NE(attr, nullptr);
    const int off = d->pointAttribs().offsetOf(attr);
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d->point(i)->getPos().x(), float(i));
        EXPECT_EQ(d->point(i)->getPos().y(), 7.0f);
        EXPECT_EQ(d->point(i)->getData().floatAt(off)[0], 0.5f * float(i + 1));
    }
}

// The errors of a failed input cook stay with the input: the null's own
// list has none. It then shows an empty detail of its own rather than no
// detail at all, since every reader of a node's output (the viewer, the
// nodes after it) takes the detail as present.
TEST_F(SOP_MergeTest, NullKeepsItsOwnSeverityOverAFailedInput)
{
    TestGeo *a = geo(3);
    a->fail = true;
    SOP_Node *n = make("null");
    n->setInput(0, a);
    n->getCookedGeo(ctx);
    EXPECT_GE(a->getErrorManager().getSeverity(), 3);
    EXPECT_LT(n->getErrorManager().getSeverity(), 3);
    ASSERT_NE(n->getOutputDetail(), nullptr);
    EXPECT_NE(n->getOutputDetail(), a->getOutputDetail());
    EXPECT_EQ(n->getOutputDetail()->numPoints(), 0u);
}
