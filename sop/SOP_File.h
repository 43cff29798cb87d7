// The file operator: its output is the whole content of one geometry file,
// found on the geometry search path, in the mounted archives or on disk.
#pragma once

#include <cstdint>

#include "sop/SOP_Node.h"

class PRM_Template;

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
};

PRM_Template *SOPgetFileTemplates();
