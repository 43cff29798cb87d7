// The player program: wires every module, makes the player and runs the
// start-up body.
#include "app/AP_Install.h"
#include "app/AP_Startup.h"
#include "app/PLAY_Application.h"
#include "sys/SYS_Fd.h"
#include "util/UT_Env.h"

#include <iostream>

int main(int argc, char **argv)
{
    // Before any file is opened: a file given the number of a closed
    // standard output would be taken for it.
    SYSholdStandardFds();
    APinstallModules();
    static PLAY_Application *player = new PLAY_Application();
    (void)player;
    // The check runs once the player itself is wired: a hook left empty is
    // a fault of start-up and always written; KELVO_HOOK_REPORT also lists
    // the hooks that hold stand-ins until a later part is built.
    const char *listInert = UTgetEnv("KELVO_HOOK_REPORT");
    APwriteHookReport(APcheckHooks(), std::cerr, listInert && *listInert);
    return APstartup(argc, argv);
}
