// The deform operator against input geometry made by hand: capture
// attributes of sizes no capture operator would write.

#include "tests/sop/SopTestFixture.h"

#include <string>

#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;
using soptest::TestGeo;

class SOP_DeformTest : public SopFixture {};

// One record a region named by the input's capture paths is made for the
// cook: asked of the memory budget first. An input that names 20000
// regions (a few bytes of text each, megabytes of records) under a
// budget with 1 MB to spare is refused with the budget's error before the
// records are made; the same input with room cooks.
TEST_F(SOP_DeformTest, RegionRecordsAreAskedOfTheMemoryBudget)
{
    static constexpr int regions = 20000;
    TestGeo *in = geo(4);
    in->onCook = [](TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        ASSERT_GE(d->addCapturePathAttribute(), 0);
        GB_Attribute *paths = d->attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(paths, nullptr);
        for (int r = 0; r < regions; r++)
            paths->addIndexString(("r" + std::to_string(r)).c_str());
        ASSERT_GE(d->addCaptureDataAttribute(1), 0);
        ASSERT_GE(d->addPointCaptureAttribute(8), 0);
    };
    SOP_Node *deform = make("deform");
    ASSERT_NE(deform, nullptr);
    deform->setInput(0, in);
    OP_Context ctx(0.0f);
    ASSERT_NE(in->getCookedGeo(ctx), nullptr) << errors(in);

    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 1024 * 1024);
    GU_Detail *out = deform->getCookedGeo(ctx);
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(errors(deform).find("Not enough memory budget"), std::string::npos)
        << errors(deform);

    deform->setInt("delColAtr", 1, 0, 0.0f);
    ASSERT_NE(deform->getCookedGeo(ctx), nullptr) << errors(deform);
    EXPECT_NE(errors(deform).find(std::to_string(regions) + " capture regions found"),
              std::string::npos)
        << errors(deform);
}

} // namespace
