// Runs arbitrary text as command lines on a fresh command manager at the
// synth trust level, with a small run budget: every input must end, with
// its output and complaints written, never a crash, a hang or a leak. The
// first byte picks whether the terminal is interactive (its lines then go
// through history substitution, and loops run their lines from their text)
// or not (loops run their lines from their split form), and the byte
// budget of split forms.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "ch/CH_Install.h"
#include "cmd/CMD_Install.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"

namespace {
void
ignoreQuit(void *)
{
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    CHinstall();
    CMDinstall();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    const uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::ostringstream out, err;
    {
        CMD_Manager mgr("kelvo");
        mgr.makeCurrent();
        mgr.setOutputStream(&out);
        mgr.setErrorStream(&err);
        mgr.setQuitCallback(ignoreQuit, nullptr);
        mgr.setTrustLevel(CMD_SYNTH);
        // Redirections write into the manager's own scratch folder, which
        // goes with the manager at the end of the input.
        mgr.setSynthScratchDir(nullptr);
        mgr.setBudget(CMD_SYNTH, {5000, 0.05});
        mgr.setInteractive(mode & 1);
        if (mode & 2)
            mgr.setLineFormBudget((mode >> 2) * 64);
        // Each line of the input is one line typed at the terminal; a line
        // ends at a newline or a NUL.
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n' || text[i] == '\0') {
                std::string line = text.substr(start, i - start);
                mgr.execute(line.c_str());
                start = i + 1;
            }
        }
    }
    CH_Manager::clearCurrent();
    EXPRclearError();
    UTgetErrorManager()->clearErrors();
    return 0;
}
