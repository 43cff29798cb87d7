// One member of an archive of files: its directory record and, while it is
// open, its bytes.
#pragma once

#include <stdint.h>

// Bits of an entry's type.
enum
{
    VFS_TYPE_RESOURCE = 1, // configuration resource of the program
    VFS_TYPE_SETTING = 4,  // synth setting or project member
    VFS_TYPE_DATA = 8      // data file
};

class VFS_Entry
{
public:
    // A new entry has type 1, length -1 (unknown) and everything else zero.
    VFS_Entry();
    ~VFS_Entry();

    VFS_Entry(const VFS_Entry &) = delete;
    VFS_Entry &operator=(const VFS_Entry &) = delete;

    const char *getName() const { return myName; }
    void setName(const char *name); // stores an owned copy (null allowed)

    int getType() const { return myType; }
    void setType(int type) { myType = type; }

    // 1 when the stored bytes are a complete gzip stream.
    int getCompress() const { return myCompress; }
    void setCompress(int compress) { myCompress = compress; }

    // The member's length in bytes before compression; -1 when unknown.
    int getLength() const { return myLength; }
    void setLength(int length) { myLength = length; }

    // Absolute position of the member's bytes in its archive file.
    int64_t getOffset() const { return myOffset; }
    void setOffset(int64_t offset) { myOffset = offset; }

    // Where the bytes that follow the member's in its archive file begin:
    // the next member's offset, or the end of the file for the last one. The
    // writer's members end there, so the reader fetches no further at first.
    // 0 when unknown.
    int64_t getStoredEnd() const { return myStoredEnd; }
    void setStoredEnd(int64_t end) { myStoredEnd = end; }

    // The member's bytes while they are loaded (null otherwise). The
    // block is one byte longer than the length and NUL-terminated.
    const char *getData() const { return myData; }
    // Takes ownership of a malloc'ed block (frees the previous one).
    void adoptData(char *data);
    void freeData();

    int getOpenCount() const { return myOpenCount; }
    void setOpenCount(int count) { myOpenCount = count; }

    // The name under which the writer stores the member, or null.
    const char *getAlias() const { return myAlias; }
    void setAlias(const char *alias);

    // 0, or the size shown in progress messages instead of the length.
    int getSizeHint() const { return mySizeHint; }
    void setSizeHint(int hint) { mySizeHint = hint; }

    // Path of the file that holds the member, or null for a member that
    // the writer reads from its own file or from data given in memory.
    const char *getArchiveFile() const { return myArchiveFile; }
    void setArchiveFile(const char *path);

private:
    char *myName;
    int myType;
    int myCompress;
    int myLength;
    int64_t myOffset;
    int64_t myStoredEnd;
    char *myData;
    int myOpenCount;
    char *myAlias;
    int mySizeHint;
    char *myArchiveFile;
};
