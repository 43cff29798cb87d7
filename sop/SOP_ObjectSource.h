// Surface operators that read the geometry of SOPs inside other objects
// (instance, object merge) name each source by an object of the root's
// "obj" network and a SOP inside it, with special values for "no object",
// "the object holding this operator" and "the object's display SOP". This
// is what they share: the lookup, the menus and the source's cook.
#pragma once

#include <string>

class GU_Detail;
class OP_Context;
class OP_Network;
class OP_Node;
class PRM_Name;
class PRM_Parm;
class SOP_Node;

// Codes of the "SOP" message family for a bad source.
enum SOP_SourceError {
    SOP_ERR_SOURCE_OBJECT = 17, // Invalid object specified: "%s"
    SOP_ERR_SOURCE_SOP = 18     // Invalid sop specified: "%s"
};
static_assert(SOP_ERR_SOURCE_OBJECT == 17 && SOP_ERR_SOURCE_SOP == 18,
              "source errors keep the lines of their message file");

extern const char *const SOP_NO_OBJECT;   // "__no_object__"
extern const char *const SOP_THIS_OBJECT; // "__this_object__"
extern const char *const SOP_DISPLAY_SOP; // "__display_sop__"

// The spare data of SOP parameters that name a SOP below "/obj".
void *SOPobjectsPathData();

// The network called name at the top of the project from is in (its "obj",
// "ch" or "comp"), or null; without a node (menus built for none), the
// process root's.
OP_Network *SOPprojectNetwork(const OP_Node *from, const char *name);
// The "obj" network of from's project (as SOPprojectNetwork), or null.
OP_Network *SOPgetObjectNetwork(const OP_Node *from);
// The object value names for self: self's object for SOP_THIS_OBJECT, else
// the child of "obj" of that name; null for anything else.
OP_Node *SOPfindSourceObject(const OP_Node *self, const char *value);

// The parameter called name of the node owner whose menu is being filled
// (a hidden child is listed only in the menu whose parameter holds it), or
// null.
PRM_Parm *SOPmenuParm(void *owner, const char *name);

// A menu of the objects of "obj" after leadCount fixed items (token,
// label), ended by an empty item; at most max items with the end. A
// hidden object is listed (last) only when it is the value of parm.
void SOPbuildObjectMenu(PRM_Name *items, int max, const char *const (*lead)[2],
                        int leadCount, PRM_Parm *parm = nullptr);
// Object menu: SOP_NO_OBJECT "none", SOP_THIS_OBJECT thisLabel, a
// separator, then the objects of "obj" (a hidden one when it is the value
// of parm); ended by an empty item.
void SOPfillSourceObjectMenu(PRM_Name *items, int max, const char *thisLabel,
                             PRM_Parm *parm = nullptr);
// SOP menu of the object that owner's parameter objectParm names (at time
// 0): SOP_DISPLAY_SOP "Display SOP", a separator, then that object's
// children (a hidden one when it is the value of sopParm); without
// children the menu ends after "Display SOP".
void SOPfillSourceSopMenu(OP_Node *owner, const char *objectParm,
                          PRM_Name *items, int max, PRM_Parm *sopParm = nullptr);

// Cooks the source SOP for ctx (a display SOP is cooked as for display:
// the context's rendering bit is cleared for its cook) and answers its
// detail, or null.
GU_Detail *SOPcookSource(SOP_Node *source, OP_Context &ctx, bool display);
