// The Tablet operator: two pens' position, pressure, tilt, finger wheel,
// thumb wheel, rotation and five buttons as channels of one sample. The
// process opens one packet source for all tablet nodes (the first node
// opens it, the last one closes it); each packet reaches every node
// through the input-event hub (main loop), which keeps the last packet of
// each pen; the cook turns the kept packets into channel values.
#pragma once

#include "chop/CHOP_Node.h"
#include "input/UT_InputRecord.h"
#include "input/UT_Tablet.h"
#include "prm/PRM_Template.h"
#include "util/UT_String.h"

PRM_Template *CHOPgetTabletTemplates();

// The channel values of a packet (see the cook).
float CHOPtabletCoordinate(int32_t value, const UT_TabletAxis &axis);
float CHOPtabletTiltX(const UT_TabletPacket &p);
float CHOPtabletTiltY(const UT_TabletPacket &p);
float CHOPtabletRotation(const UT_TabletPacket &p);
// Forgets the cursor of the last packet, as at program start.
void CHOPresetTabletState();

class CHOP_Tablet : public CHOP_Node {
public:
    CHOP_Tablet(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Tablet() override;

    int cookMyChop(OP_Context &ctx) override;
    int isAutoRecording() const override { return 1; }
    int interpolatesWhenRecording() const override { return 1; }

    static int packetCallback(int slot, void *node, const void *record, int playing, int, int);
    // Keeps a packet for its pen (the callback has noted its cursor as
    // the last one); the active mode (0: ignored).
    int packetEvent(const UT_TabletPacket &p, int playing);

    const UT_TabletPacket &getPenPacket(int pen) const { return myPens[pen & 1]; }
    uint32_t getPenButtons(int pen) const { return myMasks[pen & 1]; }
    // 1 while the process's packet source is open.
    static int isSourceOpen();
    static int getNodeCount();

private:
    void readAxes();

    int myBase = -1;
    int myActive = 1;
    int mySlot = -1;
    UT_TabletPacket myPens[2] = {};
    uint32_t myMasks[2] = {};
    // Cursors of the packet before the last one and of the last one the
    // process received (every packet counts, kept or not).
    uint32_t myPreviousCursor = 0;
    uint32_t myLastCursor = 0;
    UT_TabletAxis myAxes[UT_TABLET_AXES];
    int mySeen = 0;
    // The channel names of the last cook (kept so that a warm cook copies
    // no text).
    UT_String myNames[2][13];
};
