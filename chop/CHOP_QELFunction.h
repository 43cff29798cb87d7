// Channel operator types defined by QEL functions: the index file
// "qel/QELchop" lists them, each record's dialog script gives the
// function's parameters, and a node of such a type runs the function over
// its clip with a command line built from those parameters. Every type
// also has a Channel page for the clip it builds without inputs.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_QEL.h"
#include "op/OP_DialogScript.h"

class OP_OperatorTable;

// The index file of the defined types.
constexpr const char *CHOP_QEL_INDEX_FILE = "qel/QELchop";

class CHOP_QELOperatorType : public OP_ScriptOperatorType {
public:
    explicit CHOP_QELOperatorType(const OP_ScriptTypeRecord &record);
    ~CHOP_QELOperatorType() override;

    // The folder switcher (the function's page, "Channel", "Common"), the
    // function's parameters, the Channel page and the common page; built on
    // the first call, the same list afterwards.
    // A reload of the dialog script (the scripted type's own) leaves this
    // list as it is, so the nodes keep their parameters.
    PRM_Template *getTemplates() const override;

    // The function's own parameters are [1, getOwnParmEnd()).
    int getOwnParmEnd() const;

private:
    mutable std::vector<PRM_Default> myPages;
    mutable std::vector<PRM_Template> myTemplates;
    mutable int myOwnCount = -1;
};

// Keeps a node's type alive while the node exists: a reinstall takes the
// type out of the table, and the node deletes cleanly afterwards. A base
// of the node so that it goes after everything else of the node.
class CHOP_QELTypeHold {
protected:
    explicit CHOP_QELTypeHold(OP_OperatorType *type);
    std::shared_ptr<CHOP_QELOperatorType> myHeldType;
};

class CHOP_QELFunction : private CHOP_QELTypeHold, public CHOP_QELBase {
public:
    CHOP_QELFunction(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_Node *construct(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

    static int editCallback(void *node, int index, float time);

private:
    int myChannelBase = -1;
    int myOwnEnd = 1;
    UT_PatternList myNames{10};
};

// Takes the types an earlier call installed out of the table, then reads
// the index and adds a type per record whose name is free. Returns the
// number of types added.
int CHOPinstallQELOperators(OP_OperatorTable &table);
// The types the last call installed.
int CHOPgetQELOperatorCount();
// The types made by any call that still exist (installed or kept by a node).
int CHOPcountLiveQELTypes();
