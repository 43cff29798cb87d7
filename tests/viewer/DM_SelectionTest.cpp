// The viewer's selection object: taking over a detail's selection,
// converting between kinds through the kind value, swapping with the
// second selection and reading both from text and binary streams.
#include "viewer/DM_Selection.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_GroupSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "tests/gu/GQ_TestMeshes.h"
#include "tests/gu/GU_SelectionStreams.h"
#include "ui/UI_Event.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SelectionHeard : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

std::vector<int> selMembers(GU_Detail &d, const GB_Group *g, bool prims)
{
    std::vector<int> out;
    const unsigned n = prims ? d.numPrimitives() : d.numPoints();
    for (unsigned i = 0; i < n; i++) {
        GB_Element *e = prims ? static_cast<GB_Element *>(d.primitive(i))
                              : static_cast<GB_Element *>(d.point(i));
        if (g && g->contains(e))
            out.push_back(int(i));
    }
    return out;
}

const GB_Group *groupOf(GU_Selection *s)
{
    auto *e = dynamic_cast<GU_ElementSelection *>(s);
    return e ? e->getGroup() : nullptr;
}

// Four integers in the little-endian layout of stored selection files.
std::string le(std::initializer_list<int> v)
{
    std::string out;
    for (int x : v)
        for (int s = 0; s < 32; s += 8)
            out.push_back(char((uint32_t(x) >> s) & 0xff));
    return out;
}

class DM_SelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        gqtest::grid(myDetail, 2);
        mySel.reset(new DM_Selection(&myKind, &myState));
        mySel->addInterest(&myHeard,
                           static_cast<UI_EventMethod>(&SelectionHeard::heard));
    }
    void TearDown() override
    {
        mySel->removeInterest(&myHeard);
        mySel->clearAll();
        mySel.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void chooseKind(int k)
    {
        myKind.setValue(k);
        myKind.changed(nullptr, 1);
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
    }

    UI_Queue myQueue{256};
    GU_Detail myDetail;
    UI_Value myKind{0};
    UI_Value myState{3};
    std::unique_ptr<DM_Selection> mySel;
    SelectionHeard myHeard;
};

TEST_F(DM_SelectionTest, TakesOverTheDetailOnce)
{
    EXPECT_EQ(mySel->setDetail(&myDetail), 1);
    ASSERT_NE(myDetail.selection(), nullptr);
    EXPECT_EQ(mySel->current(), myDetail.selection());
    EXPECT_EQ(mySel->getKind(), DM_SELECT_POINTS);
    EXPECT_STREQ(groupOf(mySel->current())->getName(), "_dm_spoint_");
    EXPECT_EQ(mySel->setDetail(&myDetail), 0);

    // A detail that comes with a selection of its own kind sets the menu.
    GU_Detail other;
    gqtest::grid(other, 1);
    other.setSelection(
        std::make_unique<GU_PrimSelection>(&other, "g", 0, "sel"));
    EXPECT_EQ(mySel->setDetail(&other), 1);
    EXPECT_EQ(myKind.getInt(), DM_SELECT_PRIMS);
    // The first detail keeps the selection it owns.
    EXPECT_NE(myDetail.selection(), nullptr);
    EXPECT_EQ(mySel->setDetail(nullptr), 0);
    EXPECT_EQ(mySel->current(), nullptr);
    EXPECT_EQ(mySel->clearSelection(), -1);
}

