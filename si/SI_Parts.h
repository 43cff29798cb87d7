// Composite gadgets own their parts: before a part is deleted it leaves
// whatever feel holds it, so that no parent keeps pointing at it.
#pragma once

#include "ui/UI_Feel.h"

inline void SIdetachPart(UI_Feel *part)
{
    if (part)
        if (UI_Feel *holder = part->getParentFeel())
            holder->removeChild(part);
}
