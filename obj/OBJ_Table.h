// The object operator table: the eight object types.
#pragma once

class OP_OperatorTable;

// Fills table with the object types once per process (later calls do
// nothing) and makes "blend" the type created when none is named.
void OBJaddOperators(OP_OperatorTable *table);
