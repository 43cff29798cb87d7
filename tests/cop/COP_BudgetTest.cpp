// The image planes composite operators hold count against the synth's one
// memory budget: a request whose image would pass it is refused before any
// pixel is allocated, a node whose cook leaves the held data past it keeps
// no image, and the images' bytes go back when they go. The budget is set
// small here (a few hundred kilobytes above what is held), so that large
// resolutions are refused without allocating them.
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvWiredTree.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "util/UT_Budget.h"

namespace {

using coptest::CopFixture;
using coptest::TestGen;
using coptest::TestUnary;

// Sets the memory budget to what is held now plus extra bytes for one test.
struct MemoryBudgetScope {
    explicit MemoryBudgetScope(int64_t extra) : saved(UT_MemoryBudget::getLimit())
    {
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + extra);
    }
    ~MemoryBudgetScope() { UT_MemoryBudget::setLimit(saved); }
    int64_t saved;
};

// A generator that also keeps a scratch image of its own (a lookup table,
// say) of scratch x scratch pixels, allocated outside the node's caches.
class ScratchGen : public TestGen {
public:
    using TestGen::TestGen;
    int cookMyRaster(OP_Context &ctx) override
    {
        table = std::make_unique<IMG_Raster>(short(scratch), short(scratch));
        return TestGen::cookMyRaster(ctx);
    }
    std::unique_ptr<IMG_Raster> table;
    int scratch = 0;
};

class COP_BudgetTest : public CopFixture {
protected:
    static std::string errors(COP_Node *node)
    {
        UT_String text;
        node->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    ScratchGen *addScratchGen(const char *name)
    {
        OP_OperatorTable *t = COPgetOperatorTable();
        if (!t->getOperatorType("testscratchgen"))
            kvtest::addTestType(t, new OP_OperatorType(
                "testscratchgen", "testscratchgen",
                [](OP_Network *net, const char *n, OP_OperatorType *type)
                    -> OP_Node * { return new ScratchGen(net, n, type); },
                COP_Node::getBaseTemplateChain(), 0, 0,
                COP_Node::getBaseVariableChain(), 0));
        return add<ScratchGen>("testscratchgen", name);
    }
};

TEST_F(COP_BudgetTest, ImagesPastTheBudgetAreRefusedBeforeTheCook)
{
    // 256 kB above what is held: 8-bit pixels are 4 bytes, 16-bit 8.
    struct Case {
        const char *name;
        int w, h, deep;
        bool fits;
    };
    const Case cases[] = {
        {"small 8-bit", 200, 100, 0, true},        // 80 kB
        {"just fits", 256, 256, 0, true},          // 256 kB
        {"one row more", 256, 257, 0, false},      // 257 kB
        {"16-bit twice the bytes", 200, 200, 1, false}, // 312 kB
        {"largest resolution", 32767, 32767, 1, false}, // 8 GB
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t held = UT_MemoryBudget::getHeld();
        MemoryBudgetScope budget(256 * 1024);
        UT_MemoryBudget::resetPeakHeld();
        TestGen *gen = add<TestGen>("testgen", "gen1");
        OP_Context ctx = request(1, c.w, c.h, c.deep);
        IMG_Raster *image = cookImage(gen, ctx);
        if (c.fits) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(UT_MemoryBudget::getHeld() - held,
                      int64_t(c.w) * c.h * (c.deep ? 8 : 4));
        } else {
            EXPECT_EQ(image, nullptr);
            // Refused before the type's cook ran: nothing was allocated.
            EXPECT_TRUE(gen->requests.empty());
            EXPECT_LE(UT_MemoryBudget::getPeakHeld(),
                      std::max(UT_MemoryBudget::getLimit(), held));
            EXPECT_NE(errors(gen).find("memory budget"), std::string::npos)
                << errors(gen);
            EXPECT_EQ(UT_MemoryBudget::getHeld(), held);
        }
        comp->destroyNode(gen);
        EXPECT_EQ(UT_MemoryBudget::getHeld(), held);
    }
}

TEST_F(COP_BudgetTest, NodesShareTheBudgetAndARefusedNodeRecoversOnceThereIsRoom)
{
    MemoryBudgetScope budget(300 * 1024);
    TestGen *a = add<TestGen>("testgen", "a");
    TestGen *b = add<TestGen>("testgen", "b");
    OP_Context ctx = request(1, 256, 256); // 256 kB each
    ASSERT_NE(cookImage(a, ctx), nullptr);
    // The second image would pass what is left.
    EXPECT_EQ(cookImage(b, ctx), nullptr);
    EXPECT_NE(errors(b).find("memory budget"), std::string::npos);
    EXPECT_TRUE(b->requests.empty());
    // A blank image outside the node's frames is refused the same way.
    OP_Context outside = request(5, 256, 256);
    EXPECT_EQ(b->findCachedData(outside), nullptr);

    // Once the first node lets its image go, the second cooks.
    a->clearImageCaches(0);
    ASSERT_NE(cookImage(b, ctx), nullptr);
    EXPECT_EQ(errors(b), "");
}

