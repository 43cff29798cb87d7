// The File operator: a generator that reads a clip file (clip, channel or
// audio file, through the data door at the trust of the commands running
// the cook) and outputs its channels, keeping, overriding or resampling its
// rate, renaming its channels and setting their extend behaviour. A newer
// file on disk makes the node cook again.
#pragma once

#include <cstdint>

#include "chop/CHOP_Node.h"
#include "io/VFS_Open.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetFileTemplates();

class CHOP_File : public CHOP_Node {
public:
    CHOP_File(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int needToCook(const OP_Context &ctx) override;
    // A newer file on disk forces the cook.
    int cook(OP_Context &ctx) override;
    // 1 when the file named at time t exists and is newer than the last
    // one loaded (looked at with the data access of that load).
    int fileChanged(float t) override;

private:
    void resample(const CL_Clip &source, float rate);
    void applyExtend(float t);
    void rename(float t);
    int fileChangedFor(float t, const VFS_Access &access);

    int myBase = -1;
    int64_t myFileTime = 0;
    // The data access of the last good load: synth content until a load
    // says otherwise, so that nothing is looked at for a node not yet
    // loaded.
    VFS_Access myLoadAccess = VFS_Access::synth();
    UT_PatternList myNames{10};
};
