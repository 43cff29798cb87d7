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

    // The cursor object of a name (created on first request, never null);
    // while cursors are hidden every name asks for "invisible".
    static RE_Cursor *find(const char *name, RE_Server *server);
    // The system arrow on the server's display, hidden cursors or not:
    // what a window on the screen shows where it has no cursor of its own.
    static SYS_CursorId arrowHandle(RE_Server *server);
    // Frees the X cursors made on the server's connection and unties the
    // cursors from it: called before the connection closes, so that no
    // window of a later connection is given a number the server dropped.
    static void forgetServer(RE_Server *server);
    // Releases the X cursor and unties the cursor when it was made on the
    // server's connection.
    void forgetIfOn(RE_Server *server);
    static int setHidden(int hidden);
    static int isHidden();

private:
    static RE_Cursor *lookup(const char *name, RE_Server *server);

    const char *myName;
    short myHotX, myHotY;
    std::vector<unsigned char> myBits;
    RE_Server *myServer;
    SYS_CursorId myHandle;
    int myOwned;
    int myLoaded;
};
