// Moving a gadget's interest from one side value (a range, a resolution,
// a size) to another.
#pragma once

#include "ui/UI_Event.h"

class UI_Object;
class UI_Value;

// Drops the owner's interest in the value in slot, stores next there and,
// when it is not null, registers the handler on it. The owner also becomes
// a dependent of the value so that it hears of its deletion.
void UIfollowValue(UI_Object *owner, UI_Value *&slot, UI_Value *next,
                   UI_EventMethod handler);
