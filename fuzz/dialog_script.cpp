// Reads arbitrary bytes as a dialog script page and walks what it built.
// Every input must end in a parsed page or reported errors, never a crash,
// a hang, an overrun or a huge allocation. Includes are looked up on a
// search path that holds nothing, so only the bytes themselves are read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "prm/PRM_DialogScript.h"
#include "util/UT_Env.h"

namespace {

int walk(DS_Script &page)
{
    int n = 0;
    for (int i = 0; i < page.getEntryCount(); ++i) {
        DS_Entry *e = page.getEntry(i);
        n += e->getVectorSize();
        if (PRM_Default *d = e->getDefaults())
            for (int c = 0; c < e->getVectorSize(); ++c)
                n += d[c].getString() ? 1 : 0;
        if (DS_FolderList *f = e->getFolderList()) {
            PRM_Default *d = f->getDefaults();
            for (int p = 0; p < f->getPageCount(); ++p) {
                n += (int)d[p].getFloat();
                n += walk(*f->getPage(p));
            }
        }
        if (PRM_Name *items = e->getMenuItems())
            for (int k = 0; items[k].getToken(); ++k)
                ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        UTsetEnv("KELVO_PATH", "/nonexistent-kelvo-path");
        return true;
    }();
    (void)once;
    std::istringstream is(std::string(reinterpret_cast<const char *>(data),
                                      size));
    std::ostringstream messages;
    DS_TokenStream ts(is, "fuzz.ds");
    ts.setMessageStream(&messages);
    DS_Script page;
    if (page.parse(ts)) {
        volatile int n = walk(page) + page.countTemplates();
        (void)n;
    }
    return 0;
}
