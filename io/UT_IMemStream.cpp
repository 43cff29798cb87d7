#include "io/UT_IMemStream.h"

#include <climits>
#include <cstdlib>
#include <cstring>

UT_IMemStreamBuf::UT_IMemStreamBuf(const char *data, size_t size)
{
    // The get area is never written through; streambuf only wants char*.
    char *p = const_cast<char *>(data ? data : "");
    setg(p, p, p + (data ? size : 0));
}

UT_IMemStreamBuf::pos_type
UT_IMemStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                          std::ios_base::openmode which)
{
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    off_type base;
    if (dir == std::ios_base::beg)
        base = 0;
    else if (dir == std::ios_base::cur)
        base = gptr() - eback();
    else
        base = egptr() - eback();
    off_type size = egptr() - eback();
    // Compare without forming base + off first, which could overflow.
    if (off < -base || off > size - base)
        return pos_type(off_type(-1));
    setg(eback(), eback() + (base + off), egptr());
    return pos_type(base + off);
}

UT_IMemStreamBuf::pos_type
UT_IMemStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streamsize UT_IMemStreamBuf::xsgetn(char *dst, std::streamsize n)
{
    std::streamsize avail = egptr() - gptr();
    if (n > avail)
        n = avail;
    if (n > 0)
    {
        std::memcpy(dst, gptr(), size_t(n));
        setg(eback(), gptr() + n, egptr());
    }
    return n > 0 ? n : 0;
}

std::streamsize UT_IMemStreamBuf::showmanyc()
{
    std::streamsize avail = egptr() - gptr();
    return avail > 0 ? avail : -1;
}

UT_IMemStream::UT_IMemStream(const char *data, size_t size)
    : std::istream(nullptr), myBuf(data, size)
{
    rdbuf(&myBuf);
}

long long UTstreamBytesLeft(std::istream &is)
{
    if (!is.good() && !is.eof())
        return -1;
    std::streambuf *sb = is.rdbuf();
    if (!sb)
        return -1;
    // Ask the buffer directly so that the stream's state is not touched.
    std::streampos here = sb->pubseekoff(0, std::ios_base::cur,
                                         std::ios_base::in);
    if (here == std::streampos(-1))
        return -1;
    std::streampos end = sb->pubseekoff(0, std::ios_base::end,
                                        std::ios_base::in);
    sb->pubseekpos(here, std::ios_base::in);
    if (end == std::streampos(-1))
        return -1;
    long long left = (long long)(end - here);
    return left < 0 ? 0 : left;
}

char *UTreadBlock(std::istream &is, size_t size, size_t extra)
{
    // Largest piece allocated ahead of the data when the stream cannot say
    // how much it holds.
    const size_t step = size_t(1) << 20;
    // Blocks up to this size are allocated without asking the stream.
    const size_t small = size_t(1) << 16;

    if (size > SIZE_MAX - extra - 1)
    {
        is.setstate(std::ios_base::badbit);
        return nullptr;
    }

    // Small blocks are allocated at once. For larger ones ask the stream how
    // much it holds first; asking costs seeks, which make a file stream
    // drop its buffer, so it is not done for every little block.
    long long left = size > small ? UTstreamBytesLeft(is) : -1;
    if (left >= 0 && (unsigned long long)left < size)
    {
        // Not enough data: consume what is there, as a short read would.
        is.ignore(std::streamsize(left));
        is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return nullptr;
    }

    size_t have = 0;
    size_t cap = (left >= 0 || size <= step) ? size : step;
    char *block = (char *)std::malloc(cap + extra + 1);
    if (!block)
    {
        is.setstate(std::ios_base::badbit);
        return nullptr;
    }
    while (have < size)
    {
        if (have == cap)
        {
            // At most 1 MB at a time: what the block holds beyond the bytes
            // that arrived stays small whatever size the stream announced.
            size_t grow = cap < size - cap ? cap : size - cap;
            if (grow > step)
                grow = step;
            char *bigger = (char *)std::realloc(block, cap + grow + extra + 1);
            if (!bigger)
            {
                std::free(block);
                is.setstate(std::ios_base::badbit);
                return nullptr;
            }
            block = bigger;
            cap += grow;
        }
        size_t want = cap - have;
        if (want > (size_t)LLONG_MAX)
            want = (size_t)LLONG_MAX;
        is.read(block + have, std::streamsize(want));
        std::streamsize got = is.gcount();
        have += size_t(got > 0 ? got : 0);
        if (!is)
            break;
    }
    if (have < size)
    {
        std::free(block);
        if (!is.bad())
            is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return nullptr;
    }
    std::memset(block + size, 0, extra);
    return block;
}
