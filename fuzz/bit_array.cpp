// Reads arbitrary bytes as a stored bit array, in binary or ASCII form,
// from a seekable stream and from one that cannot tell its length, and
// checks that a successful read gives a consistent array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "util/UT_BitArray.h"

namespace {

// A stream buffer over memory that refuses to seek.
class ForwardBuf : public std::streambuf {
public:
    ForwardBuf(const char *data, size_t size)
    {
        char *p = const_cast<char *>(data);
        setg(p, p, p + size);
    }
};

void check(const UT_BitArray &a)
{
    if (a.size() < 0 || a.wordCount() < (a.size() + 31) / 32)
        std::abort();
    int set = a.numBitsSet();
    if (set < 0 || set > a.size() || set + a.numBitsClear() != a.size())
        std::abort();
    int first;
    a.findFirst(first);
    if ((first < 0) != (set == 0))
        std::abort();
    UT_BitArray copy(a);
    if (!(copy == a))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int binary = data[0] & 1;
    int seekable = data[0] & 2;
    const char *body = reinterpret_cast<const char *>(data + 1);
    size_t n = size - 1;
    UT_BitArray a(data[0] >> 2);
    if (seekable) {
        std::istringstream is(std::string(body, n));
        a.load(is, binary);
    } else {
        ForwardBuf buf(body, n);
        std::istream is(&buf);
        a.load(is, binary);
    }
    check(a);
    return 0;
}
