#include "op/OP_MenuCallbacks.h"

#include "op/OP_ParmOwner.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_StandardMenus.h"

int OPresolutionMenuCallback(void *ownerData, int index, float time)
{
    OP_ParmOwner *owner = static_cast<OP_ParmOwner *>(ownerData);
    const PRM_Name *item = PRMgetResolutionItem(index);
    int x = 0, y = 0;
    if (!owner || !item || !PRMparseResolutionToken(item->getToken(), &x, &y))
        return 0;
    owner->setInt("res", x, 0, time);
    owner->setInt("res", y, 1, time);
    return 1;
}
