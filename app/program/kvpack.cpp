// Build tool: packs the program's resource files into archive 0 and the
// default synth into archive 1, and appends both to the program file with
// the list of their starts and the trailer, so that the program carries
// what it needs and finds it through its own file.
//
//   kvpack <program> <resource folder> <synth folder>
#include "app/AP_SynthPack.h"
#include "io/VFS_Entry.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: kvpack <program> <resource folder> <synth "
                     "folder>\n";
        return 2;
    }
    const std::string program = argv[1];
    AP_Members res, syn;
    std::string why, archive0, archive1;
    if (!APreadResourceFolder(argv[2], res, why) ||
        !APreadSynthFolder(argv[3], syn, why)) {
        std::cerr << "kvpack: " << why << "\n";
        return 1;
    }
    const std::string tmp = program + ".kvpack.tmp";
    if (!APwriteArchive(res, VFS_TYPE_RESOURCE | VFS_TYPE_DATA, tmp,
                        archive0) ||
        !APwriteArchive(syn, VFS_TYPE_SETTING, tmp, archive1)) {
        std::cerr << "kvpack: cannot write the archives\n";
        return 1;
    }
    std::string bytes;
    {
        std::ifstream in(program, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        if (!in) {
            std::cerr << "kvpack: cannot read " << program << "\n";
            return 1;
        }
        bytes = s.str();
    }
    if (!APappendArchives(bytes, archive0, archive1)) {
        std::cerr << "kvpack: the program would be too large\n";
        return 1;
    }
    const std::string out = program + ".packed";
    {
        std::ofstream o(out, std::ios::binary | std::ios::trunc);
        o.write(bytes.data(), std::streamsize(bytes.size()));
        if (!o) {
            std::cerr << "kvpack: cannot write " << out << "\n";
            return 1;
        }
    }
    fs::permissions(out, fs::status(program).permissions());
    fs::rename(out, program);
    return 0;
}
