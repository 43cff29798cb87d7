// Reads arbitrary bytes as the install manifest of a small installation
// (a root made for the run, holding a program and the manifest, in a
// throwaway home) and puts it through the uninstaller's checks in a dry
// run; "@R" in the bytes stands for the root's path, "@P" for the
// prefix's, so that seeds can name the real files. The reader keeps its
// limits and well-formed fields; the dry run removes nothing, lists only
// paths in the root, the prefix's lib and share (which an install may
// make) and the prefix's and the home's desktop folders, and prints no
// control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/SYS_File.h"
#include "uninstaller/UNI_Uninstall.h"
#include "util/UT_Env.h"

namespace {

struct Tree {
    std::string top, root, program, manifest;
    std::vector<std::string> systemFolders;

    Tree()
    {
        char buf[4096];
        if (SYSmakeScratchDir("kvfuzz-uninst-", buf, sizeof buf) != 0)
            std::abort();
        top = buf;
        root = top + "/prefix/lib/kelvoplayer";
        for (const char *d : {"/home", "/prefix", "/prefix/lib", "/prefix/lib/kelvoplayer",
                              "/prefix/lib/kelvoplayer/bin"})
            SYSmkdir((top + d).c_str());
        program = root + "/bin/kelvoplayer";
        SYS_FileHandle *f = SYSopenFile(program.c_str(), SYS_FILE_WRITE);
        if (!f)
            std::abort();
        SYSwriteFile(f, "program", 7);
        SYScloseFile(f);
        manifest = root + "/install.manifest";
        UTsetEnv("HOME", (top + "/home").c_str());
        UTsetEnv("XDG_DATA_HOME", (top + "/home/.local/share").c_str());
        UTsetEnv("XDG_CONFIG_HOME", (top + "/home/.config").c_str());
        UTunsetEnv("XDG_DESKTOP_DIR");
        systemFolders = {"/", "/usr", "/usr/local", "/tmp", top, top + "/home"};
    }
};

bool under(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Tree tree;
    const char *text = reinterpret_cast<const char *>(data);
    std::vector<UNI_Record> records;
    std::string error;
    if (UNIparseManifest(text, size, records, error)) {
        if (records.size() > size_t(UNI_MAX_RECORDS))
            std::abort();
        for (const UNI_Record &r : records) {
            if (r.size < -1 || (r.size < 0) != r.digest.empty())
                std::abort();
            if (!r.digest.empty() && r.digest.size() != 64)
                std::abort();
        }
    }

    std::string bytes(text, size);
    for (size_t at = 0; (at = bytes.find('@', at)) != std::string::npos && at + 1 < bytes.size();) {
        const char c = bytes[at + 1];
        const std::string with = c == 'R' ? tree.root : c == 'P' ? tree.top + "/prefix" : "";
        if (with.empty()) {
            at++;
            continue;
        }
        bytes.replace(at, 2, with);
        at += with.size();
        if (bytes.size() > size_t(UNI_MAX_MANIFEST_BYTES) * 2)
            return 0;
    }
    SYS_FileHandle *f = SYSopenFile(tree.manifest.c_str(), SYS_FILE_WRITE);
    if (!f)
        std::abort();
    SYSwriteFile(f, bytes.data(), bytes.size());
    SYScloseFile(f);
    UNI_Options options;
    options.dryRun = true;
    options.manifest = tree.manifest;
    options.systemFolders = tree.systemFolders;
    options.userFolders = {tree.top + "/home/Documents"};
    std::vector<std::string> said;
    options.line = [&](const std::string &l) { said.push_back(l); };
    UNI_Result result = UNIuninstall(options);
    said.push_back(result.text);
    for (const std::string &l : said)
        for (unsigned char c : l)
            if ((c < 0x20 && c != '\n') || c == 0x7f)
                std::abort();
    if (!SYSexists(tree.program.c_str()) || !SYSexists(tree.manifest.c_str()))
        std::abort();
    if (result.complete) {
        size_t pos = 0;
        while (pos < result.text.size()) {
            size_t nl = result.text.find('\n', pos);
            const std::string line = result.text.substr(pos, nl - pos);
            pos = nl == std::string::npos ? result.text.size() : nl + 1;
            const std::string prefix = tree.top + "/prefix";
            if (line != tree.root && line != prefix + "/lib" && line != prefix + "/share" &&
                !under(line, tree.root) && !under(line, tree.top + "/home") &&
                !under(line, prefix + "/share") && !under(line, prefix + "/lib/mozilla"))
                std::abort();
        }
    }
    return 0;
}
