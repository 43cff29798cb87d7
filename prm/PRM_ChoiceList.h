#ifndef PRM_CHOICELIST_H
#define PRM_CHOICELIST_H

class PRM_Name;

// Menu types. Bit PRM_CHOICELIST_EXCLUSIVE means the items are the only
// choices; the other bits are kept for the user interface.
enum {
    PRM_CHOICELIST_REPLACE = 0x1,
    PRM_CHOICELIST_TOGGLE = 0x2,
    PRM_CHOICELIST_WILD = 0xA,
    PRM_CHOICELIST_EXCLUSIVE = 0x1000,
    PRM_CHOICELIST_SINGLE = 0x1001
};

// Size of the process-wide buffer of generated menus and the most items a
// generator may write into it (one record is kept for the end item).
enum {
    PRM_CHOICELIST_BUFFER_SIZE = 8096,
    PRM_CHOICELIST_MAX_ITEMS = 8095
};

// Fills items with at most max items and ends them with an empty item.
typedef void (*PRM_ChoiceGenerator)(void *ownerData, PRM_Name *items,
                                    int max, int a, int b);

// The menu of a parameter: a static item array (ending with an item whose
// token is null) or a generator.
class PRM_ChoiceList
{
public:
    PRM_ChoiceList(int type, PRM_Name *items);
    PRM_ChoiceList(int type, PRM_ChoiceGenerator generator);

    int getType() const { return myType; }
    PRM_Name *getItems() const { return myItems; }
    PRM_ChoiceGenerator getGenerator() const { return myGenerator; }

    // Sets out to the static items, or to the shared generated-menu buffer
    // after running the generator, or to null. A generated result stays
    // valid until the next generated menu is asked for.
    void getChoiceNames(PRM_Name *&out, void *ownerData = 0, int a = 0,
                        int b = 0) const;

private:
    int myType;
    PRM_ChoiceGenerator myGenerator;
    PRM_Name *myItems;
};

// The process-wide buffer that generated menus are written into.
PRM_Name *PRMgetChoiceBuffer();

#endif
