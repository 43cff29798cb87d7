// The files the player ships (its colour table, resources and icons) on
// the search path, read through the archive layer as the player reads
// them: what the tests of looks and gadgets on the screen start from.
#pragma once

#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

namespace kvtest {

inline void useShippedData()
{
    UTsetEnv("KELVO_PATH",
             (sourceDir() + "/data/config;" + sourceDir() + "/data").c_str());
    VFSinstall();
}

} // namespace kvtest
