// One-way named pipe from a writing server to a reading client, used by
// event generators and pipe operators to pass byte streams between
// processes of one user. Pipes live in the user's private runtime folder
// and are created with owner-only access.
#pragma once

#include <string>

class UT_NamedPipe {
public:
    // handleWord is owned by the caller; it holds the pipe's handle, -1
    // while closed.
    explicit UT_NamedPipe(int *handleWord);
    ~UT_NamedPipe();
    UT_NamedPipe(const UT_NamedPipe &) = delete;
    UT_NamedPipe &operator=(const UT_NamedPipe &) = delete;

    // Closes what is open, then creates the pipe for writing without
    // blocking. 1 when created.
    int openServer(const char *name);
    // Closes what is open, then opens an existing pipe for reading. 1 when
    // opened.
    int openClient(const char *name);
    int isOpen() const { return *myHandle != -1; }
    // A server also removes the pipe's name.
    void close();

    // Server only: makes the pipe ready for a client; 1 when the pipe is
    // open. (Writes before a client opens the pipe wait in it.)
    int connect();
    // Client only: the bytes waiting (at most size), 0 when none.
    int read(void *buffer, int size);
    // Client only: 1 when bytes are waiting.
    int dataAvailable();
    // Server only: the bytes written (0 when the pipe is full).
    int write(const void *buffer, int size);
    void flush();

    const char *getName() const { return myName.c_str(); }
    int isServer() const { return myIsServer; }

private:
    int *myHandle;
    int myIsServer;
    std::string myName;
    std::string myPath;
};
