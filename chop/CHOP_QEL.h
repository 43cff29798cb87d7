// Channel operators that run a QEL program of the "Chop" context over the
// scoped channels of their clip, 256 samples a batch. The base builds the
// clip (a copy of the first input, or zero channels over a range of its
// own), loads the program when its command line changes, runs it and turns
// the program's messages into the node's errors and warnings. The QEL
// operator takes the command line from its QEL Script parameter.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_QELContext.h"
#include "io/VFS_Open.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

class QEL_Instance;
class QEL_Mask;

// The samples one batch of a run holds.
constexpr int CHOP_QEL_BATCH = 256;

class CHOP_QELBase : public CHOP_Node {
public:
    CHOP_QELBase(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_QELBase() override;

    // The Re-load buttons: a new "Chop" context, then the node cooks again.
    static int reloadCallback(void *node, int index, float time);

    QEL_Instance *getProgram() const { return myProgram.get(); }
    const UT_String &getProgramText() const { return myProgramText; }
    // Loads counted since the node was made (a load replaces the program).
    int getLoadCount() const { return myLoadCount; }

protected:
    // Where the parameters of the clip built without inputs live.
    struct ClipParms {
        int name, start, end, rate;
        // The offset the end is converted with (1 for the QEL operator, 0
        // for the defined types).
        int endOffset;
    };
    // Steps shared by both cooks: the input clips (slots without a clip
    // stay null), then the output as a copy of input 0 or as zero channels
    // named by the Channel Name parameter. 0 when the cook must stop.
    // The inputs are kept in the node (getInputs) until the run ends.
    int buildClip(OP_Context &ctx, const ClipParms &parms, UT_PatternList &names);
    // Runs the program the text names over the scoped channels of clip,
    // with the inputs buildClip gathered; forgets them afterwards.
    // UNTRUSTED: the text is a synth's, so the program it names is read
    // from the synth's own files (or is one the player ships).
    void runProgram(const UT_String &text, CL_Clip &clip, OP_Context &ctx, bool untrusted);

private:
    // caller: the data access of the cook that loads the program.
    void loadProgram(const UT_String &text, bool untrusted, const VFS_Access &caller);

    UT_String myProgramText;
    std::unique_ptr<QEL_Instance> myProgram;
    // The context reset count the program was loaded under, the data
    // access it was read with and whether synth content wrote its text: a
    // cook with another of these loads the program again.
    unsigned myContextSerial = 0;
    VFS_Access myLoadAccess;
    bool myLoadUntrusted = false;
    std::unique_ptr<QEL_Mask> myMask;
    CHOP_QELData myData;
    // The input clips of the cook in progress (borrowed; a slot may be
    // null), kept between cooks so that a warm cook allocates nothing.
    std::vector<CL_Clip *> myInputs;
    int myLoadCount = 0;
};

PRM_Template *CHOPgetQELTemplates();

class CHOP_QEL : public CHOP_QELBase {
public:
    CHOP_QEL(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    int myBase = -1;
    UT_PatternList myNames{10};
};
