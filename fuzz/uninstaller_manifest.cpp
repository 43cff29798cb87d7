// Reads arbitrary bytes as the install manifest and puts every record
// through the uninstaller's path check against a fixed set of roots. The
// check may only say yes to paths inside an allowed root that are not a
// forbidden folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "uninstaller/UNI_Uninstall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<UNI_Record> records;
    std::string error;
    if (!UNIparseManifest(reinterpret_cast<const char *>(data), size, records,
                          error))
        return 0;
    if (records.size() > size_t(UNI_MAX_RECORDS))
        std::abort();
    UNI_Roots roots;
    roots.allowed = {"/nonexistent-kv-root/opt/Vostrelian",
                     "/nonexistent-kv-root/home/.local/share/applications"};
    roots.forbidden = {"/", "/nonexistent-kv-root/home",
                       "/nonexistent-kv-root/home/.local/share/applications"};
    for (const UNI_Record &r : records) {
        std::string reason;
        if (!UNIcheckPath(r.path, roots, reason))
            continue;
        bool inside = false;
        for (const std::string &a : roots.allowed)
            if (r.path.compare(0, a.size(), a) == 0)
                inside = true;
        if (!inside || r.path.find("/../") != std::string::npos ||
            r.path.find('\n') != std::string::npos)
            std::abort();
        for (const std::string &f : roots.forbidden)
            if (r.path == f)
                std::abort();
    }
    return 0;
}
