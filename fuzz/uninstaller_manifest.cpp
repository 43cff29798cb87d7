// Reads arbitrary bytes as the install manifest and puts every record
// through the uninstaller's checks against a fixed set of roots. The path
// check may only say yes to paths inside an allowed root that are not a
// forbidden folder; the root check never takes a system folder or a folder
// directly inside one; what the uninstaller prints of a record holds no
// control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "uninstaller/UNI_Uninstall.h"

namespace {

std::string parentOf(const std::string &p)
{
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

} // namespace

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
    const std::vector<std::string> system = {"/", "/usr", "/usr/local", "/tmp",
                                             "/nonexistent-kv-root/home"};
    for (const UNI_Record &r : records) {
        for (unsigned char c : UNIprintable(r.path))
            if (c < 0x20 || c == 0x7f)
                std::abort();
        if (r.kind == UNI_Record::ROOT_RECORD) {
            std::string reason;
            if (UNIcheckRoot(r.path, records, system, reason)) {
                std::string p = r.path;
                while (p.size() > 1 && p.back() == '/')
                    p.pop_back();
                for (const std::string &s : system)
                    if (p == s || parentOf(p) == s)
                        std::abort();
                if (p.size() > size_t(UNI_MAX_PATH))
                    std::abort();
            }
            continue;
        }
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
