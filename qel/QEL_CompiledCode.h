// A program specialised for one set of parameter values, bound globals and
// writable globals, shared by its instances, and the parameter snapshot
// that keys it.
#pragma once

#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Types.h"

#include <memory>
#include <string>
#include <vector>

class QEL_Code;

struct QEL_ParmRecord {
    std::string name;
    std::vector<char> value; // a string's text, or the value's bytes
    bool hasValue = false;
    int type = 0;
    int storage = 0;
    bool equals(const QEL_ParmRecord &o) const;
};

class QEL_ParmSnapshot {
public:
    explicit QEL_ParmSnapshot(const QEL_DataSegment &seg);
    int matches(const QEL_ParmSnapshot &other) const;
    const std::vector<QEL_ParmRecord> &records() const { return myRecords; }

private:
    std::vector<QEL_ParmRecord> myRecords;
};

class QEL_CompiledCode {
public:
    QEL_CompiledCode(QEL_Code *program, std::unique_ptr<QEL_DataSegment> seg,
                     std::unique_ptr<QEL_ParmSnapshot> snap, const QEL_GlobalDecls *decls,
                     const char *const *writable, int slot);
    ~QEL_CompiledCode();

    // Adds change to the reference count; a negative change first takes the
    // instance off its program's list, and the last release frees the code
    // (code hooks called with 1 for every instruction).
    void addRef(int change, QEL_Instance *inst);
    void setCode(std::vector<QEL_Cell> cells, std::unique_ptr<QEL_DataSegment> seg);

    std::vector<QEL_Cell> &getCells() { return myCells; }
    QEL_DataSegment *getData() const { return myData.get(); }
    const QEL_GlobalDecls *getDecls() const { return myDecls.get(); }
    const QEL_ParmSnapshot &getSnapshot() const { return *mySnapshot; }
    QEL_Code *getProgram() const { return myProgram; }
    void forgetProgram() { myProgram = nullptr; }
    const char *const *getWritable() const { return myWritable; }
    int getSlot() const { return mySlot; }
    int getRefs() const { return myRefs; }

private:
    std::vector<QEL_Cell> myCells;
    std::unique_ptr<QEL_DataSegment> myData;
    std::unique_ptr<QEL_GlobalDecls> myDecls;
    std::unique_ptr<QEL_ParmSnapshot> mySnapshot;
    QEL_Code *myProgram;
    const char *const *myWritable;
    int mySlot;
    int myRefs = 0;
};
