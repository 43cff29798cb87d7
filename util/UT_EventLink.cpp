/*
 * Keeps one process-wide hook for pipe links and one for network links, and makes each link
 * through its hook, or as a do-nothing base link while none is set.
 */
#include "util/UT_EventLink.h"

#include <new>

namespace {
UT_PipeLinkFactory thePipeFactory = nullptr;
UT_SocketLinkFactory theSocketFactory = nullptr;
}

UT_EventLink::~UT_EventLink() = default;

// The base answers 0 throughout, so a program without factories may call these methods and simply
// gets no bytes.
int UT_EventLink::connect() { return 0; }
int UT_EventLink::open(const char *) { return 0; }
void UT_EventLink::start() {}
void UT_EventLink::stop() {}
int UT_EventLink::ready() { return 0; }

UT_EventLink *
UTnewPipeLink(UT_EventLinkCallback callback, void *data)
{
    if (thePipeFactory)
        return thePipeFactory(callback, data);
    return new (std::nothrow) UT_EventLink;
}

UT_EventLink *
UTnewSocketLink(UT_String host, int port, UT_EventLinkCallback callback, void *data)
{
    if (theSocketFactory)
        return theSocketFactory(host, port, callback, data);
    return new (std::nothrow) UT_EventLink;
}

// The last hook set wins and null brings back the base link; links made earlier stay as they are.
void
UTsetPipeLinkFactory(UT_PipeLinkFactory hook)
{
    thePipeFactory = hook;
}

void
UTsetSocketLinkFactory(UT_SocketLinkFactory hook)
{
    theSocketFactory = hook;
}

UT_PipeLinkFactory
UTgetPipeLinkFactory()
{
    return thePipeFactory;
}

UT_SocketLinkFactory
UTgetSocketLinkFactory()
{
    return theSocketFactory;
}
