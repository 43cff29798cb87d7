#include "render/RE_Cursor.h"
#include "render/RE_Server.h"
#include "io/VFS_Archive.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_SymbolTable.h"
#include "io/VFS_Open.h"

#include <memory>
#include <istream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int theHidden = 0;

int RE_Cursor::setHidden(int hidden)
{
    int prev = theHidden;
    theHidden = hidden;
    return prev;
}

int RE_Cursor::isHidden() { return theHidden; }

namespace {

// Every cursor object made, by name. The objects live as long as the
// process (windows and feels keep pointers to them); their X cursors live
// only as long as the connection that made them. The table keeps the
// names the objects use.
UT_SymbolTable &cursorTable()
{
    static UT_SymbolTable *theTable = new UT_SymbolTable(512);
    return *theTable;
}

int forgetOnServer(UT_SymbolEntry *entry, const char *, void *server)
{
    RE_Cursor *c = static_cast<RE_Cursor *>(entry->value);
    if (c)
        c->forgetIfOn(static_cast<RE_Server *>(server));
    return 1;
}

} // namespace

RE_Cursor *RE_Cursor::find(const char *name, RE_Server *server)
{
    return lookup(theHidden ? "invisible" : name, server);
}

SYS_CursorId RE_Cursor::arrowHandle(RE_Server *server)
{
    return lookup("iris", server)->getHandle();
}

RE_Cursor *RE_Cursor::lookup(const char *name, RE_Server *server)
{
    UT_SymbolTable &table = cursorTable();
    if (!name)
        name = "";
    void *found = nullptr;
    if (table.findSymbol(name, found) && found)
    {
        // Asked through another display than the one it was made on (or
        // first asked before any display): it is made anew on this one.
        RE_Cursor *c = static_cast<RE_Cursor *>(found);
        if (server && c->myServer != server)
        {
            c->release();
            c->myServer = server;
        }
        return c;
    }
    // The entry's key is the table's own copy of the name, kept for the
    // table's life; without room for an entry the cursor is a nameless one
    // (no handle), as the answer is never null.
    UT_SymbolEntry *entry = table.getSymbolEntry(name);
    RE_Cursor *c = new RE_Cursor(entry ? entry->key : "", server);
    if (entry)
        entry->value = c;
    return c;
}

void RE_Cursor::forgetServer(RE_Server *server)
{
    cursorTable().traverse(forgetOnServer, server);
}

void RE_Cursor::forgetIfOn(RE_Server *server)
{
    if (myServer != server)
        return;
    release();
    myServer = nullptr;
}

RE_Cursor::RE_Cursor(const char *name, RE_Server *server)
    : myName(name), myHotX(0), myHotY(0), myServer(server), myHandle(0),
      myOwned(0), myLoaded(0)
{
}

RE_Cursor::~RE_Cursor() { release(); }

