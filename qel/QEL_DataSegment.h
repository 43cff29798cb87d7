// A program's symbols with their values, the pools of value buffers that
// runs take their per-run values from, and the global declarations with
// which a family binds program symbols.
#pragma once

#include "qel/QEL_Symbol.h"
#include "qel/QEL_Types.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/UT_KeyedHash.h"

class QEL_CompiledCode;
class QEL_DataSegment;
class QEL_GlobalDecls;

// Symbol marks.
enum QEL_SymbolMark : unsigned {
    QEL_MARK_PARM = 0x01,
    QEL_MARK_LOCAL = 0x02,
    QEL_MARK_EXPORT = 0x04,
    QEL_MARK_WRITTEN = 0x08,
    QEL_MARK_READ = 0x10,
    QEL_MARK_Q = 0x20,
    QEL_MARK_BORROWED = 0x40,
    QEL_MARK_D = 0x80
};
static_assert(QEL_MARK_EXPORT == 0x04 && QEL_MARK_BORROWED == 0x40,
              "symbol marks are the stored values");

// Element sizes and the varying size. The first call fixes the element
// sizes and the size of varying buffers; later calls may only lower the
// current varying size (a larger one is refused, returning false).
bool QELsetVaryingSize(int n);
int QELgetVaryingSize();
// The number of elements every varying buffer holds room for (three times
// the first varying size, so that three-sample runs fit).
int QELvaryingCapacity();
void QELsetBufferLimit(int n);
// A zeroed plain allocation of count elements of the type (free()).
void *QELallocValue(int type, int count);
void *QELallocVaryingBuffer(int index, QEL_DataSegment *owner, int type);
void *QELallocUniformBuffer(int index, QEL_DataSegment *owner, int type);
void QELfreeVaryingBuffer(void *buffer, int type);
void QELfreeUniformBuffer(void *buffer, int type);
// The number of buffers a pool ever allocated for a type.
int QELpoolCount(bool varying, int type);

class QEL_DataSegment : public QEL_ValueTable {
public:
    explicit QEL_DataSegment(const QEL_DataSegment *source = nullptr);
    ~QEL_DataSegment() override;
    QEL_DataSegment(const QEL_DataSegment &) = delete;
    QEL_DataSegment &operator=(const QEL_DataSegment &) = delete;

    void clear();
    // Adds a symbol unless one of that name exists; returns its index.
    int addSymbol(const char *name, int type, int storage, const void *def,
                  bool exportFlag);
    // Appends a symbol whatever its name, taking ownership of value (a
    // shared string for strings); the optimiser builds segments with it.
    int appendSymbol(const char *name, int type, int storage, void *value,
                     unsigned marks);
    int findSymbol(const char *name) const;
    QEL_InterfaceRecord *getInterfaceRecord(int index, bool create);
    void setStorage(int index, int storage);
    void clearMarks(unsigned bits);

    void beginRun(bool varying);
    void endRun(bool varying);
    void allocOutputs();
    void freeOutputs();
    int listOutputs(std::vector<int> &out) const;
    int releaseBuffer(int index, void *buffer) override;

    // Binds parameters by name: argv[0] is the program name. 1 when no
    // error was counted.
    int bindArgs(int argc, const char *const *argv);
    void applyDecls(const QEL_GlobalDecls &decls);
    int sameParameters(const QEL_DataSegment &other) const;
    int sizeEstimate() const;
    // The bytes of the values a run takes for this segment: the pool
    // buffers of its uniforms, variables and outputs, and the zeroed values
    // of globals the family leaves unbound.
    std::size_t runBytes() const;
    void dump(const char *title) const;

    int entries() const { return (int)myTypes.size(); }
    // Whether an argument cell names a value of this segment: a symbol cell
    // whose index lies in it (a label cell, or an index past the segment,
    // names nothing).
    bool namesValue(const QEL_Cell &cell) const
    {
        return (cell.flags & QEL_CELL_SYMBOL) && !(cell.flags & QEL_CELL_LABEL) &&
               cell.value >= 0 && cell.value < entries();
    }
    const char *getName(int i) const { return myNames[i]->c_str(); }
    int getType(int i) const { return myTypes[i]; }
    int getStorage(int i) const { return myStorages[i]; }
    unsigned getMarks(int i) const { return myMarks[i]; }
    void setMarks(int i, unsigned m) { myMarks[i] = (uint8_t)m; }
    void *getValue(int i) const { return myValues[i]; }
    // Sets a value pointer the segment does not own (a family's binding).
    void setValue(int i, void *v) { myValues[i] = v; }
    bool isRunning() const { return myState & RUNNING; }
    int getInheritedCount() const { return myInherited; }

private:
    enum : unsigned { RUNNING = 1, RELEASED = 2 };
    void freeValue(int i, void *v, bool varyingRun);
    void takeRunBuffers(std::vector<void *> &values, bool varying, bool fresh);
    void fillUnboundGlobals();

    std::vector<int> myStorages;
    std::vector<int> myTypes;
    std::vector<std::shared_ptr<std::string>> myNames;
    std::vector<std::shared_ptr<QEL_InterfaceRecord>> myRecords;
    std::vector<uint8_t> myMarks;
    std::vector<void *> myFillers; // zeroed values of unbound globals
    // The last index of each name, so that reading a program of many
    // symbols looks each one up in constant time. Copies of a segment
    // share it until one of them appends a symbol.
    std::shared_ptr<std::unordered_map<std::string, int, UT_KeyedStringHasher>> myIndex;
    int myInherited = 0;
    unsigned myState = RELEASED;
};

class QEL_GlobalDecls {
public:
    QEL_GlobalDecls() = default;
    // The entries of decls that match parameters of seg, recorded with the
    // segment's own name, type and storage.
    QEL_GlobalDecls(const QEL_GlobalDecls &decls, const QEL_DataSegment &seg);

    void add(const char *name, int type, bool uniform);
    int countMatches(const QEL_DataSegment &seg, std::vector<bool> &bits) const;
    int sameAs(const std::vector<bool> &bits, const QEL_CompiledCode &code) const;

    int entries() const { return (int)myNames.size(); }
    const char *getName(int i) const { return myNames[i].c_str(); }
    int getType(int i) const { return myTypes[i]; }
    int getStorage(int i) const { return myStorages[i]; }

private:
    std::vector<std::string> myNames;
    std::vector<int> myTypes;
    std::vector<int> myStorages;
};
