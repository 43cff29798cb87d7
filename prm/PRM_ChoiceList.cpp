#include "prm/PRM_ChoiceList.h"

#include "prm/PRM_Name.h"

PRM_Name *
PRMgetChoiceBuffer()
{
    // Allocated on first use and kept for the whole run.
    static PRM_Name *theBuffer = new PRM_Name[PRM_CHOICELIST_BUFFER_SIZE];
    return theBuffer;
}

PRM_ChoiceList::PRM_ChoiceList(int type, PRM_Name *items)
    : myType(type), myGenerator(0), myItems(items)
{
}

PRM_ChoiceList::PRM_ChoiceList(int type, PRM_ChoiceGenerator generator)
    : myType(type), myGenerator(generator), myItems(0)
{
}

void
PRM_ChoiceList::getChoiceNames(PRM_Name *&out, void *ownerData, int a,
                               int b) const
{
    if (myItems) {
        out = myItems;
        return;
    }
    if (!myGenerator) {
        out = 0;
        return;
    }
    PRM_Name *buffer = PRMgetChoiceBuffer();
    myGenerator(ownerData, buffer, PRM_CHOICELIST_MAX_ITEMS, a, b);
    // The last record is never handed to the generator, so the items always
    // end even when a generator fills every slot without an end item.
    buffer[PRM_CHOICELIST_MAX_ITEMS] = PRM_Name();
    out = buffer;
}
