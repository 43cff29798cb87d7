// Runs the reference script of the add, grid and iso-surface tests
// (tests/sop/sopgen_ref.py) on records and answers its output lines grouped
// by record id, each line as its words after the id.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "op/OP_Node.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "tests/support/KvTestSupport.h"

namespace sopgentest {

using Lines = std::map<std::string, std::vector<std::vector<std::string>>>;

inline bool runReference(const std::string &input, Lines &lines)
{
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), input))
        return false;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/sop/sopgen_ref.py' '" + dir.file("in.txt") + "' '" +
                            dir.file("out.txt") + "'";
    if (kvtest::runCommand(cmd) != 0)
        return false;
    std::string out;
    if (!kvtest::readFile(dir.file("out.txt"), out))
        return false;
    std::istringstream all(out);
    std::string line;
    while (std::getline(all, line)) {
        std::istringstream words(line);
        std::string id, w;
        if (!(words >> id))
            continue;
        std::vector<std::string> rest;
        while (words >> w)
            rest.push_back(w);
        lines[id].push_back(rest);
    }
    return true;
}

// Puts an expression on one component of a node's parameter; false when
// the node has no such parameter.
inline bool setExpression(OP_Node *node, const char *parm, int component, const char *text)
{
    PRM_Parm *p = node && node->getParmList() ? node->getParmList()->getParm(parm) : nullptr;
    if (!p)
        return false;
    p->removeChannel(component);
    p->addChannel(component, text);
    return true;
}

} // namespace sopgentest
