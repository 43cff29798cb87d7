// Menus and callbacks of the object parameters: object names for the path
// parameters, the instance menu, the visible-mask menu of cameras and the
// resolution button.
#pragma once

class PRM_Name;
class OP_Node;

// Appends the names of the objects of node's network (the root's "obj"
// network without a node) in name order: exposed objects only, with
// needChildren only those holding a child node, and only those whose type
// mask shares a bit with typeMask (equals it with exactType). Writes "No
// Objects Found" with an empty token when none passed, then the end item;
// never more than max items in all.
void OBJbuildObjectMenu(OP_Node *node, PRM_Name *items, int max, int typeMask,
                        int needChildren, int exactType);

// Generators of the parameter menus (owner node, items, max, unused x2).
void OBJobjectPathMenu(void *node, PRM_Name *items, int max, int, int);
void OBJinstanceMenu(void *node, PRM_Name *items, int max, int, int);
void OBJvisibleMaskMenu(void *node, PRM_Name *items, int max, int, int);
// Menus whose sources are not available in the player yet (movie
// gadgets): only the end item.
void OBJemptyMenu(void *node, PRM_Name *items, int max, int, int);

// Callback of "resmenu": copies the chosen resolution into "res". Answers 1
// when it set the resolution.
int OBJsetResolution(void *node, int index, float time);
// The work of the callback on one resolution item's token: with exactly
// three words, the first two are set as components 0 and 1 of "res".
int OBJsetResolutionFromToken(OP_Node *node, const char *token, float time);
