// Base of a connection that delivers bytes to the program (through a named
// pipe or a network connection). The base does nothing; the program
// installs factories that make real links, whose callbacks run in its main
// loop.
#pragma once

#include "util/UT_String.h"

// Bytes, their count and the owner's data word.
typedef void (*UT_EventLinkCallback)(const char *bytes, int count, void *data);

class UT_EventLink {
public:
    UT_EventLink() {}
    virtual ~UT_EventLink();
    UT_EventLink(const UT_EventLink &) = delete;
    UT_EventLink &operator=(const UT_EventLink &) = delete;

    // Network link: connects; 1 when connected.
    virtual int connect();
    // Pipe link: (re)opens the named pipe (null: none); 1 when the link
    // reads a pipe.
    virtual int open(const char *path);
    // Network link: delivery starts and stops.
    virtual void start();
    virtual void stop();
    // 1 when the link is ready to deliver.
    virtual int ready();
};

typedef UT_EventLink *(*UT_PipeLinkFactory)(UT_EventLinkCallback callback, void *data);
typedef UT_EventLink *(*UT_SocketLinkFactory)(UT_String host, int port,
                                              UT_EventLinkCallback callback,
                                              void *data);

// hook(...) when a hook is installed, else a new base link (null when
// allocation fails).
UT_EventLink *UTnewPipeLink(UT_EventLinkCallback callback, void *data);
UT_EventLink *UTnewSocketLink(UT_String host, int port, UT_EventLinkCallback callback,
                              void *data);
void UTsetPipeLinkFactory(UT_PipeLinkFactory hook);
void UTsetSocketLinkFactory(UT_SocketLinkFactory hook);
UT_PipeLinkFactory UTgetPipeLinkFactory();
UT_SocketLinkFactory UTgetSocketLinkFactory();
