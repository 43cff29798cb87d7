// The project: a root network owning the four network managers (objects,
// composite networks, output drivers, channel networks), the project file
// name, and the project commands.
#pragma once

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

class OP_NetworkManager : public OP_Network {
public:
    OP_NetworkManager(OP_Director *director, OP_ManagerKind kind);

    OP_ManagerKind getKind() const { return myKind; }
    int matchesName(const char *name) const;
    const char *getChildLabel() const override;
    const char *getSaveExtension(int binary) const
    {
        return binary ? "bman" : "man";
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
    void setFileName(const char *name);
    const UT_String &getFileName() const { return myFileName; }
    void placeManagers();
    void setSaveTime();
    // project4.kvn -> project5.kvn; project.kvn -> project.1.kvn.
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

// Registers the project commands (kvnread) once per process on manager.
void OPinstallDirectorCommands(CMD_Manager *manager);
