// The uninstaller: asks once, then removes what the install manifest
// records and reports each step. "--dry-run" lists what would be removed
// and changes nothing. It ends with status 0 when nothing the manifest
// records stays (a dry run: when nothing would be refused), else 1 (a
// cancelled removal too).
//
// The manifest: the one given with "--manifest", else the manifest of the
// installation this program belongs to ("install.manifest" in the folder
// above its own, which the install step writes), else the current user's
// desktop integration manifest. "--destdir DIR" reads an installation
// staged below DIR (the install step's DESTDIR); a manifest given with
// it is named as installed, without DIR.

#include "uninstaller/UNI_Uninstall.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_Fd.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Signal.h"

#include <csignal>
#include <iostream>
#include <string>

namespace {

// Set by an interrupt (Ctrl-C) during the removal: the steps not yet begun
// are skipped and the removal ends there.
volatile std::sig_atomic_t theStopRequested = 0;

void requestStop(int)
{
    theStopRequested = 1;
}

// The manifest of the installation the program belongs to, or "".
std::string ownManifest(const std::string &destDir)
{
    char self[4096];
    if (SYSgetProgramPath(self, sizeof self) < 0)
        return "";
    std::string path = self;
    for (int up = 0; up < 2; up++) {
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return "";
        path.erase(slash);
    }
    path += "/install.manifest";
    if (!SYSexists(path.c_str()))
        return "";
    // Under a staging folder the manifest is named as installed.
    if (!destDir.empty()) {
        std::string stage = destDir;
        while (stage.size() > 1 && stage.back() == '/')
            stage.pop_back();
        char real[4096];
        if (SYSrealPath(stage.c_str(), real, sizeof real) == 0)
            stage = real;
        if (path.compare(0, stage.size(), stage) != 0 ||
            path.size() <= stage.size() || path[stage.size()] != '/')
            return "";
        path.erase(0, stage.size());
    }
    return path;
}

int usage()
{
    std::cerr << "usage: uninstaller [--dry-run] [--manifest FILE] "
                 "[--destdir DIR]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // A file opened on the number of a closed standard stream would get
    // the text written there.
    SYSholdStandardFds();
    UNI_Options options;
    bool manifestGiven = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--dry-run") {
            options.dryRun = true;
        } else if (a == "--manifest" && i + 1 < argc) {
            options.manifest = argv[++i];
            manifestGiven = true;
        } else if (a == "--destdir" && i + 1 < argc) {
            options.destDir = argv[++i];
        } else {
            return usage();
        }
    }
    // Names given relative to the working folder: the staging folder by its
    // real path, a manifest outside a staging folder from the working
    // folder.
    char buf[4096];
    if (!options.destDir.empty() && options.destDir[0] != '/' &&
        SYSrealPath(options.destDir.c_str(), buf, sizeof buf) == 0)
        options.destDir = buf;
    if (manifestGiven && options.destDir.empty() && !options.manifest.empty() &&
        options.manifest[0] != '/' && SYSgetCwd(buf, sizeof buf) == 0)
        options.manifest = std::string(buf) + "/" + options.manifest;
    if (!manifestGiven)
        options.manifest = ownManifest(options.destDir);
    options.line = [](const std::string &l) { std::cout << l << "\n"; };
    if (options.dryRun) {
        UNI_Result r = UNIuninstall(options);
        std::cout << r.text;
        return r.complete ? 0 : 1;
    }
    // The confirmation: OK goes on; Cancel, an empty answer or the end of
    // the input leave everything in place; Help explains and asks again.
    for (;;) {
        std::cout << "Uninstall KelvoPlayer015:   Are you sure? "
                     "[OK/Cancel/Help] "
                  << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer))
            answer.clear();
        for (char &c : answer)
            c = char(tolower((unsigned char)c));
        if (answer == "ok" || answer == "y" || answer == "yes")
            break;
        if (answer == "help" || answer == "h") {
            std::cout << "Installation Help: Press okay to uninstall "
                         "KelvoPlayer and all its components.\n";
            continue;
        }
        std::cout << "\n";
        return 1;
    }
    // An interrupt asks the removal to stop between two steps rather than
    // ending it inside one.
    options.stopRequested = [] { return theStopRequested != 0; };
    SYSinstallSignalHandler(2, requestStop);
    UNI_Result result = UNIuninstall(options);
    SYSsetSignalDefault(2);
    if (result.stopped)
        return 1;
    std::cout << "KelvoPlayer Uninstalled\n" << result.text << "\n";
    return result.complete ? 0 : 1;
}
