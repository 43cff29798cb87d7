#include "si/SI_FileList.h"
#include "util/UT_ExtensionList.h"

#include "ui/UI_Look.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(SI_FileListTest, CollapsesNumberedRuns)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    std::vector<std::string> img;
    for (int i = 1; i <= 10; i++)
    {
        char b[32];
        snprintf(b, sizeof(b), "img%04d.tif", i);
        img.push_back(b);
    }
    img.push_back("notes.txt");
    const Case cases[] = {
        {"padded run", img, {"img$F4.tif (1-10)", "notes.txt"}},
        {"step 2", {"shot_1.pic", "shot_3.pic", "shot_5.pic"}, {"shot_$F.pic (1-5 by 2)"}},
        {"no extension", {"frame1", "frame2", "frame3"}, {"frame$F (1-3)"}},
        {"suffix starts with a letter", {"a7b.tif", "a8b.tif"}, {"a${F}b.tif (7-8)"}},
        {"one numbered file stays", {"img0001.tif"}, {"img0001.tif"}},
        // Runs of different widths join with a plain variable.
        {"padded and plain", {"img001.tif", "img2.tif"}, {"img$F.tif (1-2)"}},
        // The step is the smallest distance from the first number.
        {"uneven steps", {"x1.tif", "x3.tif", "x4.tif"}, {"x$F.tif (1-4 by 2)"}},
        // A padded run that reaches its full width is one sequence.
        {"padding filled", {"img0999.tif", "img1000.tif"}, {"img$F4.tif (999-1000)"}},
        {"prefixes differ", {"a1.tif", "b2.tif"}, {"a1.tif", "b2.tif"}},
        {"listing order does not matter", {"f3", "f1", "f2"}, {"f$F (1-3)"}},
        {"plain widths grow", {"p9.pic", "p10.pic", "p11.pic"}, {"p$F.pic (9-11)"}},
        {"names without digits stay", {"readme", "x.tif"}, {"readme", "x.tif"}},
        // Past nine digits the number would overflow the frame's int.
        {"too long a number stays", {"n12345678901.tif", "n12345678902.tif"},
         {"n12345678901.tif", "n12345678902.tif"}},
        {"odd names", {"we(ird$1.tif", "we(ird$2.tif"}, {"we(ird$$F.tif (1-2)"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names = c.in;
        SIcollapseSequences(names);
        EXPECT_EQ(sorted(names), sorted(c.out));
    }
}

// A mixed listing against tests/si/sequence_collapse_ref.py, which made
// the expected list from the same names in the same order. k01 and k1
// share one number, so no member lies at a distance of 1 or more and the
// step keeps its start of 2147483647: the entry shows one frame, "(1-1)",
// rather than the meaningless "(1-1 by 2147483647)".
TEST(SI_FileListTest, CollapsesAMixedListingAsTheReference)
{
    std::vector<std::string> names = {
        "b.txt",     "img0999.tif", "img1000.tif", "img0998.tif", "x1.tif",
        "x3.tif",    "x4.tif",      "s10.pic",     "s08.pic",     "s09.pic",
        "f3",        "f1",          "f2",          "a1b2c.tif",   "a1b3c.tif",
        "v1.2.tif",  "v1.3.tif",    "k01.tif",     "k1.tif",      "q7.tif",
        "q12.tif",   "q9.tif",      "n12345678901.tif", "n12345678902.tif",
        "lone5.tif"};
    SIcollapseSequences(names);
    const std::vector<std::string> expected = {
        "b.txt",           "img$F4.tif (998-1000)", "x$F.tif (1-4 by 2)",
        "s$F2.pic (8-10)", "f$F (1-3)",             "a1b${F}c.tif (2-3)",
        "v1.$F.tif (2-3)", "k$F.tif (1-1)",         "q$F.tif (7-12 by 2)",
        "n12345678901.tif", "n12345678902.tif",     "lone5.tif"};
    EXPECT_EQ(names, expected);
}

TEST(SI_FileListTest, CollapsedEntryStandsWhereItsFirstNameStood)
{
    std::vector<std::string> names = {"b.txt", "img2.pic", "c.txt", "img1.pic"};
    SIcollapseSequences(names);
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "img$F.pic (1-2)", "c.txt"}));
}

TEST(SI_FileListTest, KindMaskLetsOnlyChosenKindsIn)
{
    struct Case
    {
        const char *name;
        int mask;
        int passes;
    };
    const Case cases[] = {
        {"b.TIF", SI_KIND_IMAGES, 1},
        {"b.txt", SI_KIND_IMAGES, 0},
        {"a.tar.tif", SI_KIND_IMAGES, 1},
        {"tif", SI_KIND_IMAGES, 0},
        {"dir.tif/x", SI_KIND_IMAGES, 0},
        {"m.bgeo", SI_KIND_GEOMETRY, 1},
        {"m.bgeo", SI_KIND_IMAGES | SI_KIND_RAMPS, 0},
        {"r.BRAMP", SI_KIND_RAMPS, 1},
        {"c.ocapt", SI_KIND_CAPTURE, 1},
        // The kinds are the process-wide extension lists; the clip kind
        // also takes hmv, which the clip list does not hold.
        {"s.bclip", SI_KIND_CLIPS, 1},
        {"s.CHAN", SI_KIND_CLIPS, 1},
        {"s.hmv", SI_KIND_CLIPS, 1},
        {"s.HMV", SI_KIND_IMAGES, 0},
        {"dir/take.v1.HMV", SI_KIND_CLIPS, 1},
        {"take.hmv.bak", SI_KIND_CLIPS, 0},
        {"anything", 0, 1},
        // The collapse bits are no kinds.
        {"anything", SI_KIND_COLLAPSE | SI_KIND_COLLAPSE_STRIP, 1},
        {"x.txt", SI_KIND_COLLAPSE | SI_KIND_IMAGES, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask));
        EXPECT_EQ(SIfilterByKind(c.name, c.mask), c.passes);
    }
    // An extension added to a process-wide list reaches the filter.
    EXPECT_EQ(SIfilterByKind("a.kvtestimage", SI_KIND_IMAGES), 0);
    UTgetImageExtensions()->add(".kvtestimage");
    EXPECT_EQ(SIfilterByKind("a.KVTESTIMAGE", SI_KIND_IMAGES), 1);
    EXPECT_EQ(SIfilterByKind("a.kvtestimage", SI_KIND_GEOMETRY), 0);
}

