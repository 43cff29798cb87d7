// Reads the reference records of tests/math/data/matrix_golden.txt (made by
// tests/math/gen_matrix_golden.py with numpy and scipy).
#pragma once

#include "KvTestSupport.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

struct GoldenRecord {
    std::string tag;
    std::vector<double> v;
};

// All records whose tag is tag, in file order; empty when the file is
// missing.
inline std::vector<GoldenRecord> loadMatrixGolden(const std::string &tag)
{
    std::vector<GoldenRecord> out;
    std::ifstream in(sourceDir() + "/tests/math/data/matrix_golden.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        GoldenRecord r;
        ls >> r.tag;
        if (r.tag != tag)
            continue;
        double d;
        while (ls >> d)
            r.v.push_back(d);
        out.push_back(r);
    }
    return out;
}

} // namespace kvtest
