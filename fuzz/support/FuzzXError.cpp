// The drawing fuzz targets' answer to an X error no handler took: a request
// the drawing code got wrong is a finding, so the run ends and libFuzzer
// keeps the input that caused it.
#include "tests/support/KvXvfb.h"

#include <stdio.h>
#include <stdlib.h>

namespace kvtest {

void reportUnhandledXError(const std::string &text)
{
    fprintf(stderr, "%s\n", text.c_str());
    abort();
}

} // namespace kvtest
