// The channel operator table: the 89 channel-operator types with their
// names, labels, input limits and flags. Types whose operators this player
// does not have yet are placeholders (they load and fail their cook with an
// error naming the type).
#pragma once

class OP_OperatorTable;

// Fills table once per process (later calls do nothing), makes "merge" the
// default type, and installs the channel expression functions and
// commands.
void CHOPinstallOperators(OP_OperatorTable *table);
// The names of the placeholder types, ended by a null.
const char *const *CHOPgetPlaceholderTypes();
// The number of rows of the table.
int CHOPgetTypeCount();
