// Deferred freeing: nothing handed over while a scope is open is freed
// before the outermost scope closes, everything is freed then in the order
// handed over, and objects whose destructors hand over more are freed in
// the same drain.
#include "util/UT_InUse.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> theFreed;

struct Tracked {
    explicit Tracked(std::string n, Tracked *child = nullptr)
        : name(std::move(n)), child(child)
    {
    }
    ~Tracked()
    {
        theFreed.push_back(name);
        if (child) {
            // A destructor that opens a scope of its own and hands over more.
            UT_InUseScope inner;
            UTdeleteLater(child);
        }
    }
    std::string name;
    Tracked *child;
};

} // namespace

TEST(UT_InUseTest, FreedWhenTheOutermostScopeCloses)
{
    theFreed.clear();
    UTdeleteLater(new Tracked("now"));
    EXPECT_EQ(theFreed, std::vector<std::string>{"now"});
    EXPECT_FALSE(UTisInUse());
    theFreed.clear();
    {
        UT_InUseScope outer;
        EXPECT_TRUE(UTisInUse());
        UTdeleteLater(new Tracked("a", new Tracked("child")));
        {
            UT_InUseScope inner;
            UTdeleteLater(new Tracked("b"));
        }
        EXPECT_TRUE(theFreed.empty());
        EXPECT_EQ(UTgetPendingFrees(), 2u);
    }
    EXPECT_EQ(theFreed, (std::vector<std::string>{"a", "b", "child"}));
    EXPECT_EQ(UTgetPendingFrees(), 0u);
    EXPECT_FALSE(UTisInUse());
}
