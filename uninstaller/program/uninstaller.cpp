// The uninstaller: asks once, then removes what the install manifest
// records and reports each step. "--dry-run" lists what would be removed
// and changes nothing.

#include "uninstaller/UNI_Uninstall.h"

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    bool dry = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--dry-run") {
            dry = true;
        } else {
            std::cerr << "usage: uninstaller [--dry-run]\n";
            return 2;
        }
    }
    UNI_Options options;
    options.dryRun = dry;
    options.line = [](const std::string &l) { std::cout << l << "\n"; };
    if (dry) {
        std::cout << UNIuninstall(options);
        return 0;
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
        return 0;
    }
    std::string result = UNIuninstall(options);
    std::cout << "KelvoPlayer Uninstalled\n" << result << "\n";
    return 0;
}
