// Macro definitions of the QEL preprocessor.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QEL_Macro
{
public:
    // Kinds: user macros, and the built-in ones replaced by a text made
    // when they are used.
    enum Kind
    {
        USER = 0,
        FILE_NAME = 1, // __FILE__
        LINE = 2,      // __LINE__
        DATE = 3,      // __DATE__
        TIME = 4       // __TIME__
    };

    // Parses a definition: a name, then either "(" parameters ")" and the
    // body, or the body alone (" 1" when nothing follows the name). With
    // allowEquals the command-line form name=value is accepted. A name that
    // is not an identifier becomes "#illegal<N>#" and the rest is ignored.
    QEL_Macro(const char *definition, int allowEquals);
    // A built-in macro.
    QEL_Macro(const char *name, Kind kind);

    const std::string &getName() const { return myName; }
    // The body, each use of a parameter replaced by its marker "#<i>#".
    const std::string &getBody() const { return myBody; }
    // -1 for a macro written without parentheses.
    int getParmCount() const { return myParmCount; }
    Kind getKind() const { return myKind; }

    // Appends the body with every marker below the parameter count replaced
    // by the argument of that index (other "#" characters are copied).
    // False, with nothing appended, when that would append more than
    // maxBytes.
    bool instantiate(const std::vector<std::string> &args, std::string &out,
                     std::size_t maxBytes = std::string::npos) const;

private:
    std::string myName;
    std::string myBody;
    int myParmCount = -1;
    Kind myKind = USER;
};

// Restarts the numbering of illegal macro names.
void QELresetIllegalMacroCount();
