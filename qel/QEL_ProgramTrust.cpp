#include "qel/QEL_ProgramTrust.h"

#include <cctype>
#include <cstring>

#include "cmd/CMD_Manager.h"
#include "io/UT_SearchPath.h"

bool QELisShippedProgram(const char *family, const char *name)
{
    if (!family || !name || !*name)
        return false;
    for (const char *c = name; *c; c++)
        if (!std::isalnum((unsigned char)*c) && *c != '_' && *c != '-')
            return false;
    const std::string file = std::string(name) + ".qel";
    const std::string dir = std::string("@/qel/") + family;
    char buffer[UT_PATH_BUFSIZE];
    const char *found = UTfindFileInSearchPath(nullptr, dir.c_str(), nullptr, file.c_str(), buffer);
    return found && file != found;
}

bool QELisSynthProgramName(const char *name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    if (!std::strcmp(name, "stdin") || !std::strcmp(name, "stdin.qel"))
        return false;
    for (const char *p = name; (p = std::strstr(p, "..")); p += 2) {
        const bool start = p == name || p[-1] == '/' || p[-1] == '\\';
        const bool end = !p[2] || p[2] == '/' || p[2] == '\\';
        if (start && end)
            return false;
    }
    return true;
}

namespace {
// Loads of shipped programs under way.
int theShippedLoads = 0;
} // namespace

bool QELreadsShippedProgram() { return theShippedLoads > 0; }

QEL_ProgramTrustScope::QEL_ProgramTrustScope(const char *family, const char *name, bool untrusted)
{
    if (QELisShippedProgram(family, name)) {
        // Read at the player's trust, also inside a synth's cook.
        myShipped = true;
        theShippedLoads++;
        return;
    }
    if (!untrusted)
        return;
    if (!QELisSynthProgramName(name)) {
        myRefusal = std::string("A synth names only its own programs: ") + (name ? name : "");
        return;
    }
    if (CMD_Manager *cmd = CMD_Manager::getContext())
        myContent = std::make_unique<CMD_ContentScope>(*cmd, true);
}

QEL_ProgramTrustScope::~QEL_ProgramTrustScope()
{
    if (myShipped)
        theShippedLoads--;
}
