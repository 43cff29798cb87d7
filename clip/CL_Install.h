// Start-up of the clip library.
#pragma once

struct UT_ModuleHooks;

// Looks up the packet classes of the binary clip form once, before any
// clip is read.
void CLinstall();

// The module's table for the program's start-up.
extern const UT_ModuleHooks CLmoduleHooks;
