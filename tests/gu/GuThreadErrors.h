// The errors a geometry operation left on the calling thread's manager,
// for tests that check what a refused or failed step reports.
#pragma once

#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <cstring>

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

} // namespace gutest
