// Soften edge: the layout, the fall-off against scipy's distance
// transform, the table's life, expression errors and hostile widths.
#include "tests/cop/CopEdgeFixture.h"

#include "cop/COP_SoftEdge.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"

namespace copsofttest {

using copedgetest::EdgeFixture;
using copedgetest::Px;

class COP_SoftEdgeTest : public EdgeFixture {
protected:
    // An 8 x 8 opaque image with a transparent column at x = 0 and one
    // transparent pixel at (6, 6): every pixel's nearest transparent pixel
    // is at a whole distance along a row, or at a diagonal one near (6, 6).
    static std::vector<Px> fixture(int full)
    {
        std::vector<Px> p;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                if (x == 0 || (x == 6 && y == 6))
                    p.push_back({0, 0, 0, 0});
                else
                    p.push_back({200 * full / 255, (x * 30) * full / 255,
                                 (y * 30) * full / 255, full});
            }
        return p;
    }
    COP_Node *soft = nullptr;
    void makeSoft(int deep = 0)
    {
        source("src", 8, 8, fixture(deep ? 65535 : 255), deep);
        run("opadd softEdge soft1");
        run("opwire src -0 soft1");
        soft = node("soft1");
        ASSERT_NE(soft, nullptr);
    }
};

TEST_F(COP_SoftEdgeTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("softEdge");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    ASSERT_NE(type->getVariable("DIST"), nullptr);
    EXPECT_EQ(type->getVariable("DIST")->id, 200);
    struct Case {
        const char *token;
        unsigned type;
        float def;
        const char *text;
    };
    const Case cases[] = {
        {"stdswitcher", PRM_WORD_SWITCHER, 5, nullptr},
        {"filter", PRM_WORD_INT, 0, nullptr},
        {"width", PRM_WORD_INT, 5, nullptr},
        {"function", PRM_WORD_STRING, 0, "cos($DIST * 180 - 180) * 0.5 + 0.5"},
        {"shape", PRM_WORD_FLOAT, 1, nullptr},
        {"mask", PRM_WORD_MENU | PRM_TYPE_BITMASK, 7, nullptr},
        {"rasterdepth", 0, 0, nullptr},
    };
    PRM_Template *t = type->getTemplates();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.token);
        ASSERT_TRUE(t[i].getType());
        EXPECT_STREQ(t[i].getToken(), c.token);
        if (!c.type)
            continue;
        EXPECT_EQ(t[i].getType(), c.type);
        ASSERT_NE(t[i].getDefault(0), nullptr);
        EXPECT_EQ(t[i].getDefault(0)->getFloat(), c.def);
        if (c.text) {
            EXPECT_STREQ(t[i].getDefault(0)->getString(), c.text);
        }
    }
    // Folders: five parameters, then the three base parameters.
    EXPECT_EQ(t[0].getDefault(1)->getFloat(), 3);
    // The function menu puts its expression into the text.
    PRM_ChoiceList *menu = t[3].getChoiceListPtr();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getType(), PRM_CHOICELIST_REPLACE);
    const char *items[] = {"cos($DIST * 180 - 180) * 0.5 + 0.5", "sin($DIST * 90)", "$DIST",
                           "sqrt(1 - ($DIST-1) * ($DIST-1))"};
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(menu->getItems()[i].getToken(), items[i]) << i;
    EXPECT_EQ(menu->getItems()[4].getToken(), nullptr);
    // Width and shape: at least 0, sliders to 10.
    for (int i : {2, 4}) {
        PRM_Range *r = t[i].getRangePtr();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->isMinRestricted());
        EXPECT_EQ(r->getMinValue(), 0.0f);
        EXPECT_FALSE(r->isMaxRestricted());
        EXPECT_EQ(r->getMaxValue(), 10.0f);
    }
}

