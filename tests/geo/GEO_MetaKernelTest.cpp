/*
 * Checks the meta kernels, functions that fall from 1 to 0 as their argument runs from 0 to 1, and
 * the list that holds them. The tests work through the list from GEO_MetaKernelList::getList(),
 * fetch a kernel by name or index and call its value, slope and range functions. Two compare
 * single points and whole intervals; the other two cover name lookup, adding and removing, and
 * reading kernel files. Later checks count on exactly four entries, so a test that adds a kernel
 * has to remove it again.
 */
#include "geo/GEO_MetaPrim.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GEO_MetaKernelTest, ValuesAndSlopesMatchTheFormulas)
{
    GEO_MetaKernelList *list = GEO_MetaKernelList::getList();
    // The blinn entries follow (exp(-9r) - exp(-9)) / (1 - exp(-9)), which is shifted and scaled
    // to give exactly 1 at r = 0 and 0 at r = 1. At r = 0.5 that is about 0.010987.
    const double blinnHalf = (std::exp(-4.5) - std::exp(-9.0)) / (1 - std::exp(-9.0));
    struct Case {
        const char *kernel;
        float r;
        double value;
        // Derivative with respect to r itself. For eased, (1 - r)^2 at 0.25 gives 0.5625 and -2 *
        // 0.75 = -1.5.
        double slope;
        // Allowed error of the value; the slope gets ten times as much. A tolerance of 0 demands
        // exact equality for both.
        double tol;
    } cases[] = {
        {"wyvill", 0.0f, 1.0, -22.0 / 9, 1e-6},
        {"wyvill", 0.5f, 7.0 / 36, 34.0 / 18 - 1.0 / 3 - 22.0 / 9, 1e-6},
        {"wyvill", 1.0f, 0.0, 0.0, 1e-6},
        {"wyvill", 1.0001f, 0.0, 0.0, 0.0},
        {"wyvill", -1.0f, 1.0, 0.0, 0.0},
        {"eased", 0.25f, 0.5625, -1.5, 1e-7},
        {"eased", 2.0f, 0.0, 0.0, 0.0},
        {"blinn", 0.5f, blinnHalf, -9 * std::exp(-4.5) / (1 - std::exp(-9.0)), 1e-5},
        {"blinn", 0.0f, 1.0, -9 / (1 - std::exp(-9.0)), 1e-4},
        // Between table entries the two neighbours are blended (x = r * 4096
        // in single precision); worked in Python from the entries' formulas.
        {"blinn", 0.3f, 0.0670904013, -0.604924437, 1e-6},
        {"blinn", 0.7777f, 0.000789208588, -0.00821370262, 1e-6},
        {"links", 1.0f / 9, 2.0 / 3, -3.0, 1e-6},
        {"links", 0.05f, 0.85, -3.0, 1e-6},
        {"links", 0.25f, 0.375, -1.5, 1e-6},
        {"links", 1.0f, 0.0, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kernel) + " at " + std::to_string(c.r));
        const GEO_MetaKernel *k = list->findKernel(c.kernel);
        // An unknown name yields a fallback kernel instead of null, so the name is confirmed
        // before any numbers are compared.
        ASSERT_STREQ(k->name, c.kernel);
        EXPECT_NEAR(k->value(c.r), c.value, c.tol);
        EXPECT_NEAR(k->slope(c.r), c.slope, c.tol * 10);
    }
    // The two pieces of "links" meet at 1/9.
    const GEO_MetaKernel *links = list->findKernel("links");
    // Both pieces fall at slope -3 here, so points 2e-6 apart differ by about 6e-6, which is
    // within the tolerance.
    EXPECT_NEAR(links->value(1.0f / 9 - 1e-6f), links->value(1.0f / 9 + 1e-6f), 1e-5);
}

