// Input streams over bytes held in memory, and bounded reading of a byte
// count announced by outside data.
//
// UT_IMemStream reads a block of bytes without copying it: the block belongs
// to the caller and must outlive the stream. The stream supports tellg and
// seekg within the block; a seek outside the block fails.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

class UT_IMemStreamBuf : public std::streambuf {
public:
    UT_IMemStreamBuf(const char *data, size_t size);

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    std::streamsize xsgetn(char *dst, std::streamsize n) override;
    std::streamsize showmanyc() override;
};

class UT_IMemStream : public std::istream {
public:
    // Reads the size bytes at data (data may be null when size is 0).
    UT_IMemStream(const char *data, size_t size);

    UT_IMemStream(const UT_IMemStream &) = delete;
    UT_IMemStream &operator=(const UT_IMemStream &) = delete;

private:
    UT_IMemStreamBuf myBuf;
};

// How many bytes are left between the stream's position and its end, or -1
// when the stream cannot tell (it is not seekable or is in a failed state).
// The position is left where it was.
long long UTstreamBytesLeft(std::istream &is);

// Reads exactly size bytes from is into a new malloc'ed block of size +
// extra bytes (the extra bytes are zeroed, e.g. for a terminating NUL).
// At most 64 KB are allocated on trust: a larger block is allocated whole
// only when the stream shows that it holds that many bytes, and otherwise
// grows (by at most 1 MB at a time) with the bytes that actually arrive, so
// a size that outruns the stream never causes a large allocation. Returns the block, or null
// with the stream in the fail state (and end-of-file state when the data
// ran out) when fewer than size bytes could be read, or when the block
// cannot be allocated (bad state).
char *UTreadBlock(std::istream &is, size_t size, size_t extra);
