// A project file that chains the time operators (sequence, shift, trim,
// time filter, time warp) over a colour generator, with two nodes of
// hostile parameters (frames at the ends of the numbers, an unknown loop
// mode), loads as the real types and cooks, whole and in bands. The same
// file seeds the COP project fuzzer.
#include "tests/cop/CopTimeFixture.h"

#include <fstream>

#include "cop/COP_Sequence.h"
#include "cop/COP_Shift.h"
#include "cop/COP_Stretch.h"
#include "cop/COP_Tima.h"
#include "cop/COP_Trim.h"
#include "op/OP_Director.h"

namespace {

using coptest::TimeFixture;

class COP_TimeProjectTest : public TimeFixture {};

TEST_F(COP_TimeProjectTest, AProjectOfTheTimeOperatorsLoadsAndCooks)
{
    std::ifstream in(kvtest::sourceDir() +
                         "/fuzz/corpus/cop_project_load/time.kvn",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    ASSERT_LT(director->load(in, 0, 0, nullptr, 0), 3);
    comp = dynamic_cast<OP_Network *>(director->findNode("/comp/img1"));
    ASSERT_NE(comp, nullptr);
    EXPECT_NE(dynamic_cast<COP_Sequence *>(node("seq")), nullptr);
    EXPECT_NE(dynamic_cast<COP_Shift *>(node("sh")), nullptr);
    EXPECT_NE(dynamic_cast<COP_Trim *>(node("tr")), nullptr);
    EXPECT_NE(dynamic_cast<COP_Stretch *>(node("tf")), nullptr);
    EXPECT_NE(dynamic_cast<COP_Tima *>(node("tw")), nullptr);

    // Two 30-frame inputs in sequence (1..60), shifted by 10 (11..70),
    // trimmed by 3 and 2 (14..68); the time filter and warp keep it.
    const std::pair<const char *, std::pair<int, int>> ranges[] = {
        {"seq", {1, 60}}, {"sh", {11, 70}}, {"tr", {14, 68}},
        {"tf", {14, 68}}, {"tw", {14, 68}}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.first);
        int s = 0, e = 0;
        node(r.first)->getFrameRange(s, e);
        EXPECT_EQ(std::make_pair(s, e), r.second);
    }
    for (const char *name : {"tw", "far", "wide"}) {
        SCOPED_TRACE(name);
        OP_Context c = request(20, 0, 0);
        node(name)->getResolution(c);
        EXPECT_EQ(std::make_pair(int(c.xres), int(c.yres)),
                  std::make_pair(32, 24));
        IMG_Raster *out = cook(name, 20, 32, 24);
        ASSERT_NE(out, nullptr) << errors(name);
        EXPECT_EQ(out->getXres(), 32);
        expectBandsMatch(name, 30, 32, 24);
    }
}

} // namespace
