// Base of a connection that delivers events (through a pipe or a socket).
// The base does nothing; the program installs hooks that make real links.
#pragma once

#include "util/UT_String.h"

class UT_EventLink {
public:
    UT_EventLink() {}
    virtual ~UT_EventLink();
    UT_EventLink(const UT_EventLink &) = delete;
    UT_EventLink &operator=(const UT_EventLink &) = delete;

    virtual int open();
    virtual int send(int value);
    virtual void start();
    virtual void stop();
    virtual int poll();
};

typedef UT_EventLink *(*UT_PipeLinkFactory)(int a, int b);
typedef UT_EventLink *(*UT_SocketLinkFactory)(UT_String host, int port,
                                              int a, int b);

// hook(a, b) when a hook is installed, else a new base link (null when
// allocation fails).
UT_EventLink *UTnewPipeLink(int a, int b);
UT_EventLink *UTnewSocketLink(UT_String host, int port, int a, int b);
void UTsetPipeLinkFactory(UT_PipeLinkFactory hook);
void UTsetSocketLinkFactory(UT_SocketLinkFactory hook);
UT_PipeLinkFactory UTgetPipeLinkFactory();
UT_SocketLinkFactory UTgetSocketLinkFactory();
