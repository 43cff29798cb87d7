/*
 * Checks that each drag type predicate accepts its own name and no other, comparing the text and
 * not the pointer, and that UTsameString treats null as equal to nothing. A recording subclass of
 * UT_DropTarget shows that canDropType asks the virtual canDrop, and the help browser is checked
 * to be one shared object.
 */
#include "UT_DragTypes.h"
#include "UT_DropTarget.h"

#include <gtest/gtest.h>

#include <string.h>

TEST(UT_DragTypes, PredicatesMatchOnlyTheirExactName)
{
    typedef int (*Predicate)(const char *);
    struct Case
    {
        Predicate fn;
        const char *name;
    } cases[] = {
        {UTisTextType, "text"},
        {UTisChanPathType, "chan_path"},
        {UTisOpPathType, "op_path"},
        {UTisParmPathType, "parm_path"},
        {UTisShopPaletteType, "shop_palette"},
        {UTisTrackPathType, "track_path"},
        {UTisPersistentHandlePathType, "persistent_handle_path"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(1, c.fn(c.name)) << c.name;
        // A copy in another buffer: the text counts, not the pointer.
        char copy[64];
        strcpy(copy, c.name);
        EXPECT_EQ(1, c.fn(copy)) << c.name;
        EXPECT_EQ(0, c.fn(nullptr)) << c.name;
        EXPECT_EQ(0, c.fn("")) << c.name;
        // Capitalised, with a trailing blank, or a prefix of the name.
        copy[0] = (char)(copy[0] - 'a' + 'A');
        EXPECT_EQ(0, c.fn(copy)) << c.name;
        std::string longer = std::string(c.name) + " ";
        EXPECT_EQ(0, c.fn(longer.c_str())) << c.name;
        std::string shorter(c.name, strlen(c.name) - 1);
        EXPECT_EQ(0, c.fn(shorter.c_str())) << c.name;
        // No predicate accepts another predicate's name.
        for (const Case &other : cases)
        {
            if (other.fn != c.fn)
            {
                EXPECT_EQ(0, other.fn(c.name)) << c.name;
            }
        }
    }
}

TEST(UT_DragTypes, SameStringNeedsTwoEqualTexts)
{
    EXPECT_EQ(1, UTsameString("abc", "abc"));
    EXPECT_EQ(1, UTsameString("", ""));
    EXPECT_EQ(0, UTsameString("abc", "abd"));
    EXPECT_EQ(0, UTsameString(nullptr, "abc"));
    EXPECT_EQ(0, UTsameString("abc", nullptr));
    // Two nulls are the same pointer and still give 0, so this is no test for both being unset.
    EXPECT_EQ(0, UTsameString(nullptr, nullptr));
}

namespace {

// Gives a fixed answer and records what it was asked. It keeps the type pointer without copying
// the text, so the text has to outlive the checks.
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
    // Starts as a non-null value, so finding null later proves that canDrop was called with null.
    void *myLastData = reinterpret_cast<void *>(1);
    int myCalls = 0;
};

} // namespace

TEST(UT_DropTarget, CanDropTypeAsksCanDropWithoutData)
{
    struct Case
    {
        int answer;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}};
    // Answers of 2 and -1 both come back as 1, so canDropType reduces any non-zero answer to 1.
    for (const Case &c : cases)
    {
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
    // None of the notifications led to a canDrop call.
    EXPECT_EQ(0, t.myCalls);
}

TEST(UT_DragTypes, HelpBrowserIsOneObject)
{
    UT_HelpBrowser *a = UTgetHelpBrowser();
    // Checked first, because two null results would also compare equal.
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, UTgetHelpBrowser());
}
