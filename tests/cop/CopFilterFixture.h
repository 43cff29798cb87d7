// The fixture of the image filter operator tests: a network in
// /comp/img1 built by commands as a synth builds it ("opadd", "opparm",
// "opwire"), fed by a test source whose frames hold exactly the pixels a
// test gives it (any request size is sampled from them, nearest pixel, so
// a kernel input can be asked for a smaller size), cooks of whole images
// and of bands, and the runs of the numpy/scipy references in
// tests/cop/filters_ref.py.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace copfilter {

// One frame of a source: w x h pixels of four channels in stored order
// (row 0 at the bottom), 8 or 16 bits a channel.
struct Frame {
    int w = 0, h = 0, deep = 0;
    std::vector<unsigned> v;
    unsigned &at(int x, int y, int c) { return v[(size_t(y) * w + x) * 4 + c]; }
    unsigned at(int x, int y, int c) const
    {
        return v[(size_t(y) * w + x) * 4 + c];
    }
};

inline Frame solid(int w, int h, unsigned r, unsigned g, unsigned b,
                   unsigned a, int deep = 0)
{
    Frame f{w, h, deep, std::vector<unsigned>(size_t(w) * h * 4)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            f.at(x, y, 0) = r;
            f.at(x, y, 1) = g;
            f.at(x, y, 2) = b;
            f.at(x, y, 3) = a;
        }
    return f;
}

inline Frame randomFrame(int w, int h, unsigned seed, int deep = 0)
{
    std::mt19937 gen(seed);
    Frame f{w, h, deep, std::vector<unsigned>(size_t(w) * h * 4)};
    const unsigned max = deep ? 65535 : 255;
    for (unsigned &c : f.v)
        c = gen() % (max + 1);
    return f;
}

inline Frame frameOf(const IMG_Raster *r)
{
    Frame f;
    if (!r)
        return f;
    f.w = r->getXres();
    f.h = r->getYres();
    f.deep = r->getDepth() == 1;
    f.v.resize(size_t(f.w) * f.h * 4);
    for (size_t i = 0; i < size_t(f.w) * f.h; i++)
        for (int c = 0; c < 4; c++)
            f.v[i * 4 + c] = f.deep ? (&r->getRaster16()[i].r)[c]
                                    : (&r->getRaster()[i].r)[c];
    return f;
}

// The rows y0 .. y0 + n - 1 (stored order) of a frame.
inline Frame rowsOf(const Frame &f, int y0, int n)
{
    Frame b{f.w, n, f.deep, {}};
    b.v.assign(f.v.begin() + size_t(y0) * f.w * 4,
               f.v.begin() + size_t(y0 + n) * f.w * 4);
    return b;
}

inline std::string json(const Frame &f)
{
    std::ostringstream j;
    j << "[";
    for (int y = 0; y < f.h; y++) {
        j << (y ? "," : "") << "[";
        for (int x = 0; x < f.w; x++) {
            j << (x ? "," : "") << "[" << f.at(x, y, 0) << "," << f.at(x, y, 1)
              << "," << f.at(x, y, 2) << "," << f.at(x, y, 3) << "]";
        }
        j << "]";
    }
    j << "]";
    return j.str();
}

// Runs tests/cop/filters_ref.py on the request (a JSON object's members
// without braces); the numbers of its answer, flattened.
inline bool reference(const std::string &members, std::vector<double> &out)
{
    kvtest::ScratchDir dir;
    const std::string in = dir.file("in.json"), res = dir.file("out.json");
    if (!kvtest::writeFile(in, "{" + members + "}"))
        return false;
    std::string report;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/cop/filters_ref.py' '" + in + "' '" +
                               res + "' 2>&1",
                           &report) != 0) {
        ADD_FAILURE() << report;
        return false;
    }
    std::string text;
    if (!kvtest::readFile(res, text))
        return false;
    for (char &c : text)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream is(text);
    out.clear();
    double v;
    while (is >> v)
        out.push_back(v);
    return true;
}

// The largest difference between a frame and reference values.
inline double worst(const Frame &f, const std::vector<double> &want)
{
    if (want.size() != f.v.size())
        return 1e9;
    double w = 0;
    for (size_t i = 0; i < f.v.size(); i++)
        w = std::max(w, std::abs(double(f.v[i]) - want[i]));
    return w;
}

