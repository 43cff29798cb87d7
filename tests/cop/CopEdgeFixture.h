// Fixtures of the edge, glow, matte and stamp operator tests: a source COP
// whose image the test sets pixel by pixel (and which honours band
// requests), commands run through the director, and the Python references
// beside the tests.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace copedgetest {

// One pixel of a fixture, 8-bit or 16-bit channels alike.
struct Px {
    int r, g, b, a;
};

// A COP whose image is the pixels it is given (rows from the bottom),
// cut to the rows a band asks for; at another size than its own the
// pixels repeat from the bottom left.
class PixelSource : public COP_Node {
public:
    using COP_Node::COP_Node;
    void setPixels(int w, int h, int deep, const std::vector<Px> &pixels)
    {
        myW = w;
        myH = h;
        myDeep = deep;
        myPixels = pixels;
        clearImageCaches(0);
        opChanged(OP_PARM_CHANGED, 0);
    }
    void computeResolution(OP_Context &ctx) override
    {
        ctx.xres = (int16_t)myW;
        ctx.yres = (int16_t)myH;
        ctx.deep = (int16_t)myDeep;
    }
    int cookMyRaster(OP_Context &ctx) override
    {
        cooks++;
        const int deep = ctx.deep == 1 || (ctx.deep < 0 && myDeep) ? 1 : 0;
        IMG_Raster *r = ctx.data ? static_cast<IMG_Raster *>(ctx.data)
                                 : new IMG_Raster(ctx.xres, ctx.yres, deep);
        if (ctx.data) {
            r->setDepth(deep);
            r->setSize(ctx.xres, ctx.yres);
        }
        const int below = COProwsBelow(ctx);
        for (int y = 0; y < ctx.yres; y++)
            for (int x = 0; x < ctx.xres; x++) {
                const Px &p = myPixels[size_t(((y + below) % myH) * myW +
                                              x % myW)];
                const size_t i = size_t(y) * ctx.xres + x;
                if (deep) {
                    UT_RGBA16 &q = r->getRaster16()[i];
                    q.r = (unsigned short)p.r;
                    q.g = (unsigned short)p.g;
                    q.b = (unsigned short)p.b;
                    q.a = (unsigned short)p.a;
                } else {
                    UT_RGBA &q = r->getRaster()[i];
                    q.r = (unsigned char)p.r;
                    q.g = (unsigned char)p.g;
                    q.b = (unsigned char)p.b;
                    q.a = (unsigned char)p.a;
                }
            }
        r->setBand(below, COProwsAbove(ctx));
        storeCookedRaster(ctx.data ? nullptr : r, ctx);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    int myW = 1, myH = 1, myDeep = 0;
    std::vector<Px> myPixels{Px{0, 0, 0, 0}};
    int cooks = 0;
};

inline void addPixelSourceType()
{
    OP_OperatorTable *t = COPgetOperatorTable();
    if (t->getOperatorType("edgepixels"))
        return;
    kvtest::addTestType(t, new OP_OperatorType(
        "edgepixels", "edgepixels",
        [](OP_Network *net, const char *n, OP_OperatorType *type)
            -> OP_Node * { return new PixelSource(net, n, type); },
        COP_Node::getBaseTemplateChain(), 0, 0,
        COP_Node::getBaseVariableChain(), 0));
}

// The pixels of an image, rows from the bottom.
inline std::vector<Px> pixelsOf(const IMG_Raster *r)
{
    std::vector<Px> v;
    if (!r || !r->getPixels())
        return v;
    const size_t n = size_t(r->getXres()) * r->getYres();
    for (size_t i = 0; i < n; i++) {
        if (r->getDepth() == 1) {
            const UT_RGBA16 &p = r->getRaster16()[i];
            v.push_back({p.r, p.g, p.b, p.a});
        } else {
            const UT_RGBA &p = r->getRaster()[i];
            v.push_back({p.r, p.g, p.b, p.a});
        }
    }
    return v;
}

inline bool operator==(const Px &a, const Px &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::ostream &operator<<(std::ostream &os, const Px &p)
{
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

class EdgeFixture : public coptest::CopFixture {
protected:
    void SetUp() override
    {
        coptest::CopFixture::SetUp();
        addPixelSourceType();
        run("opcf /comp/img1");
    }
    std::string run(const std::string &line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &err,
                                               1);
        lastErr = err.str();
        return out.str();
    }
    PixelSource *source(const char *name, int w, int h,
                        const std::vector<Px> &pixels, int deep = 0)
    {
        run(std::string("opadd edgepixels ") + name);
        auto *s = dynamic_cast<PixelSource *>(comp->findChild(name));
        if (s)
            s->setPixels(w, h, deep, pixels);
        return s;
    }
    COP_Node *node(const char *name)
    {
        return COPcast(comp->findChild(name));
    }
    // The node's image for a full request of its own resolution.
    IMG_Raster *cookFull(COP_Node *n, int w, int h, int deep = 0)
    {
        OP_Context ctx = request(1, w, h, deep);
        return cookImage(n, ctx);
    }
    static std::string errorsOf(COP_Node *n)
    {
        UT_String text;
        n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    // Runs a reference script beside the tests with a JSON text on its
    // standard input; its printed integers.
    static bool python(const std::string &script, const std::string &json,
                       std::vector<long long> &out)
    {
        kvtest::ScratchDir dir;
        const std::string in = dir.file("in.json");
        if (!kvtest::writeFile(in, json))
            return false;
        std::string text;
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                   "/tests/cop/" + script + "' < '" + in + "'",
                               &text) != 0)
            return false;
        std::istringstream is(text);
        long long v;
        out.clear();
        while (is >> v)
            out.push_back(v);
        return true;
    }
    static std::string json(const std::vector<Px> &p)
    {
        std::ostringstream os;
        os << "[";
        for (size_t i = 0; i < p.size(); i++)
            os << (i ? "," : "") << "[" << p[i].r << "," << p[i].g << ","
               << p[i].b << "," << p[i].a << "]";
        os << "]";
        return os.str();
    }
    std::string lastErr;
};

} // namespace copedgetest
