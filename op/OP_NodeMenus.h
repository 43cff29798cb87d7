// Menus that parameters build from the node tree: the children of a
// network, and the nodes that offer movies.
#pragma once

class OP_Network;
class OP_Node;
class PRM_Name;
class PRM_Parm;

// Answers 0 for children that a child menu must not list.
typedef int (*OP_ChildFilter)(OP_Node *child);

// Lists the exposed children of net (those filter accepts) from items[start]
// on, token and label the child's name, stopping when the next index
// reaches max - 1. When the parameter's current value names a hidden child
// and no listed child carries it, that child is listed last. The item after
// the last one is the empty end item (null token and label). Returns the
// index of the end item.
int OPbuildChildMenu(OP_Network *net, PRM_Name *items, int max,
                     OP_ChildFilter filter, int start, PRM_Parm *parm);

// Lists "None" (empty token) and then, below the root's child "ch" (that
// node included, depth first, last child first), every node that offers a
// movie source: token its full path, label the path without its first four
// characters; at most max - 2 nodes, then the empty end item. Returns the
// index of the end item.
int OPbuildReferenceMenu(PRM_Name *items, int max);
