// A project wired as start-up wires it: a director whose "obj" network
// makes the object types, reset after each test.
#pragma once

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_Matrix4.h"
#include "obj/OBJ_Node.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Director.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

class ObjFixture : public kvtest::WiredTree {
public:
    OBJ_Node *make(const char *type, const char *name)
    {
        return dynamic_cast<OBJ_Node *>(objects->createNode(type, name));
    }
    static void setVec(OBJ_Node *n, const char *parm, double x, double y,
                       double z, float t = 0)
    {
        n->setFloat(parm, (float)x, 0, t);
        n->setFloat(parm, (float)y, 1, t);
        n->setFloat(parm, (float)z, 2, t);
    }
};

// Element-wise comparison of two matrices within tol.
inline ::testing::AssertionResult matricesNear(const UT_DMatrix4 &a,
                                               const UT_DMatrix4 &b,
                                               double tol = 1e-5)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (!(std::fabs(a(r, c) - b(r, c)) <= tol)) {
                std::ostringstream os;
                os << "differ at [" << r << "][" << c << "]: " << a(r, c)
                   << " vs " << b(r, c) << "\n";
                for (int i = 0; i < 4; i++)
                    os << a(i, 0) << " " << a(i, 1) << " " << a(i, 2) << " "
                       << a(i, 3) << "   |   " << b(i, 0) << " " << b(i, 1)
                       << " " << b(i, 2) << " " << b(i, 3) << "\n";
                return ::testing::AssertionFailure() << os.str();
            }
    return ::testing::AssertionSuccess();
}

// Runs a reference script of tests/obj over the lines (given as its input
// file) and reads one matrix of 16 numbers per line from its output file.
inline bool pythonReference(const char *script,
                            const std::vector<std::string> &lines,
                            std::vector<UT_DMatrix4> &out)
{
    kvtest::ScratchDir dir;
    std::string in = dir.file("in.txt"), res = dir.file("out.txt");
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    if (!kvtest::writeFile(in, text))
        return false;
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/obj/" + script + "' '" + in + "' '" + res + "'";
    if (kvtest::runCommand(cmd) != 0)
        return false;
    std::ifstream f(res);
    for (size_t i = 0; i < lines.size(); i++) {
        UT_DMatrix4 m;
        for (int e = 0; e < 16; e++)
            if (!(f >> m.data()[e]))
                return false;
        out.push_back(m);
    }
    return true;
}
