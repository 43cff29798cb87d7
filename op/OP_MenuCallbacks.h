// Callbacks of parameters whose menus come from the standard generators.
#pragma once

class OP_ParmOwner;

// Sets components 0 and 1 of the owner's parameter "res" at time from a
// resolution menu token ("x y aspect"). A token that is not exactly three
// words (a separator, an empty item) changes nothing. Returns 1 when "res"
// was set.
int OPsetResolutionFromToken(OP_ParmOwner *owner, const char *token,
                             float time);

// The callback of a "Set Resolution" button over the resolution menu: the
// owner data is the node (an OP_ParmOwner). The chosen item's token holds
// the x and y resolution and the pixel aspect; the first two set
// components 0 and 1 of the node's parameter "res" at time. A separator
// or an index outside the menu changes nothing. Returns 1 when "res" was
// set.
int OPresolutionMenuCallback(void *ownerData, int index, float time);
