// The player's own channel operators: handle, image, inversekin, puppet,
// tablet, voicesync, winamp, viewer and joystick, added to the channel
// family's table after the family's installer. Types whose operators this
// player does not have yet are placeholders.
#pragma once

class OP_OperatorTable;

// Adds the nine types to table in that order; runs once per process (later
// calls return at once, even when the first found no table). A name the
// table holds already keeps its type.
void CHOPinstallPlayerOperators(OP_OperatorTable *table);

// The names of the pack's types in registration order, ended by a null.
const char *const *CHOPgetPlayerTypes();
// Lets the next call install again (tests).
void CHOPresetPlayerPackForTest();
