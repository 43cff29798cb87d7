// Start-up of the core library: its event-link hooks get their inert
// stand-ins. The resource source is the archive layer's to install.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void UTinstall();
// Lists the hooks this library offers and what fills them.
void UTlistHooks(UT_HookList &list);
// Back to a clean state between tests: no error left in the global error
// manager.
void UTresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks UTmoduleHooks;
