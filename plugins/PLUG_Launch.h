// What both browser plug-ins share: the name and contents of the block
// handed to the player, the player's start, the quit message and the
// private folder where streamed synths are written.
//
// The player is started from an argument vector (player path, "-plugin",
// block name, synth file); no shell is involved. The block is a POSIX
// shared memory block created by the plug-in, which removes its name when
// it closes it.
#pragma once

#include "input/UT_NamedSharedBlock.h"

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

// Size of the block name buffers: prefix ("sp_" or "ns_") + 36 UUID
// characters + terminator fits with room to spare.
enum { PLUG_BLOCK_NAME_SIZE = 260 };

// Writes prefix followed by the lower-case text of a new UUID into out.
// Returns the length written, or 0 when out is too small.
int PLUGmakeBlockName(const char *prefix, char *out, size_t size);

// Copies value into a text field of fieldSize bytes: at most fieldSize
// bytes are taken and the last byte of the field is always 0, so a long
// text keeps fieldSize - 1 characters. A null value leaves the field empty.
void PLUGsetBlockText(char *field, size_t fieldSize, const char *value);

// Clears the block and stores the host window and both texts.
void PLUGfillBlock(KelvoPluginBlock *block, uint32_t hostWindow,
                   const char *background, const char *track);

// The player program: the key store's "installPath" of
// "SOFTWARE\Vostrelian\common" when that value exists (an empty one, one
// that may have been cut on reading, 4096 characters or more, or one that
// does not fit buf gives none: a cut path names another program). Without
// the value, the player of the installation the plug-in belongs to (beside
// the program holding this code, or, for a plug-in in
// <prefix>/lib/mozilla/plugins, <prefix>/lib/kelvoplayer/bin): the install
// step cannot write a user's key store. Returns 1 and the path in buf, 0
// when none is known.
int PLUGgetPlayerPath(char *buf, size_t size);

// Starts the player with the block name and the synth file. Returns the
// process id, or -1 when the player path is unknown or the start failed
// (both silent). The child is a child of this process until
// PLUGendInstance reaps it, so its id is never another process's.
long PLUGstartPlayer(const char *blockName, const char *synthFile);

// How long an ending waits for the player: for its window id, then after
// the quit message, and after asking it to end by its id (milliseconds).
enum {
    PLUG_GRACE_WINDOW_MS = 2000,
    PLUG_GRACE_QUIT_MS = 3000,
    PLUG_GRACE_TERMINATE_MS = 1000
};

// Ends what an instance started, on a thread of its own, whatever the
// moment: while the player (pid, -1 when none was started) runs, the quit
// message goes to its window as soon as the block names one; a player that
// names no window within PLUG_GRACE_WINDOW_MS or is still running
// PLUG_GRACE_QUIT_MS after the quit message is asked to end by its id, and
// ended at once PLUG_GRACE_TERMINATE_MS later. The child is reaped; then
// the block is closed (its name removed) and the files removed, with the
// private temporary folder once it is empty.
void PLUGendInstance(long pid, UT_NamedSharedBlock *block,
                     const std::vector<std::string> &files);

// Waits until every ending begun by this process has finished (a host
// about to end or to unload the plug-in calls it).
void PLUGwaitForEndings();

// Removes a file written in the private temporary folder, and the folder
// when it is left empty.
void PLUGremoveTempFile(const char *path);

// Sends the quit message to the player's window without waiting. Returns
// 1 when the message was sent.
int PLUGsendQuit(uint32_t playerWindow);

// The private folder (mode 0700) of this process in which streamed synths
// are written, made on first use inside $KELVO_TEMP_DIR, else $TMPDIR,
// else /tmp. Null when it cannot be made.
const char *PLUGgetTempFolder();

// Creates a new private file for a streamed synth in the temporary folder,
// named prefix + random characters + ".kvs". Returns the open descriptor
// and the path in buf, or -1.
int PLUGmakeTempSynth(const char *prefix, char *buf, size_t size);

// Creates the new private file name (a plain name, no folder) in the
// temporary folder. Returns the open descriptor and the path in buf, or -1
// (errno EEXIST when the name is taken).
int PLUGcreateTempSynth(const char *name, char *buf, size_t size);

// Forgets the temporary folder (it is made again on next use); for tests
// that change the environment.
void PLUGresetTempFolder();
