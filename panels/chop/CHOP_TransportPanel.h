// The transport panel operator: shows the playback transport, and lets
// the channels of its inputs drive it. The highest raised channel of input
// 0 picks the transport mode and of input 1 the play state, each running
// its "transport" command once when the choice changes. A saved project
// sets the segment state's mode through the node's section.
#pragma once

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetTransportPanelTemplates();

class CHOP_TransportPanel : public CHOP_Panel {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_TransportPanel(OP_Network *parent, const char *name,
                        OP_OperatorType *type);

    int cookMyChop(OP_Context &ctx) override;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int getParmClass(int parmIndex) override;
    int formatChannelValue(UT_String &out, float, int) override;
    int findChannelIndex(const char *) override { return -1; }
    int getChannelOfGadget(int) override { return -1; }
    OP_Node *getReferenceInput(int) override { return nullptr; }
    int isAutoRecording() const override { return 0; }
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    // Reads the body of a "bgadtransport"/"gadtransport" section.
    int loadTransportSection(std::istream &is, int binary);

    int getLastMode() const { return myLastMode; }
    int getLastPlay() const { return myLastPlay; }

private:
    int myLastMode = -1;
    int myLastPlay = -1;
    int myBase = -1;
};
