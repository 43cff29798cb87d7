// A saved project whose COP network chains the field and filter types
// (the fuzzer's seed fuzz/corpus/cop_project_load/filters.kvn) loads
// through the director with its wiring and parameters, and its last node
// cooks a full image and a band.
#include "tests/cop/CopFilterFixture.h"

#include "prm/PRM_ParmList.h"

#include <fstream>
#include <sstream>

namespace {

using namespace copfilter;

// Reads the saved bytes from the source tree, hands them to the director as a stream, then works
// inside the network comp/img1. A table describes one node per row, and each row's input is the
// node of the row before, so the loop proves the chain link by link from "gen" to "sf". Only then
// is the tail cooked, which pulls the image through the nodes just checked.
class COP_FilterProjectTest : public FilterFixture {};

TEST_F(COP_FilterProjectTest, ASavedChainLoadsAndCooks)
{
    std::ifstream file(kvtest::sourceDir() +
                       "/fuzz/corpus/cop_project_load/filters.kvn",
                       std::ios::binary);
    // A file that cannot be opened ends the test here, before an empty stream reaches the loader.
    ASSERT_TRUE(file.good());
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::istringstream in(bytes.str());
    director->load(in, 0, 0, nullptr, 0);
    OP_Node *net = director->findChild("comp");
    ASSERT_NE(net, nullptr);
    net = net->findChild("img1");
    ASSERT_NE(net, nullptr);
    // The lambda copies net as it stands here, already moved on from comp to img1, so names are
    // looked up among img1's children.
    auto node = [net](const char *name) { return COPcast(net->findChild(name)); };
    struct Case {
        const char *name, *type, *input, *parm;
        float value;
    };
    // blur and sharpen each appear twice, with a different parameter checked each time (size and
    // blur, radius and sharpen).
    const Case cases[] = {
        {"ev", "even", "gen", "average", 1},     {"sp", "fsplit", "ev", "fieldorder", 1},
        {"mg", "fmerge", "sp", "fieldorder", 0}, {"fl", "flip", "mg", "flipy", 1},
        {"ft", "filter", "fl", "highpass", 2},   {"cv", "convolve", "ft", "mask", 15},
        {"bl", "blur", "cv", "size", 3},         {"fb", "blur", "bl", "blur", 0.8f},
        {"sh", "sharpen", "fb", "radius", 2.5f}, {"sf", "sharpen", "sh", "sharpen", 0.4f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        COP_Node *n = node(c.name);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->getOperator()->getName().buffer(), c.type);
        ASSERT_NE(n->getInput(0), nullptr);
        EXPECT_STREQ(n->getInput(0)->getName().buffer(), c.input);
        EXPECT_FLOAT_EQ(n->evalFloat(c.parm, 0, 0.0f), c.value);
    }
    // The loop looks at input 0 alone; the convolution also has a second input, wired straight to
    // the generator.
    EXPECT_STREQ(node("cv")->getInput(1)->getName().buffer(), "gen");
    // The table holds numbers only, so this text parameter is read separately.
    UT_String xfilter;
    node("bl")->evalString(xfilter, node("bl")->getParmList()->getParmIndex("xfilter"), 0,
                           0.0f);
    EXPECT_STREQ(xfilter.buffer(), "gauss");

    COP_Node *last = node("sf");
    OP_Context full = request(1, 24, 16);
    ASSERT_TRUE(last->cook(full));
    IMG_Raster *image = static_cast<IMG_Raster *>(last->findCachedData(full));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getXres(), 24);
    EXPECT_EQ(image->getYres(), 16);
    // The band is 6 rows with 5 below and 5 above: 5 + 6 + 5 = 16, the height of the full request.
    OP_Context band = request(1, 24, 6);
    COPsetBand(band, 5, 5);
    ASSERT_TRUE(last->cook(band));
    EXPECT_NE(last->findCachedData(band), nullptr);
}

} // namespace