// The other selection belongs to the detail it was made on: its groups are
// that detail's. Taking over another detail (or none) drops it, where
// keeping it would let the next swap install a selection of the old
// detail's groups on the new one (and leave it to free groups of a detail
// that may be gone). The same detail again keeps it.
TEST_F(DM_SelectionTest, AnotherDetailDropsTheOtherSelection)
{
    mySel->setDetail(&myDetail);
    mySel->swap();
    ASSERT_NE(mySel->other(), nullptr);
    EXPECT_EQ(mySel->setDetail(&myDetail), 0);
    EXPECT_NE(mySel->other(), nullptr);
    GU_Detail second;
    gqtest::grid(second, 1);
    EXPECT_EQ(mySel->setDetail(&second), 1);
    EXPECT_EQ(mySel->other(), nullptr);
    EXPECT_EQ(mySel->getSwapIndex(), 0);
    EXPECT_EQ(mySel->getSwapParity(), 0);
    // A swap now keeps the new detail's own selection.
    mySel->swap();
    ASSERT_NE(mySel->other(), nullptr);
    EXPECT_EQ(mySel->other()->getDetail(), &second);
    EXPECT_EQ(mySel->setDetail(nullptr), 0);
    EXPECT_EQ(mySel->other(), nullptr);
    second.setSelection(nullptr);
}

// A cook may put a selection of its own on the detail the viewer already
// shows: handing the same detail again takes that selection over and the
// kind menu follows it; the same detail with the same selection is nothing.
TEST_F(DM_SelectionTest, TakesOverASelectionPutOnTheSameDetail)
{
    ASSERT_EQ(mySel->setDetail(&myDetail), 1);
    ASSERT_EQ(myKind.getInt(), DM_SELECT_POINTS);
    myDetail.setSelection(
        std::make_unique<GU_PrimSelection>(&myDetail, "cooked", 0, "cookedSel"));
    EXPECT_EQ(mySel->setDetail(&myDetail), 1);
    EXPECT_EQ(myKind.getInt(), DM_SELECT_PRIMS);
    EXPECT_EQ(mySel->getKind(), DM_SELECT_PRIMS);
    EXPECT_EQ(mySel->setDetail(&myDetail), 0);

    // syncKind takes a new selection of the detail over as setDetail does:
    // the menu follows it, and the same detail afterwards is nothing.
    myDetail.setSelection(
        std::make_unique<GU_PointSelection>(&myDetail, "again", 0, "againSel"));
    mySel->syncKind();
    EXPECT_EQ(myKind.getInt(), DM_SELECT_POINTS);
    EXPECT_EQ(mySel->setDetail(&myDetail), 0);
}

TEST_F(DM_SelectionTest, PointsToPrimitivesConvertsOnce)
{
    mySel->setDetail(&myDetail);
    mySel->selectPoint(myDetail.point(4), 0); // the grid's middle point
    chooseKind(DM_SELECT_POINTS); // delivers what the pick announced
    const int serial = myDetail.cacheSerial();
    myHeard.count = 0;
    chooseKind(DM_SELECT_PRIMS);
    EXPECT_EQ(myDetail.cacheSerial(), serial + 1);
    ASSERT_EQ(mySel->getKind(), DM_SELECT_PRIMS);
    EXPECT_STREQ(mySel->current()->pointClosureName(),
                 "selectedPrims_pointclosure_");
    EXPECT_STREQ(groupOf(mySel->current())->getName(), "_dm_sprim_");
    EXPECT_EQ(myHeard.count, 1);
    EXPECT_FALSE(selMembers(myDetail, groupOf(mySel->current()), true).empty());
    EXPECT_TRUE(mySel->isPrimKind());

    // Choosing the kind shown changes nothing.
    GU_Selection *same = mySel->current();
    chooseKind(DM_SELECT_PRIMS);
    EXPECT_EQ(mySel->current(), same);
    EXPECT_EQ(myHeard.count, 1);
    EXPECT_EQ(mySel->makePrimKind(), 0);
}

