/*
 * Checks that canDropType passes the question on to canDrop with null data and turns the answer
 * into 0 or 1, and that the drag notifications leave canDrop alone.
 */
#include "input/UT_DragTypes.h"
#include "input/UT_DropTarget.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string.h>

namespace {

class TestTarget : public UT_DropTarget
{
public:
    explicit TestTarget(int answer) : myAnswer(answer) {}

    int canDrop(const char *type, void *data) override
    {
        myLastType = type;
        myLastData = data;
        ++myCalls;
        return myAnswer;
    }

    int myAnswer;
    const char *myLastType = nullptr;
    // Starts non-null, so that finding null after the call proves canDropType passed it.
    void *myLastData = reinterpret_cast<void *>(1);
    int myCalls = 0;

    int word0() const { return myWord0; }
    int word1() const { return myWord1; }
    static constexpr std::size_t wordSize = sizeof(myWord0);
};

} // namespace

TEST(UT_DropTargetTest, CanDropTypeAsksCanDropWithoutData)
{
    // Any nonzero answer counts as yes, so 2 and -1 both come back as 1.
    struct Case
    {
        int answer;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}};
    for (const Case &c : cases)
    {
        // A new target for each case lets the call count be checked against 1.
        TestTarget t(c.answer);
        EXPECT_EQ(c.expected, t.canDropType("op_path")) << c.answer;
        EXPECT_EQ(1, t.myCalls);
        EXPECT_STREQ("op_path", t.myLastType);
        EXPECT_EQ(nullptr, t.myLastData);
    }

    // The notifications do nothing by default and are safe to call through
    // the base.
    TestTarget t(1);
    UT_DropTarget *base = &t;
    base->dragEnter();
    base->dragOver(1);
    base->dragEnd();
    EXPECT_EQ(0, t.myCalls);
}

TEST(UT_DropTargetTest, TwoThirtyTwoBitWordsStartAtZero)
{
    TestTarget t(0);
    EXPECT_EQ(0, t.word0());
    EXPECT_EQ(0, t.word1());
    EXPECT_EQ(4u, TestTarget::wordSize);
}
