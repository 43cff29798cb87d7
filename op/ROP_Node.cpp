/*
 * Sets up output drivers, which share one index cache allocated on the first getIndexCache call.
 */
#include "op/ROP_Node.h"

int *ROP_Node::getIndexCache()
{
    static int *cache = allocIndexCache(8);
    return cache;
}

ROP_Node::ROP_Node(OP_Network *parent, const char *name, OP_OperatorType *type)
    : OP_Node(parent, name, type), myDriverWord(0)
{
    getIndexCache();
}

ROP_Node::~ROP_Node() = default;
