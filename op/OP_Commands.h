// Installers of the operator engine's command sets and expression
// functions. Each installer registers its commands on the given manager;
// calling it again does nothing.
#pragma once

class CMD_Manager;

// The node expression functions (ch, chs, opname, origin ...): registered
// once, when the first node of the run is constructed.
void OPinitExpressionFunctions();

// opls, opdepend, opset and opcook.
void OPinstallListCommands(CMD_Manager &mgr);
// opparm, opramp (and the alias matramp), paramset, opwire and opunwire.
void OPinstallParmCommands(CMD_Manager &mgr);

class OP_Node;
class UT_Ramp;

// The colour ramp of a node for opramp (null: the node has none). The
// families with ramps install it; until then no node has a ramp.
typedef UT_Ramp *(*OP_RampAccessor)(OP_Node *node);
void OPsetRampAccessor(OP_RampAccessor fn);
OP_RampAccessor OPgetRampAccessor();

// The family switch that "opset -x" sets (the object family installs it;
// other nodes ignore the switch).
typedef void (*OP_FamilySwitchHook)(OP_Node *node, int on);
void OPsetFamilySwitchHook(OP_FamilySwitchHook fn);
OP_FamilySwitchHook OPgetFamilySwitchHook();
