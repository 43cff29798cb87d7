// The switch and instance operators show another node's detail: their warm
// cooks, frame after frame, allocate nothing.
#include <string>

#include "gu/GU_Detail.h"
#include "tests/sop/SopNetProject.h"
#include "tests/support/KvAllocCounter.h"

namespace {

class SOP_SwitchAllocTest : public sopnettest::NetFixture {};

TEST_F(SOP_SwitchAllocTest, WarmCooksAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    // With the counter out of action the zero expected at the end would prove nothing, so the test
    // is skipped instead of passing.
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    sopnettest::Members m = {{"obj/geo1.init", "type = geo\n"},
                             {"obj/geo2.init", "type = geo\n"}};
    sopnettest::append(m, sopnettest::node("geo1", "torus1", "torus", ""));
    // The keyed radius gives the torus a new shape each frame, so both borrowers have a reason to
    // cook again.
    m.push_back({"obj/geo1/torus1.chn", sopnettest::linearChannel("radx", 1, 2)});
    sopnettest::append(m, sopnettest::node("geo1", "box1", "box", ""));
    // Index 1 selects torus1; box1 is only there to be passed over.
    sopnettest::append(m, sopnettest::node("geo1", "switch1", "switch", "    input\t( 1 )\n",
                                           "0\tbox1\n1\ttorus1\n", true));
    sopnettest::append(m, sopnettest::node("geo2", "instance1", "instance",
                                           "    obj1\t( \"geo1\" )\n", "", true));
    load(m);
    SOP_Node *torus = sop("/obj/geo1/torus1"), *sw = sop("/obj/geo1/switch1"),
             *inst = sop("/obj/geo2/instance1");
    ASSERT_NE(inst, nullptr) << loadErrors.str();
    long counted = 0;
    for (int frame = 0; frame < 8; frame++) {
        OP_Context c(frame / 24.0f);
        // The torus rebuilds itself each frame; only the borrowers count.
        ASSERT_NE(torus->getCookedGeo(c), nullptr);
        // Frames 0 to 2 may allocate while things settle; frames 3 to 7 are counted.
        if (frame >= 3) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        GU_Detail *a = sw->getCookedGeo(c);
        GU_Detail *b = inst->getCookedGeo(c);
        // Counting stops before the assertions, so that only the two borrowers' cooks are
        // measured.
        kvtest::allocationCounting = false;
        if (frame >= 3)
            counted += kvtest::allocationCount;
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a, b);
        ASSERT_EQ(a, torus->getOutputDetail());
    }
    // A cook for each of the eight frames shows that the zero below does not come from answers out
    // of a cache.
    EXPECT_GE(sw->getCookCount(), 8);
    EXPECT_GE(inst->getCookCount(), 8);
    EXPECT_EQ(counted, 0);
}

} // namespace