TEST_F(COP_BudgetTest, ACookLeavingTheHeldDataPastTheBudgetKeepsNoImage)
{
    const int64_t held = UT_MemoryBudget::getHeld();
    MemoryBudgetScope budget(256 * 1024);
    ScratchGen *gen = addScratchGen("gen1");
    ASSERT_NE(gen, nullptr);
    OP_Context ctx = request(1, 100, 100); // 40 kB
    gen->scratch = 240;                    // 230 kB more
    EXPECT_EQ(cookImage(gen, ctx), nullptr);
    EXPECT_EQ(gen->requests.size(), 1u);
    EXPECT_NE(errors(gen).find("memory budget"), std::string::npos);
    EXPECT_EQ(UT_MemoryBudget::getHeld() - held, 240 * 240 * 4);
    // With a smaller scratch there is room: the image is kept.
    gen->table.reset();
    gen->scratch = 10;
    gen->touch();
    ASSERT_NE(cookImage(gen, ctx), nullptr);
    EXPECT_EQ(UT_MemoryBudget::getHeld() - held, 100 * 100 * 4 + 10 * 10 * 4);
}

TEST_F(COP_BudgetTest, ADownstreamCopyPastTheBudgetIsRefused)
{
    MemoryBudgetScope budget(300 * 1024);
    TestGen *gen = add<TestGen>("testgen", "gen1");
    // The generator keeps its own image and hands out copies.
    gen->setInt("cachesize", 2, 0, 0.0f);
    TestUnary *unary = add<TestUnary>("testunary", "u1");
    ASSERT_NE(unary, nullptr);
    unary->setInput(0, gen);
    OP_Context ctx = request(1, 256, 256);
    EXPECT_EQ(cookImage(unary, ctx), nullptr);
    EXPECT_EQ(unary->processed, 0);
    EXPECT_NE(errors(unary).find("memory budget"), std::string::npos)
        << errors(unary);
}

// A node used as a material uploads its image as a texture, with a copy
// scaled to powers of two and the GL's mipmaps: far more than the image.
// The texture's bytes are weighed before the upload and held while the
// node keeps the texture, so that one large image, or many materials of
// images that each fit, stop at the budget with the node's error.
TEST_F(COP_BudgetTest, MaterialTexturesAreWeighedBeforeTheyAreUploaded)
{
    // 1 MB above what is held. A 300 x 300 image (360 kB) fits, its
    // texture (512 x 512, 1 MB, and its mipmaps) does not; a 100 x 100
    // image (40 kB) and its texture (128 x 128: 64 kB and its mipmaps) fit
    // a few times, not twelve.
    MemoryBudgetScope budget(1 << 20);
    struct Case {
        const char *name;
        int side;
        int nodes;
        int leastTextured, mostTextured;
    };
    const Case cases[] = {
        {"one image whose texture passes the budget", 300, 1, 0, 0},
        {"many small materials share the budget", 100, 12, 2, 6},
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestGen *> nodes;
        int textured = 0;
        for (int i = 0; i < c.nodes; i++) {
            TestGen *g = add<TestGen>("testgen", ("mat" + std::to_string(made++)).c_str());
            g->width = g->height = c.side;
            g->getRenderMaterial(0.0f, 1, 0, nullptr, -1);
            COP_MaterialRecord *rec = g->getMaterialData(0.0f, 0);
            if (rec->textureMap) {
                textured++;
                EXPECT_EQ(errors(g), "");
            } else {
                // The texture refused, or (once the textures held use the
                // budget up) the image itself.
                EXPECT_NE(errors(g).find(c.nodes == 1 ? "Texture of the material"
                                                      : "memory budget"),
                          std::string::npos)
                    << errors(g);
            }
            nodes.push_back(g);
        }
        EXPECT_GE(textured, c.leastTextured);
        EXPECT_LE(textured, c.mostTextured);
        EXPECT_LE(UT_MemoryBudget::getHeld(), UT_MemoryBudget::getLimit());
        for (TestGen *g : nodes)
            comp->destroyNode(g);
    }
}

} // namespace

// Frames a synth's parameters give as floats (a mapped frame, a shift)
// reach whole frame numbers without an undefined conversion: NaN is frame
// 0, and frames past the range are held at its ends.
TEST(COP_FrameOfTest, FloatFramesConvertWithinTheRange)
{
    struct Case {
        float frame;
        int whole;
    } cases[] = {
        {3.7f, 3},
        {-3.7f, -3},
        {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e9f, COP_MOST_FRAME},
        {-1e30f, -COP_MOST_FRAME},
        {std::numeric_limits<float>::infinity(), COP_MOST_FRAME},
        {float(COP_MOST_FRAME) * 2.0f, COP_MOST_FRAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(COPframeOf(c.frame), c.whole);
    }
}
