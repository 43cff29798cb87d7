#include "op/OP_NodeTrust.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Context.h"
#include "op/OP_Node.h"

OP_NodeTrustScope::OP_NodeTrustScope(const OP_Node &node, OP_Context *ctx)
{
    if (!OPisSynthContent(node))
        return;
    myManager = CMDgetManager();
    if (myManager)
        myManager->beginUntrustedContent();
    // A caller's own trusted access does not reach into a synth's node:
    // the request reads with the synth's access while the node works.
    if (ctx && ctx->access && ctx->access->trust != VFS_Trust::SYNTH) {
        myContext = ctx;
        mySavedAccess = ctx->access;
        myAccess = myManager ? myManager->getDataAccess() : VFS_Access::synth();
        ctx->access = &myAccess;
    }
}

OP_NodeTrustScope::~OP_NodeTrustScope()
{
    if (myContext)
        myContext->access = mySavedAccess;
    if (myManager)
        myManager->endUntrustedContent();
}
