// Surface operator types defined by QEL functions: the index "qel/QELsop"
// lists one type per line with its dialog script, whose parameters become
// the arguments of the QEL program the type runs over the points of its
// first input's copy. The installer makes the types anew at start-up and
// at every synth load; a type a node still uses lives until its last node
// goes.
#pragma once

#include <memory>

#include "sop/SOP_QelBase.h"

class OP_OperatorTable;
class OP_ScriptOperatorType;
class PRM_Template;

// The bounds of the input counts a definition may ask for.
constexpr int SOP_QEL_MAX_INPUTS = 9999;

// Keeps a QEL-defined type alive while a node of it lives. It is the first
// base of such a node, so it is let go after the node's parameters, which
// point into the type's templates.
class SOP_QelTypeHold {
protected:
    explicit SOP_QelTypeHold(OP_OperatorType *type);
    ~SOP_QelTypeHold();
    SOP_QelTypeHold(const SOP_QelTypeHold &) = delete;
    SOP_QelTypeHold &operator=(const SOP_QelTypeHold &) = delete;

private:
    std::shared_ptr<OP_ScriptOperatorType> myType;
};

class SOP_QelScript : private SOP_QelTypeHold, public SOP_QelBase {
public:
    SOP_QelScript(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_QelScript() override;

    int cookGeometry(OP_Context &ctx) override;

    // Parameter callback: the definition's source is not editable in the
    // player; the functions are read again as by the reload button.
    static int editFunction(void *node, int index, float time);

    static OP_Node *construct(OP_Network *parent, const char *name, OP_OperatorType *type);
};

// The parameters every QEL-defined type starts with: the point group, the
// edit and the reload buttons (the definition's own follow).
PRM_Template *SOPgetQelScriptTemplates();
constexpr int SOP_QEL_SCRIPT_BASE_PARMS = 3;
// The template index the program's arguments end before: the command line
// takes the parameters from SOP_QEL_SCRIPT_BASE_PARMS up to this one.
constexpr int SOP_QEL_SCRIPT_ARGS_END = 10000;

// Drops the QEL-defined types the previous call made (from the table; each
// lives on while nodes of it do), forgets the loaded QEL functions, and
// makes one type per record of "qel/QELsop" read at the trust of the
// commands running (a synth's index and definitions come from its own
// members). A name the table holds already is not replaced. Returns the
// number of types added.
int SOPinstallQELOperators(OP_OperatorTable *table);
// The number of QEL-defined types the last installer call made that are
// still alive (in the table or held by nodes).
int SOPcountLiveQelTypes();
