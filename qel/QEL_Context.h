// The world a family of QEL programs is loaded and run in: the ops its
// programs may call, the programs it has loaded and the globals its family
// offers.
#pragma once

#include "io/VFS_Open.h"
#include "qel/QEL_Types.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QEL_Code;
class QEL_Context;
class QEL_GlobalDecls;
class QEL_Op;

// Context bits of op libraries.
enum QEL_ContextBit : int {
    QEL_CTX_SURFACE = 1,
    QEL_CTX_DISPLACEMENT = 2,
    QEL_CTX_LIGHT = 4,
    QEL_CTX_SHADOW = 8,
    QEL_CTX_FOG = 16,
    QEL_CTX_CHOP = 256,
    QEL_CTX_COP = 512,
    QEL_CTX_POP = 1024,
    QEL_CTX_SOP = 2048
};
static_assert(QEL_CTX_CHOP == 0x100 && QEL_CTX_SOP == 0x800, "context bits are stored values");
int QELcontextBit(const char *name);

// Registration of the built-in op groups: addOpGroups calls the function
// entered for each group bit (the control ops are always built in). An
// entry left empty registers nothing.
typedef void (*QEL_GroupFn)(QEL_Context &ctx);
enum QEL_GroupBit : int {
    QEL_GROUP_CONTROL = 0x001,
    QEL_GROUP_ARITHMETIC = 0x002,
    QEL_GROUP_MATH = 0x004,
    QEL_GROUP_LOGIC = 0x008,
    QEL_GROUP_PRINT = 0x010,
    QEL_GROUP_NOISE = 0x020,
    QEL_GROUP_TEXTURE = 0x040,
    QEL_GROUP_SPACE = 0x080,
    QEL_GROUP_SPLINE = 0x100,
    QEL_GROUP_STRING = 0x200,
    QEL_GROUP_ALL = 0x3FF
};
// step: the group's bit; QEL_GROUP_NOISE takes two functions (noise, then
// cellular noise: second = true); sse: the 4-wide replacements.
void QELsetOpGroupFunction(int bit, QEL_GroupFn fn, bool second = false);
void QELsetSSEOpFunction(QEL_GroupFn fn);

// The line source a program is read through; see QEL_Code.h.
// access: the data access the program is read with; null: that of the
// commands running.
class QEL_LineSource;
typedef std::unique_ptr<QEL_LineSource> (*QEL_LineSourceFactory)(QEL_Context &ctx,
                                                                 const VFS_Access *access);

class QEL_Context {
public:
    explicit QEL_Context(const char *name);
    virtual ~QEL_Context();
    QEL_Context(const QEL_Context &) = delete;
    QEL_Context &operator=(const QEL_Context &) = delete;

    virtual int getNumGlobals() const { return 0; }
    virtual const char *getGlobalName(int) const { return ""; }
    virtual int getGlobalType(int) const { return 0; }
    virtual int getGlobalStorage(int) const { return 0; }
    virtual int getGlobalAccess(int) const { return 3; }
    virtual void declareGlobals(QEL_Code &) {}

    const char *getName() const { return myName.c_str(); }
    int getProcessorLevel() const { return myLevel; }

    void addOpGroups(int mask);
    void addOp(QEL_Op *op);
    QEL_Op *findOp(const char *text) const;
    int getNumOps() const { return (int)myOps.size(); }
    QEL_Op *getOp(int i) const { return myOps[i].get(); }
    int findGlobal(const char *name) const;

    // Programs (the loading entry points are in QEL_Load.cpp).
    // Programs are kept by name and origin (QEL_Code::getOrigin; empty:
    // read at the player's trust).
    void addCode(QEL_Code *code);
    void removeCode(const char *name, const std::string &origin = std::string());
    QEL_Code *lookupCode(const char *name,
                         const std::string &origin = std::string()) const;
    // access: what a program read here is read with (null: the data
    // access of the commands running); a program already loaded with the
    // same origin is shared.
    QEL_Code *findCode(const char *name, const VFS_Access *access = nullptr);
    QEL_Code *loadCode(const char *name);
    QEL_Code *loadCodeInterface(const char *name);
    QEL_Instance *loadProgram(int argc, const char *const *argv,
                              const QEL_GlobalDecls *decls, const char *const *writable,
                              int varyingSize, const VFS_Access *access = nullptr);
    // Takes ownership of a program made outside the loading calls (tests,
    // programs read from text).
    QEL_Code *adoptCode(std::unique_ptr<QEL_Code> code);
    void dump(std::ostream &os) const;
    // The globals and the op signatures, for the qelinfo command.
    void printInfo(std::ostream &os) const;

    // The line source programs of this context are read through.
    void setLineSourceFactory(QEL_LineSourceFactory f) { myFactory = f; }
    QEL_LineSourceFactory getLineSourceFactory() const { return myFactory; }

    // 2 (the default): the optimiser folds constants, flattens constant
    // branches, removes dead code and fuses chains of arithmetic ops on one
    // value into single passes in the programs this context makes ready.
    // 1: all of that but the fusion; 0: it only decides what is varying
    // and emits the program as it is (1 and 0 for comparisons).
    void setOptimizeLevel(int level) { myOptimizeLevel = level; }
    int getOptimizeLevel() const { return myOptimizeLevel; }

private:
    QEL_Code *readCode(const char *name, bool interfaceOnly, const VFS_Access *access);

    std::string myName;
    std::vector<std::unique_ptr<QEL_Op>> myOps;
    std::unordered_map<std::string, QEL_Op *> myOpTable;
    std::map<std::pair<std::string, std::string>, QEL_Code *> myCodeTable;
    std::vector<std::unique_ptr<QEL_Code>> myPrograms;
    QEL_LineSourceFactory myFactory = nullptr;
    int myLevel = 1;
    int myOptimizeLevel = 2;
};

// Op libraries: adds the library ops that select the context.
void QELaddLibraryOps(QEL_Context &ctx);
// Reads an op-library list file (its "include" lines); library lines have
// no effect. Returns false when the file cannot be opened.
bool QELreadOpLibraryList(const char *path);
// The process-wide default line source for reading programs.
void QELsetDefaultLineSourceFactory(QEL_LineSourceFactory f);
QEL_LineSourceFactory QELgetDefaultLineSourceFactory();
// The control ops.
void QELaddControlOps(QEL_Context &ctx);
// The difference method: set once, from the environment, when the first
// context is made.
bool QELoldDerivatives();
