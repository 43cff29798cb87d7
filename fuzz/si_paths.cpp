// Paths and patterns typed into a chooser or written in a synth's dialog:
// the root test, the split into folder and name, the expansion (variables
// and "~" only) and the pattern lists take any text without a crash, and
// the split keeps the folder a prefix of the path.
#include "si/SI_DirModel.h"
#include "util/UT_Pattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string all(reinterpret_cast<const char *>(data), size);
    const size_t cut = all.find('\n');
    // Paths are C texts: a NUL ends them.
    std::string path = all.substr(0, cut);
    path = path.substr(0, path.find('\0'));
    const std::string pattern = cut == std::string::npos ? "*" : all.substr(cut + 1);
    const char *p = path.c_str();

    (void)SIisRootPath(p);
    std::string dir, last;
    if (SIsplitPath(p, dir, last, nullptr))
    {
        if (path.compare(0, dir.size(), dir) != 0 || last.empty() ||
            last.find('/') != std::string::npos)
            abort();
    }
    (void)SIsplitPath(p, dir, last, SIexpandPath);
    const std::string expanded = SIexpandPath(p);
    // Back quotes are never evaluated: they stay as written.
    size_t quotes = 0, kept = 0;
    for (char c : path)
        quotes += c == '`';
    for (char c : expanded)
        kept += c == '`';
    if (path.find('$') == std::string::npos && kept != quotes)
        abort();
    (void)UTmultiMatch(p, pattern.c_str(), 1, ", ", nullptr);
    return 0;
}
