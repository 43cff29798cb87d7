// The errors a geometry operation left on the calling thread's manager,
// for tests that check what a refused or failed step reports.
#pragma once

#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <cstring>
#include <string>

namespace gutest {

// True when an entry of the calling thread's error manager has an
// argument that contains text.
inline bool
threadErrorNames(const char *text)
{
    UT_ErrorManager *m = UTgetErrorManager();
    for (int i = 0; i < m->getNumErrors(); i++)
        if (const char *a = m->getError(i)->getArgument())
            if (std::strstr(a, text))
                return true;
    return false;
}

// The arguments of the calling thread's error records, a line each (the
// message files are not read in the tests).
inline std::string
threadErrorTexts()
{
    std::string text;
    UT_ErrorManager *m = UTgetErrorManager();
    for (int i = 0; i < m->getNumErrors(); i++)
        if (const char *a = m->getError(i)->getArgument())
            text += std::string(a) + "\n";
    return text;
}

} // namespace gutest
