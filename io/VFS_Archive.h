// The archive of files.
//
// An archive is a directory of named members followed by their bytes; the
// program carries its resources and its default synth as archives appended
// to its own file, and synth (.kvs) and track (.kvt) files are archives of
// the same format:
//
//   "kvn"  version (1)  count  count x { name length, name, type, offset,
//                                        length, compress }  member data
//
// All integers are big-endian signed 32-bit words; offsets count from the
// first byte of the archive. A compressed member is one complete gzip
// stream; its stored size is not recorded, the reader inflates exactly its
// length.
//
// Archives appended to the program file are followed by their start
// offsets, highest archive number first, the position of that list, and
// the 24-byte trailer "+VFS !!!TRAILER!!!#!@#!$".
//
// The process-wide VFS_Archive holds two member lists: MAIN (the program's
// own resources, or the members given to the writer) and AUX (the mounted
// synth). openStream is the one road by which data files are opened: a file
// on disk or on the search path wins; only then are the members searched,
// AUX before MAIN.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "util/UT_PtrArray.h"

class UT_String;
class VFS_Entry;
struct vfsDiskMisses;
struct vfsInflater;
struct vfsKeptFile;

// Results of vfsLoadDirectory and of the loading operations.
enum
{
    VFS_LOAD_OK = 0,
    VFS_LOAD_CANNOT_OPEN = -1, // file missing or unreadable, or null path
    VFS_LOAD_BAD_MAGIC = -2,   // not an archive
    VFS_LOAD_BAD_VERSION = -3, // an archive of another version
    VFS_LOAD_DAMAGED = -4      // truncated directory, or counts, sizes or
                               // offsets that do not fit the file
};
// A damaged directory is refused whole: synths come from the web, and
// taking its counts and lengths as they stand would allocate what they
// claim and read members from outside the file.

// The trailer that ends a program file carrying archives.
#define VFS_TRAILER "+VFS !!!TRAILER!!!#!@#!$"
enum { VFS_TRAILER_SIZE = 24 };

// Limits applied to what a directory may announce, checked before anything
// is allocated: a synth's directory is untrusted, and a count or name
// length of 2^31 would otherwise be allocated as it stands.
enum
{
    VFS_MAX_ENTRIES = 1 << 20,   // members in one archive
    VFS_MAX_NAME = 4096,         // bytes of one member name
    VFS_MAX_INFLATE_RATIO = 1032 // deflate cannot expand data further
};

// What one member may take in memory by default: 256 MiB. A larger member
// is refused by openStream and readText (a "Common" error names it) and
// written straight from the archive by copyToFile and extractToFile.
// Members are read whole into memory, and a synth's member can claim (or
// inflate to) gigabytes from a few kilobytes: without a limit, one download
// could take all the memory of the machine.
enum { VFS_DEFAULT_MAX_MEMBER = 256 << 20 };

// The limit in bytes. The environment variable KELVO_VFS_MAX_MEMBER_MB (a
// whole number of MiB, 1 to 2047) replaces the default when first asked.
long long vfsGetMaxMemberSize();
// Sets the limit; 0 or less restores the default.
void vfsSetMaxMemberSize(long long bytes);

class VFS_Archive
{
public:
    VFS_Archive();
    ~VFS_Archive();

    VFS_Archive(const VFS_Archive &) = delete;
    VFS_Archive &operator=(const VFS_Archive &) = delete;

    // Empties MAIN and loads it from the archive at startOffset of file, or,
    // with a null file, from archive 0 of the program file (a program
    // without archives leaves MAIN empty and returns 0). Returns a
    // VFS_LOAD_* code.
    int load(const char *file, int startOffset = 0);

    // Empties AUX and loads it from the archive at the start of file (a
    // synth file). Returns a VFS_LOAD_* code.
    int mountAux(const char *file);

    // Empties AUX and loads it from archive index + 1 of the program file
    // (index 0: the default synth). Returns a VFS_LOAD_* code; a program
    // without that archive leaves AUX empty and returns 0.
    int mountProgramAux(int index);

    // Opens a data file: the disk file of that path, else the file found on
    // the search path, else a member (AUX before MAIN) whose name equals the
    // path, ends with "/" + path, or has the same base name, and whose type
    // shares a bit with typeMask. Returns the stream (close it with
    // closeStream), or null. *entry receives the member's entry (null for a
    // disk file); *onDisk, when given, is set to 1 for a disk file.
    // A disk file is opened only when it is a regular file (see
    // VFS_Open.h); a refused one does not stop the search of the members,
    // and why (when given) receives the reason when nothing is found.
    std::istream *openStream(const char *path, VFS_Entry **entry, int typeMask,
                             int *onDisk = 0, std::string *why = 0);

    // As openStream, but the members of AUX (the mounted synth's) are passed
    // over: the disk, the search path and then MAIN alone, for what only
    // the program may supply.
    std::istream *openProgramStream(const char *path, VFS_Entry **entry,
                                    int typeMask, int *onDisk = 0,
                                    std::string *why = 0);

    // Opens a member of AUX only (the mounted synth's), with the name rules
    // of openStream and no disk or search-path lookup. Returns the stream
    // (close it with closeStream) with *entry set, or null.
    std::istream *openSynthMember(const char *path, VFS_Entry **entry,
                                  int typeMask);

