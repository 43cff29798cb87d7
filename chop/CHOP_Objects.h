// How channel operators reach the object network: objects by name under
// the "obj" network of the project the asking node belongs to, and the
// menus that list them.
#pragma once

class OBJ_Node;
class OP_Network;
class OP_Node;
class PRM_ChoiceList;

// The network of a name ("obj", "comp", "ch") of the project from belongs
// to: the child of the top of its parents; null without one or for a null
// node. A menu passes its owner.
OP_Network *CHOPgetProjectNetwork(const OP_Node *from, const char *name);
// The object network of that project, or null.
OP_Network *CHOPgetObjectNetwork(const OP_Node *from);
// The object of that name under that object network, or null.
OBJ_Node *CHOPfindObject(const OP_Node &from, const char *name);
// The names of the owner's object network's children.
PRM_ChoiceList &CHOPobjectMenu();
