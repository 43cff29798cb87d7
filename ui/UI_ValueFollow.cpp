/*
 * Moves an owner's registration between values, cutting the old links first, so following the same
 * value again simply re-registers it.
 */
#include "ui/UI_ValueFollow.h"

#include "ui/UI_Value.h"

void UIfollowValue(UI_Object *owner, UI_Value *&slot, UI_Value *next,
                   UI_EventMethod handler)
{
    if (slot)
    {
        slot->removeInterest(owner);
        slot->removeDependent(owner);
    }
    slot = next;
    if (!next)
        return;
    next->addDependent(owner);
    next->addInterest(owner, handler);
}
