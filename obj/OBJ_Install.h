// Start-up of the object family: the objects' operator table in the
// project's object manager, and inert stand-ins for what the surface and
// clip families fill (the program's start-up plugs the surface family in).
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void OBJinstall();
void OBJlistHooks(UT_HookList &list);
// Back to a clean state between tests: parenting keeps no position.
void OBJresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks OBJmoduleHooks;
