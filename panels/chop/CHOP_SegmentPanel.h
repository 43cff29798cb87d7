// The segment list panel operator: owns a segment list (registered with
// the process-wide segment state while the node lives), shows it through
// the segment list gadget, optionally outputs one entry's recorded data,
// and lets the channels of its first input trigger entries: the highest
// channel above 0 names the entry, which runs the "segment" command.
#pragma once

#include <memory>

#include "panels/chop/CHOP_Panel.h"

class CHOP_SegmentList;

PRM_Template *CHOPgetSegmentPanelTemplates();

// The highest channel index (of the first maxChannels of input's clip)
// whose value at the context time is above 0; -1 when none is. A channel
// whose samples differ marks node time-dependent.
int CHOPhighestRaisedChannel(CHOP_Node &node, OP_Context &ctx, int input,
                             int maxChannels);

class CHOP_SegmentPanel : public CHOP_Panel {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_SegmentPanel(OP_Network *parent, const char *name,
                      OP_OperatorType *type);
    ~CHOP_SegmentPanel() override;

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

    // Input 0 chooses the entry to trigger. False when the command it ran
    // deleted the node (touch nothing of it then).
    bool selectSegment(OP_Context &ctx);
    // Reads the body of a "bgadsegment"/"gadsegment" section.
    int loadSegmentSection(std::istream &is, int binary);

    CHOP_SegmentList &getList() { return *myList; }
    int getLastSelected() const { return myLastSelected; }

private:
    std::unique_ptr<CHOP_SegmentList> myList;
    int myLastSelected = -1;
    int myBase = -1;
};
