// The QEL context that channel programs run in: eight globals describing
// the channel being processed and its clip, the functions that read the
// running operator's input clips, and the per-node record that binds the
// globals of a loaded program to the samples of one batch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"

class CL_Clip;
class QEL_Instance;

// The globals, by index.
enum CHOP_QELGlobal : int {
    CHOP_QEL_V = 0,
    CHOP_QEL_I,
    CHOP_QEL_S,
    CHOP_QEL_E,
    CHOP_QEL_SR,
    CHOP_QEL_L,
    CHOP_QEL_C,
    CHOP_QEL_NC,
    CHOP_QEL_NUM_GLOBALS
};
static_assert(CHOP_QEL_SR == 4 && CHOP_QEL_NC == 7, "global indices are the table's rows");

class CHOP_QELContext : public QEL_Context {
public:
    CHOP_QELContext();
    int getNumGlobals() const override { return CHOP_QEL_NUM_GLOBALS; }
    const char *getGlobalName(int i) const override;
    int getGlobalType(int i) const override;
    int getGlobalStorage(int i) const override;
    int getGlobalAccess(int i) const override;
    void declareGlobals(QEL_Code &code) override;
};

// The process-wide "Chop" context, made on first use with every function
// group, the node functions and the channel functions.
QEL_Context *CHOPgetQELContext();
// Drops the context and every program loaded into it; the next use makes
// a new one, so every node loads its program again.
void CHOPresetQELContext();
// Counts resets: a node whose program was loaded under an older count
// holds an instance of a context that is gone.
unsigned CHOPgetQELContextSerial();
// The channel functions of this context.
void CHOPinstallQELFunctions(QEL_Context &ctx);
// The globals a program may write ("V"), ending with null.
const char *const *CHOPgetQELWritableGlobals();

class CHOP_QELData : public QEL_RunData {
public:
    CHOP_QELData();
    CHOP_QELData(const CHOP_QELData &) = delete;
    CHOP_QELData &operator=(const CHOP_QELData &) = delete;

    // Looks the globals up in the program's data segment; a global the
    // program neither reads (nor, for V, writes) stays unbound.
    void bindProgram(QEL_Instance *inst);
    // Once per cook. inputs is borrowed; an entry may be null.
    void setClip(int start, int end, int channels, float rate, int units,
                 int inputCount, CL_Clip *const *inputs);
    // Once per batch: count samples of channel starting at offset.
    void setChannel(float *samples, int offset, int count, int channel);
    void applyBindings(QEL_Instance *inst);
    void clearChannel() { myValues[CHOP_QEL_V] = nullptr; }
    int anyBound() const { return myAnyBound; }
    int symbol(int global) const { return mySymbols[global]; }

    // Queries of the input functions. An input counts when its index lies
    // within the inputs (taken modulo their count by the callers) and its
    // slot holds a clip with at least one channel.
    const CL_Clip *input(int index) const;
    int isConnected(int index) const;
    int inputCount() const { return myInputCount; }
    int units() const { return myUnits; }
    float framesPerSecond();

private:
    int mySymbols[CHOP_QEL_NUM_GLOBALS];
    // Every global the segment declares, used or not: an unused one is
    // given its value too, so that runs need not fill it with zeros.
    int myDeclared[CHOP_QEL_NUM_GLOBALS];
    void *myValues[CHOP_QEL_NUM_GLOBALS];
    std::unique_ptr<int32_t[]> myIndices;
    int32_t myS = 0, myE = 0, myL = 0, myNC = 0, myC = 0;
    float mySR = 0;
    float myFPS = -1;
    int myAnyBound = 0;
    int myInputCount = 0;
    int myUnits = 0;
    CL_Clip *const *myInputs = nullptr;
};

// The record of the run inst is in (null outside a run).
CHOP_QELData *CHOPqelDataOf(const QEL_Instance &inst);

// The messages the QEL runtime reported during the run in progress: the
// text starts with "QEL Error:" ("QEL Warning:") and every message adds a
// line. Emptied by every run.
struct CHOP_QELMessages {
    std::string errors;
    std::string warnings;
};
CHOP_QELMessages &CHOPgetQELMessages();

// Back to the start-up state: no context, no current record.
void CHOPresetQELState();