TEST(GEO_MetaKernelTest, RangesBoundTheKernelOverTheInterval)
{
    GEO_MetaKernelList *list = GEO_MetaKernelList::getList();
    for (int i = 0; i < 4; i++) {
        const GEO_MetaKernel *k = list->getKernel(i);
        SCOPED_TRACE(k->name);
        // Left of 0 a kernel stays at 1 and from 1 onward at 0, so both ends of these ranges
        // coincide.
        UT_Vector2 below = k->valueRange(UT_Vector2(-1, 0));
        EXPECT_EQ(below.x(), 1);
        EXPECT_EQ(below.y(), 1);
        UT_Vector2 beyond = k->valueRange(UT_Vector2(1, 2));
        EXPECT_EQ(beyond.x(), 0);
        EXPECT_EQ(beyond.y(), 0);
        // Sampled values and slopes inside an interval lie within its range.
        for (auto iv : {UT_Vector2(0.1f, 0.3f), UT_Vector2(-0.5f, 0.6f), UT_Vector2(0.7f, 1.5f)}) {
            UT_Vector2 v = k->valueRange(iv), s = k->slopeRange(iv);
            for (int n = 0; n <= 50; n++) {
                float r = iv.x() + (iv.y() - iv.x()) * float(n) / 50;
                EXPECT_GE(k->value(r), v.x() - 1e-6f);
                EXPECT_LE(k->value(r), v.y() + 1e-6f);
                // Slopes are compared only strictly inside the support: wyvill's jumps from 0 at
                // negative r to -22/9 at r = 0.
                if (r > 0 && r < 1) {
                    EXPECT_GE(k->slope(r), s.x() - 1e-4f);
                    EXPECT_LE(k->slope(r), s.y() + 1e-4f);
                }
            }
        }
    }
}

TEST(GEO_MetaKernelTest, ListLooksUpByFirstLetterAndKeepsBuiltIns)
{
    GEO_MetaKernelList *list = GEO_MetaKernelList::getList();
    struct Case {
        const char *name;
        const char *found;
    } cases[] = {{"links", "links"}, {"Links", "wyvill"}, {"", "wyvill"}, {"edge", "eased"},
                 {"bob", "blinn"},   {"wombat", "wyvill"}, {nullptr, "wyvill"}};
    // Matching is case-sensitive, and a name without a match, empty or null gives wyvill.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_STREQ(list->findKernel(c.name)->name, c.found);
    }
    // Indices out of range clamp to the first or last entry.
    EXPECT_STREQ(list->getKernel(-3)->name, "wyvill");
    EXPECT_STREQ(list->getKernel(99)->name, "links");
    // Removing a built-in changes nothing and returns 3, here and again below with five entries.
    EXPECT_EQ(list->removeKernel("wyvill"), 3);
    EXPECT_EQ(list->entries(), 4);

    // Borrows the functions of entry 0, so only its names are new. Static storage keeps the
    // address valid after the test returns.
    static const GEO_MetaKernel extra = {"zed", "Zed", list->getKernel(0)->value,
                                         list->getKernel(0)->valueRange, list->getKernel(0)->slope,
                                         list->getKernel(0)->slopeRange};
    EXPECT_EQ(list->addKernel(&extra), 4);
    EXPECT_STREQ(list->findKernel("z")->name, "zed");
    EXPECT_EQ(list->removeKernel("wyvill"), 3);
    EXPECT_EQ(list->removeKernel(&extra), 4);
    EXPECT_EQ(list->entries(), 4);
}

TEST(GEO_MetaKernelTest, KernelFilesAddNothingAndAlwaysEnd)
{
    // Comments, plug-in lines, includes of missing files and of a device
    // that never ends, files including each other, over-long lines and lines of too many words: the list
    // keeps its four kernels and reading ends.
    kvtest::ScratchDir dir;
    std::string a = dir.file("a"), b = dir.file("b");
    std::string many;
    for (int i = 0; i < 70; i++)
        many += "w ";
    ASSERT_TRUE(kvtest::writeFile(a, "# only a comment\n"
                                     "myKernel.so   # a plug-in\n"
                                     "include '" + dir.file("missing") + "'\n"
                                     "include /dev/zero\n"
                                     "include '" + b + "' extra words\n" +
                                     std::string(2000, 'x') + "\n" + many + "\n"
                                     "two words\n"));
    // Both files must exist before loading starts; otherwise the include of b would be just
    // another missing file and the cycle would go untested.
    ASSERT_TRUE(kvtest::writeFile(b, "include '" + a + "'\ninclude\n"));
    GEO_MetaKernelList *list = GEO_MetaKernelList::getList();
    list->loadFile(a.c_str());
    list->loadFile(dir.file("missing").c_str());
    list->loadFile(nullptr);
    EXPECT_EQ(list->entries(), 4);
}
