// Reads the reference records of tests/math/data/dmatrix_golden.txt (made
// by tests/math/gen_dmatrix_golden.py with numpy and scipy).
#pragma once

#include "KvTestSupport.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

// All records whose tag is tag, in file order, each as its list of
// numbers; empty when the file is missing.
inline std::vector<std::vector<double>> loadDMatrixGolden(const std::string &tag)
{
    std::vector<std::vector<double>> out;
    std::ifstream in(sourceDir() + "/tests/math/data/dmatrix_golden.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string t;
        ls >> t;
        if (t != tag)
            continue;
        std::vector<double> v;
        double d;
        while (ls >> d)
            v.push_back(d);
        out.push_back(v);
    }
    return out;
}

} // namespace kvtest
