// A program made ready to run for one user, the element masks of a run and
// the execution loop.
#pragma once

#include "qel/QEL_Types.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class QEL_Code;
class QEL_CompiledCode;
class QEL_Context;
class QEL_DataSegment;
class OP_Context;
class UT_FrameBudget;

class QEL_Mask {
public:
    explicit QEL_Mask(int n = 0);
    void clear();
    void setBytes(const uint8_t *bytes);
    void recount();
    void push();
    // False when the stack has nothing to restore.
    bool restore();
    bool pop();
    void triple();
    // Sets the element count (the byte array grows when needed).
    void setCount(int n);

    int n = 0;
    int sampleLimit = 1;
    int inactive = 0;
    std::vector<uint8_t> bytes;

    // Depth of the process-wide mask stack.
    static int stackDepth();
};
QEL_Mask *QELnewMask(int n);
void QELdeleteMask(QEL_Mask *mask);

enum QEL_InstanceFlag : unsigned {
    QEL_INST_THREE_SAMPLE = 0x01,
    QEL_INST_UNLOADED = 0x02,
    QEL_INST_OUTPUTS = 0x04,
    QEL_INST_MIRROR = 0x08,
    QEL_INST_ORTHO = 0x10,
    // Something the program read depends on time (the operator running it
    // clears the flag before a run and reads it afterwards).
    QEL_INST_TIME_DEPENDENT = 0x1000
};
static_assert(QEL_INST_TIME_DEPENDENT == 0x1000, "instance flags are the stored values");

// What a run reads besides its arguments (the clips of a CHOP, the
// images of a COP, the geometry of a SOP): each family's record derives
// from this and its functions take it back from the instance.
class QEL_RunData {
public:
    virtual ~QEL_RunData() = default;
};

class QEL_Instance {
public:
    QEL_Instance(QEL_Code *program, QEL_CompiledCode *code);
    ~QEL_Instance();
    QEL_Instance(const QEL_Instance &) = delete;
    QEL_Instance &operator=(const QEL_Instance &) = delete;

    void unloadCode();
    void detachCode();
    // Runs the code once over the mask's elements. Returns 1, or 0 when the
    // run stopped with an error (budget, broken jump, mask stack).
    int execute(QEL_Mask &mask);
    int executeThreeSample(QEL_Mask &mask);

    // For evaluation functions: the current instruction's argument k
    // (1 = first argument) and its value pointer.
    QEL_Cell *current = nullptr;
    const QEL_Cell &arg(int k) const { return current[k]; }
    void *value(int k) const;
    // Whether argument k names a value: a symbol cell whose index lies in
    // the data segment. Ops that read arguments past their signature (the
    // printing ones, the texture options) ask before they read: a label
    // cell, or an index past the segment, names nothing.
    bool hasValue(int k) const;
    bool isVarying(int k) const { return current[k].flags & QEL_CELL_VARYING; }
    // Ends the run with an error after the current instruction.
    void stopRun() { myStop = true; }

    QEL_Cell *codeStart() const { return myStart; }
    QEL_Cell *codeEnd() const { return myStart ? myStart + myCount : nullptr; }
    int cellCount() const { return myCount; }
    QEL_DataSegment *getData() const { return myData; }
    void setData(QEL_DataSegment *d) { myData = d; }
    // Where the program's printf and cout write: the standard output
    // unless another stream is given (the caller keeps it alive).
    void setPrintStream(std::ostream *os) { myPrintStream = os; }
    std::ostream *getPrintStream() const { return myPrintStream; }
    QEL_CompiledCode *getCompiled() const { return myCode; }
    QEL_Context &getContext() const { return *myContext; }
    unsigned getFlags() const { return myFlags; }
    void setTimeDependent() { myFlags |= QEL_INST_TIME_DEPENDENT; }
    void clearTimeDependent() { myFlags &= ~unsigned(QEL_INST_TIME_DEPENDENT); }
    bool isTimeDependent() const { return myFlags & QEL_INST_TIME_DEPENDENT; }
    // The cook that runs the instance (its time, node, data access and
    // interrupt), for the functions that read other nodes; null when the
    // instance runs outside a cook. Set by the runner for the run.
    void setCookContext(const OP_Context *cook) { myCook = cook; }
    const OP_Context *getCookContext() const { return myCook; }
    // The frame budget the runs are charged to, for a runner that has no
    // cook context to set (null: the cook context's budget, if any). Set by
    // the runner for the run.
    void setFrameBudget(UT_FrameBudget *budget) { myBudget = budget; }
    // The budget of the running cook the runs are charged to; null
    // outside a cook.
    UT_FrameBudget *getFrameBudget() const;
    // The family's record of the run, set by the runner for the run; null
    // outside one.
    void setRunData(QEL_RunData *data) { myRunData = data; }
    QEL_RunData *getRunData() const { return myRunData; }
    // Sets a symbol's value pointer in the data segment (nothing for an
    // index outside it).
    void setSymbolValue(int symbol, void *value);
    // The symbol when the program writes (reads) it, else -1.
    int symbolIfWritten(int symbol) const;
    int symbolIfRead(int symbol) const;
    const char *getProgramName() const { return myProgramName.c_str(); }

    void setTransform(const UT_Matrix4 &m);
    void setSecondTransform(const UT_Matrix4 &m);
    void setPerspective(float sx, float sy);
    void setOrthographic(float w, float h);
    void toNDC(UT_Vector3 &p) const;
    void fromNDC(UT_Vector3 &p) const;

    int hasSymbol(const char *name) const;
    int sizeEstimate() const;
    void nopInstruction(int cell);
    void nopRange(int first, int last);
    int removeNops();
    int prependSet(int target, int source);
    void **findExport(const char *name, int type, int &varying) const;
    void parmString(std::string &out) const;
    void dump(bool symbols) const;
    int dumpInstruction(int cell) const;

    // Optimising (QEL_Optimizer.cpp): rewrites the cells and data segment.
    void optimize(const char *const *keep);
    void prepare(int varyingSize, const char *const *writable);
    int usesOp(const char *text) const;
    // Recomputes the three-sample and outputs flags from the code.
    void updateFlags();
    // Repoints the instance at its compiled code's cells and segment.
    void refresh();

    // Instance list of the program.
    QEL_Instance *myPrevInst = nullptr;
    QEL_Instance *myNextInst = nullptr;
    QEL_Code *myProgram = nullptr;

    UT_Matrix4 myInverse, myTransform;
    UT_Matrix3 myTransformT3, myInverseT3;
    UT_Matrix4 mySecond, mySecondInverse;
    UT_Matrix3 mySecondInverseT3, mySecondT3;
    float mySx = 1.0f, mySy = 1.0f;

private:
    friend class QEL_Optimizer;
    QEL_Context *myContext;
    std::string myProgramName;
    QEL_DataSegment *myData = nullptr;
    std::ostream *myPrintStream = nullptr;
    QEL_CompiledCode *myCode = nullptr;
    QEL_Cell *myStart = nullptr;
    int myCount = 0;
    unsigned myFlags = 0;
    const OP_Context *myCook = nullptr;
    UT_FrameBudget *myBudget = nullptr;
    QEL_RunData *myRunData = nullptr;
    bool myStop = false;
};
