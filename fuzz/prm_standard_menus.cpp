// The input split at its first nul byte is an "FBres" and an "RGBcolors"
// file on a search path of one scratch folder; both menus are filled from
// them and handed out into a menu buffer, and every item is read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_StandardMenus.h"
#include "util/UT_Env.h"

namespace {

const std::string &scratch()
{
    static std::string dir = [] {
        char name[] = "/tmp/kv_fuzz_menus_XXXXXX";
        const char *made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

size_t touch(const PRM_Name *items)
{
    size_t n = 0;
    for (int i = 0; items[i].getToken(); i++) {
        n += std::string(items[i].getToken()).size();
        if (items[i].getLabel())
            n += std::string(items[i].getLabel()).size();
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t cut = text.find('\0');
    writeFile(scratch() + "/FBres", text.substr(0, cut));
    writeFile(scratch() + "/RGBcolors",
              cut == std::string::npos ? std::string() : text.substr(cut + 1));
    UTsetEnv("KELVO_PATH", scratch().c_str());
    PRMresetStandardMenus();

    static PRM_Name items[PRM_CHOICELIST_BUFFER_SIZE];
    size_t n = 0;
    PRMresolutionMenu(nullptr, items, PRM_CHOICELIST_BUFFER_SIZE);
    n += touch(items);
    PRMcolorMenu(nullptr, items, PRM_CHOICELIST_BUFFER_SIZE);
    n += touch(items);
    for (int i = -1; i <= PRM_CHOICELIST_BUFFER_SIZE; i++) {
        if (const PRM_Name *item = PRMgetResolutionItem(i))
            n += item->getToken() ? 1 : 0;
        if (const PRM_Name *item = PRMgetColorItem(i))
            n += item->getLabel() ? 1 : 0;
    }
    PRMresetStandardMenus();
    return n == size_t(-1);
}