    // Opens a member of MAIN only (the program's own resources) whose name
    // is path or ends with "/" and path; no disk, search-path or base-name
    // lookup. Returns the stream (close it with closeStream) with *entry
    // set, or null.
    std::istream *openProgramMember(const char *path, VFS_Entry **entry,
                                    int typeMask);

    // Closes and deletes a stream of openStream. For a member, lowers its
    // open count and frees its bytes when the count reaches zero.
    void closeStream(std::istream *stream, VFS_Entry *entry);

    // Loads the member of exactly that name (AUX before MAIN) whose type
    // shares a bit with typeMask and makes out an owned, NUL-terminated copy
    // of its bytes. The member's bytes stay loaded. Returns 0, or -1 when no
    // member matches or it cannot be read.
    int readText(const char *name, int typeMask, UT_String &out);

    // Gives a real file for name: the disk file itself when openStream finds
    // one on disk, else a temporary file in the scratch folder holding the
    // member (made once per process and deleted by the exit callbacks).
    // The temporary file's name owes nothing to the member's but an
    // extension of letters and digits. Returns 1 with out set, or 0 when the
    // name is not found or cannot be written.
    int extractToFile(const char *name, UT_String &out);

    // Writes the data-file member of that name to target, creating the
    // target's folder. Returns 0 when not found or not written, 1 when
    // written (or when target names a folder: nothing is written), 2 when
    // the name is a disk file (nothing written).
    int copyToFile(const char *name, const char *target);

    // Appends a MAIN entry for the writer. A null data means the member is
    // read from the file of that name when written; a negative length with
    // data means the data's text length. data is copied. Returns 2 (nothing
    // added) when an entry of the same name exists, else 1.
    int addEntry(const char *name, int type, const char *data, int length,
                 const char *alias = 0, int sizeHint = 0);

    // Fills in the unknown lengths of the MAIN entries from their files;
    // names of missing files are reported to messages (or standard error).
    // Returns how many entries have a known length.
    int resolveSizes(UT_String *messages);

    // Writes the MAIN entries of known length as an archive. Progress is
    // appended to messages (or written to standard error). Returns 0, -1
    // when the file cannot be created, or another negative value when a
    // member cannot be written.
    int write(const char *fileName, UT_String *messages);

    // Accessors of the MAIN list.
    int getMainCount() const;
    const char *getMainName(int i) const;   // null when out of range
    int isMainDataFile(int i) const;        // type bit 8 set
    VFS_Entry *getMainEntry(int i) const;   // null when out of range
    long long getMainTotalLength() const;   // sum of known lengths
    int getAuxCount() const;

    // Prints both lists to standard output.
    void dump() const;

    // Empty a list, deleting its entries.
    void clearMain();
    void clearAux();
    void clearAll();

private:
    void clearList(UT_PtrArray &list);
    // Forgets which names openStream found neither on disk nor on the
    // search path (when a list changes: a new synth looks afresh).
    void forgetDiskLookups();
    // Opens the archive file of a list just loaded into slot (left empty
    // when it cannot be opened: members then open the file by name).
    void keepFile(std::unique_ptr<vfsKeptFile> &slot, const UT_PtrArray &list);
    // The kept file that holds entry, or null.
    const vfsKeptFile *keptFileFor(const VFS_Entry *entry) const;
    // The inflate state kept for member loads (made on first use).
    vfsInflater &inflater();
    // openStream; with keepLarge, a member too large for memory is given
    // as an empty stream with *entry set and its bytes not loaded.
    // Which lists a lookup reads: all (the disk, then AUX, then MAIN), AUX
    // only or MAIN only (no disk lookup for either; MAIN only matches whole
    // names and endings, not base names).
    enum class MemberLists { ALL, AUX_ONLY, MAIN_ONLY, DISK_AND_MAIN };
    std::istream *openMember(const char *path, VFS_Entry **entry,
                             int typeMask, int *onDisk, bool keepLarge,
                             std::string *why = 0,
                             MemberLists lists = MemberLists::ALL);
    int copyMember(const char *name, const char *target, bool exclusive);

    UT_PtrArray myMain;    // VFS_Entry*, owned
    UT_PtrArray myAux;     // VFS_Entry*, owned
    UT_PtrArray myOrphans; // entries of emptied lists with streams still open
    std::unique_ptr<vfsKeptFile> myMainFile; // archive file of MAIN
    std::unique_ptr<vfsKeptFile> myAuxFile;  // archive file of AUX
    std::unique_ptr<vfsDiskMisses> myDiskMisses;
    std::unique_ptr<vfsInflater> myInflater; // freed when a list is emptied
};

// The process-wide archive, created empty on the first call; when that first
// call has loadDirectory set, MAIN is loaded from archive 0 of the program.
VFS_Archive *vfsGetArchive(int loadDirectory);

// The absolute position in the program file of archive index, or -1 when
// the program file carries no such archive (no trailer, an index beyond the
// list, or a position outside the file).
int vfsFileOffset(int index);
// The same for the archives appended to the file at path.
int vfsFileOffsetIn(const char *path, int index);

// Reads the directory of the archive at startOffset of file and appends its
// entries (a VFS_Entry* list) to entries. Returns a VFS_LOAD_* code;
// on failure nothing is appended and a "Common" error 3 names the file.
int vfsLoadDirectory(const char *file, UT_PtrArray &entries, int startOffset);
