// The network of the layout operators' tests (crop, scale, mosaic,
// stretch): nodes are added, wired and set by commands, cooked through the
// engine, and their pixels handed to the Python reference script
// tests/cop/layout_ref.py (numpy, Pillow, ImageMagick) as raw files. Type
// layouts are checked with expectCopLayout (CopGenFixture.h).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/cop/CopGenFixture.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace coptest {

// A generator whose image changes with the frame when it has more than one.
class LayoutGen : public TestGen {
public:
    using TestGen::TestGen;
    void updateTimeDependence(OP_Context &ctx) override
    {
        TestGen::updateTimeDependence(ctx);
        int first = 0, last = 0;
        getFrameRange(first, last);
        if (last > first)
            flags().timeDependent = 1;
    }
    // With forget set, every cook first drops the images cooked before, as
    // a cook that changes the node's own parameters does.
    int cookMyRaster(OP_Context &ctx) override
    {
        if (forget)
            clearImageCaches(0);
        return TestGen::cookMyRaster(ctx);
    }
    bool forget = false;
};

class LayoutFixture : public CopFixture {
protected:
    void SetUp() override
    {
        CopFixture::SetUp();
        OP_OperatorTable *t = COPgetOperatorTable();
        if (!t->getOperatorType("layoutgen"))
            kvtest::addTestType(t, new OP_OperatorType(
                "layoutgen", "layoutgen", make<LayoutGen>,
                COP_Node::getBaseTemplateChain(), 0, 0,
                COP_Node::getBaseVariableChain(), 0));
    }
    // Runs command lines in /comp/img1; each must say nothing on the error
    // stream.
    void run(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        CMD_Manager *m = director->getCommandManager();
        m->execute("opcf /comp/img1", 0, &out, &err, 1);
        while (std::getline(in, line))
            m->execute(line.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << lines;
    }
    COP_Node *node(const std::string &name)
    {
        return COPcast(comp->findChild(name.c_str()));
    }
    // A generator of w x h pixels (genPixel) with frames first..last, time
    // dependent when it has more than one.
    TestGen *gen(const std::string &name, int w, int h, int first = 1,
                 int last = 1)
    {
        run("opadd layoutgen " + name);
        TestGen *g = dynamic_cast<TestGen *>(node(name));
        if (g) {
            g->width = w;
            g->height = h;
            g->setFrameRange(first, last);
        }
        return g;
    }
    // Cooks a node for a request and answers its image (null on failure).
    // Each request is a frame of its own, as each frame of the player is:
    // the cook budget counts the seconds of a frame's cooks, and the
    // test's requests at one time, one after the other, would add up to a
    // frame's seconds on a loaded machine.
    IMG_Raster *cook(const std::string &name, int frame, int w, int h,
                     int below = 0, int above = 0, int deep = 0)
    {
        COP_Node *n = node(name);
        if (!n)
            return nullptr;
        OP_Context c = request(frame, w, h, deep);
        COPsetBand(c, below, above);
        CH_Manager::getCurrent()->getCookBudget().start(c.time);
        return cookImage(n, c);
    }
    // The node's own resolution at frame 1.
    std::pair<int, int> resolution(const std::string &name)
    {
        OP_Context c = request(1, 0, 0);
        node(name)->getResolution(c);
        return {c.xres, c.yres};
    }
    std::string errors(const std::string &name)
    {
        UT_String text;
        if (COP_Node *n = node(name))
            n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    // Writes the raster for the reference script: a text line "KVRAW width
    // height bytes-a-channel", then the pixels as stored (rows from the
    // bottom, RGBA).
    std::string dump(const IMG_Raster *r, const std::string &name)
    {
        const std::string path = dir.file(name + ".kvraw");
        std::ostringstream head;
        head << "KVRAW " << r->getXres() << " " << r->getYres() << " "
             << (r->getDepth() == 1 ? 2 : 1) << "\n";
        std::string bytes = head.str();
        bytes.append(static_cast<const char *>(r->getPixels()),
                     size_t(r->getXres()) * r->getYres() *
                         r->getBytesPerPixel());
        EXPECT_TRUE(kvtest::writeFile(path, bytes));
        return path;
    }
    // Runs tests/cop/layout_ref.py with arguments; 0 when it agrees, with
    // its report otherwise.
    int reference(const std::string &args, std::string *report)
    {
        return kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                      "/tests/cop/layout_ref.py' " + args +
                                      " 2>&1",
                                  report);
    }
    // Rows [y0, y1] of full equal the rows of band.
    static bool sameRows(const IMG_Raster *full, const IMG_Raster *band,
                         int y0)
    {
        if (!full || !band || full->getXres() != band->getXres() ||
            full->getDepth() != band->getDepth() ||
            y0 + band->getYres() > full->getYres())
            return false;
        const size_t row = size_t(full->getXres()) * full->getBytesPerPixel();
        return std::memcmp(static_cast<const char *>(full->getPixels()) +
                               row * size_t(y0),
                           band->getPixels(), row * band->getYres()) == 0;
    }

    kvtest::ScratchDir dir;
};

} // namespace coptest
