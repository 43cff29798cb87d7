// Runs the QEL preprocessor over arbitrary bytes: the input is cut into a
// main file and up to three include files ("a.qel", "b.qel", "c.qel",
// separated by a line "@@@"), read from memory through the filtering
// source, with options chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qel/QEL_FilteredPreprocessor.h"
#include "qel/QEL_Hidden.h"

namespace {

// A filtering source over in-memory files named by their last path part.
class FuzzMemorySource : public QEL_InputSource
{
public:
    explicit FuzzMemorySource(const std::map<std::string, std::string> &files)
        : myFiles(files)
    {
    }
    void setStream(std::istream *stream) override { myInner.setStream(stream); }
    int open(const char *path, const VFS_Access &) override
    {
        std::string name = path ? path : "";
        std::size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        auto it = myFiles.find(name);
        if (it == myFiles.end())
            return 0;
        myStream.reset(new std::istringstream(it->second));
        myInner.setStream(myStream.get());
        return 1;
    }
    int readLine(std::string &line, std::size_t maxBytes) override
    {
        return myInner.readLine(line, maxBytes);
    }
    int isOpen() const override { return myInner.isOpen(); }
    int isHidden() const override { return myInner.isHidden(); }

private:
    const std::map<std::string, std::string> &myFiles;
    std::unique_ptr<std::istringstream> myStream;
    QEL_FilterSource myInner;
};

class FuzzPreprocessor : public QEL_FilteredPreprocessor
{
public:
    explicit FuzzPreprocessor(const std::map<std::string, std::string> &files)
        : QEL_FilteredPreprocessor("fuzz", "include"), myFiles(files)
    {
    }

protected:
    std::unique_ptr<QEL_InputSource> makeSource() override
    {
        return std::unique_ptr<QEL_InputSource>(new FuzzMemorySource(myFiles));
    }

private:
    const std::map<std::string, std::string> &myFiles;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t ctl = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::map<std::string, std::string> files;
    const char *names[] = {"main.qel", "a.qel", "b.qel", "c.qel"};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i)
    {
        std::size_t cut = i < 3 ? text.find("\n@@@\n", start) : std::string::npos;
        files[names[i]] = text.substr(start, cut == std::string::npos ? std::string::npos
                                                                       : cut - start + 1);
        if (cut == std::string::npos)
            break;
        start = cut + 5;
    }

    FuzzPreprocessor pp(files);
    // Half the inputs run as synth content: names are confined and nothing
    // is searched on disk.
    if (ctl & 0x80)
        pp.setAccess(VFS_Access::synth());
    std::vector<std::string> words = {"<fuzz>"};
    if (ctl & 1)
        words.push_back("-h");
    if (ctl & 2)
        words.push_back("-P");
    if (ctl & 4)
    {
        words.push_back("-r");
        words.push_back(std::to_string(int(ctl >> 4) - 2));
    }
    if (ctl & 8)
        words.push_back("-DX=1");
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    pp.setOptions(int(argv.size()), argv.data());
    if (!pp.openFile("main.qel", 1))
        return 0;
    std::string line;
    std::size_t total = 0;
    while (pp.getLine(line))
    {
        total += line.size();
        if (line.size() > QEL_MAX_LINE_BYTES + 16384)
            std::abort();
        pp.getLineNumber();
        pp.getFileName();
    }
    (void)total;
    pp.closeAll();
    return 0;
}
