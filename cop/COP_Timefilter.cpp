/*
 * Adds to COP_Stretch only a factory and a parameter chain of its own; the constructor just
 * forwards its arguments to the base class.
 */
#include "cop/COP_Timefilter.h"

COP_Timefilter::COP_Timefilter(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : COP_Stretch(parent, name, type)
{
}

OP_TemplateChain *COP_Timefilter::getTemplateChain()
{
    return COP_Stretch::getTimeFilterTemplateChain();
}

OP_Node *COP_Timefilter::construct(OP_Network *net, const char *name,
                                   OP_OperatorType *type)
{
    return new COP_Timefilter(net, name, type);
}
