#include "input/UT_DragTypes.h"
#include "input/UT_DropTarget.h"

#include <gtest/gtest.h>

#include <string.h>

TEST(UT_DragTypesTest, PredicatesMatchOnlyTheirExactName)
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
