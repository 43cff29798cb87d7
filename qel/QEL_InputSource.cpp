/*
 * Supplies text in pieces of bounded length, from a file opened through vfsOpenRead or from a
 * stream lent by the caller. QEL_FileSource reads through myStream in both cases; myOwned is set
 * only for a file it opened itself.
 */
#include "qel/QEL_InputSource.h"

#include <cstring>
#include <iostream>

namespace {

std::istream *&qelInputStreamSlot()
{
    // A function-local static is set up on first use, so start-up code elsewhere can already call
    // it.
    static std::istream *stream = &std::cin;
    return stream;
}

} // namespace

std::istream *QELgetInputStream() { return qelInputStreamSlot(); }

void QELsetInputStream(std::istream *stream) { qelInputStreamSlot() = stream; }

void QELresetInputStream() { qelInputStreamSlot() = &std::cin; }

int QELisStdin(const char *name)
{
    return name && (std::strcmp(name, "stdin") == 0 ||
                    std::strcmp(name, "stdin.qel") == 0);
}

bool QELreadLinePiece(std::istream &is, std::string &line,
                      std::size_t maxBytes)
{
    std::streambuf *in = is.rdbuf();
    if (!in || maxBytes == 0)
        return false;
    std::size_t n = 0;
    while (n < maxBytes)
    {
        // Reads the buffer directly, so the stream's own eof and fail flags are not updated. The
        // int keeps byte 0xFF distinct from the end marker.
        int c = in->sbumpc();
        if (c == std::char_traits<char>::eof())
            break;
        line.push_back(char(c));
        ++n;
        if (c == '\n')
            break;
    }
    return n > 0;
}

QEL_InputSource::~QEL_InputSource() = default;

QEL_FileSource::QEL_FileSource() = default;

QEL_FileSource::~QEL_FileSource() = default;

void QEL_FileSource::setStream(std::istream *stream)
{
    myOwned.reset();
    myStream = stream;
}

int QEL_FileSource::open(const char *path, const VFS_Access &access)
{
    myOwned.reset();
    myStream = nullptr;
    myOpenError.clear();
    myOwned = vfsOpenRead(path, QEL_FILE_PURPOSE, access, &myOpenError);
    myStream = myOwned.get();
    return myStream != nullptr;
}

int QEL_FileSource::readLine(std::string &line, std::size_t maxBytes)
{
    line.clear();
    if (!myStream)
        return 0;
    return QELreadLinePiece(*myStream, line, maxBytes) ? 1 : 0;
}
