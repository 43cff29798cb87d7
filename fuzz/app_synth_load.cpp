// A synth file in: mounted as the player mounts it, its project loaded
// into the run's project at the synth's trust (the load replaces the
// previous one), its panel member looked up and its start script run at
// the synth's trust with a small budget; then the synth is unloaded and the
// project cleared. The process environment must stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/AP_Install.h"
#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "fuzz/FuzzProject.h"
#include "io/VFS_Archive.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"

namespace {

FuzzSession *theSession = nullptr;
std::ostringstream theSink;
std::string thePath;
bool theCanary = false;

void ignoreQuit(void *) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession("player");
    CMD_Manager *cmd = theSession->director->getCommandManager();
    fuzzQuietPlayer(*cmd, theSink);
    cmd->setQuitCallback(ignoreQuit, nullptr);
    thePath = "/tmp/kv_fuzz_synth_" + std::to_string(getpid()) + ".kvs";
    theCanary = std::getenv("KV_FUZZ_CANARY") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(thePath.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    VFS_Archive *archive = vfsGetArchive(0);
    if (archive->mountAux(thePath.c_str()) == VFS_LOAD_OK) {
        OP_Director *project = theSession->director.get();
        CMD_Manager *cmd = project->getCommandManager();
        cmd->startFrame();
        PLAYloadSynthProject(*project);
        std::string text;
        if (PLAYreadSynthText("panel", text))
            PLAYfindPanelNode(project, text);
        if (PLAYreadSynthText("startscript", text))
            PLAYrunSynthScript(*cmd, text);
        if (theCanary)
            __builtin_trap();
        cmd->endSynth();
        theSession->clear();
    }
    archive->clearAux();
    theSession->clearErrors();
    theSink.str(std::string());
    return 0;
}
