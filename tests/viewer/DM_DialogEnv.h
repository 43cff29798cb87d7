// What tests of dialog-reading viewer objects set up: the program's data
// folder on the search path, messages into the test's stream and an
// off-screen pixel scale; stop() puts everything back.
#pragma once

#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"

#include <ostream>

inline void DMstartDialogEnv(std::ostream &errors)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    UTsetErrorStream(&errors);
    UIsetOffscreenPixelsPerUnit(10);
}

inline void DMstopDialogEnv()
{
    UIresetDialogReader();
    UIresetWidgetFactory();
    UTsetErrorStream(nullptr);
    UTunsetEnv("KELVO_PATH");
}
