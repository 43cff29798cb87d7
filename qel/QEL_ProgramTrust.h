// Where a program named by a text may be read from. A synth's text names
// the synth's own files, read in synth mode, or one of the programs the
// player ships for the context (read at the player's trust); a trusted
// text names any program on the search path.
#pragma once

#include <memory>
#include <string>

class CMD_ContentScope;

// Whether NAME is a program the player ships for FAMILY ("Sop", "Chop",
// "Cop"): a plain name whose file is found in the player's own data.
bool QELisShippedProgram(const char *family, const char *name);

// Whether NAME can name one of a synth's own files: relative, without ".."
// and drive letters, and not standard input.
bool QELisSynthProgramName(const char *name);

// Held around a program load. A shipped program is read at the player's
// trust, even inside a synth's cook; for any other name a synth's text
// raises synth mode and refuses names outside the synth's files (loaded programs are kept by name, so the name is checked before
// the cache is asked).
class QEL_ProgramTrustScope {
public:
    QEL_ProgramTrustScope(const char *family, const char *name, bool untrusted);
    ~QEL_ProgramTrustScope();
    QEL_ProgramTrustScope(const QEL_ProgramTrustScope &) = delete;
    QEL_ProgramTrustScope &operator=(const QEL_ProgramTrustScope &) = delete;

    // Empty when the load may go on; otherwise the reason it may not.
    const std::string &refusal() const { return myRefusal; }

private:
    std::unique_ptr<CMD_ContentScope> myContent;
    std::string myRefusal;
    bool myShipped = false;
};

// True while a scope loads a shipped program: its files are read at the
// player's trust whoever's cook loads it.
bool QELreadsShippedProgram();
