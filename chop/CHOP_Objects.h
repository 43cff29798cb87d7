// How channel operators reach the object network: objects by name under
// the root's "obj" network and the menus that list them.
#pragma once

class OBJ_Node;
class OP_Network;
class PRM_ChoiceList;

// The object network (the root's child "obj"), or null.
OP_Network *CHOPgetObjectNetwork();
// The object of that name under the object network, or null.
OBJ_Node *CHOPfindObject(const char *name);
// The names of the object network's children.
PRM_ChoiceList &CHOPobjectMenu();