// A pointer event picks how an element is selected: none, or data 6,
// selects; a press (3) selects nothing; a release (1) selects; a drag (2)
// toggles.
TEST_F(DM_SelectionTest, EventDataChoosesHowAnElementIsSelected)
{
    EXPECT_EQ(mySel->selectWithEvent(myDetail.point(0), nullptr), -1);
    mySel->setDetail(&myDetail);
    struct Step {
        int data; // -1: no event
        bool selectedAfter;
    };
    const Step steps[] = {{3, false}, {-1, true}, {2, false}, {2, true},
                          {1, true},  {6, true},  {3, true}};
    GEO_Point *pt = myDetail.point(4);
    for (const Step &st : steps) {
        SCOPED_TRACE(testing::Message() << "data " << st.data);
        UI_Event ev(&myKind, nullptr, nullptr, st.data);
        mySel->selectWithEvent(pt, st.data < 0 ? nullptr : &ev);
        EXPECT_EQ(selMembers(myDetail, groupOf(mySel->current()), false) ==
                      std::vector<int>{4},
                  st.selectedAfter);
    }
}

// The primitive kinds narrow the selection by type; other kinds answer 0.
// Kind 6 has no selection class: converting to it leaves no current
// selection, and every operation then does nothing and answers -1 (the
// kind tests 0) until a detail is handed over again.
TEST_F(DM_SelectionTest, KindWithoutAClassLeavesNoSelection)
{
    mySel->setDetail(&myDetail);
    mySel->selectPoint(myDetail.point(1), 0);
    chooseKind(6);
    EXPECT_EQ(mySel->current(), nullptr);
    EXPECT_EQ(myDetail.selection(), nullptr);
    EXPECT_EQ(mySel->clearSelection(), -1);
    EXPECT_EQ(mySel->selectPoints(myDetail.point(0)), -1);
    EXPECT_EQ(mySel->selectPrimitives(myDetail.primitive(0)), -1);
    EXPECT_EQ(mySel->isPointKind(), 0);
    EXPECT_EQ(mySel->isPrimKind(), 0);
    EXPECT_EQ(mySel->makePrimKind(), 0);
    mySel->swap();
    EXPECT_EQ(mySel->other(), nullptr);
    // Choosing a kind with a class makes nothing from no selection.
    chooseKind(DM_SELECT_POINTS);
    EXPECT_EQ(mySel->current(), nullptr);
    // The detail without a selection gets one of the menu's kind.
    EXPECT_EQ(mySel->setDetail(&myDetail), 1);
    ASSERT_NE(mySel->current(), nullptr);
    EXPECT_EQ(mySel->getKind(), DM_SELECT_POINTS);
}

TEST_F(DM_SelectionTest, PrimOperationNarrowsPrimitiveKindsByType)
{
    mySel->setDetail(&myDetail);
    mySel->selectPoint(myDetail.point(4), 0);
    EXPECT_EQ(mySel->primOperation(GEOPRIMPOLY, 0), 0);
    chooseKind(DM_SELECT_PRIMS);
    ASSERT_FALSE(selMembers(myDetail, groupOf(mySel->current()), true).empty());
    // Keeping only Bezier curves drops every selected polygon.
    EXPECT_EQ(mySel->primOperation(GEOPRIMBEZCURVE, 1), 1);
    EXPECT_TRUE(selMembers(myDetail, groupOf(mySel->current()), true).empty());
    EXPECT_EQ(mySel->primOperation(GEOPRIMBEZCURVE, 1), 0);
}

TEST_F(DM_SelectionTest, SwapKeepsTheOldSelectionAndBringsItBack)
{
    mySel->setDetail(&myDetail);
    mySel->selectPoint(myDetail.point(0), 0);
    GU_Selection *first = mySel->current();
    mySel->swap();
    EXPECT_EQ(mySel->other(), first);
    EXPECT_STREQ(groupOf(first)->getName(), "_dm_spoint__swap0_");
    ASSERT_NE(mySel->current(), nullptr);
    EXPECT_EQ(mySel->getKind(), DM_SELECT_POINTS);
    EXPECT_TRUE(selMembers(myDetail, groupOf(mySel->current()), false).empty());
    EXPECT_EQ(mySel->getSwapParity(), 1);
    GU_Selection *second = mySel->current();
    mySel->swap();
    EXPECT_EQ(mySel->current(), first);
    EXPECT_EQ(mySel->other(), second);
    EXPECT_EQ(myDetail.selection(), first);
    EXPECT_EQ(selMembers(myDetail, groupOf(first), false), std::vector<int>{0});
    EXPECT_EQ(mySel->getSwapParity(), 0);
}

