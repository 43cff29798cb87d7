// Start-up of the movie module.
#pragma once

struct UT_ModuleHooks;

// The module's table for the program's start-up: starts the movie library
// and resets the movie cache, lengths and writer settings between tests.
extern const UT_ModuleHooks MVmoduleHooks;
