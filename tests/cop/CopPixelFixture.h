// The fixture of the pixel operator tests: a COP network driven by
// commands (opadd, opparm, opwire) as a loaded project would be, an image
// source whose pixels a test sets, cooks of full images and of bands, a
// check of a type's parameter layout, and the Python reference scripts of
// tests/cop.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace coppix {

// Channel values of an image, RGBA, row 0 (the bottom row) first; 8-bit
// images hold 0..255.
using Pixels = std::vector<uint16_t>;

// An image source of fixed pixels: w x h at its depth (0 8-bit, 1 16-bit);
// a band request gets the band's rows.
class TestPixels : public COP_Node {
public:
    using COP_Node::COP_Node;
    void setImage(int width, int height, int depth, const Pixels &values)
    {
        w = width;
        h = height;
        deep = depth;
        values_ = values;
        setRasterDepth(depth);
        opChanged(OP_PARM_CHANGED, 0);
    }
    void computeResolution(OP_Context &ctx) override
    {
        ctx.xres = (int16_t)w;
        ctx.yres = (int16_t)h;
        ctx.deep = (int16_t)deep;
    }
    int cookMyRaster(OP_Context &ctx) override
    {
        const int below = COProwsBelow(ctx);
        auto *r = new IMG_Raster((short)w, ctx.yres, deep);
        for (int y = 0; y < ctx.yres; y++)
            for (int x = 0; x < w; x++) {
                const size_t at = (size_t(y + below) * w + x) * 4;
                for (int c = 0; c < 4; c++) {
                    const uint16_t v = at + c < values_.size() ? values_[at + c] : 0;
                    if (deep)
                        (&r->getPixel16((short)x, (short)y)->r)[c] = v;
                    else
                        (&r->getPixel((short)x, (short)y)->r)[c] = (uint8_t)v;
                }
            }
        r->setDepth(ctx.deep == 1 ? 1 : 0);
        r->setBand(below, COProwsAbove(ctx));
        if (ctx.data) {
            auto *dest = static_cast<IMG_Raster *>(ctx.data);
            dest->setDepth(r->getDepth());
            dest->copyFrom(*r);
            delete r;
            storeCookedRaster(nullptr, ctx);
        } else {
            storeCookedRaster(r, ctx);
        }
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    int w = 1, h = 1, deep = 0;
    Pixels values_ = Pixels(4, 0);
};

inline void addPixelSource()
{
    OP_OperatorTable *t = COPgetOperatorTable();
    if (t->getOperatorType("testpixels"))
        return;
    kvtest::addTestType(t, new OP_OperatorType(
        "testpixels", "testpixels", coptest::make<TestPixels>,
        COP_Node::getBaseTemplateChain(), 0, 0,
        COP_Node::getBaseVariableChain(), 0));
}

// The values of an image (RGBA, row 0 first).
inline Pixels valuesOf(const IMG_Raster *r)
{
    Pixels v;
    if (!r)
        return v;
    for (int y = 0; y < r->getYres(); y++)
        for (int x = 0; x < r->getXres(); x++)
            for (int c = 0; c < 4; c++)
                v.push_back(r->getDepth() == 1
                                ? (&r->getPixel16((short)x, (short)y)->r)[c]
                                : (&r->getPixel((short)x, (short)y)->r)[c]);
    return v;
}

// One parameter row of a layout in its stored form: token, type word,
// components, defaults ("1,0"; a menu default by its token) and menu item
// tokens ("a;b;..."). Labels are not stored and are not compared.
struct ParmRow {
    const char *token;
    unsigned type;
    int size;
    const char *defaults;
    const char *menu;
};

inline std::string menuItems(const PRM_Template &p)
{
    std::string s;
    const PRM_ChoiceList *m = p.getChoiceListPtr();
    if (!m)
        return s;
    for (const PRM_Name *n = m->getItems(); n && n->getToken(); n++)
        s += std::string(s.empty() ? "" : ";") + n->getToken();
    return s;
}

class PixelFixture : public coptest::CopFixture {
protected:
    void SetUp() override
    {
        CopFixture::SetUp();
        addPixelSource();
    }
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
    COP_Node *node(const std::string &name)
    {
        return COPcast(comp->findChild(name.c_str()));
    }
    // A pixel source called name holding values.
    TestPixels *source(const std::string &name, int w, int h, int depth,
                       const Pixels &values)
    {
        if (!node(name))
            run("opadd testpixels " + name);
        auto *src = dynamic_cast<TestPixels *>(node(name));
        if (src) {
            src->setFrameRange(1, 10);
            src->setImage(w, h, depth, values);
        }
        return src;
    }
    // The full image of a node at a frame, at its own size and depth.
    Pixels cook(const std::string &name, int frame = 1, int *depth = nullptr)
    {
        COP_Node *n = node(name);
        if (!n)
            return {};
        OP_Context ctx = request(frame, 0, 0);
        n->getResolution(ctx);
        IMG_Raster *r = cookImage(n, ctx);
        if (depth)
            *depth = r ? r->getDepth() : -1;
        return valuesOf(r);
    }
    // Rows below .. below + rows - 1 of the image, cooked as a band by
    // itself (not cut from a full image cached before).
    Pixels cookBand(const std::string &name, int below, int rows,
                    int frame = 1)
    {
        COP_Node *n = node(name);
        if (!n)
            return {};
        n->clearCache();
        OP_Context ctx = request(frame, 0, 0);
        n->getResolution(ctx);
        const int full = ctx.yres;
        ctx.yres = (int16_t)rows;
        COPsetBand(ctx, below, full - below - rows);
        return valuesOf(cookImage(n, ctx));
    }
    std::string errors(const std::string &name)
    {
        COP_Node *n = node(name);
        UT_String text;
        if (n)
            n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    // The layout of a registered type: the parameter count of each of the
    // switcher's folders, then the rows in order, then the chain's next
    // templates starting with next.
    void expectLayout(const char *type, const std::vector<int> &folders,
                      const std::vector<ParmRow> &rows, const char *next)
    {
        SCOPED_TRACE(type);
        OP_OperatorType *op = COPgetOperatorTable()->getOperatorType(type);
        ASSERT_NE(op, nullptr);
        const PRM_Template *t = op->getTemplates();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
        EXPECT_STREQ(t[0].getToken(), "stdswitcher");
        std::vector<int> got;
        for (int i = 0; i < t[0].getVectorSize(); i++) {
            const PRM_Default *d = t[0].getDefault(i);
            got.push_back(d ? (int)d->getFloat() : 0);
        }
        EXPECT_EQ(got, folders);
        for (size_t i = 0; i < rows.size(); i++) {
            const ParmRow &r = rows[i];
            const PRM_Template &p = t[i + 1];
            SCOPED_TRACE(r.token);
            ASSERT_NE(p.getType(), 0u);
            EXPECT_STREQ(p.getToken(), r.token);
            EXPECT_EQ(p.getType(), r.type);
            EXPECT_EQ(p.getVectorSize(), r.size);
            std::istringstream items(r.defaults);
            std::string item;
            for (int k = 0; std::getline(items, item, ','); k++) {
                const PRM_Default *d = p.getDefault(k);
                ASSERT_NE(d, nullptr);
                char *end = nullptr;
                const float want = std::strtof(item.c_str(), &end);
                if (end && *end == '\0')
                    EXPECT_FLOAT_EQ(d->getFloat(), want) << "default " << k;
                else
                    EXPECT_EQ(d->getString() ? d->getString() : "", item)
                        << "default " << k;
            }
            EXPECT_EQ(menuItems(p), r.menu ? r.menu : "");
        }
        EXPECT_STREQ(t[rows.size() + 1].getToken(), next);
    }
};

// Runs a reference script of tests/cop on dir (see the script for its
// files); false when it could not run.
inline bool runReference(const std::string &script, const std::string &dir)
{
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/cop/" + script + "' '" + dir + "'";
    return kvtest::runCommand(cmd) == 0;
}

inline std::string bytesOf(const Pixels &v)
{
    std::string s(v.size() * 2, '\0');
    for (size_t i = 0; i < v.size(); i++) {
        s[2 * i] = char(v[i] & 255);
        s[2 * i + 1] = char(v[i] >> 8);
    }
    return s;
}

inline Pixels pixelsOf(const std::string &bytes)
{
    Pixels v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = uint16_t((unsigned char)bytes[2 * i] |
                        ((unsigned char)bytes[2 * i + 1] << 8));
    return v;
}

} // namespace coppix
