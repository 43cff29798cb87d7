#include "qel/QEL_ProgramTrust.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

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
    // The whole answer, never one cut to a buffer: the lookup answers the
    // name itself when nothing is found, and a long name cut short would
    // differ from the name as a found file does.
    char *found = UTfindFileInSearchPath(nullptr, dir.c_str(), nullptr, file.c_str(), nullptr);
    const bool shipped = found && file != found;
    std::free(found);
    return shipped;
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

QEL_ProgramTrustScope::QEL_ProgramTrustScope(const char *family, const char *name,
                                             bool untrusted, const VFS_Access &caller)
    : myAccess(caller)
{
    if (QELisShippedProgram(family, name)) {
        // Read at the player's trust, also inside a synth's cook.
        myAccess = VFS_Access::trusted();
        return;
    }
    if (!untrusted)
        return;
    if (!QELisSynthProgramName(name)) {
        myRefusal = std::string("A synth names only its own programs: ") + (name ? name : "");
        return;
    }
    // A synth's text reads at synth trust even when the caller's is higher;
    // the caller's scratch folder stays, else the program's.
    myAccess.trust = VFS_Trust::SYNTH;
}
