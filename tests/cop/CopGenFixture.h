// The fixture of the generator, file, fetch and sub-network operator tests:
// nodes are added, set and wired by commands in /comp/img1 as a synth's
// project does ("opadd", "opparm", "opwire"), cooked for a frame, size,
// band and depth, and their pixels read back. Also a check of a type's
// parameter layout against a table, and runs of the Python references.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvTestSupport.h"

namespace coptest {

// One parameter in its stored form (labels are not stored and are not
// compared).
struct CopParmRow {
    const char *token;
    unsigned type;
    int size;
    const char *defaults; // components separated by ","
    const char *menu;     // item tokens "a;b;..." or null
};

inline std::string copMenuItems(const PRM_Template &t)
{
    std::string got;
    if (PRM_ChoiceList *m = t.getChoiceListPtr()) {
        // Static items, or the items a generator builds when shown.
        PRM_Name *items = nullptr;
        m->getChoiceNames(items);
        for (int i = 0; items && items[i].getToken(); i++)
            got += std::string(i ? ";" : "") + items[i].getToken();
    }
    return got;
}

// The parameters of the COP type against its folders (parameters on each;
// the folder of the three base parameters last) and rows; the base
// parameters must follow them.
inline void expectCopLayout(const char *type, const std::vector<int> &pages,
                            const std::vector<CopParmRow> &rows)
{
    SCOPED_TRACE(type);
    OP_OperatorType *op = COPgetOperatorTable()->getOperatorType(type);
    ASSERT_NE(op, nullptr);
    const PRM_Template *t = op->getTemplates();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t[0].getType(), (unsigned)PRM_WORD_SWITCHER);
    EXPECT_STREQ(t[0].getToken(), "stdswitcher");
    std::vector<int> gotPages;
    for (int i = 0; i < t[0].getVectorSize(); i++) {
        const PRM_Default *d = t[0].getDefault(i);
        gotPages.push_back(d ? (int)d->getFloat() : 0);
    }
    std::vector<int> wantPages = pages;
    wantPages.push_back(3);
    EXPECT_EQ(gotPages, wantPages);
    for (size_t i = 0; i < rows.size(); i++) {
        const CopParmRow &r = rows[i];
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(r.token);
        ASSERT_NE(p.getType(), 0u) << "missing " << r.token;
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_EQ(p.getType(), r.type);
        EXPECT_EQ(p.getVectorSize(), r.size);
        const bool isText = p.getValueClass() == PRM_TYPE_STRING;
        std::istringstream items(r.defaults ? r.defaults : "");
        std::string item;
        for (int k = 0; std::getline(items, item, ','); k++) {
            const PRM_Default *d = p.getDefault(k);
            // A number, or the text of a default expression or menu token.
            char *end = nullptr;
            const float number = std::strtof(item.c_str(), &end);
            if (!isText && !item.empty() && end && *end == '\0') {
                EXPECT_FLOAT_EQ(d ? d->getFloat() : -1e9f, number)
                    << "default " << k;
            } else {
                EXPECT_EQ(d && d->getString() ? d->getString() : "", item)
                    << "default " << k;
            }
        }
        if (r.menu) {
            EXPECT_EQ(copMenuItems(p), r.menu);
        }
    }
    const size_t base = rows.size() + 1;
    EXPECT_STREQ(t[base].getToken(), "rasterdepth");
    EXPECT_STREQ(t[base + 2].getToken(), "cachesize");
    EXPECT_EQ(t[base + 3].getType(), 0u);
}

// A parameter's range as (min flags, min, max flags, max).
inline std::vector<float> copRange(const char *type, const char *token)
{
    OP_OperatorType *op = COPgetOperatorTable()->getOperatorType(type);
    for (const PRM_Template *p = op ? op->getTemplates() : nullptr;
         p && p->getType(); p++)
        if (std::string(p->getToken()) == token) {
            const PRM_Range *r = p->getRangePtr();
            if (!r)
                return {};
            return {float(r->getMinFlags()), r->getMinValue(),
                    float(r->getMaxFlags()), r->getMaxValue()};
        }
    return {};
}

class CopGenFixture : public CopFixture {
protected:
    // Runs command lines in /comp/img1, one at a time; the error text.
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
    COP_Node *node(const std::string &path)
    {
        return COPcast(comp->findNode(path.c_str()));
    }
    // A request for rows below .. below + h - 1 of a (w x h + below +
    // above) image at frame.
    static OP_Context band(int frame, int w, int h, int below, int above,
                           int deep = 0)
    {
        OP_Context c = request(frame, w, h, deep);
        COPsetBand(c, below, above);
        return c;
    }
    IMG_Raster *cook(const std::string &name, OP_Context ctx)
    {
        COP_Node *n = node(name);
        return n ? cookImage(n, ctx) : nullptr;
    }
    IMG_Raster *cook(const std::string &name, int frame, int w, int h,
                     int deep = 0)
    {
        return cook(name, request(frame, w, h, deep));
    }
    // The node's resolution at frame (0 x 0 replaced by 640 x 486).
    std::pair<int, int> resolution(const std::string &name, int frame = 1)
    {
        OP_Context c = request(frame, 0, 0);
        node(name)->getResolution(c);
        return {c.xres, c.yres};
    }
    std::string errors(const std::string &name)
    {
        COP_Node *n = node(name);
        if (!n)
            return "no node " + name;
        UT_String text;
        n->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    int severity(const std::string &name)
    {
        COP_Node *n = node(name);
        return n ? n->getErrorManager().getSeverity() : -1;
    }
    // The pixels of an 8-bit image, bottom row first, 4 bytes each.
    static std::vector<int> pixels8(const IMG_Raster *r)
    {
        std::vector<int> v;
        if (!r || r->getDepth() != 0)
            return v;
        const unsigned char *p =
            static_cast<const unsigned char *>(r->getPixels());
        v.assign(p, p + size_t(r->getXres()) * r->getYres() * 4);
        return v;
    }
    // Rows first .. first + n - 1 of an image's 8-bit pixels.
    static std::vector<int> rows8(const IMG_Raster *r, int first, int n)
    {
        std::vector<int> all = pixels8(r);
        const size_t row = size_t(r ? r->getXres() : 0) * 4;
        if (all.size() < row * size_t(first + n))
            return {};
        return std::vector<int>(all.begin() + long(row * first),
                                all.begin() + long(row * (first + n)));
    }
    // Output lines of a Python reference script in tests/cop.
    static std::vector<std::string> python(const std::string &script,
                                           const std::string &args)
    {
        std::string out;
        const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                                "/tests/cop/" + script + "' " + args;
        EXPECT_EQ(kvtest::runCommand(cmd, &out), 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
};

} // namespace coptest
