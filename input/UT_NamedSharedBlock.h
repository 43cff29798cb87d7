// Block of memory shared between processes by name.
//
// Creating and opening are one call: when a block of the name exists it is
// opened, else a new zero-filled block of the requested size is made. The
// users read the mapped address and the size directly; a null address
// means no block. An existing block smaller than the requested size is
// refused, so that a user never reaches past its end. The name lasts until
// the object that created the block closes it; objects that only opened an
// existing block leave the name in place.
#pragma once

#include <stdint.h>

class UT_NamedSharedBlock {
public:
    UT_NamedSharedBlock();
    // Creates or opens the block name of size bytes; on failure the object
    // stays empty.
    UT_NamedSharedBlock(int size, const char *name);
    // Leaves the mapping alone: the owner calls close, or the mapping
    // lasts until the process ends.
    virtual ~UT_NamedSharedBlock();

    // Closes the current block, then creates or opens name (only opens it
    // when mayCreate is 0: another process must have made it). 1 when
    // mapped.
    int open(int size, const char *name, int mayCreate = 1);
    // Unmaps the block (removing its name when this object created it); the
    // size becomes 0. Returns 1.
    int close();

    int size() const { return mySize; }
    void *data() const { return myData; }

    // The size in bytes, 0 when no block is open.
    int mySize;
    // The descriptor of the block, -1 when none.
    int myHandle;
    // The mapped view, null when none.
    void *myData;

private:
    UT_NamedSharedBlock(const UT_NamedSharedBlock &);
    // The system's name of a block this object created, else empty.
    char myCreatedName[256];
    UT_NamedSharedBlock &operator=(const UT_NamedSharedBlock &);
};

// The block a browser plug-in shares with the player it embeds. The window
// handles are X11 window ids; both texts are NUL-terminated by the writer,
// and the readers below stop at the end of the field in any case.
struct KelvoPluginBlock {
    uint32_t hostWindow;   // written by the plug-in
    uint32_t playerWindow; // written by the player
    char background[256];  // background colour text
    char track[512];       // track text

    // Copies a text field into out (size bytes), always NUL-terminated.
    // Returns the length copied.
    static int readText(const char *field, int fieldSize, char *out,
                        int size);
};

static_assert(sizeof(KelvoPluginBlock) == 776, "plug-in block layout");

// The quit message a plug-in sends to the embedded player's window.
enum {
    KELVO_PLUGIN_QUIT_MESSAGE = 1024, // WM_USER
    KELVO_PLUGIN_QUIT_WPARAM = 0x1234,
    KELVO_PLUGIN_QUIT_LPARAM = 0x5678
};

