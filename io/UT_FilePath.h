// Configuration files layered across the directories of a resource search
// path. A copy in a higher-priority directory (earlier in the path)
// overrides the ones below it; a copy with the extra suffix ".append" adds
// to the copies below; ".hide" removes every copy of that name below it;
// ".nosave" marks a copy to which no changes are saved. UT_FilePath finds
// every copy of a resource (or of a file pattern) in every directory,
// orders them, decides which are visible, and reads the visible copies one
// after the other as one text. Each copy is a UT_PathFile.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class UT_FilePath;

class UT_PathFile {
public:
    enum {
        FLAG_HIDE = 1 << 0,
        FLAG_APPEND = 1 << 1,
        FLAG_NOSAVE = 1 << 2,
        FLAG_HIDDEN = 1 << 3,
        FLAG_FULLPATH_ONLY = 1 << 4,
        KNOWN_DIRINDEX = 1 << 5,
        KNOWN_FILENAME = 1 << 6,
        KNOWN_BASENAME = 1 << 7,
        KNOWN_EXTENSION = 1 << 8,
        KNOWN_SUFFIXES = 1 << 9
    };

    UT_PathFile(UT_FilePath *owner, const char *fullPath, int dirIndex);
    virtual ~UT_PathFile();
    virtual void copyFrom(const UT_PathFile &other);

    const char *getFullPath() const;
    const char *getDirectory();
    // The file name with the suffixes ".hide", ".append" and ".nosave"
    // removed.
    const char *getFileName();
    // The file name up to its first ".".
    const char *getBaseName();
    // The last "."-suffix of the file name (without the "."), or "".
    const char *getExtension();
    // Index into the owner's directory list (higher: higher priority), or
    // -1 when it cannot be worked out.
    int getDirIndex();
    int isHide();
    int isAppend();
    int isNoSave();
    int isHidden() const { return (myFlags & FLAG_HIDDEN) != 0; }

    // A new full path forgets every derived value.
    void setFullPath(const char *path);
    void setFileName(const char *name);
    void setBaseName(const char *name);
    void setExtension(const char *ext);
    void setDirIndex(int index);
    void setFlags(int flags) { myFlags = flags; }
    int getFlags() const { return myFlags; }

private:
    void computeSuffixes();
    void computeNames();

    UT_FilePath *myOwner;
    std::string myGivenPath;
    std::string myFullPath;
    std::string myDirectory;
    std::string myFileName;
    std::string myBaseName;
    std::string myExtension;
    int myDirIndex;
    int myFlags;
};

class UT_FilePath {
public:
    enum { FLAG_READING = 1 << 0, FLAG_SCANNED = 1 << 1 };

    // Search path from KELVO_SEARCH_PATH, else the default below; empty
    // subdirectory and pattern.
    UT_FilePath();
    virtual ~UT_FilePath();
    UT_FilePath(const UT_FilePath &) = delete;
    UT_FilePath &operator=(const UT_FilePath &) = delete;

    // A new path file for a full path found in directory dirIndex.
    virtual UT_PathFile *newPathFile(const char *fullPath, int dirIndex);

    // Each changes the search and marks the scan out of date; refused
    // (with a message on standard error) while a reading is in progress.
    // Return 1 when changed, 0 when refused.
    int setPath(const char *path);
    int setSubdirectory(const char *subdir);
    int setPattern(const char *pattern);

    const char *getPath() const { return myPath.c_str(); }
    const char *getSubdirectory() const { return mySubdir.c_str(); }
    const char *getPattern() const { return myPattern.c_str(); }

    // Rebuilds the path files: every directory of the path, every copy.
    void rescan();
    // Marks the hidden path files.
    void applyHiding();

    int getFileCount(int visibleOnly);
    // The path file at index among all (or the visible) ones, or null.
    UT_PathFile *getFile(int index, int visibleOnly);

    // The next line (as fgets gives it) of the visible files read one
    // after the other; null after the last line of the last file.
    char *readLine(char *buffer, int size);
    // Full path of the visible file being read, or null.
    const char *getCurrentFile() const;

    // Works out the save directory: $HOME/kelvo plus the subdirectory,
    // or the first writable directory below it in priority.
    void findSaveDirectory();
    const char *getSaveDirectory();
    int getSaveDirectoryIndex();

    // Deletes all path files.
    void clear();

    int getDirectoryCount();
    // Directory i (with the subdirectory appended); index 0 is the last,
    // lowest-priority directory of the search path.
    const char *getDirectory(int i);

private:
    friend class UT_PathFile;

    void ensureScanned();
    void scanPath(const std::string &path, int dirIndex);
    void addPlain(const std::string &path, int dirIndex);
    void closeReading();

    int myFlags;
    std::string myPath;
    std::string mySubdir;
    std::string myPattern;
    std::string mySaveDir;
    int myReadIndex;
    int myReadLine;
    std::unique_ptr<std::istream> myReadFile;
    std::vector<std::unique_ptr<UT_PathFile>> myFiles;
    std::vector<std::string> myDirs;
    int mySaveDirIndex;
};
