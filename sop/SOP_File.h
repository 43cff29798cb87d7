// The file operator: its output is the whole content of one geometry file,
// found on the geometry search path, in the mounted archives or on disk.
#pragma once

#include <cstdint>
#include <string>

#include "io/VFS_Open.h"
#include "sop/SOP_Node.h"

class PRM_Template;

// What tells whether a file changed: its size and modification time, or
// none when it cannot be taken (a member of the synth's archive, which
// does not change under the synth).
struct SOP_FileStamp {
    int64_t size = -1;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const SOP_FileStamp &o) const
    {
        return size == o.size && seconds == o.seconds && nanoseconds == o.nanoseconds;
    }
};

class SOP_File : public SOP_Node {
public:
    SOP_File(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;
    // 1 when the file on disk is newer than the one last read.
    int fileChanged(float time) override;

    int64_t getFileTime() const { return myFileTime; }

private:
    // Modification time (seconds) of the file read by the last good cook;
    // 0 when unknown.
    int64_t myFileTime = 0;
    // The data access of the last read tried: what a later look for a
    // change may see.
    VFS_Access myLoadAccess = VFS_Access::synth();
    // The file whose read the cook's budget refused, as it was then, and
    // the refusal: a cook of the same name while the file is unchanged
    // fails with it at once instead of spending the budget on the read
    // again (a frame's worth every frame, and the player would stall).
    std::string myRefusedName;
    SOP_FileStamp myRefusedStamp;
    std::string myRefusal;
};

PRM_Template *SOPgetFileTemplates();
