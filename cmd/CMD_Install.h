// Start-up of the command language: its expression functions, variable
// types and the end-of-evaluation hook that runs commands put off. (Each
// command manager installs the builtin commands into its command set when
// it is made.)
#pragma once

struct UT_ModuleHooks;

void CMDinstall();

// The module's table for the program's start-up.
extern const UT_ModuleHooks CMDmoduleHooks;