TEST(SI_FileListTest, ListsSortInTheNaturalOrderAndAreSearchedInIt)
{
    // The order of tests/util/natural_order_ref.py for these names: ".."
    // and "img.tif" first at their "." differences, digit runs by value,
    // "img010" and "img10" equal and kept in byte order.
    std::vector<std::string> names = {"img10", "img9",  "img010", "a2b10", "a2b9",
                                      "x",     "x1",    "x01",    "frame100",
                                      "frame20", "A1",  "a1",     "b_2",   "b-2",
                                      "file~1", "file1", "img.tif", ".."};
    const std::vector<std::string> expected = {
        "..",      "A1",       "a1",      "a2b9", "a2b10",  "b-2",
        "b_2",     "file1",    "file~1",  "frame20", "frame100", "img.tif",
        "img9",    "img010",   "img10",   "x",    "x01",    "x1"};
    SIsortNatural(names);
    EXPECT_EQ(names, expected);
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(SIfindSorted(names, expected[i].c_str()), int(i)) << expected[i];
    EXPECT_EQ(SIfindSorted(names, "img11"), -1);
    EXPECT_EQ(SIfindSorted(names, nullptr), -1);
}

TEST(SI_FileListTest, PickWritesTheNameAndCutsTheRangeOnlyWhenAsked)
{
    UI_Value bound("");
    SI_FileListModel model(&bound, nullptr, nullptr, "Files", nullptr, 0);
    EXPECT_EQ(model.getRowCount(), 0);
    EXPECT_EQ(model.getCellLook(0, 0), nullptr);

    std::vector<std::string> names = {"img$F4.tif (1-10)", "plain (x).tif", "n\"q(uote$"};
    model.setNames(&names);
    struct Case
    {
        int row;
        int strip;
        const char *expected;
    };
    const Case cases[] = {
        {0, 0, "img$F4.tif (1-10)"},
        {0, 1, "img$F4.tif"},
        {2, 1, "n\"q(uote$"},
        {1, 1, "plain"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.row);
        model.setStripRange(c.strip);
        model.hover(0, c.row);
        EXPECT_EQ(model.isCellOn(0, c.row), 1);
        // A pick answers -1 whatever it wrote.
        EXPECT_EQ(model.choose(0, nullptr), -1);
        EXPECT_STREQ(bound.getString(), c.expected);
    }
    // The pointer left the rows: a release picks nothing.
    bound.setValue("kept");
    model.hover(0, -1);
    EXPECT_EQ(model.choose(0, nullptr), -1);
    EXPECT_STREQ(bound.getString(), "kept");
}

// The row look comes from the callback (handed the row, its name and the
// last column width) whenever it answers one, else the model's own; rows
// past the end have none. A column width that is not positive answers 1.5.
UI_Look *theCallbackLook = nullptr;
std::string theCallbackSeen;

UI_Look *lookForOddRows(int row, const char *name, float width)
{
    theCallbackSeen += std::to_string(row) + ":" + (name ? name : "(null)") + ":" +
                       std::to_string(int(width * 10)) + ";";
    return row % 2 ? theCallbackLook : nullptr;
}

TEST(SI_FileListTest, RowLooksAndColumnWidth)
{
    UI_Look rowLook, titleLook, oddLook;
    theCallbackLook = &oddLook;
    UI_Value bound("");
    SI_FileListModel model(&bound, &rowLook, &titleLook, "Files", nullptr, 0);
    std::vector<std::string> names = {"a", "b", "c"};
    model.setNames(&names);
    EXPECT_EQ(model.getHeaderLook(0), &titleLook);
    EXPECT_EQ(model.getColumnCount(100.0f), 1);

    struct Width
    {
        float given, answer;
    };
    for (const Width &w : {Width{2.5f, 2.5f}, Width{0.0f, 1.5f}, Width{-3.0f, 1.5f}})
    {
        SCOPED_TRACE(w.given);
        EXPECT_FLOAT_EQ(model.getColumnWidth(0, w.given), w.answer);
    }
    model.getColumnWidth(0, 4.0f);

    // Without a callback every row has the row look.
    EXPECT_EQ(model.getCellLook(0, 1), &rowLook);
    model.setRowLookCallback(lookForOddRows);
    theCallbackSeen.clear();
    struct Row
    {
        int row;
        UI_Look *look;
    };
    for (const Row &r : {Row{0, &rowLook}, Row{1, &oddLook}, Row{2, &rowLook},
                         Row{3, nullptr}, Row{-1, nullptr}})
    {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(model.getCellLook(0, r.row), r.look);
    }
    // The callback saw each row there is, with its name and width 4.
    EXPECT_EQ(theCallbackSeen, "0:a:40;1:b:40;2:c:40;");

    model.setEnabled(0);
    EXPECT_EQ(model.isCellEnabled(0, 0), 0);
    model.setEnabled(1);
    EXPECT_EQ(model.isCellEnabled(0, 2), 1);
}

} // namespace