TEST_F(COP_SoftEdgeTest, FallOffMatchesTheDistanceTransform)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *name;
        int deep, width;
        const char *fn, *refFn;
        float shape;
        int mask;
    };
    const Case cases[] = {
        {"linear 5", 0, 5, "$DIST", "linear", 1.0f, 7},
        {"linear 5 shape 2", 0, 5, "$DIST", "linear", 2.0f, 7},
        {"all channels", 0, 3, "$DIST", "linear", 1.0f, 15},
        {"alpha only", 0, 4, "$DIST", "linear", 0.5f, 8},
        {"16-bit", 1, 5, "$DIST", "linear", 2.0f, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeSoft(c.deep);
        run("opparm soft1 width " + std::to_string(c.width) + " function '" +
            c.fn + "' shape " + std::to_string(c.shape) + " mask " +
            std::to_string(c.mask));
        IMG_Raster *out = cookFull(soft, 8, 8, c.deep);
        ASSERT_NE(out, nullptr) << errorsOf(soft);
        std::vector<long long> ref;
        std::ostringstream js;
        js << "{\"op\":\"soft\",\"w\":8,\"h\":8,\"deep\":" << c.deep
           << ",\"width\":" << c.width << ",\"shape\":" << c.shape
           << ",\"mask\":" << c.mask << ",\"fn\":\"" << c.refFn
           << "\",\"pixels\":" << json(fixture(c.deep ? 65535 : 255))
           << "}";
        ASSERT_TRUE(python("edge_ref.py", js.str(), ref));
        const std::vector<Px> got = copedgetest::pixelsOf(out);
        ASSERT_EQ(ref.size(), got.size() * 4);
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(::testing::Message() << "pixel " << i % 8 << ","
                                              << i / 8);
            EXPECT_EQ(got[i], (Px{int(ref[4 * i]), int(ref[4 * i + 1]),
                                  int(ref[4 * i + 2]), int(ref[4 * i + 3])}));
        }
        run("oprm soft1");
        run("oprm src");
    }
}

