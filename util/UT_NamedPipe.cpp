/*
 * Runs a one-way pipe whose handle lives in an int supplied by the caller: the server end writes
 * and the client end reads. A value of -1 there means closed. The open calls and the destructor go
 * through close, which writes to that int, so it must outlive the object. myIsServer and myPath,
 * set by the last successful open, tell close whether there is a path to remove.
 */
#include "util/UT_NamedPipe.h"

#include "sys/SYS_Socket.h"

UT_NamedPipe::UT_NamedPipe(int *handleWord)
    : myHandle(handleWord), myIsServer(0)
{
    *myHandle = -1;
}

UT_NamedPipe::~UT_NamedPipe()
{
    close();
}

int UT_NamedPipe::openServer(const char *name)
{
    close();
    char path[4096];
    if (!name || SYSpipePath(name, path, sizeof path) != 0)
        return 0;
    int fd = SYSpipeCreateServer(path);
    if (fd < 0)
        return 0;
    *myHandle = fd;
    myIsServer = 1;
    myName = std::string("//./pipe/") + name;
    myPath = path;
    return 1;
}

int UT_NamedPipe::openClient(const char *name)
{
    close();
    char path[4096];
    if (!name || SYSpipePath(name, path, sizeof path) != 0)
        return 0;
    int fd = SYSpipeOpenClient(path);
    if (fd < 0)
        return 0;
    *myHandle = fd;
    myIsServer = 0;
    myName = std::string("//./pipe/") + name;
    myPath = path;
    return 1;
}

void UT_NamedPipe::close()
{
    if (*myHandle != -1) {
        SYSpipeClose(*myHandle);
        // The side that created the pipe removes its path; a client leaves it in place.
        if (myIsServer && !myPath.empty())
            SYSpipeRemove(myPath.c_str());
    }
    *myHandle = -1;
}

int UT_NamedPipe::connect()
{
    return myIsServer && isOpen() ? 1 : 0;
}

// A result of 0 covers no data, a failed read and the wrong end alike.
int UT_NamedPipe::read(void *buffer, int size)
{
    if (myIsServer || !isOpen() || !buffer || size <= 0)
        return 0;
    if (!SYSpipeHasData(*myHandle))
        return 0;
    long n = SYSpipeRead(*myHandle, buffer, size_t(size));
    return n > 0 ? int(n) : 0;
}

int UT_NamedPipe::dataAvailable()
{
    if (myIsServer || !isOpen())
        return 0;
    return SYSpipeHasData(*myHandle);
}

int UT_NamedPipe::write(const void *buffer, int size)
{
    if (!myIsServer || !isOpen() || !buffer || size <= 0)
        return 0;
    long n = SYSpipeWrite(*myHandle, buffer, size_t(size));
    return n > 0 ? int(n) : 0;
}

void UT_NamedPipe::flush()
{
    // Pipe writes reach the reader at once; nothing is buffered here.
}
