#include "util/UT_Install.h"

#include <new>

#include "util/UT_ErrorManager.h"
#include "util/UT_EventLink.h"
#include "util/UT_HookList.h"
#include "util/UT_Resource.h"

namespace {

const char theLinkTransport[] = "the event-link transport is built";

// Inert until the event-link transport is built: a link that does nothing.
UT_EventLink *inertPipeLink(UT_EventLinkCallback, void *)
{
    return new (std::nothrow) UT_EventLink;
}

// Inert until the event-link transport is built: a link that does nothing.
UT_EventLink *inertSocketLink(UT_String, int, UT_EventLinkCallback, void *)
{
    return new (std::nothrow) UT_EventLink;
}

} // namespace

void UTinstall()
{
    UTsetPipeLinkFactory(inertPipeLink);
    UTsetSocketLinkFactory(inertSocketLink);
}

void UTlistHooks(UT_HookList &list)
{
    list.add("UTsetResourceSource", UThasResourceSource());
    UT_PipeLinkFactory pipe = UTgetPipeLinkFactory();
    list.add("UTsetPipeLinkFactory", pipe != nullptr, pipe == inertPipeLink,
             theLinkTransport);
    UT_SocketLinkFactory socket = UTgetSocketLinkFactory();
    list.add("UTsetSocketLinkFactory", socket != nullptr,
             socket == inertSocketLink, theLinkTransport);
}

void UTresetState()
{
    UTgetErrorManager()->clearErrors();
}

const UT_ModuleHooks UTmoduleHooks = {"util", UTinstall, UTlistHooks, UTresetState};
