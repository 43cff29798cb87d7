// Named mouse cursors: "busy", "interruptable" and "iris" are cursors of
// the system; every other name is a small text file "<name>.cursor".
#pragma once

#include <stddef.h>

#include "sys/SYS_Display.h"

#include <string>
#include <vector>

class RE_Server;

// A cursor image made from a cursor file: 32 by 32 pixels, rows top first,
// 4 bytes a row with the leftmost pixel in the high bit of the first byte.
struct RE_CursorImage
{
    unsigned char bits[128];
    int hotX;  // from the left
    int hotY;  // from the top
};

// Reads the text of a cursor file. Answers 1 on success; on failure err
// holds the message.
int REreadCursorFile(const char *text, size_t size, const char *name,
                     RE_CursorImage &out, std::string &err);

class RE_Cursor
{
public:
    RE_Cursor(const char *name, RE_Server *server);
    virtual ~RE_Cursor();
    RE_Cursor(const RE_Cursor &) = delete;
    RE_Cursor &operator=(const RE_Cursor &) = delete;

    virtual SYS_CursorId getHandle();
    virtual void release();

    const char *getName() const { return myName; }
    int isOwned() const { return myOwned; }
    int getHotX() const { return myHotX; }
    int getHotY() const { return myHotY; }

    // The cursor object of a name (created on first request, never null).
    // Asked for on another server than the one it was made on, it is made
    // again there.
    static RE_Cursor *find(const char *name, RE_Server *server);
    // Frees the cursors made on a server that is closing; the next server
    // that asks for one makes it again.
    static void forgetServer(RE_Server *server);
    static int setHidden(int hidden);
    static int isHidden();

private:
    const char *myName;
    short myHotX, myHotY;
    std::vector<unsigned char> myBits;
    RE_Server *myServer;
    SYS_CursorId myHandle;
    int myOwned;
    int myLoaded;
};
