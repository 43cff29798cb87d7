// A synth file in: mounted as the player mounts it, its project loaded
// into a fresh project at the synth's trust, its panel member looked up
// and its start script run at the synth's trust with a small budget. The
// process environment must stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/AP_Install.h"
#include "app/PLAY_Application.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "util/UT_ErrorManager.h"

namespace {

void ignoreQuit(void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    static const std::string path =
        "/tmp/kv_fuzz_synth_" + std::to_string(getpid()) + ".kvs";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    VFS_Archive *archive = vfsGetArchive(0);
    if (archive->mountAux(path.c_str()) == VFS_LOAD_OK) {
        auto project = std::make_unique<OP_Director>("player");
        OPsetRootNetwork(project.get());
        OPsetRootNode(project.get());
        CMD_Manager *cmd = project->getCommandManager();
        OPsetRootManager(cmd);
        std::ostringstream sink;
        cmd->setOutputStream(&sink);
        cmd->setErrorStream(&sink);
        cmd->setQuitCallback(ignoreQuit, nullptr);
        cmd->setSynthScratchDir("/nonexistent/kv-fuzz");
        cmd->setBudget(CMD_SYNTH, {20000, 0.5});
        cmd->setBudget(CMD_TRUSTED, {20000, 0.5});
        PLAYloadSynthProject(*project);
        std::string text;
        if (PLAYreadSynthText("panel", text))
            PLAYfindPanelNode(project.get(), text);
        if (PLAYreadSynthText("startscript", text))
            PLAYrunSynthScript(*cmd, text);
        if (std::getenv("KV_FUZZ_CANARY"))
            __builtin_trap();
        OPsetRootNetwork(nullptr);
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        project.reset();
        CH_Manager::clearCurrent();
    }
    archive->clearAux();
    UTgetErrorManager()->clearErrors();
    return 0;
}
