// The surface operator table: every built-in SOP type by internal name.
#pragma once

class OP_OperatorTable;

// Fills table with the built-in SOP types and makes "merge" its default
// type. Runs once per process; later calls return at once.
void SOPinstallOperators(OP_OperatorTable *table);

// Adds the player's own three types (linethick, rectangle, texture) to the
// surface operator table. Runs once per process; a name the table has
// already keeps its type.
void SOPregisterPlayerOperators();

// The family table ("Sop"/"sop"), which start-up fills through the object
// family (OBJaddOperators runs the surface installer); a read before that
// gets the table empty and is reported (OPgetInstalledTable).
OP_OperatorTable *SOPgetOperatorTable();

// Types of the table that this player cannot cook yet: they load from
// projects and their cook raises a SOP error naming the type. Null-ended.
const char *const *SOPgetPlaceholderTypes();
