/*
 * Lets FFmpeg read and write movies through C++ streams, with no file name or URL involved. Each
 * AVIOContext made here carries a small heap state in its opaque pointer, and that state owns the
 * stream. FFmpeg fills or drains its buffer by calling back into the packet and seek functions,
 * which find the stream through that pointer. A context has to be freed by the function matching
 * its direction, since the opaque pointer is cast back to that state type.
 */
#include "img/IMG_MovieStream.h"

#include <istream>
#include <ostream>

#include "img/IMG_FFmpeg.h"

namespace {

const int theBufferSize = 1 << 16;

struct ReadState
{
    std::unique_ptr<std::istream> is;
    int64_t size = -2; // -2: not asked yet, -1: unknown
};

struct WriteState
{
    std::unique_ptr<std::ostream> os;
    bool ok = true;
};

int readPacket(void *opaque, uint8_t *buf, int size)
{
    ReadState *s = static_cast<ReadState *>(opaque);
    if (size <= 0)
        return 0;
    // A short read at the end still delivers its bytes: with 100 left, gcount gives 100, the
    // stream's fail state is cleared, and the next call gets 0 and reports the end.
    s->is->read(reinterpret_cast<char *>(buf), size);
    std::streamsize n = s->is->gcount();
    if (n <= 0)
        return AVERROR_EOF;
    if (!*s->is)
        s->is->clear();
    return int(n);
}

int64_t seekRead(void *opaque, int64_t offset, int whence)
{
    ReadState *s = static_cast<ReadState *>(opaque);
    std::istream &is = *s->is;
    is.clear();
    if (whence & AVSEEK_SIZE)
    {
        // The size is measured once by seeking to the end, then the old position is restored so
        // that the query doesn't disturb reading.
        if (s->size == -2)
        {
            std::streampos here = is.tellg();
            is.seekg(0, std::ios::end);
            std::streampos end = is.tellg();
            s->size = (here < 0 || end < 0) ? -1 : int64_t(end);
            is.clear();
            if (here >= 0)
                is.seekg(here);
        }
        return s->size;
    }
    // AVSEEK_FORCE is only a flag on top of the origin and would defeat the comparisons below.
    whence &= ~AVSEEK_FORCE;
    std::ios::seekdir dir = whence == SEEK_SET   ? std::ios::beg
                            : whence == SEEK_CUR ? std::ios::cur
                                                 : std::ios::end;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    is.seekg(offset, dir);
    if (!is)
    {
        is.clear();
        return -1;
    }
    std::streampos pos = is.tellg();
    return pos < 0 ? -1 : int64_t(pos);
}

int writePacket(void *opaque, uint8_t *buf, int size)
{
    WriteState *s = static_cast<WriteState *>(opaque);
    if (!s->ok)
        return AVERROR(EIO);
    s->os->write(reinterpret_cast<const char *>(buf), size);
    if (!*s->os)
    {
        s->ok = false;
        return AVERROR(EIO);
    }
    return size;
}

int64_t seekWrite(void *opaque, int64_t offset, int whence)
{
    WriteState *s = static_cast<WriteState *>(opaque);
    if (whence & AVSEEK_SIZE)
        return -1;
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    std::ios::seekdir dir = whence == SEEK_SET   ? std::ios::beg
                            : whence == SEEK_CUR ? std::ios::cur
                                                 : std::ios::end;
    s->os->seekp(offset, dir);
    // A failed seek latches ok to false, as later bytes would land in the wrong place; writePacket
    // then refuses them.
    if (!*s->os)
    {
        s->ok = false;
        return -1;
    }
    std::streampos pos = s->os->tellp();
    return pos < 0 ? -1 : int64_t(pos);
}

} // namespace

AVIOContext *IMGmakeMovieReadIO(std::unique_ptr<std::istream> stream)
{
    if (!IMGloadFFmpeg())
        return nullptr;
    unsigned char *buf = static_cast<unsigned char *>(av_malloc(theBufferSize));
    if (!buf)
        return nullptr;
    ReadState *s = new ReadState;
    s->is = std::move(stream);
    AVIOContext *io = avio_alloc_context(buf, theBufferSize, 0, s, readPacket,
                                         nullptr, seekRead);
    if (!io)
    {
        av_free(buf);
        delete s;
    }
    return io;
}

void IMGfreeMovieReadIO(AVIOContext *io)
{
    if (!io)
        return;
    // The buffer is freed through the context because FFmpeg may have replaced the one allocated
    // at creation.
    delete static_cast<ReadState *>(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

AVIOContext *IMGmakeMovieWriteIO(std::unique_ptr<std::ostream> stream)
{
    if (!IMGloadFFmpeg())
        return nullptr;
    unsigned char *buf = static_cast<unsigned char *>(av_malloc(theBufferSize));
    if (!buf)
        return nullptr;
    WriteState *s = new WriteState;
    s->os = std::move(stream);
    AVIOContext *io = avio_alloc_context(buf, theBufferSize, 1, s, nullptr,
                                         writePacket, seekWrite);
    if (!io)
    {
        av_free(buf);
        delete s;
    }
    return io;
}

bool IMGmovieWriteOk(AVIOContext *io)
{
    if (!io)
        return false;
    WriteState *s = static_cast<WriteState *>(io->opaque);
    return s->ok && !io->error;
}

void IMGfreeMovieWriteIO(AVIOContext *io)
{
    if (!io)
        return;
    // The flush calls writePacket, so the state must still exist here. IMGmovieWriteOk reads the
    // same state and has to be asked before this call.
    avio_flush(io);
    WriteState *s = static_cast<WriteState *>(io->opaque);
    s->os->flush();
    delete s;
    av_freep(&io->buffer);
    avio_context_free(&io);
}
