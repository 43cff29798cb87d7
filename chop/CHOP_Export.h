// The Export operator: passes its first input's clip through and, at every
// cook, binds tracks picked by the Channels pattern to the float parameter
// components that the Path pattern names under the node given by the OP,
// Net and Node words; tracks are reused in turn when components outnumber
// them. The node's export step then hands these bindings to the export
// table instead of exporting by the Export Prefix. The first track of an
// optional second input switches every binding: off while it is 0 or less.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Paths.h"
#include "op/OP_ParmChannel.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetExportTemplates();

class CHOP_Export : public CHOP_Node {
public:
    CHOP_Export(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Export() override;
    int cookMyChop(OP_Context &ctx) override;
    OP_ExportList *hasOwnExportMap() override;
    // The first track of the second input's clip, or null.
    const CL_Track *getExportEnableTrack() override;
    void getNodePathMenuRoot(UT_String &out) override;
    void getParmPathMenuRoot(UT_String &out) override;
    int usesRateMatch() const override { return 0; }

    struct Binding {
        int nodeId;
        int track;
        int parm;
        int component;
        // 0 when a later binding names the same component.
        int live;
    };
    const std::vector<Binding> &getBindings() const { return myBindings; }
    // 1 when the last cook found an enable track on the second input.
    int hasEnableTrack() const { return myHasEnable; }

private:
    class List;
    void markOverriddenBindings();
    std::vector<Binding> myBindings;
    std::unique_ptr<List> myList;
    UT_PatternList myChannels{10};
    UT_PatternList myParms{10};
    // Kept between cooks: the picked tracks and the matched components.
    std::vector<int> myTracks;
    std::vector<OP_ParmChannel> myRefs;
    std::vector<size_t> myOrder;
    // The target path and the path of one Path word below it, kept so that
    // building them again each cook reuses their storage.
    std::string myTarget;
    std::string myFullPath;
    // The live bindings' indices, by track (in binding order within one).
    std::vector<size_t> myByTrack;
    int myBase = -1;
    int myHasEnable = 0;
};
