/*
 * Makes a hard-locked node whose own detail is cached from the start; its cook changes nothing and
 * returns 0.
 */
#include "sop/SOP_Model.h"

#include "gu/GU_Detail.h"
#include "op/OP_NodeFlags.h"

SOP_Model::SOP_Model(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    setLockState(OP_HARD_LOCK, 0);
    OP_Context ctx(0.0f);
    cacheData(static_cast<GEO_Detail *>(gdp), ctx);
}

SOP_Model::~SOP_Model() {}

int SOP_Model::cookGeometry(OP_Context &)
{
    return 0;
}
