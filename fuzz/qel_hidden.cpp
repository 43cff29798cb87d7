// Reads arbitrary bytes as a QEL assembly file with hidden sections, then
// hides lines made from the input and checks that they read back as
// written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qel/QEL_Hidden.h"

namespace {

std::vector<std::string> fuzzHiddenRead(const std::string &bytes, int keep)
{
    std::istringstream in(bytes);
    QEL_FilterSource src(keep);
    src.setStream(&in);
    std::vector<std::string> lines;
    std::string line;
    // A line is at least one byte of the input or of an inflated block, so
    // the count is bounded; the cap only guards the check.
    while (src.readLine(line, 4096) && lines.size() < 1000000)
        lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int keep = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    fuzzHiddenRead(bytes, keep);

    // Lines without the characters that end hidden lines early and without
    // pragma lines of their own hide and read back unchanged.
    std::vector<std::string> lines = {"#pragma crypt\n"};
    std::string cur;
    for (char c : bytes)
    {
        if (c == '\r' || c == '\0')
            continue;
        cur += c;
        if (c == '\n')
        {
            if (cur.compare(0, 7, "#pragma") != 0)
                lines.push_back(cur);
            cur.clear();
        }
    }
    lines.push_back("#pragma endcrypt\n");
    lines.push_back("tail\n");
    std::ostringstream out;
    {
        QEL_FilterSource writer;
        writer.setOutput(&out);
        for (const std::string &l : lines)
            if (!writer.writeLine(l))
                std::abort();
    }
    std::vector<std::string> back = fuzzHiddenRead(out.str(), 1);
    if (back != lines)
        std::abort();
    return 0;
}
