// The channel operator family's table: one row per type with its name,
// label, input limits, flags, constructor, parameters and local variables.
// The rows of this module and the rows the control panels bring (the panel
// operators live above this module) make one table, filled once; the
// player's own pack of nine types joins the same table at start-up.
#pragma once

#include <vector>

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

// Hands the pack the Viewer Panel's row (the control panels' module makes
// the operator); start-up sets it before the pack registers.
void CHOPsetPlayerViewerRow(const CHOP_TypeRow &row);

// The player's pack in registration order: handle, image, inversekin,
// puppet, tablet, voicesync, winamp, viewer, joystick. Until the viewer's
// row is set the pack holds the other eight.
std::vector<CHOP_TypeRow> CHOPgetPlayerTypeRows();

// Adds the player's pack to the channel operator table ("Chop"/"chop"), at
// most once per process: later calls do nothing, even when the first found
// no table. A name the table already holds keeps its earlier type.
void CHOPaddPlayerOperators();
