// Where a program named by a text may be read from. A synth's text names
// the synth's own files, read in synth mode, or one of the programs the
// player ships for the context (read at the player's trust); a trusted
// text names any program on the search path.
#pragma once

#include <string>

#include "io/VFS_Open.h"

// Whether NAME is a program the player ships for FAMILY ("Sop", "Chop",
// "Cop"): a plain name whose file is found in the player's own data.
bool QELisShippedProgram(const char *family, const char *name);

// Whether NAME can name one of a synth's own files: relative, without ".."
// and drive letters, and not standard input.
bool QELisSynthProgramName(const char *name);

// Decided before a program load, from the data access of the cook that
// loads it (caller). A shipped program is read at the player's trust, even
// inside a synth's cook; for any other name a synth's text is read at synth
// trust and names outside the synth's files are refused (loaded programs
// are kept by name, so the name is checked before the cache is asked); a
// trusted text is read with the caller's access.
class QEL_ProgramTrustScope {
public:
    QEL_ProgramTrustScope(const char *family, const char *name, bool untrusted,
                          const VFS_Access &caller);

    // Empty when the load may go on; otherwise the reason it may not.
    const std::string &refusal() const { return myRefusal; }
    // The access the program and everything it includes are read with.
    const VFS_Access &access() const { return myAccess; }

private:
    VFS_Access myAccess;
    std::string myRefusal;
};
