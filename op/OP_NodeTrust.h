// The trust a node's work runs at. Trust travels with the content: a node
// that came with a synth (OPisSynthContent) is cooked, probed and
// drawn from as the synth's content on every road that reaches it (a
// load, a command, a viewer, an export, a panel, a tooltip, a snapshot),
// so that what it reads comes only from the synth's archive and scratch
// folder and its scripts spend the synth's budget, whatever the trust of
// the caller that asked for it.
#pragma once

#include "io/VFS_Open.h"

class CMD_Manager;
class OP_Context;
class OP_Node;

// Whether the node came with a synth: made while synth content ran (a
// load, a synth's script or expression). The mark is never cleared.
bool OPisSynthContent(const OP_Node &node);
void OPmarkSynthContent(const OP_Node &node);

// For its lifetime, the work of node runs as synth content when the node
// came with a synth: the current command manager's effective trust is the
// synth's, and a request (ctx) whose caller named a trusted data access
// reads with the synth's access instead. For a node of the user or the
// program it changes nothing (a synth's cook around it stays a synth's).
class OP_NodeTrustScope {
public:
    explicit OP_NodeTrustScope(const OP_Node &node, OP_Context *ctx = nullptr);
    ~OP_NodeTrustScope();
    OP_NodeTrustScope(const OP_NodeTrustScope &) = delete;
    OP_NodeTrustScope &operator=(const OP_NodeTrustScope &) = delete;

private:
    CMD_Manager *myManager = nullptr;
    OP_Context *myContext = nullptr;
    const VFS_Access *mySavedAccess = nullptr;
    VFS_Access myAccess;
};
