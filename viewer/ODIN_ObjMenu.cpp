#include "viewer/ODIN_ObjMenu.h"

#include "obj/OBJ_Node.h"
#include "op/OP_Node.h"

ODIN_ObjMenu::ODIN_ObjMenu(OP_Node *parent, const char *noneText, int typeMask)
    : OPUI_Menu(nullptr, noneText), myTypeMask(typeMask)
{
    // Followed only now: the children the parent already has are replayed
    // through this class's filter, not the plain menu's.
    setParentOp(parent);
}

void ODIN_ObjMenu::opEvent(OP_Node *node, int type, intptr_t data)
{
    if (type == OP_CHILD_CREATED || type == OH_EVENT_CHILD_ADDED) {
        const OBJ_Node *child =
            dynamic_cast<const OBJ_Node *>(reinterpret_cast<OP_Node *>(data));
        if (!child || !(child->getObjectType() & myTypeMask))
            return;
    } else if (type != OP_NODE_DELETED && type != OH_EVENT_NODE_REMOVED &&
               (type < 10 || type > 19)) {
        return;
    }
    OPUI_Menu::opEvent(node, type, data);
}