// Swapping selections of different kinds: the outgoing one takes "_swap1_"
// while the swap index is 0 and "_swap0_" while it is 1, the index flips,
// and the kind menu follows the selection that comes back.
TEST_F(DM_SelectionTest, SwapAcrossKindsRenamesByTheSwapIndex)
{
    mySel->setDetail(&myDetail);
    mySel->selectPoint(myDetail.point(0), 0);
    GU_Selection *points = mySel->current();
    mySel->swap();
    ASSERT_EQ(mySel->getSwapIndex(), 0);
    chooseKind(DM_SELECT_PRIMS);
    GU_Selection *prims = mySel->current();
    ASSERT_EQ(mySel->getKind(), DM_SELECT_PRIMS);
    ASSERT_STREQ(groupOf(prims)->getName(), "_dm_sprim_");
    const struct {
        GU_Selection *in, *out;
        const char *outGroup;
        int index, parity, kind;
    } steps[] = {
        {points, prims, "_dm_sprim__swap1_", 1, 0, DM_SELECT_POINTS},
        {prims, points, "_dm_spoint__swap0__swap0_", 0, 1, DM_SELECT_PRIMS},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.outGroup);
        myHeard.count = 0;
        mySel->swap();
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
        EXPECT_EQ(mySel->current(), s.in);
        EXPECT_EQ(myDetail.selection(), s.in);
        EXPECT_EQ(mySel->other(), s.out);
        EXPECT_STREQ(groupOf(s.out)->getName(), s.outGroup);
        EXPECT_EQ(mySel->getSwapIndex(), s.index);
        EXPECT_EQ(mySel->getSwapParity(), s.parity);
        EXPECT_EQ(myKind.getInt(), s.kind);
        EXPECT_EQ(myHeard.count, 1);
    }
    // The point selection came back twice with its member.
    mySel->swap();
    EXPECT_EQ(selMembers(myDetail, groupOf(mySel->current()), false), std::vector<int>{0});
}

