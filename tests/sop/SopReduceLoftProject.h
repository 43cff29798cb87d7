// The polyreduce and polyloft tests' common parts: a surface network in a
// project file written with our own CPIO writer and loaded through the
// director, the reference script (tests/sop/reduce_loft_ref.py), and the
// parameter layout check.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Node.h"
#include "tests/obj/ObjTestFixture.h"
#include "tests/op/OpProjectWriter.h"

namespace reduceloft {

using Members = std::vector<std::pair<std::string, std::string>>;
using RefRows = std::map<std::string, std::vector<std::vector<double>>>;

// Loads a surface network from a project file, cooks its nodes by path, and supplies the expected
// numbers and parameter layouts to compare them with. load comes first, since sop and cook look
// nodes up in the director that kvnread filled; clearObjects empties /obj between two loads in one
// test. reference is independent of the loaded project: it passes text records to a Python script
// through scratch files and groups the answer lines by id. expectLayout stands apart from the
// fixture and walks a template array beside a table of Layout rows.
class ProjectFixture : public ObjFixture {
public:
    void load(const Members &members)
    {
        const std::string project = dir.file("p.kvn");
        {
            // The inner scope closes the stream, so the archive is fully on disk before kvnread
            // opens it.
            std::ofstream f(project, std::ios::binary);
            f << optest::writeArchive(members);
        }
        std::ostringstream out;
        director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out,
                                               &loadErrors, 1);
    }
    // Removes every object, so that the next project loads under the same
    // names.
    void clearObjects()
    {
        // The cast gives null when /obj is missing or is not a network, and then nothing is
        // removed.
        if (auto *objs = dynamic_cast<OP_Network *>(director->findNode("/obj")))
            objs->destroyAllChildren();
    }
    SOP_Node *sop(const char *path) { return dynamic_cast<SOP_Node *>(director->findNode(path)); }
    GU_Detail *cook(const char *path, float t)
    {
        // A path that names no node, or a node that is not a SOP, gives null here instead of a
        // crash in the cook.
        SOP_Node *n = sop(path);
        if (!n)
            return nullptr;
        OP_Context ctx(t);
        return n->getCookedGeo(ctx);
    }
    static std::string errorsOf(SOP_Node *n)
    {
        UT_String s;
        n->getErrorManager().getErrorMessages(s);
        // The buffer can be null, and a std::string must not be built from a null pointer, so that
        // case becomes an empty string.
        return s.buffer() ? s.buffer() : "";
    }
    // Returns false when the input can't be written, the script exits non-zero or its output can't
    // be read. Rows are added to what the map already holds, so pass an empty map for a fresh
    // answer.
    static bool reference(const std::string &input, RefRows &rows)
    {
        kvtest::ScratchDir scratch;
        if (!kvtest::writeFile(scratch.file("in.txt"), input))
            return false;
        const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                                "/tests/sop/reduce_loft_ref.py' '" + scratch.file("in.txt") +
                                "' '" + scratch.file("out.txt") + "'";
        if (kvtest::runCommand(cmd) != 0)
            return false;
        std::string out;
        if (!kvtest::readFile(scratch.file("out.txt"), out))
            return false;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id;
            // Blank lines have no id and are skipped.
            if (!(words >> id))
                continue;
            std::vector<double> values;
            double v;
            while (words >> v)
                values.push_back(v);
            // An id may repeat, each line adding one row: "a 1 2" then "a 3" gives rows["a"] =
            // {{1, 2}, {3}}.
            rows[id].push_back(values);
        }
        return true;
    }

    kvtest::ScratchDir dir;
    std::ostringstream loadErrors;
};

// One template in its stored form, as the operator's description gives it
// (labels are not stored and are not compared).
struct Layout {
    const char *token;
    unsigned type;
    int size;
    // Compared with the default of the first component only, also when size is above 1.
    float def;
    const char *defText; // string default, or null
    // When both flag fields are 0 the range is not looked at, so the two limit values then have no
    // effect.
    int minFlags;
    float minValue;
    int maxFlags;
    float maxValue;
    std::vector<std::string> menu; // static item tokens; {"*"}: generated
};

inline void expectLayout(const PRM_Template *t, const std::vector<Layout> &rows)
{
    // Declared outside the loop because the checks after it need the place where the walk stopped.
    size_t i = 0;
    for (; t[i].getType() != PRM_TYPE_NONE && i < rows.size(); i++) {
        const Layout &r = rows[i];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        const PRM_Default *d = t[i].getDefault(0);
        if ((r.type & PRM_TYPE_CLASS_MASK) == PRM_TYPE_ORDINAL && (r.type & PRM_TYPE_SWITCHER))
            continue;
        // A switcher's default texts name its folders: labels, not compared
        // (its parameter counts are).
        if (d) {
            EXPECT_FLOAT_EQ(d->getFloat(), r.def);
            if (r.defText) {
                EXPECT_STREQ(d->getString(), r.defText);
            } else if (d->getString() && !(r.type & PRM_TYPE_SWITCHER)) {
                EXPECT_STREQ(d->getString(), "");
            }
        } else {
            // A template without a default matches only a row with def 0 and a null defText.
            EXPECT_EQ(r.def, 0.0f);
            EXPECT_EQ(r.defText, nullptr);
        }
        const PRM_Range *range = t[i].getRangePtr();
        if (r.minFlags || r.maxFlags) {
            // The ASSERT forms return from this function at once, so the pointer is not used when
            // null; later templates then go unchecked.
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(range->getMinFlags(), r.minFlags);
            EXPECT_EQ(range->getMaxFlags(), r.maxFlags);
            EXPECT_FLOAT_EQ(range->getMinValue(), r.minValue);
            EXPECT_FLOAT_EQ(range->getMaxValue(), r.maxValue);
        }
        const PRM_ChoiceList *menu = t[i].getChoiceListPtr();
        if (r.menu.empty()) {
            EXPECT_EQ(menu, nullptr);
        } else if (r.menu[0] == "*") {
            ASSERT_NE(menu, nullptr);
            EXPECT_NE(menu->getGenerator(), nullptr);
        } else {
            ASSERT_NE(menu, nullptr);
            std::vector<std::string> items;
            // The item list ends at an entry with a null token.
            for (const PRM_Name *n = menu->getItems(); n && n->getToken(); n++)
                items.push_back(n->getToken());
            EXPECT_EQ(items, r.menu);
        }
    }
    // Together these two checks catch a length mismatch either way. With three templates and two
    // rows the walk stops at 2, which passes here but finds a third template below; with two
    // templates and three rows this check fails.
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(t[i].getType(), unsigned(PRM_TYPE_NONE));
}

} // namespace reduceloft
