// Build tool: packs the program's resource files into archive 0 and the
// default synth into archive 1, and appends both to the program file with
// the list of their starts and the trailer, so that the program carries
// what it needs and finds it through its own file.
//
//   kvpack <program> <resource folder> <synth folder>
//
// With -s it writes a synth folder as a .kvs file instead, each further file
// added as a data member under its own name (files a synth's nodes read):
//
//   kvpack -s <synth folder> <file.kvs> [member file ...]
#include "app/AP_SynthPack.h"
#include "io/VFS_Entry.h"
#include "sys/SYS_Fd.h"

#include <cstring>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

static int packSynth(int argc, char **argv)
{
    AP_Members syn, data;
    std::string why, archive;
    if (!APreadSynthFolder(argv[2], syn, why)) {
        std::cerr << "kvpack: " << why << "\n";
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        std::string bytes;
        if (!APreadFile(argv[i], bytes)) {
            std::cerr << "kvpack: cannot read " << argv[i] << "\n";
            return 1;
        }
        data.emplace_back(fs::path(argv[i]).filename().string(), bytes);
    }
    const std::string out = argv[3];
    if (!APwriteArchive(syn, VFS_TYPE_SETTING, out + ".kvpack.tmp", archive,
                        data)) {
        std::cerr << "kvpack: cannot write the archive\n";
        return 1;
    }
    if (!APwriteFile(out, archive)) {
        std::cerr << "kvpack: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // A file opened on the number of a closed standard error would get
    // the messages written there.
    SYSholdStandardFds();
    if (argc >= 4 && !strcmp(argv[1], "-s"))
        return packSynth(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: kvpack <program> <resource folder> <synth "
                     "folder>\n"
                     "       kvpack -s <synth folder> <file.kvs> [member "
                     "file ...]\n";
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
    if (!APreadFile(program, bytes)) {
        std::cerr << "kvpack: cannot read " << program << "\n";
        return 1;
    }
    if (!APappendArchives(bytes, archive0, archive1)) {
        std::cerr << "kvpack: the program would be too large\n";
        return 1;
    }
    const std::string out = program + ".packed";
    if (!APwriteFile(out, bytes)) {
        std::cerr << "kvpack: cannot write " << out << "\n";
        return 1;
    }
    fs::permissions(out, fs::status(program).permissions());
    fs::rename(out, program);
    return 0;
}
