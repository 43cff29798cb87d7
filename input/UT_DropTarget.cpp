/*
 * Answers type-only queries by asking canDrop with null data; drag notifications default to
 * nothing.
 */
#include "input/UT_DropTarget.h"

UT_DropTarget::~UT_DropTarget()
{
}

int
UT_DropTarget::canDropType(const char *type)
{
    return canDrop(type, nullptr) ? 1 : 0;
}

void
UT_DropTarget::dragEnter()
{
}

void
UT_DropTarget::dragOver(int)
{
}

void
UT_DropTarget::dragEnd()
{
}
