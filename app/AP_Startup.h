// The body of the program's entry point: reads the leading flags, creates
// the UI singletons in their fixed order, checks the display, initialises
// every registered application with the arguments, runs the event loop and
// ends the process through the exit callbacks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class UI_Manager;
class UI_Queue;
class RE_OGLRender;
class UI_Window;
class SI_WinPlacement;

// What the leading flags asked for.
struct AP_LeadingFlags {
    int alwaysOnTop = 0;
    int pluginGiven = 0;     // -plugin with a name
    std::string pluginBlock; // that name
    // Where a reading reports flags it ignores: standard error, or nowhere
    // when null (a fuzz run reads millions of bad flags and keeps quiet).
    std::FILE *warnings = stderr;
};

// Reads and removes the leading flags from args (args[0] is the program):
// -alwaysontop, -background, -foreground, -xterm, -winplace x y w h (the
// placement becomes Custom with that rectangle; with fewer than four values
// after it only the flag goes; four values of which one is no whole number
// in the window system's range are taken with the flag, reported on
// standard error and leave the placement as it was) and -plugin name. The
// first other argument ends the flags.
void APreadLeadingFlags(std::vector<std::string> &args,
                        AP_LeadingFlags &flags, SI_WinPlacement &placement);

// Attaches to the launcher's existing shared block of that name (never
// creates one); null when the name fails the block-name check, no such
// block exists or it is smaller than the plug-in block. missing, when
// given, is set to 1 when no block of that name exists (or can exist).
void *APattachPluginBlock(const char *name, int *missing = nullptr);
// The plug-in block -plugin names: the launcher's block, else, when no
// block has that name, a block of zeros of the program's own (the program
// then counts as embedded although no page hosts it). Null when the block
// exists but cannot be mapped.
void *APopenPluginBlock(const char *name);
// 1 for a block name made only of letters, digits, '_', '-' and '.', 1 to
// 200 characters, not starting with '.'.
int APisValidBlockName(const char *name);

// The UI singletons start-up made (null before and after).
UI_Manager *APgetUIManager();

// The least bits per pixel the display must have.
enum { AP_MIN_DISPLAY_BITS = 15 };

// The start-up body. Returns 1 when the display check fails; otherwise it
// ends the process with status 0 once the event loop has returned.
int APstartup(int argc, char **argv);