int REreadCursorFile(const char *text, size_t size, const char *name,
                     RE_CursorImage &out, std::string &err)
{
    char msg[600];
    err.clear();
    memset(&out, 0, sizeof(out));
    std::string s(text ? text : "", text ? size : 0);
    const char *p = s.c_str();
    long hdr[3];
    for (int i = 0; i < 3; i++)
    {
        char *end;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        hdr[i] = strtol(p, &end, 10);
        if (end == p)
        {
            snprintf(msg, sizeof(msg), "%s (line %d): Format error.\n", name,
                     1);
            err = msg;
            return 0;
        }
        p = end;
    }
    long sz = hdr[0];
    if (sz <= 0)
    {
        snprintf(msg, sizeof(msg), "%s (line %d): Invalid size\n", name, 1);
        err = msg;
        return 0;
    }
    long hx = hdr[1] < 0 ? 0 : hdr[1] >= sz ? sz - 1 : hdr[1];
    long hy = hdr[2] < 0 ? 0 : hdr[2] >= sz ? sz - 1 : hdr[2];
    // Only 16 and 32 pixel cursors can be shown.
    long need = (sz == 16 || sz == 32) ? sz * sz / 16 : -1;
    std::vector<unsigned> words;
    int line = 2;
    bool bad = need < 0;
    while (!bad)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        if (!*p)
        {
            // A NUL byte inside the text is not its end: what follows it
            // is content the file may not hold after its last word.
            bad = p != s.c_str() + s.size();
            break;
        }
        char *end;
        unsigned long v = strtoul(p, &end, 16);
        if (end == p || long(words.size()) >= need)
        {
            bad = true;
            break;
        }
        p = end;
        words.push_back(unsigned(v & 0xFFFF));
        line++;
    }
    if (bad || long(words.size()) != need)
    {
        snprintf(msg, sizeof(msg),
                 "%s (line %d): Cursor bitmap loading failed.\n", name, line);
        err = msg;
        return 0;
    }
    // Rows bottom first in the file; a 16-pixel cursor is centred.
    int off = sz == 16 ? 8 : 0;
    int perRow = int(sz / 16);
    for (int row = 0; row < sz; row++)
    {
        int bigRow = row + off;      // from the bottom, in 32 rows
        int top = 31 - bigRow;       // from the top
        for (int k = 0; k < perRow; k++)
        {
            unsigned w = words[size_t(row * perRow + k)];
            for (int bit = 0; bit < 16; bit++)
                if (w & (0x8000u >> bit))
                {
                    int x = off + k * 16 + bit;
                    out.bits[top * 4 + x / 8] |=
                        static_cast<unsigned char>(0x80 >> (x % 8));
                }
        }
    }
    out.hotX = int(hx) + off;
    out.hotY = 31 - (int(hy) + off);
    return 1;
}

SYS_CursorId RE_Cursor::getHandle()
{
    if (myLoaded)
        return myHandle;
    myLoaded = 1;
    if (!myName || !*myName)
        return 0;
    SYS_Display *d = myServer ? myServer->getDisplay() : nullptr;
    if (!strcmp(myName, "busy") || !strcmp(myName, "interruptable") ||
        !strcmp(myName, "iris"))
    {
        myHandle = SYSsystemCursor(d, myName);
        myOwned = 0;
        // Shown through the windows' connection as well (see below).
        if (myHandle)
            SYSsyncDisplay(d);
        return myHandle;
    }
    char file[512];
    snprintf(file, sizeof(file), "%s.cursor", myName);
    std::unique_ptr<std::istream> is =
        vfsOpenRead(file, VFS_Purpose::CURSOR, VFS_Access::trusted());
    if (!is)
    {
        UTprintError("Unable to find file %s \n\r", file);
        return 0;
    }
    std::string text;
    char buf[4096];
    while (text.size() < (1u << 20))
    {
        is->read(buf, sizeof(buf));
        if (is->gcount() <= 0)
            break;
        text.append(buf, size_t(is->gcount()));
    }
    is.reset();
    RE_CursorImage img;
    std::string err;
    if (!REreadCursorFile(text.data(), text.size(), file, img, err))
    {
        UTprintError("%s", err.c_str());
        return 0;
    }
    myHotX = short(img.hotX);
    myHotY = short(img.hotY);
    myBits.assign(img.bits, img.bits + 128);
    myHandle = SYScreateBitmapCursor(d, img.bits, 32, img.hotX, img.hotY);
    myOwned = myHandle != 0;
    // The windows may show it through another connection to the server:
    // the cursor must exist there before its number is used.
    if (myHandle)
        SYSsyncDisplay(d);
    return myHandle;
}

void RE_Cursor::release()
{
    if (myOwned && myHandle && myServer)
        SYSfreeCursor(myServer->getDisplay(), myHandle);
    myHandle = 0;
    myOwned = 0;
    myBits.clear();
    myLoaded = 0;
}
