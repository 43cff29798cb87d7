/*
 * Forwards each call to the current root's lookups, so no project pointer is cached here to go
 * stale.
 */
#include "panels/GAD_Project.h"

#include "ch/CH_Manager.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"

OP_RootNetwork *GADproject() { return OPgetRootNetwork(); }

CH_Manager *GADprojectChannels() { return OPgetRootManager(); }

float GADprojectTime()
{
    const CH_Manager *m = GADprojectChannels();
    return m ? m->getEvaluateTime() : 0.0f;
}