TEST_F(COP_SoftEdgeTest, LinearWidthFiveHalvesAtDistanceThree)
{
    makeSoft();
    // (3, 1) lies 3 columns from the transparent column: 3 / 6 = 0.5 of
    // 200 is 100; with shape 2 a quarter, 50. Transparent pixels stay 0,
    // alpha is not in the default mask.
    struct Case {
        float shape;
        Px expect;
    } cases[] = {{1.0f, {100, 45, 15, 255}}, {2.0f, {50, 22, 7, 255}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        run("opparm soft1 width 5 function '$DIST' shape " +
            std::to_string(c.shape));
        IMG_Raster *out = cookFull(soft, 8, 8);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(copedgetest::pixelsOf(out)[8 + 3], c.expect);
        EXPECT_EQ(copedgetest::pixelsOf(out)[8 * 6 + 6], (Px{0, 0, 0, 0}));
    }
}

TEST_F(COP_SoftEdgeTest, WidthZeroAndOpaqueImagesPassUnchanged)
{
    makeSoft();
    run("opparm soft1 width 0");
    IMG_Raster *out = cookFull(soft, 8, 8);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(copedgetest::pixelsOf(out), fixture(255));
    std::vector<Px> opaque(16, Px{10, 20, 30, 255});
    auto *src = dynamic_cast<copedgetest::PixelSource *>(node("src"));
    src->setPixels(4, 4, 0, opaque);
    run("opparm soft1 width 5");
    out = cookFull(soft, 4, 4);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(copedgetest::pixelsOf(out), opaque);
}

TEST_F(COP_SoftEdgeTest, ExpressionFaultsReportAndCountZero)
{
    makeSoft();
    struct Case {
        const char *fn, *error;
        Px expect; // pixel (3, 1)
    };
    const Case cases[] = {
        // A syntax error is reported as an error of the cook.
        {"$DIST # 2", "Syntax error", {-1, 0, 0, 0}},
        // Not a number and infinity have no integer weight (trunc(v x
        // 65535) of them is no number a table entry can hold): they count
        // 0, and the masked channels go dark.
        {"sqrt(-1 - $DIST)", nullptr, {0, 0, 0, 255}},
        {"1 / ($DIST - $DIST)", nullptr, {0, 0, 0, 255}},
        // A negative weight makes (c x f + 32767) >> 16 negative; kept
        // below by 0 as it is kept above by 255, since an 8-bit channel
        // would otherwise wrap round to a bright value.
        {"-1e30 * $DIST", nullptr, {0, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fn);
        run(std::string("opparm soft1 width 5 shape 1 function '") + c.fn +
            "'");
        IMG_Raster *out = cookFull(soft, 8, 8);
        if (c.error) {
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(errorsOf(soft).find(std::string(
                          "Channel evaluation error ") + c.error),
                      std::string::npos)
                << errorsOf(soft);
        }
        if (c.expect.r >= 0) {
            ASSERT_NE(out, nullptr) << errorsOf(soft);
            EXPECT_EQ(copedgetest::pixelsOf(out)[8 + 3], c.expect);
        }
    }
    // A table whose evaluations failed is not kept as if it were sound:
    // the next cook, at the same width and shape, evaluates the function
    // again and reports the error again, instead of cooking without one
    // from a table of failed values.
    run("opparm soft1 width 5 shape 1 function '$DIST # 2'");
    EXPECT_EQ(cookFull(soft, 8, 8), nullptr);
    run("opparm soft1 mask 7");
    EXPECT_EQ(cookFull(soft, 8, 8), nullptr);
    EXPECT_NE(errorsOf(soft).find("Channel evaluation error Syntax error"),
              std::string::npos)
        << errorsOf(soft);
}

// A function that fails reports one error for every table entry whose
// evaluation fails: (2w + 1)^2 - 1 of them (the centre is 0 without an
// evaluation), however the table's symmetry is used to build it.
TEST_F(COP_SoftEdgeTest, AFailingFunctionReportsOnceForEveryTableEntry)
{
    makeSoft();
    for (int w : {1, 2}) {
        SCOPED_TRACE(w);
        run("opparm soft1 width " + std::to_string(w) + " function '$DIST # 2'");
        EXPECT_EQ(cookFull(soft, 8, 8), nullptr);
        const std::string errors = errorsOf(soft);
        const std::string one = "Channel evaluation error Syntax error";
        int count = 0;
        for (size_t at = errors.find(one); at != std::string::npos; at = errors.find(one, at + 1))
            count++;
        EXPECT_EQ(count, (2 * w + 1) * (2 * w + 1) - 1) << errors;
    }
}

TEST_F(COP_SoftEdgeTest, TableIsKeptUntilWidthShapeOrFunctionChange)
{
    makeSoft();
    auto *edge = dynamic_cast<COP_SoftEdge *>(soft);
    ASSERT_NE(edge, nullptr);
    run("opparm soft1 width 5 function '$DIST' shape 1");
    ASSERT_NE(cookFull(soft, 8, 8), nullptr);
    EXPECT_EQ(edge->getRolloff().getSide(), 11);
    // Entry (dx, dy) = (3, 0) from the centre: 0.5 x 65535.
    EXPECT_EQ(edge->getRolloff().getTable()[5 * 11 + 8], 32767);
    EXPECT_EQ(edge->getRolloff().getTable()[5 * 11 + 5], 0);
    // A new function with the same shape rebuilds the table.
    run("opparm soft1 function '$DIST * 0.5'");
    ASSERT_NE(cookFull(soft, 8, 8), nullptr);
    EXPECT_EQ(edge->getRolloff().getTable()[5 * 11 + 8], 16383);
    run("opparm soft1 width 2");
    ASSERT_NE(cookFull(soft, 8, 8), nullptr);
    EXPECT_EQ(edge->getRolloff().getSide(), 5);
    // The filter queries: width floats of the fall-off.
    EXPECT_EQ(soft->getFilterWidth(0.0f), 2);
    const float *k = soft->getFilterKernel(0.0f);
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k[0], 0.5f * 0.333333f);
    EXPECT_FLOAT_EQ(k[1], 0.5f * 0.666667f);
}

// The function is read with its variables expanded: $DIST becomes the
// distance printed with six significant digits, and the table holds
// trunc(value x 65535) of that text's number (python: float('%g' % d)).
TEST_F(COP_SoftEdgeTest, DistanceIsReadAsItsPrintedText)
{
    makeSoft();
    auto *edge = dynamic_cast<COP_SoftEdge *>(soft);
    ASSERT_NE(edge, nullptr);
    struct Case {
        int width, dx, dy;
        int32_t entry;
    } cases[] = {
        {5, 2, 0, 21844}, // 1/3 printed 0.333333
        {4, 3, 1, 41448}, // sqrt(10)/5 printed 0.632456
        {9, 3, 1, 20724}, // sqrt(10)/10 printed 0.316228
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        run("opparm soft1 width " + std::to_string(c.width) +
            " function '$DIST' shape 1");
        ASSERT_NE(cookFull(soft, 8, 8), nullptr) << errorsOf(soft);
        const int n = 2 * c.width + 1;
        ASSERT_EQ(edge->getRolloff().getSide(), n);
        const int32_t *t = edge->getRolloff().getTable();
        EXPECT_EQ(t[(c.width + c.dy) * n + c.width + c.dx], c.entry);
        EXPECT_EQ(t[(c.width - c.dx) * n + c.width + c.dy], c.entry);
    }
}

TEST_F(COP_SoftEdgeTest, HugeWidthsAreRefusedBeforeTheTableIsMade)
{
    makeSoft();
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 4 * 1024 * 1024);
    const int64_t held = UT_MemoryBudget::getHeld();
    UT_MemoryBudget::resetPeakHeld();
    // 2 x 1100 + 1 squared entries of 4 bytes: 19 MB, past the 4 MB left.
    run("opparm soft1 width 1100");
    EXPECT_EQ(cookFull(soft, 8, 8), nullptr);
    EXPECT_NE(errorsOf(soft).find("Insufficient memory"), std::string::npos)
        << errorsOf(soft);
    EXPECT_LE(UT_MemoryBudget::getPeakHeld(), held + 4 * 1024 * 1024);
    UT_MemoryBudget::setLimit(saved);
}

} // namespace copsofttest
