// Shared by the polypatch and polyspline operator tests: the parameter
// layout of a SOP type against a table, and a project loaded through the
// director.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Table.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace soptest {

// One parameter in its stored form: token, type code, size, defaults
// ("a,b"), range ("" none, else "minFlag min maxFlag max"), menu item
// tokens ("a;b;..."). Labels are not stored and are not compared.
struct SopParmRow {
    const char *token;
    unsigned type;
    int size;
    const char *defaults;
    const char *range;
    const char *menu;
};

inline void expectSopLayout(const char *type, const std::vector<SopParmRow> &rows)
{
    SCOPED_TRACE(type);
    // The table as start-up fills it (each family's table is filled once,
    // however often the program is wired).
    kvtest::wireModules();
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType(type);
    ASSERT_NE(op, nullptr);
    const PRM_Template *t = op->getTemplates();
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < rows.size(); i++) {
        const SopParmRow &r = rows[i];
        const PRM_Template &p = t[i];
        SCOPED_TRACE(r.token);
        ASSERT_NE(p.getType(), 0u);
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_EQ(p.getType(), r.type);
        EXPECT_EQ(p.getVectorSize(), r.size);
        std::istringstream items(r.defaults);
        std::string item;
        for (int k = 0; std::getline(items, item, ','); k++) {
            const PRM_Default *d = p.getDefault(k);
            if (item.empty())
                EXPECT_TRUE(!d || !d->getString() || !*d->getString());
            else
                EXPECT_FLOAT_EQ(d ? d->getFloat() : -1e9f, std::stof(item)) << k;
        }
        std::ostringstream range;
        if (const PRM_Range *g = p.getRangePtr())
            range << g->getMinFlags() << " " << g->getMinValue() << " " << g->getMaxFlags() << " "
                  << g->getMaxValue();
        EXPECT_EQ(range.str(), r.range);
        std::string menu;
        if (r.menu && *r.menu == '*') {
            EXPECT_NE(p.getChoiceListPtr(), nullptr);
            continue;
        }
        if (PRM_ChoiceList *m = p.getChoiceListPtr()) {
            PRM_Name *names = nullptr;
            m->getChoiceNames(names);
            for (int k = 0; names && names[k].getToken(); k++)
                menu += std::string(k ? ";" : "") + names[k].getToken();
        }
        EXPECT_EQ(menu, r.menu ? r.menu : "");
    }
    EXPECT_EQ(t[rows.size()].getType(), 0u);
}

// Writes the project members with our CPIO writer and reads them through
// the director's "kvnread".
inline void loadProject(OP_Director &director, const std::string &path,
                        const std::vector<std::pair<std::string, std::string>> &members,
                        std::ostringstream &err)
{
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(members);
    }
    std::ostringstream out;
    director.getCommandManager()->execute(("kvnread " + path).c_str(), 0, &out, &err, 1);
}

} // namespace soptest