struct SourceRequest {
    int frame, w, h, below, above;
};

// The test source: its frames come from the fixture by node name.
inline std::map<std::string, std::vector<Frame>> &sourceFrames()
{
    static std::map<std::string, std::vector<Frame>> frames;
    return frames;
}

class TestPixels : public COP_Node {
public:
    using COP_Node::COP_Node;
    const std::vector<Frame> &frames()
    {
        return sourceFrames()[getName().buffer() ? getName().buffer() : ""];
    }
    void computeResolution(OP_Context &ctx) override
    {
        ctx.deep = (int16_t)getRasterDepth();
        const std::vector<Frame> &f = frames();
        ctx.xres = (int16_t)(f.empty() ? 0 : f[0].w);
        ctx.yres = (int16_t)(f.empty() ? 0 : f[0].h);
    }
    // A source of several frames changes with time.
    void updateTimeDependence(OP_Context &ctx) override
    {
        COP_Node::updateTimeDependence(ctx);
        if (frames().size() > 1)
            flags().timeDependent = 1;
    }
    int cookMyRaster(OP_Context &ctx) override
    {
        const std::vector<Frame> &all = frames();
        const int frame = COPframe(ctx.time);
        requests.push_back({frame, ctx.xres, ctx.yres, COProwsBelow(ctx),
                            COProwsAbove(ctx)});
        if (all.empty()) {
            UTaddError("Common", UT_ERR_TEXT, "no frames");
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
        const Frame &f =
            all[size_t(std::min<int>(std::max(frame - 1, 0), int(all.size()) - 1))];
        IMG_Raster *r = new IMG_Raster(ctx.xres, ctx.yres, f.deep);
        const int full = COPfullHeight(ctx);
        for (int y = 0; y < ctx.yres; y++)
            for (int x = 0; x < ctx.xres; x++) {
                const int sx = int((long long)x * f.w / ctx.xres);
                const int sy = int((long long)(y + COProwsBelow(ctx)) * f.h / full);
                for (int c = 0; c < 4; c++) {
                    const size_t i = size_t(y) * ctx.xres + x;
                    if (f.deep)
                        (&r->getRaster16()[i].r)[c] = (unsigned short)f.at(sx, sy, c);
                    else
                        (&r->getRaster()[i].r)[c] = (unsigned char)f.at(sx, sy, c);
                }
            }
        r->setDepth(ctx.deep == 1 ? 1 : 0);
        r->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
        if (IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data)) {
            dest->setDepth(r->getDepth());
            dest->copyFrom(*r);
            dest->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
            delete r;
            storeCookedRaster(nullptr, ctx);
        } else {
            storeCookedRaster(r, ctx);
        }
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    std::vector<SourceRequest> requests;
};

inline void addSourceType()
{
    OP_OperatorTable *t = COPgetOperatorTable();
    if (t->getOperatorType("testpixels"))
        return;
    kvtest::addTestType(t, new OP_OperatorType(
        "testpixels", "testpixels",
        [](OP_Network *net, const char *n, OP_OperatorType *type) -> OP_Node * {
            return new TestPixels(net, n, type);
        },
        COP_Node::getBaseTemplateChain(), 0, 0,
        COP_Node::getBaseVariableChain(), OP_TYPE_SORT_FIRST));
}

class FilterFixture : public coptest::CopFixture {
protected:
    void SetUp() override
    {
        coptest::CopFixture::SetUp();
        addSourceType();
        sourceFrames().clear();
    }
    void TearDown() override
    {
        sourceFrames().clear();
        coptest::CopFixture::TearDown();
    }
    // Runs command lines in /comp/img1; the error text.
    std::string runErrors(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        CMD_Manager *m = director->getCommandManager();
        m->execute("opcf /comp/img1", 0, &out, &err, 1);
        while (std::getline(in, line))
            m->execute(line.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    void run(const std::string &lines)
    {
        EXPECT_EQ(runErrors(lines), "") << lines;
    }
    // A source node called name showing the frames (frame 1 first).
    TestPixels *source(const std::string &name, const std::vector<Frame> &f)
    {
        sourceFrames()[name] = f;
        if (!node(name))
            run("opadd testpixels " + name);
        TestPixels *s = dynamic_cast<TestPixels *>(node(name));
        if (s) {
            s->setFrameRange(1, int(f.size()));
            if (!f.empty() && f[0].deep)
                s->setRasterDepth(1);
            s->clearImageCaches(0);
            s->clearCachedResolution();
        }
        return s;
    }
    COP_Node *node(const std::string &name)
    {
        return COPcast(comp->findChild(name.c_str()));
    }
    // Adds a node of type fed by input (wired to input 0), with its
    // parameters set: "opparm name <parms>".
    COP_Node *filter(const std::string &type, const std::string &name,
                     const std::string &input, const std::string &parms = "")
    {
        run("opadd " + type + " " + name);
        if (!input.empty())
            run("opwire " + input + " -0 " + name);
        if (!parms.empty())
            run("opparm " + name + " " + parms);
        return node(name);
    }
    // The cooked image of the node at a frame, w x h (the band of rows
    // below .. below + h - 1 of a full height h + below + above), or an
    // empty frame when the cook fails.
    Frame cookFrame(const std::string &name, int frame, int w, int h,
                    int deep = 0, int below = 0, int above = 0)
    {
        COP_Node *n = node(name);
        if (!n)
            return Frame();
        OP_Context ctx = request(frame, w, h, deep);
        COPsetBand(ctx, below, above);
        if (!n->cook(ctx))
            return Frame();
        return frameOf(static_cast<IMG_Raster *>(n->findCachedData(ctx)));
    }
    std::string errorsOf(const std::string &name)
    {
        COP_Node *n = node(name);
        if (!n)
            return "no node";
        UT_String text;
        n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
};

// One parameter of a layout table in its stored form: token, type word,
// components, defaults ("a b" numbers or a string), menu item tokens
// "a;b;..." or null. Labels are not stored and are not compared.
struct ParmRow {
    const char *token;
    unsigned type;
    int size;
    const char *defaults;
    const char *menu;
};

// Checks a type's templates: the switcher with its two folders (the
// type's page of rows, then the three base parameters), then the rows, then
// the COP base parameters.
inline void expectLayout(const char *typeName, const std::vector<ParmRow> &rows)
{
    SCOPED_TRACE(typeName);
    // The table as start-up fills it (each family's table is filled once,
    // however often the program is wired).
    kvtest::wireModules();
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType(typeName);
    ASSERT_NE(type, nullptr);
    const PRM_Template *t = type->getTemplates();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t[0].getToken(), "stdswitcher");
    EXPECT_EQ(t[0].getType(), unsigned(PRM_WORD_SWITCHER));
    ASSERT_EQ(t[0].getVectorSize(), 2);
    EXPECT_EQ(t[0].getDefaults()[0].getFloat(), float(rows.size()));
    EXPECT_EQ(t[0].getDefaults()[1].getFloat(), 3.0f);
    for (size_t i = 0; i < rows.size(); i++) {
        const ParmRow &r = rows[i];
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_EQ(p.getType(), r.type);
        EXPECT_EQ(p.getVectorSize(), r.size);
        std::ostringstream d;
        for (int c = 0; c < r.size; c++) {
            const PRM_Default &def = p.getDefaults()[c];
            if (c)
                d << " ";
            if ((r.type & PRM_TYPE_CLASS_MASK) == PRM_TYPE_STRING)
                d << (def.getString() ? def.getString() : "");
            else
                d << def.getFloat();
        }
        EXPECT_EQ(d.str(), r.defaults);
        std::string menu;
        if (p.getChoiceListPtr()) {
            PRM_Name *items = nullptr;
            p.getChoiceListPtr()->getChoiceNames(items);
            EXPECT_EQ(p.getChoiceListPtr()->getType(), PRM_CHOICELIST_SINGLE);
            for (; items && items->getToken(); items++)
                menu += std::string(menu.empty() ? "" : ";") + items->getToken();
        }
        EXPECT_EQ(menu, r.menu ? r.menu : "");
    }
    std::vector<std::string> tail;
    for (const PRM_Template *p = t + rows.size() + 1; p->getType(); p++)
        tail.push_back(p->getToken());
    EXPECT_EQ(tail, (std::vector<std::string>{"rasterdepth", "naturaldepth",
                                               "cachesize"}));
}

#define NEED_PYTHON()                                                        \
    if (!kvtest::haveProgram("/usr/bin/python3"))                            \
    GTEST_SKIP() << "no python3"

} // namespace copfilter
