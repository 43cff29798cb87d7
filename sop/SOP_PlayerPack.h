// The player's own surface operators: line thick, rectangle and texture,
// added to the family's table by the player's start-up.
#pragma once

class OP_OperatorTable;

// Adds "linethick", "rectangle" and "texture" to table, in that order;
// runs once per process (later calls return at once). A name the table
// holds already keeps its type.
void SOPinstallPlayerOperators(OP_OperatorTable *table);

// The number of types the pack adds.
int SOPgetPlayerTypeCount();