TEST_F(DM_SelectionTest, LoadsTextAndLittleEndianBinary)
{
    struct Case {
        const char *name;
        bool binary;
        std::string bytes;
        int result;
        std::vector<int> points; // members of the loaded point group
    };
    const std::string textGroup =
        selstream::group(false, "_dm_spoint__temp_", 9, {1, 5});
    const std::string binGroup =
        selstream::group(true, "_dm_spoint__temp_", 9, {2, 7});
    const Case cases[] = {
        {"text", false, "0 0\n" + textGroup, 0, {1, 5}},
        {"binary", true, le({0, 0}) + binGroup, 0, {2, 7}},
        {"cut in the header", true, std::string("\0\0", 2), -1, {}},
        {"kind without a class", false, "6 0\n" + textGroup, -1, {}},
        {"cut in the members", false, "0 0\n" + textGroup.substr(0, 30), -1,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mySel->clearAll();
        mySel->setDetail(&myDetail);
        chooseKind(DM_SELECT_PRIMS);
        GU_Selection *before = mySel->current();
        std::istringstream in(c.bytes);
        EXPECT_EQ(mySel->load(in, c.binary ? 1 : 0), c.result);
        if (c.result == 0) {
            EXPECT_EQ(mySel->getKind(), DM_SELECT_POINTS);
            EXPECT_EQ(myKind.getInt(), DM_SELECT_POINTS);
            EXPECT_EQ(selMembers(myDetail, groupOf(mySel->current()), false),
                      c.points);
        } else {
            EXPECT_EQ(mySel->current(), before);
        }
    }
}

// A stream whose second selection names the first one's groups as its
// closures does not give them to it: freeing the second would free the
// first's groups.
TEST_F(DM_SelectionTest, OtherSelectionNeverTakesTheCurrentGroups)
{
    mySel->setDetail(&myDetail);
    // Both records name the closures "sel_pointclosure_" and
    // "sel_primclosure_": the first selection's, once it is read.
    const std::string first = selstream::group(false, "_dm_spoint_", 9, {1});
    const std::string second = selstream::group(false, "other", 9, {1});
    std::istringstream in("0 1 0 0\n" + first + second);
    mySel->load(in, 0);
    ASSERT_NE(mySel->current(), nullptr);
    ASSERT_NE(mySel->other(), nullptr);
    EXPECT_STREQ(mySel->current()->pointClosureName(), "sel_pointclosure_");
    EXPECT_STRNE(mySel->other()->pointClosureName(), "sel_pointclosure_");
    EXPECT_STRNE(mySel->other()->primClosureName(), "sel_primclosure_");
    EXPECT_NE(groupOf(mySel->other()), groupOf(mySel->current()));
    mySel->dropOther();
    EXPECT_EQ(selMembers(myDetail, groupOf(mySel->current()), false),
              std::vector<int>{1});
    EXPECT_NE(myDetail.pointGroups().find("sel_pointclosure_"), nullptr);
    mySel->clearAll();
}

// With its flag set a stream carries the swap index and parity and, after
// the current selection, the other one of the same kind; a swap then brings
// the other one back.
TEST_F(DM_SelectionTest, LoadsTheOtherSelectionAndTheSwapState)
{
    mySel->setDetail(&myDetail);
    chooseKind(DM_SELECT_PRIMS);
    const std::string current = selstream::group(false, "_dm_spoint_", 9, {1, 5});
    const std::string other =
        selstream::header(false, "o_pointclosure_", "o_primclosure_") +
        "_dm_spoint__swap0_ unordered\n9 001000000\n";
    std::istringstream in("0 1 1 1\n" + current + other);
    myHeard.count = 0;
    ASSERT_EQ(mySel->load(in, 0), 0);
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    EXPECT_GE(myHeard.count, 1);
    ASSERT_NE(mySel->current(), nullptr);
    ASSERT_NE(mySel->other(), nullptr);
    EXPECT_EQ(mySel->getKind(), DM_SELECT_POINTS);
    EXPECT_EQ(myKind.getInt(), DM_SELECT_POINTS);
    EXPECT_EQ(mySel->other()->getType(), DM_SELECT_POINTS);
    EXPECT_EQ(mySel->getSwapIndex(), 1);
    EXPECT_EQ(mySel->getSwapParity(), 1);
    EXPECT_EQ(selMembers(myDetail, groupOf(mySel->current()), false), (std::vector<int>{1, 5}));
    EXPECT_EQ(selMembers(myDetail, groupOf(mySel->other()), false), std::vector<int>{2});
    mySel->swap();
    EXPECT_EQ(selMembers(myDetail, groupOf(mySel->current()), false), std::vector<int>{2});
    EXPECT_EQ(selMembers(myDetail, groupOf(mySel->other()), false), (std::vector<int>{1, 5}));
    EXPECT_EQ(mySel->getSwapParity(), 0);
}

TEST_F(DM_SelectionTest, FailedStreamKeepsBothSelections)
{
    mySel->setDetail(&myDetail);
    mySel->swap();
    GU_Selection *cur = mySel->current(), *other = mySel->other();
    std::istringstream in("0 0\n");
    in.setstate(std::ios::failbit);
    EXPECT_EQ(mySel->load(in, 0), -1);
    EXPECT_EQ(mySel->current(), cur);
    EXPECT_EQ(mySel->other(), other);
}

} // namespace
