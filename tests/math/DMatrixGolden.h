// Reads the reference records of tests/math/data/dmatrix_golden.txt (made
// by tests/math/gen_dmatrix_golden.py with numpy and scipy).
#pragma once

#include "tests/support/KvTestSupport.h"

#include <string>
#include <vector>

namespace kvtest {

// All records whose tag is tag, in file order, each as its list of
// numbers; empty when the file is missing.
inline std::vector<std::vector<double>> loadDMatrixGolden(const std::string &tag)
{
    return loadTaggedRecords("tests/math/data/dmatrix_golden.txt", tag);
}

} // namespace kvtest
