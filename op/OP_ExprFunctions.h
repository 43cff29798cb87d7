// The expression functions that read the node network (ch and its
// variants, node names, types, inputs, flags and object transforms), and
// the way they reach object transforms.
#pragma once

struct EXPR_Context;

#include "math/UT_Matrix4.h"
#include "op/OP_Context.h"

class OP_Node;

// Object transforms for a cook request (its time, the caller's data access
// and interrupt). The object family installs its own; until then every
// node answers the identity (nodes that are not objects always do).
// relative(b, a) is W(b) * W(a)^-1 (row vectors: it carries b's space into
// a's space); 0 on failure.
struct OP_TransformProvider {
    int (*world)(OP_Node *node, OP_Context &ctx, UT_DMatrix4 &out);
    int (*inverseWorld)(OP_Node *node, OP_Context &ctx, UT_DMatrix4 &out);
    int (*relative)(OP_Node *b, OP_Node *a, OP_Context &ctx, UT_DMatrix4 &out);
};
// Null restores the identity provider.
void OPsetTransformProvider(const OP_TransformProvider *provider);
const OP_TransformProvider &OPgetTransformProvider();
// True while the identity provider answers.
bool OPtransformProviderIsIdentity();

// The node an evaluation's functions work relative to: the owner of the
// collection its context names (a context of the time alone names none),
// else the root's current network, else the root.
OP_Node *OPgetExpressionNode(const EXPR_Context &ctx);
// The same for a caller outside any evaluation: relative to the owner of
// the collection the manager is evaluating now.
OP_Node *OPgetExpressionNode();
// What a function read by path becomes a dependency of the node
// OPgetExpressionNode gives: dependent gets a name dependency on node and
// on each of its ancestors that has a parent (the root is not added), so
// that renaming or deleting any of them reaches it. Nothing without a
// dependent.
void OPaddNameDependencies(OP_Node *dependent, OP_Node *node);
// The request an evaluation's function cooks another node with, at time t:
// the evaluation's data access, interrupt and choice of walk, and the
// global time of the frame the evaluating node's running cook serves (t
// itself when that node is not cooking).
OP_Context OPexpressionCookRequest(const EXPR_Context &ctx, float t);

// The node-lookup caches of expression functions that name nodes by path,
// one per call site (installed with EXPRsetFunctionCache):
// OPnewNodeLookupCache makes one lookup, OPnewNodeLookupCachePair two (for
// functions that name two nodes); each is freed by its own delete.
void *OPnewNodeLookupCache();
void OPdeleteNodeLookupCache(void *cache);
void *OPnewNodeLookupCachePair();
void OPdeleteNodeLookupCachePair(void *cache);
// The node path names relative to from, through lookup slot (0, or 1 of a
// pair) of cache, which keeps it while the path, that node and from stay
// the same; a plain lookup without a cache. Null when nothing is found.
OP_Node *OPfindNodeLookup(void *cache, int slot, const char *path, OP_Node *from);
