// The directory model behind the file chooser: it stands on one folder,
// lists its folders and files into two name lists, answers questions about
// paths and can move to another folder. SI_DirModel holds the shared list
// handling, filters, pattern and root test; everything that reaches a real
// file system is virtual. SI_LocalDirModel works on the local disk with
// absolute paths only: it never changes the process's working folder, so
// relative names are taken against the folder it stands on.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

// Decides whether a name enters a list; data is the filter's own.
typedef int (*SI_NameFilter)(const char *name, void *data);

// The answer of stamp when the folder cannot be described.
const int64_t SI_DIR_STAMP_FAILED = 2147483647;

// 1 when the path is a root: "C:", "C:/" (any number of slashes after the
// drive), "/", "///", "//host/share/". Null or empty is no root.
int SIisRootPath(const char *path);

// Splits a path at its last "/" into the folder part and the last
// component. expand turns the last component into its expanded form (null:
// taken as written); when the expansion differs the split is made again in
// the expanded text. Fails (0) for null, ".", a path without "/" or one
// ending with "/". The folder keeps its "/" when it is the first character,
// follows "X:" or ends a share root (//host/share/).
int SIsplitPath(const char *path, std::string &directory, std::string &last,
                std::string (*expand)(const char *text) = nullptr);

// Expands $NAME, ${NAME} and a leading "~" (the home folder) and turns "\"
// into "/". Nothing else is evaluated: back quotes and quotes stay as they
// are, so names from untrusted dialogs cannot run anything.
std::string SIexpandPath(const char *text);

class SI_DirModel
{
public:
    explicit SI_DirModel(const char *initialPath);
    virtual ~SI_DirModel();
    SI_DirModel(const SI_DirModel &) = delete;
    SI_DirModel &operator=(const SI_DirModel &) = delete;

    // Moves to dir (relative names are taken against the present folder).
    // 0 when it cannot.
    virtual int changeDir(const char *dir) = 0;
    // The folder stood on (into buffer when it fits); null when none.
    virtual const char *getDir(char *buffer, int size);
    virtual int isWritable(const char *path) { return checkAccess(path, 7); }
    virtual int makeDir(const char *) { return 0; }
    virtual int canView() { return 0; }
    virtual void viewFile(const char *) {}
    // 1 when the path exists; *isDir (when given) tells a folder.
    virtual int exists(const char *path, int *isDir) = 0;
    // mode bits: 1 read, 2 or 4 write. 1 when granted.
    virtual int checkAccess(const char *path, int mode) = 0;
    // Null stands for the folder stood on.
    virtual int isRoot(const char *path);
    // Changes whenever the folder's entries may have changed;
    // SI_DIR_STAMP_FAILED when it cannot be described.
    virtual int64_t stamp() = 0;
    // Lists the folder into the two lists; 0 when it cannot.
    virtual int scan() = 0;

    int setPath(const char *path);
    void setFileFilter(SI_NameFilter filter, void *data);
    void setDirFilter(SI_NameFilter filter, void *data);
    // Brings the lists up to date: 1 when they were rebuilt, 0 when
    // nothing changed or the scan failed.
    int rescan();
    void clearLists();
    void addDirectory(const char *name);
    // Kept only when it matches the pattern list (when there is one).
    void addFile(const char *name);

    static int acceptAll(const char *, void *) { return 1; }

    const std::string &getPath() const { return myPath; }
    const std::string &getScannedPath() const { return myScannedPath; }
    // Folder and file names in the order the file system listed them.
    std::vector<std::string> &directories() { return myDirectories; }
    std::vector<std::string> &files() { return myFiles; }
    // Comma- or blank-separated patterns; "^" excludes. Empty: every file.
    void setPattern(const char *pattern) { myPattern = pattern ? pattern : ""; }
    const std::string &getPattern() const { return myPattern; }
    void resetStamp() { myScanStamp = 0; }
    int64_t getScanStamp() const { return myScanStamp; }
    // How many times the lists were rebuilt.
    int getScanCount() const { return myScanCount; }

protected:
    SI_NameFilter myFileFilter = acceptAll;
    void *myFileFilterData = nullptr;
    SI_NameFilter myDirFilter = acceptAll;
    void *myDirFilterData = nullptr;
    std::string myPath;
    bool myHasPath = false;

private:
    std::string myScannedPath;
    int64_t myScanStamp = 0;
    int myScanCount = 0;
    std::vector<std::string> myDirectories;
    std::vector<std::string> myFiles;
    std::string myPattern;
};

class SI_LocalDirModel : public SI_DirModel
{
public:
    // An empty or null path stands on the process's working folder.
    explicit SI_LocalDirModel(const char *initialPath);

    int changeDir(const char *dir) override;
    const char *getDir(char *buffer, int size) override;
    int makeDir(const char *path) override;
    // 1, except for a confined model: a synth's chooser starts no
    // outside program.
    int canView() override;
    // Starts the command of $ZORB_FILE_VIEWER (else "lookfile") with the
    // file as its last argument; not waited for. A viewer that cannot
    // start is reported on the error stream. Nothing when canView is 0.
    void viewFile(const char *file) override;
    int exists(const char *path, int *isDir) override;
    int checkAccess(const char *path, int mode) override;
    // Modification time with its nanoseconds, inode and size.
    int64_t stamp() override;
    int scan() override;

    // Keeps the model inside one folder (and below it): other paths do
    // not exist for it, cannot be entered and are never listed. Empty
    // lifts the limit. A synth's dialogs get its scratch folder.
    void setConfinement(const char *folder);
    const std::string &getConfinement() const { return myConfinement; }

    // The absolute form of a name taken against the folder stood on.
    std::string absolute(const char *name) const;

private:
    int allowed(const std::string &absPath) const;

    std::string myConfinement;
};
