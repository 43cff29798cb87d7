// A project with one COP network and test COP types: a generator whose
// pixels tell their full-image row, column and frame, a per-pixel node
// (and one that counts the chain queries it answers), a
// filter (a vertical three-row average, which needs the rows around each
// row), a geometric node and a two-input node that records what it is
// given.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cop/COP_Binary.h"
#include "cop/COP_Node.h"
#include "cop/COP_Placeholder.h"
#include "cop/COP_Table.h"
#include "cop/COP_Unary.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace coptest {

// The pixel of the generator at full-image row r, column x and frame f.
inline UT_RGBA genPixel(int x, int r, int f)
{
    UT_RGBA p;
    p.r = (unsigned char)(r & 255);
    p.g = (unsigned char)(x & 255);
    p.b = (unsigned char)(f & 255);
    p.a = 255;
    return p;
}

struct Request {
    int frame, w, h, below, above, deep;
    bool polled;  // the cook was given an interrupt to poll
};

class TestGen : public COP_Node {
public:
    using COP_Node::COP_Node;
    int cookMyRaster(OP_Context &ctx) override
    {
        const int f = COPframe(ctx.time);
        requests.push_back({f, ctx.xres, ctx.yres, COProwsBelow(ctx),
                            COProwsAbove(ctx), ctx.deep, ctx.interrupt != nullptr});
        if (fail) {
            UTaddError("Common", UT_ERR_TEXT, "test failure");
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
        IMG_Raster *r = ctx.data ? static_cast<IMG_Raster *>(ctx.data)
                                 : new IMG_Raster(ctx.xres, ctx.yres, 0);
        if (ctx.data) {
            // The pixels are written at 8 bits, then given the depth asked.
            r->setDepth(0);
            r->setSize(ctx.xres, ctx.yres);
        }
        for (int y = 0; y < ctx.yres; y++)
            for (int x = 0; x < ctx.xres; x++)
                *r->getPixel((short)x, (short)y) =
                    genPixel(x, y + COProwsBelow(ctx), f);
        r->setDepth(ctx.deep == 1 ? 1 : 0);
        r->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
        storeCookedRaster(ctx.data ? nullptr : r, ctx);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    void computeResolution(OP_Context &ctx) override
    {
        const char here = 0;
        if (!lowestStack || &here < lowestStack)
            lowestStack = &here;
        resolutionTimes.push_back(ctx.time);
        if (width > 0) {
            ctx.deep = (int16_t)getRasterDepth();
            ctx.xres = (int16_t)width;
            ctx.yres = (int16_t)height;
            return;
        }
        COP_Node::computeResolution(ctx);
    }
    // With timed set the image changes with time, as with animated
    // parameters: each frame is cooked and kept for its own.
    void updateTimeDependence(OP_Context &ctx) override
    {
        COP_Node::updateTimeDependence(ctx);
        if (timed)
            flags().timeDependent = 1;
    }
    // Marks the node changed, so that the next request cooks it again.
    void touch() { opChanged(OP_PARM_CHANGED, 0); }
    // The deepest stack address a resolution query of the node ran at.
    const char *lowestStack = nullptr;
    std::vector<Request> requests;
    std::vector<float> resolutionTimes;
    int width = 0, height = 0;
    bool fail = false;
    bool timed = false;
};

class TestUnary : public COP_UnarySimple {
public:
    using COP_UnarySimple::COP_UnarySimple;
    void processImage(IMG_Raster *image, OP_Context &) override
    {
        depths.push_back(image->getDepth());
        processed++;
    }
    std::vector<int> depths;
    int processed = 0;
};

// A per-pixel node counting the frame-range and resolution queries it
// answers.
inline long theRangeQueries = 0;
inline long theResolutionQueries = 0;
class CountingUnary : public TestUnary {
public:
    using TestUnary::TestUnary;
    int getStartFrame() override
    {
        theRangeQueries++;
        return TestUnary::getStartFrame();
    }
    int getEndFrame() override
    {
        theRangeQueries++;
        return TestUnary::getEndFrame();
    }
    void computeResolution(OP_Context &ctx) override
    {
        theResolutionQueries++;
        TestUnary::computeResolution(ctx);
    }
};

// Red becomes the average of the red of the rows below, at and above
// (clamped at the image's edges).
inline void averageRows(IMG_Raster *image)
{
    image->setDepth(0);
    const int w = image->getXres(), h = image->getYres();
    std::vector<int> red(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            red[size_t(y) * w + x] = image->getPixel((short)x, (short)y)->r;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int s = 0;
            for (int d = -1; d <= 1; d++) {
                int yy = std::min(std::max(y + d, 0), h - 1);
                s += red[size_t(yy) * w + x];
            }
            image->getPixel((short)x, (short)y)->r = (unsigned char)(s / 3);
        }
}

class TestFilter : public COP_FilterBase {
public:
    using COP_FilterBase::COP_FilterBase;
    void processImage(IMG_Raster *image, OP_Context &ctx) override
    {
        filtered.push_back(COPfullHeight(ctx));
        averageRows(image);
    }
    std::vector<int> filtered;
};

class TestGeometric : public COP_GeometricBase {
public:
    using COP_GeometricBase::COP_GeometricBase;
    // Copies the input upside down.
    void transformImage(IMG_Raster *in, IMG_Raster *out,
                        OP_Context &) override
    {
        in->setDepth(0);
        out->setDepth(0);
        for (int y = 0; y < out->getYres() && y < in->getYres(); y++)
            for (int x = 0; x < out->getXres() && x < in->getXres(); x++)
                *out->getPixel((short)x, (short)y) =
                    *in->getPixel((short)x, (short)(in->getYres() - 1 - y));
    }
};

struct Composite {
    int bw, bh, aw, ah, x, y;
};

class TestBinary : public COP_Binary {
public:
    using COP_Binary::COP_Binary;
    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &) override
    {
        composites.push_back({b->getXres(), b->getYres(), a->getRegionW(),
                              a->getRegionH(), x, y});
    }
    std::vector<Composite> composites;
};

// The size of top at frame 1, asked with the stack watched: the queries
// that reach gen (at the far end) must run within 256 kB of the caller's
// frame, so that no call nests per node between them.
inline std::pair<int, int> flatResolution(COP_Node *top, TestGen *gen)
{
    gen->lowestStack = nullptr;
    const char base = 0;
    OP_Context r(COPtime(1));
    r.type = OP_DATA_IMAGE;
    top->getResolution(r);
    EXPECT_NE(gen->lowestStack, nullptr);
    if (gen->lowestStack) {
        EXPECT_LT(&base - gen->lowestStack, 256 * 1024);
    }
    return {r.xres, r.yres};
}

template <typename T>
OP_Node *make(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new T(net, name, type);
}

inline void addTestTypes()
{
    OP_OperatorTable *t = COPgetOperatorTable();
    if (t->getOperatorType("testgen"))
        return;
    auto add = [t](const char *name, OP_Constructor ctor, int minIn,
                   int maxIn, OP_TemplateChain *chain,
                   OP_VariableChain *vars) {
        kvtest::addTestType(t, new OP_OperatorType(name, name, ctor, chain, minIn,
                                           maxIn, vars, 0));
    };
    add("testgen", make<TestGen>, 0, 2, COP_Node::getBaseTemplateChain(),
        COP_Node::getBaseVariableChain());
    add("testunary", make<TestUnary>, 1, 1, COP_Node::getBaseTemplateChain(),
        COP_Node::getBaseVariableChain());
    add("testcounting", make<CountingUnary>, 1, 1,
        COP_Node::getBaseTemplateChain(), COP_Node::getBaseVariableChain());
    add("testfilter", make<TestFilter>, 1, 1,
        COP_Node::getBaseTemplateChain(), COP_Node::getBaseVariableChain());
    add("testgeometric", make<TestGeometric>, 1, 1,
        COP_Node::getBaseTemplateChain(), COP_Node::getBaseVariableChain());
    add("testbinary", make<TestBinary>, 2, 2,
        COP_Binary::getTemplateChainWithSwitcher(),
        COP_Binary::getVariableChain());
    add("testbinaryopt", make<TestBinary>, 1, 2,
        COP_Binary::getTemplateChainWithSwitcher(),
        COP_Binary::getVariableChain());
    // A one-input type this player cannot cook, whatever the table builds.
    add("testunavailable", make<COP_Placeholder>, 1, 1,
        COP_Node::getBaseTemplateChain(), COP_Node::getBaseVariableChain());
}

class CopFixture : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        addTestTypes();
        OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
        ASSERT_NE(mgr, nullptr);
        comp = static_cast<OP_Network *>(mgr->createNode("comp", "img1"));
        ASSERT_NE(comp, nullptr);
    }
    template <typename T>
    T *add(const char *type, const char *name)
    {
        return dynamic_cast<T *>(comp->createNode(type, name));
    }
    // A full image request at a frame.
    static OP_Context request(int frame, int w, int h, int deep = 0)
    {
        OP_Context c(COPtime(frame));
        c.type = OP_DATA_IMAGE;
        c.xres = (int16_t)w;
        c.yres = (int16_t)h;
        c.deep = (int16_t)deep;
        return c;
    }
    // Cooks node for ctx and answers its cached image (null on failure).
    static IMG_Raster *cookImage(COP_Node *node, OP_Context &ctx)
    {
        if (!node->cook(ctx))
            return nullptr;
        return static_cast<IMG_Raster *>(node->findCachedData(ctx));
    }
    static bool samePixels(const IMG_Raster *a, const IMG_Raster *b)
    {
        if (!a || !b || a->getXres() != b->getXres() ||
            a->getYres() != b->getYres() || a->getDepth() != b->getDepth())
            return false;
        return std::memcmp(a->getPixels(), b->getPixels(),
                           size_t(a->getXres()) * a->getYres() *
                               a->getBytesPerPixel()) == 0;
    }

    OP_Network *comp = nullptr;
};

} // namespace coptest
