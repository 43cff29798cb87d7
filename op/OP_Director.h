// The project: a root network owning the four network managers (objects,
// composite networks, output drivers, channel networks), the project file
// name, and the project commands.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "op/OP_RootNetwork.h"

class OP_Director;

enum OP_ManagerKind {
    OP_MANAGER_OBJECTS = 0,
    OP_MANAGER_COMP = 1,
    OP_MANAGER_OUTPUT = 2,
    OP_MANAGER_CHANNELS = 3
};

// A family fills the operator table of its manager once per process. The
// families register their installers here; a kind without one gets an
// empty table (nodes of the families are then unknown types).
typedef void (*OP_FamilyInstaller)(OP_OperatorTable *table);
void OPsetFamilyInstaller(OP_ManagerKind kind, OP_FamilyInstaller fn);
OP_FamilyInstaller OPgetFamilyInstaller(OP_ManagerKind kind);
// Stands in for a family that is not built yet: it adds nothing, and does
// not count as filling the table, so that a real installer set later runs.
void OPinertFamilyInstaller(OP_OperatorTable *table);
// Every kind's family fills its table now, through the installer set for
// it: start-up runs this once every module is installed, so that the
// families' getters find their tables filled and nothing fills one on
// first use. A table already filled is left as it is; a kind whose
// installer is inert keeps its table empty.
void OPinstallFamilyTables();
// The container type a family keeps in its manager (the COP network "comp"
// in the "comp" manager): the manager's table gets it when a manager of the
// kind is made. None by default.
void OPsetManagerContainer(OP_ManagerKind kind, OP_OperatorType *type);

class OP_NetworkManager : public OP_Network {
public:
    OP_NetworkManager(OP_Director *director, OP_ManagerKind kind);

    OP_ManagerKind getKind() const { return myKind; }
    int matchesName(const char *name) const;
    const char *getChildLabel() const override;
    // Objects each keep their own display and render flags: every object
    // flagged is shown, so raising one flag clears no other. Nor does the
    // network raise an object's display flag behind the user's back: a
    // loaded object keeps the display flag it was saved with, and removing
    // an object leaves the others' alone. Only the create path still
    // displays a new object when no object is displayed, as any network
    // shows its first child. The display child of the objects is the first
    // object with the flag, or none. The render flag is handed out as any
    // network hands it out.
    void updateDisplayRenderChild(OP_Node *child) override;
    void refreshFlagChildren(OP_Node *child, int made) override;
    OP_Node *getDisplayChild() override;
    const char *getSaveExtension(int binary) const
    {
        return binary ? "bman" : "man";
    }
    // The manager's stored data entry carries its save extension.
    const char *getDataEntryName(int binary) const override
    {
        return getSaveExtension(binary);
    }
    // The manager's family table, filled once per process.
    static OP_OperatorTable *installFamily(OP_ManagerKind kind);

private:
    OP_ManagerKind myKind;
};

class OP_Director : public OP_RootNetwork {
public:
    OP_Director(const char *name, int wantObjects = 1, int wantComp = 1,
                int wantChannels = 1);
    ~OP_Director() override;

    OP_Node *findChild(const char *name, int hint = -1) const override;
    const char *getChildLabel() const override { return "MGR"; }
    static const char *getSaveExtension(int binary)
    {
        return binary ? "bkvn" : "kvn";
    }
    // The project's stored data entry carries its save extension.
    const char *getDataEntryName(int binary) const override
    {
        return getSaveExtension(binary);
    }
    void setFileName(const char *name);
    const UT_String &getFileName() const { return myFileName; }
    void placeManagers();
    void setSaveTime();
    // project.4.kvn -> project.5.kvn; project.kvn -> project.1.kvn.
    void nextSaveName();
    // Keeps a copy of the numbered project file under a fresh backup name
    // next to it; never overwrites an existing file. 1 on success or when
    // nothing is to be done.
    int backupBeforeSave(UT_String *backupName = nullptr);

    OP_NetworkManager *getManager(OP_ManagerKind kind) const
    {
        return myManagers[kind];
    }

private:
    UT_String myFileName;
    OP_NetworkManager *myManagers[4] = {nullptr, nullptr, nullptr, nullptr};
};

// One QEL plug-in instruction as the dsoinfo command lists it: its name
// (the part before "@" is shown), result and argument types (0 int, 1
// float, 2 vector, 3 vector4, 4 string, 5 matrix3, 6 matrix; -1 none),
// which arguments it writes, its source label and its context flags
// (OP_QEL_CONTEXT_ bits).
enum {
    OP_QEL_CONTEXT_CHOP = 0x100,
    OP_QEL_CONTEXT_COP = 0x200,
    OP_QEL_CONTEXT_POP = 0x400,
    OP_QEL_CONTEXT_SOP = 0x800
};
static_assert(OP_QEL_CONTEXT_CHOP == 0x100 && OP_QEL_CONTEXT_COP == 0x200 &&
                  OP_QEL_CONTEXT_POP == 0x400 && OP_QEL_CONTEXT_SOP == 0x800,
              "instruction context bits keep the runtime's values");
// One library instruction as dsoinfo lists it: every letter of its
// signature is an argument (its result among them), in signature order, and
// argWritten[i] tells whether the instruction writes argument i.
struct OP_QelInstructionInfo {
    std::string name;
    std::vector<int> argTypes;
    std::vector<bool> argWritten;
    std::string source;
    unsigned contextFlags = 0;
};

// What the project commands need of the image library and the QEL runtime,
// which sit above the operator engine and fill these in; unset hooks list
// nothing.
struct OP_ProjectInfoHooks {
    // Appends (format name, source label) for every image format.
    void (*imageFormats)(std::vector<std::pair<std::string, std::string>> &out)
        = nullptr;
    // Appends every QEL plug-in instruction.
    void (*qelInstructions)(std::vector<OP_QelInstructionInfo> &out) = nullptr;
    // Writes the QEL description of a family ('s' surface, 'p' particle,
    // 'c' composite, 'h' channel operators).
    void (*qelContextInfo)(char family, std::ostream &os) = nullptr;
};
void OPsetProjectInfoHooks(const OP_ProjectInfoHooks &hooks);
const OP_ProjectInfoHooks &OPgetProjectInfoHooks();

// Registers the project commands (kvnread, compfree, dsreload, dsoinfo,
// qelinfo) on manager; installing again changes nothing.
void OPinstallDirectorCommands(CMD_Manager *manager);
