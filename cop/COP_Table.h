// The composite operator table ("Cop"/"cop"): every COP type by name, with
// its label, input limits, flags and the chains that join its own
// parameters and variables to the shared COP lists.
#pragma once

class OP_OperatorTable;

// Fills table with the family's one table, the 59 COP types, and makes
// "sequence" its default type. Runs once per process; later calls return at
// once.
void COPinstallOperators(OP_OperatorTable *table);
// Adds the player's four material and movie types (the player calls it
// after the family's own). Once per process as well; a name the table
// holds already is kept.
void COPinstallPlayerOperators(OP_OperatorTable *table);

// The family table, which start-up fills (the composite manager's family
// installer); a read before that gets the table empty and is reported
// (OPgetInstalledTable).
OP_OperatorTable *COPgetOperatorTable();

// Types that this player cannot cook yet: they load from projects and
// their cook raises a COP error naming the type. Null-ended.
const char *const *COPgetPlaceholderTypes();

// The number of rows of the family's own list (59) and of the player's (4).
int COPgetTypeRowCount();
int COPgetPlayerTypeRowCount();

// Lets the once-flags go so that a fresh table can be filled (tests only).
void COPresetInstalledForTest();
