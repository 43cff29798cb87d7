/*
 * Turns a resolution menu choice into the two components of the res parameter, both written at the
 * given time.
 */
#include "op/OP_MenuCallbacks.h"

#include "op/OP_ParmOwner.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_StandardMenus.h"

int OPsetResolutionFromToken(OP_ParmOwner *owner, const char *token,
                             float time)
{
    int x = 0, y = 0;
    // The token is parsed before anything is written, so a bad one changes no component.
    if (!owner || !PRMparseResolutionToken(token, &x, &y))
        return 0;
    owner->setInt("res", x, 0, time);
    owner->setInt("res", y, 1, time);
    return 1;
}

int OPresolutionMenuCallback(void *ownerData, int index, float time)
{
    const PRM_Name *item = PRMgetResolutionItem(index);
    if (!item)
        return 0;
    return OPsetResolutionFromToken(static_cast<OP_ParmOwner *>(ownerData),
                                    item->getToken(), time);
}
