// The channel operator family's table: one row per type with its name,
// label, input limits, flags, constructor, parameters and local variables.
// The rows of this module and the rows the control panels bring (the panel
// operators live above this module) make one table, filled once.
#pragma once

#include "op/OP_OperatorType.h"

struct CH_LocalVariable;
class PRM_Template;

// One type of the family.
struct CHOP_TypeRow {
    const char *name;
    const char *label;
    int minInputs;
    int maxInputs;
    unsigned flags;
    OP_Constructor ctor;
    PRM_Template *(*templates)();
    const CH_LocalVariable *(*variables)();
};

// The rows this module cooks, in registration order, ended by a row with
// a null name.
const CHOP_TypeRow *CHOPgetTypeRows();
// The number of rows of CHOPgetTypeRows.
int CHOPgetTypeCount();

// Fills table with this module's rows followed by the count rows of more,
// once per process (later calls do nothing), makes "merge" the default
// type, and installs the channel expression functions and commands. A row
// without a constructor or whose name is already in the table is not
// added.
void CHOPinstallOperators(OP_OperatorTable *table, const CHOP_TypeRow *more,
                          int count);
