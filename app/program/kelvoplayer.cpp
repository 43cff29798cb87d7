// The player program: wires every module, makes the player and runs the
// start-up body.
#include "app/AP_Install.h"
#include "app/AP_Startup.h"
#include "app/PLAY_Application.h"

int main(int argc, char **argv)
{
    APinstallModules();
    static PLAY_Application *player = new PLAY_Application();
    (void)player;
    return APstartup(argc, argv);
}
