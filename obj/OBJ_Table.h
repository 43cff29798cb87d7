// The object operator table: the eight object types.
#pragma once

class OP_OperatorTable;

// Fills table with the object types once per process (later calls do
// nothing) and makes "blend" the type created when none is named.
void OBJaddOperators(OP_OperatorTable *table);

// The surface operator family lives beside the objects: the program's
// start-up hands its installer over here, and OBJaddOperators runs it on
// the "Sop" table right after the object types are made.
typedef void (*OBJ_SopInstaller)(OP_OperatorTable *table);
void OBJsetSopInstaller(OBJ_SopInstaller installer);
OBJ_SopInstaller OBJgetSopInstaller();
