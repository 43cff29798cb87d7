// Start-up of the archive layer: it becomes the source of the program's
// resource files (UTsetResourceSource).
#pragma once

struct UT_ModuleHooks;

void VFSinstall();

// The module's table for the program's start-up.
extern const UT_ModuleHooks VFSmoduleHooks;
