// The tests' answer to an X error no handler took: the running test fails
// with its text.
#include "KvXvfb.h"

#include <gtest/gtest.h>

namespace kvtest {

void reportUnhandledXError(const std::string &text)
{
    ADD_FAILURE() << text;
}

} // namespace kvtest
