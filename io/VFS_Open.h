// The one door by which data is opened for reading and writing.
//
// A caller names the data, says what it is for and with what trust it asks;
// the door finds it (the search path of its kind, the disk, the archive's
// members), applies the trust rule and opens it safely:
//
// - Trusted callers read the disk file of the name, the file found on the
//   search path of the purpose, or an archive member (the mounted synth's
//   before the program's own). A user's file or a project is the disk file
//   of that name only.
// - Synth content reads only the members of its own mounted archive, the
//   files of its scratch folder and the program's own resources named in
//   its resource folder ("$KT/Map/default.tif", never the disk), and writes
//   only into its scratch folder (plain names, never through a symbolic
//   link).
// - Every disk file is opened without waiting and checked before a byte is
//   read: only regular files pass (no devices, FIFOs or kernel files).
//
// The streams returned never throw; a read error ends the data.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>

#include "util/UT_Env.h"

// What the data is for: it decides where the name is looked for and which
// archive members may answer.
enum class VFS_Purpose
{
    PROJECT,  // a project file
    GEOMETRY, // a geometry file (also on KELVO_GEO_PATH)
    IMAGE,    // an image or texture
    FONT,     // a font of the interface
    CURSOR,   // a cursor description
    CLIP,     // channel or sound data (also on KELVO_CLIP_PATH)
    NODE_DATA,// cooked data of a node (geometry, channels, images)
    SCRIPT,   // a command script
    RESOURCE, // a resource file of the program or of a synth
    CONFIG,   // the program's configuration ("config/resources", the icon
              // library): a disk file or a program member of the resource
              // kind (type bit 1), never a member of the mounted synth
    USER_FILE // a file the user names (the disk only)
};

enum class VFS_Trust
{
    TRUSTED, // the user and the program
    SYNTH    // content that came with a synth
};

// Who asks: the trust, and for synth content the folder it may read and
// write (empty: the program's scratch folder).
struct VFS_Access
{
    // Bytes synth content may keep in its scratch folder, all its files
    // together: a write that would pass it fails.
    static constexpr long long DEFAULT_SCRATCH_QUOTA = 256LL << 20;

    VFS_Trust trust = VFS_Trust::TRUSTED;
    std::string scratchDir;
    long long scratchQuota = DEFAULT_SCRATCH_QUOTA;

    // The same trust, scratch folder and quota: reads and writes made with
    // either reach the same files.
    bool operator==(const VFS_Access &o) const
    {
        return trust == o.trust && scratchDir == o.scratchDir && scratchQuota == o.scratchQuota;
    }
    bool operator!=(const VFS_Access &o) const { return !(*this == o); }

    // The lookup of variables when a name given with this access is
    // expanded: synth content sees none of the user's environment (its
    // "$HOME" and "~" expand to nothing of the machine).
    UT_EnvLookup expansionLookup() const
    {
        return trust == VFS_Trust::SYNTH ? UTlookupNothing : nullptr;
    }

    static VFS_Access trusted() { return VFS_Access(); }
    static VFS_Access synth(const std::string &scratch = std::string())
    {
        VFS_Access a;
        a.trust = VFS_Trust::SYNTH;
        a.scratchDir = scratch;
        return a;
    }
};

// What a successful open found.
class VFS_Entry;

struct VFS_OpenInfo
{
    bool member = false;               // an archive member (else a disk file)
    std::string path;                  // the disk path, or the member's name
    const VFS_Entry *entry = nullptr;  // the member (for identity only)
};

// Whether name names a file in the program's resource folder ("$KT/",
// "${KT}/" or the value of KT, then a plain relative name without "." or
// ".." parts); *member (when given) receives the relative name, which is
// the program's own archive member it is read from.
bool vfsProgramResourceName(const char *name, std::string *member);

// Opens name for reading. Returns the stream, or null with *error (when
// given) set to a one-line reason naming the file ("Cannot open x: not a
// regular file").
std::unique_ptr<std::istream> vfsOpenRead(const char *name,
                                          VFS_Purpose purpose,
                                          const VFS_Access &access,
                                          std::string *error = nullptr,
                                          VFS_OpenInfo *info = nullptr);

enum class VFS_WriteMode
{
    REPLACE, // created, or emptied
    APPEND,  // created, or written at its end
    CREATE   // created; refused when anything of the name exists
};

// Opens name for writing. Trusted callers write the disk file of the name;
// synth content writes only a plain name in its scratch folder (given
// alone, or as the folder's path followed by the name), and only while the
// folder's files stay within the access's scratch quota: a stream fails
// (its writes set badbit) once it would pass it, and an open is refused
// when the folder is full already. Returns the stream, or null with *error
// set.
std::unique_ptr<std::ostream>
vfsOpenWrite(const char *name, VFS_Purpose purpose, const VFS_Access &access,
             VFS_WriteMode mode = VFS_WriteMode::REPLACE,
             std::string *error = nullptr);

// The reason in an error text that an open of name through this door set
// ("Cannot open <name>: <reason>"), for messages that name the file
// themselves; the whole text when it has another form.
std::string vfsOpenErrorReason(const std::string &error, const char *name);

// The same as a stdio stream (for libraries that write to a FILE); close it
// with fclose. The scratch quota is checked when it opens.
FILE *vfsOpenWriteStdio(const char *name, VFS_Purpose purpose,
                        const VFS_Access &access,
                        VFS_WriteMode mode = VFS_WriteMode::REPLACE,
                        std::string *error = nullptr);

// Removes the file name that a write in VFS_WriteMode::CREATE made, with
// the same access, while the name still holds that file (a caller's
// reserved name it could not fill): synth content removes only in its
// scratch folder, and nothing the door did not create is removed. False
// with *error set otherwise.
bool vfsRemoveCreated(const char *name, const VFS_Access &access,
                      std::string *error = nullptr);

// Opens the disk file at path for reading, by the rules above and with no
// lookup. Returns the stream, or null with *error set.
std::unique_ptr<std::istream> vfsOpenDiskRead(const char *path,
                                              std::string *error = nullptr);

// Whether synth content may name this disk path: a plain name, or a plain
// name directly in the scratch folder. On success *full is the path in the
// scratch folder.
bool vfsScratchPath(const char *name, const VFS_Access &access,
                    std::string *full);

// The disk file whose status tells whether the data of name changed, as the
// access may look at it: the name itself for a trusted reader; for synth
// content only a plain file of its scratch folder (it may not look at any
// other disk path, not even to learn that it exists), none for the members
// of its archive, which do not change. False when there is none.
bool vfsChangingPath(const char *name, const VFS_Access &access,
                     std::string *path);

// Reads one line with its newline, or its first size - 1 bytes when it is
// longer (the rest comes with the next call), NUL-terminated, as fgets
// does. Returns false at the end of the data.
bool vfsReadLinePiece(std::istream &is, char *buffer, int size);
