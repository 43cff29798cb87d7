/*
 * Answers true only for an existing parameter whose value is a PRM_String marked untrusted; any
 * missing link gives false.
 */
#include "op/OP_ParmTrust.h"

#include "op/OP_Node.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"

bool OPisUntrustedText(const OP_Node &node, int parm)
{
    const PRM_ParmList *list = node.getParmList();
    const PRM_Parm *p = list ? list->getParmPtr(parm) : nullptr;
    const auto *value = p ? dynamic_cast<const PRM_String *>(p->getValue()) : nullptr;
    return value && value->isUntrusted();
}
