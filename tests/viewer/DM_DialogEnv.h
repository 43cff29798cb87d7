// What tests of dialog-reading viewer objects set up: the program's data
// folder on the search path, messages into the test's stream and a UI
// manager on the test's queue (set before) without a display, at 10 pixels
// a unit; its end puts everything back.
#pragma once

#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Env.h"

#include <iostream>
#include <memory>
#include <ostream>

// Open for the life of the object.
class DM_DialogEnv {
public:
    explicit DM_DialogEnv(std::ostream &errors) : myErrors(std::cerr, errors)
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        VFSinstall();
        myManager = std::make_unique<UI_Manager>(UI_Object::getQueue(), nullptr);
        myManager->setOffscreenPixelsPerUnit(10);
    }
    ~DM_DialogEnv()
    {
        UIresetDialogReader();
        UIresetWidgetFactory();
        myManager.reset();
        UTunsetEnv("KELVO_PATH");
    }
    DM_DialogEnv(const DM_DialogEnv &) = delete;
    DM_DialogEnv &operator=(const DM_DialogEnv &) = delete;

private:
    kvtest::StreamRedirect myErrors;
    std::unique_ptr<UI_Manager> myManager;
};
