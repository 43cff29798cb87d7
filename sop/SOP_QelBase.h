// The base of the surface operators that run a QEL program over the points
// of their output: it loads the program a command line names (program name
// and arguments) in the "Sop" context, binds the program's variables to
// the points and attributes of the output detail and to the inputs, runs
// it in chunks of the QEL varying size (256 points) and turns the
// runtime's error and warning texts into SOP messages 62.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/VFS_Open.h"
#include "qel/QEL_GeoBinding.h"
#include "sop/SOP_Node.h"
#include "util/UT_String.h"

class GB_PointGroup;
class QEL_Context;
class QEL_GlobalDecls;
class QEL_Instance;

// The code of the "SOP" message "Qel error: %s".
enum { SOP_ERR_QEL = 62 };
static_assert(SOP_ERR_QEL == 62, "the QEL message keeps its line of the message file");

// The points of one chunk: the QEL varying size every QEL operator sets.
constexpr int SOP_QEL_CHUNK = 256;
// The most words a command line may hold.
constexpr int SOP_QEL_MAX_WORDS = 4096;
// The attribute kinds offered to the programs (QEL type bits).
constexpr int SOP_QEL_ATTRIB_MASK = 222;

// Whether name is a program the player ships with the "Sop" context (a
// plain name found in a "qel/Sop" folder of the installation).
bool SOPisShippedQelProgram(const char *name);

// The texts the runtime reported during the current run: the errors after
// "QEL Error:", the warnings after "QEL_Warning:", one per line. Emptied at
// the start of every run.
struct SOP_QelMessages {
    std::string errors;
    std::string warnings;
};
SOP_QelMessages &SOPgetQelMessages();

class SOP_QelBase : public SOP_Node {
public:
    SOP_QelBase(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_QelBase() override;

    // Loads the program the command names (an empty command loads "null"
    // with a warning) and runs it over the group's points of gdp (every
    // point without a group). Results go into gdp and the global errors.
    // A command that came from a synth (untrusted) loads its program as
    // the synth's content, from the synth's own files, unless it names a
    // program the player ships.
    void runProgram(OP_Context &ctx, const GB_PointGroup *group, const UT_String &command,
                    bool untrusted = false);
    // Whether the text of the string parameter came from synth content.
    bool isUntrustedText(int parm) const;

    // Parameter callback: forgets the loaded QEL functions of the "Sop"
    // context, so that every program is read again, and cooks the node
    // again. Returns 1.
    static int reloadFunctions(void *node, int index, float time);

    // Makes gdp a fresh copy of input 0 for the run. When the input did not
    // cook again and the last program changed nothing but point values
    // (no new attribute or group, no group membership), only what the last
    // run wrote (positions, point attribute values) is put back from the
    // input. With byBatch, the next run may put those back batch by batch
    // as it reaches the points; finishInputCopy must then follow the run
    // (or stand in for it) within the same cook.
    void copyInputForRun(OP_Context &ctx, bool byBatch = false);
    // Puts back whatever the copy of copyInputForRun left for the run.
    void finishInputCopy() { myBinding.completeRestore(); }

    const UT_String &getLastCommand() const { return myLastCommand; }
    QEL_Instance *getProgram() const { return myProgram.get(); }
    int usesTransform() const { return myUsesTransform; }

private:
    bool canRestore(const GU_Detail &in) const;
    // Whether the loaded instance is what loading the command now would
    // make: the same command, its program read from the same place (the
    // synth flag and the cook's data access), the attributes of gdp
    // declared as for its load, and its code still loaded in the context
    // that made it.
    bool canKeepProgram(const char *command, bool untrusted, const VFS_Access &caller) const;
    // Loads the command's program anew (errors collected for the cook).
    void loadProgram(const char *command, bool untrusted, const VFS_Access &caller);

    UT_String myLastCommand;
    QEL_GeoData myBinding;
    std::unique_ptr<QEL_GlobalDecls> myAttribList;
    QEL_AttribBinding myBinder;
    std::vector<const char *> myWords;
    // Destroyed before the binder that bound it.
    std::unique_ptr<QEL_Instance> myProgram;
    int myUsesTransform = 0;
    // What the instance was loaded with, besides the command and the
    // attribute list.
    VFS_Access myKeptAccess;
    QEL_Context *myKeptContext = nullptr;
    bool myKeptUntrusted = false;
    // The last program loaded uses the ops that make groups or add to
    // them.
    bool myEditsGroups = false;
    // A program ran since gdp was last made equal to the input: the
    // binding's writes tell what differs.
    bool myRan = false;
};
