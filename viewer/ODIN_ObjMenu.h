// An object menu: an operator menu over a network that keeps only the
// children whose object type shares a bit with its type mask (4 lists the
// cameras, lights among them).
#pragma once

#include "viewer/opui/OPUI_Menu.h"

class ODIN_ObjMenu : public OPUI_Menu
{
public:
    ODIN_ObjMenu(OP_Node *parent, const char *noneText, int typeMask);

    const char *className() const override { return "ODIN_ObjMenu"; }
    int getTypeMask() const { return myTypeMask; }

    // Children added pass only when their type matches; deletions,
    // removals and the changes of kept children pass; the rest is dropped.
    void opEvent(OP_Node *node, int type, intptr_t data) override;

private:
    int myTypeMask;
};
